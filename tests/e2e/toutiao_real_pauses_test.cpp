/*
 * Publishes one item to a served Toutiao site by running the publish job directly, with a saved
 * login and unshortened pauses, then checks the log lines and the submission.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/toutiao_site.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

// One item with the real pauses (about a minute), as the program runs it.
TEST(ToutiaoPublishE2E, PublishesOneItemWithRealPauses) {
    // The scale is shared by the whole process, so a shortened value left behind by another test
    // would make this run prove nothing about the real timing.
    ASSERT_EQ(core::pause_scale(), 1.0);
    test_support::TestAppDir app;
    sites::ToutiaoSite site;
    site.set_resolution_dialog(true);
    site.start();
    app.write_hosts(site.base());
    const AccountRecord account = test_support::make_account(QStringLiteral("toutiao"));
    browser::save_cookie_file(browser::cookie_file_path(QStringLiteral("toutiao_"), account.id),
                              browser::Json::array({site.session_cookie()}));
    VideoItem item;
    item.video_title = QStringLiteral("真实节奏");
    item.video_desc = QStringLiteral("简介");
    item.video_path = app.file(QStringLiteral("clip.mp4"));
    item.image_path = app.file(QStringLiteral("cover.png"));
    // The value 2 reaches the site as "原创", which is checked at the end.
    item.original = 2;
    for (const QString& path : {item.video_path, item.image_path}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
    }

    QStringList messages;
    {
        // Capture covers just the job; the lines are copied out before it ends so that they can be
        // compared afterwards.
        test_support::CapturedOutput output;
        (*platforms::find_publish_job(QStringLiteral("publish_toutiao_video")))(account.gid, account, {item});
        messages = output.messages();
    }

    EXPECT_EQ(messages, QStringList({QStringLiteral("今日头条开始发布视频：真实节奏"),
                                     QStringLiteral("今日头条发布视频成功：真实节奏")}));
    ASSERT_TRUE(site.wait_for_submissions(1));
    const nlohmann::json submitted = site.submissions()[0];
    EXPECT_EQ(submitted["title"], "真实节奏");
    EXPECT_EQ(submitted["original"], "原创");
    EXPECT_EQ(submitted["cover"], "cover.png");
    EXPECT_EQ(submitted["confirmations"], 3);
}

}  // namespace

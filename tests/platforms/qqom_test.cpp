/*
 * Publishes through the QQOM page object against a local site and inspects the submissions that
 * arrive there. A successful item produces two of them, first a draft and then the publish step,
 * and the tests rely on that order and number. Login cookies are saved before the page is opened,
 * except in the last test, which goes through the manual login and checks what is kept of it.
 */
#include "platforms/pages/qqom.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "sites/qqom_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using QqomTest = test_support::PublisherTest<sites::QqomSite, platforms::QQOM>;

const QString kSubCategory = QStringLiteral("娱乐");

// The main category handed in appears nowhere in the expected submissions, which are compared as
// whole objects, so an additional field would fail the test as well.
TEST_F(QqomTest, SavesADraftThenPublishesWithDescriptionSubCategoryTagsAndCover) {
    save_login_cookies();
    auto qqom = page();
    const QStringList lines = console([&] {
        qqom->to_home();
        EXPECT_TRUE(qqom->publish_video(
            item(QStringLiteral("v"), QStringLiteral("企鹅号视频"), QStringLiteral("简介\n第二行")),
            QStringLiteral("不填"), kSubCategory));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    // The fields common to both submissions; only the action is filled in for each comparison.
    // Stem "v" gives both the video v.mp4 and the cover v.jpg.
    nlohmann::json filled = {{"description", "简介\n第二行"},
                             {"sub_category", "娱乐"},
                             {"tags", {"旅游", "美食", "风景"}},
                             {"video", "v.mp4"},
                             {"cover", "v.jpg"}};
    const std::vector<nlohmann::json> submitted = site.submissions();
    ASSERT_EQ(submitted.size(), 2u);
    filled["action"] = "draft";
    EXPECT_EQ(submitted[0], filled);
    filled["action"] = "publish";
    EXPECT_EQ(submitted[1], filled);
}

// With the publish button gone the draft has already been sent when the wait times out. The item
// must end in an exception, so that a mere draft does not count as published.
TEST_F(QqomTest, APublishStepFailingAfterTheDraftFailsTheItem) {
    site.set_publish_button(false);
    save_login_cookies();
    auto qqom = page();
    qqom->to_home();

    EXPECT_THROW(
        qqom->publish_video(item(QStringLiteral("v"), QStringLiteral("只存了草稿")), QString(), kSubCategory),
        browser::TimeoutError);
    ASSERT_TRUE(site.wait_for_submissions(1));
    // Exactly one submission: the publish step must not have reached the site.
    ASSERT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["action"], "draft");
}

// Containment means that asking for 体育 also matches 体育赛事, and the first match in page order is
// taken. Quotes in the text have to be matched as plain characters.
TEST_F(QqomTest, SubCategoryIsChosenByContainmentOfAQuotedLiteral) {
    struct Case {
        std::vector<std::string> entries;
        QString sub_catename;
        std::string chosen;
    };
    const Case cases[] = {
        // The first entry that contains the text wins, even when a later one equals it.
        {{"体育赛事", "体育"}, QStringLiteral("体育"), "体育赛事"},
        {{"体育", "他说\"好\"和'行'"}, QStringLiteral("他说\"好\"和'行'"), "他说\"好\"和'行'"},
        // Text that would close the literal and widen the match selects nothing; the item still goes out.
        {{"体育", "娱乐"}, QStringLiteral("\") or (\""), ""},
    };
    save_login_cookies();
    auto qqom = page();
    qqom->to_home();
    const VideoItem video = item(QStringLiteral("v"), QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        site.set_sub_categories(c.entries);
        EXPECT_TRUE(qqom->publish_video(video, QString(), c.sub_catename));
        // Each item adds a draft and a publish submission, so after the cases the count stands at
        // 2, 4 and 6, and the submission looked up is the publish one.
        count += 2;
        EXPECT_EQ(site.submission(count)["sub_category"], c.chosen) << c.sub_catename.toStdString();
    }
}

// Without saved cookies to_home() itself waits for the login, then stores the session cookie and
// the expiry. Twelve hours are expressed as 0.5 days.
TEST_F(QqomTest, ManualLoginIsTrustedForTwelveHours) {
    // The 60 s wait, scaled, must leave the stand-in time to answer the login.
    core::set_pause_scale_for_tests(0.05);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    auto qqom = page();
    const QStringList lines = console([&] { qqom->to_home(); });

    EXPECT_EQ(lines, QStringList({QStringLiteral("腾讯企鹅号：登录状态失效，请在60秒内手动登录"),
                                  QStringLiteral("腾讯企鹅号：授权登录成功")}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_path());
    // Checks that the file could be read before looking at its size, and stops the test here
    // because the next line uses the first cookie.
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 0.5);
}

}  // namespace

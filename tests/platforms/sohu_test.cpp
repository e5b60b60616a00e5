/*
 * Publishes to a Sohu test site and compares the form data it recorded with the lines printed for
 * the operator. The page takes title, description, files, categories and keys as separate
 * arguments. Cookies are saved before page() is made, and to_home() precedes the first
 * publish_video().
 */
#include "platforms/pages/sohu.h"

#include <gtest/gtest.h>

#include "sites/sohu_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using SohuTest = test_support::PublisherTest<sites::SohuSite, platforms::Sohu>;

TEST_F(SohuTest, PublishesTitleDescriptionCoverAndCategoriesButNoTags) {
    // The form raises an alert, and the publish has to get past it without telling the operator
    // anything.
    site.set_alert_on_form(true);
    save_login_cookies();
    const VideoItem video =
        item(QStringLiteral("v"), QStringLiteral("搜狐 \"视频\""), QStringLiteral("简介"));
    auto sohu = page();
    const QStringList lines = console([&] {
        sohu->to_home();
        // The keys are passed in, but the expected submission has an empty tag list.
        EXPECT_TRUE(sohu->publish_video(video.video_path, video.video_title, video.video_desc,
                                        video.image_path, QStringLiteral("体育"), QStringLiteral("篮球"),
                                        video.keys));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    // Title and description replace what the page filled in; the padded category matches after trimming.
    EXPECT_EQ(site.submission(), nlohmann::json::parse(R"({"title": "搜狐 \"视频\"", "abstract": "简介",
        "categories": ["  体育  "], "sub_categories": ["篮球"], "tags": [], "injected": false,
        "video": "v.mp4", "cover": "v.jpg", "cover_confirmed": true})"));
    const std::vector<sites::Upload> uploads = site.uploads();
    // The count is asserted first because the next lines index both entries. The video is expected
    // before the cover.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].kind + ":" + uploads[0].file_name, "video:v.mp4");
    EXPECT_EQ(uploads[1].kind + ":" + uploads[1].file_name, "cover:v.jpg");
}

TEST_F(SohuTest, CategoryTextsMatchExactlyAsTextAndAnEmptySubCategoryIsSkipped) {
    struct Case {
        QString catename;
        QString sub_catename;
        std::vector<std::string> categories;
        std::vector<std::string> sub_categories;
        QStringList not_found;  // the texts the operator is told were not on the form
    };
    // The leading quote would close a single-quoted string in a script and let the rest run. It
    // serves as category and sub-category in one case, so it is reported twice.
    const QString breakout = QStringLiteral("'||(window.injected=true)||'");
    // The last case shows that the two choices are independent: "科" is reported as not found,
    // while the sub-category "足球" is still selected.
    const Case cases[] = {
        // The empty sub-category entry is not clicked: the step did not run.
        {QStringLiteral("他说\"好\"和'行'"), QString(), {"他说\"好\"和'行'"}, {}, {}},
        {breakout, breakout, {}, {}, {breakout, breakout}},
        {QStringLiteral("科"), QStringLiteral("足球"), {}, {"足球"}, {QStringLiteral("科")}},
    };
    save_login_cookies();
    auto sohu = page();
    sohu->to_home();
    const VideoItem video = item(QStringLiteral("v"), QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        const QStringList lines = console([&] {
            EXPECT_TRUE(sohu->publish_video(video.video_path, video.video_title, video.video_desc,
                                            video.image_path, c.catename, c.sub_catename, video.keys));
        });
        QStringList told;
        for (const QString& text : c.not_found)
            told << QStringLiteral("搜狐号：未找到分类“") + text + QStringLiteral("”，按页面默认分类发布");
        // The whole list is compared, so the order counts too, category before sub-category, and a
        // case without misses must print nothing.
        EXPECT_EQ(lines, told);
        // Submissions pile up over the cases, so the number rises with each publish.
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["categories"], c.categories) << c.catename.toStdString();
        EXPECT_EQ(submitted["sub_categories"], c.sub_categories) << c.sub_catename.toStdString();
        EXPECT_EQ(submitted["injected"], false) << c.catename.toStdString();
    }
}

}  // namespace

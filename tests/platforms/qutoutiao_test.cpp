/*
 * Logs in to Qutoutiao, fills in the publish form and submits it, then compares what the test site
 * received with the lines shown to the operator. The site object, the account and the browser come
 * from the shared fixture. Switches, cookies or credentials are set before page(), to_home() has
 * to come before publish_video(), and the recorded submissions are read last.
 */
#include "platforms/pages/qutoutiao.h"

#include <gtest/gtest.h>

#include "sites/qutoutiao_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using QutoutiaoTest = test_support::PublisherTest<sites::QutoutiaoSite, platforms::QuToutiao>;

const QString kQutoutiaoUser = QStringLiteral("qtt@example.cn");
const QString kQutoutiaoPassword = QStringLiteral("qtt-Pw-93");

TEST_F(QutoutiaoTest, PublishesWithSavedCookiesReplacingThePageTitleWithTheFirst28Characters) {
    save_login_cookies();
    // The emoji takes two UTF-16 units, so this QString has size 31 although it holds 30
    // characters. The expected title keeps 28 whole characters and drops the final "长尾"; a cut at
    // 28 UTF-16 units would keep 27 and fail the comparison.
    const QString title = QStringLiteral("趣头条😀视频标题有三十个字符长长长长长长长长长长长长长长长尾");
    ASSERT_EQ(title.toUcs4().size(), 30);
    auto qutoutiao = page();
    const QStringList lines = console([&] {
        qutoutiao->to_home();
        EXPECT_EQ(qutoutiao->publish_video(item(QStringLiteral("q"), title, QStringLiteral("趣头条简介")),
                                           QStringLiteral("体育"), QStringLiteral("明星")),
                  platforms::PublishResult::Kind::Published);
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    // No posted username means the saved cookies were enough and the password form was not used.
    EXPECT_TRUE(site.posted_usernames().empty());
    EXPECT_EQ(site.submission(),
              nlohmann::json::parse(R"({"title": "趣头条😀视频标题有三十个字符长长长长长长长长长长长长长长",
        "description": "趣头条简介", "entries": ["体育/明星"], "tags": ["旅游", "美食", "风景"],
        "cover_tab": "本地上传", "cropped": true, "third": true, "video": "q.mp4", "cover": "q.jpg"})"));
}

// The leading quote would end a double-quoted string in a script, and the rest would then set
// window.injected. Handled as plain text it is just an entry the form does not have.
const QString kHostileEntry = QStringLiteral("\"||(window.injected=true)||\"");

// Takes whichever text failed to match, the group or the entry, because both are reported in the
// same words.
QString not_found(const QString& category) {
    return QStringLiteral("趣头条：未找到分类“") + category + QStringLiteral("”，按页面默认分类发布");
}

TEST_F(QutoutiaoTest, CategoryGroupAndOptionalStepsOfTheForm) {
    struct Case {
        QString catename;
        QString sub_catename;
        bool description_box;
        bool third_button;
        // Recorded as "group/entry". The list is empty when the group exists but the entry does
        // not: nothing is chosen and the post still goes out.
        std::vector<std::string> entries;
        QStringList line_starts;
    };
    const Case cases[] = {
        // No heading matches: the entry is looked for in the first group only, and the operator is told.
        {QStringLiteral("不存在"), QStringLiteral("明星"), true, true, {"娱乐/明星"}, {not_found("不存在")}},
        {QStringLiteral("体育"), kHostileEntry, true, true, {}, {not_found(kHostileEntry)}},
        // Without description box and third button the post still goes out; the missing button is reported.
        {QStringLiteral("娱乐"),
         QStringLiteral("综艺"),
         false,
         false,
         {"娱乐/综艺"},
         {QStringLiteral("no such element")}},
    };
    save_login_cookies();
    // One page serves all three cases, so both form switches are set again before each publish.
    auto qutoutiao = page();
    qutoutiao->to_home();
    const VideoItem video = item(QStringLiteral("q"), QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        site.set_description_box(c.description_box);
        site.set_third_handle_button(c.third_button);
        const QStringList lines = console([&] {
            EXPECT_EQ(qutoutiao->publish_video(video, c.catename, c.sub_catename),
                      platforms::PublishResult::Kind::Published);
        });
        // The site keeps the submissions of earlier cases, so the growing number 1, 2, 3 picks the
        // one that belongs to this case.
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["entries"], c.entries) << c.catename.toStdString();
        EXPECT_EQ(submitted["third"], c.third_button);
        // The double negation turns an undefined variable into false, so the comparison also works
        // when nothing has set it.
        EXPECT_EQ(browser().execute_script(QStringLiteral("return !!window.injected;")), false);
        // The sizes must agree before the loop below uses the same index for both lists.
        ASSERT_EQ(lines.size(), c.line_starts.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(c.line_starts[i]));
    }
}

// With the third button alone missing, the table above still expects Published. Here the confirm
// button is gone as well, so the result is Unconfirmed, one missing element is reported and the
// site records no submission.
TEST_F(QutoutiaoTest, WithoutEitherConfirmationThePublishIsUnconfirmed) {
    site.set_third_handle_button(false);
    site.set_confirm_button(false);
    save_login_cookies();
    auto qutoutiao = page();
    qutoutiao->to_home();
    const QStringList lines = console([&] {
        EXPECT_EQ(qutoutiao->publish_video(item(QStringLiteral("q"), QStringLiteral("未确认")),
                                           QStringLiteral("娱乐"), QStringLiteral("综艺")),
                  platforms::PublishResult::Kind::Unconfirmed);
    });
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("no such element")));
    EXPECT_TRUE(site.submissions().empty());
}

TEST_F(QutoutiaoTest, PasswordLoginIsSubmittedAndTrustedAndLeavesTheExpiry) {
    site.set_credentials(kQutoutiaoUser.toStdString(), kQutoutiaoPassword.toStdString());
    account.username = kQutoutiaoUser;
    account.password = kQutoutiaoPassword;
    store::setting_account_update_cookie_expired_time(account.id, 2);
    // Read after the update and before the login, so the last check can show that a password login
    // leaves the stored expiry as it was.
    const qint64 expiry = stored_expiry();
    auto qutoutiao = page();
    const QStringList lines = console([&] { qutoutiao->to_home(); });

    EXPECT_EQ(lines, QStringList({QStringLiteral("趣头条：登录状态失效，正在尝试密码登录"),
                                  QStringLiteral("趣头条：授权登录成功")}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kQutoutiaoUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_path());
    // Guards the lines below: without a readable file there is nothing to dereference, and without
    // exactly one cookie index 0 proves little.
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    EXPECT_EQ(stored_expiry(), expiry);
}

}  // namespace

/*
 * Tests the dialog that lists login states and lets a user authorise a platform again. Accounts
 * are stored in the database and read back as a map, which the dialog turns into rows with a
 * status and a button. A click closes the dialog and hands the login to a worker thread, so those
 * tests replace the platform's login job and run the dialog's own event loop. The expiry rule
 * behind the status is also checked directly on the account service.
 */
#include "widgets/cookie_auth_manage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"

namespace widgets {

namespace {

using test_support::widget;

// The text shown in a status cell: the label placed inside the status label, if any.
QString status_text(QWidget& dialog, const QString& name) {
    auto* status = widget<QLabel>(dialog, name);
    // The search stops at direct children and accepts any object name. Without an inner label the
    // status label's own text is returned, which is how rows with nothing to report come out
    // empty.
    auto* inner = status->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return inner ? inner->text() : status->text();
}

QString status_style(QWidget& dialog, const QString& name) {
    auto* inner = widget<QLabel>(dialog, name)->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // An empty style for a missing inner label makes the colour check fail instead of
    // dereferencing null.
    return inner ? inner->styleSheet() : QString();
}

// The account service refers to the pool, so the pool is declared first and destroyed after it.
class CookieAuthManageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::account_group_create(QStringLiteral("组"));
        gid = store::account_group_select().back().id;
    }

    // Stores switched-on accounts of the group and returns them as the publish page reads them.
    AccountMap store(const std::vector<QString>& tags) {
        std::vector<AccountItem> items;
        for (const QString& tag : tags) {
            AccountItem item;
            item.gid = gid;
            item.platform_tag = tag;
            item.username = tag + QStringLiteral("_user");
            item.is_open = 1;
            items.push_back(item);
        }
        // Reading the accounts back gives the records their database ids, which the expiry updates
        // and the login test rely on. The 1 matches the is_open value set above.
        store::setting_account_update(items);
        return store::setting_account_select(gid, 1);
    }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService account_service{pool};
    qint64 gid = 0;
};

TEST_F(CookieAuthManageTest, ExpiredAccountsShowRedStatusAndAbsentPlatformsAreDisabled) {
    // eastday is stored as well although the dialog is not expected to have a row for it; the row
    // table below leaves it out.
    AccountMap accounts = store({"toutiao", "douyin", "kuaishou", "weibo", "eastday"});
    // toutiao never authorised (0); douyin expires this very second; kuaishou valid for a day.
    store::setting_account_update_cookie_expired_time(accounts.at("douyin").id, 0);
    // The last argument is a number of days from now: 0 makes douyin expire at once, 1 leaves
    // kuaishou valid until tomorrow.
    store::setting_account_update_cookie_expired_time(accounts.at("kuaishou").id, 1);
    // The map is a snapshot taken before the updates, so it is read again to pick up the new
    // expiry times.
    accounts = store::setting_account_select(gid, 1);

    CookieAuthManage dialog(account_service, accounts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("登陆状态已经失效，需要重新授权"));
    EXPECT_EQ(dialog.size(), QSize(485, 404));

    struct Row {
        const char* status;
        const char* button;
        const char* shown;
        bool enabled;
    };
    // An enabled button means the account exists, whatever its login state: kuaishou shows no text
    // but can be authorised again, while iqiyi has no account and is disabled. weibo, like
    // toutiao, was given no expiry and counts as expired.
    const std::vector<Row> rows = {
        {"cookie_status_toutiao", "btn_toutiao_auth", "登陆状态失效", true},
        {"cookie_status_iqiyi", "btn_iqiyi_auth", "", false},
        {"cookie_status_bili", "btn_bili_auth", "", false},
        {"cookie_status_sohu", "btn_sohu_auth", "", false},
        {"cookie_status_qq_om", "btn_qq_om_auth", "", false},
        {"cookie_status_douyin", "btn_douyin_auth", "登陆状态失效", true},
        {"cookie_status_kuaishou", "btn_kuaishou_auth", "", true},
        {"cookie_status_weibo", "btn_weibo_auth", "登陆状态失效", true},
        {"cookie_status_xhs", "btn_xhs_auth", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(status_text(dialog, row.status), QString::fromUtf8(row.shown));
        // The red style belongs to the expired text, so rows with an empty text are not asked for
        // it.
        if (*row.shown) {
            EXPECT_EQ(status_style(dialog, row.status), QStringLiteral("color:#f00;"));
        }
        auto* button = widget<QPushButton>(dialog, row.button);
        EXPECT_EQ(button->text(), QStringLiteral("重新授权"));
        EXPECT_EQ(button->isEnabled(), row.enabled);
    }
}

// An expiry equal to the current second already counts as expired. eastday, yidian and qutoutiao
// are not reported as expired even with a time of 0 or one second ago.
TEST_F(CookieAuthManageTest, ExpiryCountsFromTheCurrentSecondForTheNineRowPlatforms) {
    // Read once for all cases. If the clock moves on during the loop, the entries at now stay
    // expired and those an hour ahead stay valid.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const struct {
        const char* tag;
        qint64 expires_at;
        bool expired;
    } cases[] = {
        {"toutiao", 0, true},          {"bilibili", now, true},      {"xhs", now - 1, true},
        {"sohu", now + 3600, false},   {"eastday", 0, false},        {"yidian", now, false},
        {"qutoutiao", now - 1, false}, {"weibo", now + 3600, false}, {"weibo", now, true},
    };
    for (const auto& c : cases) {
        AccountRecord record;
        record.cookie_expired_at = c.expires_at;
        EXPECT_EQ(platforms::AccountService::login_expired(QString::fromUtf8(c.tag), record), c.expired)
            << c.tag << " " << c.expires_at - now;
    }
}

TEST_F(CookieAuthManageTest, ReauthorisePrintsItsLineClosesAndStartsTheRowsLoginJob) {
    const AccountMap accounts = store({"bilibili", "toutiao"});
    // Carries what the job saw from the worker thread to the test. A promise takes one value, so a
    // second call of the job would throw.
    std::promise<std::tuple<std::thread::id, qint64, AccountRecord>> called;
    test_support::ReplacedJobs bilibili(QStringLiteral("bilibili"));
    bilibili.login([&called](qint64 job_gid, const AccountRecord& record) {
        called.set_value({std::this_thread::get_id(), job_gid, record});
        return true;
    });
    CookieAuthManage dialog(account_service, accounts);
    test_support::CapturedOutput output;

    // exec() blocks, so the click is queued first and runs once the dialog's event loop starts;
    // exec() returns when the click closes the dialog.
    QTimer::singleShot(0, &dialog, [&dialog] { widget<QPushButton>(dialog, "btn_bili_auth")->click(); });
    dialog.exec();

    EXPECT_FALSE(dialog.isVisible());
    // The job may have finished by now; the promise keeps its value until the future is fetched.
    auto future = called.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [thread, job_gid, record] = future.get();
    // A different thread id proves that the login did not run on the interface thread.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(job_gid, gid);
    EXPECT_EQ(record.id, accounts.at("bilibili").id);
    EXPECT_EQ(record.username, QStringLiteral("bilibili_user"));
    EXPECT_EQ(output.messages(), QStringList{QStringLiteral("请在弹出的浏览器窗口中完成登录操作")});
}

TEST_F(CookieAuthManageTest, RowWithoutALoginJobSaysSoAndCloses) {
    test_support::ReplacedJobs xhs(QStringLiteral("xhs"));
    // An empty function stands for a platform without a login job, the case in which the dialog
    // prints its refusal.
    xhs.login({});
    CookieAuthManage dialog(account_service, store({"xhs"}));
    test_support::CapturedOutput output;

    QTimer::singleShot(0, &dialog, [&dialog] { widget<QPushButton>(dialog, "btn_xhs_auth")->click(); });
    dialog.exec();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(output.messages(), QStringList{QStringLiteral("暂不支持小红书重新授权")});
}

}  // namespace

}  // namespace widgets

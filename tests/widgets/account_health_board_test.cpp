// The health board "账号状态": which accounts it lists, its filters and sorting, and a row's 重新登录 that
// captures a new login in a visible browser against the Toutiao stand-in.
#include "widgets/account_health_board.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

#include "browser/cookie_file.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/login_health_service.h"
#include "sites/toutiao_site.h"
#include "store/db.h"
#include "store/login_checks.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "support/virtual_display.h"

namespace widgets {

namespace {

class AccountHealthBoardTest : public ::testing::Test {
  protected:
    void SetUp() override { logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO); }

    // The new id is taken from the last row of the select, so this relies on the newest group
    // being listed last.
    qint64 add_group(const QString& name) {
        store::account_group_create(name);
        return store::account_group_select().back().id;
    }
    // Saves a single account, then reads the group back to learn the id the store gave it. The
    // lookup is by tag, so a group can hold one account per platform here; a second platform needs
    // a second tag.
    qint64 add_account(qint64 gid, const QString& tag, const QString& username, int is_open = 1) {
        AccountItem item;
        item.platform_tag = tag;
        item.username = username;
        item.is_open = is_open;
        item.gid = gid;
        store::setting_account_update({item});
        return store::setting_account_select(gid).at(tag).id;
    }
    // Reads what the user sees, row by row from the top, so one comparison checks the contents,
    // the order and the number of rows. Each cell read must hold an item; the Actions column holds
    // widgets and cannot be read this way.
    QStringList column(AccountHealthBoard& board, int index) {
        QStringList texts;
        QTableWidget* table = test_support::widget<QTableWidget>(board, QStringLiteral("tableWidget_health"));
        for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, index)->text();
        return texts;
    }

    // Declaration order matters: each service takes references to the members above it, and
    // destruction runs in reverse, so the services go before the pool and the app directory goes
    // last.
    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService accounts{pool};
    platforms::LoginHealthService health{pool, accounts};
};

TEST_F(AccountHealthBoardTest, ListsSwitchedOnAccountsOfEveryGroupFilteredAndSorted) {
    const qint64 morning = add_group(QStringLiteral("早班"));
    const qint64 evening = add_group(QStringLiteral("晚班"));
    const qint64 valid = add_account(morning, QStringLiteral("toutiao"), QStringLiteral("a1"));
    const qint64 expired = add_account(morning, QStringLiteral("douyin"), QStringLiteral("a2"));
    add_account(evening, QStringLiteral("toutiao"), QStringLiteral("b1"));
    add_account(evening, QStringLiteral("weibo"), QStringLiteral("b2"), 0);  // switched off
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Three different histories: a1 has a valid check and 30 days of cookie left, a2 an expired
    // check and no cookie time, b1 no check at all.
    store::login_check_save(valid, LoginState::Valid, now);
    store::setting_account_update_cookie_expired_time(valid, 30);
    store::login_check_save(expired, LoginState::Expired, now);

    AccountHealthBoard board(health);
    EXPECT_EQ(column(board, AccountHealthBoard::User), (QStringList{"a1", "a2", "b1"}));
    EXPECT_EQ(column(board, AccountHealthBoard::Group), (QStringList{"早班", "早班", "晚班"}));
    // Never checked and nothing saved: not logged in, without a look.
    EXPECT_EQ(column(board, AccountHealthBoard::State), (QStringList{"有效", "已过期", "未登录"}));
    EXPECT_EQ(column(board, AccountHealthBoard::DaysLeft), (QStringList{"30.0天", "0.0天", "0.0天"}));
    EXPECT_EQ(column(board, AccountHealthBoard::LastCheck).at(2), QStringLiteral("—"));
    EXPECT_EQ(column(board, AccountHealthBoard::LastPublish), (QStringList{"—", "—", "—"}));

    // The first sort by state puts expired before not logged in before valid, which gives a2, b1,
    // a1.
    board.sort_by(AccountHealthBoard::State);
    EXPECT_EQ(column(board, AccountHealthBoard::User), (QStringList{"a2", "b1", "a1"}));
    // Sorting by the same column again turns the order round.
    board.sort_by(AccountHealthBoard::State);
    EXPECT_EQ(column(board, AccountHealthBoard::User), (QStringList{"a1", "b1", "a2"}));

    QComboBox* state = test_support::widget<QComboBox>(board, QStringLiteral("comboBox_state"));
    state->setCurrentIndex(state->findText(QStringLiteral("已过期")));
    EXPECT_EQ(column(board, AccountHealthBoard::User), QStringList{"a2"});
    // Lifts the state filter first, so that the group filter is tested alone; b1 is not logged in
    // and does not match 已过期.
    state->setCurrentIndex(0);
    QComboBox* group = test_support::widget<QComboBox>(board, QStringLiteral("comboBox_group"));
    // Groups are found by the id stored as item data, not by name. The switched-off b2 stays out
    // even when its own group is chosen.
    group->setCurrentIndex(group->findData(evening));
    EXPECT_EQ(column(board, AccountHealthBoard::User), QStringList{"b1"});
    // A new check keeps the chosen group.
    board.refresh();
    EXPECT_EQ(column(board, AccountHealthBoard::User), QStringList{"b1"});
}

TEST_F(AccountHealthBoardTest, RowsReloginSavesANewLoginAndTheRowFollows) {
    test_support::VirtualDisplay display;
    ASSERT_FALSE(display.display().isEmpty()) << "no Xvfb";
    core::set_pause_scale_for_tests(0.1);
    sites::ToutiaoSite site;
    site.start();
    // The address is asked for after start() and must be in place before the click below opens the
    // login.
    app.write_hosts(site.base());
    const qint64 gid = add_group(QStringLiteral("早班"));
    const qint64 id = add_account(gid, QStringLiteral("toutiao"), QStringLiteral("a1"));
    // Taken before the click, so an expiry counted from the login can't fall below the bound
    // checked at the end.
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    AccountHealthBoard board(health);
    ASSERT_EQ(column(board, AccountHealthBoard::State), QStringList{"未登录"});
    // The buttons sit in a cell widget, so they are looked up inside that widget and not through a
    // table item.
    QWidget* actions = test_support::widget<QTableWidget>(board, QStringLiteral("tableWidget_health"))
                           ->cellWidget(0, AccountHealthBoard::Actions);
    test_support::widget<QPushButton>(*actions, QStringLiteral("btn_relogin"))->click();
    // Checked straight after the click with no wait: the row must change at once, before the login
    // has finished.
    EXPECT_EQ(column(board, AccountHealthBoard::State), QStringList{"检查中"});

    // The column is read anew on every try, and a timeout ends the test here, because the checks
    // below need a finished login.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return column(board, AccountHealthBoard::State) == QStringList{"有效"}; }, 120000));
    EXPECT_EQ(site.login_count(), 1);
    // QFileInfo gives size 0 for a missing file, so this checks both that the cookie file exists
    // and that it has content.
    EXPECT_GT(QFileInfo(browser::cookie_file_path(QStringLiteral("toutiao_"), id)).size(), 0);
    // 30 * 24 * 3600 is 2592000 seconds, the 30 days that the DaysLeft column shows next.
    EXPECT_GE(store::setting_account_select(gid).at(QStringLiteral("toutiao")).cookie_expired_at,
              before + 30 * 24 * 3600);
    EXPECT_EQ(column(board, AccountHealthBoard::DaysLeft), QStringList{"30.0天"});
    // Puts pauses back to full length for tests that run later in the same process.
    core::set_pause_scale_for_tests(1);
}

}  // namespace

}  // namespace widgets

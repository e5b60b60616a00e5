/*
 * Drives the group page through its widgets, found by object name, against the store, and compares
 * the table cells with the stored records after each click. Message boxes are caught by a hook
 * that notes each request and returns a preset answer, so no test waits for a user. The settings
 * window is modal, so its cases go through run_account_manage(), which acts on it from inside its
 * event loop. Two cases open a second database connection, one to hold a lock and one to damage a
 * stored password.
 */
#include "widgets/account_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "core/log.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/other_connection.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"
#include "widgets/account_setting.h"
#include "widgets/account_setting_window.h"
#include "widgets/factories.h"

namespace widgets {

namespace {

using test_support::widget;

// A cell without a label gives a marker text instead of a null access, so the failed comparison
// says what was wrong.
QString cell_text(QTableWidget* table, int row, int column) {
    auto* label = qobject_cast<QLabel*>(table->cellWidget(row, column));
    return label ? label->text() : QStringLiteral("<no label>");
}

// An empty cell gives an empty list, so callers can loop over the result without a check.
QList<QPushButton*> cell_buttons(QTableWidget* table, int row, int column) {
    QWidget* cell = table->cellWidget(row, column);
    return cell ? cell->findChildren<QPushButton*>() : QList<QPushButton*>();
}

// Throws when the text is not found, so the result can be clicked without a null check and a
// missing button fails the test by name.
QPushButton* cell_button(QTableWidget* table, int row, int column, const QString& text) {
    for (QPushButton* button : cell_buttons(table, row, column))
        if (button->text() == text) return button;
    throw std::runtime_error("no button " + text.toStdString());
}

// The password is the same for every account; later checks for "secret" rely on it.
AccountItem account(qint64 gid, const QString& tag, const QString& username, int is_open) {
    AccountItem item;
    item.gid = gid;
    item.platform_tag = tag;
    item.username = username;
    item.password = QStringLiteral("secret");
    item.is_open = is_open;
    return item;
}

// Member order matters: the service is built on the pool, so the pool comes first and goes last of
// the two, and app outlives them both.
class AccountGroupTest : public ::testing::Test {
  protected:
    // The hook reads answer when a box is asked for, not now, so a test can change the reply
    // between two clicks.
    void SetUp() override {
        set_message_box_hook([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }
    // The hook holds this, so it must be cleared before the fixture object is gone.
    void TearDown() override { set_message_box_hook({}); }

    // Takes the last row as the new one, which relies on the store listing groups in order of
    // creation.
    qint64 create_group(const QString& name) {
        store::account_group_create(name);
        return store::account_group_select().back().id;
    }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService account_service{pool};
    std::vector<MessageBoxRequest> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

TEST_F(AccountGroupTest, CreateTrimsTheNameAndIgnoresAnEmptyOne) {
    AccountGroup page(account_service);
    auto* table = widget<QTableWidget>(page, "tableWidget");
    auto* input = widget<QLineEdit>(page, "lineEdit_group_name");
    auto* create = widget<QPushButton>(page, "btn_create");
    EXPECT_EQ(page.windowTitle(), QStringLiteral("账号分组管理"));
    EXPECT_EQ(create->text(), QStringLiteral("新建组"));
    EXPECT_EQ(table->rowCount(), 0);

    input->setText(QStringLiteral("  一组  "));
    create->click();
    // Nothing is left of this after trimming, so no group is made and, unlike after a real
    // creation, the input is not cleared.
    input->setText(QStringLiteral(" \t "));
    create->click();
    EXPECT_EQ(input->text(), QStringLiteral(" \t ")) << "an empty name changes nothing";
    // A name already in use is accepted again; the two groups are told apart by their ids.
    input->setText(QStringLiteral("一组"));
    create->click();
    // Quotes and a backslash would break a statement pasted together from text, so the name must
    // come back character for character.
    input->setText(QStringLiteral(R"(他说"好" 'a'\b)"));
    create->click();

    const std::vector<GroupRecord> groups = store::account_group_select();
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(table->rowCount(), 3);
    const QStringList names = {"一组", "一组", R"(他说"好" 'a'\b)"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(groups[row].name, names[row]);
        EXPECT_EQ(cell_text(table, row, 0), QString::number(groups[row].id));
        EXPECT_EQ(cell_text(table, row, 1), names[row]);
    }
    EXPECT_NE(groups[0].id, groups[1].id);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_TRUE(boxes.empty());
}

// Labels would otherwise take a name that looks like markup as rich text and show it rendered.
TEST_F(AccountGroupTest, NamesThatLookLikeMarkupAreShownAsTyped) {
    const QString markup = QStringLiteral("<b>粗</b><img src=x>");
    const qint64 gid = create_group(markup);
    store::setting_account_update({account(gid, "toutiao", markup, 1)});
    AccountGroup page(account_service);
    auto* groups = widget<QTableWidget>(page, "tableWidget");
    auto* accounts = widget<QTableWidget>(page, "tableWidget_account");
    // The second table is filled by this click, so it has to come before the cells are read.
    cell_button(groups, 0, 2, QStringLiteral("查看"))->click();

    for (auto [table, row, column] : {std::tuple{groups, 0, 1}, std::tuple{accounts, 0, 1}}) {
        auto* label = qobject_cast<QLabel*>(table->cellWidget(row, column));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), markup);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(AccountGroupTest, RowsCarryLinkButtonBars) {
    const qint64 gid = create_group(QStringLiteral("组"));
    store::setting_account_update({account(gid, "douyin", "抖音号", 1)});
    AccountGroup page(account_service);
    auto* groups = widget<QTableWidget>(page, "tableWidget");
    auto* accounts = widget<QTableWidget>(page, "tableWidget_account");
    EXPECT_EQ(groups->columnWidth(0), 80);
    EXPECT_EQ(groups->columnWidth(1), 120);
    EXPECT_EQ(groups->columnWidth(2), 200);
    EXPECT_EQ(groups->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(groups->verticalHeader()->isHidden());
    // Lists the account, so that the second table has a button bar to look at below.
    cell_button(groups, 0, 2, QStringLiteral("查看"))->click();

    // The button texts are compared as a list, so their order counts as well as their presence.
    for (auto [table, expected] : {std::pair{groups, QStringList({"查看", "删除", "账号管理"})},
                                   std::pair{accounts, QStringList({"进入平台"})}}) {
        QStringList texts;
        for (QPushButton* button : cell_buttons(table, 0, 2)) {
            texts << button->text();
            EXPECT_EQ(button->property("class").toString(), QStringLiteral("link"));
            EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        }
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(table->cellWidget(0, 2)->layout()->contentsMargins(), QMargins(5, 2, 5, 2));
    }
}

TEST_F(AccountGroupTest, DeleteAsksFirstAndRemovesTheGroupWithItsAccounts) {
    const qint64 doomed = create_group(QStringLiteral("甲"));
    const qint64 kept = create_group(QStringLiteral("乙"));
    // One account in each group, so that a delete reaching beyond its own group would show.
    store::setting_account_update({account(doomed, "toutiao", "a", 1), account(kept, "toutiao", "b", 1)});
    AccountGroup page(account_service);
    auto* table = widget<QTableWidget>(page, "tableWidget");

    // Refusing first proves that the click alone deletes nothing, neither in the table nor in the
    // store.
    answer = QMessageBox::No;
    cell_button(table, 0, 2, QStringLiteral("删除"))->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("删除提示"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("删除操作会将该组下所有账号删除，确定？"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(store::account_group_select().size(), 2u);

    answer = QMessageBox::Yes;
    // Row 0 is still the first group, since the refused delete left the rows as they were.
    cell_button(table, 0, 2, QStringLiteral("删除"))->click();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell_text(table, 0, 1), QStringLiteral("乙"));
    // The accounts go with their group, while those of the other group stay.
    EXPECT_TRUE(store::setting_account_select(doomed).empty());
    EXPECT_EQ(store::setting_account_select(kept).size(), 1u);
}

// Five accounts go into the first group and three are listed: "iqiyi" is switched off, and "dayu"
// is left out although it is switched on. The rest keep the order in which they were stored.
TEST_F(AccountGroupTest, ViewListsSwitchedOnAccountsWithDisplayNamesInStoreOrder) {
    const qint64 gid = create_group(QStringLiteral("发布组"));
    const qint64 quiet = create_group(QStringLiteral("全关"));
    store::setting_account_update({account(gid, "toutiao", "头条号", 1), account(gid, "iqiyi", "关掉的", 0),
                                   account(gid, "weibo", "微博号", 1), account(gid, "dayu", "无名", 1),
                                   account(gid, "douyin", "抖音号", 1), account(quiet, "toutiao", "x", 0)});
    AccountGroup page(account_service);
    auto* groups = widget<QTableWidget>(page, "tableWidget");
    auto* accounts = widget<QTableWidget>(page, "tableWidget_account");
    EXPECT_EQ(accounts->columnWidth(1), 120);

    cell_button(groups, 0, 2, QStringLiteral("查看"))->click();
    ASSERT_EQ(accounts->rowCount(), 3);
    // Column 0 holds the platform's display name, not its tag, and column 1 the username.
    const std::vector<std::pair<QString, QString>> expected = {
        {"今日头条", "头条号"}, {"新浪微博", "微博号"}, {"抖音", "抖音号"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell_text(accounts, row, 0), expected[row].first);
        EXPECT_EQ(cell_text(accounts, row, 1), expected[row].second);
    }

    // Deleting the listed group leaves the list until another group is viewed.
    answer = QMessageBox::Yes;
    cell_button(groups, 0, 2, QStringLiteral("删除"))->click();
    EXPECT_EQ(accounts->rowCount(), 3);
    // With the first group deleted, row 0 is now the second one, whose single account is switched
    // off, so the list empties.
    cell_button(groups, 0, 2, QStringLiteral("查看"))->click();
    EXPECT_EQ(accounts->rowCount(), 0);
}

TEST_F(AccountGroupTest, EnterPlatformRunsTheOpenerOnItsOwnThread) {
    const qint64 gid = create_group(QStringLiteral("组"));
    store::setting_account_update({account(gid, "kuaishou", "快手号", 1), account(gid, "baidu", "百家", 1)});
    // Carries the thread id and the record from the opener's thread back to the test. Declared
    // before the replaced job that refers to it, so it also outlives that job. A promise takes one
    // value, so a second call of the opener would throw.
    std::promise<std::pair<std::thread::id, AccountRecord>> opened;
    test_support::ReplacedJobs kuaishou(QStringLiteral("kuaishou"));
    kuaishou.opener([&opened](const AccountRecord& record) {
        opened.set_value({std::this_thread::get_id(), record});
    });
    AccountGroup page(account_service);
    auto* accounts = widget<QTableWidget>(page, "tableWidget_account");
    cell_button(widget<QTableWidget>(page, "tableWidget"), 0, 2, QStringLiteral("查看"))->click();
    ASSERT_EQ(accounts->rowCount(), 2);
    ASSERT_EQ(cell_text(accounts, 0, 0), QStringLiteral("快手"));

    // Capturing starts before the first click, so the comparison at the end also proves that
    // opening the supported platform printed nothing.
    test_support::CapturedOutput output;
    cell_button(accounts, 0, 2, QStringLiteral("进入平台"))->click();
    auto future = opened.get_future();
    // A bounded wait: if the opener is never called, the test fails after ten seconds instead of
    // hanging in get().
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [thread, record] = future.get();
    // Run on the calling thread, a slow opener would freeze the window.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(record.username, QStringLiteral("快手号"));
    EXPECT_EQ(record.password, QStringLiteral("secret"));
    // The opener gets the stored record with its database id, not just the texts shown in the row.
    EXPECT_EQ(record.id, store::setting_account_select(gid).at("kuaishou").id);

    // Baijiahao is listed by name but has no opener.
    cell_button(accounts, 1, 2, QStringLiteral("进入平台"))->click();
    // Read straight after the click, so the message has to be written before click() returns.
    EXPECT_EQ(output.messages(), QStringList{QStringLiteral("暂不支持打开百家号")});
}

// Runs the settings of the first group through the page; act works on the shown window.
void run_account_manage(AccountGroup& page, const std::function<void(AccountSettingWindow&)>& act) {
    // Queued before the click below, because that click does not return while the modal window is
    // open. The timer fires inside the window's own event loop, where activeModalWidget() finds
    // it. The lambda copies act, so it does not depend on the caller's reference.
    QTimer::singleShot(0, [act] {
        auto* window = qobject_cast<AccountSettingWindow*>(QApplication::activeModalWidget());
        if (!window) {
            ADD_FAILURE() << "no settings window shown";
            // Closes a settings window that is open without being the active modal one; otherwise
            // the click below might never return and the run would hang.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<AccountSettingWindow*>(top)) found->close();
            return;
        }
        act(*window);
    });
    // Returns once the window has closed, so act has to bring that about, by closing it or by a
    // save that succeeds. Afterwards the caller can check the store at once.
    cell_button(widget<QTableWidget>(page, "tableWidget"), 0, 2, QStringLiteral("账号管理"))->click();
}

TEST_F(AccountGroupTest, AccountManageShowsTheSettingsInAFixedScrollingWindow) {
    const qint64 gid = create_group(QStringLiteral("组"));
    AccountGroup page(account_service);

    run_account_manage(page, [](AccountSettingWindow& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("自媒体账号设置"));
        EXPECT_EQ(window.size(), QSize(520, 600));
        // The settings dialog is the content of the scrolling window, not a window of its own.
        EXPECT_EQ(window.widget(), window.dialog());
        EXPECT_FALSE(window.dialog()->styleSheet().isEmpty());
        window.close();
    });
    EXPECT_TRUE(store::setting_account_select(gid).empty()) << "closing the window saves nothing";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The second round saves. The success box is answered by the hook, and the window then closes
    // by itself, which is why act has no close() here.
    run_account_manage(page, [](AccountSettingWindow& window) {
        widget<QCheckBox>(*window.dialog(), "douyin_open")->setChecked(true);
        widget<QLineEdit>(*window.dialog(), "douyin_username_box")->setText(QStringLiteral("抖音号"));
        widget<QPushButton>(*window.dialog(), "action_button")->click();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("自媒体账号设置成功"));
    EXPECT_EQ(store::setting_account_select(gid, 1).at("douyin").username, QStringLiteral("抖音号"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AccountGroupTest, AStoreLockedByAnotherProgramIsToldInABoxAndThePageGoesOn) {
    // Sends the log into the test's own directory, where the error file can be read back below.
    logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
    // Built before the lock is taken, so that loading the page is not what fails.
    AccountGroup page(account_service);
    auto* table = widget<QTableWidget>(page, "tableWidget");
    test_support::OtherConnection other(app.file(QStringLiteral("db.db")));
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and it is held until the ROLLBACK, so the
    // page's own insert cannot go through.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO account_group (name) VALUES ('other')");

    widget<QLineEdit>(page, "lineEdit_group_name")->setText(QStringLiteral("新组"));
    widget<QPushButton>(page, "btn_create")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("新建组失败："))) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(QLatin1Char('\n'))) << "one readable line; the stack is in the log";
    // Neither the failed group nor the other program's uncommitted row shows up.
    EXPECT_EQ(table->rowCount(), 0);
    // The typed name survives the failure, so the second click further down can try again without
    // typing.
    EXPECT_EQ(widget<QLineEdit>(page, "lineEdit_group_name")->text(), QStringLiteral("新组"));
    const QString log =
        QString::fromUtf8(test_support::read_bytes(app.file(QStringLiteral("static/log/error"))));
    EXPECT_TRUE(log.contains(QStringLiteral("新建组"))) << log.toStdString();

    // Frees the lock and drops the 'other' row, which leaves the new group as the single row.
    other.exec("ROLLBACK");
    widget<QPushButton>(page, "btn_create")->click();
    // Still the one box from before: success is not announced.
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell_text(table, 0, 1), QStringLiteral("新组"));
}

TEST_F(AccountGroupTest, AnUnreadablePasswordLoadsEmptyIsKeptUntilTypedAgain) {
    const qint64 gid = create_group(QStringLiteral("组"));
    // The second account stays undamaged as a control: one bad password must not affect its
    // neighbour.
    store::setting_account_update({account(gid, "weibo", "微博号", 1), account(gid, "eastday", "东方号", 1)});
    // The statement below swaps the fourth character from the end and keeps the length: an ending
    // "Qabc" becomes "Aabc", while "Aabc" becomes "Babc", so the result differs from the original
    // whatever it was.
    test_support::OtherConnection other(app.file(QStringLiteral("db.db")));
    // Protected bytes with one character changed, as a damaged file or another user's key would give.
    other.exec(
        "UPDATE account SET password = substr(password, 1, length(password) - 4) || "
        "CASE substr(password, -4, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(password, -3) "
        "WHERE platform_tag = 'weibo'");
    const char* stored_sql = "SELECT password FROM account WHERE platform_tag = 'weibo'";
    const QString damaged = other.text(stored_sql);
    // Without this guard, the later comparison with the stored text could pass on two empty
    // strings.
    ASSERT_FALSE(damaged.isEmpty());
    AccountGroup page(account_service);
    cell_button(widget<QTableWidget>(page, "tableWidget"), 0, 2, QStringLiteral("查看"))->click();
    // An account whose password cannot be read is still listed.
    EXPECT_EQ(widget<QTableWidget>(page, "tableWidget_account")->rowCount(), 2);

    // Used in both rounds: the second call proves that the loss is still known after a save that
    // left the password box alone.
    const auto check_marks = [](AccountSettingWindow& window) {
        auto* weibo = widget<QLineEdit>(*window.dialog(), "weibo_password_box");
        auto* eastday = widget<QLineEdit>(*window.dialog(), "eastday_password_box");
        EXPECT_TRUE(weibo->text().isEmpty());
        EXPECT_EQ(weibo->placeholderText(), QStringLiteral("请重新输入密码"));
        EXPECT_TRUE(weibo->property("lost").toBool());
        EXPECT_EQ(eastday->text(), QStringLiteral("secret"));
        EXPECT_FALSE(eastday->property("lost").toBool());
    };
    // Saved untouched, the switched-on account passes and its stored bytes are not replaced by nothing.
    run_account_manage(page, [&](AccountSettingWindow& window) {
        check_marks(window);
        auto* username = widget<QLineEdit>(*window.dialog(), "weibo_username_box");
        EXPECT_EQ(username->text(), QStringLiteral("微博号"));
        // Changing the name shows that the save really wrote this account, so the unchanged
        // password bytes are not just the result of a skipped row.
        username->setText(QStringLiteral("新微博号"));
        widget<QPushButton>(*window.dialog(), "action_button")->click();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("自媒体账号设置成功"));
    // Read through the second connection, which gives the stored text itself and not the password
    // as the store would hand it out.
    EXPECT_EQ(other.text(stored_sql), damaged);
    AccountRecord weibo = store::setting_account_select(gid).at("weibo");
    EXPECT_TRUE(weibo.password_lost);
    EXPECT_EQ(weibo.username, QStringLiteral("新微博号"));
    EXPECT_EQ(store::setting_account_select(gid).at("eastday").password, QStringLiteral("secret"));

    run_account_manage(page, [&](AccountSettingWindow& window) {
        check_marks(window);
        auto* box = widget<QLineEdit>(*window.dialog(), "weibo_password_box");
        // setText() does not emit textEdited, so insert() stands in for typing here.
        box->insert(QStringLiteral("new-pass"));
        EXPECT_FALSE(box->property("lost").toBool()) << "typed again, the box no longer asks";
        widget<QPushButton>(*window.dialog(), "action_button")->click();
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("自媒体账号设置成功"));
    // Read again from the store, since the earlier record is a copy from before this save.
    weibo = store::setting_account_select(gid).at("weibo");
    EXPECT_EQ(weibo.password, QStringLiteral("new-pass"));
    EXPECT_FALSE(weibo.password_lost);
}

}  // namespace

}  // namespace widgets

/*
 * Registers one more platform through its catalogue row alone, then checks that the settings
 * dialog, the publish choice, the authorisation dialog and the groups page each make room for it.
 * The row goes in during static initialisation, before a test body runs, and nothing here takes it
 * back out. The fixture writes a category file and creates an account group; the tests build the
 * widgets on that state and reach their parts by object names that contain the tag.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "widgets/account_group.h"
#include "widgets/account_setting.h"
#include "widgets/cookie_auth_manage.h"
#include "widgets/factories.h"
#include "widgets/publish_dialog.h"

namespace widgets {

namespace {

using test_support::widget;

// A thirteenth platform as its catalogue row alone describes it, added before anything reads the catalogue.
const bool zhihu_added = [] {
    platforms::add_platform_for_tests({
        .tag = "zhihu",
        .display_name = "知乎号",
        .form_word = "zhihu",
        .hosts_key = "zhihu",
        .cookie_prefix = "zhihu_",
        .login_kind = platforms::LoginKind::Password,
        .login_days = 3,
        .expiry_checked_before_publishing = true,
        .account_fields = {.category_catalogue = "zhihu",
                           .category_required = true,
                           .own_work_box = "zhihu_original",
                           .topics = true},
        .opener_line = "正在打开知乎号...",
        .login_job_name = "zhihu_login_auth",
    });
    // The value only gives the constant an initialiser to run; SetUp asserts it, which also keeps
    // the constant in use.
    return true;
}();

// Members are destroyed in reverse order, so the account service goes before the pool it was built
// on, and the application folder goes last.
class AddedPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(zhihu_added);
        // A message box would otherwise wait for a user; the hook answers each request with Ok.
        set_message_box_hook([](const MessageBoxRequest&) { return QMessageBox::Ok; });
        // The category file must exist before a settings dialog is built, because the first test
        // picks 生活 from it. The local QFile is flushed and closed when SetUp returns, so the test
        // body reads complete JSON.
        QFile categories(app.file(QStringLiteral("static/data/zhihu-v.json")));
        ASSERT_TRUE(categories.open(QIODevice::WriteOnly));
        categories.write(R"({"科技": [], "生活": []})");
        store::account_group_create(QStringLiteral("组"));
        // Takes the last listed group as the one just created.
        gid = store::account_group_select().back().id;
    }
    // The hook is set through a free function and outlives the fixture, so an empty one is put
    // back for whatever test runs next.
    void TearDown() override { set_message_box_hook({}); }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService accounts{pool};
    qint64 gid = 0;
};

TEST_F(AddedPlatformTest, TheSettingsDialogGivesItASectionThatSavesItsRecord) {
    AccountSetting dialog(accounts, gid);
    auto* section = widget<QGroupBox>(dialog, "groupBox_zhihu");
    EXPECT_EQ(section->title(), QStringLiteral("知乎号"));
    widget<QCheckBox>(dialog, "zhihu_open")->setChecked(true);
    // The blanks around the name are deliberate: the saved record is expected to hold it trimmed.
    widget<QLineEdit>(dialog, "zhihu_username_box")->setText(QStringLiteral(" 知乎用户 "));
    widget<QLineEdit>(dialog, "zhihu_password_box")->setText(QStringLiteral("密码"));
    EXPECT_EQ(widget<QLineEdit>(dialog, "zhihu_password_box")->echoMode(), QLineEdit::Password);
    widget<QComboBox>(dialog, "comboBox_zhihu_catename")->setCurrentText(QStringLiteral("生活"));
    widget<QCheckBox>(dialog, "zhihu_original")->setChecked(true);
    widget<QCheckBox>(dialog, "zhihu_set_keywords_open")->setChecked(true);
    widget<QPushButton>(dialog, "action_button")->click();

    // Reading back through the service shows that the click stored the record, not merely that the
    // dialog holds the values.
    const AccountMap saved = accounts.all_accounts(gid);
    // Stops here if the record is missing, since at() below would throw.
    ASSERT_EQ(saved.count(QStringLiteral("zhihu")), 1u);
    const AccountRecord& record = saved.at(QStringLiteral("zhihu"));
    EXPECT_EQ(record.username, QStringLiteral("知乎用户"));
    EXPECT_EQ(record.password, QStringLiteral("密码"));
    EXPECT_EQ(record.catename, QStringLiteral("生活"));
    EXPECT_EQ(record.is_open, 1);
    EXPECT_TRUE(record.is_original);
    EXPECT_EQ(record.is_set_keywords, 1);
}

TEST_F(AddedPlatformTest, TheChoiceTheAuthorisationAndTheGroupsPageOfferIt) {
    AccountItem item;
    item.gid = gid;
    item.platform_tag = QStringLiteral("zhihu");
    item.username = QStringLiteral("知乎用户");
    item.is_open = 1;
    accounts.save_accounts({item});
    // The same map feeds both the publish choice and the authorisation dialog, so the two are
    // tested on one stored account.
    const AccountMap switched_on = accounts.accounts(gid);

    platforms::PublishingService publishing(pool);
    PublishDialog choice(publishing, gid, switched_on, {});
    auto* box = widget<QCheckBox>(choice, "checkBox_zhihu");
    EXPECT_EQ(box->text(), QStringLiteral("知乎号"));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    {
        // Without a page class there is no publish job to run, and the run says so.
        test_support::CapturedOutput output;
        // The capture lives only in this block, so output from the dialogs built further down does
        // not mix with it.
        widget<QPushButton>(choice, "action_button")->click();
        EXPECT_TRUE(output.messages().contains(QStringLiteral("没有publish_zhihu_video方法")));
    }

    CookieAuthManage authorisation(accounts, switched_on);
    EXPECT_TRUE(widget<QPushButton>(authorisation, "btn_zhihu_auth")->isEnabled());
    EXPECT_EQ(widget<QLabel>(authorisation, "label_zhihu")->text(), QStringLiteral("知乎号"));
    // The saved item was given no login expiry, so the row counts as expired. The text sits in a
    // label nested inside the status label, hence the findChild.
    EXPECT_EQ(widget<QLabel>(authorisation, "cookie_status_zhihu")->findChild<QLabel*>()->text(),
              QStringLiteral("登陆状态失效"));

    AccountGroup page(accounts);
    page.action_detail(gid);
    auto* table = widget<QTableWidget>(page, "tableWidget_account");
    ASSERT_EQ(table->rowCount(), 1);
    // The platform column holds a label widget rather than a table item, so it is read with
    // cellWidget; the row count asserted above guarantees the row.
    EXPECT_EQ(qobject_cast<QLabel*>(table->cellWidget(0, 0))->text(), QStringLiteral("知乎号"));
}

TEST_F(AddedPlatformTest, EachFormPutsItAfterTheLastPlatformItPlaces) {
    AccountSetting settings(accounts, gid);
    QLayout* sections = settings.layout();
    // The checks below index from the end, up to three back, so they hold however many sections
    // come before: 小红书, then the new group box, then the button.
    ASSERT_GE(sections->count(), 3);
    EXPECT_EQ(qobject_cast<QGroupBox*>(sections->itemAt(sections->count() - 3)->widget())->title(),
              QStringLiteral("小红书"));
    EXPECT_EQ(sections->itemAt(sections->count() - 2)->widget()->objectName(),
              QStringLiteral("groupBox_zhihu"));
    EXPECT_EQ(sections->itemAt(sections->count() - 1)->widget()->objectName(),
              QStringLiteral("action_button"));

    CookieAuthManage authorisation(accounts, {});
    QLayout* rows = authorisation.layout();
    // Nine rows come before the added one, so index 8 is the last of them and index 9 is the new
    // row. In both, the third item is the button.
    ASSERT_EQ(rows->count(), 10);
    EXPECT_EQ(rows->itemAt(8)->layout()->itemAt(2)->widget()->objectName(), QStringLiteral("btn_xhs_auth"));
    EXPECT_EQ(rows->itemAt(9)->layout()->itemAt(2)->widget()->objectName(), QStringLiteral("btn_zhihu_auth"));

    // The third line has room beside 小红书, so the button and the dialog stay where they are.
    platforms::PublishingService publishing(pool);
    PublishDialog choice(publishing, gid, {}, {});
    EXPECT_EQ(widget<QCheckBox>(choice, "checkBox_xhs")->geometry(), QRect(190, 110, 61, 16));
    // 小红书 ends at 190 + 61 = 251, and the new box takes the same line from 270 to 341, well inside
    // the dialog width of 438.
    EXPECT_EQ(widget<QCheckBox>(choice, "checkBox_zhihu")->geometry(), QRect(270, 110, 71, 16));
    EXPECT_EQ(widget<QPushButton>(choice, "action_button")->geometry(), QRect(180, 150, 75, 31));
    EXPECT_EQ(choice.size(), QSize(438, 211));
}

}  // namespace

}  // namespace widgets

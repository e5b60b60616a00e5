/*
 * Compares the platform dialogs with tables of expected positions, labels, object names and row
 * order, then checks two paths through the store. One saves the settings dialog and reads the
 * records back; the other writes accounts and reads them from the groups page. The fixture gives
 * each test an application directory, a worker pool, an account service and a new account group
 * whose id the dialogs and records share. It also answers message boxes through a hook, so a click
 * that raises one does not wait for a user.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"
#include "widgets/account_group.h"
#include "widgets/account_setting.h"
#include "widgets/cookie_auth_manage.h"
#include "widgets/factories.h"
#include "widgets/publish_dialog.h"

namespace widgets {

namespace {

using platforms::PlatformInfo;
using test_support::widget;

// Filters the catalogue with keep and maps the remaining rows with value, in catalogue order. That
// order matters, because the result serves both as input to the store and as the expected listing.
template <typename Keep, typename Value>
std::vector<QString> catalogue_list(Keep keep, Value value) {
    std::vector<QString> values;
    for (const PlatformInfo& row : platforms::platform_catalogue())
        if (keep(row)) values.push_back(value(row));
    return values;
}

const auto tag_of = [](const PlatformInfo& row) { return row.tag; };

// Members are built in declaration order and destroyed in reverse. The service is constructed from
// the pool, so the pool has to stand before it, and app comes first so that it outlives both.
class PlatformDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_message_box_hook([](const MessageBoxRequest&) { return QMessageBox::Ok; });
        store::account_group_create(QStringLiteral("组"));
        // The group just created is taken to be the last one listed, and its id is used for the
        // rest of the test.
        gid = store::account_group_select().back().id;
    }
    // An empty function removes the hook, so that it does not answer boxes in later tests.
    void TearDown() override { set_message_box_hook({}); }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService account_service{pool};
    qint64 gid = 0;
};

TEST_F(PlatformDialogsTest, ChoiceDialogPlacesEveryBoxWhereTheFormHasIt) {
    platforms::PublishingService service(pool);
    // The task list is empty because only the layout is examined and nothing is published.
    PublishDialog dialog(service, gid, account_service.accounts(gid), {});
    EXPECT_EQ(dialog.size(), QSize(438, 211));
    // Thirteen boxes: the one for all platforms and twelve for single platforms. Each geometry is
    // x, y, width and height within the dialog.
    const struct {
        const char* name;
        const char* text;
        QRect geometry;
    } boxes[] = {
        {"checkBox_all", "全部", {30, 30, 71, 16}},
        {"checkBox_toutiao", "今日头条", {110, 30, 71, 16}},
        {"checkBox_weibo", "新浪微博", {190, 30, 71, 16}},
        {"checkBox_qq_om", "企鹅号", {270, 30, 61, 16}},
        {"checkBox_qutoutiao", "趣头条", {340, 30, 61, 16}},
        {"checkBox_iqiyi", "爱奇艺号", {30, 70, 71, 16}},
        {"checkBox_yidian", "一点号", {120, 70, 61, 16}},
        {"checkBox_bilibili", "哔哩哔哩", {190, 70, 71, 16}},
        {"checkBox_sohu", "搜狐号", {270, 70, 61, 16}},
        {"checkBox_eastday", "东方号", {340, 70, 61, 16}},
        {"checkBox_douyin", "抖音", {30, 110, 61, 16}},
        {"checkBox_kuaishou", "快手", {110, 110, 61, 16}},
        {"checkBox_xhs", "小红书", {190, 110, 61, 16}},
    };
    for (const auto& expected : boxes) {
        // Adds the object name to any failure message from this pass of the loop, which otherwise
        // would not show which box was wrong.
        SCOPED_TRACE(expected.name);
        auto* box = widget<QCheckBox>(dialog, expected.name);
        EXPECT_EQ(box->text(), QString::fromUtf8(expected.text));
        EXPECT_EQ(box->geometry(), expected.geometry);
    }
    // The loop proves that the listed boxes exist; the count proves that there are no others.
    EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), std::size(boxes));
    auto* confirm = widget<QPushButton>(dialog, "action_button");
    EXPECT_EQ(confirm->text(), QStringLiteral("确认发布"));
    EXPECT_EQ(confirm->geometry(), QRect(180, 150, 75, 31));
}

TEST_F(PlatformDialogsTest, AuthorisationDialogListsItsNineRowsInTheFormsOrder) {
    CookieAuthManage dialog(account_service, {});
    // The index in this table is the expected position in the dialog, so reordering the entries
    // changes what is tested.
    const struct {
        const char* label;
        const char* status;
        const char* button;
    } rows[] = {
        {"今日头条", "cookie_status_toutiao", "btn_toutiao_auth"},
        {"爱奇艺号", "cookie_status_iqiyi", "btn_iqiyi_auth"},
        {"哔哩哔哩", "cookie_status_bili", "btn_bili_auth"},
        {"搜狐号", "cookie_status_sohu", "btn_sohu_auth"},
        {"企鹅号", "cookie_status_qq_om", "btn_qq_om_auth"},
        {"抖音", "cookie_status_douyin", "btn_douyin_auth"},
        {"快手", "cookie_status_kuaishou", "btn_kuaishou_auth"},
        {"新浪微博", "cookie_status_weibo", "btn_weibo_auth"},
        {"小红书", "cookie_status_xhs", "btn_xhs_auth"},
    };
    QLayout* list = dialog.layout();
    // A fatal check, because the loop below runs over the layout's items and uses the same index
    // for the table; a tenth row would read past its end.
    ASSERT_EQ(list->count(), static_cast<int>(std::size(rows)));
    for (int index = 0; index < list->count(); ++index) {
        const auto& expected = rows[index];
        SCOPED_TRACE(expected.label);
        QLayout* row = list->itemAt(index)->layout();
        // Each outer item has to be a nested layout. For an item that holds a plain widget,
        // layout() returns null.
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->count(), 3);
        EXPECT_EQ(qobject_cast<QLabel*>(row->itemAt(0)->widget())->text(), QString::fromUtf8(expected.label));
        EXPECT_EQ(row->itemAt(1)->widget()->objectName(), QString::fromUtf8(expected.status));
        EXPECT_EQ(row->itemAt(2)->widget()->objectName(), QString::fromUtf8(expected.button));
    }
}

TEST_F(PlatformDialogsTest, SettingsShowTheTwelveSectionsAndTheirRowsInTheFormsOrder) {
    AccountSetting dialog(account_service, gid);
    EXPECT_EQ(dialog.width(), 489);
    // Each row: its label and the object name of its field (the first box of a category pair).
    const struct {
        const char* title;
        std::vector<std::pair<QString, QString>> rows;
    } sections[] = {
        {"今日头条", {{"是否开启上传", "toutiao_open"}, {"登录用户名", "toutiao_username_box"}}},
        {"新浪微博",
         {{"是否开启上传", "weibo_open"},
          {"登录用户名", "weibo_username_box"},
          {"登录密码", "weibo_password_box"},
          {"话题设置", "weibo_set_keywords_open"}}},
        {"爱奇艺号",
         {{"是否开启上传", "iqiyi_open"},
          {"登录用户名", "iqiyi_username_box"},
          {"分类", "comboBox_iqiyi_catename"},
          {"是否原创", "iqiyi_checkBox_original"}}},
        {"东方号",
         {{"是否开启上传", "eastday_open"},
          {"登录用户名", "eastday_username_box"},
          {"登录密码", "eastday_password_box"},
          {"分类", "comboBox_eastday_catename"}}},
        {"腾讯企鹅号",
         {{"是否开启上传", "qq_om_open"},
          {"登录用户名", "qq_om_username_box"},
          {"分类", "comboBox_qqom_catename"},
          {"是否原创", "qq_om_original"}}},
        {"一点号",
         {{"是否开启上传", "yidian_open"},
          {"登录用户名", "yidian_username_box"},
          {"登录密码", "yidian_password_box"},
          {"分类", "comboBox_yidian_catename"}}},
        {"趣头条",
         {{"是否开启上传", "qutoutiao_open"},
          {"登录用户名", "qutoutiao_username_box"},
          {"登录密码", "qutoutiao_password_box"},
          {"分类", "comboBox_qutoutiao_catename"}}},
        {"搜狐号",
         {{"是否开启上传", "sohu_open"},
          {"登录用户名", "sohu_username_box"},
          {"分类", "comboBox_sohu_catename"}}},
        {"哔哩哔哩", {{"是否开启上传", "bili_open"}, {"登录用户名", "bili_username_box"}}},
        {"抖音", {{"是否开启上传", "douyin_open"}, {"登录用户名", "douyin_username_box"}}},
        {"快手",
         {{"是否开启上传", "kuaishou_open"},
          {"登录用户名", "kuaishou_username_box"},
          {"分类", "comboBox_kuaishou_catename"}}},
        {"小红书", {{"是否开启上传", "xhs_open"}, {"登录用户名", "xhs_username_box"}}},
    };
    QLayout* list = dialog.layout();
    // Twelve sections plus the button below them make 13 items. The check is fatal since itemAt()
    // returns null for an index out of range.
    ASSERT_EQ(list->count(), static_cast<int>(std::size(sections)) + 1);
    EXPECT_EQ(list->itemAt(list->count() - 1)->widget()->objectName(), QStringLiteral("action_button"));
    for (int index = 0; index < static_cast<int>(std::size(sections)); ++index) {
        const auto& expected = sections[index];
        SCOPED_TRACE(expected.title);
        auto* box = qobject_cast<QGroupBox*>(list->itemAt(index)->widget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), QString::fromUtf8(expected.title));
        // The rows are gathered first and compared as a whole, so a missing, extra or moved row
        // fails the same single check.
        std::vector<std::pair<QString, QString>> rows;
        auto* form = qobject_cast<QFormLayout*>(box->layout());
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            // A field is either one widget or a layout holding several. For a layout, widget() is
            // null and the first item's widget stands for the row, which is why a category row is
            // listed under one combo box name.
            const QWidget* shown = field->widget() ? field->widget() : field->layout()->itemAt(0)->widget();
            rows.emplace_back(
                qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text(),
                shown->objectName());
        }
        EXPECT_EQ(rows, expected.rows);
    }
}

TEST_F(PlatformDialogsTest, SettingsSaveHandsTheStoreTheTwelveRecordsInSaveOrder) {
    AccountSetting dialog(account_service, gid);
    // The store is read right after this click, so the save has to be complete when click()
    // returns. The dialog is neither shown nor edited, so its initial values are what gets saved.
    widget<QPushButton>(dialog, "action_button")->click();

    // A first save inserts the records one after another, so their ids follow the order they were handed on.
    std::vector<std::pair<qint64, QString>> saved;
    // The id is put first in the pair so that sorting goes by id. The order in which the select
    // returns the accounts therefore has no effect.
    for (const auto& [tag, account] : store::setting_account_select(gid)) saved.emplace_back(account.id, tag);
    std::sort(saved.begin(), saved.end());
    std::vector<QString> order;
    for (const auto& [id, tag] : saved) order.push_back(tag);
    // This differs from the order of the sections on the form: weibo is the second section there
    // but the ninth record saved.
    const std::vector<QString> save_order = {"toutiao", "iqiyi",    "eastday",  "yidian",
                                             "qq_om",   "bilibili", "sohu",     "qutoutiao",
                                             "weibo",   "douyin",   "kuaishou", "xhs"};
    EXPECT_EQ(order, save_order);
}

TEST_F(PlatformDialogsTest, GroupsPageListsEveryCatalogueTagByItsDisplayName) {
    std::vector<AccountItem> items;
    for (const QString& tag : catalogue_list([](const PlatformInfo&) { return true; }, tag_of)) {
        AccountItem item;
        // The tag doubles as the user name, which keeps the names distinct without a second table.
        item.platform_tag = tag;
        item.username = tag;
        item.is_open = 1;
        item.gid = gid;
        items.push_back(item);
    }
    // Copied from a valid item, so it differs in tag and user name alone; open state and group are
    // the same as for its neighbours.
    AccountItem unknown = items.front();
    unknown.platform_tag = unknown.username = QStringLiteral("dayu");
    // Placed after the third item rather than at the end, so the rows behind it also show that the
    // listing continues past it. The expected list has no entry for this tag, so the page has to
    // leave it out. The insertion needs at least three catalogue rows.
    items.insert(items.begin() + 3, unknown);
    store::setting_account_update(items);

    AccountGroup page(account_service);
    // Loads the group into the page; the table is read only after this call.
    page.action_detail(gid);
    auto* table = widget<QTableWidget>(page, "tableWidget_account");
    std::vector<QString> listed;
    // The name sits in a label placed in column 0, so it is read through cellWidget() and not from
    // a table item.
    for (int row = 0; row < table->rowCount(); ++row)
        listed.push_back(qobject_cast<QLabel*>(table->cellWidget(row, 0))->text());
    EXPECT_EQ(listed, catalogue_list([](const PlatformInfo&) { return true; },
                                     [](const PlatformInfo& row) { return row.display_name; }));
}

}  // namespace

}  // namespace widgets

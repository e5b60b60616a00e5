#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "core/db.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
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

// Object names of the widgets of that type whose names the pattern matches, with the pattern's one group.
template <typename W>
std::set<QString> names_matching(const QWidget& form, const QString& pattern) {
    const QRegularExpression expression(QLatin1Char('^') + pattern + QLatin1Char('$'));
    std::set<QString> found;
    for (const W* child : form.findChildren<W*>()) {
        const QRegularExpressionMatch match = expression.match(child->objectName());
        if (match.hasMatch()) found.insert(match.captured(1));
    }
    return found;
}

template <typename Keep, typename Value>
std::vector<QString> catalogue_list(Keep keep, Value value) {
    std::vector<QString> values;
    for (const PlatformInfo& row : platforms::platform_catalogue())
        if (keep(row)) values.push_back(value(row));
    return values;
}

std::set<QString> as_set(const std::vector<QString>& values) {
    return {values.begin(), values.end()};
}

const auto publish_target = [](const PlatformInfo& row) { return row.is_publish_target(); };
const auto has_login_job = [](const PlatformInfo& row) { return !row.login_job_name.isEmpty(); };
const auto tag_of = [](const PlatformInfo& row) { return row.tag; };
const auto word_of = [](const PlatformInfo& row) { return row.form_word; };

class PlatformDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_message_box_hook([](const MessageBoxRequest&) { return QMessageBox::Ok; });
        db::account_group_create(QStringLiteral("组"));
        gid = db::account_group_select().back().id;
    }
    void TearDown() override { set_message_box_hook({}); }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService account_service{pool};
    qint64 gid = 0;
};

TEST_F(PlatformDialogsTest, ChoiceDialogOffersEveryPublishTargetInDisplayOrder) {
    platforms::PublishingService service(pool);
    PublishDialog dialog(service, gid, account_service.accounts(gid), {});
    const std::vector<QString> targets = catalogue_list(publish_target, tag_of);
    EXPECT_EQ(names_matching<QCheckBox>(dialog, QStringLiteral("checkBox_(?!all$)(.+)")), as_set(targets));
    EXPECT_EQ(
        std::vector<QString>(PublishDialog::platform_list().begin(), PublishDialog::platform_list().end()),
        targets);
}

TEST_F(PlatformDialogsTest, AuthorisationDialogHasARowForEveryLoginJob) {
    CookieAuthManage dialog(account_service, {});
    const std::set<QString> words = as_set(catalogue_list(has_login_job, word_of));
    EXPECT_EQ(names_matching<QPushButton>(dialog, QStringLiteral("btn_(.+)_auth")), words);
    EXPECT_EQ(names_matching<QLabel>(dialog, QStringLiteral("cookie_status_(.+)")), words);
    EXPECT_GE(words.size(), 9u);
}

TEST_F(PlatformDialogsTest, SettingsHaveASectionPerPublishTargetAndSaveInDisplayOrder) {
    AccountSetting dialog(account_service, gid);
    EXPECT_EQ(names_matching<QLineEdit>(dialog, QStringLiteral("(.+)_username_box")),
              as_set(catalogue_list(publish_target, word_of)));
    widget<QPushButton>(dialog, "action_button")->click();

    std::vector<std::pair<qint64, QString>> saved;
    for (const auto& [tag, account] : db::setting_account_select(gid)) saved.emplace_back(account.id, tag);
    std::sort(saved.begin(), saved.end());
    std::vector<QString> order;
    for (const auto& [id, tag] : saved) order.push_back(tag);
    EXPECT_EQ(order, catalogue_list(publish_target, tag_of));
}

TEST_F(PlatformDialogsTest, GroupsPageListsEveryCatalogueTagByItsDisplayName) {
    std::vector<AccountItem> items;
    for (const QString& tag : catalogue_list([](const PlatformInfo&) { return true; }, tag_of)) {
        AccountItem item;
        item.platform_tag = tag;
        item.username = tag;
        item.is_open = 1;
        item.gid = gid;
        items.push_back(item);
    }
    AccountItem unknown = items.front();
    unknown.platform_tag = unknown.username = QStringLiteral("dayu");
    items.insert(items.begin() + 3, unknown);
    db::setting_account_update(items);

    AccountGroup page(account_service);
    page.action_detail(gid);
    auto* table = widget<QTableWidget>(page, "tableWidget_account");
    std::vector<QString> listed;
    for (int row = 0; row < table->rowCount(); ++row)
        listed.push_back(qobject_cast<QLabel*>(table->cellWidget(row, 0))->text());
    EXPECT_EQ(listed, catalogue_list([](const PlatformInfo&) { return true; },
                                     [](const PlatformInfo& row) { return row.display_name; }));
}

}  // namespace

}  // namespace widgets

/*
 * Drives the account settings dialog through its named widgets and checks what a save leaves in
 * the store. The fixture writes small category catalogues, creates a group and catches message
 * boxes in a list; a test then builds a dialog for that group, edits boxes, clicks the save button
 * and compares the caught boxes with the stored records. Catalogues and stored records must be in
 * place before the dialog is built, since it is filled from them then. A last test reads the
 * delivered catalogues without any dialog.
 */
#include "widgets/account_setting.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "widgets/category_catalogue.h"
#include "widgets/factories.h"

namespace widgets {

namespace {

using test_support::widget;

// Returns the entries in box order, so callers check the order as well as the contents. A box
// without entries gives an empty list.
QStringList items_of(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Category boxes per catalogue: the category box and the sub-category box (empty when it has none).
struct CategoryBoxes {
    // Goes into the file name static/data/%1-v.json. It is not always the section prefix: this
    // table says qqom where section_prefixes says qq_om.
    QString catalogue;
    QString category;
    QString sub_category;
};
// Seven sections have a category and five of them a sub-category as well. The same table decides
// which catalogue is written in SetUp and which boxes are filled and checked, so a section added
// here is covered by all of these loops.
const std::vector<CategoryBoxes> category_boxes = {
    {"iqiyi", "comboBox_iqiyi_catename", ""},
    {"eastday", "comboBox_eastday_catename", "comboBox_eastday_sub_catename"},
    {"qqom", "comboBox_qqom_catename", "comboBox_qqom_sub_catename"},
    {"yidian", "comboBox_yidian_catename", "comboBox_yidian_sub_catename"},
    {"qutoutiao", "comboBox_qutoutiao_catename", "comboBox_qutoutiao_sub_catename"},
    {"sohu", "comboBox_sohu_catename", "comboBox_sohu_sub_catename"},
    {"kuaishou", "comboBox_kuaishou_catename", ""},
};

// Switch and user name box prefixes of the twelve sections.
const QStringList section_prefixes = {"toutiao",   "weibo", "iqiyi", "eastday", "qq_om",    "yidian",
                                      "qutoutiao", "sohu",  "bili",  "douyin",  "kuaishou", "xhs"};
// The sections that ask for a password. The others have only a user name, so their records keep an
// empty password.
const QStringList password_boxes = {"weibo_password_box", "eastday_password_box", "yidian_password_box",
                                    "qutoutiao_password_box"};

// Category order deliberately not sorted, one category without sub-categories (null) and one with an empty
// list.
constexpr const char* cascading_catalogue =
    R"({"财经": ["股票", "理财"], "体育": ["足球", "篮球"], "搞笑": null, "其他": []})";
constexpr const char* flat_catalogue = R"({"资讯": [], "娱乐": []})";

// Every platform published to, in display order, which is the order a first save stores their records in.
QStringList publish_targets() {
    QStringList tags;
    // The catalogue may also hold platforms that are not published to; those get no record and
    // must not be counted.
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue())
        if (platform.is_publish_target()) tags << platform.tag;
    return tags;
}

class AccountSettingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to happen before a test builds its dialog, because the category boxes are already
        // filled when the constructor returns. Catalogues with a sub-category box get the
        // cascading content, the other two the flat one.
        for (const CategoryBoxes& boxes : category_boxes)
            write_catalogue(boxes.catalogue,
                            boxes.sub_category.isEmpty() ? flat_catalogue : cascading_catalogue);
        // Records each message box and answers Ok at once, so a save runs to its end without
        // anyone to click.
        set_message_box_hook([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return QMessageBox::Ok;
        });
        store::account_group_create(QStringLiteral("组一"));
        gid = store::account_group_select().back().id;
    }
    // The hook captures this fixture, so it is removed before the fixture and its list are
    // destroyed.
    void TearDown() override { set_message_box_hook({}); }

    // Replaces the whole file if it exists. The content is on disk when the helper returns, since
    // QFile flushes and closes as it goes out of scope.
    void write_catalogue(const QString& name, const QByteArray& content) {
        QFile file(app.file(QStringLiteral("static/data/%1-v.json").arg(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Switches every platform on with every field it requires.
    static void fill_complete(AccountSetting& dialog) {
        for (const QString& prefix : section_prefixes) {
            widget<QCheckBox>(dialog, prefix + "_open")->setChecked(true);
            widget<QLineEdit>(dialog, prefix + "_username_box")->setText("user_" + prefix);
        }
        for (const QString& name : password_boxes) widget<QLineEdit>(dialog, name)->setText("pw " + name);
        for (const CategoryBoxes& boxes : category_boxes) {
            // The second category: "体育" with sub-categories, or "娱乐" of a flat catalogue.
            widget<QComboBox>(dialog, boxes.category)->setCurrentIndex(1);
            // Must follow the choice of category, because that refills this box. For 体育 it holds
            // 足球 and 篮球 with 足球 selected, so picking the second entry lets a test tell a stored
            // choice from the default.
            if (!boxes.sub_category.isEmpty())
                widget<QComboBox>(dialog, boxes.sub_category)->setCurrentText(QStringLiteral("篮球"));
        }
    }

    // Comparing the whole list checks the number of boxes together with their texts.
    QStringList box_texts() const {
        QStringList texts;
        for (const MessageBoxRequest& box : boxes) texts << box.text;
        return texts;
    }

    // Stands first so that it is destroyed last, after the pool and the service; account_service
    // in turn needs the pool declared before it.
    test_support::TestAppDir app;
    core::WorkerPool pool;
    platforms::AccountService account_service{pool};
    // Caught message boxes in the order they came up. A test that saves more than once clears this
    // in between.
    std::vector<MessageBoxRequest> boxes;
    qint64 gid = 0;
};

TEST_F(AccountSettingTest, FreshGroupShowsEmptySectionsAndSavesTwelveClosedRecords) {
    AccountSetting dialog(account_service, gid);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("账号设置"));
    EXPECT_EQ(dialog.size(), QSize(489, 1803));
    for (const QString& prefix : section_prefixes) {
        EXPECT_FALSE(widget<QCheckBox>(dialog, prefix + "_open")->isChecked()) << prefix.toStdString();
        EXPECT_TRUE(widget<QLineEdit>(dialog, prefix + "_username_box")->text().isEmpty());
    }
    for (const QString& name : password_boxes)
        EXPECT_EQ(widget<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Password) << name.toStdString();
    for (const CategoryBoxes& boxes : category_boxes) {
        EXPECT_EQ(widget<QComboBox>(dialog, boxes.category)->currentIndex(), 0)
            << boxes.catalogue.toStdString();
        if (boxes.sub_category.isEmpty()) continue;
        auto* sub = widget<QComboBox>(dialog, boxes.sub_category);
        // The dialog is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the box itself was hidden.
        EXPECT_FALSE(sub->isHidden()) << boxes.catalogue.toStdString();
        // 财经 is the current category and has two sub-categories, yet the box starts out empty in a
        // fresh group: filling the categories alone does not fill the sub-categories.
        EXPECT_EQ(sub->count(), 0) << boxes.catalogue.toStdString();
    }
    auto* save = widget<QPushButton>(dialog, "action_button");
    EXPECT_EQ(save->text(), QStringLiteral("保存设置"));
    EXPECT_EQ(save->property("class").toString(), QStringLiteral("primary"));

    // Nothing is switched on, so no field is required and the empty form can be saved.
    save->click();

    // Ends the test on any other count, since the next lines read boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("自媒体账号设置成功"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const AccountMap stored = store::setting_account_select(gid);
    QStringList tags;
    for (const auto& [tag, account] : stored) {
        tags << tag;
        EXPECT_EQ(account.is_open, 0) << tag.toStdString();
        EXPECT_EQ(account.cookie_expired_at, 0) << tag.toStdString();
        // Only weibo has a check box for this, and it starts unticked, so weibo is stored as 0 and
        // the other platforms as 1.
        EXPECT_EQ(account.is_set_keywords, tag == "weibo" ? 0 : 1) << tag.toStdString();
    }
    // Compares order as well as contents: one record for each publish target and none besides.
    EXPECT_EQ(tags, publish_targets());
}

TEST_F(AccountSettingTest, SecondSaveUpdatesTheSameRecordsAndEveryFieldComesBack) {
    {
        // This dialog lives in its own block and is gone before the second one opens, so what the
        // second one shows can only come from the store.
        AccountSetting dialog(account_service, gid);
        fill_complete(dialog);
        widget<QCheckBox>(dialog, "iqiyi_checkBox_original")->setChecked(true);
        widget<QCheckBox>(dialog, "weibo_set_keywords_open")->setChecked(true);
        // White space at both ends is cut on saving while the space inside the name stays: "  张 三
        // " is stored as "张 三".
        widget<QLineEdit>(dialog, "toutiao_username_box")->setText(QStringLiteral("  张 三  "));
        widget<QPushButton>(dialog, "action_button")->click();
        ASSERT_EQ(box_texts(), QStringList{QStringLiteral("自媒体账号设置成功")});
    }
    const AccountMap first = store::setting_account_select(gid);
    ASSERT_EQ(first.size(), publish_targets().size());
    EXPECT_EQ(first.at("toutiao").username, QStringLiteral("张 三"));
    EXPECT_EQ(first.at("yidian").password, QStringLiteral("pw yidian_password_box"));
    EXPECT_EQ(first.at("yidian").catename, QStringLiteral("体育"));
    EXPECT_EQ(first.at("yidian").sub_catename, QStringLiteral("篮球"));
    EXPECT_EQ(first.at("qq_om").sub_catename, QStringLiteral("篮球"));
    EXPECT_EQ(first.at("eastday").catename, QStringLiteral("体育"));
    EXPECT_EQ(first.at("eastday").sub_catename, QString()) << "eastday's sub-category is never stored";
    EXPECT_EQ(first.at("iqiyi").catename, QStringLiteral("娱乐"));
    EXPECT_EQ(first.at("iqiyi").sub_catename, QString());
    EXPECT_TRUE(first.at("iqiyi").is_original);
    EXPECT_FALSE(first.at("qq_om").is_original);
    EXPECT_EQ(first.at("weibo").is_set_keywords, 1);
    // The toutiao section has neither a password nor a category box, so both stay empty even after
    // a complete form.
    EXPECT_EQ(first.at("toutiao").password, QString());
    EXPECT_EQ(first.at("toutiao").catename, QString());
    const qint64 toutiao_id = first.at("toutiao").id;
    // The form has no box for the expiry. It is set here behind the dialog's back, to show that a
    // second save does not reset it.
    store::setting_account_update_cookie_expired_time(toutiao_id, 30);
    const qint64 expiry = store::setting_account_select(gid).at("toutiao").cookie_expired_at;

    // Drops the success message of the first save, so the check after the second save sees only
    // its own.
    boxes.clear();
    AccountSetting dialog(account_service, gid);
    EXPECT_TRUE(widget<QCheckBox>(dialog, "sohu_open")->isChecked());
    EXPECT_EQ(widget<QLineEdit>(dialog, "toutiao_username_box")->text(), QStringLiteral("张 三"));
    EXPECT_EQ(widget<QLineEdit>(dialog, "qutoutiao_password_box")->text(),
              QStringLiteral("pw qutoutiao_password_box"));
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_sohu_catename")->currentText(), QStringLiteral("体育"));
    // The stored category has to refill this list before the stored sub-category can be selected
    // in it.
    EXPECT_EQ(items_of(widget<QComboBox>(dialog, "comboBox_sohu_sub_catename")),
              QStringList({"足球", "篮球"}));
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_sohu_sub_catename")->currentText(), QStringLiteral("篮球"));
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_kuaishou_catename")->currentText(), QStringLiteral("娱乐"));
    EXPECT_TRUE(widget<QCheckBox>(dialog, "iqiyi_checkBox_original")->isChecked());
    EXPECT_FALSE(widget<QCheckBox>(dialog, "qq_om_original")->isChecked());
    EXPECT_TRUE(widget<QCheckBox>(dialog, "weibo_set_keywords_open")->isChecked());

    widget<QLineEdit>(dialog, "toutiao_username_box")->setText(QStringLiteral("李四"));
    // Switching a platform off keeps its record and only clears is_open; the count below stays the
    // same.
    widget<QCheckBox>(dialog, "douyin_open")->setChecked(false);
    widget<QPushButton>(dialog, "action_button")->click();

    ASSERT_EQ(box_texts(), QStringList{QStringLiteral("自媒体账号设置成功")});
    const AccountMap second = store::setting_account_select(gid);
    ASSERT_EQ(second.size(), publish_targets().size());
    // Equal ids show that the records were updated in place and not deleted and inserted again.
    for (const auto& [tag, account] : first) EXPECT_EQ(second.at(tag).id, account.id) << tag.toStdString();
    EXPECT_EQ(second.at("toutiao").username, QStringLiteral("李四"));
    EXPECT_EQ(second.at("toutiao").cookie_expired_at, expiry);
    EXPECT_EQ(second.at("douyin").is_open, 0);
}

// Each case starts from a complete form and breaks one switched-on platform.
TEST_F(AccountSettingTest, MissingRequiredFieldWarnsAndWritesNothing) {
    struct Case {
        // Shown in the failure trace and also compared by text at the end of the loop, so renaming
        // the xhs case means changing that comparison too.
        const char* broken;
        std::function<void(AccountSetting&)> breaks;
        const char* warning;
    };
    // The inner function runs long after this one has returned, so it captures the box name and
    // the value by copy.
    auto text = [](const char* box, const char* value) {
        return [=](AccountSetting& d) { widget<QLineEdit>(d, box)->setText(QString::fromUtf8(value)); };
    };
    // Index -1 leaves a combo box with entries but no current one, which is how a missing category
    // is made.
    auto no_category = [](const char* box) {
        return [=](AccountSetting& d) { widget<QComboBox>(d, box)->setCurrentIndex(-1); };
    };
    // "搞笑" has no sub-categories, so the sub-category box empties and hides.
    auto category_without_subs = [](const char* box) {
        return [=](AccountSetting& d) { widget<QComboBox>(d, box)->setCurrentText(QStringLiteral("搞笑")); };
    };
    // The warning names the platform and not the field, so cases of one platform share a text.
    // Kuaishou has no category case because it may be saved without one, as a later test shows.
    const std::vector<Case> cases = {
        {"toutiao user name of white space", text("toutiao_username_box", " \t "), "今日头条信息不完整"},
        {"iqiyi category", no_category("comboBox_iqiyi_catename"), "爱奇艺号信息不完整"},
        {"iqiyi user name", text("iqiyi_username_box", ""), "爱奇艺号信息不完整"},
        {"eastday password", text("eastday_password_box", "  "), "东方号信息不完整"},
        {"eastday category", no_category("comboBox_eastday_catename"), "东方号信息不完整"},
        {"yidian sub-category", category_without_subs("comboBox_yidian_catename"), "一点号信息不完整"},
        {"yidian password", text("yidian_password_box", ""), "一点号信息不完整"},
        {"qq_om sub-category", category_without_subs("comboBox_qqom_catename"), "企鹅号信息不完整"},
        {"bilibili user name", text("bili_username_box", ""), "哔哩哔哩信息不完整"},
        {"sohu sub-category", category_without_subs("comboBox_sohu_catename"), "搜狐号信息不完整"},
        {"sohu category", no_category("comboBox_sohu_catename"), "搜狐号信息不完整"},
        {"qutoutiao sub-category", category_without_subs("comboBox_qutoutiao_catename"), "趣头条信息不完整"},
        {"qutoutiao password", text("qutoutiao_password_box", ""), "趣头条信息不完整"},
        {"weibo password", text("weibo_password_box", ""), "新浪微博信息不完整"},
        {"douyin user name", text("douyin_username_box", ""), "抖音信息不完整"},
        {"kuaishou user name", text("kuaishou_username_box", ""), "快手信息不完整"},
        {"xhs user name", text("xhs_username_box", ""), "小红书信息不完整"},
    };
    // All cases share one group, so a record written by mistake in one case would also make the
    // later ones fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        boxes.clear();
        AccountSetting dialog(account_service, gid);
        // Fill first, then break: with everything else complete, the warning can only come from
        // the field this case spoils.
        fill_complete(dialog);
        c.breaks(dialog);
        widget<QPushButton>(dialog, "action_button")->click();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.warning));
        EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Nothing is stored for the complete platforms either; one incomplete platform stops the
        // whole save.
        EXPECT_TRUE(store::setting_account_select(gid).empty());
        // Both sides are true only for the case that empties this box. In every other case the box
        // still holds user_xhs after the refused save.
        EXPECT_EQ(widget<QLineEdit>(dialog, "xhs_username_box")->text().isEmpty(),
                  QString(c.broken) == "xhs user name")
            << "edits stay in the form";
    }
}

TEST_F(AccountSettingTest, OnlyTheFirstIncompletePlatformInSaveOrderWarns) {
    AccountSetting dialog(account_service, gid);
    // Ticked before toutiao on purpose. Both are incomplete, but the one warning is for toutiao,
    // so the save order decides and not the order of the clicks.
    widget<QCheckBox>(dialog, "yidian_open")->setChecked(true);
    widget<QCheckBox>(dialog, "toutiao_open")->setChecked(true);
    widget<QPushButton>(dialog, "action_button")->click();

    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("今日头条信息不完整")});
    EXPECT_TRUE(store::setting_account_select(gid).empty());
}

TEST_F(AccountSettingTest, SwitchedOffPlatformsAreWrittenWithoutBeingChecked) {
    AccountSetting dialog(account_service, gid);
    widget<QCheckBox>(dialog, "toutiao_open")->setChecked(true);
    widget<QLineEdit>(dialog, "toutiao_username_box")->setText(QStringLiteral("头条号"));
    widget<QLineEdit>(dialog, "yidian_username_box")->setText(QStringLiteral(" 半填 "));
    // 搞笑 has no sub-categories, which would stop the save if yidian were switched on. Switched
    // off, it is stored with an empty sub-category.
    widget<QComboBox>(dialog, "comboBox_yidian_catename")->setCurrentText(QStringLiteral("搞笑"));
    widget<QPushButton>(dialog, "action_button")->click();

    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("自媒体账号设置成功")});
    const AccountMap stored = store::setting_account_select(gid);
    ASSERT_EQ(stored.size(), publish_targets().size());
    EXPECT_EQ(stored.at("toutiao").is_open, 1);
    EXPECT_EQ(stored.at("toutiao").username, QStringLiteral("头条号"));
    EXPECT_EQ(stored.at("yidian").is_open, 0);
    // Trimming applies to switched-off platforms as well: " 半填 " is stored as "半填".
    EXPECT_EQ(stored.at("yidian").username, QStringLiteral("半填"));
    EXPECT_EQ(stored.at("yidian").catename, QStringLiteral("搞笑"));
    EXPECT_EQ(stored.at("yidian").sub_catename, QString());
}

TEST_F(AccountSettingTest, CategoryCascadeHidesAndRefillsTheSubCategoryBox) {
    AccountSetting dialog(account_service, gid);
    for (const CategoryBoxes& boxes : category_boxes) {
        if (boxes.sub_category.isEmpty()) continue;
        SCOPED_TRACE(boxes.catalogue.toStdString());
        auto* category = widget<QComboBox>(dialog, boxes.category);
        auto* sub = widget<QComboBox>(dialog, boxes.sub_category);
        EXPECT_EQ(items_of(category), QStringList({"财经", "体育", "搞笑", "其他"}))
            << "catalogue order kept";

        // A category whose value is null in the catalogue: the box is emptied as well as hidden,
        // so no old sub-category can be saved with it.
        category->setCurrentText(QStringLiteral("搞笑"));
        EXPECT_TRUE(sub->isHidden());
        EXPECT_EQ(sub->count(), 0);

        category->setCurrentText(QStringLiteral("体育"));
        EXPECT_FALSE(sub->isHidden());
        EXPECT_EQ(items_of(sub), QStringList({"足球", "篮球"}));
        // A refill selects the first entry, so a sub-category is chosen without a further click.
        EXPECT_EQ(sub->currentIndex(), 0);

        // An empty list in the catalogue is treated like null.
        category->setCurrentText(QStringLiteral("其他"));
        EXPECT_TRUE(sub->isHidden());

        // Left until last because 财经 is the current category at the start, and choosing it then
        // would change nothing. The list must hold only its own two entries, with none left over
        // from 体育.
        category->setCurrentText(QStringLiteral("财经"));
        EXPECT_FALSE(sub->isHidden());
        EXPECT_EQ(items_of(sub), QStringList({"股票", "理财"}));
    }
}

TEST_F(AccountSettingTest, StoredChoiceIsSelectedAndAnUnknownOneFallsBackToTheFirst) {
    // Builds a record with just the fields the dialog needs to select categories; the rest keep
    // their defaults.
    auto stored = [this](const char* tag, const char* catename, const char* sub_catename) {
        AccountItem item;
        item.platform_tag = QString::fromUtf8(tag);
        item.username = QStringLiteral("someone");
        item.catename = QString::fromUtf8(catename);
        item.sub_catename = QString::fromUtf8(sub_catename);
        item.gid = gid;
        return item;
    };
    // Four situations in one save: both choices known, an unknown category, a known category with
    // an unknown sub-category, and a category that has no sub-categories.
    store::setting_account_update({stored("sohu", "体育", "篮球"), stored("qutoutiao", "停办的分类", "x"),
                                   stored("yidian", "体育", "已删"), stored("qq_om", "搞笑", "")});
    AccountSetting dialog(account_service, gid);

    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_sohu_catename")->currentText(), QStringLiteral("体育"));
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_sohu_sub_catename")->currentText(), QStringLiteral("篮球"));
    // The unknown category falls back to the first, 财经, and the sub-category box follows with the
    // first entry of that category, 股票.
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_qutoutiao_catename")->currentText(),
              QStringLiteral("财经"));
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_qutoutiao_sub_catename")->currentText(),
              QStringLiteral("股票"));
    // Only the sub-category is unknown here, so the fallback is the first entry under the stored
    // 体育, which is 足球.
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_yidian_sub_catename")->currentText(),
              QStringLiteral("足球"));
    // Loading a stored category without sub-categories hides the box just as choosing it by hand
    // does.
    EXPECT_TRUE(widget<QComboBox>(dialog, "comboBox_qqom_sub_catename")->isHidden());
    EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_qqom_sub_catename")->count(), 0);
}

TEST_F(AccountSettingTest, UnusableCatalogueLeavesEmptyBoxesAndKuaishouStillSaves) {
    // Each entry breaks the reading at a different stage. Empty content stands for a file that
    // isn't there, and the bytes FF and FE never occur in valid UTF-8.
    const std::vector<std::pair<const char*, QByteArray>> unusable = {
        {"missing", {}},
        {"not JSON", "{\"体育\": ["},
        {"not an object", "[\"体育\"]"},
        {"sub-categories not texts", "{\"体育\": [1, 2]}"},
        {"not UTF-8", "{\"\xff\xfe\": []}"},
    };
    for (const auto& [why, content] : unusable) {
        SCOPED_TRACE(why);
        boxes.clear();
        // One catalogue of each kind that matters: kuaishou saves without a category, iqiyi
        // requires one, and yidian has a sub-category box too.
        for (const char* name : {"kuaishou", "iqiyi", "yidian"}) {
            // SetUp has already written usable catalogues, so the file must go first; for the
            // missing case it is not written again.
            QFile::remove(app.file(QStringLiteral("static/data/%1-v.json").arg(name)));
            if (!content.isEmpty()) write_catalogue(name, content);
        }
        // From the second round on, the group holds the records saved in the round before, so
        // kuaishou opens switched on and iqiyi switched off.
        AccountSetting dialog(account_service, gid);
        EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_kuaishou_catename")->count(), 0);
        EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_yidian_catename")->count(), 0);
        EXPECT_EQ(widget<QComboBox>(dialog, "comboBox_yidian_sub_catename")->count(), 0);

        // With no entries there is no category to choose, so iqiyi cannot be completed and the
        // save is refused.
        widget<QCheckBox>(dialog, "iqiyi_open")->setChecked(true);
        widget<QLineEdit>(dialog, "iqiyi_username_box")->setText(QStringLiteral("奇艺"));
        widget<QPushButton>(dialog, "action_button")->click();
        EXPECT_EQ(box_texts(), QStringList{QStringLiteral("爱奇艺号信息不完整")});

        boxes.clear();
        // The same dialog is used on after the refusal. Iqiyi has to be off again, or its warning
        // would stop the kuaishou save.
        widget<QCheckBox>(dialog, "iqiyi_open")->setChecked(false);
        widget<QCheckBox>(dialog, "kuaishou_open")->setChecked(true);
        widget<QLineEdit>(dialog, "kuaishou_username_box")->setText(QStringLiteral("快手号"));
        widget<QPushButton>(dialog, "action_button")->click();
        EXPECT_EQ(box_texts(), QStringList{QStringLiteral("自媒体账号设置成功")});
        EXPECT_EQ(store::setting_account_select(gid).at("kuaishou").catename, QString());
        EXPECT_EQ(store::setting_account_select(gid).at("kuaishou").is_open, 1);
    }
}

// The delivered catalogues are read by the program as they are.
TEST(DeliveredCatalogues, EveryCatalogueReadsAsUniqueNamedCategories) {
    // A plain test without the fixture, whose SetUp would overwrite these catalogues with the
    // small ones above.
    test_support::TestAppDir app;
    for (const char* name : {"iqiyi", "eastday", "qqom", "yidian", "qutoutiao", "sohu", "kuaishou"}) {
        SCOPED_TRACE(name);
        const CategoryCatalogue catalogue = read_category_catalogue(QString::fromUtf8(name));
        // Without this an empty catalogue would pass, since the loop below would have nothing to
        // check.
        ASSERT_FALSE(catalogue.empty());
        QStringList names;
        for (const Category& category : catalogue) {
            EXPECT_FALSE(category.name.trimmed().isEmpty());
            for (const QString& sub : category.sub_categories) EXPECT_FALSE(sub.trimmed().isEmpty());
            names << category.name;
        }
        // removeDuplicates() returns how many entries it took out, so 0 means that each name
        // occurs once; a single repeated name would give 1.
        EXPECT_EQ(names.removeDuplicates(), 0);
    }
}

}  // namespace

}  // namespace widgets

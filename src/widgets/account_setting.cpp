#include "account_setting.h"

#include <QComboBox>

#include "core/db.h"
#include "ui_Setting_Account.h"
#include "widgets/category_catalogue.h"
#include "widgets/factories.h"

namespace {

// The sections in the order a save checks and writes them.
std::vector<AccountSection> build_sections(Ui_Setting_Account& ui) {
    return {
        {.tag = "toutiao",
         .warning = "今日头条信息不完整",
         .open = ui.toutiao_open,
         .username = ui.toutiao_username_box},
        {.tag = "iqiyi",
         .warning = "爱奇艺号信息不完整",
         .catalogue = "iqiyi",
         .open = ui.iqiyi_open,
         .username = ui.iqiyi_username_box,
         .category = ui.comboBox_iqiyi_catename,
         .original = ui.iqiyi_checkBox_original,
         .category_required = true},
        {.tag = "eastday",
         .warning = "东方号信息不完整",
         .catalogue = "eastday",
         .open = ui.eastday_open,
         .username = ui.eastday_username_box,
         .password = ui.eastday_password_box,
         .category = ui.comboBox_eastday_catename,
         .sub_category = ui.comboBox_eastday_sub_catename,
         .category_required = true},
        {.tag = "yidian",
         .warning = "一点号信息不完整",
         .catalogue = "yidian",
         .open = ui.yidian_open,
         .username = ui.yidian_username_box,
         .password = ui.yidian_password_box,
         .category = ui.comboBox_yidian_catename,
         .sub_category = ui.comboBox_yidian_sub_catename,
         .category_required = true,
         .sub_category_stored = true},
        {.tag = "qq_om",
         .warning = "企鹅号信息不完整",
         .catalogue = "qqom",
         .open = ui.qq_om_open,
         .username = ui.qq_om_username_box,
         .category = ui.comboBox_qqom_catename,
         .sub_category = ui.comboBox_qqom_sub_catename,
         .original = ui.qq_om_original,
         .category_required = true,
         .sub_category_stored = true},
        {.tag = "bilibili",
         .warning = "哔哩哔哩信息不完整",
         .open = ui.bili_open,
         .username = ui.bili_username_box},
        {.tag = "sohu",
         .warning = "搜狐号信息不完整",
         .catalogue = "sohu",
         .open = ui.sohu_open,
         .username = ui.sohu_username_box,
         .category = ui.comboBox_sohu_catename,
         .sub_category = ui.comboBox_sohu_sub_catename,
         .category_required = true,
         .sub_category_stored = true},
        {.tag = "qutoutiao",
         .warning = "趣头条信息不完整",
         .catalogue = "qutoutiao",
         .open = ui.qutoutiao_open,
         .username = ui.qutoutiao_username_box,
         .password = ui.qutoutiao_password_box,
         .category = ui.comboBox_qutoutiao_catename,
         .sub_category = ui.comboBox_qutoutiao_sub_catename,
         .category_required = true,
         .sub_category_stored = true},
        {.tag = "weibo",
         .warning = "新浪微博信息不完整",
         .open = ui.weibo_open,
         .username = ui.weibo_username_box,
         .password = ui.weibo_password_box,
         .topic = ui.weibo_set_keywords_open},
        {.tag = "douyin",
         .warning = "抖音信息不完整",
         .open = ui.douyin_open,
         .username = ui.douyin_username_box},
        // The category is optional here.
        {.tag = "kuaishou",
         .warning = "快手信息不完整",
         .catalogue = "kuaishou",
         .open = ui.kuaishou_open,
         .username = ui.kuaishou_username_box,
         .category = ui.comboBox_kuaishou_catename},
        {.tag = "xhs", .warning = "小红书信息不完整", .open = ui.xhs_open, .username = ui.xhs_username_box},
    };
}

}  // namespace

AccountSetting::AccountSetting(qint64 gid, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui_Setting_Account>()), gid_(gid) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("账号设置"));
    sections_ = build_sections(*ui_);
    data_ = db::setting_account_select(gid_);
    initData();
}

AccountSetting::~AccountSetting() = default;

void AccountSetting::initData() {
    for (const AccountSection& section : sections_) {
        const auto found = data_.find(section.tag);
        const AccountRecord* record = found == data_.end() ? nullptr : &found->second;
        section.load(record);
        if (section.catalogue.isEmpty()) continue;
        const QString catename = record ? record->catename : QString();
        const QString sub_catename = record && section.sub_category ? record->sub_catename : QString();
        initCateData(section.catalogue, catename, sub_catename);
    }
    connect(ui_->action_button, &QPushButton::clicked, this, &AccountSetting::save_action);
}

void AccountSetting::initCateData(const QString& catalogue, const QString& catename,
                                  const QString& sub_catename) {
    const AccountSection* section = section_of_catalogue(catalogue);
    if (!section) return;
    const CategoryCatalogue categories = read_category_catalogue(catalogue);
    if (categories.empty()) return;
    for (const Category& category : categories)
        section->category->addItem(category.name, category.sub_categories);
    if (!catename.isEmpty()) {
        const int index = section->category->findText(catename);
        if (index >= 0) section->category->setCurrentIndex(index);
        if (section->sub_category) show_sub_categories(*section, sub_catename);
    }
    // Connected last, so that filling the boxes never runs the cascade.
    connect(section->category, &QComboBox::currentIndexChanged, this,
            [this, catalogue] { cate_value_change(catalogue); });
}

void AccountSetting::cate_value_change(const QString& catalogue) {
    const AccountSection* section = section_of_catalogue(catalogue);
    if (section && section->sub_category) show_sub_categories(*section, {});
}

void AccountSetting::show_sub_categories(const AccountSection& section, const QString& sub_catename) {
    const QStringList names = section.category->currentData().toStringList();
    section.sub_category->clear();
    if (names.isEmpty()) {
        section.sub_category->hide();
        return;
    }
    section.sub_category->show();
    section.sub_category->addItems(names);
    if (sub_catename.isEmpty()) return;
    const int index = section.sub_category->findText(sub_catename);
    if (index >= 0) section.sub_category->setCurrentIndex(index);
}

void AccountSetting::save_action() {
    std::vector<AccountItem> items;
    for (const AccountSection& section : sections_) {
        AccountItem item = section.item(gid_);
        if (item.is_open == 1 && !check_form_emptyed(section.warning, section.required_texts())) return;
        items.push_back(std::move(item));
    }
    db::setting_account_update(items);
    msg_success(this, QStringLiteral("自媒体账号设置成功"));
    accept();
}

bool AccountSetting::check_form_emptyed(const QString& warning, const QStringList& fields) {
    for (const QString& field : fields) {
        if (field.trimmed().isEmpty()) {
            msg_warning(this, warning);
            return false;
        }
    }
    return true;
}

const AccountSection* AccountSetting::section_of_catalogue(const QString& catalogue) const {
    for (const AccountSection& section : sections_)
        if (section.catalogue == catalogue) return &section;
    return nullptr;
}

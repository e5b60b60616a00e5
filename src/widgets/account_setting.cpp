#include "account_setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "core/db.h"
#include "platforms/platform_catalogue.h"
#include "ui_Setting_Account.h"
#include "widgets/category_catalogue.h"
#include "widgets/factories.h"
#include "widgets/form_child.h"
#include "widgets/guarded_handler.h"

namespace {

// One section per platform published to, in the order a save checks and writes them. The form names a
// section's widgets by the platform's word and its category catalogue.
std::vector<AccountSection> build_sections(QDialog& dialog) {
    std::vector<AccountSection> sections;
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue()) {
        if (!platform.is_publish_target()) continue;
        const QString& word = platform.form_word;
        const platforms::AccountFields& fields = platform.account_fields;
        const QString& catalogue = fields.category_catalogue;
        AccountSection section{
            .tag = platform.tag,
            .warning = platform.display_name + QStringLiteral("信息不完整"),
            .catalogue = catalogue,
            .open = form_child<QCheckBox>(dialog, word + QStringLiteral("_open")),
            .username = form_child<QLineEdit>(dialog, word + QStringLiteral("_username_box")),
            .category_required = fields.category_required,
            .sub_category_stored = fields.sub_category == platforms::SubCategory::Stored,
        };
        if (platform.login_kind == platforms::LoginKind::Password)
            section.password = form_child<QLineEdit>(dialog, word + QStringLiteral("_password_box"));
        if (!catalogue.isEmpty())
            section.category =
                form_child<QComboBox>(dialog, QStringLiteral("comboBox_%1_catename").arg(catalogue));
        if (fields.sub_category != platforms::SubCategory::None)
            section.sub_category =
                form_child<QComboBox>(dialog, QStringLiteral("comboBox_%1_sub_catename").arg(catalogue));
        if (fields.own_work) {
            // The form spells the own-work box two ways.
            section.original = dialog.findChild<QCheckBox*>(word + QStringLiteral("_original"));
            if (!section.original)
                section.original = form_child<QCheckBox>(dialog, word + QStringLiteral("_checkBox_original"));
        }
        if (fields.topics)
            section.topic = form_child<QCheckBox>(dialog, word + QStringLiteral("_set_keywords_open"));
        sections.push_back(section);
    }
    return sections;
}

}  // namespace

AccountSetting::AccountSetting(qint64 gid, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui_Setting_Account>()), gid_(gid) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("账号设置"));
    sections_ = build_sections(*this);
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
    connect(ui_->action_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("保存账号设置"), [this] { save_action(); }));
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

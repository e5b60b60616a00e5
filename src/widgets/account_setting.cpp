/*
 * Builds and runs the account form of one group. The constructor creates a section for each
 * publishing platform, reads the group's records and lets initData fill the sections, so sections
 * and records must both be in place before it runs. Category boxes are found again by catalogue
 * name, and a change of category refills the sub-category box beside it. A save gathers an item
 * from every section, checks the switched-on ones and hands the whole list to the account service
 * in one call.
 */
#include "account_setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "ui_Setting_Account.h"
#include "widgets/category_catalogue.h"
#include "widgets/factories.h"
#include "widgets/guarded_handler.h"

namespace widgets {

namespace {

// Builds one platform's section of the form, named as the form names it: by the platform's word and its
// category catalogue.
class SectionBuilder {
  public:
    // Every widget is a child of the group box, and the group box of the dialog. Qt's parent
    // ownership therefore keeps them alive after the builder is gone, and a section can hold plain
    // pointers to them.
    SectionBuilder(QDialog& dialog, const platforms::PlatformInfo& platform) : word_(platform.form_word) {
        box_ = new QGroupBox(platform.account_fields.section_title.isEmpty()
                                 ? platform.display_name
                                 : platform.account_fields.section_title,
                             &dialog);
        box_->setObjectName(QStringLiteral("groupBox_") + word_);
        form_ = new QFormLayout(box_);
        form_->setObjectName(QStringLiteral("formLayout_") + word_);
        form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    QGroupBox* box() const { return box_; }

    QCheckBox* check_box(const QString& label_word, const QString& label, const QString& name,
                         const QString& text) {
        auto* box = new QCheckBox(text, box_);
        box->setObjectName(name);
        box->setCursor(Qt::PointingHandCursor);
        add_row(label_word, label, box);
        return box;
    }

    // The object name joins the form word and the label word: word "w" with label word "username"
    // gives "w_username_box".
    QLineEdit* line_edit(const QString& label_word, const QString& label, bool password) {
        auto* edit = new QLineEdit(box_);
        edit->setObjectName(word_ + QLatin1Char('_') + label_word + QStringLiteral("_box"));
        if (password) edit->setEchoMode(QLineEdit::Password);
        add_row(label_word, label, edit);
        return edit;
    }

    // The category box, and beside it the sub-category box when the platform has one.
    std::pair<QComboBox*, QComboBox*> category_boxes(const QString& catalogue, bool with_sub_category) {
        // The boxes are named after the catalogue, whereas the row's layout and label carry the
        // form word.
        auto* category = combo_box(QStringLiteral("comboBox_%1_catename").arg(catalogue));
        if (!with_sub_category) {
            add_row(QStringLiteral("catename"), QStringLiteral("分类"), category);
            return {category, nullptr};
        }
        auto* sub_category = combo_box(QStringLiteral("comboBox_%1_sub_catename").arg(catalogue));
        auto* pair = new QHBoxLayout;
        pair->setObjectName(QStringLiteral("hlayout_%1_catename").arg(word_));
        pair->addWidget(category);
        pair->addWidget(sub_category);
        form_->addRow(label(QStringLiteral("catename"), QStringLiteral("分类")), pair);
        return {category, sub_category};
    }

  private:
    QComboBox* combo_box(const QString& name) {
        auto* box = new QComboBox(box_);
        box->setObjectName(name);
        return box;
    }
    QLabel* label(const QString& label_word, const QString& text) {
        auto* label = new QLabel(text, box_);
        label->setObjectName(QStringLiteral("label_%1_%2").arg(word_, label_word));
        return label;
    }
    void add_row(const QString& label_word, const QString& text, QWidget* field) {
        form_->addRow(label(label_word, text), field);
    }

    QString word_;
    QGroupBox* box_ = nullptr;
    QFormLayout* form_ = nullptr;
};

// Rows appear in the order the builder is called. The braced initializer evaluates its members
// from first to last, so the switch comes first and the user name second, followed by the optional
// rows below.
AccountSection build_section(QDialog& dialog, const platforms::PlatformInfo& platform) {
    const QString& word = platform.form_word;
    const platforms::AccountFields& fields = platform.account_fields;
    SectionBuilder builder(dialog, platform);
    AccountSection section{
        .tag = platform.tag,
        .warning = platform.display_name + QStringLiteral("信息不完整"),
        .catalogue = fields.category_catalogue,
        .box = builder.box(),
        .open = builder.check_box(QStringLiteral("open"), QStringLiteral("是否开启上传"),
                                  word + QStringLiteral("_open"), QStringLiteral("开启")),
        .username = builder.line_edit(QStringLiteral("username"), QStringLiteral("登录用户名"), false),
        .category_required = fields.category_required,
        .sub_category_stored = fields.sub_category == platforms::SubCategory::Stored,
    };
    // Where the login kind is another one, the pointer stays null; loading then skips the password
    // and the saved item carries an empty one.
    if (platform.login_kind == platforms::LoginKind::Password)
        section.password = builder.line_edit(QStringLiteral("password"), QStringLiteral("登录密码"), true);
    if (!fields.category_catalogue.isEmpty())
        std::tie(section.category, section.sub_category) = builder.category_boxes(
            fields.category_catalogue, fields.sub_category != platforms::SubCategory::None);
    if (!fields.own_work_box.isEmpty())
        section.original = builder.check_box(QStringLiteral("original"), QStringLiteral("是否原创"),
                                             fields.own_work_box, QStringLiteral("原创"));
    if (fields.topics)
        section.topic =
            builder.check_box(QStringLiteral("topic"), QStringLiteral("话题设置"),
                              word + QStringLiteral("_set_keywords_open"), QStringLiteral("添加话题"));
    return section;
}

// One section per platform published to, top to bottom in the form's own order (widgets made in that order,
// so Tab follows it), above the save button; returned in catalogue order, the order a save checks and writes.
std::vector<AccountSection> build_sections(QDialog& dialog, QVBoxLayout& list) {
    const auto publish_target = [](const platforms::PlatformInfo& row) { return row.is_publish_target(); };
    std::vector<AccountSection> sections;
    for (const platforms::PlatformInfo* platform : platforms::in_form_order(
             publish_target,
             [](const platforms::PlatformInfo& row) { return row.places.settings_section; })) {
        sections.push_back(build_section(dialog, *platform));
        // Inserts just before the layout's last item. If the layout starts with one item, the
        // first section goes to index 0 and the second to index 1, and that item stays at the
        // bottom.
        list.insertWidget(list.count() - 1, sections.back().box);
    }
    // Only the order of the vector changes here; the widgets keep the layout and tab order they
    // were created in.
    std::vector<AccountSection> in_save_order;
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue())
        for (AccountSection& section : sections)
            if (section.tag == platform.tag) in_save_order.push_back(std::move(section));
    return in_save_order;
}

}  // namespace

// The height is measured after the sections are inserted, since the size hint before that would
// not count them.
AccountSetting::AccountSetting(platforms::AccountService& accounts, qint64 gid, QWidget* parent)
    : QDialog(parent), accounts_(accounts), ui_(std::make_unique<Ui_Setting_Account>()), gid_(gid) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("账号设置"));
    sections_ = build_sections(*this, *ui_->verticalLayout);
    // Room for every section, however many the catalogue has.
    setMinimumHeight(std::max(minimumHeight(), sizeHint().height()));
    data_ = accounts_.all_accounts(gid_);
    initData();
}

// Defined here because the unique_ptr needs the complete form class to delete it, and the header
// only declares that class.
AccountSetting::~AccountSetting() = default;

// A tag without a record loads as an empty, switched-off section. A second call on the same dialog
// would append the categories again and connect the button twice, making one click save twice.
void AccountSetting::initData() {
    for (const AccountSection& section : sections_) {
        const auto found = data_.find(section.tag);
        const AccountRecord* record = found == data_.end() ? nullptr : &found->second;
        section.load(record);
        // Sections without a catalogue have a null category box and must not reach initCateData.
        if (section.catalogue.isEmpty()) continue;
        const QString catename = record ? record->catename : QString();
        const QString sub_catename = record && section.sub_category ? record->sub_catename : QString();
        initCateData(section.catalogue, catename, sub_catename);
    }
    connect(ui_->action_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("保存账号设置"), [this] { save_action(); }));
}

// With a missing or unusable catalogue it returns before connecting anything, and the category box
// stays empty.
void AccountSetting::initCateData(const QString& catalogue, const QString& catename,
                                  const QString& sub_catename) {
    const AccountSection* section = section_of_catalogue(catalogue);
    if (!section) return;
    const CategoryCatalogue categories = read_category_catalogue(catalogue);
    if (categories.empty()) return;
    // Each item carries its sub-category list as item data, which show_sub_categories reads back,
    // so the file is not read again on a change.
    for (const Category& category : categories)
        section->category->addItem(category.name, category.sub_categories);
    if (!catename.isEmpty()) {
        // A stored name that is no longer in the catalogue gives -1, and the first category stays
        // selected.
        const int index = section->category->findText(catename);
        if (index >= 0) section->category->setCurrentIndex(index);
        if (section->sub_category) show_sub_categories(*section, sub_catename);
    }
    // Connected last, so that filling the boxes never runs the cascade.
    connect(section->category, &QComboBox::currentIndexChanged, this,
            [this, catalogue] { cate_value_change(catalogue); });
}

// The empty name leaves the first sub-category of the newly chosen category selected.
void AccountSetting::cate_value_change(const QString& catalogue) {
    const AccountSection* section = section_of_catalogue(catalogue);
    if (section && section->sub_category) show_sub_categories(*section, {});
}

void AccountSetting::show_sub_categories(const AccountSection& section, const QString& sub_catename) {
    const QStringList names = section.category->currentData().toStringList();
    // Cleared before the list is tested, so that a hidden box keeps no name of the previous
    // category for a save to pick up.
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

// Nothing is written until every section has passed. If the third section is switched on with an
// empty user name, its warning shows, the two items already gathered are dropped and the dialog
// stays open. Switched-off sections skip the check but are still saved with what they hold.
void AccountSetting::save_action() {
    std::vector<AccountItem> items;
    for (const AccountSection& section : sections_) {
        AccountItem item = section.item(gid_);
        if (item.is_open == 1 && !check_form_emptyed(section.warning, section.required_texts())) return;
        items.push_back(std::move(item));
    }
    accounts_.save_accounts(items);
    msg_success(this, QStringLiteral("自媒体账号设置成功"));
    accept();
}

// Stops at the first empty text, so one incomplete section raises one warning however many fields
// are missing. A text of spaces counts as empty, and an empty list passes.
bool AccountSetting::check_form_emptyed(const QString& warning, const QStringList& fields) {
    for (const QString& field : fields) {
        if (field.trimmed().isEmpty()) {
            msg_warning(this, warning);
            return false;
        }
    }
    return true;
}

// Returns the first match, or null. An empty name would match a section that has no category box,
// so callers pass a real catalogue name. The pointer leads into sections_, which is not changed
// after the constructor.
const AccountSection* AccountSetting::section_of_catalogue(const QString& catalogue) const {
    for (const AccountSection& section : sections_)
        if (section.catalogue == catalogue) return &section;
    return nullptr;
}

}  // namespace widgets

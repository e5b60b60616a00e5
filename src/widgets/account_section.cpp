#include "account_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>

namespace widgets {

namespace {

QString trimmed_text(const QComboBox* box) {
    return box ? box->currentText().trimmed() : QString();
}

// Carried by a password box while it stands for a saved password that could not be read.
constexpr char kLost[] = "lost";

bool is_lost(const QLineEdit* box) {
    return box && box->property(kLost).toBool();
}

// A saved password this user's key cannot open was loaded empty: the box asks for it until it is typed.
void mark_lost_password(QLineEdit* box) {
    box->setPlaceholderText(QStringLiteral("请重新输入密码"));
    box->setProperty(kLost, true);
    QObject::connect(box, &QLineEdit::textEdited, box, [box] {
        box->setProperty(kLost, false);
        box->style()->unpolish(box);
        box->style()->polish(box);
    });
}

}  // namespace

void AccountSection::load(const AccountRecord* record) const {
    open->setChecked(record && record->is_open == 1);
    username->setText(record ? record->username : QString());
    if (password) {
        password->setText(record ? record->password : QString());
        if (record && record->password_lost) mark_lost_password(password);
    }
    if (original) original->setChecked(record && record->is_original);
    if (topic) topic->setChecked(record && record->is_set_keywords != 0);
}

QStringList AccountSection::required_texts() const {
    QStringList texts{username->text()};
    // An unreadable saved password not typed again is still there; it is kept, and its mark stays.
    if (password && !is_lost(password)) texts << password->text();
    if (category_required) texts << trimmed_text(category);
    if (sub_category_stored) texts << trimmed_text(sub_category);
    return texts;
}

AccountItem AccountSection::item(qint64 gid) const {
    AccountItem item;
    item.gid = gid;
    item.platform_tag = tag;
    item.username = username->text().trimmed();
    item.is_open = open->isChecked() ? 1 : 0;
    item.password = password ? password->text().trimmed() : QString();
    item.keep_password = is_lost(password);
    item.catename = trimmed_text(category);
    item.sub_catename = sub_category_stored ? trimmed_text(sub_category) : QString();
    item.is_original = original && original->isChecked() ? 1 : 0;
    // Only Weibo asks; every other platform's record keeps the flag set.
    item.is_set_keywords = topic ? (topic->isChecked() ? 1 : 0) : 1;
    return item;
}

}  // namespace widgets

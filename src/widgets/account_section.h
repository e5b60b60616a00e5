#pragma once

#include <QString>
#include <QStringList>

#include "store/records.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace widgets {

// One platform's section of the account settings form: its widgets and what the platform's record takes from
// them. Widgets a platform does not have stay null.
struct AccountSection {
    QString tag{};        // the platform tag the record is written under
    QString warning{};    // shown when a switched-on section misses a required field
    QString catalogue{};  // category catalogue name; empty when the section has no category
    QGroupBox* box = nullptr;
    QCheckBox* open = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* category = nullptr;
    QComboBox* sub_category = nullptr;
    QCheckBox* original = nullptr;
    QCheckBox* topic = nullptr;
    bool category_required = false;
    // Eastday's sub-category box only cascades: it is neither required nor stored.
    bool sub_category_stored = false;

    // Fills the switch, the texts and the flags from the group's record of this tag, or empties them.
    void load(const AccountRecord* record) const;
    // The texts a switched-on section must not leave empty.
    QStringList required_texts() const;
    // The record this section writes for the group, texts trimmed at both ends.
    AccountItem item(qint64 gid) const;
};

}  // namespace widgets

#pragma once

#include <QWidget>

// Account groups page; placeholder until the accounts work lands.
class AccountGroup : public QWidget {
    Q_OBJECT
public:
    explicit AccountGroup(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("AccountGroup")); }
};

#pragma once

#include <QWidget>

// Gather and download page; its full form arrives with the gathering work.
class DownLoad : public QWidget {
    Q_OBJECT
public:
    explicit DownLoad(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("DownLoad")); }
};

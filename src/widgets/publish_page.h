#pragma once

#include <QWidget>

// Publish page; placeholder until the publish page lands.
class VideoPublishWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPublishWidget(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("VideoPublishWidget"));
    }
    void onShow() {}
};

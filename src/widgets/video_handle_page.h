#pragma once

#include <QWidget>

// Video processing page; its full form arrives with the processing page work.
class VideoHandleDialog : public QWidget {
    Q_OBJECT
public:
    explicit VideoHandleDialog(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("VideoHandleDialog"));
    }
};

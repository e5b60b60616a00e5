/*
 * Fills in the publish page through its named child widgets and clicks the insert button, so the
 * page's own handlers do the adding. The page must contain each widget named here, because the
 * lookups are used without a check.
 */
#include "publish_form.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace test_support {

namespace {

// The content names the file, so clip.mp4 and clip.png differ in their bytes. The file is closed
// on return, before its path reaches the form.
QString media(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("bytes of " + name.toUtf8());
    return path;
}

}  // namespace

void add_publish_item(QWidget& page, const QString& folder, const QString& stem, const QString& title,
                      bool original) {
    page.findChild<QLineEdit*>("lineEdit_videofilepath")
        ->setText(media(folder, stem + QStringLiteral(".mp4")));
    page.findChild<QLineEdit*>("lineEdit_video_imagepath")
        ->setText(media(folder, stem + QStringLiteral(".png")));
    page.findChild<QLineEdit*>("lineEdit_video_title")->setText(title);
    page.findChild<QTextEdit*>("textEdit_video_desc")->setPlainText(title + QStringLiteral("的简介"));
    for (const char* key : {"lineEdit_key1", "lineEdit_key2", "lineEdit_key3"})
        page.findChild<QLineEdit*>(key)->setText(QStringLiteral("旅游"));
    page.findChild<QCheckBox*>("checkBoxOriginal")->setChecked(original);
    // The click runs directly connected handlers at once, so it has to follow the last field.
    page.findChild<QPushButton*>("pushButton_insert")->click();
}

}  // namespace test_support

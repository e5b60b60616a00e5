#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace widgets {

// A read-only field that shows a folder path: the end of the path, cut on the left to the field's width
// (the folder's own name matters most), and the whole path as its tooltip. Follows the field's size.
class ElidedPath : public QObject {
    Q_OBJECT
  public:
    static void show(QLineEdit* field, const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ElidedPath(QLineEdit* field, QString path);
    void elide();

    QLineEdit* field_;
    QString path_;
};

}  // namespace widgets

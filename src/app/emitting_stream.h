#pragma once

#include <QObject>
#include <QString>

// The console stream: whatever is written to it is handed on as textWritten.
class EmittingStream : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void write(const QString& text) { emit textWritten(text); }
    void flush() {}

  signals:
    void textWritten(const QString& text);
};

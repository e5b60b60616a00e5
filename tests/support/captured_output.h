#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace test_support {

// Sends this process's standard output (fd 1) into a file for the life of the object.
class CapturedOutput {
  public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written so far.
    QString text() const;
    QStringList lines() const;
    // Lines with the "YYYY-mm-dd HH:MM:SS " stamp of a console line removed; bare lines are kept as they are.
    QStringList messages() const;

  private:
    QTemporaryFile file_;
    int saved_fd_ = -1;
};

}  // namespace test_support

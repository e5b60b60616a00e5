#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// A second start hands over to the running copy: the copy that holds the instance lock listens on a local
// socket named after its folder, and a second start asks it there to show its window.
class InstanceHandover : public QObject {
    Q_OBJECT
  public:
    // The running copy: on_show is called on the interface thread for every start that asks.
    InstanceHandover(const QString& app_dir, std::function<void()> on_show, QObject* parent = nullptr);

    // The second start: true once the running copy has answered that it shows its window; false when it
    // cannot be reached or does not answer within the time limit.
    static bool ask_running_copy_to_show(const QString& app_dir);

  private:
    static QString server_name(const QString& app_dir);
    void answer_next();

    QLocalServer server_;
    std::function<void()> on_show_;
};

#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// A second start hands over to the running copy: the copy that holds the instance lock listens on a local
// socket named after its folder, in a folder only this user may enter, and a second start asks it there to
// show its window. Either side talks only to a peer that runs as the same user.
class InstanceHandover : public QObject {
    Q_OBJECT
  public:
    // The longest message either side reads; a peer that sends more without a line end is dropped.
    static constexpr qint64 kMaxMessageBytes = 4096;

    // The running copy: on_show is called on the interface thread for every start that asks.
    InstanceHandover(const QString& app_dir, std::function<void()> on_show, QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~InstanceHandover() override;

    // The second start: true once the running copy has answered that it shows its window; false when it
    // cannot be reached, is another user's, or does not answer within the time limit.
    static bool ask_running_copy_to_show(const QString& app_dir);
    // Where the running copy of this program folder listens; empty when there is no private folder for it.
    static QString socket_path(const QString& app_dir);

  private:
    void answer_next();

    QLocalServer server_;
    std::function<void()> on_show_;
};

#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class ConsolePane;
class ConsoleRedirect;
class EmittingStream;
class QAction;
class QSystemTrayIcon;
class Services;
class Ui_MainWindow;

namespace widgets {
class AccountGroup;
class AccountHealthBoard;
class DownLoad;
class PublishHistory;
class VideoHandleDialog;
class VideoPublishWidget;
}  // namespace widgets

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // The pages use the services; they must outlive the window.
    explicit MainWindow(Services& services);
    ~MainWindow() override;

    Ui_MainWindow* form() const { return ui_.get(); }
    QSystemTrayIcon* tray_icon() const { return tray_; }
    // The first page is built with the window; the others once it has been painted, or at the first use
    // of the navigation, whichever comes first.
    void build_remaining_pages();
    widgets::AccountHealthBoard* health_board();
    // The last login reminder the tray icon showed; empty while none.
    QString last_tray_message() const { return last_tray_message_; }
    // Opens the history page "发布记录" on its newest records.
    void show_history();
    // Test-only: whether the desktop has a tray, in place of asking it; empty asks it again.
    static void set_tray_available_for_tests(std::optional<bool> available);
    // What "退出程序" does before the process ends without unwinding (the hand-over socket's removal).
    void set_before_quit(std::function<void()> before_quit) { before_quit_ = std::move(before_quit); }

  public slots:
    // Adds console text to the pane: a line feed ends the writer's line, a carriage return redraws it.
    void outputWritten(const QString& text);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_first_page();
    void connect_navigation();
    // The navigation button of the shown page carries current=true for the style sheet.
    void mark_current_page(int index);
    void build_tray();
    // The daily check's reminder in the tray; a click on it opens the health board.
    void connect_login_reminder();
    void show_login_reminder(const QString& message);
    void show_health_board();
    // Tray messages for scheduled runs.
    void watch_schedule();
    void redirect_console();
    void start_music_refresh();
    void build_quit();
    static bool tray_available();
    // Quits at once, or after the operator's yes while work is running.
    void request_quit();
    [[noreturn]] void quit_program();

    Services& services_;
    std::unique_ptr<Ui_MainWindow> ui_;
    std::unique_ptr<ConsolePane> console_;
    widgets::DownLoad* download_page_ = nullptr;
    widgets::VideoHandleDialog* video_handle_page_ = nullptr;
    widgets::VideoPublishWidget* publish_page_ = nullptr;
    widgets::AccountGroup* account_page_ = nullptr;
    bool remaining_pages_due_ = false;
    bool app_quitting_ = false;
    widgets::AccountHealthBoard* health_page_ = nullptr;
    QString last_tray_message_;
    widgets::PublishHistory* history_page_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    EmittingStream* stream_ = nullptr;
    std::unique_ptr<ConsoleRedirect> redirect_;
    std::function<void()> before_quit_;
};

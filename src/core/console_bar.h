#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// Opens a bar's write in the console pane: the mark, the bar's number, then the end character. The bar's
// text is closed by its own sequence, so that a line another thread writes next is not taken for the bar's.
inline constexpr char kBarMarkStart[] = "\x1b]zb;";
inline constexpr char kBarMarkEnd = '\x07';
inline constexpr char kBarTextEnd[] = "\x1b\\";

// A progress line that redraws itself: in a terminal by a carriage return, in the console pane by a mark
// that names the bar, so bars of downloads running side by side keep a line each. Each update and the
// line's end are one write, so other threads' lines never land inside them.
class ConsoleBar {
  public:
    ConsoleBar();
    ~ConsoleBar();
    ConsoleBar(const ConsoleBar&) = delete;
    ConsoleBar& operator=(const ConsoleBar&) = delete;

    // Redraws the line with the text.
    void show(const QString& text);
    // Ends the line; its last text stays. A bar that was shown and not ended is ended when destroyed.
    void end();

    // Whether writes carry the mark: only while the console pane holds standard output.
    static void set_marked(bool marked);

  private:
    QByteArray prefix() const;
    QByteArray suffix() const;

    quint64 id_;
    bool open_ = false;
};

}  // namespace core

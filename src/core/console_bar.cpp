/*
 * Writes self-replacing progress lines, tagged with the bar's number while marking is on. The
 * number counter and the switch are atomic because bars on different threads share them.
 */
#include "console_bar.h"

#include <atomic>

#include "console.h"

namespace core {

namespace {

std::atomic<quint64> next_id{1};
std::atomic<bool> marked{false};

}  // namespace

ConsoleBar::ConsoleBar() : id_(next_id++) {}

ConsoleBar::~ConsoleBar() {
    if (open_) end();
}

void ConsoleBar::show(const QString& text) {
    // The carriage return leads, so each redraw starts at the line's beginning.
    write_console(prefix() + '\r' + text.toUtf8() + suffix());
    open_ = true;
}

void ConsoleBar::end() {
    write_console(prefix() + '\n');
    open_ = false;
}

void ConsoleBar::set_marked(bool on) {
    marked = on;
}

QByteArray ConsoleBar::prefix() const {
    if (!marked) return {};
    return QByteArray(kBarMarkStart) + QByteArray::number(id_) + kBarMarkEnd;
}

QByteArray ConsoleBar::suffix() const {
    return marked ? QByteArray(kBarTextEnd) : QByteArray();
}

}  // namespace core

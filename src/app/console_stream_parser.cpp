#include "console_stream_parser.h"

#include "core/console_bar.h"

namespace {

const QString kMarkStart = QString::fromLatin1(core::kBarMarkStart);
const QString kTextEnd = QString::fromLatin1(core::kBarTextEnd);
constexpr QChar kEscape = QChar(0x1b);
// A bar's number has at most 20 digits: a longer wait for the mark's end is no mark.
constexpr qsizetype kLongestNumber = 20;

bool is_control(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == kEscape;
}

}  // namespace

std::vector<ConsoleEvent> ConsoleStreamParser::feed(const QString& chunk) {
    const QString data = pending_ + chunk;
    pending_.clear();
    std::vector<ConsoleEvent> events;
    for (qsizetype i = 0; i < data.size();) {
        const qsizetype used = step(QStringView(data).mid(i), events);
        if (used == 0) {
            pending_ = data.mid(i);
            break;
        }
        i += used;
    }
    return events;
}

qsizetype ConsoleStreamParser::step(QStringView text, std::vector<ConsoleEvent>& events) {
    const QChar c = text.front();
    if (c == kEscape) {
        if (text.startsWith(kTextEnd)) {
            writer_ = 0;
            after_mark_ = false;
            return kTextEnd.size();
        }
        const std::optional<qsizetype> mark = read_mark(text);
        if (!mark) return 0;
        if (*mark > 0) return *mark;
    } else if (c == QLatin1Char('\r')) {
        // A CRLF may be cut between two chunks.
        if (text.size() == 1) return 0;
        const bool crlf = text[1] == QLatin1Char('\n');
        control(crlf ? QLatin1Char('\n') : c, events);
        return crlf ? 2 : 1;
    } else if (c == QLatin1Char('\n')) {
        control(c, events);
        return 1;
    }
    qsizetype end = 1;
    while (end < text.size() && !is_control(text[end])) ++end;
    events.push_back({ConsoleEvent::Kind::Text, writer_, text.left(end).toString()});
    after_mark_ = false;
    return end;
}

std::optional<qsizetype> ConsoleStreamParser::read_mark(QStringView text) {
    // A lone escape at the end may open a mark or close a bar's text.
    if (text.size() == 1) return std::nullopt;
    const qsizetype head = std::min(text.size(), kMarkStart.size());
    // Not a mark: the escape character is shown as it is.
    if (text.left(head) != QStringView(kMarkStart).left(head)) return 0;
    const qsizetype end = text.indexOf(QLatin1Char(core::kBarMarkEnd), head);
    if (end < 0 && text.size() - head > kLongestNumber) return 0;
    if (head < kMarkStart.size() || end < 0) return std::nullopt;
    bool ok = false;
    const quint64 id = text.mid(kMarkStart.size(), end - kMarkStart.size()).toULongLong(&ok);
    if (!ok) return 0;
    writer_ = id;
    after_mark_ = true;
    return end + 1;
}

void ConsoleStreamParser::control(QChar c, std::vector<ConsoleEvent>& events) {
    // Anything but the bar's own return or line end comes from plain output.
    if (!after_mark_) writer_ = 0;
    const auto kind = c == QLatin1Char('\n') ? ConsoleEvent::Kind::LineFeed : ConsoleEvent::Kind::Return;
    events.push_back({kind, writer_, {}});
    if (kind == ConsoleEvent::Kind::LineFeed) writer_ = 0;
    after_mark_ = false;
}

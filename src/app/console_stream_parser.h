#pragma once

#include <QString>
#include <optional>
#include <vector>

// One step of console output: text for a writer's line, a carriage return or a line feed. Writer 0 is
// plain output; a marked progress bar is the writer its mark names.
struct ConsoleEvent {
    enum class Kind { Text, Return, LineFeed };
    Kind kind;
    quint64 writer;
    QString text;

    bool operator==(const ConsoleEvent&) const = default;
};

// Splits the console stream into events. The stream comes in chunks that may cut a mark, a CRLF or a
// bar's text in two; what a chunk leaves open is carried over to the next one.
class ConsoleStreamParser {
  public:
    std::vector<ConsoleEvent> feed(const QString& chunk);

  private:
    // Reads one piece at the start of the text and gives its length; 0 when the text ends before it does.
    qsizetype step(QStringView text, std::vector<ConsoleEvent>& events);
    // The length of a mark at the start of the text, 0 when there is none, nothing when the text ends
    // before the mark does.
    std::optional<qsizetype> read_mark(QStringView text);
    void control(QChar c, std::vector<ConsoleEvent>& events);

    QString pending_;
    quint64 writer_ = 0;
    // Just after a mark: the next carriage return or line feed belongs to the marked bar.
    bool after_mark_ = false;
};

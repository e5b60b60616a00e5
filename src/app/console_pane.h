#pragma once

#include <QTextBlock>
#include <map>

#include "console_stream_parser.h"

class QTextEdit;

// The console pane's text as a terminal keeps it: a carriage return redraws the writer's own line, so a
// progress bar stays one line however often it is drawn, and bars running side by side keep a line each
// while other lines go on below them.
class ConsolePane {
  public:
    explicit ConsolePane(QTextEdit* edit);

    // Adds a chunk of console output and shows the end of the pane.
    void append(const QString& chunk);

  private:
    void apply(const ConsoleEvent& event);
    // The writer's open line, or a new one at the end of the pane.
    QTextBlock line_of(quint64 writer);
    bool is_open_line(const QTextBlock& block) const;

    QTextEdit* edit_;
    ConsoleStreamParser parser_;
    std::map<quint64, QTextBlock> open_lines_;
};

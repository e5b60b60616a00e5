/*
 * Chunks pass through the parser as events, and each event is applied to the document before the
 * next, because the line it lands on depends on the ones before it. open_lines_ ties a writer to
 * the block it is drawing: line_of adds the entry and a line feed drops it. After each chunk the
 * view moves to the end.
 */
#include "console_pane.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

ConsolePane::ConsolePane(QTextEdit* edit) : edit_(edit) {}

void ConsolePane::append(const QString& chunk) {
    for (const ConsoleEvent& event : parser_.feed(chunk)) apply(event);
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
}

void ConsolePane::apply(const ConsoleEvent& event) {
    switch (event.kind) {
        case ConsoleEvent::Kind::Text: {
            QTextCursor cursor(line_of(event.writer));
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertText(event.text);
            break;
        }
        case ConsoleEvent::Kind::Return: {
            const auto open = open_lines_.find(event.writer);
            // A return from a writer without an open line does nothing, so it never starts an
            // empty line.
            if (open == open_lines_.end() || !open->second.isValid()) break;
            QTextCursor cursor(open->second);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        }
        case ConsoleEvent::Kind::LineFeed: {
            const QTextBlock line = line_of(event.writer);
            open_lines_.erase(event.writer);
            // A bar with other lines below it only gives up its line; a new block here would add a
            // stray blank one.
            if (line == edit_->document()->lastBlock()) {
                QTextCursor cursor(edit_->document());
                cursor.movePosition(QTextCursor::End);
                cursor.insertBlock();
            }
            break;
        }
    }
}

QTextBlock ConsolePane::line_of(quint64 writer) {
    const auto open = open_lines_.find(writer);
    if (open != open_lines_.end() && open->second.isValid()) return open->second;
    // An empty block has length 1, since the length counts the block separator.
    QTextBlock last = edit_->document()->lastBlock();
    // The empty line after the last line feed is free; a line that a writer still draws is not.
    if (last.length() > 1 || is_open_line(last)) {
        QTextCursor cursor(edit_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        last = edit_->document()->lastBlock();
    }
    open_lines_[writer] = last;
    return last;
}

bool ConsolePane::is_open_line(const QTextBlock& block) const {
    for (const auto& [writer, line] : open_lines_)
        if (line == block) return true;
    return false;
}

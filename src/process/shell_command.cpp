/*
 * Joins a program and its arguments into one line, quoting each word on its own so that the
 * joining spaces remain the only separators.
 */
#include "shell_command.h"

#include <QRegularExpression>

namespace process {

namespace {

QString quoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (plain.match(word).hasMatch()) return word;
    // A single quote cannot be escaped inside single quotes, so it closes, escapes and reopens
    // them: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

}  // namespace

QString shell_command(const QString& program, const QStringList& arguments) {
    QStringList words{quoted(program)};
    for (const QString& argument : arguments) words << quoted(argument);
    return words.join(QLatin1Char(' '));
}

}  // namespace process

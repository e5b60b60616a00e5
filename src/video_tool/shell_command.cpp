#include "shell_command.h"

#include <QRegularExpression>
#include <algorithm>

namespace process {

namespace {

// $'...' with octal escapes, so a control character in a file name never reaches the terminal raw.
QString ansi_quoted(const QString& word) {
    QString quoted = QStringLiteral("$'");
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            quoted += QLatin1Char('\\') + c;
        else if (c.category() == QChar::Other_Control)
            // Byte by byte: the shell makes each escape one byte, and U+0080 and up take two.
            for (const char byte : QString(c).toUtf8())
                quoted +=
                    QStringLiteral("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

QString quoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (plain.match(word).hasMatch()) return word;
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return ansi_quoted(word);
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

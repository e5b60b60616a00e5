#include "tool_errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace video {

namespace {

constexpr qsizetype kKeptLines = 5000;
constexpr size_t kDistinctLines = 50;

// Lines that differ only in numbers (an address, a macroblock, a timestamp) say the same thing.
QString key_of(const QString& line) {
    static const QRegularExpression numbers(QStringLiteral("-?(0x)?[0-9a-fA-F]*[0-9][0-9a-fA-F]*"));
    return QString(line).replace(numbers, QStringLiteral("#"));
}

}  // namespace

void ToolErrors::add(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty()) return;
    if (echo_) echo_(text);
    if (kept_.size() < kKeptLines) kept_ << text;
    static const QRegularExpression undecodable(QStringLiteral("^Error while decoding stream #(\\d+):"));
    const QRegularExpressionMatch match = undecodable.match(text);
    if (match.hasMatch()) ++undecodable_[match.captured(1).toInt()];
    const QString key = key_of(text);
    const auto same = std::find_if(distinct_.begin(), distinct_.end(),
                                   [&key](const Distinct& known) { return known.key == key; });
    if (same != distinct_.end())
        ++same->count;
    else if (distinct_.size() < kDistinctLines)
        distinct_.push_back({text, key, 1});
}

QString ToolErrors::all() const {
    return kept_.join(QLatin1Char('\n'));
}

QString ToolErrors::summary(int lines) const {
    QStringList parts;
    for (const Distinct& distinct : distinct_) {
        if (parts.size() == lines) break;
        parts << (distinct.count > 1 ? QStringLiteral("%1 (%2 times)").arg(distinct.line).arg(distinct.count)
                                     : distinct.line);
    }
    return parts.join(QStringLiteral("; "));
}

core::Error ToolErrors::failure(const QString& program, const QString& outcome,
                                std::source_location where) const {
    QString message = QStringLiteral("%1 failed (%2)").arg(program, outcome);
    if (!empty()) message += QStringLiteral(": ") + summary();
    core::Error error(message.toStdString(), where);
    if (!empty()) error.add_log_detail(program.toStdString() + " said:\n" + all().toStdString());
    return error;
}

}  // namespace video

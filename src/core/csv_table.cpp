#include "csv_table.h"

namespace core {

namespace {

// Spreadsheets skip leading white space before they look for a formula, so the mark is looked for after it.
QString guarded(const QString& cell) {
    static const QString kFormulaStarts = QStringLiteral("=+-@");
    static const QString kControlStarts = QStringLiteral("\t\r\n");
    if (cell.isEmpty()) return cell;
    qsizetype first = 0;
    while (first < cell.size() && cell[first].isSpace()) ++first;
    const bool formula = first < cell.size() && kFormulaStarts.contains(cell[first]);
    if (formula || kControlStarts.contains(cell.front())) return QLatin1Char('\'') + cell;
    return cell;
}

void append_line(QByteArray& out, const QStringList& cells) {
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        QString cell = guarded(cells[i]);
        cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += '"' + cell.toUtf8() + '"';
    }
    out += "\r\n";
}

}  // namespace

QByteArray csv_table(const QStringList& header, const std::vector<QStringList>& rows) {
    QByteArray out("\xEF\xBB\xBF");
    append_line(out, header);
    for (const QStringList& row : rows) append_line(out, row);
    return out;
}

}  // namespace core

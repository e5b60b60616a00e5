#include "csv_table.h"

namespace core {

namespace {

QString guarded(const QString& cell) {
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && kFormulaStarts.contains(cell.front())) return QLatin1Char('\'') + cell;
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

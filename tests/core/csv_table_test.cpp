/*
 * Writes one-cell tables with core::csv_table and checks which cells get a leading apostrophe.
 * written_cell undoes the CSV quoting, so each case compares the plain cell text.
 */
#include "core/csv_table.h"

#include <gtest/gtest.h>

namespace {

// The one data cell of a one-cell table as a reader gets it back: quotes and line end taken off.
QString written_cell(const QString& cell) {
    const QByteArray table = core::csv_table({QStringLiteral("h")}, {{cell}});
    // The header has no line break, so the first "\r\n" ends it even when the cell holds a
    // carriage return.
    const QByteArray line = table.mid(table.indexOf("\r\n") + 2);
    // Drops the opening quote, the closing quote and "\r\n": for a-b the line is 7 bytes and
    // mid(1, 3) remains.
    return QString::fromUtf8(line.mid(1, line.size() - 4))
        .replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

TEST(CsvTable, OnlyACellASpreadsheetWouldRunAsAFormulaIsLedByAnApostrophe) {
    struct Case {
        QString cell;
        bool guarded;
    };
    const Case cases[] = {
        {QStringLiteral("=1+1"), true},
        {QStringLiteral("+1"), true},
        {QStringLiteral("-1"), true},
        {QStringLiteral("@SUM(A1)"), true},
        {QStringLiteral("\tx"), true},
        {QStringLiteral("\rx"), true},
        {QStringLiteral("\n=cmd"), true},
        {QStringLiteral("\nplain"), true},
        {QStringLiteral("  =HYPERLINK(\"x\")"), true},
        {QStringLiteral(" \u3000@cmd"), true},
        {QStringLiteral("标题 = 1"), false},
        {QStringLiteral("  plain"), false},
        {QStringLiteral("a-b"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(written_cell(c.cell), c.guarded ? QLatin1Char('\'') + c.cell : c.cell);
    }
}

}  // namespace

#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace core {

// A table as a CSV file that a spreadsheet opens as it is: UTF-8 with a byte order mark, every field quoted,
// lines ended by CR LF. A cell that a spreadsheet would take for a formula (=, +, -, @ first, also after
// leading white space, or a tab, carriage return or line feed first) is led by an apostrophe, so text
// gathered from elsewhere is never run.
QByteArray csv_table(const QStringList& header, const std::vector<QStringList>& rows);

}  // namespace core

#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>

// Small file and text helpers.
namespace files {

// Whole file decoded with the encoding ("utf-8" by default); invalid bytes and a missing file throw
// core::Error.
QString read_file(const QString& path, const QString& encoding = QStringLiteral("utf-8"));
// Replaces the file with the bytes, readable by the owner only.
void save_to_file(const QString& path, const QByteArray& content);
// MD5 of the UTF-8 bytes as 32 lower-case hex digits.
QString md5str(const QString& text);
// Local time of a Unix time in a strftime format.
QString date(const QString& format = QStringLiteral("%Y-%m-%d %H:%M:%S"),
             std::time_t unix_time = std::time(nullptr));
// Title without the cleaning set's characters and without any Unicode white space.
QString clear_title_character(const QString& title);
// The first count characters (Unicode code points) of the text; a shorter text whole. Never splits a
// surrogate pair.
QString first_characters(const QString& text, qsizetype count);

}  // namespace files

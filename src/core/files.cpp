#include "files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>

#include "error.h"

namespace files {

namespace {

// Quotation marks (straight and curly), the hyphen-minus and the low line.
constexpr std::array<char16_t, 8> kTitleCharacters = {u'"',      u'\'',     u'\u201D', u'\u201C',
                                                      u'\u2018', u'\u2019', u'-',      u'_'};

bool is_title_character(QChar c) {
    for (char16_t removed : kTitleCharacters)
        if (c.unicode() == removed) return true;
    return false;
}

}  // namespace

QString read_file(const QString& path, const QString& encoding) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(encoding.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) throw core::Error("unknown encoding " + encoding.toStdString());
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw core::Error(path.toStdString() + " is not valid " + encoding.toStdString());
    return text;
}

void save_to_file(const QString& path, const QByteArray& content) {
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    // Owner only before the rename: what is saved this way (saved logins) is the operator's alone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(content) != content.size() || !file.commit())
        throw core::Error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

QString md5str(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString date(const QString& format, std::time_t unix_time) {
    std::tm local{};
    localtime_r(&unix_time, &local);
    const QByteArray pattern = format.toUtf8();
    // strftime gives 0 both for "too small" and for an empty result; grow until the text fits.
    for (std::size_t size = 64; size <= 64 * 1024; size *= 4) {
        QByteArray buffer(static_cast<qsizetype>(size), '\0');
        std::size_t written = std::strftime(buffer.data(), size, pattern.constData(), &local);
        if (written > 0 || pattern.isEmpty()) return QString::fromUtf8(buffer.constData(), written);
    }
    return {};
}

QString clear_title_character(const QString& title) {
    // Removing the set and the white space in one pass gives the same text as two passes.
    QString result;
    result.reserve(title.size());
    for (QChar c : title)
        if (!is_title_character(c) && !c.isSpace()) result.append(c);
    return result;
}

QString first_characters(const QString& text, qsizetype count) {
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

}  // namespace files

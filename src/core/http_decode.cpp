/*
 * Turns reply bytes into text. A charset named in the Content-Type wins if Qt has a decoder for
 * it; otherwise detect tries a byte order mark and then strict decoders in a fixed order, ending
 * with a lenient UTF-8 pass that accepts any bytes.
 */
#include "http_decode.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <optional>

namespace http {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Gives nothing both when Qt has no such decoder and when a byte sequence is invalid, so detect
// simply moves on to its next candidate.
std::optional<QString> decode_strict(QStringDecoder&& decoder, const QByteArray& bytes) {
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString detect(const QByteArray& bytes) {
    // A byte order mark names its encoding outright.
    if (auto marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    // Stateless makes a multi-byte character cut off at the end an error; by default the decoder
    // would hold it back, waiting for more input.
    constexpr auto strict = QStringConverter::Flag::Stateless;
    // UTF-8 has to come first: its multi-byte text often forms valid GB18030 pairs too and would
    // decode there without an error, but as the wrong characters.
    if (auto text = decode_strict(QStringDecoder(QStringConverter::Utf8, strict), bytes)) return *text;
    if (auto text = decode_strict(QStringDecoder("GB18030", strict), bytes)) return *text;
    return QString::fromUtf8(bytes);
}

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when there is none.
std::string declared_charset(const std::string& content_type) {
    // For text/html; Charset="GBK" the first part has no equals sign and is passed over, and the
    // second gives gbk.
    std::size_t start = 0;
    while (start < content_type.size()) {
        std::size_t end = content_type.find(';', start);
        if (end == std::string::npos) end = content_type.size();
        const std::string parameter = trimmed(content_type.substr(start, end - start));
        const auto equals = parameter.find('=');
        if (equals != std::string::npos && lower(trimmed(parameter.substr(0, equals))) == "charset") {
            std::string value = trimmed(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return lower(value);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

QString decode_reply(const std::string& body, const std::string& content_type) {
    // fromRawData does not copy, so bytes is valid only while body lives; the decoded QString owns
    // its own data.
    const QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
    const std::string charset = declared_charset(content_type);
    if (!charset.empty()) {
        QStringDecoder decoder(charset.c_str());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return detect(bytes);
}

}  // namespace http

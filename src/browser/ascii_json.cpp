/*
 * Turns a Json value into text by recursion. append_value walks arrays and objects depth first and
 * passes strings and member names to append_string. Both append to the one buffer that ascii_json
 * creates and returns.
 */
#include "ascii_json.h"

#include <QString>

namespace browser {

namespace {

void append_string(QByteArray& out, const std::string& utf8) {
    out += '"';
    for (const QChar unit : QString::fromStdString(utf8)) {
        const char16_t code = unit.unicode();
        switch (code) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            default:
                if (code >= 0x20 && code < 0x7f)
                    out += static_cast<char>(code);
                else
                    out += "\\u" + QByteArray::number(code, 16).rightJustified(4, '0');
        }
    }
    out += '"';
}

void append_value(QByteArray& out, const Json& value) {
    if (value.is_string()) {
        append_string(out, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        out += '[';
        // The separator goes before each element but the first, so an empty array gives [] with no
        // stray comma.
        bool first = true;
        for (const Json& element : value) {
            if (!first) out += ", ";
            first = false;
            append_value(out, element);
        }
        out += ']';
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            // Names need the same escaping as string values.
            append_string(out, name);
            out += ": ";
            append_value(out, member);
        }
        out += '}';
    } else {
        // Numbers, booleans and null have no characters to escape.
        out += QByteArray::fromStdString(value.dump());
    }
}

}  // namespace

QByteArray ascii_json(const Json& value) {
    QByteArray out;
    append_value(out, value);
    return out;
}

}  // namespace browser

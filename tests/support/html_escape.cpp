/*
 * Escapes text for HTML in a single pass over the input, so an ampersand that it adds is never
 * escaped again: "<&" becomes "&lt;&amp;". Other bytes pass through unchanged, which keeps UTF-8
 * text intact.
 */
#include "html_escape.h"

namespace test_support {

std::string html_escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace test_support

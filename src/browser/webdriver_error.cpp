/*
 * Maps the error code of a WebDriver reply to the exception class that callers catch, with the
 * WebDriverError base class for codes that have no class of their own.
 */
#include "webdriver_error.h"

namespace browser {

// A message without a line break is kept whole. ConnectionError and ReplyTimeoutError are missing
// here because WireClient throws them itself when there is no reply to take a code from.
void throw_webdriver_error(const std::string& code, const std::string& message, std::source_location where) {
    // chromedriver appends "(Session info: ...)" on a second line; one line reads better on the console.
    const std::string text = message.substr(0, message.find('\n'));
    if (code == "no such element") throw NoSuchElementError(text, where);
    if (code == "timeout" || code == "script timeout") throw TimeoutError(text, where);
    if (code == "javascript error") throw ScriptError(text, where);
    if (code == "no such alert") throw NoSuchAlertError(text, where);
    if (code == "invalid session id") throw InvalidSessionError(text, where);
    if (code == "stale element reference") throw StaleElementError(text, where);
    if (code == "unexpected alert open") throw UnexpectedAlertError(text, where);
    if (code == "invalid selector") throw InvalidSelectorError(text, where);
    if (code == "session not created") throw SessionNotCreatedError(text, where);
    // The code is put in front unless the text already starts with it: "no such window" with
    // "gone" becomes "no such window: gone".
    throw WebDriverError(text.starts_with(code) ? text : code + ": " + text, where);
}

}  // namespace browser

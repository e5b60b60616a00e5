#pragma once

#include <source_location>
#include <string>

#include "core/error.h"

// Failures reported by chromedriver, by kind, so callers can catch the ones they expect.
// The family is kept in one header: each kind is a one-line subclass.
namespace browser {

class WebDriverError : public core::Error {
  public:
    using core::Error::Error;
};

class NoSuchElementError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

class TimeoutError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

class ScriptError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

class NoSuchAlertError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

class InvalidSessionError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// The element was found earlier but the page has since replaced or removed it.
class StaleElementError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// A JavaScript dialog was open when the command came; chromedriver dismissed it.
class UnexpectedAlertError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// The locator is not a valid XPath, so nothing can ever match it.
class InvalidSelectorError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// The WebDriver end gave no reply: it cannot be reached, or the connection dropped.
class ConnectionError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// The WebDriver end did not reply within the request's time limit.
class ReplyTimeoutError : public ConnectionError {
  public:
    using ConnectionError::ConnectionError;
};

// The WebDriver end refused to start a browser with the capabilities asked for.
class SessionNotCreatedError : public WebDriverError {
  public:
    using WebDriverError::WebDriverError;
};

// Throws the error kind that matches a W3C error code ("no such element", "javascript error", ...).
[[noreturn]] void throw_webdriver_error(const std::string& code, const std::string& message,
                                        std::source_location where = std::source_location::current());

}  // namespace browser

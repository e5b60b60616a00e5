#pragma once

#include <QString>
#include <QStringList>

#include "json.h"

namespace browser {

// Command-line arguments and experimental options for Chrome, sent as goog:chromeOptions.
class ChromeOptions {
  public:
    void add_argument(const QString& argument) { arguments_ << argument; }
    void add_experimental_option(const std::string& name, const Json& value) { experimental_[name] = value; }

    const QStringList& arguments() const { return arguments_; }
    // The body of a New Session command.
    Json new_session_body() const;

  private:
    QStringList arguments_;
    Json experimental_ = Json::object();
};

}  // namespace browser

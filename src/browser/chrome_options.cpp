/*
 * Merges arguments and experimental options into one object, placed under alwaysMatch beside the
 * browser name.
 */
#include "chrome_options.h"

namespace browser {

Json ChromeOptions::new_session_body() const {
    Json chrome = Json::object();
    Json args = Json::array();
    for (const QString& argument : arguments_) args.push_back(argument.toStdString());
    chrome["args"] = args;
    // Copied after args, so an option named args replaces the list.
    for (const auto& [name, value] : experimental_.items()) chrome[name] = value;
    Json always = {{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
    return {{"capabilities", {{"alwaysMatch", always}}}};
}

}  // namespace browser

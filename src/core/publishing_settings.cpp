/*
 * Reads the publishing settings from a JSON file and checks them. read_file() fills an object
 * member by member and throws core::Error at the first bad one. load() catches that and returns a
 * new object, so values read before the failure never reach the caller.
 */
#include "publishing_settings.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "error.h"
#include "paths.h"

namespace core {

namespace {

// A missing member gives `fallback`; 0, 100001, 3.0 and "3" all throw. The type is tested first,
// so get() only sees integers, and the upper bound keeps the value within int.
int positive_member(const nlohmann::json& settings, const char* name, int fallback) {
    if (!settings.contains(name)) return fallback;
    const nlohmann::json& value = settings[name];
    if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 100000)
        throw Error(std::string("publishing.json: ") + name + " must be a whole number from 1 on");
    return value.get<int>();
}

}  // namespace

PublishingSettings PublishingSettings::load() {
    try {
        return read_file();
    } catch (const Error& failure) {
        PublishingSettings defaults;
        defaults.problem = QString::fromUtf8(failure.what());
        return defaults;
    }
}

PublishingSettings PublishingSettings::read_file() {
    PublishingSettings loaded;
    QFile file(locations::user_path(QStringLiteral("publishing.json")));
    if (!file.exists()) return loaded;
    if (!file.open(QIODevice::ReadOnly)) throw Error("cannot read " + file.fileName().toStdString());
    // With exceptions off, malformed text parses to a discarded value, which is no object and so
    // fails the next check.
    const nlohmann::json settings = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!settings.is_object()) throw Error("publishing.json is not a JSON object");
    if (settings.contains("remote_webdriver")) {
        if (!settings["remote_webdriver"].is_string())
            throw Error("publishing.json: remote_webdriver must be a text");
        // Blanks around the text go first, then every slash at its end: " grid// " becomes "grid".
        loaded.remote_webdriver =
            QString::fromStdString(settings["remote_webdriver"].get<std::string>()).trimmed();
        while (loaded.remote_webdriver.endsWith(QLatin1Char('/'))) loaded.remote_webdriver.chop(1);
    }
    loaded.publish_workers = positive_member(settings, "publish_workers", kDefaultWorkers);
    loaded.remote_queue_wait_seconds =
        positive_member(settings, "remote_queue_wait_seconds", kDefaultQueueWaitSeconds);
    loaded.ledger_keep_days = positive_member(settings, "ledger_keep_days", kDefaultLedgerKeepDays);
    return loaded;
}

}  // namespace core

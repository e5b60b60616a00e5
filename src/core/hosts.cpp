#include "hosts.h"

#include <QFile>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "error.h"
#include "paths.h"

namespace hosts {

namespace {

std::mutex lock;
std::optional<nlohmann::json> table;

const nlohmann::json& loaded_table() {
    if (!table) {
        QFile file(config::user_path(QStringLiteral("hosts.json")));
        if (!file.open(QIODevice::ReadOnly))
            throw core::Error("cannot read " + file.fileName().toStdString());
        table = nlohmann::json::parse(file.readAll().toStdString());
    }
    return *table;
}

}  // namespace

QString base(const QString& key) {
    std::lock_guard guard(lock);
    const nlohmann::json& hosts = loaded_table();
    auto found = hosts.find(key.toStdString());
    if (found == hosts.end() || !found->is_string())
        throw core::Error("no address set for " + key.toStdString());
    QString value = QString::fromStdString(found->get<std::string>());
    while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    return value;
}

QString url(const QString& key, const QString& path) {
    return base(key) + path;
}

void reload() {
    std::lock_guard guard(lock);
    table.reset();
}

}  // namespace hosts

/*
 * Reads the delivered host table and keeps just the entries whose key starts with "domain_", then
 * lays the caller's entries over them.
 */
#include "site_domains.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "app_dir.h"

namespace test_support {

std::map<QString, QString> delivered_domains(const std::map<QString, QString>& overrides) {
    QFile delivered(source_dir() + QStringLiteral("/static/hosts.json"));
    delivered.open(QIODevice::ReadOnly);
    const nlohmann::json hosts = nlohmann::json::parse(delivered.readAll().toStdString());
    std::map<QString, QString> domains;
    for (const auto& [key, value] : hosts.items())
        if (key.starts_with("domain_"))
            domains[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
    // Applied last so that they win over delivered texts; their keys are not filtered, so one
    // without the prefix is added as well.
    for (const auto& [key, value] : overrides) domains[key] = value;
    return domains;
}

}  // namespace test_support

/*
 * Looks up site base addresses in a JSON table that is read from disk on the first lookup and then
 * kept in memory. A lookup takes the lock, loads the table if there is none, and reports a bad
 * file or a missing key through refuse. Edits to the file show only after reload has dropped the
 * table.
 */
#include "hosts.h"

#include <QFile>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "paths.h"

namespace hosts {

namespace {

std::mutex lock;
std::optional<nlohmann::json> table;

QString file_path() {
    return locations::user_path(QStringLiteral("hosts.json"));
}

[[noreturn]] void refuse(const QString& why) {
    throw HostsError(
        (QStringLiteral("站点地址设置文件 ") + file_path() + QStringLiteral(" ") + why).toStdString());
}

// Line and column (from 1) of the byte at `offset` (from 1, as the parser counts).
std::pair<int, int> position_of(const QByteArray& text, std::size_t offset) {
    const QByteArray before = text.left(static_cast<qsizetype>(offset) - 1);
    const qsizetype line_start = before.lastIndexOf('\n') + 1;
    return {int(before.count('\n')) + 1, int(QString::fromUtf8(before.mid(line_start)).size()) + 1};
}

// The caller must hold the lock for as long as it uses the returned reference, since reload
// destroys the table.
const nlohmann::json& loaded_table() {
    if (table) return *table;
    QFile file(file_path());
    if (!file.open(QIODevice::ReadOnly)) refuse(QStringLiteral("无法读取：") + file.errorString());
    const QByteArray text = file.readAll();
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::parse_error& error) {
        const auto [line, column] = position_of(text, error.byte);
        refuse(QStringLiteral("第%1行第%2列格式有误").arg(line).arg(column));
    }
    if (!parsed.is_object()) refuse(QStringLiteral("应是一个 JSON 对象"));
    // Stored only after the checks have passed, so a rejected file is read again at the next
    // lookup.
    table = std::move(parsed);
    return *table;
}

}  // namespace

QString base(const QString& key) {
    std::lock_guard guard(lock);
    const nlohmann::json& hosts = loaded_table();
    auto found = hosts.find(key.toStdString());
    if (found == hosts.end() || !found->is_string()) refuse(QStringLiteral("中没有 %1 的地址").arg(key));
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

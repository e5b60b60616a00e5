#include "cookie_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "ascii_json.h"
#include "core/config.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/platform.h"

namespace browser {

QString cookie_file_prefix(const QString& tag) {
    static const std::map<QString, QString> prefixes = {
        {QStringLiteral("toutiao"), QStringLiteral("toutiao_")},
        {QStringLiteral("iqiyi"), QStringLiteral("iqiyi_")},
        {QStringLiteral("bilibili"), QStringLiteral("bilibili_")},
        {QStringLiteral("sohu"), QStringLiteral("sohu_")},
        {QStringLiteral("qq_om"), QStringLiteral("qqom_")},
        {QStringLiteral("douyin"), QStringLiteral("douyin_")},
        {QStringLiteral("kuaishou"), QStringLiteral("kuaishou_")},
        {QStringLiteral("xhs"), QStringLiteral("xhs_")},
        {QStringLiteral("weibo"), QStringLiteral("weibo_")},
        {QStringLiteral("eastday"), QStringLiteral("eastday_")},
        {QStringLiteral("yidian"), QStringLiteral("yidian_")},
        {QStringLiteral("qutoutiao"), QStringLiteral("qutoutiao_")},
    };
    auto found = prefixes.find(tag);
    if (found == prefixes.end()) throw core::Error("no cookie file prefix for platform " + tag.toStdString());
    return found->second;
}

QString cookie_file_path(const QString& tag, qint64 account_id) {
    return config::static_path(QStringLiteral("cookies/") + cookie_file_prefix(tag) +
                               QString::number(account_id) + QStringLiteral(".cookie"));
}

QByteArray cookie_file_text(const Json& cookies) {
    return ascii_json(cookies);
}

void save_cookie_file(const QString& path, const Json& cookies) {
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) throw core::Error("cannot create the cookie folder " + folder.toStdString());
    files::save_to_file(path, platform::protect(cookie_file_text(cookies)));
}

std::optional<Json> read_cookie_file(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error("cannot read the cookie file " + path.toStdString());
    const QByteArray stored = file.readAll();
    if (stored.isEmpty()) return std::nullopt;
    QByteArray plain;
    try {
        plain = platform::unprotect(stored);
    } catch (const core::Error& failure) {
        logger::warning_exception(failure,
                                  QStringLiteral("cookie file ignored, it cannot be opened: ") + path);
        return std::nullopt;
    }
    if (plain.isEmpty()) return std::nullopt;
    Json cookies = Json::parse(QString::fromUtf8(plain).toStdString(), nullptr, false);
    if (cookies.is_discarded()) throw core::Error("cookie file is not JSON: " + path.toStdString());
    return cookies;
}

}  // namespace browser

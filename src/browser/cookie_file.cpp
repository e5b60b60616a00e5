/*
 * Turns a cookie array into protected bytes on disk and back. Saving runs the JSON through
 * ascii_json and os::protect; reading undoes this with os::unprotect and a parse. A file that is
 * missing, empty or cannot be unprotected reads as nothing, while one that cannot be opened or
 * holds something other than JSON throws.
 */
#include "cookie_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ascii_json.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/os.h"
#include "core/paths.h"

namespace browser {

QString cookie_file_path(const QString& prefix, qint64 account_id) {
    // Without a prefix every platform's files of one account would be the same file.
    if (prefix.isEmpty()) throw core::Error("a cookie file needs its platform's prefix");
    // Prefix "toutiao_" and account 42 give cookies/toutiao_42.cookie; the id follows directly, so
    // the prefix brings its own separator.
    return locations::user_path(QStringLiteral("cookies/") + prefix + QString::number(account_id) +
                             QStringLiteral(".cookie"));
}

QByteArray cookie_file_text(const Json& cookies) {
    return ascii_json(cookies);
}

void save_cookie_file(const QString& path, const Json& cookies) {
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder already exists, so this can run before each save.
    if (!QDir().mkpath(folder)) throw core::Error("cannot create the cookie folder " + folder.toStdString());
    files::save_to_file(path, os::protect(cookie_file_text(cookies)));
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
        plain = os::unprotect(stored);
    } catch (const core::Error& failure) {
        logger::warning_exception(failure,
                                  QStringLiteral("cookie file ignored, it cannot be opened: ") + path);
        return std::nullopt;
    }
    if (plain.isEmpty()) return std::nullopt;
    // With its last argument false, parse returns a discarded value instead of throwing, so the
    // caller gets a core::Error that names the file.
    Json cookies = Json::parse(QString::fromUtf8(plain).toStdString(), nullptr, false);
    if (cookies.is_discarded()) throw core::Error("cookie file is not JSON: " + path.toStdString());
    return cookies;
}

}  // namespace browser

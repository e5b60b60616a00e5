/*
 * Keeps a picture and the page source of a failed item in a private folder and holds that folder
 * within an age and size limit. Saving runs in a fixed order: pruning, which also refuses a linked
 * folder, then creating the folder, masking the password fields, and capturing. The two captures
 * are independent, so one can fail and the other still be kept. Failures of the browser steps
 * become text in the returned description instead of exceptions.
 */
#include "failure_evidence.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/console.h"
#include "core/log.h"
#include "core/paths.h"

namespace platforms {

namespace {

QString evidence_folder() {
    return locations::user_path(QStringLiteral("log/failures"));
}

// The names save_failure_evidence gives: "<tag>_<account id>_<yyyyMMdd_HHmmss_zzz>.png" or ".html".
// Nothing else in the folder is ours to remove.
bool evidence_name(const QString& name) {
    // The anchors demand a match of the whole name, and the optional minus admits a negative
    // account id.
    static const QRegularExpression kName(
        QStringLiteral(R"(^[a-z0-9_]+_-?\d+_\d{8}_\d{6}_\d{3}\.(png|html)$)"));
    return kName.match(name).hasMatch();
}

// A folder replaced by a link would lead the pruning, and the private files, into some other folder.
bool folder_is_link(const QString& folder) {
    if (!QFileInfo(folder).isSymLink()) return false;
    print_console(QStringLiteral("失败截图文件夹是一个链接，不在其中保存或清理文件：%1").arg(folder));
    return true;
}

// A logged-in page's source and picture are as private as its cookies: owner only, folder and files.
QString private_folder() {
    const QString folder = evidence_folder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Permissions are narrowed after opening but before the first byte is written, so the content
    // is not exposed under wider default rights. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(content) != content.size())
        return QStringLiteral("cannot be written to ") + path;
    return path;
}

// A login page may still hold the typed password: its fields are overwritten, attribute and value, before
// anything of the page is kept.
const QString kMaskPasswordsScript = QStringLiteral(
    "document.querySelectorAll('input[type=password]').forEach(function (field) {"
    "field.value = '********'; if (field.hasAttribute('value')) field.setAttribute('value', '********'); "
    "});");

// Returns the path on success, otherwise a text saying why; the capture runs inside the try, so
// its errors end up in that text too.
template <typename Capture>
QString capture_into(const QString& path, Capture capture) {
    try {
        return write_file(path, capture());
    } catch (const std::exception& failure) {
        return QStringLiteral("unavailable (") + QString::fromStdString(failure.what()) + QLatin1Char(')');
    }
}

}  // namespace

FailureEvidence save_failure_evidence(browser::WebDriver& driver, const QString& tag, qint64 account_id) {
    // Pruning comes before the new files are written, so they count towards the size limit only at
    // the next pruning.
    if (!prune_failure_evidence())
        return {QStringLiteral("no screenshot or page source: the evidence folder is a symbolic link"), {}};
    const QString stem = private_folder() + QLatin1Char('/') + tag + QLatin1Char('_') +
                         QString::number(account_id) + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    try {
        driver.execute_script(kMaskPasswordsScript);
    } catch (const std::exception& failure) {
        return {QStringLiteral("no screenshot or page source: password fields not masked (") +
                    QString::fromStdString(failure.what()) + QLatin1Char(')'),
                {}};
    }
    const QString picture_path = stem + QStringLiteral(".png");
    const QString screenshot = capture_into(picture_path, [&] { return driver.screenshot_png(); });
    const QString source =
        capture_into(stem + QStringLiteral(".html"), [&] { return driver.page_source().toUtf8(); });
    // Only a successful write returns the path itself, so this comparison tells a kept picture
    // from a reason text.
    return {QStringLiteral("screenshot: ") + screenshot + QStringLiteral("; page source: ") + source,
            screenshot == picture_path ? picture_path : QString()};
}

bool prune_failure_evidence(int keep_days, qint64 max_bytes) {
    const QString folder = evidence_folder();
    if (folder_is_link(folder)) return false;
    // Time order is newest first, so Reversed puts the oldest in front, as the loop below needs.
    QFileInfoList oldest_first = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                            QDir::Time | QDir::Reversed);
    oldest_first.removeIf([](const QFileInfo& file) { return !evidence_name(file.fileName()); });
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-keep_days);
    qint64 total = 0;
    for (const QFileInfo& file : oldest_first) total += file.size();
    for (const QFileInfo& file : oldest_first) {
        // Once a file is young enough and the total fits, all later files are younger still, so
        // the loop can stop. With a 500 MB limit and 620 MB of recent files, removing the oldest
        // of 100 MB and 50 MB leaves 520, then 470, and ends there.
        if (file.lastModified() >= cutoff && total <= max_bytes) break;
        // A file that cannot be removed still counts, so the next oldest may go in its place.
        if (QFile::remove(file.absoluteFilePath())) total -= file.size();
    }
    return true;
}

}  // namespace platforms

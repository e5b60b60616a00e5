// Memory and time of sending a 1 GiB file to a remote browser on a Selenium Grid, against curl sending the
// same request body from a file to the same Grid, in the same run, after a warm-up upload. Memory is this
// process's peak resident size; the Grid holds the whole upload itself, so wall time is mostly the Grid's.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "browser/web_driver.h"
#include "browser/webdriver_factory.h"
#include "browser/zip_upload_body.h"
#include "support/selenium_grid.h"

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;
constexpr qint64 kPiece = 1 << 20;

// Peak resident memory of this process so far, in MiB.
double peak_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void make_file(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray piece(kPiece, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (qint64 written = 0; written < size; written += kPiece) {
        random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        file.write(piece);
    }
}

// The request body our upload sends, written out for curl.
void write_body(const QString& source, const QString& path) {
    browser::ZipUploadBody body(source);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray piece(kPiece, Qt::Uninitialized);
    while (const size_t got = body.read(piece.data(), piece.size())) file.write(piece.constData(), got);
}

struct Run {
    double wall = 0;
    double cpu = 0;
};

Run ours(browser::WebDriver& driver, const QString& video) {
    const double cpu = cpu_seconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    driver.upload_path(video);
    return {timer.elapsed() / 1000.0, cpu_seconds(RUSAGE_SELF) - cpu};
}

Run curl_upload(const QString& body, const QString& address) {
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    const double cpu = cpu_seconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                QStringLiteral("Content-Type: application/json; charset=utf-8"), QStringLiteral("-H"),
                QStringLiteral("Expect:"), QStringLiteral("-T"), body, address});
    curl.waitForFinished(-1);
    return {timer.elapsed() / 1000.0, cpu_seconds(RUSAGE_CHILDREN) - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test_support::SeleniumGrid grid;
    if (!grid.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(grid.failure()));
        return 1;
    }
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("video.mp4"));
    const QString body = dir.filePath(QStringLiteral("body.json"));
    browser::WebDriver driver(browser::RemoteEnd{grid.base().toStdString()}, browser::browser_options(true));
    const QString address =
        grid.base() + QStringLiteral("/session/") + grid.sessions().value(0) + QStringLiteral("/se/file");

    std::puts("making a 1 GiB file...");
    make_file(video, kFileSize);
    write_body(video, body);
    // The Grid's Java grows its heap and compiles its hot paths on the first large upload: a curl run takes
    // that cost, then each side runs once more in turn.
    std::puts("warming the Grid up with one upload...");
    curl_upload(body, address);
    const double idle = peak_mib();
    const Run mine = ours(driver, video);
    const double peak = peak_mib();
    const Run reference = curl_upload(body, address);
    std::printf("ours: %.1f s wall, %.1f s CPU; peak memory %.1f MiB, idle %.1f MiB\n", mine.wall, mine.cpu,
                peak, idle);
    std::printf("curl -T of the same body from a file: %.1f s wall, %.1f s CPU\n", reference.wall,
                reference.cpu);
    std::printf("ours / curl: wall %.2f x, CPU %.2f x; memory above idle %.1f MiB for a %lld MiB file\n",
                mine.wall / reference.wall, mine.cpu / reference.cpu, peak - idle, kFileSize >> 20);
    driver.quit();
    return 0;
}

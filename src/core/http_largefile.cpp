#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "console_bar.h"
#include "content_range.h"
#include "curl_request.h"
#include "error.h"
#include "http.h"

namespace http {

namespace {

constexpr int kBarCells = 50;

void print_progress(core::ConsoleBar& bar, qint64 done, qint64 total) {
    const int cells = total > 0 ? static_cast<int>(kBarCells * done / total) : kBarCells;
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    const QString filled(cells, QChar(0x2588));
    const QString blank(std::max(0, kBarCells - cells), QLatin1Char(' '));
    bar.show(QStringLiteral("[%1%2] %3%").arg(filled, blank).arg(percent));
}

// The size the server announces, read from the headers of a GET whose body is never read.
qint64 remote_size(const QString& url) {
    CurlRequest request(url);
    request.follow_redirects();
    request.set_body_sink([](const char*, std::size_t) { return false; });
    request.perform();
    // An error page has a length too: taking it for the file's would call an empty download complete.
    if (request.status() != 200)
        throw core::Error("HTTP " + std::to_string(request.status()) + " for " + request.url());
    const auto length = request.header("Content-Length");
    if (!length) throw core::Error("no Content-Length in the reply of " + request.url());
    const std::optional<qint64> size = parse_byte_count(*length);
    if (!size) throw core::Error("bad Content-Length \"" + *length + "\" in the reply of " + request.url());
    return *size;
}

// Writes each block of the reply of the Range request as it arrives, unbuffered, so an interrupted download
// keeps every byte for the next attempt. A 206 reply continues the file; a 200 reply is the whole body (the
// server ignored Range), so the file starts again from it. Nothing past the announced total is written.
class RangeWriter {
  public:
    RangeWriter(CurlRequest& request, const QString& path, qint64 present, qint64 total,
                core::ConsoleBar& bar, const PercentSink& on_percent)
        : request_(request),
          file_(path),
          present_(present),
          running_(present),
          total_(total),
          bar_(bar),
          on_percent_(on_percent) {}

    bool write(const char* data, std::size_t size) {
        if (!file_.isOpen()) open_for_reply();
        const qint64 block = static_cast<qint64>(size);
        const qint64 kept = std::min(block, total_ - running_);
        if (kept > 0) append(data, kept);
        if (kept < block)
            throw core::Error("the reply of " + request_.url() + " is longer than the " +
                              std::to_string(total_) + " bytes announced");
        return true;
    }

    // Throws unless the file reached the announced size; what arrived stays for the next attempt.
    void finish() {
        if (!file_.isOpen()) open_for_reply();
        if (running_ != total_)
            throw core::Error("the reply of " + request_.url() + " ended at byte " +
                              std::to_string(running_) + " of " + std::to_string(total_));
    }

  private:
    void open_for_reply() {
        const long status = request_.status();
        if (status == 206) {
            // It must continue the file exactly where it stops and run to the announced end.
            check_content_range(request_, present_, total_ - 1, total_);
        } else if (status == 200) {
            const std::optional<qint64> length =
                parse_byte_count(request_.header("Content-Length").value_or("-"));
            if (length && *length != total_)
                throw core::Error("the reply of " + request_.url() + " holds " + std::to_string(*length) +
                                  " bytes instead of the " + std::to_string(total_) + " announced");
            running_ = 0;
        } else {
            throw core::Error("HTTP " + std::to_string(status) + " for the range request to " +
                              request_.url());
        }
        const auto mode = status == 206 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file_.open(mode | QIODevice::Unbuffered))
            throw core::Error("cannot open " + file_.fileName().toStdString() + ": " +
                              file_.errorString().toStdString());
    }

    void append(const char* data, qint64 piece) {
        if (file_.write(data, piece) != piece)
            throw core::Error("cannot write " + file_.fileName().toStdString() + ": " +
                              file_.errorString().toStdString());
        running_ += piece;
        // One console update per step of the percentage: a large file must not flood the console pane.
        const int percent = static_cast<int>(100 * running_ / total_);
        if (percent == last_percent_) return;
        last_percent_ = percent;
        print_progress(bar_, running_, total_);
        if (on_percent_) on_percent_(percent);
    }

    CurlRequest& request_;
    QFile file_;
    qint64 present_;
    qint64 running_;
    qint64 total_;
    core::ConsoleBar& bar_;
    const PercentSink& on_percent_;
    int last_percent_ = -1;
};

}  // namespace

void download_largefile(const QString& url, const QString& target_path, const Headers& headers,
                        const PercentSink& on_percent) {
    const qint64 total = remote_size(url);
    const QFileInfo target(target_path);
    const qint64 present = target.exists() ? target.size() : 0;
    if (present > total)
        throw core::Error(target_path.toStdString() + " is larger than the " + std::to_string(total) +
                          " bytes the server announces");
    // Ends its line also when the transfer breaks off, so the next console line starts clean.
    core::ConsoleBar bar;
    if (present == total) {
        // Already complete: nothing is asked for and the file stays as it is.
        print_progress(bar, present, total);
        if (on_percent) on_percent(100);
        return;
    }

    CurlRequest request(url);
    for (const auto& [name, value] : headers) request.add_header(name, value);
    request.add_header("Range", "bytes=" + std::to_string(present) + "-");
    request.follow_redirects();
    request.set_piece_size(kFileBlockBytes);
    RangeWriter writer(request, target_path, present, total, bar, on_percent);
    request.set_body_sink([&writer](const char* data, std::size_t size) { return writer.write(data, size); });
    request.perform();
    writer.finish();
}

}  // namespace http

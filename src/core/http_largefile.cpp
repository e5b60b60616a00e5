#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

#include "curl_request.h"
#include "error.h"
#include "http.h"

namespace http {

namespace {

constexpr long kPieceBytes = 4096;
constexpr int kBarCells = 50;

void print_progress(qint64 done, qint64 total) {
    const int cells = total > 0 ? static_cast<int>(kBarCells * done / total) : kBarCells;
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    std::string filled;
    for (int i = 0; i < cells; ++i) filled += "\u2588";
    const std::string blank(static_cast<std::size_t>(std::max(0, kBarCells - cells)), ' ');
    std::printf("\r[%s%s] %d%%", filled.c_str(), blank.c_str(), percent);
    std::fflush(stdout);
}

void end_progress_line() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The size the server announces, read from the headers of a GET whose body is never read.
qint64 remote_size(const QString& url) {
    CurlRequest request(url);
    request.follow_redirects();
    request.set_body_sink([](const char*, std::size_t) { return false; });
    request.perform();
    const auto length = request.header("Content-Length");
    if (!length) throw core::Error("no Content-Length in the reply of " + request.url());
    qint64 size = -1;
    const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), size);
    if (error != std::errc() || end != length->data() + length->size() || size < 0)
        throw core::Error("bad Content-Length \"" + *length + "\" in the reply of " + request.url());
    return size;
}

// Only a partial reply (206) or the whole body (200) may reach the file.
void check_range_status(const CurlRequest& request) {
    const long status = request.status();
    if (status != 200 && status != 206)
        throw core::Error("HTTP " + std::to_string(status) + " for the range request to " + request.url());
}

// Appends the reply of the Range request piece by piece. A 206 reply continues the file; a 200 reply is the
// whole body (the server ignored Range), so the file starts again from it; any other reply writes nothing.
class RangeWriter {
  public:
    RangeWriter(CurlRequest& request, const QString& path, qint64 present, qint64 total)
        : request_(request), file_(path), running_(present), total_(total) {}

    bool write(const char* data, std::size_t size) {
        if (!file_.isOpen()) open_for_reply();
        for (std::size_t offset = 0; offset < size; offset += kPieceBytes) {
            const auto piece = static_cast<qint64>(std::min<std::size_t>(kPieceBytes, size - offset));
            if (file_.write(data + offset, piece) != piece || !file_.flush())
                throw core::Error("cannot write " + file_.fileName().toStdString() + ": " +
                                  file_.errorString().toStdString());
            running_ += piece;
            print_progress(running_, total_);
            printed_ = true;
        }
        return true;
    }

    bool printed() const { return printed_; }

  private:
    void open_for_reply() {
        check_range_status(request_);
        const long status = request_.status();
        if (status == 200) running_ = 0;
        const auto mode = status == 206 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file_.open(mode))
            throw core::Error("cannot open " + file_.fileName().toStdString() + ": " +
                              file_.errorString().toStdString());
    }

    CurlRequest& request_;
    QFile file_;
    qint64 running_;
    qint64 total_;
    bool printed_ = false;
};

}  // namespace

void download_largefile(const QString& url, const QString& target_path, const Headers& headers) {
    const qint64 total = remote_size(url);
    const QFileInfo target(target_path);
    const qint64 present = target.exists() ? target.size() : 0;
    if (present > total)
        throw core::Error(target_path.toStdString() + " is larger than the " + std::to_string(total) +
                          " bytes the server announces");
    if (present == total) {
        // Already complete: nothing is asked for and the file stays as it is.
        print_progress(present, total);
        end_progress_line();
        return;
    }

    CurlRequest request(url);
    for (const auto& [name, value] : headers) request.add_header(name, value);
    request.add_header("Range", "bytes=" + std::to_string(present) + "-");
    request.follow_redirects();
    request.set_piece_size(kPieceBytes);
    RangeWriter writer(request, target_path, present, total);
    request.set_body_sink([&writer](const char* data, std::size_t size) { return writer.write(data, size); });
    std::exception_ptr failure;
    try {
        request.perform();
        check_range_status(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // Ends the bar's line, also when the transfer broke off, so the next console line starts clean.
    if (writer.printed()) end_progress_line();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace http

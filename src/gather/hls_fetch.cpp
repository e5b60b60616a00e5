/*
 * Fetches a resource over HTTP, either whole into memory or piece by piece into a file. For a
 * file, the request passes each piece to a RangedWriter, which checks the reply, cuts out the
 * wanted range, runs it through the filter and writes it to a ".part" file. finish() must follow
 * perform(), since only there are an empty reply and a short range noticed and the filter's last
 * bytes written. The final name is given after that.
 */
#include "hls_fetch.h"

#include <QFile>
#include <algorithm>

#include "core/content_range.h"
#include "core/curl_request.h"
#include "core/error.h"

namespace gather {

namespace {

constexpr long kPieceBytes = 64 * 1024;

void add_headers(http::CurlRequest& request, const http::Headers& headers) {
    for (const auto& [name, value] : headers) request.add_header(name, value);
}

// Accepts 200 alone, or also 206 when a range was asked for; a partial reply to a request for the
// whole resource is an error.
void check_status(const http::CurlRequest& request, bool partial_allowed) {
    const long status = request.status();
    if (status == 200 || (partial_allowed && status == 206)) return;
    throw core::Error("HTTP " + std::to_string(status) + " from " + request.url());
}

// Writes the wanted part of a reply: all of it, or for a range the slice a server sent whole (200) or as
// asked (206).
class RangedWriter {
  public:
    RangedWriter(http::CurlRequest& request, QFile& file, const std::optional<ByteRange>& range,
                 const ByteFilter& filter)
        : request_(request), file_(file), range_(range), filter_(filter) {}

    bool write(const char* data, std::size_t size) {
        if (!started_) {
            // Checked at the first piece, before anything is written, so the body of an error page
            // never gets into the file.
            check_status(request_, range_.has_value());
            whole_reply_ = request_.status() == 200;
            // A server that answers another slice (from byte 0, say) would fill the segment with wrong bytes.
            if (range_ && !whole_reply_)
                http::check_content_range(request_, range_->offset, range_->offset + range_->length - 1);
            started_ = true;
        }
        received_ += static_cast<qint64>(size);
        qint64 begin = 0;
        qint64 end = static_cast<qint64>(size);
        if (range_) {
            // Position of this piece inside the resource.
            const qint64 at = whole_reply_ ? position_ : range_->offset + position_;
            // For offset 1000 and length 500 in a whole reply with pieces of 600 bytes: the first
            // piece (at 0) gives begin = end = 600 and keeps nothing, the second (at 600) keeps
            // 400 to 600, the third (at 1200) keeps 0 to 300. That makes 500, and write() returns
            // false. In a 206 reply begin is 0, and bytes past the range are cut off.
            begin = std::clamp<qint64>(range_->offset - at, 0, end);
            end = std::clamp<qint64>(range_->offset + range_->length - at, begin, end);
        }
        position_ += static_cast<qint64>(size);
        if (end > begin) put(data + begin, static_cast<std::size_t>(end - begin));
        kept_ += end - begin;
        // A server that sends the whole resource is left once the range is complete.
        return !range_ || kept_ < range_->length;
    }

    void finish() {
        // A reply with no body never calls write(), so its status is still unchecked here.
        if (!started_) check_status(request_, range_.has_value());
        if (range_ && kept_ != range_->length)
            throw core::Error("short range from " + request_.url() + ": " + std::to_string(kept_) + " of " +
                              std::to_string(range_->length) + " bytes");
        // Comes after the length check, so the filter is not told that a short range is complete.
        // What it returns here, such as a last decrypted block, still belongs to the file.
        if (filter_) write_out(filter_(nullptr, 0, true));
    }

    qint64 received() const { return received_; }

  private:
    void put(const char* data, std::size_t size) {
        if (filter_)
            write_out(filter_(data, size, false));
        else
            write_out(std::string_view(data, size));
    }

    void write_out(std::string_view bytes) {
        if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            throw core::Error("cannot write " + file_.fileName().toStdString() + ": " +
                              file_.errorString().toStdString());
    }

    http::CurlRequest& request_;
    QFile& file_;
    // References to the caller's range and filter, which must outlive the writer; in
    // fetch_to_file() they are its own parameters.
    const std::optional<ByteRange>& range_;
    const ByteFilter& filter_;
    bool started_ = false;
    bool whole_reply_ = false;
    qint64 position_ = 0;
    // Counted before the filter, so a decryptor that changes the size does not disturb the
    // comparison with the range length.
    qint64 kept_ = 0;
    qint64 received_ = 0;
};

}  // namespace

std::string fetch_bytes(const QString& url, const http::Headers& headers) {
    http::CurlRequest request(url);
    add_headers(request, headers);
    request.follow_redirects();
    request.perform();
    check_status(request, false);
    return request.body();
}

qint64 fetch_to_file(const QString& url, const QString& path, const http::Headers& headers,
                     const std::optional<ByteRange>& range, const ByteFilter& filter) {
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::Error("cannot write " + part.toStdString() + ": " + file.errorString().toStdString());
    http::CurlRequest request(url);
    add_headers(request, headers);
    // The last byte in a Range header is inclusive: offset 1000 and length 500 ask for
    // "bytes=1000-1499".
    if (range)
        request.add_header("Range", "bytes=" + std::to_string(range->offset) + "-" +
                                        std::to_string(range->offset + range->length - 1));
    request.follow_redirects();
    request.set_piece_size(kPieceBytes);
    RangedWriter writer(request, file, range, filter);
    request.set_body_sink([&writer](const char* data, std::size_t size) { return writer.write(data, size); });
    request.perform();
    writer.finish();
    // QFile buffers its writes, so a full disk may show only here; the check has to come before
    // the rename.
    if (!file.flush())
        throw core::Error("cannot write " + part.toStdString() + ": " + file.errorString().toStdString());
    file.close();
    // QFile::rename does not replace an existing file, so the old one has to go first. An
    // exception before this point leaves it untouched.
    QFile::remove(path);
    if (!QFile::rename(part, path))
        throw core::Error("cannot rename " + part.toStdString() + " to " + path.toStdString());
    // Counts all bytes passed to the writer, including those outside the range, so it can exceed
    // the size of the file.
    return writer.received();
}

}  // namespace gather

#pragma once

#include <curl/curl.h>

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// Limits every transfer carries so that no worker waits forever on a dead peer.
inline constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than this many bytes per second for kStallSeconds is aborted.
inline constexpr long kStallBytesPerSecond = 1;
inline constexpr long kStallSeconds = 60;
// A body kept in memory (a page, a JSON reply, a playlist, a key) may hold this much; past it the transfer
// fails: a bigger one is a hostile or broken server.
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;
// A download to a file reads the socket and writes the file in blocks of this size: large enough that
// system calls cost little next to the copy, small enough that memory stays flat.
inline constexpr long kFileBlockBytes = 512 * 1024;

// One libcurl easy handle for one request: TLS verified, http and https only, no signals.
class CurlRequest {
  public:
    // Receives each piece of the reply body; returning false ends the transfer without an error.
    using BodySink = std::function<bool(const char* data, std::size_t size)>;

    explicit CurlRequest(const QString& url);
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    // "Name: value" lines; an empty value is sent as an empty header, not dropped.
    void add_header(const std::string& name, const std::string& value);
    // Suppresses a header libcurl would add by itself (Content-Type, Expect).
    void suppress_header(const std::string& name);
    void follow_redirects();
    void accept_compressed();
    void set_post_body(std::string body);
    void set_head();
    // Without a sink the whole body, up to kMaxBodyBytes, is kept and returned by body().
    void set_body_sink(BodySink sink);
    void set_piece_size(long bytes);

    // Runs the transfer; throws core::Error on a transport failure or a kept body past kMaxBodyBytes.
    void perform();

    long status() const;
    // A header of the last reply received (after redirects), if it carried one.
    std::optional<std::string> header(const char* name) const;
    const std::string& body() const { return body_; }
    const std::string& url() const { return url_; }

  private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

    CURL* handle_;
    curl_slist* header_list_ = nullptr;
    std::vector<std::string> header_lines_;
    std::string url_;
    std::string post_body_;
    std::string body_;
    BodySink sink_;
    bool stopped_by_sink_ = false;
    std::exception_ptr sink_error_;
    char error_[CURL_ERROR_SIZE] = {};
};

// Non-ASCII bytes and blanks of an address percent-encoded as a browser sends them.
std::string encode_url(const QString& url);

}  // namespace http

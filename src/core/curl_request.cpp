/*
 * Wraps one libcurl transfer. Options go to the handle as they are set, while header lines are
 * collected until perform() passes them on and runs the request. Reply bytes reach on_body(),
 * which appends them to body_ or gives them to the sink; an error there is stored and thrown by
 * perform() once libcurl has returned. libcurl keeps raw pointers to this object and its buffers,
 * so both must stay in place until the transfer ends.
 */
#include "curl_request.h"

#include <curl/header.h>

#include <mutex>

#include "error.h"

namespace http {

namespace {

// Done explicitly and once, because leaving it to curl_easy_init is not thread-safe in every
// libcurl build.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string encode_url(const QString& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char byte : url.toUtf8()) {
        // Percent signs and reserved characters pass unchanged, so an encoded address is not
        // encoded twice. A blank becomes %20, and "é" becomes %C3%A9.
        if (byte >= 0x80 || byte == ' ') {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        } else {
            encoded += static_cast<char>(byte);
        }
    }
    return encoded;
}

CurlRequest::CurlRequest(const QString& url) : url_(encode_url(url)) {
    global_init_once();
    handle_ = curl_easy_init();
    if (!handle_) throw core::Error("cannot create an HTTP handle");
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    // Without this, libcurl may use signals for name lookup time-outs, which is dangerous with
    // several threads.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // These two end a stalled transfer, not a long one; no total time limit is set.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlRequest::on_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
}

CurlRequest::~CurlRequest() {
    // The handle goes first, since it still refers to the header list.
    curl_easy_cleanup(handle_);
    curl_slist_free_all(header_list_);
}

void CurlRequest::add_header(const std::string& name, const std::string& value) {
    // libcurl drops "Name:" but sends "Name;" as a header with an empty value.
    header_lines_.push_back(value.empty() ? name + ";" : name + ": " + value);
}

void CurlRequest::suppress_header(const std::string& name) {
    header_lines_.push_back(name + ":");
}

void CurlRequest::follow_redirects() {
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 30L);
}

void CurlRequest::accept_compressed() {
    curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "");
}

void CurlRequest::set_post_body(std::string body) {
    // libcurl does not copy the body, so the member must keep it alive. The explicit size allows
    // zero bytes inside.
    post_body_ = std::move(body);
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, post_body_.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size()));
}

void CurlRequest::set_head() {
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
}

void CurlRequest::set_body_sink(BodySink sink) {
    sink_ = std::move(sink);
}

void CurlRequest::set_piece_size(long bytes) {
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, bytes);
}

// Meant for one call per object, as header lines are appended to the list on each call. An HTTP
// error such as 404 does not throw; callers look at status().
void CurlRequest::perform() {
    for (const std::string& line : header_lines_) {
        curl_slist* extended = curl_slist_append(header_list_, line.c_str());
        if (!extended) throw core::Error("out of memory building HTTP headers");
        // Replaced only after the check: a failed append returns null and leaves the old list for
        // the destructor to free.
        header_list_ = extended;
    }
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, header_list_);
    const CURLcode code = curl_easy_perform(handle_);
    // Comes before the result code, because a stored exception also shows up as a write error and
    // tells more.
    if (sink_error_) std::rethrow_exception(sink_error_);
    // A sink that returned false ends in a write error too, which counts as success here.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && stopped_by_sink_)) return;
    const std::string reason = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
    throw core::Error("HTTP request to " + url_ + " failed: " + reason);
}

long CurlRequest::status() const {
    long code = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::optional<std::string> CurlRequest::header(const char* name) const {
    curl_header* found = nullptr;
    // Index 0 takes the first header of that name, and -1 the last request of a redirect chain.
    if (curl_easy_header(handle_, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || !found)
        return std::nullopt;
    return std::string(found->value);
}

std::size_t CurlRequest::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<CurlRequest*>(self);
    const std::size_t bytes = size * count;
    if (!request->sink_) {
        // A piece that would pass the limit is refused whole; a body of exactly 8388608 bytes is
        // still kept.
        if (request->body_.size() + bytes <= kMaxBodyBytes) {
            request->body_.append(data, bytes);
            return bytes;
        }
        request->sink_error_ =
            std::make_exception_ptr(core::Error("the reply of " + request->url_ + " is larger than " +
                                                std::to_string(kMaxBodyBytes / (1024 * 1024)) + " MB"));
        return 0;
    }
    // An exception must not cross libcurl's C frames: keep it and raise it again after the transfer.
    try {
        if (request->sink_(data, bytes)) return bytes;
    } catch (...) {
        request->sink_error_ = std::current_exception();
    }
    // Returning less than was received makes libcurl stop. A sink that threw also gets here, but
    // perform() checks sink_error_ first.
    request->stopped_by_sink_ = true;
    return 0;
}

}  // namespace http

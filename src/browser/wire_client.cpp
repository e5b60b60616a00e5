/*
 * Sends a WebDriver command as an HTTP request and returns the "value" member of the JSON reply.
 * The get, post and remove methods only fill in a Request; send does the work on one libcurl
 * handle and sorts the outcome into exceptions. While a transfer runs, libcurl calls collect for
 * the reply and produce for a streamed body, and both leave their trouble in objects that send
 * looks at afterwards. Because the handle is shared by all requests of a client, two threads must
 * not use the same client at once.
 */
#include "wire_client.h"

#include <curl/curl.h>

#include <exception>

#include "webdriver_error.h"
#include "zip_upload_body.h"

namespace browser {

namespace {

constexpr long kConnectSeconds = 20;
// A streamed upload fails only when it stalls this long.
constexpr long kStallSeconds = 120;
// A screenshot or a page's source fits well inside; more is a broken or hostile remote end.
constexpr size_t kMaxReplyBytes = 16 * 1024 * 1024;

// too_large lets send tell a reply cut off by collect from a broken connection; libcurl reports
// both as a failed transfer.
struct Reply {
    std::string text;
    bool too_large = false;
};

// libcurl hands over the reply in pieces, so this may run many times for one request.
size_t collect(char* data, size_t size, size_t count, void* sink) {
    auto* reply = static_cast<Reply*>(sink);
    // Checked before appending, so the text never exceeds 16 * 1024 * 1024 = 16777216 bytes; a
    // reply of exactly that size still passes.
    if (reply->text.size() + size * count > kMaxReplyBytes) {
        reply->too_large = true;
        // Taking fewer bytes than were offered makes libcurl stop the transfer.
        return 0;
    }
    reply->text.append(data, size * count);
    return size * count;
}

struct Streaming {
    ZipUploadBody* body;
    std::exception_ptr failure;
};

size_t produce(char* into, size_t size, size_t count, void* source) {
    auto* streaming = static_cast<Streaming*>(source);
    try {
        // libcurl takes a result of 0 as the end of the body.
        return streaming->body->read(into, size * count);
    } catch (...) {
        // An exception must not cross libcurl; it is thrown again once the transfer has stopped.
        streaming->failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

}  // namespace

// Keeps the header list together with the handle, because libcurl does not copy the list and needs
// it during each transfer.
struct WireClient::Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(
        // No "Expect: 100-continue" round trip before a large body.
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"), "Expect:");
    ~Handle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
};

// Borrows everything it points to, so it must not outlive the call to send. At most one of text
// and stream is set; with neither, the request has no body.
struct WireClient::Request {
    const char* method;
    const std::string& path;
    const std::string* text = nullptr;
    ZipUploadBody* stream = nullptr;
    long timeout_seconds = kDefaultTimeoutSeconds;
};

WireClient::WireClient(std::string base_url)
    : base_url_(std::move(base_url)), handle_(std::make_unique<Handle>()) {
    if (!handle_->curl) throw WebDriverError("cannot create an HTTP handle for WebDriver");
}

// Defined below Handle because unique_ptr needs the complete type to delete it.
WireClient::~WireClient() = default;

Json WireClient::get(const std::string& path) {
    return send({"GET", path});
}

Json WireClient::post(const std::string& path, const Json& body) {
    return post(path, body, kDefaultTimeoutSeconds);
}

Json WireClient::post(const std::string& path, const Json& body, long timeout_seconds) {
    // Has to live until send returns: CURLOPT_POSTFIELDS keeps only the pointer.
    const std::string text = body.dump();
    return send({"POST", path, &text, nullptr, timeout_seconds});
}

Json WireClient::post(const std::string& path, ZipUploadBody& body) {
    // To libcurl a time limit of 0 means none, so a large file may take as long as it needs; the
    // stall limit set in send applies instead.
    return send({"POST", path, nullptr, &body, 0});
}

Json WireClient::remove(const std::string& path) {
    return send({"DELETE", path});
}

Json WireClient::remove(const std::string& path, long timeout_seconds) {
    return send({"DELETE", path, nullptr, nullptr, timeout_seconds});
}

Json WireClient::send(const Request& request) {
    CURL* curl = handle_->curl;
    // Every request starts from plain settings; the connection itself is kept.
    curl_easy_reset(curl);
    const std::string url = base_url_ + request.path;
    Reply reply;
    Streaming streaming{request.stream, nullptr};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Changes only the method name in the request; whether a body is sent depends on the options
    // set below.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
    if (request.text) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.text->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.text->size()));
    } else if (request.stream) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, produce);
        curl_easy_setopt(curl, CURLOPT_READDATA, &streaming);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.stream->size()));
        // Less than 1 byte a second for kStallSeconds ends the upload with
        // CURLE_OPERATION_TIMEDOUT, the same code as an overall time-out.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // "*" matches every host, so proxy settings from the environment are passed over and requests
    // go straight to the end.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
    // Connecting also counts towards the overall limit, so a request limited to 3 seconds gives up
    // before these 20 are reached.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    const CURLcode result = curl_easy_perform(curl);
    // Looked at before the curl result, which would only say that the transfer was aborted and
    // hide the real cause. The size check comes before it for the same reason.
    if (streaming.failure) std::rethrow_exception(streaming.failure);
    const std::string what = std::string(request.method) + " " + request.path;
    if (reply.too_large)
        throw WebDriverError("the reply of " + base_url_ + " to " + what + " is larger than " +
                             std::to_string(kMaxReplyBytes / (1024 * 1024)) + " MB");
    long sent = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
    // A time-out before the request went out is an end that cannot be reached, not a slow reply.
    if (result == CURLE_OPERATION_TIMEDOUT && sent > 0)
        throw ReplyTimeoutError("no reply from " + base_url_ + " in time: " + what);
    // Covers refused and dropped connections as well as a time-out with nothing sent yet.
    if (result != CURLE_OK)
        throw ConnectionError(base_url_ + " cannot be reached: " + what + ": " + curl_easy_strerror(result));
    Json parsed = Json::parse(reply.text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw WebDriverError("no JSON reply from " + base_url_ + " for " + what);
    // A reply without "value" gives null, the same as a command that has no result.
    Json value = parsed.value("value", Json());
    // Errors are recognised by the body alone: libcurl returns CURLE_OK for an HTTP error status
    // too, and the status is not asked for here.
    if (value.is_object() && value.contains("error"))
        throw_webdriver_error(value["error"].get<std::string>(), value.value("message", std::string()));
    return value;
}

}  // namespace browser

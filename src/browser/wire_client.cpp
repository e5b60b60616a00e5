#include "wire_client.h"

#include <curl/curl.h>

#include "webdriver_error.h"

namespace browser {

namespace {

// Longer than chromedriver's own page-load limit of 300 s, so its time-out arrives first.
constexpr long kRequestTimeoutSeconds = 330;

size_t collect(char* data, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

}  // namespace

struct WireClient::Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    ~Handle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
};

WireClient::WireClient(std::string base_url)
    : base_url_(std::move(base_url)), handle_(std::make_unique<Handle>()) {
    if (!handle_->curl) throw WebDriverError("cannot create an HTTP handle for chromedriver");
}

WireClient::~WireClient() = default;

Json WireClient::get(const std::string& path) {
    return send("GET", path, nullptr);
}

Json WireClient::post(const std::string& path, const Json& body) {
    const std::string text = body.dump();
    return send("POST", path, &text);
}

Json WireClient::remove(const std::string& path) {
    return send("DELETE", path, nullptr);
}

Json WireClient::send(const char* method, const std::string& path, const std::string* body) {
    CURL* curl = handle_->curl;
    const std::string url = base_url_ + path;
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK)
        throw WebDriverError(std::string("chromedriver cannot be reached: ") + method + " " + path + ": " +
                             curl_easy_strerror(result));
    Json parsed = Json::parse(reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw WebDriverError(std::string("chromedriver gave no JSON for ") + method + " " + path);
    Json value = parsed.value("value", Json());
    if (value.is_object() && value.contains("error"))
        throw_webdriver_error(value["error"].get<std::string>(), value.value("message", std::string()));
    return value;
}

}  // namespace browser

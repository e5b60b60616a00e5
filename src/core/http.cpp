/*
 * Runs single HTTP exchanges, each on its own CurlRequest that is configured first, performed once
 * and then read. Text and JSON fetches share one GET path and decode the reply as UTF-8, while a
 * POST reply goes through decode_reply because its charset may differ. GET and POST add a browser
 * identification when the caller gave none; downloads and the HEAD lookup add only the caller's
 * headers. Failures surface as exceptions, except in get_real_location, which falls back to its
 * input.
 */
#include "http.h"

#include <curl/curl.h>

#include <QTemporaryFile>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "constants.h"
#include "curl_request.h"
#include "error.h"
#include "http_decode.h"

namespace http {

namespace {

const std::string kPostUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.110 "
    "Safari/537.36";

// HTTP header names ignore case but the keys of Headers do not, so a caller's "user-agent" has to
// count as "User-Agent" here. The unsigned char parameters keep bytes above 127 valid for tolower.
bool same_name(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool has_header(const Headers& headers, const std::string& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return same_name(entry.first, name); });
}

void add_headers(CurlRequest& request, const Headers& headers) {
    for (const auto& [name, value] : headers) request.add_header(name, value);
}

// The caller's headers, with a browser identification when the caller gave none.
void add_headers_with_agent(CurlRequest& request, const Headers& headers, const std::string& agent) {
    add_headers(request, headers);
    if (!has_header(headers, "User-Agent")) request.add_header("User-Agent", agent);
}

// Fields come out in name order because FormFields is a map. Names and values are escaped
// separately, so a separator inside a value survives: a = "1 2" and b = "&" give a=1%202&b=%26.
std::string form_encoded(const FormFields& fields) {
    std::string encoded;
    for (const auto& [name, value] : fields) {
        char* key = curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size()));
        char* text = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        if (!encoded.empty()) encoded += '&';
        encoded += std::string(key ? key : "") + "=" + (text ? text : "");
        curl_free(key);
        curl_free(text);
    }
    return encoded;
}

// Turns the parser's own exception into core::Error and adds the address, so callers handle a
// malformed reply like a transport failure.
nlohmann::json parse_json(const QString& text, const std::string& url) {
    try {
        return nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::parse_error& error) {
        throw core::Error("reply of " + url + " is not JSON: " + error.what());
    }
}

std::string fetch_text_body(const QString& url, const Headers& headers) {
    CurlRequest request(url);
    add_headers_with_agent(request, headers, config::UserAgentPc.toStdString());
    request.follow_redirects();
    request.accept_compressed();
    request.perform();
    return request.body();
}

}  // namespace

QString request_get_text(const QString& url, const Headers& headers) {
    return QString::fromUtf8(fetch_text_body(url, headers));
}

nlohmann::json request_get_json(const QString& url, const Headers& headers) {
    return parse_json(request_get_text(url, headers), url.toStdString());
}

nlohmann::json request_post(const QString& url, const PostBody& body, const Headers& headers) {
    CurlRequest request(url);
    add_headers_with_agent(request, headers, kPostUserAgent);
    // libcurl labels a POST body as application/x-www-form-urlencoded by itself, so the branch for
    // a ready-made body has to suppress that header; merely not adding it would still send the
    // form type.
    if (const auto* fields = std::get_if<FormFields>(&body)) {
        if (!has_header(headers, "Content-Type"))
            request.add_header("Content-Type", "application/x-www-form-urlencoded");
        request.set_post_body(form_encoded(*fields));
    } else {
        // A ready-made body goes out as it is, without a content type the caller did not ask for.
        if (!has_header(headers, "Content-Type")) request.suppress_header("Content-Type");
        request.set_post_body(std::get<std::string>(body));
    }
    // For larger bodies libcurl may send "Expect: 100-continue" and pause for the server's
    // go-ahead; suppressing the header avoids that wait unless the caller asked for it.
    if (!has_header(headers, "Expect")) request.suppress_header("Expect");
    request.follow_redirects();
    request.accept_compressed();
    request.perform();
    return parse_json(decode_reply(request.body(), request.header("Content-Type").value_or("")),
                      request.url());
}

void download_file(const QString& url, const QString& target_path, const Headers& headers) {
    CurlRequest request(url.startsWith(QLatin1String("//")) ? QStringLiteral("http:") + url : url);
    add_headers(request, headers);
    request.follow_redirects();
    request.set_piece_size(kFileBlockBytes);
    // Written beside the target and moved over it at the end, so a broken transfer leaves the old file. The
    // move is a rename without a sync of the whole file first: the file can be fetched again, waiting for
    // the disk cannot be given back.
    QTemporaryFile file(target_path + QStringLiteral(".XXXXXX.part"));
    if (!file.open())
        throw core::Error("cannot write " + target_path.toStdString() + ": " +
                          file.errorString().toStdString());
    request.set_body_sink([&file, &target_path](const char* data, std::size_t size) {
        if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            throw core::Error("cannot write " + target_path.toStdString() + ": " +
                              file.errorString().toStdString());
        return true;
    });
    request.perform();
    // QFile buffers writes, so a full disk may show only here. The check has to come before the
    // rename, or a truncated file could replace the good one.
    if (!file.flush())
        throw core::Error("cannot write " + target_path.toStdString() + ": " +
                          file.errorString().toStdString());
    file.close();
    // rename(2) replaces the old file in one step; QFile::rename would refuse an existing target.
    std::error_code failure;
    // The temporary file lies in the target's folder and so normally on the same file system,
    // which a rename needs. If it fails, auto-removal is still on and the destructor deletes the
    // partial file.
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                            QFile::encodeName(target_path).toStdString(), failure);
    if (failure) throw core::Error("cannot write " + target_path.toStdString() + ": " + failure.message());
    // The temporary name has become the target, so there is nothing left for the destructor to
    // remove.
    file.setAutoRemove(false);
}

QString get_real_location(const QString& url, const Headers& headers) {
    try {
        CurlRequest request(url);
        add_headers(request, headers);
        request.set_head();
        request.perform();
        // Only the first hop is read: if A redirects to B and B to C, the call for A gives B. A
        // reply without Location falls through to the original address.
        if (auto location = request.header("Location")) return QString::fromUtf8(*location);
    } catch (const std::exception&) {
        // The address itself is the best answer when it cannot be resolved.
    }
    return url;
}

}  // namespace http

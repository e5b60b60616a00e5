#pragma once

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>

// HTTP helpers on libcurl: a fresh handle per call, TLS verified, transport failures thrown as core::Error.
namespace http {

using Headers = std::map<std::string, std::string>;
// Form fields, sent form-encoded; or a ready-made body, sent unchanged.
using FormFields = std::map<std::string, std::string>;
using PostBody = std::variant<FormFields, std::string>;
// Told each new whole percent of a download.
using PercentSink = std::function<void(int percent)>;

// GET following redirects; the body decoded as UTF-8 with replacement.
nlohmann::json request_get_json(const QString& url, const Headers& headers = {});
QString request_get_text(const QString& url, const Headers& headers = {});
// POST following redirects; the reply decoded by its charset (or detected) and parsed as JSON.
nlohmann::json request_post(const QString& url, const PostBody& body = FormFields{},
                            const Headers& headers = {});
// The reply body streamed into the file, which is replaced only once the whole body arrived; the status code
// is not looked at. "//host/..." is fetched over http.
void download_file(const QString& url, const QString& target_path, const Headers& headers = {});
// Streamed, resumable download with the console progress bar, one update per percent. A complete target is
// left as it is; a server that ignores Range has its whole body replace the partial file. A reply that does
// not continue the file exactly, runs past the announced size or stops short of it is an error; nothing
// past the announced size is written and what arrived before the error stays for the next attempt.
void download_largefile(const QString& url, const QString& target_path, const Headers& headers = {},
                        const PercentSink& on_percent = {});
// Location of a HEAD reply without following redirects, or the url itself.
QString get_real_location(const QString& url, const Headers& headers = {});

}  // namespace http

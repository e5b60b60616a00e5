/*
 * Serves the files of a folder and lets a test slow down or spoil chosen requests. A handler that
 * runs before routing records the request, waits out a hold and then the delay, and after that
 * tries the faults in a fixed order: 503, cut body, range answered from the start. The first fault
 * that applies answers the request; otherwise it goes on to the mounted folder. The fault settings
 * are kept per path under one lock, which is not held during the waits.
 */
#include "hls_site.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <memory>
#include <thread>

namespace sites {

HlsSite::HlsSite(const QString& folder) : folder_(folder) {
    // The folder has to exist first, because set_mount_point refuses a directory it cannot find.
    QDir().mkpath(folder);
    server().set_mount_point("/", folder.toStdString());
    server().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // The function was copied out under the lock and runs without it, so a held path does not
        // block the others or the setters.
        if (const auto until = held_until(request.path)) until();
        if (delay_ms_ > 0) {
            const int now = ++in_flight_;
            // Raises the maximum without a lock. A failed exchange reloads seen: with now at 3 and
            // another thread having just stored 4, the test 3 > 4 ends the loop.
            for (int seen = max_in_flight_; now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
            --in_flight_;
        }
        std::lock_guard guard(lock_);
        // A path not seen before gets a count of 0 here. While failures are left, a pending cut
        // stays pending.
        if (int& left = failures_[request.path]; left > 0) {
            --left;
            response.status = 503;
            response.set_content("busy", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (cuts_[request.path]) {
            cuts_[request.path] = false;
            QFile file(folder_ + QString::fromStdString(request.path));
            file.open(QIODevice::ReadOnly);
            // The provider runs after this handler has returned, so it shares ownership of the
            // bytes.
            auto bytes = std::make_shared<std::string>(file.readAll().toStdString());
            // The full size is announced but half is written, 500 of 1000 bytes for instance, and
            // returning false then ends the transfer early.
            response.set_content_provider(bytes->size(), "application/octet-stream",
                                          [bytes](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              sink.write(bytes->data(), bytes->size() / 2);
                                              return false;
                                          });
            return httplib::Server::HandlerResponse::Handled;
        }
        if (from_start_[request.path] && !request.ranges.empty()) {
            QFile file(folder_ + QString::fromStdString(request.path));
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            const auto [first, last] = request.ranges.front();
            // Both ends are inclusive: a request for bytes 100-199 has length 100 and is answered
            // as bytes 0-99.
            const qsizetype length = qsizetype(last - first + 1);
            response.status = 206;
            response.set_header("Content-Range",
                                "bytes 0-" + std::to_string(length - 1) + "/" + std::to_string(bytes.size()));
            // Chunked, so that the server library leaves the range of the body alone.
            auto body = std::make_shared<std::string>(bytes.left(length).toStdString());
            response.set_chunked_content_provider("application/octet-stream",
                                                  [body](std::size_t, httplib::DataSink& sink) {
                                                      sink.write(body->data(), body->size());
                                                      sink.done();
                                                      return true;
                                                  });
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void HlsSite::hold(const std::string& path, std::function<void()> until) {
    std::lock_guard guard(lock_);
    holds_[path] = std::move(until);
}

// Returns an empty function, which tests as false, when the path has no hold.
std::function<void()> HlsSite::held_until(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = holds_.find(path);
    return found == holds_.end() ? std::function<void()>() : found->second;
}

void HlsSite::answer_ranges_from_start(const std::string& path) {
    std::lock_guard guard(lock_);
    from_start_[path] = true;
}

void HlsSite::fail(const std::string& path, int times) {
    std::lock_guard guard(lock_);
    // A new call replaces the remaining count and does not add to it.
    failures_[path] = times;
}

void HlsSite::cut_once(const std::string& path) {
    std::lock_guard guard(lock_);
    cuts_[path] = true;
}

// Requests are recorded before they wait, so one that is still held or delayed counts already.
int HlsSite::count(const std::string& path) const {
    int requests = 0;
    for (const Seen& request : seen())
        if (request.path == path) ++requests;
    return requests;
}

}  // namespace sites

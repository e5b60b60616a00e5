#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "recording_site.h"

namespace sites {

// A media server for HLS: serves the files of a folder (playlists, segments, keys; byte ranges included),
// with faults the test asks for.
class HlsSite : public RecordingSite {
  public:
    explicit HlsSite(const QString& folder);

    // The next `times` requests of the path answer 503.
    void fail(const std::string& path, int times);
    // The next request of the path sends half the file, then the connection breaks.
    void cut_once(const std::string& path);
    // Every Range request of the path is answered 206 with as many bytes as asked, but from byte 0 (and a
    // Content-Range that says so).
    void answer_ranges_from_start(const std::string& path);
    // Each request of the path waits for `until` to return before it is answered.
    void hold(const std::string& path, std::function<void()> until);
    // Every request waits this long before it is answered.
    void set_delay_ms(int delay) { delay_ms_ = delay; }
    // Requests of a path that got an answer (faults included).
    int count(const std::string& path) const;
    // The most requests that were waiting out their delay at one time.
    int max_in_flight() const { return max_in_flight_; }

  private:
    std::function<void()> held_until(const std::string& path) const;

    QString folder_;
    mutable std::mutex lock_;
    std::map<std::string, int> failures_;
    std::map<std::string, bool> cuts_;
    std::map<std::string, bool> from_start_;
    std::map<std::string, std::function<void()>> holds_;
    std::atomic<int> delay_ms_{0};
    std::atomic<int> in_flight_{0};
    std::atomic<int> max_in_flight_{0};
};

}  // namespace sites

#pragma once

#include <functional>

namespace gather {

// How an HLS download fetches its segments.
struct HlsOptions {
    // Segments fetched at once.
    int parallel = 4;
    // Further tries of a segment that failed, before the download fails.
    int retries = 3;
    // Seconds before the first retry; each further one waits twice as long.
    double retry_pause = 1;
    // Seconds between two progress lines on the console.
    double progress_interval = 3;
    // Told each new whole percent of the segments fetched, from the fetching threads.
    std::function<void(int percent)> on_percent;
};

}  // namespace gather

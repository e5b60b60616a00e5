/*
 * Sleeps for the given seconds times a shared factor, held atomically so that one thread may
 * change it while others pause.
 */
#include "pause.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace core {

namespace {
std::atomic<double> scale{1.0};
}

void pause(double seconds) {
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * scale.load()));
}

void set_pause_scale_for_tests(double factor) {
    scale.store(factor);
}

double pause_scale() {
    return scale.load();
}

}  // namespace core

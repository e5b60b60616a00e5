#pragma once

#include <vector>

namespace video {

// Stereo samples, one array per channel.
struct SoundBlock {
    std::vector<float> left;
    std::vector<float> right;

    size_t size() const { return left.size(); }
    void append(const float* l, const float* r, size_t count) {
        left.insert(left.end(), l, l + count);
        right.insert(right.end(), r, r + count);
    }
    // Drops the first `count` samples.
    void drop_front(size_t count) {
        left.erase(left.begin(), left.begin() + long(count));
        right.erase(right.begin(), right.begin() + long(count));
    }
};

}  // namespace video

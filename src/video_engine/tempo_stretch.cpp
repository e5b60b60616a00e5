/*
 * Changes the speed of sound without changing its pitch by overlapping windows of the input.
 * push() stores input and adds windows as long as enough of it has arrived; finish() adds the last
 * ones and trims the result to length. For each window, best_start() picks the place in the input
 * and add_window() puts out half a window, keeps the other half for the next one and drops old
 * input. Positions are sample numbers of the whole input, and input_base_ turns them into indexes.
 */
#include "tempo_stretch.h"

#include <algorithm>
#include <cmath>

namespace video {

namespace {

// The correlation that picks each window's shift looks at every fourth sample of every fourth shift.
constexpr int kStride = 4;

}  // namespace

TempoStretch::TempoStretch(double speed, int sample_rate) : speed_(speed) {
    // The smallest power of two that holds 46 ms: at 44100 Hz that is 2028 samples, so the window
    // is 2048, the hop 1024 and the search 512 either way.
    window_ = 1;
    while (window_ < sample_rate * 46 / 1000) window_ *= 2;
    hop_ = window_ / 2;
    search_ = hop_ / 2;
    hann_.resize(size_t(window_));
    // Divided by the window's length, not by one less, so that weights half a window apart add up
    // to 1 and the overlap keeps its loudness.
    for (int i = 0; i < window_; ++i) hann_[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / window_));
    sum_.left.assign(size_t(window_), 0.0f);
    sum_.right.assign(size_t(window_), 0.0f);
}

float TempoStretch::mono(int64_t at) const {
    const int64_t index = at - input_base_;
    // Outside the stored input there is silence, which lets the last windows reach past the end.
    if (index < 0 || index >= int64_t(input_.size())) return 0.0f;
    return input_.left[size_t(index)] + input_.right[size_t(index)];
}

bool TempoStretch::ready_for_next() const {
    const int64_t nominal = std::llround(double(frames_) * hop_ * speed_);
    // The latest possible shift and the natural continuation must both have arrived, or the
    // comparison would run into silence. At speed 1.5, window 2 is due at 2 * 1024 * 1.5 = 3072
    // and needs 3072 + 512 + 2048 = 5632 samples.
    return nominal + search_ + window_ <= received_ && previous_ + hop_ + hop_ <= received_;
}

int64_t TempoStretch::best_start(int64_t nominal) const {
    if (frames_ == 0) return 0;
    // Where the input would simply play on after the last window; the start that resembles this
    // place most joins best.
    const int64_t natural = previous_ + hop_;
    int64_t best = nominal;
    double best_score = -1e300;
    for (int64_t shift = -search_; shift <= search_; shift += kStride) {
        const int64_t start = nominal + shift;
        if (start < input_base_) continue;
        double score = 0;
        for (int i = 0; i < hop_; i += kStride) score += double(mono(start + i)) * mono(natural + i);
        // On a tie the earlier start stays, so in pure silence the first one tried wins.
        if (score > best_score) {
            best_score = score;
            best = start;
        }
    }
    return best;
}

// The first window starts at full strength, so the sound does not fade in.
void TempoStretch::add_window(int64_t start, SoundBlock& out) {
    for (int i = 0; i < window_; ++i) {
        const float weight = frames_ == 0 && i < hop_ ? 1.0f : hann_[size_t(i)];
        const int64_t index = start + i - input_base_;
        if (index < 0 || index >= int64_t(input_.size())) continue;
        // The front half of sum_ already holds the fading half of the last window, which this one
        // completes.
        sum_.left[size_t(i)] += weight * input_.left[size_t(index)];
        sum_.right[size_t(i)] += weight * input_.right[size_t(index)];
    }
    out.append(sum_.left.data(), sum_.right.data(), size_t(hop_));
    produced_ += hop_;
    // The half still to be completed moves to the front, and the freed half is cleared for the
    // next window to add to.
    std::copy(sum_.left.begin() + hop_, sum_.left.end(), sum_.left.begin());
    std::copy(sum_.right.begin() + hop_, sum_.right.end(), sum_.right.begin());
    std::fill(sum_.left.begin() + hop_, sum_.left.end(), 0.0f);
    std::fill(sum_.right.begin() + hop_, sum_.right.end(), 0.0f);
    previous_ = start;
    ++frames_;
    // What no later window can reach any more.
    const int64_t keep_from =
        std::min<int64_t>(std::llround(double(frames_) * hop_ * speed_) - search_, previous_);
    // Erasing from the front moves all the samples behind it, so it waits until more than 8
    // windows' worth is out of reach.
    if (keep_from - input_base_ > 8 * window_) {
        input_.drop_front(size_t(keep_from - input_base_));
        input_base_ = keep_from;
    }
}

SoundBlock TempoStretch::push(const SoundBlock& input) {
    input_.append(input.left.data(), input.right.data(), input.size());
    received_ += int64_t(input.size());
    SoundBlock out;
    while (ready_for_next()) add_window(best_start(std::llround(double(frames_) * hop_ * speed_)), out);
    return out;
}

SoundBlock TempoStretch::finish() {
    // 44100 samples at speed 1.5 must become 29400. The windows put out whole hops, so the loop
    // usually runs past this and the surplus is cut off.
    const int64_t wanted = std::llround(double(received_) / speed_);
    SoundBlock out;
    while (produced_ < wanted) add_window(best_start(std::llround(double(frames_) * hop_ * speed_)), out);
    const size_t extra = size_t(produced_ - wanted);
    out.left.resize(out.size() - std::min(extra, out.size()));
    out.right.resize(out.left.size());
    return out;
}

}  // namespace video

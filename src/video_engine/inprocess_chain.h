#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "av_handles.h"
#include "clip_decoder.h"
#include "video/chain_plan.h"
#include "video/tool_errors.h"

namespace video {

class Mp4Writer;
class PictureSteps;
class SoundTrack;
class WatermarkLayer;

// The whole chain in this process: the source, intro and outro decoded in turn, each picture through our
// own steps into one encoder, the sound through the resampler, the tempo change and the music mix.
// Decoder complaints go to `errors` as ffmpeg would tell them; reading that shows no progress for
// `stall_limit` is stopped.
class InProcessChain {
  public:
    struct Settings {
        std::chrono::milliseconds stall_limit = std::chrono::minutes(2);
        int encoder_threads = 0;
    };
    InProcessChain(ChainPlan plan, ToolErrors& errors, Settings settings);
    ~InProcessChain();
    // Writes the result into `path`; `frames_done` hears the count of frames encoded after each one.
    // Returns the frames written.
    int64_t run(const QString& path, const std::function<void(int64_t)>& frames_done);

  private:
    struct Part;
    void open_output(const QString& path);
    std::unique_ptr<Part> clip_part(const ClipInput& clip, ChainFile which);
    std::unique_ptr<Part> main_part(const WatermarkLayer* watermark);
    void run_part(Part& part, bool last);
    void take_picture(Part& part, const AVFrame& frame);
    void encode_held(Part& part, int64_t copies);
    ClipDecoder::Options file(ChainFile which, bool picture, bool sound) const;
    int64_t sample_at(int64_t frame) const;
    static int interrupted(void* chain);
    void alive();

    const ChainPlan plan_;
    const ChainInputs& in_;
    ToolErrors& errors_;
    Settings settings_;
    AVRational frame_rate_{};
    std::unique_ptr<Mp4Writer> writer_;
    bool sound_wanted_ = false;
    std::unique_ptr<SoundTrack> sound_;
    FramePtr held_ = make_frame();
    bool holding_ = false;
    int64_t written_ = 0;
    std::function<void(int64_t)> frames_done_;
    std::atomic<int64_t> last_sign_{0};
};

}  // namespace video

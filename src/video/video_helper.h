#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "chain_engine.h"
#include "chain_plan.h"
#include "frame_bar.h"
#include "media_info.h"
#include "progress_logger.h"
#include "tool_errors.h"
#include "video_options.h"

namespace video {

// Turns one source video into a new one through the fixed chain of edits, run in a child process: one
// ffmpeg run of a filter graph, or our own chain on libav (a zadeviv-process child).
// One instance per job, used by one thread from construction to the end of start.
class VideoHelper {
  public:
    // Reads the source's facts; a source without a readable picture throws core::Error.
    explicit VideoHelper(const QString& src_video_filepath);

    // Makes sure the music file is present; false when there is no music to add.
    bool download_music(std::optional<qint64> music_id);
    // Uses a local music file in place of the catalogue's: start then ignores the options' music id.
    // A missing file throws core::Error.
    void use_music_file(const QString& path);
    // The chain for these options, without running it; the music must be in place already. Options out of
    // their range throw OptionError, options that leave no video core::Error.
    ChainPlan plan(const VideoOptions& video_info) const;
    // Runs the whole chain into dst_video_filename and replaces that file only with a complete copy. An
    // output that is one of the chain's inputs throws OptionError before anything runs. Failures, a copy with
    // frames missing and an input ffmpeg could not fully decode throw core::Error.
    void start(const VideoOptions& video_info, const QString& dst_video_filename, ProgressLogger& logger);
    // Runs later chains on this engine instead of the default.
    void use_engine(ChainEngine engine) { engine_ = engine; }
    // The named placement of a watermark corner: (left|right, top|bottom); anything else is the top left.
    static std::pair<QString, QString> get_pos(const QString& position);

    const QString& src_video_filepath() const { return src_video_filepath_; }
    double duration() const { return source_.duration; }
    int w() const { return source_.width; }
    int h() const { return source_.height; }
    double fps() const { return source_.fps_value; }
    const QString& bgm_filepath() const { return bgm_filepath_; }

  private:
    ChainInputs chain_inputs_for(const VideoOptions& video_info) const;
    void run_graph(const ChainPlan& plan, const QString& path, FrameBar& bar, ToolErrors& errors) const;
    void run_inprocess(const ChainPlan& plan, const QString& path, FrameBar& bar, ToolErrors& errors) const;

    ChainEngine engine_ = kDefaultChainEngine;
    QString src_video_filepath_;
    MediaInfo source_;
    QString bgm_filepath_;
    bool local_music_ = false;
};

}  // namespace video

#pragma once

#include "chain_request.h"
#include "frame_bar.h"
#include "tool_errors.h"

namespace video {

// The name of the program that runs a chain child ("zadeviv-process --run-chain"), found beside this one.
inline constexpr const char* kChainProgram = "zadeviv-process";

// Runs one job's libav chain in a child process of its own: the program never loads libav, and a crash in
// it ends this job only. Progress reaches `bar`, decoder complaints `errors`; the child's own error is
// thrown again here as it was, and a child that dies without one fails as ffmpeg would ("zadeviv-process
// failed (killed by signal SIGSEGV)"). A child silent for the request's stall limit is killed.
void run_chain_child(const ChainRequest& request, FrameBar& bar, ToolErrors& errors);

}  // namespace video

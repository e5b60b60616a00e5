#pragma once

#include <QString>
#include <optional>

namespace video {

// What runs a chain: one ffmpeg child process with a filter graph, or our own picture steps on libav in a
// zadeviv-process child ("inprocess": the chain runs inside that one process).
enum class ChainEngine { graph, inprocess };

inline constexpr ChainEngine kDefaultChainEngine = ChainEngine::inprocess;

// "graph" or "inprocess"; nothing for another word.
std::optional<ChainEngine> chain_engine_named(const QString& name);

}  // namespace video

/*
 * The comparison is exact, case included, so "Graph" gives nothing and the caller decides what
 * applies.
 */
#include "chain_engine.h"

namespace video {

std::optional<ChainEngine> chain_engine_named(const QString& name) {
    if (name == QLatin1String("graph")) return ChainEngine::graph;
    if (name == QLatin1String("inprocess")) return ChainEngine::inprocess;
    return std::nullopt;
}

}  // namespace video

/*
 * Checks how a batch of titles becomes a list of distinct output paths, in the order given.
 */
#include "video/output_names.h"

#include <gtest/gtest.h>

namespace {

// Names are compared without regard to case, and suffixes count up from 2 until one is free.
// "Clip" finds clip and clip_2 taken and becomes Clip_3; the last "clip" must then skip 2 and 3.
TEST(BatchOutputPaths, EqualTitlesInOneBatchGetTheirOwnFiles) {
    const QStringList paths = video::batch_output_paths(QStringLiteral("/out"),
                                                        {"clip", "other", "clip", "Clip", "clip_2", "clip"});
    EXPECT_EQ(paths, QStringList({"/out/clip.mp4", "/out/other.mp4", "/out/clip_2.mp4", "/out/Clip_3.mp4",
                                  "/out/clip_2_2.mp4", "/out/clip_4.mp4"}));
}

// QString::arg would replace %1 or %L1 inside a title, so titles must not pass through it as
// patterns.
TEST(BatchOutputPaths, PlaceholderLikeTitlesStayAsTheyAre) {
    const QStringList paths = video::batch_output_paths(QStringLiteral("/out"), {"x%1y", "x%1y", "%2 %L1"});
    EXPECT_EQ(paths, QStringList({"/out/x%1y.mp4", "/out/x%1y_2.mp4", "/out/%2 %L1.mp4"}));
}

}  // namespace

/*
 * Moves the pixels of yuv420p pictures without scaling them: cropping and mirroring, turning, and
 * laying on a black canvas. The functions go plane by plane, with the two colour planes at half
 * size, and step from row to row by linesize, which may be larger than the visible width.
 * copy_region() and pad_into() fill a picture supplied by the caller, while turned() makes its
 * own.
 */
#include "plane_copy.h"

#include <algorithm>
#include <cstring>

namespace video {

namespace {

// Black in limited-range video: luma 16 and neutral colour 128. Zeros in the colour planes would
// show as green.
constexpr uint8_t kBlack[3] = {16, 128, 128};

int plane_width(const AVFrame& frame, int plane) {
    // Rounded up, so that an odd last column keeps its colour: 5 pixels have 3 colour samples.
    return plane == 0 ? frame.width : (frame.width + 1) / 2;
}

int plane_height(const AVFrame& frame, int plane) {
    return plane == 0 ? frame.height : (frame.height + 1) / 2;
}

// Built once for AVX2 and once for plain processors, with the choice made at run time. __restrict
// promises that the rows do not overlap, so a row cannot be mirrored in place.
__attribute__((target_clones("avx2", "default"))) void mirror_row(const uint8_t* __restrict from, int width,
                                                                  uint8_t* __restrict to) {
    for (int x = 0; x < width; ++x) to[x] = from[width - 1 - x];
}

}  // namespace

void copy_region(const AVFrame& from, const CropRect& region, bool mirror, AVFrame& to) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        // The size comes from the target; of the region only the corner is used.
        const int width = plane_width(to, plane);
        for (int row = 0; row < plane_height(to, plane); ++row) {
            const uint8_t* source =
                from.data[plane] + ((region.y >> shift) + row) * from.linesize[plane] + (region.x >> shift);
            uint8_t* target = to.data[plane] + row * to.linesize[plane];
            if (mirror)
                mirror_row(source, width, target);
            else
                std::memcpy(target, source, width);
        }
    }
}

FramePtr turned(const AVFrame& from, int degrees) {
    const bool sideways = degrees == 90 || degrees == 270;
    FramePtr to = make_picture(sideways ? from.height : from.width, sideways ? from.width : from.height);
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane_width(*to, plane);
        const int height = plane_height(*to, plane);
        const int source_width = plane_width(from, plane);
        const int source_height = plane_height(from, plane);
        for (int y = 0; y < height; ++y) {
            uint8_t* target = to->data[plane] + y * to->linesize[plane];
            for (int x = 0; x < width; ++x) {
                int sx = x;
                int sy = y;
                // Each target pixel looks up its source. Turned by 90, a picture 4 wide and 2 high
                // fills its top left from column 0, row 1, the old bottom left.
                if (degrees == 90) {
                    sx = y;
                    sy = source_height - 1 - x;
                } else if (degrees == 270) {
                    sx = source_width - 1 - y;
                    sy = x;
                } else {
                    // Every angle other than 90 and 270 ends up here as a half turn, so a rotation
                    // of 0 must be handled before the call.
                    sx = source_width - 1 - x;
                    sy = source_height - 1 - y;
                }
                target[x] = from.data[plane][sy * from.linesize[plane] + sx];
            }
        }
    }
    return to;
}

void pad_into(const AVFrame& picture, int x, AVFrame& canvas) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int width = plane_width(canvas, plane);
        const int left = x >> shift;
        // What reaches past the right edge is cut off. A picture 606 wide at x = 20 on a canvas of
        // 640 copies min(606, 620) = 606 luma and min(303, 310) = 303 colour samples.
        const int inner = std::min(plane_width(picture, plane), width - left);
        for (int row = 0; row < plane_height(canvas, plane); ++row) {
            uint8_t* target = canvas.data[plane] + row * canvas.linesize[plane];
            // The whole row is blackened first, which leaves the margins and the rows below the
            // picture black.
            std::memset(target, kBlack[plane], width);
            if (row < plane_height(picture, plane))
                std::memcpy(target + left, picture.data[plane] + row * picture.linesize[plane], inner);
        }
    }
}

}  // namespace video

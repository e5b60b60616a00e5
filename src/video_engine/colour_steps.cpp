#include "colour_steps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace video {

namespace {

// BT.601 limited range in the converter's own fixed point: values times 8, coefficients times 8192, and
// each product's low 16 bits dropped, so our RGB values are the ones ffmpeg's filters see.
constexpr int kLumaCoefficient = 9539;
constexpr int kLumaOffset = 16 * 8;
constexpr int kRedFromV = 13075;
constexpr int kGreenFromU = -3209;
constexpr int kGreenFromV = -6660;
constexpr int kBlueFromU = 16525;
constexpr int kChromaOffset = 128 * 8;

// Per-pixel chroma terms of one row, each chroma sample spread over its two columns.
struct ChromaTerms {
    std::vector<int> red, green, blue;
    void resize(int width) {
        red.resize(width);
        green.resize(width);
        blue.resize(width);
    }
};

// Plain loops over arrays: the compiler turns each into vector instructions, and the clones pick AVX2
// where the processor has it.
#define ZADEVIV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

ZADEVIV_VECTOR_CLONES
void chroma_terms(const uint8_t* __restrict u, const uint8_t* __restrict v, int width, int* __restrict red,
                  int* __restrict green, int* __restrict blue) {
    for (int x = 0; x < width; ++x) {
        const int cu = int(u[x / 2]) * 8 - kChromaOffset;
        const int cv = int(v[x / 2]) * 8 - kChromaOffset;
        red[x] = (cv * kRedFromV) >> 16;
        green[x] = ((cu * kGreenFromU) >> 16) + ((cv * kGreenFromV) >> 16);
        blue[x] = (cu * kBlueFromU) >> 16;
    }
}

// A light factor has one decimal: the margin keeps a product that is a whole number in decimal from
// falling just below it in binary, and is far below the distance to the next whole number otherwise.
constexpr float kWholeMargin = 1e-3f;

// One component clipped as the converter packs it, multiplied and cut to a whole value as a look-up table
// does, and capped.
inline int component(int value, float light) {
    const int clipped = std::clamp(value, 0, 255);
    return std::min(int(float(clipped) * light + kWholeMargin), 255);
}

inline int luma_term(uint8_t y) {
    return ((int(y) * 8 - kLumaOffset) * kLumaCoefficient) >> 16;
}

ZADEVIV_VECTOR_CLONES
void grey_row(const uint8_t* from, uint8_t* y, int width, const int* __restrict red,
              const int* __restrict green, const int* __restrict blue, float light) {
    for (int x = 0; x < width; ++x) {
        const int luma = luma_term(from[x]);
        const int r = component(luma + red[x], light);
        const int g = component(luma + green[x], light);
        const int b = component(luma + blue[x], light);
        // The channel mixer rounds each component's third on its own before adding them.
        const int mean = (r + 1) / 3 + (g + 1) / 3 + (b + 1) / 3;
        // Back to luma as the converter's plain path does it: the fraction dropped.
        y[x] = uint8_t(16 + mean * 219 / 255);
    }
}

// Writes the new luma and adds each pixel's components to the row pair's sums, for the chroma.
ZADEVIV_VECTOR_CLONES
void light_row(const uint8_t* from, uint8_t* y, int width, const int* __restrict red_term,
               const int* __restrict green_term, const int* __restrict blue_term, float light,
               int* __restrict red, int* __restrict green, int* __restrict blue) {
    for (int x = 0; x < width; ++x) {
        const int luma = luma_term(from[x]);
        const int r = component(luma + red_term[x], light);
        const int g = component(luma + green_term[x], light);
        const int b = component(luma + blue_term[x], light);
        // Back to luma rounded exactly, as the accurate converter does it.
        y[x] = uint8_t(int(16.5f + 0.256788f * float(r) + 0.504129f * float(g) + 0.0979f * float(b)));
        red[x] += r;
        green[x] += g;
        blue[x] += b;
    }
}

ZADEVIV_VECTOR_CLONES
void chroma_row(uint8_t* __restrict u, uint8_t* __restrict v, int chroma_width, const int* __restrict red,
                const int* __restrict green, const int* __restrict blue, int pixels) {
    for (int x = 0; x < chroma_width; ++x) {
        const int r = red[2 * x] + red[2 * x + 1];
        const int g = green[2 * x] + green[2 * x + 1];
        const int b = blue[2 * x] + blue[2 * x + 1];
        const int half = pixels * 128;
        u[x] = uint8_t(128 + (-38 * r - 74 * g + 112 * b + half) / (pixels * 256));
        v[x] = uint8_t(128 + (112 * r - 94 * g - 18 * b + half) / (pixels * 256));
    }
}

}  // namespace

void colour_steps(const AVFrame& from, AVFrame& to, float light, bool grey) {
    const int width = to.width;
    const int chroma_width = (width + 1) / 2;
    const int vertical_shift = from.format == AV_PIX_FMT_YUV420P ? 1 : 0;
    ChromaTerms terms;
    terms.resize(width + 1);
    std::vector<int> red(width + 1), green(width + 1), blue(width + 1);
    for (int row = 0; row < to.height; row += 2) {
        const int rows = std::min(2, to.height - row);
        std::fill(red.begin(), red.end(), 0);
        std::fill(green.begin(), green.end(), 0);
        std::fill(blue.begin(), blue.end(), 0);
        for (int pair = 0; pair < rows; ++pair) {
            const int chroma_line = (row + pair) >> vertical_shift;
            chroma_terms(from.data[1] + chroma_line * from.linesize[1],
                         from.data[2] + chroma_line * from.linesize[2], width, terms.red.data(),
                         terms.green.data(), terms.blue.data());
            const uint8_t* luma = from.data[0] + (row + pair) * from.linesize[0];
            uint8_t* y = to.data[0] + (row + pair) * to.linesize[0];
            if (grey)
                grey_row(luma, y, width, terms.red.data(), terms.green.data(), terms.blue.data(), light);
            else
                light_row(luma, y, width, terms.red.data(), terms.green.data(), terms.blue.data(), light,
                          red.data(), green.data(), blue.data());
        }
        uint8_t* u = to.data[1] + row / 2 * to.linesize[1];
        uint8_t* v = to.data[2] + row / 2 * to.linesize[2];
        if (grey) {
            std::memset(u, 128, chroma_width);
            std::memset(v, 128, chroma_width);
        } else {
            chroma_row(u, v, chroma_width, red.data(), green.data(), blue.data(), 2 * rows);
        }
    }
}

}  // namespace video

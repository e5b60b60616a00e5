#include "colour_steps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace video {

namespace {

// BT.601 limited range, as the converter uses for pictures that do not say otherwise.
constexpr float kLuma = 255.0f / 219.0f;
constexpr float kRedFromV = 1.596f;
constexpr float kGreenFromU = -0.392f;
constexpr float kGreenFromV = -0.813f;
constexpr float kBlueFromU = 2.017f;

// Per-pixel chroma terms of one row pair, each chroma sample spread over its two columns.
struct ChromaTerms {
    std::vector<float> red, green, blue;
    void resize(int width) {
        red.resize(width);
        green.resize(width);
        blue.resize(width);
    }
};

// Plain loops over float arrays: the compiler turns each into vector instructions, and the clones pick
// AVX2 where the processor has it.
#define ZADEVIV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

ZADEVIV_VECTOR_CLONES
void spread_chroma(const uint8_t* u, const uint8_t* v, int width, ChromaTerms& terms) {
    for (int x = 0; x < width; ++x) {
        const float cu = float(u[x / 2]) - 128.0f;
        const float cv = float(v[x / 2]) - 128.0f;
        terms.red[x] = kRedFromV * cv;
        terms.green[x] = kGreenFromU * cu + kGreenFromV * cv;
        terms.blue[x] = kBlueFromU * cu;
    }
}

// One component as the converter gives it (rounded to a step and clipped), then multiplied and capped
// the way a look-up table of whole values does it.
inline float component(float value, float light) {
    const float clipped = std::clamp(value, 0.0f, 255.0f);
    const float whole = float(int(clipped + 0.5f));
    return std::min(float(int(whole * light)), 255.0f);
}

ZADEVIV_VECTOR_CLONES
void grey_row(uint8_t* y, int width, const ChromaTerms& terms, float light) {
    for (int x = 0; x < width; ++x) {
        const float luma = (float(y[x]) - 16.0f) * kLuma;
        const float r = component(luma + terms.red[x], light);
        const float g = component(luma + terms.green[x], light);
        const float b = component(luma + terms.blue[x], light);
        // The channel mixer rounds each component's third on its own before adding them.
        const float mean = float(int(r / 3.0f + 0.5f) + int(g / 3.0f + 0.5f) + int(b / 3.0f + 0.5f));
        y[x] = uint8_t(int(16.5f + mean / kLuma));
    }
}

// Writes the new luma and adds each pixel's components to the row pair's sums, for the chroma.
ZADEVIV_VECTOR_CLONES
void light_row(uint8_t* y, int width, const ChromaTerms& terms, float light, float* red, float* green,
               float* blue) {
    for (int x = 0; x < width; ++x) {
        const float luma = (float(y[x]) - 16.0f) * kLuma;
        const float r = component(luma + terms.red[x], light);
        const float g = component(luma + terms.green[x], light);
        const float b = component(luma + terms.blue[x], light);
        y[x] = uint8_t(int(16.5f + 0.257f * r + 0.504f * g + 0.098f * b));
        red[x] += r;
        green[x] += g;
        blue[x] += b;
    }
}

ZADEVIV_VECTOR_CLONES
void chroma_row(uint8_t* u, uint8_t* v, int chroma_width, const float* red, const float* green,
                const float* blue, float pixels) {
    for (int x = 0; x < chroma_width; ++x) {
        const float r = (red[2 * x] + red[2 * x + 1]) / pixels;
        const float g = (green[2 * x] + green[2 * x + 1]) / pixels;
        const float b = (blue[2 * x] + blue[2 * x + 1]) / pixels;
        u[x] = uint8_t(std::clamp(int(128.5f - 0.148f * r - 0.291f * g + 0.439f * b), 16, 240));
        v[x] = uint8_t(std::clamp(int(128.5f + 0.439f * r - 0.368f * g - 0.071f * b), 16, 240));
    }
}

}  // namespace

void colour_steps(AVFrame& picture, float light, bool grey) {
    const int width = picture.width;
    const int chroma_width = (width + 1) / 2;
    ChromaTerms terms;
    terms.resize(width + 1);
    std::vector<float> red(width + 1), green(width + 1), blue(width + 1);
    for (int row = 0; row < picture.height; row += 2) {
        uint8_t* u = picture.data[1] + row / 2 * picture.linesize[1];
        uint8_t* v = picture.data[2] + row / 2 * picture.linesize[2];
        spread_chroma(u, v, width, terms);
        const int rows = std::min(2, picture.height - row);
        std::fill(red.begin(), red.end(), 0.0f);
        std::fill(green.begin(), green.end(), 0.0f);
        std::fill(blue.begin(), blue.end(), 0.0f);
        for (int pair = 0; pair < rows; ++pair) {
            uint8_t* y = picture.data[0] + (row + pair) * picture.linesize[0];
            if (grey)
                grey_row(y, width, terms, light);
            else
                light_row(y, width, terms, light, red.data(), green.data(), blue.data());
        }
        if (grey) {
            std::memset(u, 128, chroma_width);
            std::memset(v, 128, chroma_width);
        } else {
            chroma_row(u, v, chroma_width, red.data(), green.data(), blue.data(), float(2 * rows));
        }
    }
}

}  // namespace video

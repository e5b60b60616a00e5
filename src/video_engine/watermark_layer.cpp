/*
 * Lays an image over a corner of the pictures. The constructor decodes it once, and prepare()
 * works out what each brightness pixel and each 2x2 colour block keeps of the picture and what is
 * added, with alpha already multiplied in. blend() then only has to multiply, add and divide for
 * each picture. It does not check positions, so its pictures must be yuv420p and of the size given
 * as frame.
 */
#include "watermark_layer.h"

#include <algorithm>

#include "av_handles.h"
#include "clip_decoder.h"
#include "core/error.h"

namespace video {

namespace {

// The image's planes at full colour resolution with its alpha (opaque when it has none).
FramePtr full_colour(const AVFrame& image) {
    FramePtr out = make_frame();
    out->format = AV_PIX_FMT_YUVA444P;
    out->width = image.width;
    out->height = image.height;
    av_check(av_frame_get_buffer(out.get(), 0), "a watermark buffer");
    ScalerPtr scaler(sws_getContext(image.width, image.height, AVPixelFormat(image.format), image.width,
                                    image.height, AV_PIX_FMT_YUVA444P, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr));
    if (!scaler) throw core::Error("cannot convert the watermark's pixels");
    sws_scale(scaler.get(), image.data, image.linesize, 0, image.height, out->data, out->linesize);
    return out;
}

uint8_t div255(uint32_t value) {
    // Divides by 255 with rounding but without a division: 127 gives 0, 128 gives 1 and 255 * 255
    // gives 255. Larger values do not occur, since the two weights of a pixel add up to 255.
    return uint8_t((value + 128) * 257 >> 16);
}

}  // namespace

WatermarkLayer::WatermarkLayer(const QString& path, int input, QSize frame,
                               const std::pair<QString, QString>& corner, ToolErrors& errors) {
    ClipDecoder::Options options;
    options.path = path;
    options.input = input;
    options.sound = false;
    // Read as one stream of bytes: a name holding "%" is never a numbered sequence.
    options.format = "image2pipe";
    ClipDecoder decoder(options, errors);
    const AVFrame* image = decoder.next();
    if (!image) throw core::Error("no picture in the watermark " + path.toStdString());
    // The converted image lives only until prepare() returns, which is enough because prepare()
    // copies what it needs and keeps no pointer.
    prepare(*full_colour(*image), frame, corner);
}

void WatermarkLayer::prepare(const AVFrame& image, QSize frame, const std::pair<QString, QString>& corner) {
    // Where the image's top left lands; negative when it is larger than the picture.
    const int x = corner.first == QLatin1String("right") ? frame.width() - image.width : 0;
    // Any word other than "bottom" means the top, just as any other than "right" means the left.
    const int y = corner.second == QLatin1String("bottom") ? frame.height() - image.height : 0;
    left_ = std::max(x, 0);
    top_ = std::max(y, 0);
    // Clipped to the picture: an image 120 wide at the right of a frame of 100 has x = -20, so
    // columns 0 to 99 show its columns 20 to 119.
    right_ = std::min(frame.width(), x + image.width);
    bottom_ = std::min(frame.height(), y + image.height);
    const auto alpha = [&](int px, int py) {
        // Takes positions in the picture; subtracting x and y leads back to the image.
        return uint32_t(image.data[3][(py - y) * image.linesize[3] + px - x]);
    };
    pixels_.clear();
    for (int py = top_; py < bottom_; ++py)
        for (int px = left_; px < right_; ++px)
            pixels_.push_back(
                {255 - alpha(px, py), image.data[0][(py - y) * image.linesize[0] + px - x] * alpha(px, py)});
    // Blocks are 2x2 pixels on the picture's colour grid, rounded outwards. Pixels 5 to 9 (left_
    // 5, right_ 10) need blocks 2 to 4, which cover pixels 4 to 9.
    block_left_ = left_ / 2;
    block_top_ = top_ / 2;
    block_columns_ = (right_ + 1) / 2 - block_left_;
    block_rows_ = (bottom_ + 1) / 2 - block_top_;
    blocks_.assign(size_t(std::max(block_columns_ * block_rows_, 0)), Block{});
    for (int by = 0; by < block_rows_; ++by)
        for (int bx = 0; bx < block_columns_; ++bx) {
            Block& block = blocks_[by * block_columns_ + bx];
            for (int py = 2 * (block_top_ + by); py < 2 * (block_top_ + by) + 2; ++py)
                for (int px = 2 * (block_left_ + bx); px < 2 * (block_left_ + bx) + 2; ++px) {
                    if (px < left_ || px >= right_ || py < top_ || py >= bottom_) {
                        // Pixels beside the image keep the picture's colour in full, so the
                        // weights of a block add up to 4 * 255 = 1020 at the edges too.
                        block.keep += 255;
                        continue;
                    }
                    const uint32_t a = alpha(px, py);
                    const int at = (py - y) * image.linesize[1] + px - x;
                    block.keep += 255 - a;
                    block.u += image.data[1][at] * a;
                    block.v += image.data[2][at] * a;
                }
        }
}

void WatermarkLayer::blend(AVFrame& picture) const {
    const int width = right_ - left_;
    for (int row = top_; row < bottom_; ++row) {
        uint8_t* luma = picture.data[0] + row * picture.linesize[0] + left_;
        const Pixel* pixel = pixels_.data() + (row - top_) * width;
        // With alpha 128, luma 100 under a mark of 200 becomes (100 * 127 + 200 * 128) / 255 =
        // 150.
        for (int x = 0; x < width; ++x) luma[x] = div255(luma[x] * pixel[x].keep + pixel[x].laid);
    }
    for (int by = 0; by < block_rows_; ++by) {
        uint8_t* u = picture.data[1] + (block_top_ + by) * picture.linesize[1] + block_left_;
        uint8_t* v = picture.data[2] + (block_top_ + by) * picture.linesize[2] + block_left_;
        const Block* block = blocks_.data() + by * block_columns_;
        for (int x = 0; x < block_columns_; ++x) {
            // Adding 510, half the divisor, rounds to nearest. If one opaque pixel of u = 200
            // covers a quarter of a block with u = 128, the result is (128 * 765 + 51000 + 510) /
            // 1020 = 146.
            u[x] = uint8_t((u[x] * block[x].keep + block[x].u + 510) / 1020);
            v[x] = uint8_t((v[x] * block[x].keep + block[x].v + 510) / 1020);
        }
    }
}

}  // namespace video

/*
 * Turns a decoded picture into a yuv420p picture for the encoder. apply() gets an upright picture,
 * copies it where a step has to paint on it, then scales and colours it in the order that costs
 * less, and pads it last. The steps write into member pictures that are reused from call to call,
 * so a result may be overwritten by the next one. The crop region travels along until a copy or a
 * scaling has used it up.
 */
#include "picture_steps.h"

#include "colour_steps.h"
#include "core/error.h"
#include "plane_copy.h"
#include "watermark_layer.h"

namespace video {

namespace {

SwsContext* scaler_for(ScalerPtr& scaler, const AVFrame& from, int width, int height, QSize to,
                       AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    // sws_getCachedContext returns the same context when the settings match, and otherwise frees
    // it and makes a new one. The handle has to let go first, or the old context would be freed
    // twice.
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, AVPixelFormat(from.format), to.width(),
                                      to.height(), format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) throw core::Error("cannot scale pictures of this kind");
    return scaler.get();
}

// A picture reused from one frame to the next, made anew when the encoder still holds the last one.
AVFrame& reusable(FramePtr& picture, QSize size, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    if (!picture || picture->width != size.width() || picture->height != size.height() ||
        picture->format != format)
        picture = make_picture(size.width(), size.height(), format);
    else
        av_check(av_frame_make_writable(picture.get()), "a picture buffer");
    return *picture;
}

bool is_yuv420p(const AVFrame& frame) {
    return frame.format == AV_PIX_FMT_YUV420P;
}

}  // namespace

// The later steps address one full and two half-size planes, so other formats are converted before
// turning. With nothing to do the decoded picture itself comes back, so the result may live only
// as long as that one.
const AVFrame& PictureSteps::upright(const AVFrame& decoded) {
    const AVFrame* picture = &decoded;
    if (!is_yuv420p(decoded)) {
        AVFrame& to = reusable(converted_, QSize(decoded.width, decoded.height));
        sws_scale(scaler_for(converter_, decoded, decoded.width, decoded.height, QSize(to.width, to.height)),
                  decoded.data, decoded.linesize, 0, decoded.height, to.data, to.linesize);
        picture = &to;
    }
    if (recipe_.rotation == 0) return *picture;
    turned_ = turned(*picture, recipe_.rotation);
    return *turned_;
}

AVFrame& PictureSteps::scale(const AVFrame& from, CropRect region, QSize size, FramePtr& to,
                             AVPixelFormat format) {
    AVFrame& target = reusable(to, size, format);
    const uint8_t* planes[3];
    for (int plane = 0; plane < 3; ++plane) {
        // The colour planes are halved both ways: a region starting at (100, 50) starts at (50,
        // 25) in them.
        const int shift = plane == 0 ? 0 : 1;
        planes[plane] = from.data[plane] + (region.y >> shift) * from.linesize[plane] + (region.x >> shift);
    }
    sws_scale(scaler_for(scaler_, from, region.width, region.height, size, format), planes, from.linesize, 0,
              region.height, target.data, target.linesize);
    return target;
}

AVFrame& PictureSteps::owned_copy(const AVFrame& from, CropRect region, bool mirror) {
    AVFrame& target = reusable(copy_, QSize(region.width, region.height));
    copy_region(from, region, mirror, target);
    return target;
}

AVFrame* PictureSteps::apply(const AVFrame& decoded) {
    const AVFrame& source = upright(decoded);
    CropRect region = recipe_.crop.value_or(CropRect{0, 0, source.width, source.height});
    const QSize size(region.width, region.height);
    const bool scaling = !recipe_.scaled.isEmpty() && recipe_.scaled != size;
    // Judged by height alone: a change of width at the same height takes the path of a growth.
    const bool shrink = scaling && recipe_.scaled.height() < size.height();
    AVFrame* picture = nullptr;
    // Mirror, watermark and colouring in place need a picture of our own, as the source may still
    // belong to the decoder. Without scaling the copy is also what carries out the crop. Otherwise
    // the scaler reads the region straight from the source and the copy is saved.
    if (recipe_.mirror || recipe_.watermark || (colours() && !shrink) || !scaling) {
        picture = &owned_copy(source, region, recipe_.mirror);
        if (recipe_.watermark) recipe_.watermark->blend(*picture);
        // The copy is already cropped; keeping the old corner would crop it a second time.
        region = {0, 0, size.width(), size.height()};
    }
    const AVFrame& before = picture ? *picture : source;
    if (shrink && colours()) {
        // Shrunk with its colour at half width and full height, as ffmpeg's converter shrinks into RGB.
        const AVFrame& full = scale(before, region, recipe_.scaled, full_colour_, AV_PIX_FMT_YUV422P);
        // The colour step also halves the colour's height here, going from the 4:2:2 picture to
        // the 4:2:0 one.
        picture = &reusable(scaled_, recipe_.scaled);
        colour_steps(full, *picture, recipe_.light, recipe_.grey);
    } else if (shrink) {
        picture = &scale(before, region, recipe_.scaled, scaled_);
    } else if (colours()) {
        // In place, which is possible because colours without a shrink forced the copy above.
        colour_steps(*picture, *picture, recipe_.light, recipe_.grey);
    }
    // When growth is the only step, there is no copy and the region is still the crop of the
    // source.
    if (scaling && !shrink) picture = &scale(picture ? *picture : source, region, recipe_.scaled, scaled_);
    // The picture is set by now: by the copy when there is no scaling, or else by one of the
    // scaling branches.
    if (recipe_.canvas.isEmpty() || recipe_.canvas == QSize(picture->width, picture->height)) return picture;
    pad_into(*picture, recipe_.canvas_x, reusable(canvas_, recipe_.canvas));
    return canvas_.get();
}

}  // namespace video

#include "watermark_overlay.h"

#include <algorithm>

namespace video {

namespace {

int down_to_even(int value) {
    return value - value % 2;
}

}  // namespace

QStringList watermark_overlay(const QString& picture, const QString& image, const QString& out, QSize frame,
                              QSize mark, const std::pair<QString, QString>& corner) {
    // Where the image's top left lands; negative when it is larger than the picture.
    const int x = corner.first == QLatin1String("right") ? frame.width() - mark.width() : 0;
    const int y = corner.second == QLatin1String("bottom") ? frame.height() - mark.height() : 0;
    const int left = down_to_even(std::max(x, 0));
    const int top = down_to_even(std::max(y, 0));
    const int right = std::min(frame.width(), x + mark.width() + (x + mark.width()) % 2);
    const int bottom = std::min(frame.height(), y + mark.height() + (y + mark.height()) % 2);
    return {
        picture + QStringLiteral("split[wbase][wunder]"),
        QStringLiteral("[wunder]crop=%1:%2:%3:%4,format=yuv444p[wpatch]")
            .arg(right - left)
            .arg(bottom - top)
            .arg(left)
            .arg(top),
        QStringLiteral("[wpatch]%1overlay=x=%2:y=%3:format=yuv444,format=yuv420p[wmarked]")
            .arg(image)
            .arg(x - left)
            .arg(y - top),
        QStringLiteral("[wbase][wmarked]overlay=x=%1:y=%2%3").arg(left).arg(top).arg(out),
    };
}

}  // namespace video

#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>

namespace video {

// The filter chains that lay an image flush in a corner of a yuv420p picture, from the labels `picture` and
// `image` to the label `out`. Blending in 4:2:0 would mix the colour of the image's invisible pixels into its
// edge (a light rim); blending the whole picture in 4:4:4 costs a conversion of every pixel. So only the
// patch under the image, widened to whole chroma blocks, is blended in 4:4:4 and copied back.
QStringList watermark_overlay(const QString& picture, const QString& image, const QString& out, QSize frame,
                              QSize mark, const std::pair<QString, QString>& corner);

}  // namespace video

#pragma once

#include <QString>

namespace gather {

// One video as a gatherer reports it. An empty text is a field the producer leaves out.
struct GatheredVideo {
    // The site's own id written as text; a search result is keyed by it.
    QString third_id;
    QString title;
    QString source;
    // The video's page on its site: what a later download is given.
    QString source_url;
    QString image_url;
    // Xigua's internal id, from which the playback address is built.
    QString video_id;
    QString publish_at;
    // Length in the site's own unit, as the site wrote it.
    QString video_duration;
    QString video_src;
    QString video_src2;
    // Set by the author search: whether the record's row is ticked.
    bool checked = false;
};

}  // namespace gather

/*
 * Refills a combo box from the music catalogue, dropping its former entries and choice and putting
 * the "-" entry first.
 */
#include "music_choices.h"

#include <QComboBox>

namespace widgets {

void fill_music_choices(QComboBox* box, const std::vector<MusicRecord>& music, const QVariant& none_data) {
    box->clear();
    box->addItem(QStringLiteral("-"), none_data);
    for (const MusicRecord& entry : music)
        box->addItem(QStringLiteral("%1（%2秒）").arg(entry.music_name).arg(entry.music_duration),
                     entry.music_id);
}

}  // namespace widgets

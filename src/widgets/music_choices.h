#pragma once

#include <QVariant>
#include <vector>

#include "store/records.h"

class QComboBox;

namespace widgets {

// "-" with the given item data, then "name（N秒）" with its music id for each catalogue entry.
void fill_music_choices(QComboBox* box, const std::vector<MusicRecord>& music, const QVariant& none_data);

}  // namespace widgets

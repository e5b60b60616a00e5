#pragma once

#include <optional>
#include <vector>

#include "records.h"

// The background-music catalogue.
namespace store {

// Music catalogue
std::vector<MusicRecord> db_music_datalist();
std::optional<MusicRecord> db_music_find(qint64 music_id);
void db_music_update(const std::vector<MusicRecord>& records);

}  // namespace store

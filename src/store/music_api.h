#pragma once

#include <optional>
#include <vector>

#include "records.h"

// Client of the maker's background-music catalogue service.
namespace store {

// The catalogue, or nothing when the service refused (its errmsg is printed); throws on transport or format
// errors.
std::optional<std::vector<MusicRecord>> api_music_datalist();
// Fetches the catalogue and merges it into the music table; throws core::Error when it cannot be had, and
// the table stays as it was.
void refresh_music();

}  // namespace store

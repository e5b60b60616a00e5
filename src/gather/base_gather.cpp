/*
 * Derives the three file paths of a gathered video from its title; the leading underscore sets the
 * downloaded .mp4 apart from the processed one.
 */
#include "base_gather.h"

#include "core/files.h"
#include "safe_file_name.h"

namespace gather {

DataFilepath BaseGather::get_data_filepath(const QString& data_save_dir, const QString& title) {
    const QString cleaned = files::clear_title_character(title);
    const QString folder = data_save_dir + QLatin1Char('/');
    return {folder + safe_file_name(cleaned, QStringLiteral(".jpg")),
            folder + safe_file_name(QLatin1Char('_') + cleaned, QStringLiteral(".mp4")),
            folder + safe_file_name(cleaned, QStringLiteral(".mp4"))};
}

}  // namespace gather

// tag_files.h: the tag-file system: its sources, the single-instance lock and the required patches.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr const char LOCAL_FOLDER_NAME[] = "local";
inline constexpr const char EXCLUSIVE_MODE_FILE_NAME[] = "vesk2";

void tag_files_initialize();
bool tag_files_open(int32_t local_folder_disabled, const int16_t *plugin_indexes, int32_t plugin_count,
    int32_t patch_version, int32_t rescan_flags);
bool set_exclusive_mode();
void release_exclusive_mode();
bool tag_files_required_patches_present();

} // namespace vesk

// sound_sources_fuzz.cpp: sound-source markers from anywhere on the demo map, with an ambient sound ('amso') of the
// input named by their palette entry: the sources are made, faded, located and reported to a listener.

#include <algorithm>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/upcalls.h"
#include "shell/vesk.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/sound_manager.h"
#include "world/markers.h"

using namespace vesk;

namespace {

// One more than the array holds, so that a full array is reached.
constexpr int MAXIMUM_FUZZED_MARKERS = MAXIMUM_SOUND_SOURCES_PER_MAP + 1;
marker_data markers[MAXIMUM_FUZZED_MARKERS];

bool set_up()
{
    if (!fuzz::start_demo_map_loader(true)) return false;
    initialize_sound_vesk();
    return get_marker_palette_entry(_marker_sound_source, 0) != nullptr;
}

void count_report(void *user_data, const world_location3d *, int16_t, short_fixed volume)
{
    *static_cast<int32_t *>(user_data) += volume;
}

} // namespace

// The first 64 bytes are the ambient definition, as stored; the rest are stored marker records (64 bytes each),
// taken as sound-source markers; each marker's user data gives a fade (volume, period) and a time step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo map and its sound-source palette");
    if (!ready || size < AMBIENT_SOUND_DEFINITION_SIZE) return 0;
    // A fresh kind each input, so that the inputs' definitions never fill it.
    dispose_definitions_from_old_map(&ambient_sound_definitions);
    initialize_definitions_for_new_map(&ambient_sound_definitions);
    const int32_t tag_index = fuzz::new_tag_holding(AMBIENT_SOUND_GROUP_TAG, "fuzz ambient", 1, data,
        AMBIENT_SOUND_DEFINITION_SIZE);
    if (tag_index == NONE) return 0;
    marker_palette_entry *entry = get_marker_palette_entry(_marker_sound_source, 0);
    const file_tag demo_tag = entry->tag;
    entry->tag = tag_file_get_header_subgroup(tag_index);
    new_sound_source_palette_entry(entry);

    const size_t count = std::min<size_t>((size - AMBIENT_SOUND_DEFINITION_SIZE) / sizeof(marker_data),
        MAXIMUM_FUZZED_MARKERS);
    std::memcpy(markers, data + AMBIENT_SOUND_DEFINITION_SIZE, count * sizeof(marker_data));
    byte_swap_marker_list(markers, int32_t(count));
    initialize_sound_vesk_for_new_map();
    const int32_t start = get_local_time();
    int32_t heard = 0;
    for (size_t i = 0; i < count; i++) {
        marker_data &marker = markers[i];
        marker.type = _marker_sound_source;
        new_sound_source(&marker);
        int16_t fade[3];
        std::memcpy(fade, marker.user_data, sizeof(fade));
        adjust_ambient_sound_source_volume(marker.identifier, fade[0], fade[1]);
        set_local_time(get_local_time() + (fade[2] & 0xFF));
        world_point3d where;
        get_ambient_sound_source_location(marker.identifier, &where);
        int16_t reports = 0;
        report_ambient_sound_sources_proc(&heard, &reports, count_report);
    }
    set_local_time(start);
    dispose_sound_vesk_from_old_map();
    clear_recorded_ambient_volume_requests();
    entry->tag = demo_tag;
    new_sound_source_palette_entry(entry);
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}

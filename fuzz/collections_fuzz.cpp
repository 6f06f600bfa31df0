// collections_fuzz.cpp: a collection tag from anywhere, loaded as a map loads it, then read through every lookup the
// drawing code makes: bitmaps, instances, sequences with every frame and view, shadow maps and shading sets.

#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "graphics/shapes.h"
#include "sound/sound_manager.h"

using namespace vesk;

// Runs once per process, through the static in the entry point. The folder is entered and the tag
// system opened before the shapes and sounds start; a false return makes each later input return
// at once.
static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    preinitialize_definitions();
    initialize_shapes();
    initialize_sound_manager();
    return true;
}

static void read_collection(int16_t index)
{
    const color_table *colors = get_color_table(index);
    if (colors) (void)colors->colors[255];
    // The cap of 4096 bounds the work a huge stored count could demand and keeps the index within
    // int16_t.
    for (int32_t i = 0; i < get_collection_bitmap_count(index) && i < 4096; ++i) {
        bitmap_data *bitmap = get_bitmap(index, int16_t(i));
        // A bitmap without rows has no first row address to read, so the height is tested first.
        if (bitmap && bitmap->height > 0) (void)bitmap->row_addresses[0];
    }
    for (int32_t s = 0; s < get_collection_sequence_count(index); ++s) {
        int32_t count = count_sequence_bitmaps(index, int16_t(s), _count_sequence_bitmaps);
        for (int32_t i = 0; i < count && i < 4096; ++i) {
            point2d registration, key;
            get_sequence_bitmap(index, int16_t(s), NONE, i, &registration, &key);
        }
        preload_sequence_index(index, int16_t(s), nullptr);
    }
    // From here the lookups take fixed indices instead of counted ones, so a collection with no
    // sequences reaches them too.
    get_shadow_map(index, 0);
    rgb_color color;
    get_rgb_color_from_sequence(index, 0, 0, &color);
    static const rgb_color replacements[8] = {}, primary = {0xFFFF, 0, 0, 0}, secondary = {0, 0xFFFF, 0, 0};
    add_adjusted_shading_table_to_collection_index(index, replacements, &primary, &secondary,
        _add_shading_table_for_tinting, false, 0, nullptr);
    get_shading_table(index, 0, 3);
    temporary_shading_table(index, replacements, false);
}

// The first two bytes are the stored version; the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the shapes");
    if (!ready || size < 2 || size > (1 << 22)) return 0;
    // Big-endian: bytes 0x01 0x02 give version 0x0102, or 258.
    int16_t version = int16_t((data[0] << 8) | data[1]);
    int32_t tag_index = fuzz::new_tag_holding(COLLECTION_GROUP_TAG, "fuzz collection", version, data + 2, size - 2);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    initialize_sound_manager_for_new_map();
    initialize_shapes_for_new_map(false);
    int16_t index = try_and_get_collection_index(subgroup);
    // NONE means the collection was refused; the reads are skipped, but the disposal below still
    // runs, matching the two initializations.
    if (index != NONE) read_collection(index);
    // Torn down in reverse order of starting, and before the tag is deleted, so the next input
    // begins without this one's collection.
    dispose_shapes_from_old_map();
    dispose_sound_manager_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}

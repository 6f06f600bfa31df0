// shapes.h: sprite collections at run time: loading, read access for drawing, and shading, transparency and hue
// tables.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "graphics/bitmaps.h"
#include "graphics/shape_file.h"

namespace vesk {

struct definition_globals;

inline constexpr int16_t MAXIMUM_COLLECTIONS_PER_MAP = 256;
inline constexpr int16_t MAXIMUM_SHADING_TABLES_PER_COLLECTION = 128;
inline constexpr int16_t BITMAP_INDEX_BITS = 14;

enum : int16_t {
    _shading_table_normal,
    _shading_table_stone,
    _shading_table_paralyzed,
    _shading_table_reflection,
    _shading_table_burned,
    _shading_table_stone_reflection,
    _shading_table_paralyzed_reflection,
    _shading_table_normal_untinted,
    NUMBER_OF_SHADING_TABLE_PERMUTATIONS
};

// How each permutation row of a tinting set is built; entry 3 follows each map's media.
struct shading_table_permutation_data {
    int16_t mode; // a shading table mode, or NONE
    short_fixed tint_fraction;
    rgb_color tint_color;
};

// Shading depths of a map's sets: 64 levels of 16-bit pixels or 256 of 32-bit ones.
inline constexpr int16_t SHADING_BITS16 = 6, SHADING_BITS32 = 8;
inline constexpr int16_t SHADING_TABLES16 = 64, SHADING_TABLES32 = 256;
inline constexpr int32_t SHADING_TABLE_SIZE16 = 512, SHADING_TABLE_SIZE32 = 1024;
inline constexpr int32_t SHADING_TABLES_SIZE16 = 32768, SHADING_TABLES_SIZE32 = 262144;

struct shading_table_hue_change_data {
    hsv_color replacement_color;
    uint16_t median_hue;
};

// A set is this header followed by its rows: 8 permutation rows (tinting) or one row per light level (lighting).
struct shading_table_header {
    byte tint_shader_data[NUMBER_OF_SHADING_TABLE_PERMUTATIONS][8];
    shading_table_hue_change_data hue_change_data[MAXIMUM_HUE_CHANGES_PER_COLLECTION];
    int32_t hue_change_count;
    byte shading_table[1];
};
inline constexpr int32_t SHADING_TABLE_HEADER_SIZE = 148;
static_assert(offsetof(shading_table_header, shading_table) == SHADING_TABLE_HEADER_SIZE);

enum : int16_t {
    _count_sequence_bitmaps,
    _count_sequence_frames,
    _count_sequence_views,
};

inline constexpr int32_t MAXIMUM_PRELOADED_BITMAPS_PER_MAP = 2048;

// The "collection" definition kind: the stored 320-byte header; the data block and the native records built from
// it belong to this module.
extern definition_globals collection_definitions;

// Lifecycle.
void initialize_shapes();
void initialize_shapes_for_new_map(boolean is_main_menu);
void dispose_shapes_from_old_map();
void delete_collection(int16_t collection_index);
void delete_collection_tag(tag collection_tag);
// Drops any loaded copy of the tag and loads it afresh; its collection index, or NONE.
int16_t try_and_get_collection_index(tag collection_tag);

// Loading (the definition kind's hooks).
void assert_shape_file_constants();
bool load_collection_header_data(int32_t tag_index, void *header, boolean read_ahead);
bool postprocess_collection_header(definition_globals *definitions, int16_t collection_index, int32_t tag_index,
    void *header);
bool collection_header_version_convert(definition_globals *definitions, int32_t tag_index, int32_t old_version,
    const void *old_header, void *new_header);
bool build_redundant_collection_data(int16_t collection_index);
void write_bitmap_to_collection(int16_t collection_index, int16_t bitmap_index, const bitmap_data *bitmap);

int16_t number_of_displayed_views_in_sequence(int16_t number_of_views);
int16_t mirror_sequence_view(int16_t number_of_views, int16_t view);

// Read access; each falls back as its comment says and logs the fault.
collection_header *get_collection_header(int16_t collection_index);
const color_table *get_color_table(int16_t collection_index);
int32_t get_collection_bitmap_count(int16_t collection_index);
int32_t get_collection_sequence_count(int16_t collection_index);
const char *get_collection_name(int16_t collection_index);
// Null for an index outside the collection.
bitmap_data *get_bitmap(int16_t collection_index, int16_t bitmap_index);
void preload_bitmap(int16_t collection_index, int16_t bitmap_index, boolean read_ahead, boolean *had_to_purge);
void preload_sequence_index(int16_t collection_index, int16_t sequence_index, boolean *had_to_purge);
bitmap_reference *get_bitmap_reference(int16_t collection_index, int16_t bitmap_index);
// Instance 0 for an index outside the collection.
bitmap_instance_data *get_bitmap_instance(int16_t collection_index, int16_t index);
shadow_map_data *get_shadow_map(int16_t collection_index, int16_t index);
// Sequence 0 for an index outside the collection.
sequence_reference *get_sequence_reference(int16_t collection_index, int16_t sequence_index);
sequence_data *get_sequence(int16_t collection_index, int16_t sequence_index);
const char *get_sequence_name(int16_t collection_index, int16_t sequence_index);
sequence_frame_data *get_sequence_frame(sequence_data *sequence, int16_t collection_index, int16_t sequence_index,
    int16_t frame_index);
// The frame's bitmap instance index for each view.
inline int16_t *sequence_frame_view_indexes(sequence_frame_data *frame)
{
    return reinterpret_cast<int16_t *>(reinterpret_cast<byte *>(frame) + sizeof(sequence_frame_data));
}
bool verify_sequence_index(int16_t collection_index, int16_t sequence_index);
bool verify_bitmap_index(int16_t collection_index, int16_t bitmap_index);
int32_t count_sequence_bitmaps(int16_t collection_index, int16_t sequence_index, int16_t mode);
// View and frame both wrap; with view NONE the frame counts through every bitmap of the sequence.
int16_t get_sequence_bitmap_index(int16_t collection_index, int16_t sequence_index, int16_t view_index,
    int32_t frame_index, point2d *registration_point = nullptr, point2d *key_point = nullptr);
bitmap_data *get_sequence_bitmap(int16_t collection_index, int16_t sequence_index, int16_t view_index,
    int32_t frame_index, point2d *registration_point = nullptr, point2d *key_point = nullptr);
int16_t get_named_bitmap_index(int16_t collection_index, char *name);
int16_t get_named_sequence_index(int16_t collection_index, char *name);
rgb_color *get_rgb_color_from_sequence(int16_t collection_index, int16_t sequence_index, int16_t color_index,
    rgb_color *color);
int16_t get_shapes_encoding();
// Colour map 2k and shadow map 2k + 1 of submesh k; null unless the collection is a colour map.
byte *get_submesh_bitmap_base_address(int16_t collection_index, int16_t bitmap_index, boolean write_enable = false);
void *get_shapes_bitmap_cache();
void *get_shapes_submesh_cache();
// Finished as it is: this system keeps no submesh cache, so there is nothing to preload.
void preload_submesh_cache();
void equalize_sequence_collision_rectangles(int16_t collection_index, int16_t primary_sequence_index,
    int16_t secondary_sequence_index);

// High-resolution sprites: nothing turns them on, so each of these can only turn them off.
void enable_highres_sprites();
void toggle_highres_sprites();
bool highres_sprites_enabled();
bool perma_disable_highres_sprites();

// Declared in foundation/upcalls.h, since the foundation calls them: report_preloaded_bitmaps (rewrites the map's
// 'prel' tag just written with an empty bitmap preload list after its preload data) and the shading-set calls
// add_shading_table_to_collection_index, add_adjusted_shading_table_to_collection_index (each returns the new
// set's index, or NONE) and test_collection_replacement_colors.
int16_t add_shading_table_to_mesh(int16_t collection_index, short_fixed dark_color_fraction,
    const rgb_color *dark_color, fixed transition_point, short_fixed light_color_fraction,
    const rgb_color *light_color);
bool add_blend_table_to_collection_index(int16_t collection_index);
int16_t get_collection_shading_table_count(int16_t collection_index);
// The index is clamped to the sets built; a collection without any gets its default set first.
shading_table_header *get_shading_table_header(int16_t collection_index, int16_t shading_table_index);
const byte *get_shading_table(int16_t collection_index, int16_t shading_table_index, int16_t permutation);
const byte *get_unshaded_shading_table(int16_t collection_index, int16_t shading_table_index);
// One shared row, overwritten by each call.
const byte *temporary_shading_table(int16_t collection_index, const rgb_color *replacement_colors,
    boolean match_active_screen);
const byte *get_transparency_table(int16_t transparency_mode);
const byte *get_blend_table(int16_t collection_index);
const byte *get_remapping_table(int16_t collection_index);
void colorize_color_table(const color_table *original, color_table *colorized, const hue_change *hue_changes,
    const rgb_color *replacement_colors, int32_t hue_change_count);
void update_colors_effected_by_hue_change(const color_table *colors, hue_change *change);

// Sets built afterwards use the new entry.
void set_shading_table_permutation_data(int16_t permutation_index, int16_t mode, short_fixed tint_fraction,
    const rgb_color *tint_color);
// The entry's mode; its fraction and colour are copied out. NONE for an index outside 0..7.
int16_t get_shading_table_permutation_data(int16_t permutation_index, short_fixed *tint_fraction,
    rgb_color *tint_color);
// Back to the defaults, for the start of the program and tests.
void reset_shading_table_permutation_data();

} // namespace vesk

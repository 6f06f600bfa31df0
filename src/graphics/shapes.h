// shapes.h: sprite collections and their shading and transparency tables.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct bitmap_data;
struct color_table;
struct definition_globals;
struct shading_table_header;

inline constexpr int16_t MAXIMUM_COLLECTIONS_PER_MAP = 256;
inline constexpr int16_t MAXIMUM_SHADING_TABLES_PER_COLLECTION = 128;

enum : uint16_t {
    _color_use_global_tint_flag = 2,
    _color_unused_flag = 4,
};

struct rgb_color {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t flags;
};
static_assert(sizeof(rgb_color) == 8);

enum : int16_t {
    _add_shading_table_for_lighting = 0,
    _add_shading_table_for_tinting = 1,
};

// The "collection" definition kind; its record is not read yet, so it is kept as stored.
extern definition_globals collection_definitions;

void initialize_shapes();
void initialize_shapes_for_new_map(boolean is_main_menu);
void dispose_shapes_from_old_map();
// Loads the collection tag afresh from the tag system; its collection index, or NONE.
int16_t try_and_get_collection_index(tag collection_tag);
void delete_collection(int16_t collection_index);

// The index of the shading table set added, or NONE. Until collections hold their colour tables, a set is only
// counted against the collection's limit.
int16_t add_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    int16_t mode, short_fixed tint_fraction, const rgb_color *tint_color);
int16_t add_adjusted_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color, int16_t mode, boolean use_global_tint,
    short_fixed tint_fraction, const rgb_color *tint_color);
// Until collections hold their hue changes, every in-use replacement colour counts as marked for both player colours.
bool test_collection_replacement_colors(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color);
int16_t get_collection_shading_table_count(int16_t collection_index);
// A bitmap of a loaded collection, or null.
bitmap_data *get_bitmap(int16_t collection_index, int16_t bitmap_index);
const color_table *get_color_table(int16_t collection_index);
shading_table_header *get_shading_table_header(int16_t collection_index, int16_t shading_table_index);
void *get_shading_table(int16_t collection_index, int16_t shading_table_index, int16_t permutation);

// Records where the bitmap preloads of the map's 'prel' tag lie; no bitmap is listed yet.
void report_preloaded_bitmaps(tag mesh_tag, tag preload_tag);

} // namespace vesk

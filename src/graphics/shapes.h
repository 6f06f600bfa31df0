// shapes.h: sprite collections and their shading and transparency tables.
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

// The "collection" definition kind: the stored 320-byte header; the data block and the native records built from
// it belong to this module.
extern definition_globals collection_definitions;

bool load_collection_header_data(int32_t tag_index, void *header, boolean read_ahead);
bool postprocess_collection_header(definition_globals *definitions, int16_t collection_index, int32_t tag_index,
    void *header);
bool collection_header_version_convert(definition_globals *definitions, int32_t tag_index, int32_t old_version,
    const void *old_header, void *new_header);

// The collection's pieces; null (or NONE) for a collection or index that is not there.
const color_table *get_color_table(int16_t collection_index);
bitmap_data *get_bitmap(int16_t collection_index, int16_t bitmap_index);
// The pixels of a 256 x 256 8-bit colour-map bitmap, rows of 256 bytes.
byte *get_submesh_bitmap_base_address(int16_t collection_index, int16_t bitmap_index);
const byte *get_blend_table(int16_t collection_index);
const byte *get_remapping_table(int16_t collection_index);
bool add_blend_table_to_collection_index(int16_t collection_index);
int16_t add_shading_table_to_mesh(int16_t collection_index, short_fixed dark_fraction, const rgb_color *dark_color,
    fixed transition_point, short_fixed light_fraction, const rgb_color *light_color);
const byte *get_shading_table(int16_t collection_index, int16_t table_index, int16_t permutation);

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

// Sets built afterwards use the new entry.
void set_shading_table_permutation_data(int16_t permutation_index, int16_t mode, short_fixed tint_fraction,
    const rgb_color *tint_color);
// The entry's mode; its fraction and colour are copied out. NONE for an index outside 0..7.
int16_t get_shading_table_permutation_data(int16_t permutation_index, short_fixed *tint_fraction, rgb_color *tint_color);
// Back to the defaults, for the start of the program and tests.
void reset_shading_table_permutation_data();
// Records where the bitmap preloads of the map's 'prel' tag lie; no bitmap is listed yet.
void report_preloaded_bitmaps(tag mesh_tag, tag preload_tag);
// Finished as it is: this system keeps no submesh cache, so there is nothing to preload.
void preload_submesh_cache();


// Sequences of a collection: sequence 0 for an index outside it, null without a collection.
int32_t get_collection_sequence_count(int16_t collection_index);
sequence_data *get_sequence(int16_t collection_index, int16_t sequence_index);
sequence_frame_data *get_sequence_frame(sequence_data *sequence, int16_t collection_index, int16_t sequence_index,
    int16_t frame_index);
bool verify_sequence_index(int16_t collection_index, int16_t sequence_index);

} // namespace vesk

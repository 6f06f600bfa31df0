// scenery.h: scenery ('scen'): the objects scenery markers place, the terrain they block, the shapes they animate
// in step and their answer to damage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

// Fixes the record layout of a scenery definition, the smaller record of a shared animation and
// the calls that work on them. A definition is loaded as 128 bytes whose leading part is
// byte-swapped; its tail is filled in by postprocess_scenery_definition and read when scenery is
// placed or damaged. Both tables are set up by initialize_scenery, renewed for each map and
// released with the old map. Placement, damage and the per-tick update rely on that order.
struct damage_definition;
struct damage_data;
struct marker_data;
struct marker_palette_entry;

// Version 2. A change of the record changes SCENERY_DEFINITION_VERSION_NUMBER, its code table and the 'scen'
// writer of tools/content together.
inline constexpr tag SCENERY_DEFINITION_GROUP_TAG = make_tag("scen");
inline constexpr int32_t SCENERY_DEFINITION_VERSION_NUMBER = 2;
inline constexpr int16_t MAXIMUM_SCENERY_DEFINITIONS_PER_MAP = 96;
inline constexpr int16_t SCENERY_DEFINITION_SIZE = 128;
inline constexpr int MAXIMUM_PROJECTILE_GROUPS_PER_SCENERY_DEFINITION = 4;
inline constexpr int MAXIMUM_SEQUENCES_PER_SCENERY_DEFINITION = 6;
// Indexes then run from 0 to 127, the most that the 8-bit signed index kept in an object can hold.
inline constexpr int16_t MAXIMUM_ANIMATING_SCENERY_PER_MAP = 128;
inline constexpr int16_t NUMBER_OF_DIFFICULTY_LEVELS = 5;
// Counted in cells beyond the cleared box. Scenery centred further out is not found by the scan,
// so this must cover the largest marking radius in use.
inline constexpr int32_t CELL_MARKING_SCAN_RADIUS = 3;

enum : uint32_t {
    _scenery_is_solid_flag = 1,
    _scenery_has_random_facing_flag = 2,
    _scenery_is_large_object_flag = 4,
    _scenery_is_netgame_flag_flag = 8,
    _scenery_respects_monster_visibility_flag = 16,
    _scenery_adjusts_model_permutation_flag = 32,
    _scenery_animates_flag = 64,
    _scenery_marks_terrain_impassable_flag = 128,
    _scenery_vitality_affects_model_animation_flag = 256,
    _scenery_destruction_starts_model_animation_flag = 512,
    // A count of bits, not a flag: the highest one, 512, is bit 9. It has to grow with the list.
    NUMBER_OF_SCENERY_DEFINITION_FLAGS = 10,
};

// These values index both projectile_group_tags and projectile_group_types. Postprocessing stops
// resolving after the detonation slot, so a new slot needs that limit moved as well.
enum : int16_t { _scenery_impact_projectile_group, _scenery_detonation_projectile_group };
enum : int16_t { _scenery_sequence_undamaged, _scenery_sequence_ruined };

struct scenery_definition {
    uint32_t flags;
    file_tag collection_reference_tag;
    file_tag object_tag;
    file_tag projectile_tag; // NONE, or the projectile this scenery lies as
    int16_t valid_netgame_scoring_type;
    int16_t netgame_flag_number;
    int16_t unused[2];
    file_tag projectile_group_tags[MAXIMUM_PROJECTILE_GROUPS_PER_SCENERY_DEFINITION];
    int16_t sequence_indexes[MAXIMUM_SEQUENCES_PER_SCENERY_DEFINITION];
    int16_t model_permutation_delta;
    // These 58 bytes fill the record from 54 to 112, where the run-time fields begin. A new file
    // field should be taken out of them, so the offsets below hold.
    int16_t unused2[29];
    // Run time, not swapped.
    int16_t projectile_group_types[MAXIMUM_PROJECTILE_GROUPS_PER_SCENERY_DEFINITION];
    int16_t collection_reference_index;
    int16_t impact_projectile_group_type;
    int16_t object_type;
    int16_t projectile_type;
};
static_assert(sizeof(scenery_definition) == SCENERY_DEFINITION_SIZE);
static_assert(offsetof(scenery_definition, sequence_indexes) == 40);
static_assert(offsetof(scenery_definition, projectile_group_types) == 112);
// Plain numbers are runs of bytes left unswapped: 4 for unused, 58 for unused2 and twice 8 for the
// run-time fields. The codes must follow the fields in order and add up to 128 bytes.
inline constexpr byte_swap_code scenery_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, 4, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 58, 8, 8,
    _end_bs_array};
static_assert(byte_swap_codes_measure(scenery_definition_bs_data, sizeof(scenery_definition)));

enum : uint16_t {
    _scenery_animates_backwards_flag = 1,
    _scenery_is_on_fire_flag = 2,
};

// The animation of a scenery object shown in step with all its copies; the object's own frame stays still.
struct animating_scenery_data {
    int16_t identifier;
    uint16_t flags;
    int16_t object_index;
    uint8_t shape_collection_index;
    uint8_t shape_sequence_index;
    // Signed 8 bits, so a frame above 127 cannot be held.
    int8_t shape_frame_index;
    int8_t shape_phase;
    int8_t shape_ticks_per_frame;
    int8_t pad2;
    int32_t ticks_elapsed;
};
static_assert(sizeof(animating_scenery_data) == 16);

extern definition_globals scenery_definitions;
extern datum_globals animating_scenery_data_globals;

void initialize_scenery();
void initialize_scenery_for_new_map();
void dispose_scenery_from_old_map();
void update_animating_scenery();

void new_scenery_palette_entry(marker_palette_entry *entry);
int16_t new_scenery(marker_data *marker);
// The hand-off of damage to a scenery object.
void accelerate_scenery(const damage_definition *definition, damage_data *damage, int16_t object_index);
void get_animation_parameters_for_scenery(int16_t animating_scenery_index, uint8_t *sequence, int8_t *frame);
void mark_cells_for_scenery(const world_point2d *p, int16_t radius, boolean impassable);

// The kind's hooks.
void scenery_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_scenery_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
const scenery_definition *get_default_scenery_definition();
int32_t get_scenery_definition_tag_header_user_data(const scenery_definition *definition);
// Returns null when the kind has not been started.
scenery_definition *get_scenery_definition(int16_t index);

} // namespace vesk

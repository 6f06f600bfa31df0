// mirror_groups.cpp: a local projectile group's particles shown again elsewhere: the flames and smoke of every
// burning cell, and the burn marks they leave.

#include "world/mirror_groups.h"

#include "foundation/crc.h"
#include "render/render.h"
#include "world/fire.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"

namespace vesk {

// Keeps a table of mirror groups that fade in, hold and fade out at a fixed centre, while the
// particles they show stay with a parent projectile group. update_mirror_groups moves states and
// opacities on by one tick and frees a record when its fade-out ends. Drawing and stamping combine
// those records with the parent's particles. The parent is known by index and identifier, checked
// by parent_is_live, and a broken link silences a mirror without ending it.
inline constexpr fixed_fraction RUNNING_MIRROR_OPACITY = 65534;

datum_globals mirror_group_globals = claim_datum_table(_datum_table_mirror_groups, sizeof(mirror_group_data), 0);

void initialize_mirror_groups()
{
    initialize_data(&mirror_group_globals);
}

void initialize_mirror_groups_for_new_map()
{
    initialize_data_for_new_map(&mirror_group_globals);
}

void dispose_mirror_groups_from_old_map()
{
    dispose_data_from_old_map(&mirror_group_globals);
}

// The index alone could come to name a different group, so the identifier now found there must
// equal the one stored at creation. With index 12 and identifier 340 stored, a slot 12 that now
// answers 341 counts as gone.
static bool parent_is_live(const mirror_group_data *group)
{
    return !(group->flags & _mirror_group_detached_flag) && group->parent_projectile_group_index != NONE
        && get_local_projectile_group_identifier(group->parent_projectile_group_index)
        == group->parent_projectile_group_identifier;
}

// Returns NONE when there is no table or no free slot. A missing parent is no failure: the group
// is made detached and still runs through its states.
int16_t new_mirror_group(const new_mirror_group_data *data)
{
    if (mirror_group_globals.count == NONE) return NONE;
    int32_t index = new_datum(&mirror_group_globals);
    if (index == NONE) return NONE;
    mirror_group_data *group = try_and_get_mirror_group(index);
    group->parent_projectile_group_index = data->parent_projectile_group_index;
    group->parent_projectile_group_identifier = data->parent_projectile_group_identifier;
    group->center = data->center;
    group->duration = data->duration;
    group->startup_transition_time = data->startup_transition_time;
    group->ending_transition_time = data->ending_transition_time;
    group->stains_left = MAXIMUM_STAINS_PER_MIRROR_GROUP;
    group->state = _mirror_state_starting_up;
    group->transition_ticks_elapsed = 0;
    group->opacity = 0;
    group->flags = data->flags & _mirror_group_extinguishes_cell_flag;
    // parent_is_live reads the stored index, identifier and flags, so those fields must be filled
    // in before this test.
    if (data->parent_projectile_group_identifier == NONE || !parent_is_live(group)) {
        group->flags |= _mirror_group_detached_flag;
    } else {
        int16_t parent = group->parent_projectile_group_index;
        set_local_projectile_group_flags(parent,
            get_local_projectile_group_flags(parent) | _group_is_mirror_group_flag);
    }
    return int16_t(index);
}

void turn_mirror_group_off(int16_t index)
{
    mirror_group_data *group = try_and_get_mirror_group(index);
    // A second call during the fade-out must not reset the elapsed ticks, or repeated calls could
    // keep the group from ever ending.
    if (!group || group->state == _mirror_state_ending) return;
    group->state = _mirror_state_ending;
    group->transition_ticks_elapsed = 0;
}

// The fraction of a fade: t of length ticks, in 16 bits.
static int32_t transition_fraction(int32_t ticks, int32_t length)
{
    // 5 ticks of 20 give 327680 / 20 = 16384, a quarter. The mask would turn a full 65536 into 0,
    // so the caller tests for the end of the fade before asking. A length of 0 gives 0 instead of
    // a division by zero.
    return length ? ((ticks * 65536) / length) & 0xFFFF : 0;
}

void update_mirror_groups()
{
    if (mirror_group_globals.count == NONE) return;
    for (int32_t index = 0; index < mirror_group_globals.count; ++index) {
        mirror_group_data *group = try_and_get_mirror_group(index);
        if (!group) continue;
        if (group->state == _mirror_state_running) {
            // A duration of 2 counts 1, 0, -1 and so ends on the third running tick. That last -1
            // is not taken for endless, because the state has left running by then. Opacity starts
            // to fall on a later update.
            if (group->duration != -1 && --group->duration < 0) turn_mirror_group_off(int16_t(index));
            group->opacity = RUNNING_MIRROR_OPACITY;
            continue;
        }
        int32_t t = ++group->transition_ticks_elapsed;
        if (group->state == _mirror_state_starting_up) {
            if (t >= group->startup_transition_time) {
                group->state = _mirror_state_running;
                group->transition_ticks_elapsed = 0;
                group->opacity = RUNNING_MIRROR_OPACITY;
            } else {
                group->opacity = fixed_fraction((transition_fraction(t, group->startup_transition_time) * 65535) >> 16);
            }
        } else if (t >= group->ending_transition_time) {
            // Flag and centre are copied out first, since the record must not be read once
            // delete_datum has released it.
            bool extinguishes = group->flags & _mirror_group_extinguishes_cell_flag;
            world_point3d center = group->center;
            delete_datum(&mirror_group_globals, index);
            // Shifting by 9 divides by 512 to find the cell: a centre x of 1300 lies in cell 2.
            if (extinguishes) extinguish_fire_in_cell(int16_t(center.x >> 9), int16_t(center.y >> 9));
        } else {
            int32_t f = transition_fraction(t, group->ending_transition_time);
            group->opacity = fixed_fraction(((65535 - f) * 65535) >> 16);
        }
    }
}

void handle_new_mirrored_projectile(int16_t parent_group_index, const world_point2d *offset)
{
    if (mirror_group_globals.count == NONE) return;
    int16_t collection_index, sequence_index;
    if (!get_local_projectile_group_stain(parent_group_index, &collection_index, &sequence_index)) return;
    for (int32_t index = 0; index < mirror_group_globals.count; ++index) {
        mirror_group_data *group = try_and_get_mirror_group(index);
        if (!group || group->parent_projectile_group_index != parent_group_index || !parent_is_live(group)) continue;
        // The allowance is counted per mirror group, so one that has used up its marks does not
        // stop the others of the same parent.
        if (group->stains_left <= 0) continue;
        world_point2d point = {offset->x + group->center.x, offset->y + group->center.y};
        local_stain_mesh(collection_index, sequence_index, &point);
        group->stains_left -= 1;
    }
}

void delete_mirrors_for_projectile_group(int16_t group_index)
{
    if (mirror_group_globals.count == NONE) return;
    for (int32_t index = 0; index < mirror_group_globals.count; ++index) {
        mirror_group_data *group = try_and_get_mirror_group(index);
        // Matches by index without looking at the identifier. A mirror whose parent had already
        // been replaced may be marked too, which changes nothing for it, as parent_is_live was
        // failing before.
        if (group && group->parent_projectile_group_index == group_index) group->flags |= _mirror_group_detached_flag;
    }
}

void build_mirror_groups_surface_list(view_data *view, mesh_region *region)
{
    if (mirror_group_globals.count == NONE || !mesh_globals.mesh_cells) return;
    for (int32_t index = 0; index < mirror_group_globals.count; ++index) {
        const mirror_group_data *mirror = try_and_get_mirror_group(index);
        if (!mirror || !parent_is_live(mirror)) continue;
        const local_projectile_group_data *parent = get_local_projectile_group(mirror->parent_projectile_group_index);
        const local_projectile_group_definition *definition = parent
            ? get_local_projectile_group_definition(parent->type)
            : nullptr;
        if (!definition) continue;
        for (int16_t sprite_index = parent->first_projectile_index; sprite_index != NONE;) {
            const local_projectile_data *sprite = get_local_projectile(sprite_index);
            if (!sprite) break;
            int16_t next = sprite->next_projectile_index;
            // A mirrored sprite's position is its offset from the mirror group's centre.
            int32_t cell_x = (sprite->offset.x + mirror->center.x) >> WORLD_FRACTIONAL_BITS;
            int32_t cell_y = (sprite->offset.y + mirror->center.y) >> WORLD_FRACTIONAL_BITS;
            boolean tile_only = false;
            // Visibility is tested for the cell the particle is mirrored into, not the one it
            // occupies at its parent. Particles not yet fully initialized are passed over.
            if ((sprite->flags & _local_projectile_fully_initialized_flag)
                && cell_region_visibility_test(region, cell_x, cell_y, &tile_only)) {
                // Media surface effects are left out of this direct draw and can appear only
                // through the reflection draw below.
                if (!(definition->flags & _group_is_media_surface_effect_flag)) {
                    render_local_projectile(view, region, false, tile_only, parent, sprite_index, &mirror->center,
                        parent->type, mirror->opacity, NONE, NONE);
                }
                const mesh_cell *cell = get_mesh_cell(cell_x, cell_y);
                if (!tile_only && !(view->flags & _render_view_omit_reflections_flag)
                    && (definition->flags & (_group_casts_reflections_flag | _group_is_media_surface_effect_flag))
                    && cell && (cell->flags & _mesh_cell_has_reflection_flag)) {
                    render_local_projectile(view, region, true, false, parent, sprite_index, &mirror->center,
                        parent->type, mirror->opacity, NONE, NONE);
                }
            }
            sprite_index = next;
        }
    }
}

// Free slots add nothing, and with no table the freshly started value is returned. Whole records
// are hashed, so a field added to mirror_group_data becomes part of the checksum.
uint32_t checksum_mirror_groups()
{
    uint32_t crc;
    crc_new(&crc);
    if (mirror_group_globals.count == NONE) return crc;
    for (int32_t index = 0; index < mirror_group_globals.count; ++index) {
        const mirror_group_data *group = try_and_get_mirror_group(index);
        if (!group) continue;
        // The detached mark is the one field that may follow presentation; the states must not.
        mirror_group_data copy = *group;
        copy.flags &= ~_mirror_group_detached_flag;
        crc_checksum_buffer(&crc, &copy, sizeof(copy));
    }
    return crc;
}

} // namespace vesk

// game_flags.cpp: capture flags of team games: banners and kickable tokens placed by scenery markers, the goal lines
// tokens are driven across, and who holds what at every ranking.
//
// A flag is made when its marker's scenery is placed and lives until the map ends, except a token reset to its
// marker (taken by a team that may not hold it, or driven across a goal): its object fades, the flag is deleted and
// the marker's scenery placed again, which makes a new flag. A token's object changes hands while it flies: damage
// or a unit's bump makes it a dormant projectile again and throws it, and when it comes to rest the projectile code
// hands it back here (reclaim_dormant_flag). Ownership changes only in count_team_flags, which the rankings call
// every 15 ticks; everything it decides is simulation, only the announcer's sound depends on the local team.

#include "units/game_flags.h"

#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "sound/game_sounds.h"
#include "units/damage.h"
#include "units/monster_creation.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/scenery.h"

namespace vesk {

// Ties each flag record to a scenery object and its marker, and settles who holds it. new_flag
// makes the links: the object's owner_index names the flag, and the flag keeps the object index
// and the marker. count_team_flags then walks the table, looks for units near each flag, changes
// owners, scores goals and fills the caller's counts. accelerate_flag and reclaim_dormant_flag
// pass a token's object between flag and projectile ownership. The colour tables, goals and flag
// totals are shared through the table's globals, which must be cleared for a map before flags or
// goals are added.
datum_globals flag_data_globals = claim_datum_table(_datum_table_flag, int16_t(sizeof(flag_data)),
    int16_t(sizeof(flag_globals)));

namespace {

flag_data *get_flag_data(int32_t index)
{
    return static_cast<flag_data *>(get_datum(&flag_data_globals, index));
}

// The colour table a team's flags take: its own, or the neutral one when it has none.
int16_t team_color_table(const flag_globals *globals, int16_t team_index)
{
    // NONE and any index outside the table take the neutral colours, and the check must precede
    // the array read. The result can itself be NONE while no tables have been built.
    if (team_index < 0 || team_index >= MAXIMUM_TEAMS_PER_MAP) return globals->neutral_color_table_index;
    int16_t table = globals->team_color_table_indexes[team_index];
    return table == NONE ? globals->neutral_color_table_index : table;
}

void set_flag_colors(const flag_data *flag, int16_t team_index)
{
    object_data *object = try_and_get_object_data(flag->object_index);
    if (!object) return;
    int16_t table = team_color_table(get_flag_globals(), team_index);
    // With no table to give, the object keeps the colour table it has. The permutation goes back
    // to 0 either way.
    if (table != NONE) object->color_table_index = uint8_t(table);
    object->color_table_permutation = 0;
}

// The first flag's scenery gives every team's flags their look: the neutral table as it is, and one table per team
// tinted with its captain's colours.
void build_flag_color_tables(flag_globals *globals, const scenery_definition *definition)
{
    const auto *reference = definition
        ? static_cast<const collection_reference *>(
            try_and_get_definition(&collection_reference_definitions, definition->collection_reference_index))
        : nullptr;
    // Leaving here keeps the neutral index at NONE, so the next flag made tries to build the
    // tables again.
    if (!reference) return;
    globals->neutral_color_table_index = reference->color_table_indexes[0];
    for (int16_t team_index = 0; team_index < get_number_of_teams(); ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        const player_data *captain = team ? try_and_get_player_data(team->captain_player_index) : nullptr;
        if (!captain) continue;
        globals->team_color_table_indexes[team_index] =
            add_adjusted_shading_table_to_collection_index(reference->collection_index, reference->colors[0],
                &captain->appearance.primary_color, &captain->appearance.secondary_color,
                _add_shading_table_for_tinting, false, 0, nullptr);
    }
}

// A token goes back to its marker: its object fades out, the flag goes, and the marker's scenery makes a new one.
void reset_token(int16_t flag_index)
{
    flag_data *flag = get_flag_data(flag_index);
    // The marker is read now because the flag record is deleted before the marker is used.
    marker_data *marker = flag->marker;
    if (object_data *object = try_and_get_object_data(flag->object_index)) {
        // A token reset in mid-flight is owned by a projectile record, which must go too, or it
        // would be left driving an object that is fading out.
        if (object->owner == _object_is_projectile) delete_datum(&projectile_data_globals, object->owner_index);
        // With no room for the fade the object goes at once rather than stay behind owned by a deleted flag.
        if (fade_object(true, flag->object_index, 0, 30) == NONE) delete_object(flag->object_index);
    }
    delete_datum(&flag_data_globals, flag_index);
    if (marker) {
        // The marker still names the old object. Both links are cleared before placing, so that it
        // does not start from an object that is fading or gone.
        marker->data_index = NONE;
        marker->data_identifier = NONE;
        create_data_from_marker(_marker_scenery, marker);
    }
}

bool unit_contests_flags(const object_data *object)
{
    // The owner kind is tested first because owner_index is a monster index only when a monster
    // owns the object. Units that are hidden, wholly under media or uncontrollable can neither
    // take nor contest a flag.
    if (object->owner != _object_is_monster) return false;
    if (object->flags & (_object_is_invisible_flag | _object_wholly_under_media_flag)) return false;
    const monster_data *monster = try_and_get_monster_data(object->owner_index);
    if (!monster || (monster->extra_flags & _monster_is_uncontrollable_extra_flag)) return false;
    const monster_definition *definition = get_monster_definition(monster->type);
    return definition && definition->monster_class != _monster_class_ambient_life
        && definition->monster_class != _monster_class_invisible_observer;
}

// The cross product of the goal line and the vector from its first point to the point, in whole cells: negative
// beyond the line.
bool beyond_goal(const goal_data *goal, const world_point3d *p)
{
    int32_t ax = goal->vertices[0].x / WORLD_ONE, ay = goal->vertices[0].y / WORLD_ONE;
    int32_t bx = goal->vertices[1].x / WORLD_ONE, by = goal->vertices[1].y / WORLD_ONE;
    int32_t px = p->x / WORLD_ONE, py = p->y / WORLD_ONE;
    // For a line from (0,0) to (4,0), the point (1,-2) gives 4 * -2 - 0 * 1 = -8, which is beyond,
    // and (1,2) gives 8, which is not. A point on the line gives 0 and is not beyond. Swapping the
    // two vertices swaps the sides, and the line is taken to run on past both of them.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax) < 0;
}

int32_t clamp_to_mesh(int32_t cell, int32_t size)
{
    // In a mesh 64 cells wide, -3 becomes 0 and 70 becomes 63.
    return cell < 0 ? 0 : cell > size - 1 ? size - 1 : cell;
}

} // namespace

flag_globals *get_flag_globals()
{
    // A count of NONE means the table is not set up for a map. Callers take the null as a map
    // without flags.
    if (flag_data_globals.count == NONE) return nullptr;
    return static_cast<flag_globals *>(flag_data_globals.globals);
}

void initialize_flags()
{
    initialize_data(&flag_data_globals);
}

void initialize_flags_for_new_map()
{
    initialize_data_for_new_map(&flag_data_globals);
    if (flag_globals *globals = get_flag_globals()) {
        // Zeroing marks every goal as not valid and clears the flag totals. The neutral index
        // needs NONE instead, because new_flag builds the colour tables only while it finds NONE
        // there.
        std::memset(globals, 0, sizeof(*globals));
        globals->neutral_color_table_index = NONE;
    }
}

void dispose_flags_from_old_map()
{
    dispose_data_from_old_map(&flag_data_globals);
}

// False means the marker should have no flag here: it has no palette entry, or its team has no
// players. True does not promise that a flag was made, since a missing object or a full table also
// returns true.
bool new_flag(marker_data *marker, int32_t flag_number)
{
    // 1.
    const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
    if (!entry) return false;
    // A marker without a team skips this test, so neutral flags are made whichever teams are
    // playing.
    if (entry->team_index != NONE) {
        const team_data *team = try_and_get_team_data(entry->team_index);
        if (!team || team->number_of_players == 0) return false;
    }
    // 2.
    object_data *object = try_and_get_object_data(marker->data_index);
    flag_globals *globals = get_flag_globals();
    if (!object || !globals) return true;
    int32_t flag_index = new_datum(&flag_data_globals);
    if (flag_index == NONE) return true;
    flag_data *flag = get_flag_data(flag_index);
    // 3. Once a map: a token placed again after a reset finds the tables made.
    if (globals->neutral_color_table_index == NONE)
        build_flag_color_tables(globals, get_scenery_definition(entry->tag_index));
    // 4.
    if (object->owner == _object_is_dormant_projectile) {
        flag->type = _flag_is_token;
        // While the object is a dormant projectile its owner_index holds the projectile type. It
        // is saved here because the flag's own index overwrites it below, and accelerate_flag
        // needs it to turn the token back into a projectile.
        flag->projectile_type = object->owner_index;
        object->flags |= _object_is_flag_flag | _object_must_be_included_in_explosions_flag;
    } else {
        flag->type = _flag_is_banner;
        flag->projectile_type = NONE;
    }
    flag->flags = 0;
    if (marker->flags & _marker_is_stone_flag) flag->flags |= _flag_cannot_be_captured_flag;
    if (marker->flags & _marker_is_invisible_flag) flag->flags |= _flag_is_invisible_on_overhead_map_flag;
    flag->object_index = marker->data_index;
    // reset_token places the scenery again from this pointer, so the marker has to stay where it
    // is for as long as the flag exists.
    flag->marker = marker;
    // 5. A number the flag bits cannot hold makes an unnumbered flag.
    flag->number = flag_number >= 0 && flag_number < NUMBER_OF_NUMBERED_FLAGS ? int16_t(flag_number) : int16_t(NONE);
    if (flag->number == NONE) {
        globals->number_of_unnumbered_flags++;
    } else if (!(globals->numbered_flags_flags & (1u << flag->number))) {
        // Flags may share a number, and the bit makes each number count once. Two flags numbered 3
        // both map to bit 8, and only the first raises the total.
        globals->numbered_flags_flags |= 1u << flag->number;
        globals->number_of_numbered_flags++;
    }
    // 6.
    flag->owner_team_index = flag->last_owner_team_index = flag->original_owner_team_index = entry->team_index;
    flag->time_of_possession = 0;
    set_flag_colors(flag, flag->owner_team_index);
    object->owner = _object_is_flag;
    // monster_bumped_flag finds the flag through this index, so owner and owner_index have to
    // change together.
    object->owner_index = int16_t(flag_index);
    return true;
}

void new_goal(int16_t team_index, int16_t vertex_count, const world_point2d *vertices)
{
    flag_globals *globals = get_flag_globals();
    // The team index is also the goal's slot, so a second goal for the same team replaces the
    // first. Only the first two vertices are used, and their order decides which side counts as
    // beyond.
    if (!globals || team_index < 0 || team_index >= MAXIMUM_GOALS_PER_MAP || vertex_count < 2 || !vertices) return;
    goal_data *goal = &globals->goals[team_index];
    goal->vertices[0] = vertices[0];
    goal->vertices[1] = vertices[1];
    goal->flags |= _goal_is_valid_flag;
}

// Settles each flag in turn and returns whether none of them holds the ranking back, which is also
// the answer when there are no flags. flag_counts must have room for MAXIMUM_TEAMS_PER_MAP
// entries, and they are zeroed before any early return. Only unnumbered flags add to it; captures
// of numbered flags are recorded in the team data instead.
bool count_team_flags(int16_t *flag_counts, uint32_t flags, int32_t ticks_elapsed)
{
    for (int16_t team = 0; team < MAXIMUM_TEAMS_PER_MAP; ++team) flag_counts[team] = 0;
    bool all_flags_scored = true;
    flag_globals *globals = get_flag_globals();
    if (!globals || !mesh_globals.mesh_cells) return all_flags_scored;
    const int16_t team_count = get_number_of_teams();
    const int16_t local_team = int16_t(player_globals.local_player_team_index);
    const int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;

    for (int32_t flag_index = 0; flag_index < flag_data_globals.count; ++flag_index) {
        flag_data *flag = try_and_get_flag_data(flag_index);
        // Deleted flags leave gaps in the table, so the loop runs over slots and skips the empty
        // ones.
        if (!flag) continue;
        object_data *flag_object = try_and_get_object_data(flag->object_index);
        if (!flag_object) continue;
        const bool banner = flag->type == _flag_is_banner;
        const world_point2d flag_position = {flag_object->location.position.x, flag_object->location.position.y};

        // 1. The columns stop one short of the far edge; the rows reach it.
        const world_distance r = game_.scoring == _game_scoring_cattle_drive ? CATTLE_DRIVE_CONTESTED_FLAG_RADIUS
                                                                             : EVERYTHING_ELSE_CONTESTED_FLAG_RADIUS;
        // The low edge rounds down and the high edge rounds up. With a radius of two cells, a flag
        // at 10.3 cells gives 8 and 13, so columns 8 to 12 and rows 8 to 13 are searched.
        const int32_t x0 = clamp_to_mesh((flag_position.x - r) / WORLD_ONE, width);
        const int32_t x1 = clamp_to_mesh((flag_position.x + r + WORLD_ONE - 1) / WORLD_ONE, width);
        const int32_t y0 = clamp_to_mesh((flag_position.y - r) / WORLD_ONE, height);
        const int32_t y1 = clamp_to_mesh((flag_position.y + r + WORLD_ONE - 1) / WORLD_ONE, height);

        // 2.
        bool contesting[MAXIMUM_TEAMS_PER_MAP] = {};
        // contesting_team holds the last team marked, so it means something only when the count is
        // exactly 1.
        int16_t contesting_count = 0, contesting_team = NONE;
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                for (int16_t object_index = get_mesh_cell(x, y)->first_object_index; object_index != NONE;) {
                    const object_data *object = get_object_data(object_index);
                    // The next link is read now because the unit may be deleted below, and its
                    // object could then no longer be followed.
                    const int16_t next_object_index = object->next_object_index;
                    if (unit_contests_flags(object)) {
                        const int16_t monster_index = object->owner_index;
                        const monster_data *monster = get_monster_data(monster_index);
                        const int16_t team = monster->owner_team_index;
                        // A unit with a bad team is reported and still looked at, but marks no team.
                        const bool valid_team = VESK_CHECK(_assertion_plain, team >= 0 && team < team_count,
                            "team_index>=0 && team_index<get_number_of_teams()", nullptr);
                        const world_point2d p = {object->location.position.x, object->location.position.y};
                        // Each team is marked once however many units it has near: ten units of
                        // one team still give a count of 1. The distance test is needed because
                        // the searched cells form a rectangle that reaches past the radius.
                        if (valid_team && team < MAXIMUM_TEAMS_PER_MAP && !contesting[team]
                            && world_distance2d_less_than(&p, &flag_position, r)) {
                            contesting[team] = true;
                            contesting_count++;
                            contesting_team = team;
                        }
                        // A target unit scores for its team when it gets to a flag that is the
                        // team's own or neutral. This stands outside the radius test, so being in
                        // one of the searched cells is enough.
                        if ((flags & _score_goals_flag)
                            && (monster->extra_flags & _monster_is_netgame_target_extra_flag)
                            && !(monster->flags & _monster_has_left_the_mesh_flag) && team != NONE
                            && (flag->owner_team_index == team || flag->owner_team_index == NONE)) {
                            // The type is copied first because the monster record is gone once
                            // delete_monster returns.
                            const int16_t unit_type = monster->unit_type;
                            delete_monster(monster_index, false);
                            adjust_unit_statistics(unit_type, -1, 0);
                            score_points(team, 1);
                        }
                    }
                    object_index = next_object_index;
                }
            }
        }

        // 3.
        int16_t new_owner = contesting_count == 0 ? flag->owner_team_index
            : contesting_count == 1               ? contesting_team
                                                  : int16_t(NONE);
        // The time is added before any change of owner, which sets it back to 0, so a new owner is
        // not credited with the ticks before its capture.
        flag->time_of_possession += ticks_elapsed;
        int16_t sound = NONE;
        bool token_reset = false;

        if (flag->number == NONE) {
            // 4.
            if (new_owner == NONE) {
                // The flag goes back to whoever held it last. That is still known because a
                // contest clears only owner_team_index and leaves last_owner_team_index alone.
                if (contesting_count == 0 && (flags & _return_neutral_flags_to_original_owner_flag)
                    && flag->last_owner_team_index != NONE) {
                    new_owner = flag->last_owner_team_index;
                } else if (contesting_count > 0 || (flags & _count_neutral_flags_as_contested_flag)) {
                    // A contested flag holds the ranking back in every case, but a neutral one
                    // with nobody near does so only when the caller asks for it.
                    all_flags_scored = false;
                }
            }
            // Any change of owner counts as captured here, including the change to neutral.
            const bool captured = new_owner != flag->owner_team_index;
            const bool capturable = !(flag->flags & _flag_cannot_be_captured_flag);
            if ((flags & _count_contested_flags_flag) && contesting_count > 0) {
                // In this mode presence counts, not ownership. With teams 0 and 2 near, each gets
                // one, and an owner that has no unit near gets nothing.
                for (int16_t team = 0; team < MAXIMUM_TEAMS_PER_MAP; ++team) flag_counts[team] += contesting[team];
                if (new_owner == NONE) all_flags_scored = false;
            } else {
                // A flag that cannot be captured goes on counting for its present owner, whoever
                // stands beside it.
                const int16_t owner = captured && !capturable ? flag->owner_team_index : new_owner;
                if (owner >= 0 && owner < MAXIMUM_TEAMS_PER_MAP) flag_counts[owner]++;
            }
            if (captured && !capturable) {
                // Only a single rival sends a token back to its marker. A contest between several
                // teams leaves it in place, and a banner that cannot be captured simply ignores
                // both.
                if (!banner && new_owner != NONE) {
                    reset_token(int16_t(flag_index));
                    token_reset = true;
                }
            } else if (captured && new_owner == NONE) {
                flag->owner_team_index = NONE;
                flag->time_of_possession = 0;
                set_flag_colors(flag, NONE);
                sound = banner ? _game_sound_flag_contested : _game_sound_token_contested;
            } else if (captured) {
                // A team that retakes a flag it held before a contest makes no sound. If team 1
                // owns it, the contest sets the owner to NONE but the last owner stays 1, so
                // nothing is announced when team 1 gets it back.
                if (new_owner != flag->last_owner_team_index) {
                    // This must be worked out before last_owner_team_index is overwritten below.
                    const bool lost = flag->last_owner_team_index != NONE && flag->last_owner_team_index == local_team;
                    sound = banner ? (lost ? _game_sound_flag_lost : _game_sound_flag_captured)
                                   : (lost ? _game_sound_token_lost : _game_sound_token_captured);
                }
                flag->owner_team_index = flag->last_owner_team_index = new_owner;
                flag->time_of_possession = 0;
                set_flag_colors(flag, new_owner);
                if (team_data *team = try_and_get_team_data(new_owner))
                    team->game_time_at_last_capture = game_.game_time;
            }
            // token_reset is tested first because the flag record has been deleted once it is set.
            if (!token_reset && (flags & _use_minimum_time_of_possession_flag)
                && flag->time_of_possession < MINIMUM_TIME_OF_POSSESSION) {
                all_flags_scored = false;
            }
        } else {
            // 5. Each team takes a number once; the flag is then free for the others.
            const uint32_t bit = 1u << flag->number;
            if (team_data *team = try_and_get_team_data(new_owner)) {
                // A numbered flag is held for one pass only. If team 0 takes number 3, bit 8 is
                // set and it becomes the owner; on the next pass the bit is found set, the new
                // owner becomes NONE and the flag turns neutral without a sound.
                if (team->numbered_flags_captured_flags & bit) {
                    new_owner = NONE;
                } else {
                    team->numbered_flags_captured_flags |= bit;
                    team->number_of_numbered_flags_captured++;
                    sound = banner ? _game_sound_flag_captured : _game_sound_token_captured;
                }
            }
            if (new_owner != flag->owner_team_index) {
                if (new_owner == NONE) {
                    flag->owner_team_index = NONE;
                    flag->time_of_possession = 0;
                    set_flag_colors(flag, NONE);
                } else {
                    get_team_data(new_owner)->game_time_at_last_capture = game_.game_time;
                    flag->owner_team_index = flag->last_owner_team_index = new_owner;
                    flag->time_of_possession = 0;
                    set_flag_colors(flag, new_owner);
                }
            }
            // Only teams with a unit near are asked. One that took the number in this pass already
            // has its bit and does not hold the ranking back, but two newcomers contesting the
            // flag both lack it and do.
            for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
                const team_data *team = contesting[team_index] ? try_and_get_team_data(team_index) : nullptr;
                if (team && !(team->numbered_flags_captured_flags & bit)) all_flags_scored = false;
            }
        }

        // 6.
        if ((flags & _score_goals_flag) && !banner && !token_reset && flag->owner_team_index != NONE) {
            // The owner is copied because reset_token deletes the flag before the sound is chosen.
            const int16_t owner = flag->owner_team_index;
            for (int16_t team_index = 0; team_index < MAXIMUM_GOALS_PER_MAP; ++team_index) {
                const goal_data *goal = &globals->goals[team_index];
                // A token driven across its owner's own goal scores nothing.
                if (team_index == owner || !(goal->flags & _goal_is_valid_flag)) continue;
                if (!beyond_goal(goal, &flag_object->location.position)) continue;
                score_points(owner, 1);
                if (team_data *team = try_and_get_team_data(owner)) team->game_time_at_last_capture = game_.game_time;
                reset_token(int16_t(flag_index));
                // This replaces any capture sound chosen earlier in the pass, so at most one sound
                // is queued for each flag.
                sound = owner == local_team ? _game_sound_point_won : _game_sound_point_lost;
                // The flag is gone after the reset, so no further goal may be tested with it, even
                // if the token lies beyond several.
                break;
            }
        }
        // 7.
        if (sound != NONE) queue_game_sound(sound);
    }
    return all_flags_scored;
}

int16_t get_number_of_numbered_flags()
{
    const flag_globals *globals = get_flag_globals();
    return globals ? globals->number_of_numbered_flags : int16_t(0);
}

int16_t get_number_of_unnumbered_flags()
{
    const flag_globals *globals = get_flag_globals();
    return globals ? globals->number_of_unnumbered_flags : int16_t(0);
}

void reclaim_dormant_flag(int16_t object_index)
{
    // The table has to be searched because a dormant projectile's owner_index holds its projectile
    // type, not its flag. An object that belongs to no flag is left unchanged.
    for (int32_t flag_index = 0; flag_index < flag_data_globals.count; ++flag_index) {
        const flag_data *flag = try_and_get_flag_data(flag_index);
        if (!flag || flag->object_index != object_index) continue;
        object_data *object = get_object_data(object_index);
        object->owner = _object_is_flag;
        object->owner_index = int16_t(flag_index);
        object->flags |= _object_is_solid_flag;
        return;
    }
}

void accelerate_flag(const damage_definition *definition, damage_data *data, int16_t flag_index)
{
    const flag_data *flag = try_and_get_flag_data(flag_index);
    if (!flag || flag->type != _flag_is_token) return;
    const int16_t object_index = flag->object_index;
    object_data *object = get_object_data(object_index);
    // The object must look like a dormant projectile, with its saved type back in owner_index,
    // before the projectile code is asked to throw it.
    object->owner = _object_is_dormant_projectile;
    object->owner_index = flag->projectile_type;
    // The object is looked up again after this call because it may no longer exist.
    accelerate_projectile(definition, data, object_index);
    // Damage too weak to throw it leaves the token lying where it was: it is the flag's again at once.
    if (try_and_get_object_data(object_index) && get_object_data(object_index)->owner == _object_is_dormant_projectile)
        reclaim_dormant_flag(object_index);
}

bool monster_bumped_flag(int16_t monster_index, int16_t flag_object_index, short_world_distance velocity)
{
    const object_data *flag_object = try_and_get_object_data(flag_object_index);
    // A token already thrown is owned by a projectile rather than a flag, so bumping it again
    // returns false.
    if (!flag_object || flag_object->owner != _object_is_flag) return false;
    const flag_data *flag = try_and_get_flag_data(flag_object->owner_index);
    if (!flag || flag->type != _flag_is_token) return false;
    const object_data *unit_object = get_object_data(get_monster_object_index(monster_index));
    // The bump is passed on as kinetic damage that starts at the unit and points along its
    // velocity. The owner fields are NONE, so the damage names no unit or monster as its cause.
    damage_definition definition = {};
    definition.type = _damage_kinetic;
    damage_data data = {};
    data.owner_unit_index = NONE;
    data.owner_monster_index = NONE;
    data.owner_monster_identifier = NONE;
    data.detonation_projectile_group_type = NONE;
    data.epicenter = unit_object->location.position;
    data.vector = unit_object->location.velocity;
    data.velocity = velocity;
    accelerate_flag(&definition, &data, flag_object->owner_index);
    return true;
}

} // namespace vesk

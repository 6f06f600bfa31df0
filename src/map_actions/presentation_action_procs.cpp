// presentation_action_procs.cpp: fades, local effects, sounds and overhead text of a script.
//
// These procedures change only what the local machine shows and plays: they draw nothing from vesk_random and
// write nothing the simulation reads, so that a machine that skips one (the local-player rule of the trigger) plays
// the same game as the others.

#include "map_actions/presentation_action_procs.h"

#include <algorithm>

#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "sound/sound_manager.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/ingame_fades.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// The fade, projectile and sound procedures return this flag even when nothing was shown or heard,
// so a skipped local effect still counts as a completed action. Zero is what they return when a
// required field is missing; the ambient sound and unit indicator procedures return zero on every
// path.
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

constexpr field_tag _field_name_subject = make_tag("subj");
constexpr field_tag _fade_duration = make_tag("dura");
constexpr field_tag _fade_color = make_tag("colr");
constexpr field_tag _fade_starting_duration = make_tag("durs");
constexpr field_tag _local_projectile_groups = make_tag("grou");
constexpr field_tag _local_projectile_groups_on = make_tag("__on");
constexpr field_tag _local_projectile_groups_opacity = make_tag("opac");
constexpr field_tag _local_projectile_groups_off = make_tag("_off");
constexpr field_tag _sound_tag = make_tag("soun");
constexpr field_tag _sound_override = make_tag("over");
constexpr field_tag _sound_owner_only = make_tag("ownr");
constexpr field_tag _sound_team_only = make_tag("team");
constexpr field_tag _ambient_volume = make_tag("volu");
// Shares the "dura" tag with the fade duration, but the ambient procedure reads it as a fixed
// number of seconds while the fade reads it as an integer.
constexpr field_tag _ambient_duration = make_tag("dura");
constexpr field_tag _overhead_text_list = make_tag("otxt");
constexpr field_tag _overhead_text_string = make_tag("otsi");
constexpr field_tag _overhead_text_font = make_tag("otft");
constexpr field_tag _overhead_text_time = make_tag("otim");
constexpr field_tag _overhead_text_color = make_tag("otcl");
constexpr field_tag _overhead_text_shadow = make_tag("otsh");

constexpr int32_t MAXIMUM_SOUND_SOURCES_PER_ACTION_PROC = 20;
constexpr int32_t DEFAULT_OVERHEAD_TEXT_TIME = 300;
constexpr int32_t MAXIMUM_SOUND_OWNERS = 16; // teams or players a restricted sound marks

// Returns whether the field could be read. Callers use the value only after true, and on false
// they either stop or put in their own default.
bool read_long(int16_t action_index, field_tag field_name, int16_t type, int32_t *value, int32_t index = 0)
{
    return get_indexed_long_integer_parameter(action_index, field_name, type, value, index);
}

// The listed units that still exist, as slots.
int32_t subject_list(int16_t action_index, int16_t *monster_indexes, int32_t *listed)
{
    int16_t identifiers[MAXIMUM_MONSTERS_PER_MAP];
    int32_t count = get_combined_map_action_parameter(action_index, _field_name_subject, _parameter_monster_identifier,
        identifiers, MAXIMUM_MONSTERS_PER_MAP);
    if (count < 0) count = 0;
    if (listed) *listed = count;
    return count ? monster_identifiers_to_monster_indexes(identifiers, monster_indexes, count) : 0;
}

void play_unpositioned(int16_t sound_index)
{
    play_sound_with_flags(sound_index, NONE, nullptr, SHORT_FIXED_ONE, 0);
}

} // namespace

// The duration is required and without it no fade starts. The starting duration is optional and
// falls back to the full duration.
uint32_t ingame_fade_action_proc(int16_t action_index)
{
    int32_t duration, starting_duration;
    if (!read_long(action_index, _fade_duration, _parameter_integer, &duration)) return 0;
    // Black unless all three channels are given.
    rgb_color color = {0, 0, 0, 0};
    get_indexed_color_parameter(action_index, _fade_color, &color, 0);
    if (!read_long(action_index, _fade_starting_duration, _parameter_integer, &starting_duration))
        starting_duration = duration;
    set_ingame_fade(&color, duration, starting_duration);
    return SUCCEEDED;
}

// Applies up to three steps in a fixed order to the listed groups: turn on, set opacity, turn off.
// An action that sets both the on and the off flag therefore creates the missing groups and then
// turns them off again.
uint32_t local_projectile_group_action_proc(int16_t action_index)
{
    int16_t identifiers[MAXIMUM_LOCAL_PROJECTILE_GROUPS_PER_MAP];
    int32_t count = get_combined_map_action_parameter(action_index, _local_projectile_groups,
        _parameter_local_projectile_group_identifier, identifiers, MAXIMUM_LOCAL_PROJECTILE_GROUPS_PER_MAP);
    if (count < 0) count = 0;
    if (map_action_has_flag(action_index, _local_projectile_groups_on)) {
        for (int32_t k = 0; k < count; ++k) {
            marker_data *marker = get_marker_by_identifier(_marker_local_projectile_group, identifiers[k]);
            // A marker whose data_index is already set has its group, so it is skipped; turning on
            // twice does not create a second one.
            if (!marker || marker->data_index != NONE) continue;
            marker->flags &= ~uint32_t(_marker_is_invisible_flag);
            new_local_projectile_group_from_marker(marker);
        }
    }
    int16_t groups[MAXIMUM_LOCAL_PROJECTILE_GROUPS_PER_MAP];
    // This lookup has to follow the on step, so that groups created just above can also be found
    // for the opacity and off steps.
    const int32_t group_count = local_projectile_group_identifiers_to_local_projectile_group_indexes(identifiers,
        groups, count);
    if (group_count <= 0) return SUCCEEDED;
    int32_t opacity;
    if (read_long(action_index, _local_projectile_groups_opacity, _parameter_fixed, &opacity)) {
        // The clamp keeps the fixed value inside a 16-bit fraction: a full 1.0, which is 65536,
        // becomes 65535 instead of wrapping to 0, and a negative value becomes 0.
        for (int32_t k = 0; k < group_count; ++k)
            set_local_projectile_group_opacity(groups[k], fixed_fraction(std::clamp(opacity, 0, 65535)));
    }
    if (map_action_has_flag(action_index, _local_projectile_groups_off)) {
        for (int32_t k = 0; k < group_count; ++k) turn_local_projectile_group_off(groups[k]);
    }
    return SUCCEEDED;
}

// Works in one of two ways. A sound restricted to owners or teams plays without a position if the
// local player matches a subject's owner; otherwise the sound comes from the nearest subject in a
// visible cell, or plays without a position when the action lists no subjects.
uint32_t sound_action_proc(int16_t action_index)
{
    int16_t subjects[MAXIMUM_MONSTERS_PER_MAP];
    int32_t listed = 0;
    int32_t count = subject_list(action_index, subjects, &listed);
    int32_t sound_index;
    const bool has_sound = read_long(action_index, _sound_tag, _parameter_sound_tag, &sound_index);

    const bool team_only = map_action_has_flag(action_index, _sound_team_only);
    // If any of these conditions fails, the owner and team flags have no effect and the positional
    // choice below is used.
    if (count > 0 && gameplay_version_above(GAMEPLAY_VERSION_151) && has_sound
        && (team_only || map_action_has_flag(action_index, _sound_owner_only))) {
        // Marking owners in a table means the sound plays once however many units an owner has.
        // With units of players 0 and 3 listed, player 3 hears it once and player 1 hears nothing.
        bool marked[MAXIMUM_SOUND_OWNERS] = {};
        const int32_t table_size = MAXIMUM_SOUND_OWNERS;
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = get_monster_data(subjects[k]);
            const int32_t owner = team_only ? monster->owner_team_index : monster->owner_player_index;
            // Units with a negative owner index mark nobody; the bound also protects the table.
            if (owner >= 0 && owner < table_size) marked[owner] = true;
        }
        const int32_t local = team_only ? local_player_team_index() : local_player_index();
        if (local < 0 || local >= table_size || !marked[local]) return SUCCEEDED;
        play_unpositioned(int16_t(sound_index));
        return SUCCEEDED;
    }

    // Without the override flag, units under user control cannot be the source. This may empty the
    // list, which then ends in silence below.
    if (!map_action_has_flag(action_index, _sound_override))
        count = remove_monster_indexes_under_user_control(subjects, count);
    const world_location3d *listener = sound_listener_proc();
    int16_t picked = NONE;
    world_distance nearest = 0;
    for (int32_t k = 0; k < count; ++k) {
        const object_data *object = get_object_data(get_monster_data(subjects[k])->object_index);
        const world_point3d &position = object->location.position;
        const int32_t x = position.x >> WORLD_FRACTIONAL_BITS, y = position.y >> WORLD_FRACTIONAL_BITS;
        // The bounds test must come first, because the visibility lookup is only meant for cells
        // inside the mesh.
        if (!cell_inside_mesh(x, y) || !(get_local_cell_visibility(x, y) & _close_visibility_flag)) continue;
        // With no listener every distance is 0, so the first visible unit is kept.
        const world_distance distance = listener ? distance3d(&position, &listener->position) : 0;
        // The strict comparison keeps the earlier unit on a tie: distances 900, 400, 400 pick the
        // second.
        if (picked == NONE || distance < nearest) {
            picked = subjects[k];
            nearest = distance;
        }
    }
    // Tests listed rather than count, so an action whose units are all gone, excluded or out of
    // sight stays silent instead of falling through to the unpositioned sound.
    if (picked == NONE && listed > 0) return SUCCEEDED;
    if (!has_sound) return SUCCEEDED;
    if (picked != NONE) {
        if (sound_index != NONE) _play_object_sound(get_monster_data(picked)->object_index, int16_t(sound_index));
        return SUCCEEDED;
    }
    play_unpositioned(int16_t(sound_index));
    return SUCCEEDED;
}

// All three fields are checked before any source is touched, so a missing one reports an error and
// leaves every volume as it was.
uint32_t ambient_sound_action_proc(int16_t action_index)
{
    int16_t sources[MAXIMUM_SOUND_SOURCES_PER_ACTION_PROC];
    const int32_t count = get_combined_map_action_parameter(action_index, _field_name_subject,
        _parameter_sound_source_identifier, sources, MAXIMUM_SOUND_SOURCES_PER_ACTION_PROC);
    int32_t volume, duration;
    if (count <= 0) {
        map_action_error(action_index, "missing sound source identifier list");
        return 0;
    }
    if (!read_long(action_index, _ambient_volume, _parameter_fixed, &volume)) {
        map_action_error(action_index, "missing volume");
        return 0;
    }
    if (!read_long(action_index, _ambient_duration, _parameter_fixed, &duration)) {
        map_action_error(action_index, "missing fade duration");
        return 0;
    }
    // Drops eight fractional bits, from 16 to 8: 1.0 goes from 0x10000 to 0x100, and a half from
    // 0x8000 to 0x80.
    volume >>= 8;
    const int32_t ticks = fixed_seconds_to_ticks(duration);
    for (int32_t k = 0; k < count; ++k) {
        map_action_debug(action_index, "setting ambient sound identifier %d volume to 0x%x over %d ticks",
            int(sources[k]), unsigned(volume), int(ticks));
        adjust_ambient_sound_source_volume(sources[k], int16_t(volume), ticks);
    }
    return 0;
}

uint32_t unit_indicators_action_proc(int16_t action_index)
{
    int16_t subjects[MAXIMUM_MONSTERS_PER_MAP];
    const int32_t count = subject_list(action_index, subjects, nullptr);
    if (count > 0) overhead_text_action_proc(action_index, subjects, int16_t(count));
    return 0;
}

// Builds one description from the action's fields and creates a separate text entry from it for
// each unit. Without a valid string list it returns before touching any unit, so existing texts
// stay.
void overhead_text_action_proc(int16_t action_index, const int16_t *unit_indexes, int16_t unit_count)
{
    int32_t list_tag;
    if (!read_long(action_index, _overhead_text_list, _parameter_field_name, &list_tag)) return;
    const int16_t list_index = string_list_tag_to_string_index(tag(list_tag));
    if (list_index == NONE) {
        map_action_debug(action_index, "invalid string list tag");
        return;
    }
    overhead_text_data text = {};
    text.monster_index = NONE;
    text.string_list_index = list_index;
    int32_t value;
    // An index outside the list is ignored and string 0 from the zeroed structure is used; in a
    // list of four strings, 4 gives string 0.
    if (read_long(action_index, _overhead_text_string, _parameter_integer, &value) && value >= 0
        && value < count_strings_in_list(list_index)) {
        text.string_index = value;
    }
    text.font_index = get_interface_font_index(1);
    if (read_long(action_index, _overhead_text_font, _parameter_field_name, &value)) {
        const int16_t font_index = font_tag_to_font_index(tag(value));
        // The default font stays when the tag does not resolve.
        if (font_index != NONE) text.font_index = font_index;
    }
    text.style = NONE;
    text.color = {65535, 65535, 65535, 0};
    get_indexed_color_parameter(action_index, _overhead_text_color, &text.color, 0);
    text.text_flags = _draw_string_center_horizontal_flag;
    if (map_action_has_flag(action_index, _overhead_text_shadow)) text.text_flags |= _draw_string_shadow_flag;
    text.timer = DEFAULT_OVERHEAD_TEXT_TIME;
    if (read_long(action_index, _overhead_text_time, _parameter_integer, &value)) text.timer = value;

    for (int16_t k = 0; k < unit_count; ++k) {
        monster_data *monster = try_and_get_monster_data(unit_indexes[k]);
        if (!monster) continue;
        // The old text goes before the new one is made, so a unit holds at most one and the old
        // entry is not left without an owner.
        if (monster->current_overhead_text_index != NONE) {
            delete_overhead_text(monster->current_overhead_text_index);
            monster->current_overhead_text_index = NONE;
        }
        const int16_t index = new_overhead_text(&text);
        // Stored even when creation fails, leaving NONE on the monster. On success the entry gets
        // the unit's index too, so that each refers to the other.
        monster->current_overhead_text_index = index;
        if (index != NONE) get_overhead_text(index)->monster_index = unit_indexes[k];
    }
}

} // namespace vesk

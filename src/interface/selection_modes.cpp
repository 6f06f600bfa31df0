// selection_modes.cpp: the keyboard's side of unit selection: modes, number keys and the wheel, keyboard commands,
// presets, and the upkeep of every selection when a unit goes.
//
// A mode is what the next number key, click or typed line completes. Modes never send anything by themselves: only
// the orders they end in do, and the preset command, which films record so that a replay's presets hold the same
// units. Everything else here is presentation and may read local input freely.

#include "interface/selection_modes.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "interface/console.h"
#include "interface/console_menu.h"
#include "interface/interface.h"
#include "interface/selection_descriptions.h"
#include "interface/selection_orders.h"
#include "interface/selection_private.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "units/formations.h"
#include "units/monster_attacks.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/objects.h"

namespace vesk {

namespace {

// The reference is to the one shared selection state, so a change made through it in one function
// is seen by the others at once.
selection_globals_ &globals()
{
    return *get_selection_globals();
}

const char *mode_string(int16_t index)
{
    return get_string_from_list(globals().selection_modes_string_list_index, index);
}

bool networked_game()
{
    return game_.type == _game_type_networked;
}

// An empty selection counts as not controllable, so modes that need units, preset matching and
// preset storing are refused when nothing is selected.
bool current_selection_controllable()
{
    const selection_data &selection = globals().current_selection;
    return selection.count > 0 && !(selection.flags & _selection_is_not_controllable_flag);
}

// The setting swaps what number keys do in handle_selection_keys. With it, a plain number recalls
// a preset and preset mode stores one; without it, a plain number assigns a formation and preset
// mode both recalls (tap) and stores (hold).
bool alternate_preset_recall()
{
    return get_selection_input_settings() & _selection_setting_alternate_preset_recall_flag;
}

// Other live players of the local team, in player order.
int16_t local_teammates(int16_t *players)
{
    const int16_t local_team = local_player_team_index();
    int16_t count = 0;
    if (local_team == NONE) return 0;
    // The position in this list is what a number key picks in detach mode, so the order must stay
    // stable between calls: the first teammate found is entry 0, chosen with key 1.
    for (int16_t player_index = 0; player_index < MAXIMUM_PLAYERS_PER_MAP; ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player || player->team_index != local_team || player_index == local_player_index()
            || (player->flags & _player_has_been_dropped_flag)) {
            continue;
        }
        players[count++] = player_index;
    }
    return count;
}

// Teams other than the local one that have players and are still in the game, in team order.
int16_t other_live_teams(int16_t *teams)
{
    int16_t count = 0;
    // As with the teammates, a number key in ally mode indexes this list. Skipping the local team,
    // empty teams and eliminated ones here is what keeps the key from naming them.
    for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        if (!team || team_index == local_player_team_index() || team->number_of_players == 0
            || (team->flags & _team_has_been_eliminated_flag)) {
            continue;
        }
        teams[count++] = team_index;
    }
    return count;
}

// The NONE test comes first so that team_has_been_eliminated is not asked about a missing team.
bool local_team_in_play()
{
    const int16_t local_team = local_player_team_index();
    return local_team != NONE && !team_has_been_eliminated(local_team);
}

// Alliances need a third party. One other live team gives 1 + 1 = 2, which is refused; two give 3,
// which is allowed. The added one stands for the local team, so local_team_in_play has to hold
// before the sum means anything.
bool ally_allowed()
{
    int16_t teams[MAXIMUM_TEAMS_PER_MAP];
    // The local team counts among the teams in play: it must be one of more than two.
    return (game_.option_flags & _game_option_allow_alliances_flag) && local_team_in_play()
        && local_player_is_team_captain() && other_live_teams(teams) + 1 > 2;
}

// During a replay just NONE passes, so a viewer's keys cannot open a mode that would end in an
// order. Modes not named in the switch fall to the default and need a controllable selection; a
// new mode that works without units needs its own case.
bool mode_allowed(int16_t mode)
{
    if (game_.type == _game_type_replay) return mode == NONE;
    switch (mode) {
    case NONE:
    case _selection_mode_recall_preset: return true;
    case _selection_mode_whisper:
    case _selection_mode_yell: return networked_game();
    case _selection_mode_ally: return networked_game() && !(game_.option_flags & _game_option_cooperative_flag);
    default: return current_selection_controllable();
    }
}

// What one mode shows in the console: two prompts, which may be null, and a menu, NONE when the
// mode has none. The strings are borrowed, not copied.
struct mode_setting {
    const char *left, *right;
    int16_t menu;
};

// Keeps what change_selection_mode last handed to the console, so that
// get_selection_mode_console_for_tests can report it. A mode change that returns early leaves it
// as it was.
mode_setting last_console_setting = {nullptr, nullptr, NONE};

// The special ability of the selection: false when nothing is to be entered (the order was given at once, or the
// units disagree or have none).
bool special_ability_prompts(mode_setting *setting)
{
    // Dead units and units without an ability are passed over rather than counted as disagreement,
    // so a mixed group still works if those that have an ability share one mode. When their prompt
    // lists differ, the last such unit's list is shown.
    const selection_data &selection = globals().current_selection;
    int16_t combined = NONE, prompt_list = NONE;
    for (int16_t i = 0; i < selection.count; ++i) {
        const int16_t unit = selection.monster_indexes[i];
        if (!selection_slot_is_live(unit)) continue;
        int16_t list = NONE;
        const int16_t mode = get_monster_special_ability_mode(unit, &list);
        if (mode == NONE) continue;
        if (combined != NONE && combined != mode) return false;
        combined = mode;
        prompt_list = list;
    }
    if (combined == NONE) return false;
    // An immediate ability has no target to wait for, so the command goes out here and the false
    // result makes change_selection_mode return before it touches the console or the current mode.
    if (combined == _special_ability_immediate) {
        selection_general_command(_command_general_special_ability);
        return false;
    }
    // Units with no prompts of their own still enter the mode, with the general ones.
    if (prompt_list == NONE) {
        setting->left = mode_string(6);
        setting->right = mode_string(7);
    } else {
        setting->left = get_string_from_list(prompt_list, 0);
        setting->right = get_string_from_list(prompt_list, 1);
    }
    return true;
}

// Steps the carried item of the units that can take commands, forward for the next mode and
// backward for the other one. With no such unit nothing is handed on.
void inventory_order(int16_t mode)
{
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    const int16_t count = commandable_units(units);
    if (count == 0) return;
    const command_inventory_data command = {NONE, NONE};
    if (mode == _selection_mode_inventory_next) {
        handle_inventory_next_command(NONE, &command, count, units);
    } else {
        handle_inventory_prev_command(NONE, &command, count, units);
    }
}

// Chat lines grew from 49 characters to 192 with the 1700 rules.
int16_t chat_length()
{
    return gameplay_version_above(GAMEPLAY_VERSION_170 - 1) ? int16_t(MAXIMUM_CHAT_MESSAGE_LENGTH)
                                                            : PRE_17_MAXIMUM_CHAT_MESSAGE_LENGTH;
}

// Whisper and yell are treated as one typing session: moving between them keeps the line, and
// losing the last selected unit does not close it.
bool chat_mode(int16_t mode)
{
    return mode == _selection_mode_whisper || mode == _selection_mode_yell;
}

} // namespace

// Checks whether the mode may be entered, gathers its prompts and menu, and commits them to the
// console and g.mode at the end. Some modes finish on the spot by sending an order. An early
// return leaves the previous mode, prompts and menu in place, so callers cannot assume that the
// mode changed.
void change_selection_mode(int16_t mode)
{
    selection_globals_ &g = globals();
    if (mode < 0) mode = NONE;
    // This runs before the permission test, so even a refused mode drops the local sprites and the
    // waypoints gathered so far.
    remove_local_sprites(_remove_local_sprites_immediately);
    g.waypoint_count = 0;
    if (!mode_allowed(mode)) return;

    mode_setting setting = {nullptr, nullptr, NONE};
    if (mode != NONE) {
        // The string list holds a left and a right prompt for each mode, so mode 3 would use
        // strings 6 and 7. Adding or reordering modes means reordering the list too; a few cases
        // below replace these defaults.
        setting.left = mode_string(int16_t(2 * mode));
        setting.right = mode_string(int16_t(2 * mode + 1));
    }
    switch (mode) {
    case _selection_mode_recall_preset:
        if (alternate_preset_recall()) {
            setting.left = mode_string(1);
            setting.right = nullptr;
        }
        // Starting clean matters: a leftover index would be recalled on the first update without a
        // number, and leftover ticks would shorten the hold that stores a preset.
        g.preset_selection_index = NONE;
        g.preset_selection_ticks = 0;
        break;
    case _selection_mode_formation: setting.right = get_formation_name(g.formation_index); break;
    case _selection_mode_special_ability:
        if (!special_ability_prompts(&setting)) return;
        break;
    case _selection_mode_detach_units: {
        const selection_data &selection = g.current_selection;
        // A single selected unit that the local player does not own turns the whole request into a
        // detach command naming the local player, and no menu is opened.
        for (int16_t i = 0; i < selection.count; ++i) {
            if (!(evaluate_monster_for_selection_purposes(selection.monster_indexes[i])
                    & _evaluate_monster_owned_flag)) {
                selection_detach_command(local_player_index());
                return;
            }
        }
        // The count includes the local player. With 1 there is nobody to detach units to; with 2
        // there is a single teammate, so the command goes at once with NONE; from 3 upwards the
        // player must choose from the menu.
        const int16_t players = number_of_players_on_team(local_player_team_index());
        if (players <= 1) return;
        if (players == 2) {
            selection_detach_command(NONE);
            return;
        }
        setting.menu = _console_menu_local_teammates;
        break;
    }
    case _selection_mode_ally:
        if (!ally_allowed()) return;
        setting.menu = _console_menu_team_alliances;
        break;
    case _selection_mode_inventory:
        if (build_selection_inventory(false) == 0) return;
        setting.menu = _console_menu_inventory;
        break;
    case _selection_mode_inventory_next:
    case _selection_mode_inventory_prev:
        // Unlike the plain inventory mode, these modes are entered even when the units share no
        // items; then no order is given and no menu is shown.
        if (build_selection_inventory(false) > 0) {
            inventory_order(mode);
            setting.menu = _console_menu_inventory_temporary;
        }
        break;
    case _selection_mode_set_formation:
    case _selection_mode_set_formation_in_place:
        // Both formation modes share string 2 as the left prompt instead of the pair computed from
        // the mode number, and differ in the right prompt.
        setting.left = mode_string(2);
        setting.right = mode == _selection_mode_set_formation ? mode_string(25) : "(change in place)";
        break;
    default: break;
    }

    if (mode == _selection_mode_rename) {
        start_console_input("", MAXIMUM_RENAME_LENGTH);
    } else if (chat_mode(mode)) {
        // Switching between whisper and yell keeps what was typed.
        if (!chat_mode(g.mode)) start_console_input("", chat_length());
    } else {
        stop_console_input();
    }
    set_console_prompts(setting.left, setting.right);
    set_console_menu_mode(setting.menu);
    last_console_setting = setting;
    // Must come after the console code above, which compares the old mode with the new one.
    g.mode = mode;
}

// Null prompts come back as empty strings, so a test can compare them without checking for null
// first.
void get_selection_mode_console_for_tests(const char **left_prompt, const char **right_prompt, int16_t *menu)
{
    *left_prompt = last_console_setting.left ? last_console_setting.left : "";
    *right_prompt = last_console_setting.right ? last_console_setting.right : "";
    *menu = last_console_setting.menu;
}

// Does nothing while the selection state is uninitialized, so it can be called before selection
// has been set up.
void reset_selection_mode()
{
    if (globals().state != _selection_uninitialized) change_selection_mode(NONE);
}

void rename_current_selection()
{
    change_selection_mode(_selection_mode_rename);
}

// Shift chooses yell, and so does being alone on the team, where a whisper would have no teammate
// to reach. Whether chat is possible at all is left to mode_allowed, which refuses both modes
// outside networked games.
void enable_chatting()
{
    if (any_ingame_dialogs_open() || local_player_team_index() == NONE) return;
    const bool yell = number_of_players_on_team(local_player_team_index()) == 1 || key_down(_key_shift);
    change_selection_mode(yell ? _selection_mode_yell : _selection_mode_whisper);
}

// Centres the observer on the average position of the live selected units. The sums are 64-bit
// because adding many coordinates could overflow a narrower type. Units at x = 100, 200 and 600
// give a centre of 300.
void point_observer_at_current_selection(boolean only_if_not_currently_visible)
{
    const selection_data &selection = globals().current_selection;
    int64_t sum_x = 0, sum_y = 0, sum_z = 0;
    int32_t count = 0;
    for (int16_t i = 0; i < selection.count; ++i) {
        if (!selection_slot_is_live(selection.monster_indexes[i])) continue;
        const object_data *object = try_and_get_object_data(
            get_monster_data(selection.monster_indexes[i])->object_index);
        if (!object) continue;
        sum_x += object->location.position.x;
        sum_y += object->location.position.y;
        sum_z += object->location.position.z;
        count += 1;
    }
    // Covers an empty selection as well as one whose units are dead or have no object, and keeps
    // the divisions below from dividing by zero.
    if (count == 0) return;
    const world_point3d center = {world_distance(sum_x / count), world_distance(sum_y / count),
        world_distance(sum_z / count)};
    if (only_if_not_currently_visible) {
        const view_data *view = last_render_view();
        // Without a rendered view visibility cannot be judged, so the observer stays where it is.
        if (!view || world_point3d_in_view(view, &center)) return;
    }
    observer_location location;
    // The current location is read first so that the fields other than the position keep their
    // values. The height of the centre serves the visibility test above and is not passed on.
    get_observer_location(&location);
    location.position = {center.x, center.y};
    set_observer_location(&location);
}

// ---- presets

void set_preset_selection(int16_t index)
{
    selection_globals_ &g = globals();
    if (!vassert_true(index >= 0 && index < NUMBER_OF_SELECTION_PRESETS,
            "preset_selection_index>=0 && preset_selection_index<NUMBER_OF_SELECTION_PRESETS")) {
        return;
    }
    const selection_data &selection = g.current_selection;
    char label[64], text[256];
    // Indexes start at 0 while the popup counts from 1, so preset 0 is shown as 1.
    csprintf(label, "%s %d:", get_string_from_list(g.selection_popups_string_list_index, 0), index + 1);
    if (selection.count == 0) {
        strlcpy(text, "(empty)", sizeof(text));
    } else if (selection.count == 1) {
        strlcpy(text, get_monster_name(selection.monster_indexes[0]), sizeof(text));
    } else if (!get_selection_type_string(text, int32_t(sizeof(text)))) {
        text[0] = 0;
    }
    set_console_popup(label, text, DEFAULT_CONSOLE_POPUP_VISIBLE_TIME);

    selection_data &preset = g.preset_selections[index];
    // The whole selection is copied at once for local use; the command queued below carries the
    // same units as identifiers, so that a replay can rebuild the preset through
    // set_preset_selection_by_identifiers.
    preset = selection;
    preset.flags |= _selection_is_dirty_flag;
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS], identifiers[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = 0;
    for (int16_t i = 0; i < preset.count; ++i) {
        // Dead slots are left out before the conversion, so count may be smaller than
        // preset.count.
        if (selection_slot_is_live(preset.monster_indexes[i])) units[count++] = preset.monster_indexes[i];
    }
    monster_indexes_to_monster_identifiers(units, identifiers, count);
    const command_preset_selection_data command = {0, index};
    queue_preset_selection_command(&command, count, identifiers);
}

void set_preset_selection_by_identifiers(int16_t preset_index, int16_t monster_count,
    const int16_t *monster_identifiers)
{
    // A film's index is outside input: one outside the presets changes nothing.
    if (preset_index < 0 || preset_index >= NUMBER_OF_PRESET_SELECTIONS) return;
    selection_data *preset = &globals().preset_selections[preset_index];
    // Emptying the preset before looking at the units means that a zero or negative count, or a
    // null list, ends with an empty preset and not with its old units.
    preset->count = 0;
    preset->flags |= _selection_is_dirty_flag;
    // The count is held to what one command can carry; for example, -1 becomes 0 and takes the
    // early exit below.
    const int16_t count = std::clamp<int16_t>(monster_count, 0, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND);
    if (count == 0 || !monster_identifiers) return;
    preset->count = int16_t(
        monster_identifiers_to_monster_indexes(monster_identifiers, preset->monster_indexes, count));
}

// Replaces the selection with a preset or, with the alternate setting and Shift, toggles the
// preset's units in the present selection. The action may be null, which gives a plain recall
// whatever keys are held.
void recall_preset_selection(int16_t index, const action_data *action)
{
    selection_globals_ &g = globals();
    if (!vassert_true(index >= 0 && index < NUMBER_OF_SELECTION_PRESETS,
            "preset_selection_index>=0 && preset_selection_index<NUMBER_OF_SELECTION_PRESETS")) {
        return;
    }
    // A copy, so that changes made to the shared state while units are being selected cannot
    // disturb the loop.
    const selection_data preset = g.preset_selections[index];
    const bool invert = alternate_preset_recall() && action && action_flag(action, _shift_down_bit);
    if (!invert) select_nothing();
    for (int16_t i = 0; i < preset.count; ++i) {
        const int16_t unit = preset.monster_indexes[i];
        // Unusable units are skipped but stay in the stored preset, so a unit that has left the
        // mesh can be recalled again if it comes back.
        if (!selection_slot_is_live(unit) || (get_monster_data(unit)->flags & _monster_has_left_the_mesh_flag)
            || !(evaluate_monster_for_selection_purposes(unit) & _evaluate_monster_controllable_flag)) {
            continue;
        }
        adjust_monster_index_in_selection(&g.current_selection, unit,
            invert ? _adjust_selection_invert : _adjust_selection_add);
    }
}

// Finds the preset that holds the current selection, or NONE. The first pass wants equal counts;
// the sloppy second pass also takes larger presets. With 3 units selected, a preset of exactly
// those 3 wins over one of 5 that contains them, wherever the two stand.
int16_t match_current_selection_preset(boolean sloppy)
{
    selection_globals_ &g = globals();
    const selection_data &selection = g.current_selection;
    if (!current_selection_controllable()) return NONE;
    const int16_t hint = g.preset_selection_match_hint;
    for (int pass = 0; pass < (sloppy ? 2 : 1); ++pass) {
        for (int16_t step = 1; step <= NUMBER_OF_SELECTION_PRESETS; ++step) {
            // The search begins just after the last match and comes to that one last: a hint of 0
            // tries 1 first and 0 at the end, while a negative hint starts at 0. Presets with the
            // same units are thus found in turn.
            const int16_t index = int16_t(((hint < 0 ? -1 : hint) + step) % NUMBER_OF_SELECTION_PRESETS);
            const selection_data &preset = g.preset_selections[index];
            // Counting the controllable units, not the filled slots, lets a preset still match
            // after some of its units can no longer be commanded.
            const int16_t count = get_selection_controllable_monster_count(&preset);
            if (pass == 0 ? count != selection.count : count < selection.count) continue;
            bool all_in = true;
            for (int16_t i = 0; i < selection.count && all_in; ++i) {
                all_in = std::find(preset.monster_indexes, preset.monster_indexes + preset.count,
                             selection.monster_indexes[i])
                    != preset.monster_indexes + preset.count;
            }
            if (!all_in) continue;
            g.preset_selection_match_hint = index;
            return index;
        }
    }
    return NONE;
}

namespace {

// Moves to the neighbouring preset that has controllable units, backwards with Shift. The sloppy
// match lets a selection that is just part of a preset still mark the place to start from.
void cycle_presets(const action_data *action)
{
    selection_globals_ &g = globals();
    const bool backwards = action_flag(action, _shift_down_bit);
    const int16_t matched = match_current_selection_preset(true);
    auto has_units = [&](int16_t index) {
        return get_selection_controllable_monster_count(&g.preset_selections[index]) > 0;
    };
    int16_t next = NONE;
    if (matched != NONE) {
        next = matched;
        for (int16_t step = 1; step < NUMBER_OF_SELECTION_PRESETS; ++step) {
            // Adding the number of presets keeps the value from going negative before the
            // remainder: from preset 0, one step backwards gives the last preset. If no other
            // preset has units, next stays on the matched one and it is recalled again.
            const int16_t index = int16_t(
                (matched + (backwards ? -step : step) + NUMBER_OF_SELECTION_PRESETS) % NUMBER_OF_SELECTION_PRESETS);
            if (has_units(index)) {
                next = index;
                break;
            }
        }
    } else {
        for (int16_t step = 0; step < NUMBER_OF_SELECTION_PRESETS && next == NONE; ++step) {
            // With no match to start from, forward takes the first preset that has units and
            // backward the last.
            const int16_t index = backwards ? int16_t(NUMBER_OF_SELECTION_PRESETS - 1 - step) : step;
            if (has_units(index)) next = index;
        }
    }
    if (next == NONE) return;
    // The action is withheld because Shift means backwards here; passed on, it could be read as a
    // request to toggle units.
    recall_preset_selection(next, nullptr);
    if (!action_flag(action, _dont_move_observer_bit) && !backwards) point_observer_at_current_selection(false);
}

void clear_matching_preset()
{
    // An exact match is required, so that selecting a few units of a larger preset cannot wipe it.
    const int16_t matched = match_current_selection_preset(false);
    if (matched == NONE) return;
    globals().preset_selections[matched].count = 0;
    globals().preset_selections[matched].flags |= _selection_is_dirty_flag;
    select_nothing();
}

void inventory_key(const action_data *action)
{
    const uint32_t settings = get_selection_input_settings();
    if (action_flag(action, _shift_down_bit)) {
        int16_t selected = NONE;
        // The list is built before the chosen entry is read, and that entry's index then names the
        // item to drop. If there is no list or no entry to report, the key does nothing.
        if (build_selection_inventory(true) > 0 && get_unique_selection_inventory(false, nullptr, &selected)) {
            set_selection_inventory_unique(selected, true);
        }
    } else if (action_flag(action, _option_down_bit)) {
        change_selection_mode(_selection_mode_inventory_next);
    } else if (settings & _selection_setting_control_bar_inventory_flag) {
        toggle_control_bar_inventory();
    } else {
        change_selection_mode(_selection_mode_inventory);
    }
}

} // namespace

// Selects the local player's own units found by the pick, leaving out ambient ones, inanimate ones
// and those that ignore commands. If they were selected already, the selection is cleared instead,
// so the key works as a toggle.
void select_all()
{
    if (game_.type == _game_type_replay) return;
    selection_globals_ &g = globals();
    pick_state state;
    const rectangle2d everywhere = {-32768, -32768, 32767, 32767};
    selection_new_pick_by_rectangle(&state, &everywhere, _pick_objects_flag);
    int16_t found[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = 0;
    bool all_selected = true;
    // The loop ends when the selection is full, when the pick returns something other than an
    // object, or after 2048 picks, which bounds the work when many picked objects are rejected.
    for (int16_t guard = 0;
         count < MAXIMUM_NUMBER_OF_SELECTED_MONSTERS && guard < 2048 && selection_pick(&state) == _pick_objects_flag;
         ++guard) {
        const object_data *object = try_and_get_object_data(state.object_index);
        if (!object || object->owner != _object_is_monster || !selection_slot_is_live(object->owner_index)) continue;
        const int16_t unit = object->owner_index;
        const monster_data *monster = get_monster_data(unit);
        const monster_definition *definition = get_monster_definition(monster->type);
        // The search through found drops a unit that is picked twice; otherwise the inverting loop
        // at the end would add it and then remove it again.
        if (!definition || monster->owner_player_index != local_player_index()
            || (monster->flags & _monster_ignores_user_commands_flag)
            || monster_is_ambient_for_selection_purposes(monster, definition)
            || (definition->flags & _monster_is_inanimate_object_flag)
            || std::find(found, found + count, unit) != found + count) {
            continue;
        }
        // This has to be asked before select_nothing empties the selection. With no unit found the
        // flag stays true, so the function just clears the selection.
        all_selected &= find_monster_index_in_current_selection(unit) != NONE;
        found[count++] = unit;
    }
    select_nothing();
    if (all_selected) return;
    for (int16_t i = 0; i < count; ++i) {
        // Inverting works as adding here, because the selection was emptied just above and found
        // holds no duplicates.
        adjust_monster_index_in_selection(&g.current_selection, found[i], _adjust_selection_invert);
    }
}

// Carries out at most one action per call: the first flag set in the order of the tests wins, so a
// preset rotation hides a select-all arriving in the same update. Refusals, such as an order mode
// with no units, are left to change_selection_mode.
void handle_selection_action(const action_data *action)
{
    auto has = [action](int16_t bit) { return action_flag(action, bit); };
    const bool shift = has(_shift_down_bit);
    // A right click that attacks is handled with the press, before the mouse's state machine runs.
    if (has(_selection_rotate_preset_bit)) {
        cycle_presets(action);
    } else if (has(_selection_clear_preset_bit)) {
        clear_matching_preset();
    } else if (has(_selection_all_bit)) {
        select_all();
    } else if (has(_selection_center_selection_bit)) {
        point_observer_at_current_selection(false);
    } else if (has(_latched_preset_selection_bit)) {
        change_selection_mode(_selection_mode_recall_preset);
    } else if (has(_selection_rename_bit)) {
        change_selection_mode(_selection_mode_rename);
    } else if (has(_selection_chat_bit)) {
        enable_chatting();
    } else if (has(_selection_inventory_bit)) {
        inventory_key(action);
    } else if (has(_selection_choose_formation_bit)) {
        change_selection_mode(shift ? _selection_mode_set_formation_in_place : _selection_mode_set_formation);
    } else if (has(_selection_detach_units_bit)) {
        change_selection_mode(_selection_mode_detach_units);
    } else if (has(_selection_ally_bit)) {
        change_selection_mode(_selection_mode_ally);
    } else if (has(_selection_scatter_bit)) {
        selection_general_command(_command_general_scatter);
    } else if (has(_selection_retreat_bit)) {
        selection_general_command(_command_general_retreat);
    } else if (has(_selection_guard_bit)) {
        selection_general_command(_command_general_guard);
    } else if (has(_selection_taunt_bit)) {
        selection_general_command(_command_general_taunt);
    } else if (has(_selection_special_ability_bit)) {
        change_selection_mode(_selection_mode_special_ability);
    } else if (has(_selection_stop_bit)) {
        selection_general_command(_command_general_stop);
    } else if (has(_latched_attack_bit)) {
        if (!shift) change_selection_mode(_selection_mode_attack);
    } else if (has(_selection_rotate_clockwise_bit)) {
        selection_rotate(true);
    } else if (has(_selection_rotate_counterclockwise_bit)) {
        selection_rotate(false);
    }
}

// Handles one update of input in three stages: expire a sticky mode, turn the keys into a number
// and give it to the current mode, and otherwise pass the action on, with the wheel translated. A
// number taken by a mode returns early, so that update's other flags are not acted on.
void handle_selection_keys(const action_data *action)
{
    selection_globals_ &g = globals();
    const bool alternate = alternate_preset_recall();
    const bool shift = action_flag(action, _shift_down_bit);

    // Preset and attack keys are sticky: preset mode outlasts its key by a few ticks, attack mode by none.
    int16_t sticky_bit = NONE, held_ticks = 0;
    if (g.mode == _selection_mode_recall_preset) {
        sticky_bit = _selection_preset_selection_bit;
        held_ticks = alternate ? int16_t(0) : int16_t(MODIFIER_STICKY_TICKS);
    } else if (g.mode == _selection_mode_attack) {
        sticky_bit = _selection_attack_bit;
    }
    if (sticky_bit != NONE) {
        if (action_flag(action, sticky_bit)) {
            g.modifier_key_ticks = held_ticks;
        } else {
            // With a hold of 0 and one tick per update, the first update after release gives -1
            // and ends the mode. A hold of 2 gives 1, then 0, and ends on the third. The change
            // happens before the switch below, so a number in this same update is treated as one
            // outside the mode.
            g.modifier_key_ticks = int16_t(g.modifier_key_ticks - action->time_delta);
            if (g.modifier_key_ticks < 0) change_selection_mode(NONE);
        }
    }

    int16_t number = NONE;
    // The range test relies on the codes running in order from key 1 to key 0. Key 1 gives 0 and
    // key 0, the tenth, gives 9. Repeats are ignored so that holding a key acts once.
    if (action->key_code >= _key_1 && action->key_code <= _key_0 && !action_flag(action, _key_repeat_bit)) {
        number = int16_t(action->key_code - _key_1);
    }
    if (g.mode == _selection_mode_recall_preset && !alternate) {
        // Storing a preset depends on holding the number, and the key test above ignores repeats,
        // so this mode takes the number from the action's flags instead.
        number = int16_t(get_action_flag_range(action, _preset_selection_or_formation_valid_bit, PRESET_NUMBER_BITS));
    }
    if (number != NONE && shift) {
        int16_t others[MAXIMUM_TEAMS_PER_MAP];
        // Shift reaches entries past the tenth, if they exist. Shift with key 1 has number 0 and
        // needs at least 11 entries to become 10, the eleventh; with fewer, it stays 0 and picks
        // the first.
        if (g.mode == _selection_mode_detach_units && local_teammates(others) >= number + 11) number += 10;
        if (g.mode == _selection_mode_ally && other_live_teams(others) >= number + 11) number += 10;
    }

    switch (g.mode) {
    case _selection_mode_recall_preset:
        if (alternate) {
            if (number == NONE) break;
            if (current_selection_controllable()) set_preset_selection(number);
            change_selection_mode(NONE);
        } else if (number == NONE) {
            // The number has been let go while the mode lasts: a tap too short to store ends up
            // here and recalls the preset remembered in preset_selection_index.
            if (g.preset_selection_index != NONE) recall_preset_selection(g.preset_selection_index, action);
        } else {
            g.preset_selection_index = number;
            if (g.current_selection.count == 0) {
                recall_preset_selection(number, action);
            } else {
                // With units selected, holding the number builds up time until it reaches
                // PRESET_STORE_TICKS, then stores them and leaves the mode. With nothing selected
                // there is nothing to store, so the preset is recalled at once.
                g.preset_selection_ticks += action->time_delta;
                if (g.preset_selection_ticks >= PRESET_STORE_TICKS) {
                    if (current_selection_controllable()) set_preset_selection(number);
                    change_selection_mode(NONE);
                }
            }
        }
        if (number != NONE) return;
        break;
    case _selection_mode_detach_units:
        if (number != NONE) {
            int16_t players[MAXIMUM_PLAYERS_PER_MAP];
            // A number beyond the list sends nothing, but the mode still closes.
            if (number < local_teammates(players)) selection_detach_command(players[number]);
            change_selection_mode(NONE);
            return;
        }
        break;
    case _selection_mode_ally:
        if (number != NONE) {
            int16_t teams[MAXIMUM_TEAMS_PER_MAP];
            // The local team is tested again because it may have been eliminated after the mode
            // was entered.
            if (local_team_in_play() && number < other_live_teams(teams)) selection_ally_command(teams[number]);
            change_selection_mode(NONE);
            return;
        }
        break;
    case _selection_mode_inventory:
        if (number != NONE) {
            // Key 0 means no item. NONE is negative and so passes the test against count, while a
            // number past the end of the list is swallowed and leaves the mode open for another
            // try.
            const int16_t item = number == 9 ? int16_t(NONE) : number;
            int16_t count = 0;
            if (get_unique_selection_inventory(false, &count, nullptr) && item < count) {
                set_selection_inventory_unique(item, false);
                change_selection_mode(NONE);
            }
            return;
        }
        break;
    case _selection_mode_set_formation:
    case _selection_mode_set_formation_in_place:
        if (number != NONE) {
            if (valid_formation_index(number)) {
                assign_formation_to_selection(number, g.mode == _selection_mode_set_formation_in_place);
            }
            return;
        }
        break;
    default:
        if (number != NONE) {
            // A second tap made while the preset key is held is not taken as a double tap.
            const bool double_tap = action_flag(action, _key_double_bit)
                && !action_flag(action, _selection_preset_selection_bit);
            if (alternate) {
                recall_preset_selection(number, action);
                if (double_tap) point_observer_at_current_selection(false);
            } else if (valid_formation_index(number)) {
                // A double tap takes the place of the in-place argument, so it has the same effect
                // as choosing the formation in the change-in-place mode.
                assign_formation_to_selection(number, double_tap);
            }
            return;
        }
        break;
    }

    if (action->wheel_delta == 0) {
        handle_selection_action(action);
        return;
    }
    const uint32_t settings = get_selection_input_settings();
    // The caller's action is const, so the wheel is turned into key flags on a copy, which
    // handle_selection_action then reads as ordinary input.
    action_data copy = *action;
    if (settings & _selection_setting_wheel_cycles_presets_flag) {
        // The flags are packed 32 to a word: bit 37, say, would be word 1, bit 5.
        copy.flags[_selection_rotate_preset_bit / 32] |= 1u << (_selection_rotate_preset_bit % 32);
        copy.flags[_dont_move_observer_bit / 32] |= 1u << (_dont_move_observer_bit % 32);
        if (action->wheel_delta > 0) {
            // Shift stands for backwards in cycle_presets. It is set for one wheel direction and
            // cleared for the other, so a Shift key that is really held cannot reverse the turn.
            copy.flags[_shift_down_bit / 32] |= 1u << (_shift_down_bit % 32);
        } else {
            copy.flags[_shift_down_bit / 32] &= ~(1u << (_shift_down_bit % 32));
        }
    } else if (settings & _selection_setting_wheel_cycles_inventory_flag) {
        change_selection_mode(
            action->wheel_delta > 0 ? _selection_mode_inventory_next : _selection_mode_inventory_prev);
    }
    handle_selection_action(&copy);
}

// ---- upkeep

void remove_monster_index_from_current_selections(int16_t monster_index)
{
    selection_globals_ &g = globals();
    if (find_monster_index_in_current_selection(monster_index) != NONE) {
        // Inverting removes the unit because the test above has shown that it is selected; without
        // that test it would be added.
        adjust_monster_index_in_selection(&g.current_selection, monster_index, _adjust_selection_invert);
        // A mode waiting to give an order has no units left, so it is closed. Chat goes on, since
        // the line being typed does not depend on the selection.
        if (g.current_selection.count == 0 && !chat_mode(g.mode)) change_selection_mode(NONE);
    }
    if (g.state == _selection_band) {
        adjust_monster_index_in_selection(&g.saved_selection, monster_index, _adjust_selection_subtract);
    }
    if (g.target_highlight_ticks != 0) {
        adjust_monster_index_in_selection(&g.old_target_command_defender_selection, monster_index,
            _adjust_selection_subtract);
    }
    if (g.sloppy_monster_index == monster_index) g.sloppy_monster_index = NONE;
    if (g.double_click_mode == _selection_double_click_close_on_target) {
        adjust_monster_index_in_selection(&g.old_target_command_attacker_selection, monster_index,
            _adjust_selection_subtract);
        // Once the remembered target is gone, a second click can no longer mean closing on it, so
        // the pending double click is dropped.
        if (g.old_target_command_target_index == monster_index) g.double_click_mode = NONE;
    } else if (g.double_click_mode == _selection_double_click_select_like_units
        && g.old_selected_monster_index == monster_index) {
        g.double_click_mode = NONE;
    }
}

void remove_monster_index_from_all_selections(int16_t monster_index, uint16_t monster_died_flags)
{
    // Runs whatever the flags say; they decide just whether the presets lose the unit too.
    remove_monster_index_from_current_selections(monster_index);
    // A unit hidden by a marker keeps its place in the presets.
    if (!(monster_died_flags & _monster_died_clear_presets_flag)) return;
    for (selection_data &preset : globals().preset_selections) {
        adjust_monster_index_in_selection(&preset, monster_index, _adjust_selection_subtract);
    }
}

} // namespace vesk

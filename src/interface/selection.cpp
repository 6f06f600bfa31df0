// selection.cpp: unit selection: the per-action state machine that selects units and issues their commands.
//
// One record holds the selection, the presets and the state of the mouse between a press and its release. A
// press is resolved by picking the last frame: first with slop, so that a near miss on a unit still takes it, then
// accurately, for the ground, models and items. What the press picked decides whether a drag becomes a gesture (a
// move with a final facing, or a turn in place when it starts on a selected unit) or a band. A slot in any
// selection is trusted only while its unit is live: the died procedure removes units as they go, and every read
// checks the slot once more, so a unit that dies in the middle of a band or an order is never read.

#include "interface/selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "graphics/bitmap_text.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_map.h"
#include "interface/selection_modes.h"
#include "interface/selection_orders.h"
#include "interface/selection_private.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "units/alliances.h"
#include "units/formations.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_items.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/world.h"

namespace vesk {

namespace {

// The state is set by name on top of a zeroed record, so the asserts on it hold from program
// start, before a map has set up the rest.
selection_globals_ uninitialized_selection_globals()
{
    selection_globals_ globals = {};
    globals.state = _selection_uninitialized;
    return globals;
}

selection_globals_ selection_globals = uninitialized_selection_globals();
// The index and identifier go together: a slot can be reused by another object, and only the pair
// tells whether the object highlighted earlier is still the one there.
int16_t last_object_highlighted_index = NONE;
int16_t last_object_highlighted_identifier = NONE;

// What tests put in place of the rendered frame and the clock. The list is read only when a view
// is set, so the two are meant to be set as a pair.
struct selection_test_seams {
    const view_data *view;
    render_surface_list *list;
    int32_t clock; // NONE: the machine's
};
selection_test_seams seams = {nullptr, nullptr, NONE};

// Null when neither a test nor the renderer has a view to offer; update_selection does nothing in
// that case.
const view_data *selection_view()
{
    return seams.view ? seams.view : last_render_view();
}

// Milliseconds. NONE is the unset value rather than 0, so a test may hold the clock at 0.
uint32_t selection_clock()
{
    return seams.clock != NONE ? uint32_t(seams.clock) : machine_tick_count();
}

// Turns a slot from a selection into a unit, or null when the index is out of range or the unit is
// gone. Callers must test the result.
monster_data *live_selection_monster(int16_t monster_index)
{
    return selection_slot_is_live(monster_index) ? get_monster_data(monster_index) : nullptr;
}

// Null both for a dead unit and for a live one whose object cannot be had, so one test covers the
// two.
object_data *selection_monster_object(int16_t monster_index)
{
    monster_data *monster = live_selection_monster(monster_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}

// The larger of the two axis distances, not the straight line: from (10, 10) to (13, 18) the axes
// give 3 and 8, so the result is 8. A radius tested against it is therefore a square around the
// press.
int16_t pixel_distance(point2d a, point2d b)
{
    return int16_t(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)));
}

// The straight-line distance in whole pixels: offsets of 3 and 4 give 5, where pixel_distance
// gives 4. Gesture speed and length use this one, the start of a drag uses the other.
uint32_t pointer_offset_length(point2d a, point2d b)
{
    int32_t dx = a.x - b.x, dy = a.y - b.y;
    return isqrt(uint32_t(dx * dx + dy * dy));
}

// An empty selection counts as not controllable, so code that passes this test may rely on at
// least one slot.
bool selection_is_controllable(const selection_data *selection)
{
    return selection->count > 0 && !(selection->flags & _selection_is_not_controllable_flag);
}

// The gate for every unit appended to a selection. A dead slot fails it; in a replay any live unit
// passes, since the later rules are not reached.
bool monster_is_selectable(int16_t monster_index)
{
    monster_data *monster = live_selection_monster(monster_index);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    if (!definition) return false;
    if (game_.type == _game_type_replay) return true;
    // Ambient creatures stay out unless their definition makes them targetable or the scoring
    // makes this one a target. The extra flags count only under their own scoring: a hunted
    // creature is not selectable in an assassination game on that flag alone.
    if (monster_is_ambient_for_selection_purposes(monster, definition)) {
        return (definition->flags & _monster_targetable_if_ambient_flag)
            || (game_.scoring == _game_scoring_assassination
                && (monster->extra_flags & _monster_is_netgame_target_extra_flag))
            || (game_.scoring == _game_scoring_hunting
                && (monster->extra_flags & _monster_is_hunted_creature_extra_flag));
    }
    return !(definition->flags & _monster_is_inanimate_object_flag);
}

// Walks every monster slot instead of the current selection, because highlight flags can sit on
// units that are not selected.
void clear_selection_object_flags_on_map(uint32_t flags)
{
    for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) {
        object_data *object = selection_monster_object(i);
        if (object) object->flags &= ~flags;
    }
}

} // namespace

selection_globals_ *get_selection_globals()
{
    return &selection_globals;
}

// The range is tested before the lookup, so NONE and stale values from a saved selection may be
// passed in.
bool selection_slot_is_live(int16_t monster_index)
{
    return monster_index >= 0 && monster_index < MAXIMUM_MONSTERS_PER_MAP
        && try_and_get_monster_data(monster_index) != nullptr;
}

// Only sets up the pick; each selection_pick on the same state then gives the next hit. The view
// seam must not change between the two, since both choose their variant by it.
void selection_new_pick_by_point(pick_state *state, const point2d *point, uint32_t flags)
{
    if (seams.view) {
        new_pick_by_point_state_in_view(state, point, flags, seams.view, seams.list);
    } else {
        new_pick_by_point_state(state, point, flags);
    }
}

void selection_new_pick_by_rectangle(pick_state *state, const rectangle2d *rectangle, uint32_t flags)
{
    if (seams.view) {
        new_pick_by_rectangle_state_in_view(state, rectangle, flags, seams.view, seams.list);
    } else {
        new_pick_by_rectangle_state(state, rectangle, flags);
    }
}

// Returns the flag of the kind of thing hit, with the details left in the state, or 0 when there
// is nothing more to hit. Callers loop on it until they find something they can use.
uint32_t selection_pick(pick_state *state)
{
    return seams.view ? pick_in_view(state, seams.view) : pick(state);
}

// A null view gives the picks back to the last rendered frame.
void set_selection_pick_frame_for_tests(const view_data *view, render_surface_list *list)
{
    seams.view = view;
    seams.list = list;
}

// NONE gives back the machine's clock.
void set_selection_clock_for_tests(int32_t milliseconds)
{
    seams.clock = milliseconds;
}

// ---- lifecycle

void initialize_selection()
{
    // The state stays uninitialized here; it becomes idle only in
    // initialize_selection_for_new_map. The died procedure is registered once for the program, not
    // once for each map.
    initialize_formations();
    selection_globals.state = _selection_uninitialized;
    register_monster_died_proc(remove_monster_index_from_all_selections);
}

void initialize_selection_for_new_map()
{
    // Two maps may not follow each other without dispose_selection_from_old_map between them, as
    // only that puts the state back to uninitialized.
    vassert(selection_globals.state == _selection_uninitialized, "selection_globals.state==_selection_uninitialized");
    initialize_formations_for_new_map();
    // Clears the counts, flags and presets of the previous map in one go. The indexes below must
    // then be set to NONE one by one, because the 0 left by the clearing would name a real slot.
    selection_globals = {};
    selection_globals.state = _selection_idle;
    selection_globals.mode = NONE;
    selection_globals.formation_index = get_default_formation_index();
    selection_globals.selection_modes_string_list_index = string_list_tag_to_string_index(
        SELECTION_MODES_STRING_LIST_TAG);
    selection_globals.selection_popups_string_list_index = string_list_tag_to_string_index(
        SELECTION_POPUPS_STRING_LIST_TAG);
    selection_globals.double_click_mode = NONE;
    selection_globals.sloppy_monster_index = NONE;
    selection_globals.old_target_command_target_index = NONE;
    selection_globals.old_pick_up_command_target_object_index = NONE;
    selection_globals.old_selected_monster_index = NONE;
    selection_globals.preset_selection_index = NONE;
    selection_globals.preset_selection_match_hint = NONE;
    selection_globals.low_velocity_gesture_ticks = NONE;
    // Zero means that no highlight pass has run yet, which lets the first update highlight without
    // waiting.
    selection_globals.last_idle_time = 0;
    last_object_highlighted_index = last_object_highlighted_identifier = NONE;
}

void dispose_selection_from_old_map()
{
    // A second call, or one before any map was set up, does nothing. The rest of the record keeps
    // its old contents until the next map clears it.
    if (selection_globals.state == _selection_uninitialized) return;
    dispose_formations_from_old_map();
    selection_globals.state = _selection_uninitialized;
}

int16_t get_selection_mode()
{
    return selection_globals.mode;
}

// ---- changing a selection

void adjust_monster_index_in_selection(selection_data *selection, int16_t monster_index, int16_t delta)
{
    // NONE means that the unit is not in the selection. Units are appended only in that case,
    // which keeps each unit to one slot.
    int16_t position = NONE;
    for (int16_t i = 0; i < selection->count; ++i) {
        if (selection->monster_indexes[i] == monster_index) position = i;
    }
    bool appended = false, removed = false;
    auto append = [&]() {
        // The dirty flag goes up before the test, so it is raised even when the unit is refused as
        // unselectable or the selection is full.
        selection->flags |= _selection_is_dirty_flag;
        if (monster_is_selectable(monster_index) && selection->count < MAXIMUM_NUMBER_OF_SELECTED_MONSTERS) {
            selection->monster_indexes[selection->count++] = monster_index;
            appended = true;
        }
    };
    auto remove = [&]() {
        selection->flags |= _selection_is_dirty_flag;
        // Closes the gap and keeps the order of the rest. With 5 units and position 1, 5 - 1 - 1 =
        // 3 slots move down by one. The ranges overlap, hence memmove. No liveness test is made
        // here, so dead units can be taken out.
        std::memmove(&selection->monster_indexes[position], &selection->monster_indexes[position + 1],
            size_t(selection->count - position - 1) * sizeof(int16_t));
        selection->count -= 1;
        removed = true;
    };
    switch (delta) {
    case _adjust_selection_add:
        if (position == NONE) append();
        break;
    case _adjust_selection_subtract:
        if (position != NONE) remove();
        break;
    case _adjust_selection_invert:
        if (position != NONE) {
            remove();
        } else {
            append();
        }
        break;
    default: break;
    }
    // Only the current selection shows on the map. Presets and other records change without
    // touching object flags, and so does a request that neither added nor removed anything.
    if (selection != &selection_globals.current_selection || !(appended || removed)) return;
    // Null when the unit has already died; the slot is gone by now all the same, and only the flag
    // is skipped.
    object_data *object = selection_monster_object(monster_index);
    if (object) {
        if (appended) object->flags |= _object_is_selected_flag;
        if (removed) object->flags &= ~_object_is_selected_flag;
    }
    // A change of members also drops the waypoints counted so far and takes down the local sprites
    // at once.
    selection_globals.waypoint_count = 0;
    remove_local_sprites(_remove_local_sprites_immediately);
}

void add_monster_index_to_current_selection(int16_t monster_index)
{
    // Adding a unit that is already selected changes nothing, not even the dirty flag.
    adjust_monster_index_in_selection(&selection_globals.current_selection, monster_index, _adjust_selection_add);
}

void select_nothing()
{
    vassert(selection_globals.state != _selection_uninitialized, "selection_globals.state!=_selection_uninitialized");
    selection_data *selection = &selection_globals.current_selection;
    // Runs from the last slot down, because each removal closes the gap behind it; going upwards
    // would skip the unit that slides into the freed slot.
    for (int16_t i = int16_t(selection->count - 1); i >= 0; --i) {
        adjust_monster_index_in_selection(selection, selection->monster_indexes[i], _adjust_selection_subtract);
    }
    // An assignment, not an or: it also drops the not controllable flag, so the next units start
    // from a plain selection. Code that wants that flag must set it after calling this.
    selection->flags = _selection_is_dirty_flag;
    // The removals above cleared the selected flag of selected units only; this sweep also takes
    // the attack and mouseover highlights off all other units.
    clear_selection_object_flags_on_map(
        _object_is_selected_flag | _object_is_attack_highlighted_flag | _object_is_mouseover_highlighted_flag);
    last_object_highlighted_index = last_object_highlighted_identifier = NONE;
    // Emptying the selection also ends the current mode, so a caller that still needs the mode
    // must read it first.
    change_selection_mode(-1);
    selection_globals.none_selected = true;
}

// Reading resets: a second call right after returns false unless something changed in between, so
// two callers would steal changes from each other.
boolean selection_changed()
{
    selection_data *selection = &selection_globals.current_selection;
    bool changed = selection->flags & _selection_is_dirty_flag;
    selection->flags &= ~_selection_is_dirty_flag;
    // Does not stop at the first change, so that the dirty flags of all selected units are cleared
    // together and reported once.
    for (int16_t i = 0; i < selection->count; ++i) {
        monster_data *monster = live_selection_monster(selection->monster_indexes[i]);
        if (monster && monster->display_dirty_flags) {
            changed = true;
            monster->display_dirty_flags = 0;
        }
    }
    return changed;
}

// Returns the position within the selection, not a monster index. Position 0 is a valid answer, so
// callers compare with NONE.
int16_t find_monster_index_in_current_selection(int16_t monster_index)
{
    const selection_data *selection = &selection_globals.current_selection;
    for (int16_t i = 0; i < selection->count; ++i) {
        if (selection->monster_indexes[i] == monster_index) return i;
    }
    return NONE;
}

int16_t get_current_selection_count()
{
    vassert(selection_globals.state != _selection_uninitialized, "selection_globals.state!=_selection_uninitialized");
    return selection_globals.current_selection.count;
}

int16_t get_current_selection_index(int16_t index)
{
    vassert(selection_globals.state != _selection_uninitialized, "selection_globals.state!=_selection_uninitialized");
    // An index outside the selection is reported and answered with NONE. The unit in a valid slot
    // is not checked for being alive.
    if (!vassert_true(index >= 0 && index < selection_globals.current_selection.count,
            "index<selection_globals.current_selection.count")) {
        return NONE;
    }
    return selection_globals.current_selection.monster_indexes[index];
}

// Either mark is enough: the flag on the single unit or the class of its definition. A unit of an
// ordinary class can thus be made ambient by itself.
boolean monster_is_ambient_for_selection_purposes(const monster_data *monster, const monster_definition *definition)
{
    return (monster->extra_flags & _monster_is_ambient_life_extra_flag)
        || definition->monster_class == _monster_class_ambient_life;
}

// Dead units, units that have left the mesh and units the player may not control are not counted.
// The result equals the selection's count only when all its units obey the player, which is how
// update_selection uses it.
int16_t get_selection_controllable_monster_count(const selection_data *selection)
{
    int16_t count = 0;
    for (int16_t i = 0; i < selection->count; ++i) {
        monster_data *monster = live_selection_monster(selection->monster_indexes[i]);
        if (monster
            && (evaluate_monster_for_selection_purposes(selection->monster_indexes[i])
                & _evaluate_monster_controllable_flag)
            && !(monster->flags & _monster_has_left_the_mesh_flag)) {
            count += 1;
        }
    }
    return count;
}

// ---- presets

int16_t get_preset_selection(int16_t preset_index, int16_t *monster_indexes, int16_t maximum)
{
    if (preset_index < 0 || preset_index >= NUMBER_OF_PRESET_SELECTIONS) return 0;
    const selection_data *preset = &selection_globals.preset_selections[preset_index];
    // Copies no more than the caller has room for but returns the full count. With a maximum of 8
    // and a preset of 12, 8 indexes are written and 12 is returned, so the result must not be used
    // as the number written.
    int16_t count = std::min(preset->count, maximum);
    for (int16_t i = 0; i < count; ++i) monster_indexes[i] = preset->monster_indexes[i];
    return preset->count;
}

// ---- the unit scan

int16_t scan_and_get_monsters(int16_t first_monster_index, int16_t *monster_indexes, int16_t maximum_monster_indexes,
    int16_t cell_radius, int16_t comparison_player_index, int16_t player_index_comparison_state,
    int16_t comparison_team_index, int16_t team_index_comparison_state, int16_t comparison_collection_index,
    int16_t collection_comparison_state, boolean inanimate_object, int16_t inanimate_object_state)
{
    // Spreads outwards from the first unit: the result list is also the queue. Each unit found is
    // later used as a centre in its turn, so a chain of neighbours is followed far beyond one
    // radius.
    monster_data *first = live_selection_monster(first_monster_index);
    const monster_definition *first_definition = first ? get_monster_definition(first->type) : nullptr;
    if (!first_definition || maximum_monster_indexes <= 0 || !mesh_globals.mesh_cells) return 0;
    // Ambient candidates are taken only when the scan itself starts from an ambient unit.
    bool first_ambient = monster_is_ambient_for_selection_purposes(first, first_definition);
    // Starting from a berserk unit on an allied team restricts the result to other berserk units.
    bool berserk_only = teams_are_allied(first->owner_team_index, local_player_team_index())
        && (first->extra_flags & _monster_is_berserk_extra_flag);
    int16_t count = 0;
    // The first unit is taken without being tested against the filters, so a valid start gives a
    // count of at least 1.
    monster_indexes[count++] = first_monster_index;
    int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    // The side of the scanned square in cells: a radius of 4 gives 9, the unit's own cell and 4 on
    // each side.
    int32_t size = 2 * cell_radius + 1;

    // The count grows while this loop runs. It ends when every unit found has served as a centre
    // or the list is full.
    for (int16_t scanned = 0; scanned < count && count < maximum_monster_indexes; ++scanned) {
        object_data *center = selection_monster_object(monster_indexes[scanned]);
        if (!center) continue;
        int32_t x0 = center->location.position.x / WORLD_ONE - cell_radius;
        int32_t y0 = center->location.position.y / WORLD_ONE - cell_radius;
        // Shifts the square back inside the map instead of cutting it. On a map 64 cells wide with
        // a size of 9, a unit in cell 62 would start at 58; the clamp gives 55, so cells 55 to 63
        // are scanned. On a map smaller than the square the start is 0 and the loop bounds do the
        // cutting.
        x0 = std::clamp<int32_t>(x0, 0, std::max<int32_t>(0, width - size));
        y0 = std::clamp<int32_t>(y0, 0, std::max<int32_t>(0, height - size));
        for (int32_t y = y0; y < y0 + size && y < height; ++y) {
            for (int32_t x = x0; x < x0 + size && x < width; ++x) {
                mesh_cell *cell = get_mesh_cell(x, y);
                if (!vassert_true(cell >= mesh_globals.mesh_cells && cell < mesh_globals.mesh_cells + width * height,
                        "cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height")) {
                    continue;
                }
                // Bounds the walk through a cell's object chain, so that a chain linked into a
                // circle still ends.
                int16_t guard = 0;
                for (int16_t object_index = cell->first_object_index; object_index != NONE && guard < 2048; ++guard) {
                    object_data *object = try_and_get_object_data(object_index);
                    if (!object) break;
                    // The next index is taken before any test, because each continue below relies
                    // on the loop having moved on already.
                    object_index = object->next_object_index;
                    if (object->owner != _object_is_monster || (object->flags & _object_is_invisible_flag)) continue;
                    int16_t candidate_index = object->owner_index;
                    monster_data *candidate = live_selection_monster(candidate_index);
                    const monster_definition *definition = candidate ? get_monster_definition(candidate->type)
                                                                     : nullptr;
                    if (!definition) continue;
                    bool same_player = candidate->owner_player_index == comparison_player_index;
                    // Each comparison state filters only for the values tested here; a state such
                    // as _can_be_anything falls through and lets every candidate pass.
                    if (player_index_comparison_state == _must_match && !same_player) continue;
                    if (player_index_comparison_state == _cannot_match && same_player) continue;
                    bool same_team = candidate->owner_team_index == comparison_team_index;
                    if (team_index_comparison_state == _must_match && !same_team) continue;
                    if (team_index_comparison_state == _cannot_match && same_team) continue;
                    if (team_index_comparison_state == _cannot_be_allied
                        && teams_are_allied(candidate->owner_team_index, comparison_team_index)) {
                        continue;
                    }
                    bool same_collection = definition->collection_index == comparison_collection_index;
                    if (collection_comparison_state == _must_match) {
                        if (!same_collection) continue;
                        // One collection can hold several types. When either definition carries
                        // this flag, the same collection is not enough and the type must match
                        // too.
                        if (((definition->hack_flags | first_definition->hack_flags)
                                & _monster_hack_double_click_selects_monster_type_flag)
                            && candidate->type != first->type) {
                            continue;
                        }
                    }
                    if (collection_comparison_state == _cannot_match && same_collection) continue;
                    bool inanimate = (definition->flags & _monster_is_inanimate_object_flag) != 0;
                    if (inanimate_object_state == _must_match && inanimate != bool(inanimate_object)) continue;
                    if (inanimate_object_state == _cannot_match && inanimate == bool(inanimate_object)) continue;
                    if (monster_is_ambient_for_selection_purposes(candidate, definition) && !first_ambient) continue;
                    if (berserk_only && !(candidate->extra_flags & _monster_is_berserk_extra_flag)) continue;
                    // The squares of neighbouring units overlap, so the same unit is met again and
                    // again; this search keeps each one in the list once and lets the spreading
                    // come to an end.
                    if (std::find(monster_indexes, monster_indexes + count, candidate_index)
                        != monster_indexes + count) {
                        continue;
                    }
                    // Tested again here because the outer loop looks at the limit only between
                    // centres, and one square can hold more units than there is room for.
                    if (count < maximum_monster_indexes) monster_indexes[count++] = candidate_index;
                }
            }
        }
    }
    return count;
}

// ---- test overrides

namespace {

// What a test says is being dragged, over the selection's own band and gesture.
struct drag_override {
    // While set, get_band_selection_bounds and get_gesture_vector answer from this record and
    // ignore the state machine.
    boolean band_in_progress;
    rectangle2d band;
    boolean gesture_in_progress;
    boolean turn_in_place;
    world_point2d gesture_start, gesture_end;
    // Counts calls of draw_arrows_for_selected_monsters since the last gesture was set by a test,
    // not single arrows.
    int16_t arrow_count;
};
drag_override drags = {};

} // namespace

void set_band_selection_for_tests(const rectangle2d *bounds)
{
    // Null bounds end the override, and the state machine's own band is reported again.
    drags.band_in_progress = bounds != nullptr;
    if (bounds) drags.band = *bounds;
}

void set_gesture_vector_for_tests(boolean turn_in_place, const world_point2d *start, const world_point2d *end)
{
    // Both ends are needed for a gesture; passing null for either ends the override. The arrow
    // counter restarts in both cases.
    drags.gesture_in_progress = start && end;
    drags.turn_in_place = turn_in_place;
    if (start) drags.gesture_start = *start;
    if (end) drags.gesture_end = *end;
    drags.arrow_count = 0;
}

int16_t get_selected_monster_arrow_count_for_tests()
{
    return drags.arrow_count;
}

// ---- the state machine

namespace {

bool modifier(const action_data *action, int16_t bit)
{
    return action_flag(action, bit);
}

void handle_single_friendly_monster_click(int16_t monster_index)
{
    // The selection is empty after this call, so the invert below can only add. The unit that was
    // clicked becomes the whole selection, and the mode ends as well.
    select_nothing();
    adjust_monster_index_in_selection(&selection_globals.current_selection, monster_index, _adjust_selection_invert);
    play_monsters_sound(&monster_index, 1, _monster_sound_selection);
}

// What a press on a unit means; false when the press goes on with the accurate pass.
bool handle_unit_click(int16_t monster_index, const action_data *action, int16_t *new_state, boolean sloppy)
{
    selection_data *selection = &selection_globals.current_selection;
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    uint32_t flags = evaluate_monster_for_selection_purposes(monster_index);
    bool ambient = monster_is_ambient_for_selection_purposes(monster, definition);
    bool same_team = monster->owner_team_index == local_player_team_index();
    // Option and shift together ask for an attack on a unit that a plain press would only select.
    bool option_shift = modifier(action, _option_down_bit) && modifier(action, _shift_down_bit);
    bool special = selection_globals.mode == _selection_mode_special_ability;

    // force makes the press an attack even on a friendly unit; friendly_fire is handed on to the
    // target order.
    bool force = false, friendly_fire = false;
    // The modifiers do not force an attack on the player's own units. Only the berserk test below
    // can still do that.
    if (!ambient && monster->owner_player_index == local_player_index()) {
        force = false;
    } else if ((game_.option_flags & _game_option_uses_krv_flag) && option_shift && !special) {
        friendly_fire = true;
        force = true;
    } else {
        // Without that game option, or in special ability mode, the modifiers work only against
        // units of another team.
        force = option_shift && !same_team;
    }
    if (monster->extra_flags & _monster_is_berserk_extra_flag) force = true;
    // The same exceptions as in monster_is_selectable: ambient creatures that count as targets are
    // attacked, while the others are left alone.
    if (ambient
        && ((game_.scoring == _game_scoring_assassination
                && (monster->extra_flags & _monster_is_netgame_target_extra_flag))
            || (game_.scoring == _game_scoring_hunting
                && (monster->extra_flags & _monster_is_hunted_creature_extra_flag))
            || (definition->flags & _monster_targetable_if_ambient_flag))) {
        force = true;
    }

    bool attack = (definition->flags & _monster_is_inanimate_object_flag) || force;
    if (!attack) {
        if (special
            && (ambient || same_team || teams_are_allied(monster->owner_team_index, local_player_team_index()))) {
            // A special ability used on a friend keeps only the selected units whose ability
            // allows it. With 5 selected and 2 able, 3 leave the selection and the order goes to
            // the other 2. With none able the selection ends up empty, and a friend that is not
            // ambient is then handled as an ordinary click.
            int16_t able = 0;
            for (int16_t i = int16_t(selection->count - 1); i >= 0; --i) {
                int16_t selected = selection->monster_indexes[i];
                if (special_ability_can_be_used_against_friendlies(selected)) {
                    able += 1;
                } else {
                    adjust_monster_index_in_selection(selection, selected, _adjust_selection_subtract);
                }
            }
            if (able > 0) {
                attack = true;
            } else if (ambient) {
                // With nobody left to use the ability on the creature, the press is resolved again
                // against what lies behind it.
                return false;
            }
        } else if (ambient) {
            *new_state = NONE; // ignored: no state change
            return true;
        }
    }

    // An order needs units that obey. With none selected, an enemy falls through to the branches
    // below and is selected for viewing.
    if (selection_is_controllable(selection) && (attack || !(flags & _evaluate_monster_friendly_flag))) {
        selection_target_order(monster_index, friendly_fire, action);
        *new_state = _selection_locked;
        // A second press in time then repeats the order with the close flag. A special ability has
        // no such follow-up.
        if (!special) selection_globals.double_click_mode = _selection_double_click_close_on_target;
    } else if (!(flags & _evaluate_monster_controllable_flag)) {
        // A unit the player does not control is selected alone. The flag must be set after
        // select_nothing, which resets the flags; it keeps orders away, and the next press drops
        // the selection.
        select_nothing();
        adjust_monster_index_in_selection(selection, monster_index, _adjust_selection_add);
        selection->flags |= _selection_is_not_controllable_flag;
        *new_state = _selection_locked;
    } else if (modifier(action, _shift_down_bit)) {
        // Read before the invert, so that the sound plays for a unit that joins and not for one
        // that leaves.
        bool was_selected = find_monster_index_in_current_selection(monster_index) != NONE;
        adjust_monster_index_in_selection(selection, monster_index, _adjust_selection_invert);
        if (!was_selected) play_monsters_sound(&monster_index, 1, _monster_sound_selection);
        selection_globals.old_selected_monster_index = monster_index;
        selection_globals.double_click_mode = _selection_double_click_select_like_units;
        *new_state = _selection_locked;
    } else if (sloppy) {
        // A near miss is only remembered. The accurate pass decides what was really pressed, and
        // handle_release selects this unit if no drag got under way.
        selection_globals.sloppy_monster_index = monster_index;
        return false;
    } else {
        // An unselected unit is selected on the press itself. One already selected leaves the
        // group as it is for now: a drag turns the whole group in place, and a release without a
        // drag narrows the selection to this unit.
        if (find_monster_index_in_current_selection(monster_index) == NONE) {
            handle_single_friendly_monster_click(monster_index);
        } else {
            selection_globals.sloppy_monster_index = monster_index;
        }
        selection_globals.old_selected_monster_index = monster_index;
        selection_globals.double_click_mode = _selection_double_click_select_like_units;
        // NONE means that the pointer has not yet moved fast since the press, so slow ticks are
        // not being counted.
        selection_globals.low_velocity_gesture_ticks = NONE;
        *new_state = _selection_possible_gesture;
    }
    return true;
}

// One unit that cannot, or one dead slot, refuses the whole order. An empty selection would give
// true, so the caller first checks that the selection is controllable.
bool every_selected_unit_could_pick_up(int16_t object_index)
{
    const selection_data *selection = &selection_globals.current_selection;
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return false;
    for (int16_t i = 0; i < selection->count; ++i) {
        if (!selection_slot_is_live(selection->monster_indexes[i])) return false;
        if (!monster_could_pick_up_object(selection->monster_indexes[i], object_index, object->identifier))
            return false;
    }
    return true;
}

void start_new_selection(const action_data *action)
{
    selection_data *selection = &selection_globals.current_selection;
    // Must come before the mode and the selection are read below, because select_nothing changes
    // both.
    if (selection->flags & _selection_is_not_controllable_flag) select_nothing();
    selection_globals.sloppy_monster_index = NONE;
    highlight_target_selection(false);
    selection_globals.double_click_mode = NONE;
    selection_globals.first_click_was_overhead_map_click = false;

    bool attack_mode = selection_globals.mode == _selection_mode_attack
        || selection_globals.mode == _selection_mode_special_ability;
    bool controllable = selection_is_controllable(selection);
    // Picks straight into the global record: the drag, the gesture vector and the release later
    // read from it what the press hit.
    pick_state *state = &selection_globals.original_pick;
    // Attack mode skips the slop pass, the only one that looks at units, and its accurate pass
    // asks for no objects either. The press therefore strikes the ground or a model even when a
    // unit stands there.
    int16_t pass = selection_globals.mode == _selection_mode_attack ? _start_new_selection_accurate_pass
                                                                    : _start_new_selection_slop_pass;
    int16_t new_state = _selection_locked;
    world_point2d overhead_location;
    bool overhead = get_overhead_map_click_location(&overhead_location);

    // Begins a fresh pick from the pointer, so hits already consumed by the other pass are offered
    // again under the new flags.
    auto start_pass = [&](int16_t which) {
        pass = which;
        uint32_t flags = which == _start_new_selection_slop_pass
            ? (_pick_objects_flag | _pick_model_triangles_flag | _pick_mesh_triangles_flag | _pick_with_slop_flag
                | _pick_only_solid_objects_flag)
            : (selection_globals.mode == _selection_mode_attack
                    ? (_pick_mesh_triangles_flag | _pick_model_triangles_flag)
                    : (_pick_objects_flag | _pick_model_triangles_flag | _pick_mesh_triangles_flag));
        selection_new_pick_by_point(state, &action->pointer, flags);
    };
    // A press on the overhead map is presented as a hit on the ground at the matching place,
    // without any picking. It is given the same way on each call, so the slop pass must hand over
    // at once instead of looping on it.
    auto next_hit = [&]() -> uint32_t {
        if (overhead) {
            state->return_flags = _pick_mesh_triangles_flag;
            state->mesh_location = overhead_location;
            selection_globals.first_click_was_overhead_map_click = true;
            return state->return_flags;
        }
        return selection_pick(state);
    };

    // Each turn of the loop takes one hit. A branch that leaves the pass unchanged moves on to
    // whatever lies behind; only setting the pass to done ends the loop.
    start_pass(pass);
    while (pass != _start_new_selection_done) {
        uint32_t hit = next_hit();
        if (pass == _start_new_selection_slop_pass) {
            // Neither nothing at all nor a model is settled here, since slop blurs where exactly
            // they were hit.
            if (hit == 0 || hit == _pick_model_triangles_flag) {
                start_pass(_start_new_selection_accurate_pass);
            } else if (hit == _pick_mesh_triangles_flag) {
                mesh_cell *cell = get_mesh_cell(state->mesh_location.x / WORLD_ONE, state->mesh_location.y / WORLD_ONE);
                bool media = cell && (cell->flags & 6144);
                bool found_object = false;
                // In a cell with either of these flag bits the ground does not end the search: the
                // pick goes on through the hits behind it until an object turns up or the hits run
                // out. The overhead map is left out, as it has no real pick to continue.
                if (media && !overhead) {
                    pick_state mesh_hit = *state;
                    uint32_t below;
                    while ((below = selection_pick(state)) != 0) {
                        if (below == _pick_objects_flag) {
                            found_object = true;
                            break;
                        }
                    }
                    if (!found_object) *state = mesh_hit;
                }
                if (!found_object) {
                    start_pass(_start_new_selection_accurate_pass);
                    if (overhead) pass = _start_new_selection_accurate_pass;
                    continue;
                }
                // The state now describes the object found behind the ground, so the hit is
                // treated like any other object.
                hit = _pick_objects_flag;
            }
            if (hit == _pick_objects_flag) {
                object_data *object = try_and_get_object_data(state->object_index);
                // Objects that are no units, and units the local player cannot see, are passed
                // over, and the slop pass goes on to its next hit.
                if (object && object->owner == _object_is_monster && selection_slot_is_live(object->owner_index)
                    && get_local_monster_visibility(object->owner_index)) {
                    if (handle_unit_click(object->owner_index, action, &new_state, state->sloppy_object_pick)) {
                        // Leaves before the press is recorded, so the state stays idle and the
                        // previous press stays on record.
                        if (new_state == NONE) return; // an ambient creature: nothing at all
                        pass = _start_new_selection_done;
                    } else {
                        start_pass(_start_new_selection_accurate_pass);
                    }
                }
                continue;
            }
            if (hit != 0 && hit != _pick_model_triangles_flag) {
                log_message(__FILE__, __LINE__, "start_new_selection() pick(%p) returned #%u.",
                    static_cast<void *>(state), hit);
                vwarn(!state->return_flags, "start_new_selection() pick(%p) returned #%u.", static_cast<void *>(state),
                    hit);
                start_pass(_start_new_selection_accurate_pass);
            }
            continue;
        }

        // The accurate pass.
        bool shift = modifier(action, _shift_down_bit), command = modifier(action, _command_down_bit);
        switch (hit) {
        case _pick_model_triangles_flag:
            // An attack on a model needs attack or special ability mode, a controllable selection
            // and no shift or command; any other press on a model may become a band.
            if (shift || command || !controllable || !attack_mode) {
                new_state = _selection_possible_band;
            } else {
                selection_attack_model_order(&state->model_location);
                new_state = _selection_locked;
            }
            pass = _start_new_selection_done;
            break;
        case _pick_objects_flag: {
            object_data *object = try_and_get_object_data(state->object_index);
            // Units were dealt with in the slop pass, so here they are looked through to the item
            // or ground behind.
            if (!object || object->owner == _object_is_monster) break;
            // Items are picked up only outside any mode and only when the whole selection could do
            // it; otherwise the item is looked through like a unit.
            if (selection_globals.mode == NONE && controllable
                && every_selected_unit_could_pick_up(state->object_index)) {
                selection_pick_up_order(state->object_index);
                new_state = _selection_locked;
                pass = _start_new_selection_done;
            } else if (!controllable && (object->flags & _object_is_solid_flag)) {
                select_nothing();
                controllable = false;
            }
            break;
        }
        case _pick_mesh_triangles_flag:
            // Shift on the ground starts a band that adds to the selection, even when the selected
            // units could be moved. With control held as well, nothing starts.
            if (shift) {
                new_state = modifier(action, _control_down_bit) ? _selection_locked : _selection_possible_band;
            } else if (!controllable) {
                new_state = _selection_possible_band;
            } else if (attack_mode) {
                selection_attack_ground_order(&state->mesh_location);
                new_state = _selection_locked;
            } else {
                // Nothing is ordered yet. The release sends the units off, with a facing if the
                // drag has become a gesture by then.
                new_state = _selection_possible_gesture;
                selection_globals.low_velocity_gesture_ticks = NONE;
            }
            pass = _start_new_selection_done;
            break;
        case 0:
            // The press hit nothing, so the machine waits in the locked state for the buttons to
            // come up.
            new_state = _selection_locked;
            pass = _start_new_selection_done;
            break;
        default:
            log_message(__FILE__, __LINE__, "start_new_selection() pick(%p) returned #%u.", static_cast<void *>(state),
                hit);
            vwarn(!state->return_flags, "start_new_selection() pick(%p) returned #%u.", static_cast<void *>(state), hit);
            new_state = _selection_locked;
            pass = _start_new_selection_done;
            break;
        }
    }
    // Kept for later: drags measure from this pointer and time, a band reads its modifiers here,
    // and the double click test compares with it.
    selection_globals.original_action = *action;
    selection_globals.state = new_state;
}

void handle_drag(const action_data *action)
{
    // Works on a local copy: the checks below may first turn a possible gesture into a possible
    // band, and the distance test further down then applies to the result within the same update.
    int16_t state = selection_globals.state;
    int16_t radius = BAND_SELECTION_START_RADIUS;
    const action_data *original = &selection_globals.original_action;
    bool left_gestures_disabled = get_selection_input_settings() & _selection_setting_left_gestures_disabled_flag;
    bool object_press = selection_globals.original_pick.return_flags == _pick_objects_flag;
    // With left gestures turned off, a left drag that could have been a gesture is a band from the
    // start.
    if (state == _selection_possible_gesture && action_flag(action, _left_mouse_down_bit) && left_gestures_disabled) {
        state = _selection_possible_band;
    } else if (state == _selection_possible_gesture || state == _selection_gesture) {
        // A press on an object, or one with selecting suppressed, is not measured for speed, time
        // and length here, so it does not turn into a band however long or slow the drag is.
        bool skipped = selection_globals.suppress_selection || object_press;
        bool to_band = false;
        if (!skipped) {
            uint32_t distance = pointer_offset_length(action->pointer, original->pointer);
            // The pixels covered since the previous update, which is why update_selection stores
            // last_action only at its end.
            uint32_t speed = pointer_offset_length(action->pointer, selection_globals.last_action.pointer);
            // Slow time is counted only once the pointer has moved fast. From NONE nothing is
            // added; a fast update sets 0, and slow ones with a time_delta of 2 then give 2, 4, 6
            // until the next fast one resets it.
            if (speed >= MINIMUM_GESTURE_VELOCITY) {
                selection_globals.low_velocity_gesture_ticks = 0;
            } else if (selection_globals.low_velocity_gesture_ticks != NONE) {
                selection_globals.low_velocity_gesture_ticks = int16_t(
                    selection_globals.low_velocity_gesture_ticks + action->time_delta);
            }
            // A gesture is a short, quick stroke. Too much time since the press, too long a slow
            // stretch or too great a distance makes it a band, even after it had already become a
            // gesture.
            to_band = action->time - original->time > MAXIMUM_GESTURE_TIME
                || selection_globals.low_velocity_gesture_ticks > MAXIMUM_GESTURE_LOW_VELOCITY_TICKS
                || distance > MAXIMUM_GESTURE_DISTANCE;
        }
        if (to_band) {
            state = _selection_possible_band;
        } else if (state == _selection_possible_gesture && skipped) {
            radius = GESTURE_CLICK_RESOLVE_RADIUS;
        }
    }
    selection_globals.state = state;

    if ((state == _selection_possible_gesture || state == _selection_possible_band)
        && pixel_distance(action->pointer, original->pointer) >= radius) {
        if (state == _selection_possible_gesture) {
            selection_globals.state = _selection_gesture;
        } else {
            // Shift keeps the units selected before the press; without it the band starts from
            // nothing. Whatever is left is saved as the base to which each band update returns.
            if (!modifier(original, _shift_down_bit)) select_nothing();
            selection_globals.saved_selection = selection_globals.current_selection;
            selection_globals.state = _selection_band;
        }
    }

    switch (selection_globals.state) {
    case _selection_band: {
        // The selection is rebuilt on every update: emptied, refilled from the saved base and then
        // changed by the units now inside the band. Units that a shrinking band lets go of thus
        // return to their earlier state.
        select_nothing();
        const selection_data saved = selection_globals.saved_selection;
        for (int16_t i = 0; i < saved.count; ++i) {
            // With the selection just emptied, the invert only adds, and it refuses units that
            // have died since the base was saved.
            adjust_monster_index_in_selection(&selection_globals.current_selection, saved.monster_indexes[i],
                _adjust_selection_invert);
        }
        // Sorts the corners, as the drag can go in any direction. A press at x 100, y 80 dragged
        // to x 40, y 120 gives left 40, top 80, right 100, bottom 120.
        rectangle2d *bounds = &selection_globals.band_selection_bounds;
        bounds->top = std::min(original->pointer.y, action->pointer.y);
        bounds->left = std::min(original->pointer.x, action->pointer.x);
        bounds->bottom = std::max(original->pointer.y, action->pointer.y);
        bounds->right = std::max(original->pointer.x, action->pointer.x);
        pick_state band;
        selection_new_pick_by_rectangle(&band, bounds, _pick_objects_flag);
        // Read from the press, so letting go of a key in mid band changes nothing. Subtracting has
        // an effect only when shift was held too, since otherwise the base is empty.
        int16_t delta = modifier(original, _command_down_bit) ? _adjust_selection_subtract : _adjust_selection_add;
        for (int16_t guard = 0; selection_pick(&band) == _pick_objects_flag && guard < 2048; ++guard) {
            object_data *object = try_and_get_object_data(band.object_index);
            if (!object || object->owner != _object_is_monster || !selection_slot_is_live(object->owner_index))
                continue;
            // A band takes only units the player controls. Enemies and ambient creatures inside it
            // are ignored, though a single press could select some of them.
            if (evaluate_monster_for_selection_purposes(object->owner_index) & _evaluate_monster_controllable_flag) {
                adjust_monster_index_in_selection(&selection_globals.current_selection, object->owner_index, delta);
            }
        }
        break;
    }
    case _selection_possible_gesture:
    case _selection_gesture:
    case _selection_possible_band:
    case _selection_locked: break;
    default: vpause("what is selection state #%d?", selection_globals.state); break;
    }
}

void handle_release(const action_data *action)
{
    (void)action;
    // Runs in each update that has no button down, also when idle; then neither branch applies and
    // only the resets at the end take place.
    int16_t state = selection_globals.state;
    if ((state == _selection_possible_gesture || state == _selection_possible_band)
        && selection_globals.sloppy_monster_index != NONE && !selection_globals.suppress_selection) {
        // No drag took over, so the unit remembered by the press becomes the selection. It takes
        // precedence over the movement order, unless selecting was suppressed during the press.
        int16_t unit = selection_globals.sloppy_monster_index;
        if (selection_slot_is_live(unit)) {
            handle_single_friendly_monster_click(unit);
            selection_globals.double_click_mode = _selection_double_click_select_like_units;
            selection_globals.old_selected_monster_index = unit;
        }
    } else if ((state == _selection_possible_gesture || state == _selection_gesture
                   || state == _selection_possible_band)
        && selection_is_controllable(&selection_globals.current_selection)) {
        world_point2d start, end;
        boolean turn_in_place;
        // Must be read before the state goes back to idle below, because get_gesture_vector
        // answers only in the gesture state.
        bool vector = state == _selection_gesture && get_gesture_vector(&turn_in_place, &start, &end);
        angle facing = 0;
        if (vector) facing = angle(arctangent(end.x - start.x, end.y - start.y));
        // The first argument tells whether the drag became a gesture. Without a vector, as after
        // an overhead map press, the facing passed on is 0.
        selection_movement_order(state == _selection_gesture, facing);
    }
    selection_globals.state = _selection_idle;
    selection_globals.sloppy_monster_index = NONE;
}

void select_like_units(const action_data *action)
{
    // The unit recorded by the first click, not whatever lies under the pointer now. It may have
    // died between the clicks, in which case nothing is selected.
    int16_t first = selection_globals.old_selected_monster_index;
    monster_data *monster = live_selection_monster(first);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    if (!definition) return;
    bool adding = modifier(action, _command_down_bit) || modifier(action, _shift_down_bit);
    int16_t found[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    // Starts with a square of 9 by 9 cells around the unit and spreads from each match. The owner
    // and the collection must match; team and being inanimate play no part.
    int16_t count = scan_and_get_monsters(first, found, MAXIMUM_NUMBER_OF_SELECTED_MONSTERS, 4,
        monster->owner_player_index, _must_match, 0, _can_be_anything, definition->collection_index, _must_match, false,
        _can_be_anything);
    // Filters the list in place: kept never runs ahead of i, so no entry is overwritten before it
    // has been read.
    int16_t kept = 0;
    for (int16_t i = 0; i < count; ++i) {
        monster_data *candidate = live_selection_monster(found[i]);
        if (candidate && !(candidate->flags & _monster_ignores_user_commands_flag)) found[kept++] = found[i];
    }
    // Must be worked out before the selection is emptied; afterwards every unit would look new.
    bool some_new = false;
    for (int16_t i = 0; i < kept; ++i) some_new |= find_monster_index_in_current_selection(found[i]) == NONE;
    if (!adding) select_nothing();
    selection_data *selection = &selection_globals.current_selection;
    // If at least one was not yet selected, all those found end up selected. If all were, only the
    // clicked unit is inverted: with no modifier the selection is empty by now and it stays alone,
    // while with shift or command it leaves the group.
    if (some_new) {
        for (int16_t i = 0; i < kept; ++i) {
            if (find_monster_index_in_current_selection(found[i]) == NONE) {
                adjust_monster_index_in_selection(selection, found[i], _adjust_selection_invert);
            }
        }
    } else {
        adjust_monster_index_in_selection(selection, first, _adjust_selection_invert);
    }
}

void handle_double_click(const action_data *action)
{
    switch (selection_globals.double_click_mode) {
    case _selection_double_click_close_on_target: {
        // The attackers come from the stored order, not from the current selection. The target
        // must still be alive, since it may have died after the first click.
        const selection_data *attackers = &selection_globals.old_target_command_attacker_selection;
        if (attackers->count > 0 && selection_slot_is_live(selection_globals.old_target_command_target_index)) {
            int16_t flags = 1 << _command_target_close_bit;
            // Shift on the second click adds the individual attack bit to the close bit.
            if (modifier(action, _shift_down_bit)) flags |= 1 << _command_target_attack_individual_bit;
            selection_queue_target_command(attackers, selection_globals.old_target_command_target_index, flags, false,
                false);
        }
        break;
    }
    case _selection_double_click_select_like_units: select_like_units(action); break;
    default: break;
    }
}

void update_mouseover_highlight(const action_data *action)
{
    uint32_t now = selection_clock();
    // Limits the picking to once per interval. The unsigned subtraction stays right when the clock
    // wraps: from 0xFFFFFFF0 to 0x10 is 32. A stored time of 0 skips the wait.
    if (selection_globals.last_idle_time && now - selection_globals.last_idle_time < TIME_BETWEEN_IDLES) return;
    selection_globals.last_idle_time = now;
    int16_t highlighted = NONE;
    if (action_flag(action, _action_pointer_valid_bit)) {
        pick_state state;
        selection_new_pick_by_point(&state, &action->pointer, _pick_objects_flag);
        // Looks through objects that cannot be highlighted to those behind them. The guard bounds
        // the number of hits examined.
        for (int16_t guard = 0; highlighted == NONE && selection_pick(&state) == _pick_objects_flag && guard < 2048;
             ++guard) {
            object_data *object = try_and_get_object_data(state.object_index);
            if (!object || object->owner != _object_is_monster || !selection_slot_is_live(object->owner_index))
                continue;
            // Selected units are already marked, so the highlight goes to the next unit behind.
            if (object->flags & _object_is_selected_flag) continue;
            if (game_.type != _game_type_replay && !monster_is_selectable(object->owner_index)) continue;
            highlighted = state.object_index;
        }
    }
    // Takes the flag off the previous object only if that very object still exists; otherwise the
    // slot may belong to something else by now.
    if (last_object_highlighted_index != NONE && last_object_highlighted_index != highlighted
        && object_exists(last_object_highlighted_index, last_object_highlighted_identifier)) {
        get_object_data(last_object_highlighted_index)->flags &= ~_object_is_mouseover_highlighted_flag;
    }
    if (highlighted != NONE) {
        object_data *object = get_object_data(highlighted);
        object->flags |= _object_is_mouseover_highlighted_flag;
        last_object_highlighted_index = highlighted;
        last_object_highlighted_identifier = object->identifier;
    } else {
        last_object_highlighted_index = last_object_highlighted_identifier = NONE;
    }
}

} // namespace

bool update_selection(action_data *action)
{
    // Nothing can be picked without a frame, so the action is dropped entirely and no timers run.
    if (!selection_view()) return false;
    vassert(selection_globals.state != _selection_uninitialized, "selection_globals.state!=_selection_uninitialized");
    if (selection_globals.state == _selection_uninitialized) return false;
    selection_data *selection = &selection_globals.current_selection;
    // Becomes true only when the console takes the action; presses handled by the selection itself
    // still return false.
    bool handled = false;

    // After a command the selected marks stay off for a while; when the time is up, they return to
    // the units selected by then. With 3 ticks left and a time_delta of 2 the count goes to 1 and
    // then to 0, never below.
    if (selection_globals.ticks_until_reselection_after_command != 0) {
        selection_globals.ticks_until_reselection_after_command = int16_t(
            std::max<int32_t>(0, selection_globals.ticks_until_reselection_after_command - action->time_delta));
        if (selection_globals.ticks_until_reselection_after_command == 0) {
            for (int16_t i = 0; i < selection->count; ++i) {
                object_data *object = selection_monster_object(selection->monster_indexes[i]);
                if (object) object->flags |= _object_is_selected_flag;
            }
        }
    }
    // A selection for viewing only becomes an ordinary one as soon as all its units can be
    // controlled. Until then, units that die or go out of sight are dropped, from the last slot
    // down because removing shifts the later ones.
    if (game_.type != _game_type_replay && (selection->flags & _selection_is_not_controllable_flag)) {
        if (get_selection_controllable_monster_count(selection) == selection->count) {
            selection->flags &= ~_selection_is_not_controllable_flag;
        } else {
            for (int16_t i = int16_t(selection->count - 1); i >= 0; --i) {
                int16_t unit = selection->monster_indexes[i];
                if (!selection_slot_is_live(unit) || !get_local_monster_visibility(unit)) {
                    adjust_monster_index_in_selection(selection, unit, _adjust_selection_subtract);
                }
            }
        }
    }
    // Comes before the early return and the console, so the highlight follows the pointer even
    // when the action itself is ignored.
    update_mouseover_highlight(action);

    const uint32_t settings = get_selection_input_settings();
    if ((settings & _selection_setting_right_click_ignored_flag)
        && (action_flag(action, _right_mouse_down_bit) || action_flag(action, _right_mouse_click_bit)
            || action_flag(action, _double_right_mouse_down_bit))) {
        return false;
    }

    // The order of these cases is their priority: an action the console takes never reaches the
    // selection, and a cancel wins over a double click or a press.
    if (console_handled_action(action)) {
        handled = true;
    } else if (action_flag(action, _selection_cancel_bit)) {
        bool banding = selection_globals.state == _selection_band;
        select_nothing();
        // Cancelling a band gives back the base saved when it began, which is empty unless shift
        // was held at the press.
        if (banding) {
            const selection_data saved = selection_globals.saved_selection;
            for (int16_t i = 0; i < saved.count; ++i) {
                adjust_monster_index_in_selection(selection, saved.monster_indexes[i], _adjust_selection_invert);
            }
        }
        // Locked, so that a button still held does not start anything new; the release leads back
        // to idle.
        selection_globals.state = _selection_locked;
    } else if (action_flag(action, _double_left_mouse_down_bit)
        && pixel_distance(action->pointer, selection_globals.original_action.pointer) <= 7
        && action->time - selection_globals.original_action.time < WAIT_FOR_DOUBLE_CLICK_DELAY) {
        // Reached only within 7 pixels of the first press on either axis and in time. The mode set
        // by that press chooses the action, and it is cleared afterwards so that a further press
        // does not repeat it.
        handle_double_click(action);
        selection_globals.state = _selection_locked;
        selection_globals.double_click_mode = NONE;
    } else {
        // From idle only a click bit starts a press; after that the down bit keeps it going. A
        // button still down from earlier therefore starts nothing by itself.
        bool idle = selection_globals.state == _selection_idle;
        int16_t left = idle ? _left_mouse_click_bit : _left_mouse_down_bit;
        int16_t right = idle ? _right_mouse_click_bit : _right_mouse_down_bit;
        if ((settings & _selection_setting_right_click_attacks_flag) && action_flag(action, _right_mouse_click_bit)) {
            // Set before the press is handled below, so that start_new_selection already sees
            // attack mode for this same click.
            change_selection_mode(_selection_mode_attack);
        }
        if ((settings & _selection_setting_right_button_deselects_flag)
            && action_flag(action, _right_mouse_click_bit)) {
            select_nothing();
        }
        if (!action_flag(action, left) && !action_flag(action, right)) {
            // The press ends before the keys are handled, so a key in the same action finds the
            // machine idle and any movement order already given.
            handle_release(action);
            handle_selection_keys(action);
        } else {
            // With option or the right button, a press that only came near a unit does not select
            // it on release but moves the selected units instead. Worked out anew in each update
            // of the press.
            selection_globals.suppress_selection = action_flag(action, _option_down_bit)
                || action_flag(action, _right_mouse_down_bit) || action_flag(action, _right_mouse_click_bit);
            // In these modes a press only ends the mode and then locks until release. The range
            // test relies on the modes from _selection_mode_rename to _selection_mode_ally being
            // consecutive.
            int16_t mode = selection_globals.mode;
            if (mode == _selection_mode_recall_preset
                || (mode >= _selection_mode_rename && mode <= _selection_mode_ally)) {
                selection_globals.state = _selection_locked;
                change_selection_mode(-1);
            } else {
                // The locked state has no case here: it waits, with the button held, for
                // handle_release.
                switch (selection_globals.state) {
                case _selection_idle: start_new_selection(action); break;
                case _selection_possible_gesture:
                case _selection_gesture:
                case _selection_possible_band:
                case _selection_band: handle_drag(action); break;
                default: break;
                }
            }
        }
    }

    // Counts the target highlight down and switches it off at the end. With 5 ticks and a
    // time_delta of 3 it goes to 2, then to -1, which is set to 0 so that the test above stops it.
    if (selection_globals.target_highlight_ticks != 0) {
        selection_globals.target_highlight_ticks = int16_t(
            selection_globals.target_highlight_ticks - action->time_delta);
        if (selection_globals.target_highlight_ticks <= 0) {
            selection_globals.target_highlight_ticks = 0;
            highlight_target_selection(false);
        }
    }
    char line[256];
    // Asked in each update that gets this far, since a line typed for a selection mode may be
    // finished long after the mode began.
    int16_t input_state = get_console_input(line, int16_t(sizeof(line)));
    if (input_state == _console_input_done) {
        selection_finish_console_input(line);
    } else if (input_state == _console_input_aborted) {
        change_selection_mode(-1);
    }
    // Stored last: during the update it still holds the previous action, from which handle_drag
    // measures the speed.
    selection_globals.last_action = *action;
    return handled;
}

// ---- what others read

boolean get_band_selection_bounds(rectangle2d *bounds)
{
    // A test's band comes first, whatever the state. The bounds may be null for callers that only
    // want to know whether there is a band.
    if (drags.band_in_progress) {
        if (bounds) *bounds = drags.band;
        return true;
    }
    if (selection_globals.state != _selection_band) return false;
    if (bounds) *bounds = selection_globals.band_selection_bounds;
    return true;
}

boolean get_gesture_vector(boolean *turn_in_place, world_point2d *start, world_point2d *end)
{
    if (drags.gesture_in_progress) {
        if (turn_in_place) *turn_in_place = drags.turn_in_place;
        if (start) *start = drags.gesture_start;
        if (end) *end = drags.gesture_end;
        return true;
    }
    // A gesture needs a start and an end in the rendered view; a press on the overhead map gives
    // no such start, so it has no vector.
    if (selection_globals.state != _selection_gesture || selection_globals.first_click_was_overhead_map_click) {
        return false;
    }
    const pick_state *original = &selection_globals.original_pick;
    world_point2d from;
    bool in_place;
    // A press on an object means turning in place. The start is then the object's present
    // position, which moves with it, while a press on the ground keeps the point that was hit.
    if (original->return_flags == _pick_objects_flag) {
        object_data *object = try_and_get_object_data(original->object_index);
        if (!object) return false;
        from = {object->location.position.x, object->location.position.y};
        in_place = true;
    } else {
        from = original->mesh_location;
        in_place = false;
    }
    const view_data *view = selection_view();
    point2d pointer = selection_globals.last_action.pointer;
    // A drag may run past the edge of the view, where there is nothing to pick. With a width of
    // 640 the pointer is held to 0 to 639.
    if (view) {
        pointer.x = int16_t(std::clamp<int32_t>(pointer.x, 0, view->screen_width - 1));
        pointer.y = int16_t(std::clamp<int32_t>(pointer.y, 0, view->screen_height - 1));
    }
    pick_state state;
    selection_new_pick_by_point(&state, &pointer, _pick_mesh_triangles_flag | _pick_model_triangles_flag);
    uint32_t hit = selection_pick(&state);
    // If the pointer is over neither ground nor a model, the end stays at the start and the vector
    // has no length, yet true is still returned.
    world_point2d to = from;
    if (hit == _pick_mesh_triangles_flag) to = state.mesh_location;
    if (hit == _pick_model_triangles_flag) to = {state.model_location.x, state.model_location.y};
    if (turn_in_place) *turn_in_place = in_place;
    if (start) *start = from;
    if (end) *end = to;
    return true;
}

void draw_arrows_for_selected_monsters(view_data *view, uint16_t theta)
{
    // Counted once per call, even when nothing is selected, so tests can tell that drawing was
    // asked for.
    drags.arrow_count++;
    const selection_data *selection = &selection_globals.current_selection;
    // All selected units get the same angle, each at its own position; units without a live object
    // are skipped.
    for (int16_t i = 0; i < selection->count; ++i) {
        object_data *object = selection_monster_object(selection->monster_indexes[i]);
        if (object) draw_facing_arrow(view, &object->location.position, theta);
    }
}

} // namespace vesk

// anylogue.cpp: the map prologue, the map epilogue and the game epilogue.
//
// All three are modal dialogs driven by one step loop: each step runs one frame of the dialog after the local clock
// has reached the step's target, so a fade of n steps lasts at least n ticks whatever the frame rate. They run
// between maps, outside the simulation's ticks: what the player chooses in an epilogue is handed to the shell as a
// request (a map change, a restart, a revert), never carried out here.

#include "interface/anylogue.h"

#include <climits>

#include "dialogs/bitmap_item_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/postgame_report_control.h"
#include "dialogs/prologue_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/keyboard.h"
#include "game/trace.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "units/monster_initializers.h"
#include "world/mesh.h"

namespace vesk {

// anylogue_loop_update compares key codes with these three names, so the build stops if their
// numbers ever move.
static_assert(_key_escape == 0 && _key_return == 56 && _key_space == 71);

namespace {

constexpr uint32_t ANYLOGUE_DIALOG_FLAGS = 16; // centred
constexpr uint32_t INSET_DRAWING_FLAGS = 0x94; // cross-fade, registration point, top-justified
constexpr uint32_t INSET_CAPTION_TEXT_FLAGS = 16;
constexpr uint32_t HEADER_TEXT_FLAGS = STATIC_TEXT_DEFAULT_FLAGS | _draw_string_shadow_flag;
constexpr int16_t MESH_TAG_FROM_FOUNDATION_FILE = 3;

// Step callbacks receive only the dialog state and a phase, so whatever else must last from one
// step to the next lives here. There is one copy, so only one of these dialogs can run at a time.
struct anylogue_globals_data {
    // Written by cache_endgame_state and read by display_mesh_epilogue, so it must be set before
    // the epilogue is shown. It starts as _endgame_unresolved, which get_epilogue_outcome does not
    // accept.
    int16_t cached_endgame_state;
    inset_graphics_global_data insets;
    int16_t text_font_index;
    // NONE means no narration. The prologue and the game epilogue share this slot, and each clears
    // it once its dialog is disposed of.
    int16_t narration_sound_index;
    int32_t fade_step; // counts the final fade's steps, for its slower scroll
    // When not null, this runs in place of custom_modal_dialog for each step, so the loop can be
    // driven without a real dialog frame.
    int16_t (*modal_step)(anylogue_state *state);
    boolean (*sound_playing)(int16_t sound_index);
};

anylogue_globals_data anylogue_globals = {_endgame_unresolved, {}, NONE, NONE, 0, nullptr, nullptr};

const rgb_color black_color = {0, 0, 0, 0};

// A tag field can be empty in two ways, 0 or NONE, and both count as unset.
bool tag_is_set(tag subgroup)
{
    return subgroup != 0 && subgroup != tag(NONE);
}

// Puts a phase of 0..255 in the high byte of the fraction: 0 gives 0 (opaque), 128 gives 32768,
// 255 gives 65280. An item given this value dissolves as the phase rises.
fixed_fraction fade_transparency(int16_t phase)
{
    return fixed_fraction(uint16_t(phase) << 8);
}

// The mirror of fade_transparency: phase 0 gives 65280 and phase 255 gives exactly 0, so an item
// faded in this way ends fully opaque.
fixed_fraction fade_opacity(int16_t phase)
{
    return fixed_fraction(uint16_t(255 - phase) << 8);
}

int16_t run_anylogue_step(anylogue_state *state)
{
    if (anylogue_globals.modal_step) return anylogue_globals.modal_step(state);
    // The state travels as the user data, which is how anylogue_loop_update gets at the step's
    // target time and its done flag.
    return custom_modal_dialog(state->dialog, state, anylogue_loop_update);
}

boolean anylogue_sound_is_playing(int16_t sound_index)
{
    // The replacement is asked even about NONE. Without one, NONE counts as silent, so a dialog
    // with no narration waits for its text alone.
    if (anylogue_globals.sound_playing) return anylogue_globals.sound_playing(sound_index);
    return sound_index != NONE && sound_is_playing(sound_index);
}

rgb_color sequence_color(int16_t collection_index, int16_t sequence_index, int16_t color_index)
{
    // Black is set first because the lookup's result is not checked: a lookup that writes nothing
    // leaves black rather than an uninitialised colour.
    rgb_color color = black_color;
    get_rgb_color_from_sequence(collection_index, sequence_index, color_index, &color);
    return color;
}

int16_t find_sound(tag subgroup)
{
    if (!tag_is_set(subgroup) || sound_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&sound_definitions, subgroup, false, false);
}

int16_t find_string(tag subgroup)
{
    // The file is looked for before an index is requested, so a tag that is set but has no file
    // gives NONE here. The callers treat NONE as nothing to show. The two finders below keep the
    // same order.
    if (!tag_is_set(subgroup) || !tag_file_exists(STRING_DEFINITION_GROUP_TAG, subgroup)) return NONE;
    return string_tag_to_string_index(subgroup);
}

int16_t find_string_list(tag subgroup)
{
    if (!tag_is_set(subgroup) || !tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, subgroup)) return NONE;
    return string_list_tag_to_string_index(subgroup);
}

int16_t find_collection(tag subgroup)
{
    if (!tag_is_set(subgroup) || !tag_file_exists(COLLECTION_GROUP_TAG, subgroup)) return NONE;
    return try_and_get_collection_index(subgroup);
}

// A layout missing from the game folder shows nothing rather than ending the program.
dialog_data *new_anylogue_dialog(tag layout)
{
    // Only a probe for the layout's existence; the rectangle itself is not used.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(layout, &bounds)) return nullptr;
    return new_dialog(layout, nullptr, nullptr, 0, ANYLOGUE_DIALOG_FLAGS);
}

void show_items(dialog_data *dialog, std::initializer_list<int16_t> items, boolean visible)
{
    for (int16_t item : items) bitmap_set_item_visible(dialog, item, visible);
}

/* ---------- prologue */

void update_inset_graphics(anylogue_state *state)
{
    inset_graphics_global_data *insets = &anylogue_globals.insets;
    // The elapsed time is machine ticks since first_tick, not the local time that paces the step
    // loop.
    int16_t frame = inset_frame_for_elapsed(insets, int32_t(machine_tick_count()) - insets->first_tick);
    // Art and caption are set only when the frame changes. frame_index starts as NONE, so frame 0
    // passes this test on the first call; with no switch times the frame is NONE and the item is
    // left alone.
    if (frame == NONE || frame == insets->frame_index) return;
    insets->frame_index = frame;
    // Sequence 2 holds the inset pictures, one per frame, and its name holds their switch times,
    // which run_prologue parses.
    set_dialog_bitmap_art(state->dialog, _prologue_item_map, state->collection_index, 2, frame);
    set_dialog_bitmap_drawing_flags(state->dialog, _prologue_item_map, INSET_DRAWING_FLAGS);
    set_dialog_dirty(state->dialog);
    if (insets->caption_string_list_index != NONE) {
        rgb_color color = sequence_color(state->collection_index, 3, 0);
        // The caption is string 0 whatever the frame; it is set again after each change of art.
        set_dialog_bitmap_caption(state->dialog, _prologue_item_map, get_interface_font_index(5), &color,
            get_string_from_list(insets->caption_string_list_index, 0), INSET_CAPTION_TEXT_FLAGS);
    }
}

void fade_cover_away(anylogue_state *state, int16_t phase)
{
    set_bitmap_item_transparency(state->dialog, _prologue_item_top_layer, fade_transparency(phase));
    set_dialog_dirty(state->dialog);
}

void fade_cover_in(anylogue_state *state, int16_t phase)
{
    set_bitmap_item_transparency(state->dialog, _prologue_item_top_layer, fade_opacity(phase));
    set_dialog_dirty(state->dialog);
}

// A cross-fade in one step: the text, header and map grow opaque while the bottom layer, which
// carries the big map's picture, dissolves by the same phase.
void fade_small_map_in(anylogue_state *state, int16_t phase)
{
    set_prologue_item_transparency(state->dialog, _prologue_item_body_text, fade_opacity(phase));
    set_static_text_item_transparency(state->dialog, _prologue_item_header_text, fade_opacity(phase));
    set_bitmap_item_transparency(state->dialog, _prologue_item_map, fade_opacity(phase));
    set_bitmap_item_transparency(state->dialog, _prologue_item_bottom_layer, fade_transparency(phase));
    set_dialog_dirty(state->dialog);
}

void scroll_storyline(anylogue_state *state, int16_t)
{
    update_inset_graphics(state);
    update_prologue_control(state->dialog, _prologue_item_body_text);
    // Both conditions must hold, so the dialog stays up until the later of the two ends: long
    // narration keeps finished text on screen, and long text outlasts short narration.
    if (prologue_control_done(state->dialog, _prologue_item_body_text)
        && !anylogue_sound_is_playing(anylogue_globals.narration_sound_index)) {
        state->done = true;
    }
}

void fade_prologue_out(anylogue_state *state, int16_t phase)
{
    fade_cover_in(state, phase);
    // The text keeps moving under the darkening cover, but only on every fourth step of the fade:
    // steps 0, 4, 8 and so on.
    if (anylogue_globals.fade_step++ % 4 == 0) update_prologue_control(state->dialog, _prologue_item_body_text);
}

void run_prologue(tag mesh, const mesh_header *header)
{
    // A prologue needs at least a picture collection and a storyline. Every return before the
    // dialog exists leaves the screen untouched, and display_mesh_prologue goes on to the
    // cutscene.
    if (!tag_is_set(header->pregame_collection_tag) || !tag_is_set(header->storyline_string_tags[0])) return;
    int16_t collection = find_collection(header->pregame_collection_tag);
    // The text colours come from sequence 3, so a collection with three sequences or fewer is
    // turned away.
    if (collection == NONE || get_collection_sequence_count(collection) <= 3) return;
    int16_t storyline = find_string(header->storyline_string_tags[0]);
    if (storyline == NONE) return;

    // The description and the caption are optional: NONE gives an empty header or no caption, and
    // the prologue still runs.
    int16_t description_list = find_string_list(header->map_description_string_list_tag);
    int16_t caption_list = find_string_list(header->picture_caption_string_list_tag);
    int16_t size = 0;
    const char *storyline_text = get_string(storyline, &size);
    anylogue_globals.narration_sound_index = find_sound(header->narration_sound_tag);

    anylogue_state state = {new_anylogue_dialog(PROLOGUE_DIALOG_TAG), collection, NONE, false, false, 0, 0};
    if (!state.dialog) return;
    dialog_data *dialog = state.dialog;
    // The prologue passes no item-hit callback to the loop, so it ends by finishing or by an abort
    // and not by a button.
    bitmap_set_item_visible(dialog, _prologue_item_ok, false);
    set_dialog_bitmap_drawing_flags(dialog, _prologue_item_bottom_layer, 0);
    set_dialog_bitmap_drawing_flags(dialog, _prologue_item_top_layer, 0);
    bitmap_set_item_enabled(dialog, _prologue_item_bottom_layer, false);

    rgb_color header_color = sequence_color(collection, 3, 0);
    set_bitmap_dialog_static_item_text(dialog, _prologue_item_header_text,
        description_list == NONE ? "" : get_string_from_list(description_list, 0));
    set_dialog_static_item_text_appearance(dialog, _prologue_item_header_text, get_interface_font_index(3), NONE,
        &header_color, HEADER_TEXT_FLAGS);
    rgb_color text_color = sequence_color(collection, 3, 1);
    set_prologue_control_data(dialog, _prologue_item_body_text, ANYLOGUE_TEXT_INITIAL_DELAY, &text_color,
        get_interface_font_index(4), storyline_text ? storyline_text : "");

    inset_graphics_global_data *insets = &anylogue_globals.insets;
    *insets = {};
    insets->count = parse_inset_switch_times(get_sequence_name(collection, 2), insets->ticks,
        MAXIMUM_PREGAME_INSET_GRAPHICS);
    // NONE forces the update_inset_graphics call below to apply frame 0, so the map item has its
    // picture before it is first shown.
    insets->frame_index = NONE;
    insets->first_tick = int32_t(machine_tick_count());
    insets->caption_string_list_index = caption_list;
    update_inset_graphics(&state);

    // Reached only once the dialog exists, so a map whose prologue cannot be shown is not marked
    // here.
    VESK_TRACED(mark_solo_level_as_visited(mesh));
    if (anylogue_globals.narration_sound_index != NONE) play_stereo_sound(anylogue_globals.narration_sound_index);

    // The big map, faded in from black and held.
    set_bitmap_item_color(dialog, _prologue_item_top_layer, &black_color);
    set_dialog_background(dialog, collection, 4);
    show_items(dialog,
        {_prologue_item_bottom_layer, _prologue_item_body_text, _prologue_item_header_text, _prologue_item_map}, false);
    // Fades are run as not abortable, so a key pressed during one does not cut it short; the hold
    // that follows can be ended.
    handle_anylogue_dialog(&state, BIG_MAP_FADE_IN_STEPS, 1, fade_cover_away, nullptr, false);
    set_bitmap_item_color(dialog, _prologue_item_top_layer, nullptr);
    bitmap_set_item_visible(dialog, _prologue_item_top_layer, false);
    // An abort here sets done, which skips the small map and the scrolling as well: one key press
    // leads from the big map straight to the closing fade.
    if (!state.done) handle_anylogue_dialog(&state, BIG_MAP_HOLD_STEPS, 1, nullptr, nullptr, true);

    // The small map fades in over the big one, which stays behind as an overlay while it fades.
    if (!state.done) {
        set_dialog_background(dialog, collection, 0);
        // The background has just changed to the small map's, so the big map's picture moves to
        // the bottom layer. Without it the old picture would vanish at once instead of dissolving.
        set_dialog_bitmap_art(dialog, _prologue_item_bottom_layer, collection, 4, 0);
        show_items(dialog,
            {_prologue_item_bottom_layer, _prologue_item_body_text, _prologue_item_header_text, _prologue_item_map},
            true);
        handle_anylogue_dialog(&state, SMALL_MAP_FADE_IN_STEPS, 1, fade_small_map_in, nullptr, false);
        set_dialog_bitmap_art(dialog, _prologue_item_bottom_layer, NONE, NONE, 0);
        bitmap_set_item_visible(dialog, _prologue_item_bottom_layer, false);
        set_prologue_item_transparency(dialog, _prologue_item_body_text, 0);
        set_static_text_item_transparency(dialog, _prologue_item_header_text, 0);
        set_bitmap_item_transparency(dialog, _prologue_item_map, 0);
    }
    if (!state.done) {
        // The clock restarts here because switch times count from the start of the scrolling.
        // Otherwise the time spent on the big map and the fades would use up the first pictures.
        insets->first_tick = int32_t(machine_tick_count());
        handle_anylogue_dialog(&state, NONE, PROLOGUE_TICKS_PER_SCROLL_STEP, scroll_storyline, nullptr, true);
    }

    // The loop runs no step while done is set, and the scrolling or an abort has just set it.
    // Without this reset the closing fade would be skipped.
    state.done = false;
    VESK_TRACED(fade_out_sound());
    set_bitmap_item_color(dialog, _prologue_item_top_layer, &black_color);
    bitmap_set_item_visible(dialog, _prologue_item_top_layer, true);
    // Starts the count at 0 so that the text scrolls on the first step of the fade and every
    // fourth one after it.
    anylogue_globals.fade_step = 0;
    handle_anylogue_dialog(&state, DIALOG_FADE_OUT_STEPS, 1, fade_prologue_out, nullptr, false);
    bitmap_set_item_visible(dialog, _prologue_item_top_layer, false);
    dispose_dialog(dialog);
    anylogue_globals.narration_sound_index = NONE;
}

/* ---------- epilogue */

void epilogue_item_hit(anylogue_state *state, int16_t item_id)
{
    switch (item_id) {
    // These items only display something, so a hit on them must not end the dialog.
    case _epilogue_item_top_layer:
    case _epilogue_item_report:
    case _epilogue_item_victory_or_defeat: break;
    case _epilogue_item_save_last_film: {
        int32_t tag_index = NONE;
        // The dialog stays open after a save. The button is disabled only on success, so a failed
        // save can be tried again and a saved film is not saved twice.
        if (save_last_replay(nullptr, &tag_index)) {
            bitmap_set_item_enabled(state->dialog, _epilogue_item_save_last_film, false);
        }
        break;
    }
    default:
        // Every other item is an answer: its id becomes the dialog's result, which
        // get_epilogue_action later turns into a request.
        state->item_hit = item_id;
        state->done = true;
        break;
    }
}

void fade_epilogue_in(anylogue_state *state, int16_t phase)
{
    set_bitmap_item_transparency(state->dialog, _epilogue_item_top_layer, fade_transparency(phase));
    set_dialog_dirty(state->dialog);
}

void fade_epilogue_out(anylogue_state *state, int16_t phase)
{
    set_bitmap_item_transparency(state->dialog, _epilogue_item_top_layer, fade_opacity(phase));
    set_dialog_dirty(state->dialog);
}

void play_epilogue_ambient(tag chosen, tag fallback)
{
    if (!tag_is_set(chosen)) chosen = fallback;
    int16_t index = ambient_sound_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&ambient_sound_definitions, chosen, false, false);
    // The second lookup covers a map that names a sound which cannot be found; it is skipped when
    // the first lookup already used the fallback.
    if (index == NONE && chosen != fallback && ambient_sound_definitions.count != NONE) {
        index = try_definition_tag_to_index(&ambient_sound_definitions, fallback, false, false);
    }
    set_global_ambient_sound_index(index);
}

// The item that ended the dialog; the outcome's own result when no dialog could be shown.
int16_t run_epilogue_dialog(const mesh_header *header, int16_t endgame_state, int16_t collection, boolean forced,
    epilogue_outcome outcome)
{
    anylogue_state state = {new_anylogue_dialog(EPILOGUE_DIALOG_TAG), collection, NONE, false, false, 0, 0};
    if (!state.dialog) return outcome.result;
    dialog_data *dialog = state.dialog;
    bitmap_set_item_visible(dialog, _epilogue_item_skip, false);

    boolean victory = endgame_state == _endgame_successful_victory || endgame_state == _endgame_failed_victory;
    if (victory) {
        // Skip appears only for a failed victory with no failure branch: the outcome then is to
        // revert, but the player may still go on to the next map.
        bitmap_set_item_visible(dialog, _epilogue_item_skip, outcome.result != _epilogue_item_ok);
    }
    if (victory && outcome.result == _epilogue_item_ok) {
        play_epilogue_ambient(header->win_ambient_sound_tag, DEFAULT_WIN_AMBIENT_SOUND_TAG);
        show_items(dialog, {_epilogue_item_revert, _epilogue_item_restart}, false);
        set_default_dialog_item(dialog, _epilogue_item_ok);
    } else {
        play_epilogue_ambient(header->loss_ambient_sound_tag, DEFAULT_LOSS_AMBIENT_SOUND_TAG);
        bitmap_set_item_visible(dialog, _epilogue_item_ok, false);
        // Revert is offered, and made the default, only when there is a saved game to go back to;
        // otherwise restart takes the default.
        boolean can_revert = could_revert_to_last_saved_game();
        bitmap_set_item_visible(dialog, _epilogue_item_revert, can_revert);
        set_default_dialog_item(dialog, can_revert ? _epilogue_item_revert : _epilogue_item_restart);
    }
    set_dialog_cancel_item(dialog, _epilogue_item_quit);

    // A forced collection is the game epilogue's, standing in for the map's own. The outcome's
    // sequence number refers to the map's collection, so sequence 0 is used instead, and the
    // report keeps its own colours.
    set_dialog_background(dialog, collection, forced ? 0 : outcome.sequence);
    set_dialog_bitmap_drawing_flags(dialog, _epilogue_item_top_layer, 0);
    bitmap_set_item_enabled(dialog, _epilogue_item_top_layer, false);
    if (!forced) {
        rgb_color colors[3] = {sequence_color(collection, 2, 0), sequence_color(collection, 2, 1),
            sequence_color(collection, 2, 2)};
        set_postgame_report_control_colors(dialog, _epilogue_item_report, &colors[0], &colors[1], &colors[2]);
    }

    set_bitmap_item_color(dialog, _epilogue_item_top_layer, &black_color);
    // Buttons already work during the fade in; a hit then sets done and the unlimited wait below
    // is skipped.
    handle_anylogue_dialog(&state, DIALOG_FADE_OUT_STEPS, 1, fade_epilogue_in, epilogue_item_hit, false);
    // With no step limit and no abort, only an item that epilogue_item_hit accepts as an answer
    // ends this wait, so item_hit is filled when it returns.
    if (!state.done) handle_anylogue_dialog(&state, NONE, 1, nullptr, epilogue_item_hit, false);
    state.done = false;
    // The callback is still attached, so an answer hit during this fade ends it early and replaces
    // the earlier one.
    handle_anylogue_dialog(&state, DIALOG_FADE_OUT_STEPS, 1, fade_epilogue_out, epilogue_item_hit, false);
    dispose_dialog(dialog);
    return state.item_hit;
}

bool mesh_comes_from_foundation_file(tag mesh)
{
    int32_t tag_index = tag_file_open(MESH_GROUP_TAG, mesh);
    return tag_index != NONE && tag_file_get_tag_file_type(tag_index) == MESH_TAG_FROM_FOUNDATION_FILE;
}

void carry_out_epilogue_action(const epilogue_action &action)
{
    switch (action.kind) {
    case _epilogue_action_change_map:
        // No next map is the end of the chain, so the request becomes the main menu.
        if (action.mesh == tag(NONE)) {
            set_game_state(_game_state_displaying_main_menu);
        } else {
            // Set before the map change is requested, and only when moving on to another map; the
            // replay below leaves it alone.
            autosave_for_new_level_hack = true;
            change_single_player_map(action.mesh, false);
        }
        break;
    case _epilogue_action_restart: restart_game(); break;
    case _epilogue_action_main_menu: set_game_state(_game_state_displaying_main_menu); break;
    case _epilogue_action_revert: revert_game(); break;
    case _epilogue_action_reset_and_replay:
        // The replay starts the same map over without a saved game, so the monster initializers
        // are reset before the map is requested.
        reset_monster_initializers();
        change_single_player_map(action.mesh, false);
        break;
    }
}

/* ---------- game epilogue */

void scroll_game_epilogue(anylogue_state *state, int16_t)
{
    update_prologue_control(state->dialog, _game_epilogue_body_text);
    // The same rule as the prologue's scrolling: the text and the narration must both be over.
    if (prologue_control_done(state->dialog, _game_epilogue_body_text)
        && !anylogue_sound_is_playing(anylogue_globals.narration_sound_index)) {
        state->done = true;
    }
}

void fade_game_epilogue_out(anylogue_state *state, int16_t phase)
{
    // The cover closes over the picture while the text dissolves by the same phase, so both are
    // finished on the last step.
    set_bitmap_item_transparency(state->dialog, _game_epilogue_top_layer, fade_opacity(phase));
    set_prologue_item_transparency(state->dialog, _game_epilogue_body_text, fade_transparency(phase));
    if (anylogue_globals.fade_step++ % 4 == 0) update_prologue_control(state->dialog, _game_epilogue_body_text);
    set_dialog_dirty(state->dialog);
}

} // namespace

/* ---------- the step loop */

int16_t anylogue_phase(int32_t step, int32_t step_count)
{
    // Avoids a division by zero and treats a loop without steps as finished.
    if (step_count <= 0) return 255;
    // With 30 steps, step 15 gives 128 and step 30 gives 256, which is capped to 255. The product
    // must fit 32 bits, which holds up to step 8388607.
    int32_t phase = step * 256 / step_count;
    return int16_t(phase > 255 ? 255 : phase);
}

bool anylogue_loop_update(void *user_data, action_data *action)
{
    anylogue_state *state = static_cast<anylogue_state *>(user_data);
    // The function serves two calls: with an action it decides whether the input ends the dialog,
    // and without one it holds the step back until its target time.
    if (action) {
        if (!state->abortable) return false;
        // Escape, return, space and a double click all end an abortable dialog; any other action
        // is answered with false and changes nothing.
        bool finishing_key = action->key_code == _key_escape || action->key_code == _key_return
            || action->key_code == _key_space;
        if (!finishing_key && !test_action_flag(action, _double_left_mouse_down_bit)) return false;
        state->done = true;
        return true;
    }
    if (state->done) return true;
    int32_t now = get_local_time();
    if (now < state->target_local_time) {
        // Waits only for the ticks still missing, so a step that is already late does not wait at
        // all.
        wait_local_time(state->target_local_time - now);
        return state->done;
    }
    return false;
}

boolean handle_anylogue_dialog(anylogue_state *state, int32_t step_count, int32_t minimum_ticks_per_step,
    anylogue_step_proc step, anylogue_item_hit_proc item_hit, boolean abortable)
{
    state->abortable = abortable;
    state->start_local_time = state->target_local_time = get_local_time();
    // The limit is inclusive, so that a fade shows both its ends: 4 steps make 5 passes with
    // phases 0, 64, 128, 192 and 255. NONE runs until done is set, and a state that arrives with
    // done set runs no pass.
    for (int32_t index = 0; (step_count == NONE || index <= step_count) && !state->done; ++index) {
        if (step) step(state, anylogue_phase(index, step_count));
        // The target moves on from the previous target, not from the current time, so a slow frame
        // is caught up. Starting at 100 with 2 ticks a step, the targets are 102, 104 and 106; if
        // the second pass ends at 105, the third waits only until 106.
        state->target_local_time += minimum_ticks_per_step;
        int16_t hit = run_anylogue_step(state);
        // Without a callback the hit is dropped and the loop goes on.
        if (hit != NONE && item_hit) item_hit(state, hit);
    }
    return state->done;
}

/* ---------- insets */

int16_t parse_inset_switch_times(const char *name, int32_t *ticks, int16_t maximum)
{
    // At most maximum - 1 times are stored, so a maximum of 1 or less leaves room for none.
    if (!name || maximum <= 1) return 0;
    int64_t sum = 0;
    int16_t count = 0;
    const char *p = name;
    while (count < maximum - 1) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') break;
        int64_t seconds = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Once past INT32_MAX the value stops growing, so a long run of digits cannot overflow
            // 64 bits; the remaining digits are still consumed.
            if (seconds <= INT32_MAX) seconds = seconds * 10 + (*p - '0');
        }
        // The name lists durations in seconds, and the running sum turns them into times from the
        // start: "3,5,4" gives 3000, 8000 and 12000. The sum is held at INT32_MAX, so the times
        // never decrease.
        sum += (seconds > INT32_MAX ? INT32_MAX : seconds) * 1000;
        if (sum > INT32_MAX) sum = INT32_MAX;
        ticks[count++] = int32_t(sum);
        while (*p == ' ') ++p;
        // Anything but a comma ends the list and keeps what came before: "3, 5 x,7" gives 3000 and
        // 8000.
        if (*p != ',') break;
        ++p;
    }
    return count;
}

int16_t inset_frame_for_elapsed(const inset_graphics_global_data *insets, int32_t elapsed)
{
    if (insets->count <= 0) return NONE;
    int16_t frame = 0;
    for (int16_t i = 1; i < insets->count && i < MAXIMUM_PREGAME_INSET_GRAPHICS; ++i) {
        // The times never decrease, so the last match is the current frame. With 3000, 8000 and
        // 12000, an elapsed time of 8000 still gives frame 0, 8001 gives frame 1 and 12001 gives
        // frame 2.
        if (insets->ticks[i] < elapsed) frame = i;
    }
    return frame;
}

/* ---------- the outcome */

epilogue_outcome get_epilogue_outcome(int16_t endgame_state, boolean has_failure_branch)
{
    // A failed victory counts as a win only when the map names another map to go to after failure;
    // otherwise it is treated like a loss.
    if (endgame_state == _endgame_successful_victory
        || (endgame_state == _endgame_failed_victory && has_failure_branch)) {
        return {_epilogue_item_ok, 1, 0};
    }
    if (endgame_state == _endgame_failed_victory || endgame_state == _endgame_resolved) {
        return {_epilogue_item_revert, 2, 1};
    }
    // An endgame state outside these three is a caller's error, for example an epilogue shown
    // before the state was cached.
    halt();
    return {NONE, NONE, NONE};
}

epilogue_action get_epilogue_action(int16_t result, int16_t endgame_state, tag mesh, const tag next_mesh_tags[2],
    boolean can_revert)
{
    switch (result) {
    case _epilogue_item_restart: return {_epilogue_action_restart, mesh};
    case _epilogue_item_quit: return {_epilogue_action_main_menu, tag(NONE)};
    case _epilogue_item_skip: return {_epilogue_action_change_map, next_mesh_tags[0]};
    case _epilogue_item_ok:
        // A failed victory reaches ok only when the failure branch exists, so next_mesh_tags[1] is
        // set in that case.
        return {_epilogue_action_change_map,
            endgame_state == _endgame_failed_victory ? next_mesh_tags[1] : next_mesh_tags[0]};
    default:
        // Handles revert and any result not named above. With no saved game to return to, the same
        // map is replayed from its beginning instead.
        return can_revert ? epilogue_action{_epilogue_action_revert, mesh}
                          : epilogue_action{_epilogue_action_reset_and_replay, mesh};
    }
}

/* ---------- entry points */

void cache_endgame_state(int16_t endgame_state)
{
    anylogue_globals.cached_endgame_state = endgame_state;
}

int16_t get_cached_endgame_state()
{
    return anylogue_globals.cached_endgame_state;
}

void mark_next_level_as_visited(tag mesh)
{
    mesh_header header;
    if (!read_mesh_header(mesh, &header)) return;
    if (tag_is_set(header.next_mesh_tags[0])) mark_solo_level_as_visited(header.next_mesh_tags[0]);
}

void display_mesh_prologue(tag mesh)
{
    flush_actions();
    mesh_header header;
    if (read_mesh_header(mesh, &header)) run_prologue(mesh, &header);
    // Runs whether or not a prologue was shown, even when the mesh header could not be read.
    VESK_TRACED(display_mesh_cutscene(mesh, 0));
}

void display_mesh_epilogue(tag mesh, boolean solo_postgame)
{
    flush_actions();
    mesh_header header;
    if (!read_mesh_header(mesh, &header)) {
        set_game_state(_game_state_displaying_main_menu);
        return;
    }
    int16_t endgame_state = anylogue_globals.cached_endgame_state;
    // Only a full victory opens the next map here; a failed victory does not.
    if (endgame_state == _endgame_successful_victory) mark_next_level_as_visited(mesh);

    boolean forced = false;
    int16_t collection = find_collection(header.postgame_collection_tag);
    // A map without its own postgame pictures borrows the game epilogue's collection. forced
    // records this, because the map's sequence numbers do not apply to it.
    if (collection == NONE) {
        collection = find_collection(GAME_EPILOGUE_COLLECTION_TAG);
        forced = true;
    }
    boolean has_failure_branch = tag_is_set(header.next_mesh_tags[1]);
    epilogue_outcome outcome = get_epilogue_outcome(endgame_state, has_failure_branch);

    if (mesh == FRONT_END_MESH_TAG) {
        VESK_TRACED(set_game_state(_game_state_displaying_main_menu));
        return;
    }
    boolean victory = endgame_state == _endgame_successful_victory || endgame_state == _endgame_failed_victory;
    // The game ends here for a map flagged as the scenario's last, or for one with no next map
    // whose mesh tag comes from a file of the foundation type. Other maps without a successor take
    // the ordinary epilogue.
    if (victory
        && ((header.extra_flags & _mesh_extra_is_last_level_of_scenario_flag)
            || (!tag_is_set(header.next_mesh_tags[0]) && mesh_comes_from_foundation_file(mesh)))) {
        VESK_TRACED(display_mesh_cutscene(mesh, outcome.cutscene));
        // The cutscene state holds only while the game epilogue runs. The earlier state is put
        // back first, so the change to the main menu starts from the state the game was really in.
        int16_t previous_state = game_.state;
        publish_int16(game_.state, _game_state_displaying_cutscene);
        VESK_TRACED(display_game_epilogue());
        publish_int16(game_.state, previous_state);
        set_game_state(_game_state_displaying_main_menu);
        return;
    }

    int16_t result = outcome.result;
    boolean shown = false;
    int16_t sequence = forced ? int16_t(0) : outcome.sequence;
    // The dialog needs a background picture, and the sequence is checked against the collection's
    // count before its bitmap is fetched.
    if (collection != NONE && solo_postgame && sequence != NONE && sequence < get_collection_sequence_count(collection)
        && get_sequence_bitmap(collection, sequence, 0, 0)) {
        result = run_epilogue_dialog(&header, endgame_state, collection, forced, outcome);
        shown = true;
    }
    VESK_TRACED(display_mesh_cutscene(mesh, outcome.cutscene));
    // Outside a solo postgame the epilogue ends with the cutscene and requests nothing. In a solo
    // postgame without a picture, the outcome's own result is still carried out, so the game does
    // not stay on the finished map.
    if (!shown && !solo_postgame) return;

    // Whether a revert is possible is asked again at this point rather than remembered from when
    // the buttons were set up.
    VESK_TRACED(carry_out_epilogue_action(
        get_epilogue_action(result, endgame_state, mesh, header.next_mesh_tags, could_revert_to_last_saved_game())));
}

void display_game_epilogue()
{
    flush_actions();
    int16_t collection = find_collection(GAME_EPILOGUE_COLLECTION_TAG);
    // The text colour comes from sequence 1, so at least two sequences are needed.
    if (collection == NONE || get_collection_sequence_count(collection) <= 1) return;
    int16_t text_index = find_string(GAME_EPILOGUE_TEXT_TAG);
    if (text_index == NONE) return;
    int16_t size = 0;
    const char *text = get_string(text_index, &size);

    anylogue_state state = {new_anylogue_dialog(GAME_EPILOGUE_DIALOG_TAG), collection, NONE, false, false, 0, 0};
    if (!state.dialog) return;
    dialog_data *dialog = state.dialog;
    set_dialog_background(dialog, collection, 0);
    rgb_color text_color = sequence_color(collection, 1, 1);
    set_prologue_control_data(dialog, _game_epilogue_body_text, ANYLOGUE_TEXT_INITIAL_DELAY, &text_color,
        get_interface_font_index(4), text ? text : "");

    anylogue_globals.narration_sound_index = find_sound(GAME_EPILOGUE_NARRATION_SOUND_TAG);
    if (anylogue_globals.narration_sound_index != NONE) play_stereo_sound(anylogue_globals.narration_sound_index);
    handle_anylogue_dialog(&state, NONE, GAME_EPILOGUE_TICKS_PER_SCROLL_STEP, scroll_game_epilogue, nullptr, true);

    rectangle2d bounds;
    get_dialog_bounds(dialog, &bounds);
    // The cover must fill the dialog in the dialog's own coordinates, so the bounds are moved to
    // the origin: top 40, left 60, bottom 520, right 700 becomes 0, 0, 480, 640.
    rectangle2d whole = {0, 0, int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left)};
    // The cover is created only after the scrolling, so nothing lies over the text until the fade
    // needs it.
    new_unpressed_control(dialog, DIALOG_BITMAP_TAG, _game_epilogue_top_layer, &whole, nullptr);
    set_bitmap_item_color(dialog, _game_epilogue_top_layer, &black_color);
    bitmap_set_item_visible(dialog, _game_epilogue_top_layer, true);
    // Cleared for the same reason as in the prologue: the scrolling ends with done set, and the
    // fade would not run.
    state.done = false;
    anylogue_globals.fade_step = 0;
    handle_anylogue_dialog(&state, DIALOG_FADE_OUT_STEPS, 1, fade_game_epilogue_out, nullptr, false);
    dispose_dialog(dialog);
    anylogue_globals.narration_sound_index = NONE;
}

/* ---------- test seams */

void set_anylogue_modal_step_for_tests(int16_t (*step)(anylogue_state *state))
{
    // Passing null brings back the real modal dialog; the replacement stays in force for every
    // later dialog until then.
    anylogue_globals.modal_step = step;
}

void set_anylogue_sound_is_playing_for_tests(boolean (*playing)(int16_t sound_index))
{
    anylogue_globals.sound_playing = playing;
}

const inset_graphics_global_data *get_inset_graphics_for_tests()
{
    // This points at the live data, not a copy, so the next prologue overwrites what it shows.
    return &anylogue_globals.insets;
}

} // namespace vesk

// loading_progress_dialog.cpp: the one progress dialog and the map-loading, restoring and fractional wrappers.

#include "interface/loading_progress_dialog.h"

#include <cstring>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/slider_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

// Keeps a single progress dialog and drives it through numbered verbs. The wrappers for map loads,
// saved-game restores and fractional progress open it, turn their steps or fractions into a bar
// position and close it, with progress_function as the common path to the dialog. They share one
// globals record, in which a null dialog pointer means that nothing is open. An open may fail
// quietly, so the update and close wrappers test that pointer and do nothing without it. Each
// wrapper expects the previous dialog to be closed before it opens its own.
constexpr size_t PROGRESS_MESSAGE_LENGTH = 255;
constexpr size_t FRACTIONAL_TITLE_SIZE = 4096;

// State of the one dialog. The fields outlive it: closing clears the dialog pointer and the plugin
// start time, while count, fraction and has_bar keep their last values. count and maximum_count
// matter to the stepped wrappers; the fractional one sets the bar position directly.
struct progress_bar_globals_data {
    dialog_data *dialog;
    boolean has_bar;
    int32_t count;
    int32_t initial_ticks;
    // Steps that fill the bar; at 0 or below, advance_progress_bar divides by MAXIMUM_COUNT_GUESS
    // instead.
    int16_t maximum_count;
    int32_t plugin_started_time; // NONE unless a plugin download's dialog is open
    short_fixed fraction;
    int32_t renders;
};
progress_bar_globals_data progress_bar_globals = {nullptr, false, 0, 0, 0, NONE, 0, 0};
char fractional_title[FRACTIONAL_TITLE_SIZE];

progress_dialog_hooks hooks = {};

uint32_t progress_ticks()
{
    return hooks.clock ? hooks.clock() : machine_tick_count();
}

// String n of 'in05' with the name put in; a text that is not a format of exactly one %s is shown as it is.
void progress_message(char *message, int16_t string_index, const char *name)
{
    *message = 0;
    int16_t list = string_list_tag_to_string_index(PROGRESS_STRING_LIST_TAG);
    const char *text = list == NONE ? nullptr : get_string_from_list(list, string_index);
    if (!text) return;
    // The text comes from a string list, so its format is checked before use: a second conversion
    // would read an argument that was not passed.
    if (format_takes_exactly_strings(text, 1)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        slprintf(message, PROGRESS_MESSAGE_LENGTH + 1, text, name);
#pragma GCC diagnostic pop
    } else {
        strlcpy(message, text, PROGRESS_MESSAGE_LENGTH + 1);
    }
}

const char *progress_note(int16_t string_index)
{
    int16_t list = string_list_tag_to_string_index(PROGRESS_STRING_LIST_TAG);
    const char *text = list == NONE ? nullptr : get_string_from_list(list, string_index);
    return text ? text : "";
}

void open_progress_dialog(int16_t verb, const char *text)
{
    progress_bar_globals_data *g = &progress_bar_globals;
    // The dialog still open stays the one shown, rather than being lost on screen.
    if (!vesk_assert_true(!progress_bar_globals.dialog)) return;
    // The verb picks the kind of dialog: the infinite verb has no bar, the other two open verbs
    // have one. The layout, flags and background below follow from this flag.
    g->has_bar = verb != _open_progress_infinite_dialog;
    g->fraction = 0;
    tag layout = g->has_bar ? PROGRESS_BAR_DIALOG_TAG : PROGRESS_DIALOG_TAG;
    // A game folder without the layout shows no progress rather than ending the program.
    rectangle2d bounds;
    // The bounds themselves are not used; the call tests whether the layout can be read before
    // new_dialog is asked for it.
    if (!get_dialog_bounds_from_file(layout, &bounds)) return;
    g->dialog = new_dialog(layout, nullptr, nullptr, 0, g->has_bar ? PROGRESS_BAR_DIALOG_FLAGS : PROGRESS_DIALOG_FLAGS);
    if (!g->dialog) return;
    g->initial_ticks = int32_t(progress_ticks());
    set_bitmap_dialog_static_item_text(g->dialog, iPROGRESS_MESSAGE, text ? text : "Loading...");
    int16_t background = dialog_background_collection_index(
        g->has_bar ? PROGRESS_BAR_DIALOG_BACKGROUND : PROGRESS_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(g->dialog, background, 0);
    // A plugin download starts its quiet time here. Another verb stores NONE, so that its dialog
    // may be drawn from the first render on.
    if (verb == _open_progress_bar_dialog_plugin) {
        bitmap_set_item_visible(g->dialog, iPROGRESS_CANCEL, false);
        g->plugin_started_time = int32_t(progress_ticks());
    } else {
        g->plugin_started_time = NONE;
    }
}

// Draws at once, outside the normal dialog loop, and only if a dirty region touches the progress
// dialog. Work that does not return to that loop depends on this to make the bar move on screen.
void render_progress_dialog()
{
    progress_bar_globals_data *g = &progress_bar_globals;
    // The unsigned difference keeps the quiet time right across the tick count's wrap.
    if (g->plugin_started_time != NONE
        && progress_ticks() - uint32_t(g->plugin_started_time) <= PLUGIN_PROGRESS_QUIET_MILLISECONDS) {
        // With a start at tick 1000, a render at 6000 is still held back because the difference is
        // exactly 5000; one at 6001 goes on.
        return;
    }
    if (!g->dialog) return;
    rectangle2d dirty, bounds, inside;
    boolean erase = false;
    if (!dialogs_are_dirty(&dirty, &erase)) return;
    get_dialog_bounds(g->dialog, &bounds);
    if (!intersect_rectangles2d(&dirty, &bounds, &inside)) return;
    // Counted before the draw and just for renders that reach it, so held-back or undirtied
    // renders leave the number alone.
    g->renders += 1;
    if (hooks.draw_now) {
        hooks.draw_now();
    } else {
        draw_dialogs_immediately();
    }
}

// One more step of the bar, drawn at once; the bar control clamps what lies past the end.
// A map load checks its steps against the guess.
void advance_progress_bar(bool count_steps)
{
    progress_bar_globals_data *g = &progress_bar_globals;
    g->count += 1;
    if (count_steps) vesk_assert(progress_bar_globals.count <= MAXIMUM_COUNT_GUESS);
    vesk_assert(progress_bar_globals.has_bar);
    // With a maximum of 42, step 21 gives 21 * 256 / 42 = 128, half the bar. Multiplying before
    // dividing keeps the integer result from dropping to 0 on early steps.
    int32_t maximum = g->maximum_count > 0 ? g->maximum_count : MAXIMUM_COUNT_GUESS;
    progress_function(_set_progress_bar_dialog, nullptr, short_fixed(g->count * FULL_BAR_FRACTION / maximum));
    progress_function(_render_progress_dialog, nullptr, 0);
}

// Common opening for map loads and restores. The count and maximum are set first, so that the next
// step starts from 0. The message passed on is never null, so the fallback text of
// open_progress_dialog is not used here, even when the name is not known.
void open_named_bar(int16_t maximum, int16_t string_index, const char *name, bool known)
{
    progress_bar_globals_data *g = &progress_bar_globals;
    vesk_assert(!progress_bar_globals.dialog);
    g->maximum_count = maximum;
    g->count = 0;
    char message[PROGRESS_MESSAGE_LENGTH + 1] = "";
    if (known) progress_message(message, string_index, name);
    progress_function(_open_progress_bar_dialog, message, 0);
    // The updates for these two uses set and render the bar without running the idle verb, so a
    // Cancel button would get no answer from them.
    if (g->dialog) bitmap_set_item_visible(g->dialog, iPROGRESS_CANCEL, false);
}

} // namespace

// Single entry point for the verbs. With no dialog open, close, set and render do nothing, while
// idle asserts first. An unknown verb halts.
boolean progress_function(int16_t message, const char *text_message, short_fixed bar_fraction)
{
    progress_bar_globals_data *g = &progress_bar_globals;
    switch (message) {
    case _open_progress_bar_dialog:
    case _open_progress_infinite_dialog:
    case _open_progress_bar_dialog_plugin: open_progress_dialog(message, text_message); return false;
    case _close_progress_dialog:
        if (g->dialog) dispose_dialog(g->dialog);
        // The pointer is cleared along with the dialog, since the wrappers take a non-null pointer
        // as an open dialog.
        g->dialog = nullptr;
        g->plugin_started_time = NONE;
        return false;
    case _idle_progress_dialog:
        vesk_assert(progress_bar_globals.dialog);
        if (!g->dialog) return false;
        // One modal step is run per call. A hit on an item other than Cancel is dropped and
        // reported as false.
        return (hooks.modal_step ? hooks.modal_step(g->dialog) : modal_dialog(g->dialog)) == iPROGRESS_CANCEL;
    case _set_progress_bar_dialog:
        if (!g->dialog) return false;
        vesk_assert(progress_bar_globals.has_bar);
        set_progress_bar_fraction(g->dialog, iPROGRESS_BAR, bar_fraction);
        // The control gets the raw value, while the recorded one is held to the bar's range: 300
        // is kept as 256 and -5 as 0.
        g->fraction = bar_fraction < 0 ? 0 : bar_fraction > FULL_BAR_FRACTION ? FULL_BAR_FRACTION : bar_fraction;
        return false;
    case _set_progress_bar_message:
        if (g->dialog)
            set_bitmap_dialog_static_item_text(g->dialog, iPROGRESS_MESSAGE, text_message ? text_message : "");
        return false;
    case _render_progress_dialog: render_progress_dialog(); return false;
    default: halt(); return false;
    }
}

// The name shown is string 0 of the map's description list. A mesh with a readable header but no
// such list still gets the loading message, with an empty name.
void open_map_loading_progress_dialog(tag mesh, boolean building_cache)
{
    mesh_header header = {};
    char name[PROGRESS_MESSAGE_LENGTH + 1] = "";
    bool known = read_mesh_header(mesh, &header);
    if (known) {
        int16_t list = string_list_tag_to_string_index(header.map_description_string_list_tag);
        const char *text = list == NONE ? nullptr : get_string_from_list(list, 0);
        strlcpy(name, text ? text : "", sizeof(name));
    }
    open_named_bar(MAXIMUM_COUNT_GUESS, _string_index_loading_map, name, known);
    if (progress_bar_globals.dialog && building_cache) {
        set_bitmap_dialog_static_item_text(progress_bar_globals.dialog, iINFORMATION_STATIC_TEXT,
            progress_note(_string_index_loading_from_cd));
    }
}

void update_map_loading_progress_dialog()
{
    if (progress_bar_globals.dialog) advance_progress_bar(true);
}

void reset_open_map_progress_dialog()
{
    progress_bar_globals_data *g = &progress_bar_globals;
    if (!g->dialog) return;
    set_bitmap_dialog_static_item_text(g->dialog, iINFORMATION_STATIC_TEXT, "");
    // advance_progress_bar adds one before it works out the fraction, so starting from -1 gives
    // count 0 and an empty bar, drawn at once.
    g->count = -1;
    advance_progress_bar(true);
}

void close_map_loading_progress_dialog()
{
    if (progress_bar_globals.dialog) progress_function(_close_progress_dialog, nullptr, 0);
}

void open_save_game_restoring_progress_dialog(int16_t maximum)
{
    open_named_bar(maximum, _string_index_restoring_game, get_last_save_game_name(), true);
}

// Steps are not checked against MAXIMUM_COUNT_GUESS here, because a restore brings its own maximum
// and may rightly take more than 42.
void update_save_game_progress_dialog()
{
    if (progress_bar_globals.dialog) advance_progress_bar(false);
}

void close_save_game_progress_dialog()
{
    if (progress_bar_globals.dialog) progress_function(_close_progress_dialog, nullptr, 0);
}

void open_fractional_progress_dialog(const char *title, boolean cancellable)
{
    vesk_assert(!progress_bar_globals.dialog);
    progress_bar_globals.count = 0;
    progress_function(_open_progress_bar_dialog, title, 0);
    if (progress_bar_globals.dialog)
        bitmap_set_item_enabled(progress_bar_globals.dialog, iPROGRESS_CANCEL, cancellable);
    // The opening title is remembered so that the first update can tell whether its title is a new
    // one.
    strlcpy(fractional_title, title ? title : "", sizeof(fractional_title));
}

// Moves the bar, draws it, changes the title if needed, then runs one modal step to look for
// Cancel. A progress of 0.5 becomes 128 of 256. With no dialog open it returns false, so the
// caller's work goes on as if not cancelled.
boolean update_fractional_progress_dialog(float progress, const char *title)
{
    if (!progress_bar_globals.dialog) return false;
    progress_function(_set_progress_bar_dialog, nullptr, short_fixed(progress * FULL_BAR_FRACTION));
    progress_function(_render_progress_dialog, nullptr, 0);
    // A null title keeps the present one, and an equal one is not set again, which spares the text
    // item a needless change on each update.
    if (title && strcmp(title, fractional_title) != 0) {
        progress_function(_set_progress_bar_message, title, 0);
        strlcpy(fractional_title, title, sizeof(fractional_title));
    }
    return progress_function(_idle_progress_dialog, nullptr, 0);
}

void close_fractional_progress_dialog()
{
    if (progress_bar_globals.dialog) progress_function(_close_progress_dialog, nullptr, 0);
}

int16_t dialog_background_collection_index(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

// The numbers are copied out, but the dialog pointer is the live one and ends with the dialog.
progress_bar_state get_progress_bar_state()
{
    const progress_bar_globals_data *g = &progress_bar_globals;
    return {g->dialog != nullptr, g->has_bar, g->count, g->maximum_count, g->fraction, g->renders, g->dialog};
}

void set_progress_dialog_hooks_for_tests(const progress_dialog_hooks &given)
{
    hooks = given;
}

} // namespace vesk

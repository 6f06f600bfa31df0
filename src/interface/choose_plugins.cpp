// choose_plugins.cpp: the plugins dialog: map-less plugins moved between an inactive and an active list.

#include "interface/choose_plugins.h"

#include "net/idle_modal_dialog.h"

#include <cstring>

#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "graphics/shapes.h"
#include "interface/loading_progress_dialog.h"

namespace vesk {

namespace {

// Opens a modal dialog holding two plugin lists, both filled from one encoded buffer, and loops on
// item hits until OK, Cancel or a failed move. A list hit refreshes the banner and note, while an
// arrow hit takes the selected plugin out of one list and appends it to the other. Edits live in
// the list controls alone until OK encodes the active list back into the caller's buffer. The
// preview keeps a temporary collection open, so it is closed before another preview, after a move
// and on leaving. When this pointer is set, it supplies the hits instead of modal_dialog.
int16_t (*choose_plugins_modal_step)(dialog_data *) = nullptr;

// The note of item 10: which plugin the selected one relies on.
char plugin_note[PLUGIN_URL_NOTE_LENGTH + 64];

void clear_plugin_preview(dialog_data *dialog)
{
    set_bitmap_item_color(dialog, iPLUGIN_GRAPHIC, nullptr);
    set_bitmap_dialog_static_item_text(dialog, iLOAD_INSTRUCTIONS, "");
}

void show_plugin_preview(dialog_data *dialog, int16_t list)
{
    int16_t plugin_index = NONE;
    // The previous preview goes before the selection is looked up, so the early returns below
    // leave an empty preview instead of the last plugin's art and note.
    tag_file_collection_close_temporary(NONE);
    clear_plugin_preview(dialog);
    if (!get_plugin_list_selected_plugin_index(dialog, list, &plugin_index) || plugin_index < 0) return;
    int16_t banner = tag_file_collection_open_temporary(plugin_index, PLUGIN_BANNER_COLLECTION_TAG);
    if (banner == NONE) return;
    set_dialog_bitmap_art(dialog, iPLUGIN_GRAPHIC, banner, 0, 0);
    const plugin_datum *plugin = get_plugin_data(plugin_index);
    // A version equal to PLUGIN_NO_FLAGS is ruled out before the bit test, since its bits are not
    // to be read as flags.
    if (plugin && uint16_t(plugin->version) != PLUGIN_NO_FLAGS
        && (plugin->version & _plugin_relies_on_another_plugin_flag)) {
        char url[PLUGIN_URL_NOTE_LENGTH + 1];
        // The smaller of the two array sizes is the limit, so at most 255 bytes of the address go
        // into the note.
        strlcpy(url, plugin->url, sizeof(url) < sizeof(plugin->url) ? sizeof(url) : sizeof(plugin->url));
        // The fixed text takes 22 bytes, so with a 255-byte address and the zero byte the note
        // needs 278 of its 319. The buffer has static storage and stays valid after the return,
        // until the next note overwrites it.
        slprintf(plugin_note, sizeof(plugin_note), "|BREQUIRES PLUGIN|p \"%s\"", url);
        set_bitmap_dialog_static_item_text(dialog, iLOAD_INSTRUCTIONS, plugin_note);
    }
}

// The selected plugin of one list to the end of the other; false when a list refused, as logged.
bool move_selected_plugin(dialog_data *dialog, bool to_active)
{
    int16_t from = to_active ? iINACTIVE_PLUGIN_LIST_CONTROL : iACTIVE_PLUGIN_LIST_CONTROL;
    int16_t to = to_active ? iACTIVE_PLUGIN_LIST_CONTROL : iINACTIVE_PLUGIN_LIST_CONTROL;
    int16_t plugin_index = NONE;
    // Having nothing selected is not a failure: true keeps the dialog open with both lists as they
    // were.
    if (!get_plugin_list_selected_plugin_index(dialog, from, &plugin_index) || plugin_index < 0) return true;
    if (!remove_plugin_from_list(dialog, from, plugin_index)) {
        debug_printf(to_active ? "%s:%d - could not remove plugin from inactive list"
                               : "%s:%d - could not remove plugin from active list",
            __FILE__, __LINE__);
        return false;
    }
    // The plugin has already left its first list here and is not put back on a refusal. The false
    // result makes the caller close the dialog without encoding the lists.
    if (!add_plugin_to_list(dialog, to, plugin_index, false, false)) {
        debug_printf(to_active ? "%s:%d - could not add plugin to active list"
                               : "%s:%d - could not add plugin to inactive list",
            __FILE__, __LINE__);
        return false;
    }
    tag_file_collection_close_temporary(NONE);
    clear_plugin_preview(dialog);
    // Counted again after a move in either direction: filling the active list disables the arrow,
    // and taking a plugin out enables it again.
    bitmap_set_item_enabled(dialog, iINACTIVE_TO_ACTIVE_BUTTON,
        bitmap_get_listbox_row_count(dialog, iACTIVE_PLUGIN_LIST_CONTROL) < MAXIMUM_ENCODED_PLUGINS);
    set_dialog_focus(dialog, iFILTER_BOX);
    return true;
}

void add_filter_items(dialog_data *dialog)
{
    rectangle2d ok;
    get_dialog_item_bounds(dialog, iOK_BUTTON, &ok);
    // Rectangles run top, left, bottom, right. With OK at top 400 and left 500, the label spans
    // 405 to 421 down and 146 to 186 across, and the box 404 to 420 and 196 to 396, ending 104
    // pixels left of OK.
    rectangle2d text = {int16_t(ok.top + 5), int16_t(ok.left - 354), int16_t(ok.top + 21), int16_t(ok.left - 314)};
    new_unpressed_control(dialog, DIALOG_STATIC_TEXT_ITEM_TAG, iFILTER_TEXT, &text, "Filter:");
    rectangle2d box = {int16_t(text.top - 1), int16_t(text.left + 50), int16_t(text.bottom - 1),
        int16_t(text.left + 250)};
    new_unpressed_control(dialog, DIALOG_EDITTEXT_TAG, iFILTER_BOX, &box, "");
    set_plugin_list_filter_control(dialog, iINACTIVE_PLUGIN_LIST_CONTROL, iFILTER_BOX);
}

} // namespace

void do_choose_plugins_dialog(byte *encoded_plugins, short called_from)
{
    rectangle2d bounds;
    // The bounds themselves go unused; the lookup serves as a test that the layout can be read
    // before the dialog is built. On failure the caller's plugins stay untouched.
    dialog_data *dialog = get_dialog_bounds_from_file(CHOOSE_PLUGINS_DIALOG, &bounds)
        ? new_dialog(CHOOSE_PLUGINS_DIALOG, nullptr, nullptr, 0, CHOOSE_PLUGINS_DIALOG_FLAGS)
        : nullptr;
    if (!dialog) {
        debug_printf("%s:%d - could not create choose plugins dialog", __FILE__, __LINE__);
        return;
    }
    int16_t background = dialog_background_collection_index(CHOOSE_PLUGINS_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    // The active list keeps the load order: the caller's, each added plugin last.
    bitmap_set_list_sort_proc(dialog, iACTIVE_PLUGIN_LIST_CONTROL, nullptr);
    initialize_plugin_list_control(dialog, iINACTIVE_PLUGIN_LIST_CONTROL, encoded_plugins, 0, true, 0,
        _inactive_plugin_list_control);
    initialize_plugin_list_control(dialog, iACTIVE_PLUGIN_LIST_CONTROL, encoded_plugins, 0, true, 0,
        _active_plugin_list_control);
    // A double click on a list is bound to the arrow leading out of it, so it takes the same path
    // through move_selected_plugin as the button.
    bitmap_set_listbox_doubleclick_itemhit(dialog, iINACTIVE_PLUGIN_LIST_CONTROL, iINACTIVE_TO_ACTIVE_BUTTON);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iACTIVE_PLUGIN_LIST_CONTROL, iACTIVE_TO_INACTIVE_BUTTON);
    add_filter_items(dialog);
    set_dialog_focus(dialog, iFILTER_BOX);
    set_default_dialog_item(dialog, iOK_BUTTON);
    set_dialog_cancel_item(dialog, iCANCEL_BUTTON);
    int16_t elements = dialog_elements_collection_index();
    // Art that lacks the arrows' sequences leaves the buttons as the layout drew them.
    if (elements != NONE && get_collection_sequence_count(elements) > CHOOSE_PLUGINS_TO_INACTIVE_SEQUENCE) {
        // The test above needs a count of at least 19, which covers both sequence 17 and sequence
        // 18.
        set_button_control_shape(dialog, iACTIVE_TO_INACTIVE_BUTTON, elements, CHOOSE_PLUGINS_TO_INACTIVE_SEQUENCE);
        set_button_control_shape(dialog, iINACTIVE_TO_ACTIVE_BUTTON, elements, CHOOSE_PLUGINS_TO_ACTIVE_SEQUENCE);
    }
    clear_plugin_preview(dialog);
    // A list that opens full cannot take another plugin.
    bitmap_set_item_enabled(dialog, iINACTIVE_TO_ACTIVE_BUTTON,
        bitmap_get_listbox_row_count(dialog, iACTIVE_PLUGIN_LIST_CONTROL) < MAXIMUM_ENCODED_PLUGINS);

    bool done = false;
    while (!done) {
        int16_t hit = choose_plugins_modal_step ? choose_plugins_modal_step(dialog) : modal_dialog(dialog);
        idle_modal_dialog(called_from);
        switch (hit) {
        case iOK_BUTTON:
            get_encoded_plugin_data_from_list(dialog, iACTIVE_PLUGIN_LIST_CONTROL, encoded_plugins);
            done = true;
            break;
        case iCANCEL_BUTTON: done = true; break;
        case iINACTIVE_PLUGIN_LIST_CONTROL:
        case iACTIVE_PLUGIN_LIST_CONTROL: show_plugin_preview(dialog, hit); break;
        case iINACTIVE_TO_ACTIVE_BUTTON:
        // A refused move ends the loop just as Cancel does, leaving encoded_plugins unwritten.
        case iACTIVE_TO_INACTIVE_BUTTON: done = !move_selected_plugin(dialog, hit == iINACTIVE_TO_ACTIVE_BUTTON); break;
        default: break;
        }
    }
    // The last preview's banner collection may still be open when the loop ends.
    tag_file_collection_close_temporary(NONE);
    dispose_dialog(dialog);
}

void set_choose_plugins_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    choose_plugins_modal_step = step;
}

} // namespace vesk

// tag_pickers.cpp: the small modal dialogs that name, rename and delete films and saved games.

#include "interface/tag_pickers.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"

namespace vesk {

// Runs the modal dialogs that name a new tag, rename one, pick one from a list or confirm a
// replacement or deletion. Each dialog is opened through open_picker, filled in, stepped with
// run_modal_step until OK or Cancel settles it, and disposed of before returning. The two naming
// dialogs send the typed name through unique_name_or_desires_replacement, which may run a
// confirmation on top of them. A missing layout shows nothing and gives the caller the same answer
// as Cancel.
bool (*tag_picker_confirmation_proc)(tag dialog_tag, const char *name) = nullptr;

namespace {

constexpr uint32_t TAG_PICKER_DIALOG_FLAGS = _dialog_has_bevel_flag | _dialog_is_centered_flag;
constexpr int32_t MAXIMUM_TAGS_COMPARED = 2048;

// Static storage keeps the scan's 8 KB (2048 indices of 4 bytes) off the stack. A name check
// overwrites found, so its contents hold only until the next one.
struct tag_pickers_globals_data {
    int16_t (*modal_step)(dialog_data *dialog, tag dialog_tag);
    int32_t found[MAXIMUM_TAGS_COMPARED];
};

tag_pickers_globals_data tag_pickers_globals = {};

// The picker loops go through here rather than calling modal_dialog, so a replaced step can answer
// for the player; dialog_tag tells that step which dialog is asking.
int16_t run_modal_step(dialog_data *dialog, tag dialog_tag)
{
    return tag_pickers_globals.modal_step ? tag_pickers_globals.modal_step(dialog, dialog_tag) : modal_dialog(dialog);
}

// A game folder without the layout shows no dialog rather than ending the program.
dialog_data *open_picker(tag definition)
{
    // The bounds are not used; the lookup only tells whether the layout exists before new_dialog
    // is asked for it. Callers must handle the null.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(definition, &bounds)) return nullptr;
    return new_dialog(definition, nullptr, nullptr, NONE, TAG_PICKER_DIALOG_FLAGS);
}

void set_background(dialog_data *dialog, tag collection)
{
    if (collection_definitions.count == NONE) return;
    int16_t index = try_definition_tag_to_index(&collection_definitions, collection, false, false);
    if (index != NONE) set_dialog_background(dialog, index, 0);
}

void set_prompt(dialog_data *dialog, int16_t item_id, const char *prompt)
{
    char text[MAXIMUM_PICKER_PROMPT_LENGTH + 1];
    strlcpy(text, prompt ? prompt : "", sizeof(text));
    set_bitmap_dialog_static_item_text(dialog, item_id, text);
}

// The prompt naming a saved game or a film; the tag's text is a format only when it takes exactly one string.
void set_named_prompt(dialog_data *dialog, int16_t item_id, file_tag group, int16_t saved_game_index,
    int16_t film_index, const char *name)
{
    int16_t list = string_list_tag_to_string_index(INTERNAL_REPLAY_PROMPTS_TAG);
    VESK_CHECK(_assertion_plain, list != NONE, "string_list_index != NONE", nullptr);
    const char *format = get_string_from_list(list, group == SAVED_GAME_GROUP_TAG ? saved_game_index : film_index);
    char text[MAXIMUM_PICKER_PROMPT_LENGTH + 1];
    if (format_takes_exactly_strings(format, 1)) {
        slprintf(text, sizeof(text), format, name);
    } else {
        strlcpy(text, format, sizeof(text));
    }
    set_bitmap_dialog_static_item_text(dialog, item_id, text);
}

// Runs until the first or second item; true for the first.
bool run_until_ok_or_cancel(dialog_data *dialog, tag dialog_tag)
{
    int16_t hit = NONE;
    do {
        hit = run_modal_step(dialog, dialog_tag);
    } while (hit != TAG_PICKER_OK && hit != TAG_PICKER_CANCEL);
    return hit == TAG_PICKER_OK;
}

// Answers false when the dialog cannot open, so a missing layout refuses the replacement or
// deletion instead of letting it through unasked.
bool confirm(tag dialog_tag, file_tag group, int16_t saved_game_index, int16_t film_index, const char *name)
{
    if (tag_picker_confirmation_proc) return tag_picker_confirmation_proc(dialog_tag, name);
    dialog_data *dialog = open_picker(dialog_tag);
    if (!dialog) return false;
    // One item id serves both confirmations because iREPLACE_PROMPT and iDELETE_PROMPT are both 3;
    // giving them different numbers would need a choice here.
    set_named_prompt(dialog, iREPLACE_PROMPT, group, saved_game_index, film_index, name);
    set_background(dialog, TAG_CONFIRMATION_BACKGROUND_COLLECTION_TAG);
    set_default_dialog_item(dialog, TAG_PICKER_OK);
    set_dialog_cancel_item(dialog, TAG_PICKER_CANCEL);
    bool confirmed = run_until_ok_or_cancel(dialog, dialog_tag);
    dispose_dialog(dialog);
    return confirmed;
}

// Needs at least one visible character and no leading dot, so "" and "   " fail while " a" passes.
// The forbidden name is matched exactly, case included: forbidding "Last" still lets "last"
// through.
bool name_can_be_saved(const char *name, const char *forbidden_name)
{
    if (forbidden_name && !strcmp(name, forbidden_name)) return false;
    if (name[0] == '.') return false;
    for (const char *c = name; *c; ++c) {
        // The cast matters: isgraph is undefined for negative values other than EOF, which a byte
        // above 127 gives where char is signed.
        if (isgraph(static_cast<unsigned char>(*c))) return true;
    }
    return false;
}

// The buffer behind name must hold MAXIMUM_PICKED_NAME_LENGTH + 1 bytes, 32 in all; the last is
// forced to zero so the text ends even if it fills the buffer.
void read_name(dialog_data *dialog, char *name)
{
    get_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, name, MAXIMUM_PICKED_NAME_LENGTH + 1);
    name[MAXIMUM_PICKED_NAME_LENGTH] = 0;
}

// Copying first cuts the name to the 31 characters read_name can return, so a 40-character name
// appears shortened; null empties the field.
void set_name(dialog_data *dialog, const char *name)
{
    char text[MAXIMUM_PICKED_NAME_LENGTH + 1];
    strlcpy(text, name ? name : "", sizeof(text));
    set_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, text);
}

void enable_ok_for_name(dialog_data *dialog, const char *forbidden_name)
{
    char name[MAXIMUM_PICKED_NAME_LENGTH + 1];
    read_name(dialog, name);
    bitmap_set_item_enabled(dialog, TAG_PICKER_OK, name_can_be_saved(name, forbidden_name));
}

} // namespace

void set_tag_pickers_modal_step_for_tests(int16_t (*step)(dialog_data *dialog, tag dialog_tag))
{
    tag_pickers_globals.modal_step = step;
}

// The loop ends on Cancel or on an accepted name, and both ways dispose of the dialog. A refused
// replacement goes round again with the typed name still in the field.
int32_t bitmap_standard_put_tag(const char *prompt, file_tag group, const char *default_name, int32_t version,
    const char *forbidden_name)
{
    dialog_data *dialog = open_picker(STANDARD_PUT_TAG_DIALOG);
    if (!dialog) return NONE;
    set_prompt(dialog, iPUT_PROMPT, prompt);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iNEW_TAG_NAME, MAXIMUM_PICKED_NAME_LENGTH);
    set_name(dialog, default_name);
    set_dialog_focus(dialog, iNEW_TAG_NAME);
    set_background(dialog, TAG_PICKER_BACKGROUND_COLLECTION_TAG);
    set_default_dialog_item(dialog, TAG_PICKER_OK);
    set_dialog_cancel_item(dialog, TAG_PICKER_CANCEL);
    append_tags_to_tag_list(dialog, iFILES_TO_PUT_LIST, group, nullptr, 0, true);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iFILES_TO_PUT_LIST, TAG_PICKER_OK);
    // An empty default would otherwise make a tag without a name.
    enable_ok_for_name(dialog, forbidden_name);

    for (;;) {
        int16_t hit = run_modal_step(dialog, STANDARD_PUT_TAG_DIALOG);
        if (hit == TAG_PICKER_CANCEL) {
            dispose_dialog(dialog);
            return NONE;
        }
        if (hit == iNEW_TAG_NAME) {
            enable_ok_for_name(dialog, forbidden_name);
        } else if (hit == iFILES_TO_PUT_LIST) {
            int32_t selected = get_tag_list_selected_header(dialog, iFILES_TO_PUT_LIST);
            // Clicking an existing tag offers its name for reuse; accepting it then raises the
            // replacement question. With no row selected the field stays as it is.
            if (selected != NONE) set_name(dialog, tag_file_full_filename_get(selected));
            enable_ok_for_name(dialog, forbidden_name);
        } else if (hit == TAG_PICKER_OK) {
            // A double click on a row reaches here without the name being checked.
            if (!bitmap_get_item_enabled(dialog, TAG_PICKER_OK)) continue;
            char name[MAXIMUM_PICKED_NAME_LENGTH + 1];
            read_name(dialog, name);
            bool unique = unique_name_or_desires_replacement(group, name);
            // The confirmation may have drawn over this dialog, so everything is marked for
            // redrawing whatever the answer was.
            set_all_dialogs_dirty();
            if (!unique) continue;
            read_name(dialog, name);
            int32_t tag_index = tag_file_new(group, name, int16_t(version));
            dispose_dialog(dialog);
            return tag_index;
        }
    }
}

// Shares the put dialog's layout, with its OK button relabelled. Here the list is for reference: a
// hit on a row does not copy its name into the field. Neither Cancel nor a missing layout touches
// *tag_index.
void bitmap_rename_tag(int32_t *tag_index, const char *prompt, file_tag group)
{
    dialog_data *dialog = open_picker(STANDARD_PUT_TAG_DIALOG);
    if (!dialog) return;
    set_prompt(dialog, iPUT_PROMPT, prompt);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iFILES_TO_PUT_LIST, TAG_PICKER_OK);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iNEW_TAG_NAME, MAXIMUM_PICKED_NAME_LENGTH);
    set_name(dialog, tag_file_name_get(*tag_index));
    set_background(dialog, TAG_PICKER_BACKGROUND_COLLECTION_TAG);
    set_button_control_name(dialog, TAG_PICKER_OK, "Rename");
    set_default_dialog_item(dialog, TAG_PICKER_OK);
    set_dialog_cancel_item(dialog, TAG_PICKER_CANCEL);
    append_tags_to_tag_list(dialog, iFILES_TO_PUT_LIST, group, nullptr, 0, false);
    set_dialog_focus(dialog, iNEW_TAG_NAME);

    for (;;) {
        int16_t hit = run_modal_step(dialog, STANDARD_PUT_TAG_DIALOG);
        if (hit == TAG_PICKER_CANCEL) break;
        if (hit != TAG_PICKER_OK) continue;
        char name[MAXIMUM_PICKED_NAME_LENGTH + 1];
        read_name(dialog, name);
        const char *current = tag_file_full_filename_get(*tag_index);
        // An unchanged name skips the uniqueness check, which would find this very tag and ask
        // whether to replace it. A null current name counts as changed.
        bool same = current && !strcmp(name, current);
        bool accepted = same || unique_name_or_desires_replacement(group, name);
        set_all_dialogs_dirty();
        if (!accepted) continue;
        // The player agreed to replace a tag of that name: the rename takes its place rather than failing on it.
        if (!same) tag_file_name_set_replacing(tag_index, name);
        break;
    }
    dispose_dialog(dialog);
}

// Only tags of the same group are compared, and the first match decides: with "ALPS" already
// present, "Alps" asks the player and that answer is returned. Nothing is replaced here; the
// caller makes or renames the tag.
bool unique_name_or_desires_replacement(file_tag group, const char *name)
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = group;
    int32_t count = tag_file_enumerate(&filter, tag_pickers_globals.found, MAXIMUM_TAGS_COMPARED);
    for (int32_t i = 0; i < count; i++) {
        const char *other = tag_file_full_filename_get(tag_pickers_globals.found[i]);
        if (other && strcasecmp(other, name) == 0) {
            return confirm(SURE_YOU_WANT_TO_REPLACE_DIALOG, group, _replace_saved_game_string_index,
                _replace_film_string_index, name);
        }
    }
    return true;
}

bool sure_you_want_to_delete(int32_t tag_index, file_tag group)
{
    const char *name = tag_file_name_get(tag_index);
    return confirm(SURE_YOU_WANT_TO_DELETE_DIALOG, group, _delete_saved_game_string_index, _delete_film_string_index,
        name ? name : "");
}

int32_t bitmap_standard_get_tag(const char *prompt, file_tag group, boolean (*filter)(int32_t tag_index, uint32_t data),
    uint32_t data)
{
    dialog_data *dialog = open_picker(STANDARD_GET_TAG);
    if (!dialog) return NONE;
    set_default_dialog_item(dialog, TAG_PICKER_OK);
    set_dialog_cancel_item(dialog, TAG_PICKER_CANCEL);
    set_prompt(dialog, iGET_TAG_PROMPT, prompt);
    append_tags_to_tag_list(dialog, iFILES_TO_GET_TAG_LIST, group, filter, data, true);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iFILES_TO_GET_TAG_LIST, TAG_PICKER_OK);
    bool chosen = run_until_ok_or_cancel(dialog, STANDARD_GET_TAG);
    // The selection lives in the dialog, so it is read before the dialog is disposed of. OK with
    // no row selected also yields NONE.
    int32_t tag_index = chosen ? get_tag_list_selected_header(dialog, iFILES_TO_GET_TAG_LIST) : NONE;
    dispose_dialog(dialog);
    return tag_index;
}

} // namespace vesk

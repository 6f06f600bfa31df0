// tag_pickers.h: the small modal dialogs that name, rename and delete films and saved games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag STANDARD_GET_TAG = make_tag("stgt");
inline constexpr tag STANDARD_PUT_TAG_DIALOG = make_tag("stpt");
inline constexpr tag SURE_YOU_WANT_TO_REPLACE_DIALOG = make_tag("suyw");
inline constexpr tag SURE_YOU_WANT_TO_DELETE_DIALOG = make_tag("su01");
inline constexpr tag INTERNAL_REPLAY_PROMPTS_TAG = make_tag("irp!");
inline constexpr tag TAG_PICKER_BACKGROUND_COLLECTION_TAG = make_tag("insh");
inline constexpr tag TAG_CONFIRMATION_BACKGROUND_COLLECTION_TAG = make_tag("innb");

// Strings of 'irp!', each a format with one %s for the name.
enum : int16_t {
    _replace_saved_game_string_index,
    _delete_saved_game_string_index,
    _replace_film_string_index,
    _delete_film_string_index,
};

// Items of the pickers: 1 and 2 are OK (replace, delete) and Cancel in all four.
enum : int16_t {
    TAG_PICKER_OK = 1,
    TAG_PICKER_CANCEL = 2,
    iNEW_TAG_NAME = 3, // 'stpt'
    iFILES_TO_PUT_LIST = 4,
    iPUT_PROMPT = 5,
    iGET_TAG_PROMPT = 3, // 'stgt'
    iFILES_TO_GET_TAG_LIST = 4,
    iREPLACE_PROMPT = 3, // 'suyw'
    iDELETE_PROMPT = 3,  // 'su01'
};
inline constexpr int MAXIMUM_PICKED_NAME_LENGTH = 31;
inline constexpr int MAXIMUM_PICKER_PROMPT_LENGTH = 99;

// The save-as picker: the index of the new local tag the player named, or NONE when cancelled.
int32_t bitmap_standard_put_tag(const char *prompt, file_tag group, const char *default_name, int32_t version,
    const char *forbidden_name);

// Renames the tag in place when the player confirms a new name.
void bitmap_rename_tag(int32_t *tag_index, const char *prompt, file_tag group);

// True when no tag of the group has the name (ignoring case) or the player agrees to replace it.
bool unique_name_or_desires_replacement(file_tag group, const char *name);
// True when the player confirms deleting the tag; the caller deletes.
bool sure_you_want_to_delete(int32_t tag_index, file_tag group);

// The plain picker: the chosen tag of the group that the filter accepts, or NONE.
int32_t bitmap_standard_get_tag(const char *prompt, file_tag group, boolean (*filter)(int32_t tag_index, uint32_t data),
    uint32_t data);

// Test seams: compiled in for the tests, which answer for the player.
// Answers the confirmations without showing them when set (the dialog's tag, the tag's name).
extern bool (*tag_picker_confirmation_proc)(tag dialog_tag, const char *name);
// The modal step of every picker (its dialog and tag); null puts modal_dialog back.
void set_tag_pickers_modal_step_for_tests(int16_t (*step)(dialog_data *dialog, tag dialog_tag));

} // namespace vesk

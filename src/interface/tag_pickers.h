// tag_pickers.h: the small modal dialogs that name, rename and delete films and saved games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The save-as picker: the index of the new local tag the player named, or NONE when cancelled.
int32_t bitmap_standard_put_tag(const char *prompt, file_tag group, const char *default_name, int32_t version,
    const char *forbidden_name);

// Renames the tag in place when the player confirms a new name.
void bitmap_rename_tag(int32_t *tag_index, const char *prompt, file_tag group);

inline constexpr tag SURE_YOU_WANT_TO_REPLACE_DIALOG = make_tag("suyw");
inline constexpr tag SURE_YOU_WANT_TO_DELETE_DIALOG = make_tag("su01");
// True when no tag of the group has the name (ignoring case) or the player agrees to replace it.
bool unique_name_or_desires_replacement(file_tag group, const char *name);
// True when the player confirms deleting the tag; the caller deletes.
bool sure_you_want_to_delete(int32_t tag_index, file_tag group);
// Test seams: compiled in for the tests, which answer for the player.
// The player's answer to a confirmation (the dialog's tag, the tag's name) until dialogs can be shown; tests set it.
extern bool (*tag_picker_confirmation_proc)(tag dialog_tag, const char *name);

} // namespace vesk

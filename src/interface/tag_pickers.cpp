// tag_pickers.cpp: the small modal dialogs that name, rename and delete films and saved games.

#include "interface/tag_pickers.h"

#include <strings.h>

#include "foundation/tag_files.h"

namespace vesk {

// Least version: no dialog can be shown before the dialog framework, so the picker answers as a cancel does.
int32_t bitmap_standard_put_tag(const char *, file_tag, const char *, int32_t, const char *)
{
    return NONE;
}

// Least version: as the save-as picker, so a rename is always cancelled and the tag keeps its name.
void bitmap_rename_tag(int32_t *, const char *, file_tag)
{
}

} // namespace vesk

namespace vesk {

static const int32_t MAXIMUM_TAGS_COMPARED = 2048;

// Least version: no confirmation can be shown before the dialog framework, so the answer is the one tests give,
// else cancel (nothing is replaced or deleted without the player's word).
bool (*tag_picker_confirmation_proc)(tag dialog_tag, const char *name) = nullptr;

static bool confirmed(tag dialog_tag, const char *name)
{
    return tag_picker_confirmation_proc && tag_picker_confirmation_proc(dialog_tag, name);
}

bool unique_name_or_desires_replacement(file_tag group, const char *name)
{
    static int32_t found[MAXIMUM_TAGS_COMPARED];
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = group;
    int32_t count = tag_file_enumerate(&filter, found, MAXIMUM_TAGS_COMPARED);
    for (int32_t i = 0; i < count; i++) {
        const char *other = tag_file_full_filename_get(found[i]);
        if (other && strcasecmp(other, name) == 0) return confirmed(SURE_YOU_WANT_TO_REPLACE_DIALOG, name);
    }
    return true;
}

bool sure_you_want_to_delete(int32_t tag_index, file_tag /*group*/)
{
    const char *name = tag_file_name_get(tag_index);
    return confirmed(SURE_YOU_WANT_TO_DELETE_DIALOG, name ? name : "");
}

} // namespace vesk

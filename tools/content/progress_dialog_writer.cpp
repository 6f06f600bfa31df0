// progress_dialog_writer.cpp: the progress dialogs, laid out for a 640 x 480 screen (they open centred), their
// backgrounds and their texts.

#include "content/progress_dialog_writer.h"

#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "interface/loading_progress_dialog.h"

namespace vesk {

namespace {

// The message, Cancel and the note; the bar dialog adds its bar between message and note.
content_dialog progress_layout(bool bar)
{
    content_dialog dialog;
    dialog.bounds = {180, 140, 300, 500};
    dialog.items = {
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPROGRESS_MESSAGE, {14, 16, 32, 344}, ""},
        {DIALOG_BUTTON_TAG, iPROGRESS_CANCEL, {88, 264, 108, 344}, "Cancel"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iINFORMATION_STATIC_TEXT, {64, 16, 82, 250}, ""},
    };
    if (bar)
        dialog.items.insert(dialog.items.begin() + 2,
            {DIALOG_PROGRESS_BAR_CONTROL, iPROGRESS_BAR, {40, 16, 56, 344}, ""});
    return dialog;
}

} // namespace

content_dialog progress_bar_dialog_definition()
{
    return progress_layout(true);
}

content_dialog progress_dialog_definition()
{
    return progress_layout(false);
}

std::vector<std::string> progress_strings()
{
    return {"Loading %s...", "Restoring %s...", "Gathering this map's tags, once..."};
}

std::vector<content_tag> progress_dialog_tags()
{
    return {
        make_dialog_definition_tag(PROGRESS_BAR_DIALOG_TAG, "progress bar", progress_bar_dialog_definition()),
        make_dialog_definition_tag(PROGRESS_DIALOG_TAG, "progress", progress_dialog_definition()),
        make_dialog_background_collection_tag(PROGRESS_BAR_DIALOG_BACKGROUND, "progress bar background"),
        make_dialog_background_collection_tag(PROGRESS_DIALOG_BACKGROUND, "progress background"),
        make_string_list_tag(PROGRESS_STRING_LIST_TAG, "progress", progress_strings()),
    };
}

} // namespace vesk

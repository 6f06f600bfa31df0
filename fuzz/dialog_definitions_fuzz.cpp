// dialog_definitions_fuzz.cpp: a dialog definition ('bina') and the 'ditl' list of its subgroup from anywhere, loaded
// into a dialog with every item kind registered, drawn onto a small screen wherever its bounds put it, disposed, and
// read again for its bounds alone.

#include <algorithm>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "graphics/bitmaps.h"
#include "interface/vesk_controls.h"

using namespace vesk;

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    initialize_string_definitions();
    return register_vesk_controls();
}

// The input: a big-endian 16-bit length n, n bytes of the 'ditl' list, and the rest the definition's data. Both tags
// take one name, so they share their subgroup tag.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the item kinds");
    if (!ready || size < 2) return 0;
    size_t list_size = std::min(size - 2, size_t(data[0]) << 8 | data[1]);
    const uint8_t *list = data + 2;
    const uint8_t *definition = list + list_size;
    size_t definition_size = size - 2 - list_size;

    int32_t definition_index = fuzz::new_tag_holding(DIALOG_GROUP_TAG, "fuzz dialog", CURRENT_DIALOG_VERSION,
        definition, definition_size);
    if (definition_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(definition_index);
    int32_t list_index = NONE;
    if (list_size > 0) {
        list_index = fuzz::new_tag_holding(DIALOG_STRING_LIST_GROUP_TAG, "fuzz dialog", 1, list, list_size);
    }

    initialize_string_definitions_for_new_map();
    if (dialog_data *dialog = new_dialog(subgroup, nullptr, nullptr, NONE, 0)) {
        append_ditl(dialog, subgroup);
        static bitmap_data *screen = new_bitmap(320, 240, 0, _16bit_565_encoding, 0);
        const rgb_color grey = {0x8000, 0x8000, 0x8000, 0};
        set_dialog_background_color(dialog, &grey);
        if (screen) render_dialogs(screen);
        dispose_dialog(dialog);
    }
    rectangle2d bounds;
    get_dialog_bounds_from_file(subgroup, &bounds);
    dispose_string_definitions_from_old_map();

    if (list_index != NONE) tag_file_delete(list_index);
    tag_file_delete(definition_index);
    fuzz::reset_errors();
    return 0;
}

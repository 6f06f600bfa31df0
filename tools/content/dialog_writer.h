// dialog_writer.h: dialog definitions ('bina') and their dialog string lists ('ditl').
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/upcalls.h"

namespace vesk {

struct content_dialog_item {
    tag kind;
    int16_t item_id;
    rectangle2d bounds; // relative to the dialog's top-left corner
    std::string text;
    int16_t bitmap_ids[2] = {0, 0};
    word flags = 0;
    word state = 0;
};

struct content_dialog {
    rectangle2d bounds; // screen coordinates
    std::vector<content_dialog_item> items;
    int16_t version = 1;
};

// The tag's data: header, item records in order, then each item's text with its terminator.
std::vector<byte> build_dialog_definition_data(const content_dialog &dialog);
content_tag make_dialog_definition_tag(tag subgroup_tag, const char *name, const content_dialog &dialog);
// The list whose string n an item of id n + 1 shows in place of its own text; no string may hold a line break,
// since the list is cut at every one.
content_tag make_dialog_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings);

} // namespace vesk

// dialog_writer.cpp: dialog definitions ('bina') and their dialog string lists ('ditl').

#include "content/dialog_writer.h"

#include <cstring>

#include "dialogs/dialog_definitions.h"
#include "foundation/byte_swapping.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"

namespace vesk {

// A record converted to file order through the loader's own table.
template <typename Record>
static void append_swapped(std::vector<byte> &data, Record record, const char *name, const byte_swap_code *codes)
{
    // Swaps in place, which is why record is taken by value: the caller's copy keeps its native
    // order. The bytes go out exactly as the struct lies in memory, so Record has to have the
    // file's layout and codes has to describe all of it.
    byte_swap_data(name, &record, int32_t(sizeof(Record)), 1, codes);
    const byte *bytes = reinterpret_cast<const byte *>(&record);
    data.insert(data.end(), bytes, bytes + sizeof(Record));
}

// Writes the header, then all the control records, then all the texts. The texts follow in item
// order, each closed by a zero byte, so the nth string belongs to the nth record and an item
// without text still needs its zero. The item count is narrowed to int16_t.
std::vector<byte> build_dialog_definition_data(const content_dialog &dialog)
{
    std::vector<byte> data;
    dialog_header header = {dialog.version, int16_t(dialog.items.size()), dialog.bounds};
    append_swapped(data, header, "dialog header", _dialog_header_bs_data);
    for (const content_dialog_item &item : dialog.items) {
        // Zeroed first, so that a field not set below goes out as zero.
        file_control_data record = {};
        record.tag = item.kind;
        record.item_id = item.item_id;
        record.bitmap_ids[0] = item.bitmap_ids[0];
        record.bitmap_ids[1] = item.bitmap_ids[1];
        record.flags = item.flags;
        record.state = item.state;
        record.bounds = item.bounds;
        append_swapped(data, record, "control definition", control_bs_data);
    }
    for (const content_dialog_item &item : dialog.items) {
        data.insert(data.end(), item.text.begin(), item.text.end());
        data.push_back(0);
    }
    return data;
}

content_tag make_dialog_definition_tag(tag subgroup_tag, const char *name, const content_dialog &dialog)
{
    return make_content_tag(DIALOG_GROUP_TAG, subgroup_tag, name, build_dialog_definition_data(dialog));
}

content_tag make_dialog_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings)
{
    std::vector<byte> text;
    for (size_t i = 0; i < strings.size(); ++i) {
        // The newline separates and does not terminate: "a" and "b" give the three bytes a,
        // newline, b. A string that contains a newline itself would add a line to the list, and an
        // empty list gives no bytes, just as a list of one empty string does.
        if (i) text.push_back('\n');
        text.insert(text.end(), strings[i].begin(), strings[i].end());
    }
    return make_content_tag(DIALOG_STRING_DEFINITION_GROUP_TAG, subgroup_tag, name, std::move(text));
}

} // namespace vesk

// dialog_lists.cpp: list controls' rows (least version: one table of rows per list item id).

#include "dialogs/dialog_lists.h"

#include <map>
#include <utility>
#include <vector>

namespace vesk {

namespace {
std::map<std::pair<dialog_data *, int16_t>, std::vector<list_row>> &lists()
{
    static std::map<std::pair<dialog_data *, int16_t>, std::vector<list_row>> table;
    return table;
}
// The selected row of each list item, by position.
std::map<std::pair<dialog_data *, int16_t>, int32_t> &selections()
{
    static std::map<std::pair<dialog_data *, int16_t>, int32_t> table;
    return table;
}
// Least version: the flags of each list item, kept beside its rows until the list engine has its record.
std::map<std::pair<dialog_data *, int16_t>, uint32_t> &list_flags()
{
    static std::map<std::pair<dialog_data *, int16_t>, uint32_t> table;
    return table;
}
} // namespace

bool add_string_to_list(dialog_data *dialog, int16_t item_id, const char *text, int32_t identifier)
{
    std::vector<list_row> &rows = lists()[{dialog, item_id}];
    if (rows.size() >= size_t(MAXIMUM_LIST_ROWS)) return false;
    list_row row = {};
    strlcpy(row.text, text, sizeof(row.text));
    row.identifier = identifier;
    rows.push_back(row);
    return true;
}

void clear_list(dialog_data *dialog, int16_t item_id)
{
    lists().erase({dialog, item_id});
    selections().erase({dialog, item_id});
}

int32_t get_list_row_count(dialog_data *dialog, int16_t item_id)
{
    auto found = lists().find({dialog, item_id});
    return found == lists().end() ? 0 : int32_t(found->second.size());
}

const list_row *get_list_row(dialog_data *dialog, int16_t item_id, int32_t row)
{
    auto found = lists().find({dialog, item_id});
    if (found == lists().end() || row < 0 || size_t(row) >= found->second.size()) return nullptr;
    return &found->second[size_t(row)];
}

bool select_string_list_by_identifier(dialog_data *dialog, int16_t item_id, int32_t identifier)
{
    for (int32_t row = 0; row < get_list_row_count(dialog, item_id); ++row) {
        if (get_list_row(dialog, item_id, row)->identifier != identifier) continue;
        selections()[{dialog, item_id}] = row;
        return true;
    }
    return false;
}

int32_t get_string_list_selected_identifier(dialog_data *dialog, int16_t item_id)
{
    auto found = selections().find({dialog, item_id});
    const list_row *row = found == selections().end() ? nullptr : get_list_row(dialog, item_id, found->second);
    return row ? row->identifier : NONE;
}

void bitmap_set_list_flag(dialog_data *dialog, int16_t item_id, uint32_t flag_mask, boolean on)
{
    uint32_t &flags = list_flags()[{dialog, item_id}];
    flags = on ? flags | flag_mask : flags & ~flag_mask;
}

uint32_t get_list_flags(dialog_data *dialog, int16_t item_id)
{
    auto found = list_flags().find({dialog, item_id});
    return found == list_flags().end() ? 0 : found->second;
}

} // namespace vesk

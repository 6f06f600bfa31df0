// dialog_lists.cpp: the rows of the screen panel's lists (least version: one table of rows per list item id).

#include "dialogs/dialog_lists.h"

#include <map>
#include <utility>
#include <vector>

namespace vesk {

namespace {
// Keeps the rows in one map keyed by dialog pointer and item id, made on first use and reached
// through lists(). Adding creates a pair's entry on demand, while the two readers use find, so
// asking about an unknown list gives zero or null and adds nothing.
std::map<std::pair<dialog_data *, int16_t>, std::vector<list_row>> &lists()
{
    static std::map<std::pair<dialog_data *, int16_t>, std::vector<list_row>> table;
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
    // Points into the vector, so it holds only until the next row is added to this list or the
    // list is cleared.
    return &found->second[size_t(row)];
}

} // namespace vesk

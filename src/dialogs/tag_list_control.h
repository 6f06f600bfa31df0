// tag_list_control.h: the tag list item: rows naming local tags of one group over the list item, sorted by name or
// by date, type-to-select by file name.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

// Only held in memory; the time stays the 32-bit field of the stored row layout.
struct tag_list_data {
    int32_t tag_index;
    int32_t last_modification_time; // 0 when the tag-file system has none
};
static_assert(sizeof(tag_list_data) == 8);

enum : int16_t {
    TAG_LIST_SORT_BY_NAME = 0,
    TAG_LIST_SORT_BY_DATE = 1,
};

// (tag index, user data) -> whether the tag is listed.
using tag_list_filter_proc = boolean (*)(int32_t tag_index, uint32_t user_data);

intptr_t tag_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Appends the group's tags that the filter (null: every tag) accepts, then selects row 0; the list is not emptied.
void append_tags_to_tag_list(dialog_data *dialog, int16_t item_id, tag group_tag, tag_list_filter_proc filter,
    uint32_t user_data, boolean enabled);
int32_t get_tag_list_selected_header(dialog_data *dialog, int16_t item_id);
// Applies to rows added afterwards and to bitmap_sort_list.
void set_tag_list_sort_order(dialog_data *dialog, int16_t item_id, int16_t order);

// A time_t held in the row's 32 bits: clamped into range rather than wrapped.
int32_t clamp_tag_list_time(int64_t time);
int tag_sort_by_name_proc(const void *a, int16_t length_a, const void *b, int16_t length_b);
int tag_sort_by_date_proc(const void *a, int16_t length_a, const void *b, int16_t length_b);

} // namespace vesk

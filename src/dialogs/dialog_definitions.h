// dialog_definitions.h: dialog definitions ('bina' tags): the stored header and item records, the loader that turns
// one into items of a dialog, and the reader of a definition's bounds alone.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct control_data;
struct dialog_data;

inline constexpr int16_t CURRENT_DIALOG_VERSION = 1;

// A definition's data: this header, control_count item records, then one NUL-terminated text per record in record
// order. A change of either record changes CURRENT_DIALOG_VERSION, its code table and tools/content/dialog_writer.
struct dialog_header {
    int16_t version;
    int16_t control_count;
    rectangle2d bounds; // screen coordinates
};
static_assert(sizeof(dialog_header) == 12);
inline constexpr byte_swap_code _dialog_header_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _2byte,
    _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(_dialog_header_bs_data, sizeof(dialog_header)));

struct file_control_data {
    uint32_t tag; // the kind
    int16_t padding;
    int16_t item_id;
    int16_t bitmap_ids[2]; // the kind's art
    word flags;            // the kind's, during its new verb only
    word state;            // the kind's
    rectangle2d bounds;    // relative to the dialog's top-left corner
};
static_assert(sizeof(file_control_data) == 24);
inline constexpr byte_swap_code control_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(control_bs_data, sizeof(file_control_data)));

inline constexpr int32_t DIALOG_HEADER_SIZE = 12;
inline constexpr int32_t FILE_CONTROL_DATA_SIZE = 24;

// One item per record, each linked at the head of the dialog's list (so the list runs in the reverse of file order),
// its id the record's plus base_item_id; the definition's bounds go to bounds when it is not null. Texts come from the
// 'ditl' list of the same subgroup when there is one. A missing definition ends the program; one whose counts do not
// fit its data is reported as corrupted and creates nothing.
void load_controls_and_dialog_bounds(dialog_data *dialog, file_tag definition, rectangle2d *bounds,
    int16_t base_item_id);
// The definition's bounds from its header alone; false when there is no such tag, its header cannot be read or
// bounds is null.
boolean get_dialog_bounds_from_file(file_tag definition, rectangle2d *bounds);

// Creates one item as a definition record does: linked at the head of the dialog's list, then the new, new completion
// and requires idle time verbs. An unregistered kind gives an invisible item that answers nothing. Null when the
// record cannot be allocated.
control_data *new_control_from_definition(dialog_data *dialog, const file_control_data *definition, const char *text,
    int16_t base_item_id);
// Sends the dispose verb and frees the record; the caller has unlinked it.
void dispose_control(dialog_data *dialog, control_data *control);

} // namespace vesk

// dialog_definitions.cpp: dialog definitions: loading a 'bina' tag into items of a dialog, and reading its bounds.

#include "dialogs/dialog_definitions.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

// Builds a dialog's items from a definition tag: a header, then fixed-size item records, then
// their texts back to back. load_controls_and_dialog_bounds checks the sizes and ids before it
// makes an item, then passes each record to new_control_from_definition, which links the control
// into the dialog and runs its handler through the new, completion and idle-time verbs in that
// order. The new verb's result becomes the control's extra_data, which dispose_control passes to
// the handler before freeing the control.
control_data *new_control_from_definition(dialog_data *dialog, const file_control_data *definition, const char *text,
    int16_t base_item_id)
{
    auto *control = static_cast<control_data *>(calloc(1, sizeof(control_data)));
    if (!control) return nullptr;
    control->handler = find_control_handler(definition->tag);
    control->item_id = int16_t(base_item_id + definition->item_id);
    control->flags = definition->flags;
    control->state = _control_unpressed;
    control->bounds = definition->bounds;
    control->keyboard_equivalent = NONE;
    control->keyboard_flag_mask = NONE;
    control->refcon = 0;
    control->tag = definition->tag;
    // Linked before the handler is called, so that the item can already be found by id while it is
    // being made; new items go to the front, so the list runs opposite to the file's order.
    control->next = dialog->first_control;
    dialog->first_control = control;

    // An unknown kind still takes its place, so that the items' count and the ids appended after it stay the file's.
    bool registered = VESK_CHECK(_assertion_plain, control->handler, "control->handler", nullptr);
    if (!registered) control->handler = inert_control_def_proc;

    param_control_new_verb creation = {definition, text};
    control->extra_data = reinterpret_cast<void *>(
        control->handler(_control_new_verb, dialog, control->item_id, &creation));
    // The definition's flags last through the new verb and are cleared before completion, so they
    // do not mix with the flags set below.
    control->flags = 0;
    param_control_new_completion_verb completion = {control};
    control->handler(_control_new_completion_verb, dialog, control->item_id, &completion);
    param_control_requires_idle_time_verb idle = {0};
    if (control->handler(_control_requires_idle_time_verb, dialog, control->item_id, &idle)) {
        control->flags |= _control_requires_idle_time_flag;
    }
    if (!registered) control->flags |= _control_invisible_flag;
    return control;
}

// The control is not unlinked here, so the caller has to take it off the dialog's list or drop the
// list as a whole.
void dispose_control(dialog_data *dialog, control_data *control)
{
    param_control_dispose_verb disposal = {control->extra_data};
    if (control->handler) control->handler(_control_dispose_verb, dialog, control->item_id, &disposal);
    free(control);
}

static void report_corrupted_definition(file_tag definition, const char *why)
{
    error_message(_error_data_corrupted, __FILE__, __LINE__, "dialog definition '%s' %s.", tag_to_string(definition),
        why);
}

// The header of a tag that holds one, in host order.
static bool read_dialog_header(int32_t tag_index, dialog_header *header)
{
    if (!tag_file_read(tag_index, 0, DIALOG_HEADER_SIZE, header)) return false;
    byte_swap_data("dialog header", header, DIALOG_HEADER_SIZE, 1, _dialog_header_bs_data);
    VESK_CHECK(_assertion_plain, header->version == CURRENT_DIALOG_VERSION,
        "dialog_header.version==CURRENT_DIALOG_VERSION", nullptr);
    return true;
}

static bool item_ids_are_unique(dialog_data *dialog, const file_control_data *records, int16_t count,
    int16_t base_item_id)
{
    // Ids are compared after the base is added, with items already in the dialog and with earlier
    // records: id 5 loaded at bases 0 and 100 gives 5 and 105, which do not clash.
    for (int16_t i = 0; i < count; ++i) {
        auto id = int16_t(base_item_id + records[i].item_id);
        if (find_control(dialog, id)) return false;
        for (int16_t j = 0; j < i; ++j) {
            if (int16_t(base_item_id + records[j].item_id) == id) return false;
        }
    }
    return true;
}

// An empty part is read without asking the file for nothing.
static bool read_tag_part(int32_t tag_index, int32_t offset, int32_t size, void *buffer)
{
    return size == 0 || tag_file_read(tag_index, offset, size, buffer);
}

void load_controls_and_dialog_bounds(dialog_data *dialog, file_tag definition, rectangle2d *bounds,
    int16_t base_item_id)
{
    int32_t tag_index = tag_file_open(DIALOG_GROUP_TAG, definition);
    // A tag that cannot be found ends the program, while one that fails the size or id checks is
    // reported and adds no items.
    if (tag_index == NONE) {
        error_message(_error_data_missing, __FILE__, __LINE__, "Unable to find dialog definiton '%s'.",
            tag_to_string(definition));
        vquit(.status = -1);
    }
    int16_t string_list_index = dialog_string_list_tag_to_string_index(definition);

    int32_t size = tag_file_get_header_data_size(tag_index);
    if (size < DIALOG_HEADER_SIZE) {
        report_corrupted_definition(definition, "is shorter than its header");
        return;
    }
    dialog_header header;
    if (!read_dialog_header(tag_index, &header)) return;
    if (bounds) *bounds = header.bounds;
    // Dividing the room by the record size, instead of multiplying the count, avoids overflow, and
    // the limit keeps text_size below from going negative.
    if (header.control_count < 0 || header.control_count > (size - DIALOG_HEADER_SIZE) / FILE_CONTROL_DATA_SIZE) {
        report_corrupted_definition(definition, "holds fewer item records than its header counts");
        return;
    }

    int32_t records_size = FILE_CONTROL_DATA_SIZE * header.control_count;
    int32_t text_offset = DIALOG_HEADER_SIZE + records_size;
    int32_t text_size = size - text_offset;
    // The extra byte keeps the request above zero, so null here means a failed allocation.
    auto *records = static_cast<file_control_data *>(malloc(size_t(records_size) + 1));
    // One byte more than the area ends a last text that has no terminator where the area ends.
    auto *texts = static_cast<char *>(malloc(size_t(text_size) + 1));
    bool read = records && texts && read_tag_part(tag_index, DIALOG_HEADER_SIZE, records_size, records)
        && read_tag_part(tag_index, text_offset, text_size, texts);
    if (read && header.control_count > 0) {
        byte_swap_data("control definition", records, FILE_CONTROL_DATA_SIZE, header.control_count, control_bs_data);
        // Every kind finds its item by id, so two items of one id would have one kind read the other's record.
        if (!item_ids_are_unique(dialog, records, header.control_count, base_item_id)) {
            report_corrupted_definition(definition, "gives two items one id");
            read = false;
        }
    }
    if (read && header.control_count > 0) {
        texts[text_size] = 0;
        // Texts are taken in record order: with "OK", a terminator and "Cancel", the second item's
        // text starts at offset 3. Records past the last text get an empty string.
        const char *next_text = texts;
        const char *texts_end = texts + text_size;
        for (int16_t i = 0; i < header.control_count; ++i) {
            const file_control_data *record = &records[i];
            const char *text = "";
            if (next_text < texts_end) {
                text = next_text;
                next_text += strlen(next_text) + 1;
            }
            if (string_list_index != NONE) {
                // Item ids count from 1 and the list from 0: base 100 and id 3 pick string 102.
                // The string list, where there is one, replaces the tag's own text.
                int32_t string_index = int32_t(base_item_id) + record->item_id - 1;
                text = string_index >= 0 && string_index <= INT16_MAX
                    ? get_string_from_list(string_list_index, int16_t(string_index))
                    : "";
            }
            // The record, and a text taken from the tag, lie in buffers freed below, so a handler
            // has to copy what it keeps.
            new_control_from_definition(dialog, record, text, base_item_id);
        }
    }
    free(records);
    free(texts);
}

boolean get_dialog_bounds_from_file(file_tag definition, rectangle2d *bounds)
{
    if (!bounds) return false;
    int32_t tag_index = tag_file_open(DIALOG_GROUP_TAG, definition);
    // Here a missing tag is an ordinary false, and the bounds are written on success alone.
    if (tag_index == NONE || tag_file_get_header_data_size(tag_index) < DIALOG_HEADER_SIZE) return false;
    dialog_header header;
    if (!read_dialog_header(tag_index, &header)) return false;
    *bounds = header.bounds;
    return true;
}

} // namespace vesk

// monster_status_control.h: the unit status item of the in-game status bar: the selected unit's name and type at the
// left, its ammunition, carried item, battles survived and experience as icons with counts at the right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr int16_t MAXIMUM_ITEM_STRING_LENGTH = 255;
inline constexpr int16_t STATUS_BAR_EXPERIENCE_SEQUENCE = 2;

struct status_control_data {
    char name[MAXIMUM_ITEM_STRING_LENGTH + 1];
    char type[MAXIMUM_ITEM_STRING_LENGTH + 1];
    boolean show_full_vets; // the cap of 9 experience icons a row is off
    int16_t experience;
    int16_t battles_survived;
    int16_t experience_allegiance; // the experience icons' view; NONE shows neither experience nor battles
    int16_t ammunition_count;
    int16_t ammunition_collection_index; // NONE shows no ammunition
    int16_t ammunition_sequence_index;
    int16_t ammunition_shading_table_index;
    int16_t item_collection_index; // NONE shows no item
    int16_t item_sequence_index;
    int16_t item_shading_table_index;
    int16_t item_count;  // 0 shows no count; negative is a percentage
    int16_t random_seed; // picks which bitmap of each icon sequence is drawn
    int16_t collection_index;
    rgb_color color;
};

intptr_t monster_status_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The panel's count texts: ammunition ("12k" above 9999), the item's (false for 0, which shows none; a negative count
// is a percentage), and an experience or battles row too long to draw ("250+" from 250 on).
void status_ammunition_text(int16_t count, char *text, size_t size);
bool status_item_text(int16_t count, char *text, size_t size);
void status_row_count_text(int16_t count, char *text, size_t size);

void set_status_data_color(dialog_data *dialog, int16_t item_id, const rgb_color *color);
void set_status_data_name(dialog_data *dialog, int16_t item_id, const char *name);
void set_status_data_type(dialog_data *dialog, int16_t item_id, const char *type);
void set_status_data_experience(dialog_data *dialog, int16_t item_id, int16_t experience, int16_t battles_survived,
    int16_t experience_allegiance);
// The seed alone does not redraw: the setters that follow it on a change of selection do.
void set_status_data_random_seed(dialog_data *dialog, int16_t item_id, int16_t seed);
void set_status_data_ammunition(dialog_data *dialog, int16_t item_id, int16_t ammunition_count,
    int16_t collection_index, int16_t sequence_index, int16_t shading_table_index);
void set_status_data_item(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index,
    int16_t shading_table_index, int16_t count);

} // namespace vesk

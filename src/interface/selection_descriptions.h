// selection_descriptions.h: what the bars say of the selection (its name, kind, flavour, portrait, experience,
// ammunition and carried item) and the items its units carry in common.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct rgb_color;

void get_selection_name_string(char *buffer, int32_t max_chars);
// True when at least one kind was written.
boolean get_selection_type_string(char *buffer, int32_t max_chars);
void get_selection_description_string(char *buffer, int32_t length);
// NONE (and null colours) for an empty selection.
void get_selection_portrait(int16_t *collection_index, int16_t *sequence_index, const rgb_color **colors);
void get_selection_experience(int16_t *experience, int16_t *battles_survived, int16_t *experience_allegiance);
int16_t get_selection_random_seed();
void get_selection_ammunition(int16_t *ammunition_count, int16_t *collection_index, int16_t *sequence_index,
    int16_t *color_table_index);
// A negative count is a percentage.
void get_selection_item(int16_t *collection_index, int16_t *sequence_index, int16_t *color_table_index, int16_t *count);

// The items the selected units carry in common; the number of entries, 0 for none.
int16_t build_selection_inventory(boolean allow_unholsterable);
// Chooses (or drops) an item type for the selected units; a negative index chooses none.
void set_selection_inventory_unique(int16_t unique_index, boolean drop);

} // namespace vesk

// overhead_text.h: the timed labels that map actions hang over units, counted down each game tick.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_OVERHEAD_TEXT_PER_MAP = 64;

// One label. The records live in the "overhead text" table; a saved game stores its slots as they are, so the
// layout is the table's documented 36-byte record.
struct overhead_text_data {
    int16_t identifier;    // 0 for a free slot
    int16_t monster_index; // NONE for none
    int32_t string_list_index;
    int32_t string_index;
    int32_t font_index;
    int32_t style;
    rgb_color color;
    uint32_t text_flags; // draw_string's flags
    int32_t timer;       // game ticks left
};
static_assert(sizeof(overhead_text_data) == 36);

extern datum_globals overhead_text_data_globals;

void initialize_overhead_text();
void initialize_overhead_text_for_new_map();
void dispose_overhead_text_from_old_map();
// Once per game tick: every label loses a tick, and those at 0 or less go.
void update_overhead_text();

// A free slot with every field of the template but the identifier; NONE when all 64 are in use. The caller links
// the unit (its current_overhead_text_index and the label's monster_index).
int16_t new_overhead_text(const overhead_text_data *template_data);
// Frees the label; its unit's link is cleared only while the unit still shows this label.
void delete_overhead_text(int16_t overhead_text_index);
// Null for an index that names no label; the caller that links a unit sets the label's monster_index here.
overhead_text_data *get_overhead_text(int16_t overhead_text_index);
// The label a unit shows, or null.
const overhead_text_data *get_monster_overhead_text(int16_t monster_index);
// The label's text, looked up now; the empty string for a list or index that names none.
const char *get_overhead_text_string(const overhead_text_data *text);

} // namespace vesk

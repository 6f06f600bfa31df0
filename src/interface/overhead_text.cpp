// overhead_text.cpp: the timed labels that map actions hang over units, counted down each game tick.

#include "interface/overhead_text.h"

#include <cstdint>

#include "foundation/string_definitions.h"
#include "units/monsters.h"

namespace vesk {

// Keeps timed text labels in a datum table and finds them by index. A label and its unit refer to
// each other by index rather than by pointer, so each lookup is made afresh and may give null. A
// new label starts as a copy of a template, the tick update runs its timer down, and deletion
// undoes the unit's link before the slot is freed.
datum_globals overhead_text_data_globals = claim_datum_table(_datum_table_overhead_text,
    int16_t(sizeof(overhead_text_data)), 0);

namespace {

overhead_text_data *overhead_text(int16_t index)
{
    // A table count of NONE gives null here, before the index reaches the table.
    if (index == NONE || overhead_text_data_globals.count == NONE) return nullptr;
    return static_cast<overhead_text_data *>(try_and_get_datum(&overhead_text_data_globals, index));
}

monster_data *live_monster(int16_t monster_index)
{
    if (monster_index == NONE || monster_data_globals.count == NONE) return nullptr;
    return try_and_get_monster_data(monster_index);
}

} // namespace

void initialize_overhead_text()
{
    initialize_data(&overhead_text_data_globals);
}

void initialize_overhead_text_for_new_map()
{
    initialize_data_for_new_map(&overhead_text_data_globals);
}

void dispose_overhead_text_from_old_map()
{
    dispose_data_from_old_map(&overhead_text_data_globals);
}

int16_t new_overhead_text(const overhead_text_data *template_data)
{
    int32_t slot = new_datum(&overhead_text_data_globals);
    if (slot == NONE) return NONE;
    overhead_text_data *text = overhead_text(int16_t(slot));
    // The template copy overwrites the whole record, so the identifier of the new slot is held
    // aside and put back; a template identifier of 0 would mark the slot free.
    int16_t identifier = text->identifier;
    *text = *template_data;
    text->identifier = identifier;
    return int16_t(slot);
}

void delete_overhead_text(int16_t overhead_text_index)
{
    overhead_text_data *text = overhead_text(overhead_text_index);
    if (!text) return;
    monster_data *monster = live_monster(text->monster_index);
    // The unit may have moved on to another label, whose link must survive this deletion.
    if (monster && monster->current_overhead_text_index == overhead_text_index)
        monster->current_overhead_text_index = NONE;
    text->monster_index = NONE;
    delete_datum(&overhead_text_data_globals, overhead_text_index);
}

void update_overhead_text()
{
    // The count is read afresh: deleting the last label in use shortens the table.
    for (int16_t index = 0; index < overhead_text_data_globals.count; ++index) {
        overhead_text_data *text = overhead_text(index);
        if (!text) continue;
        text->timer -= 1;
        // The timer drops before the test, so a label created with 3 goes in its third update, and
        // one created with 0 or 1 in its first.
        if (text->timer <= 0) delete_overhead_text(index);
    }
}

overhead_text_data *get_overhead_text(int16_t overhead_text_index)
{
    return overhead_text(overhead_text_index);
}

const overhead_text_data *get_monster_overhead_text(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    // A unit without a label holds NONE, which the lookup turns into null.
    return monster ? overhead_text(monster->current_overhead_text_index) : nullptr;
}

const char *get_overhead_text_string(const overhead_text_data *text)
{
    // The indexes are 32 bits wide in the record but 16 in the string lists: a wider one names no string.
    auto narrow = [](int32_t value) {
        // A plain cast would wrap 65537 to 1 and fetch an unrelated string.
        return value >= INT16_MIN && value <= INT16_MAX ? int16_t(value) : int16_t(NONE);
    };
    return get_string_from_list(narrow(text->string_list_index), narrow(text->string_index));
}

} // namespace vesk

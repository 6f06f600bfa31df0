// cached_datum_tables_fuzz.cpp: the datum tables of a saved game, read back into the registered tables.

#include "foundation/datum_arrays.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"

using namespace vesk;

struct fuzz_datum {
    int16_t identifier;
    int16_t value;
};

// Two tables as a map registers them: one plain, one with a globals block.
static datum_globals first_table{"first", DATA_CAPACITY(4, 4), int16_t(sizeof(fuzz_datum)), 0, false};
static datum_globals second_table{"second", DATA_CAPACITY(8, 8), int16_t(sizeof(fuzz_datum)), 16, false};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool opened = fuzz::require(fuzz::open_tag_system(), "the tag system")
        && (initialize_data(&first_table), initialize_data(&second_table), true);
    if (!opened) return 0;
    initialize_data_for_new_map(&first_table);
    initialize_data_for_new_map(&second_table);

    int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, "fuzz tables", 1);
    if (tag_index != NONE) {
        if (size > 0) tag_file_write(&tag_index, 0, int32_t(size), data);
        if (load_cached_data(tag_index, 0)) {
            // A table taken must work as one.
            for (datum_globals *table : {&first_table, &second_table}) {
                int32_t added = new_datum(table);
                if (added != NONE) delete_datum(table, added);
            }
        }
        tag_file_delete(tag_index);
    }
    dispose_data_from_old_map(&second_table);
    dispose_data_from_old_map(&first_table);
    fuzz::reset_errors();
    return 0;
}

// preferences_fuzz.cpp: a preference record from anywhere ('pref' local tags), of every kind, loaded as start-up
// loads it: current or older version, shorter or longer than the record.

#include "foundation/game_preferences.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "shell/screen_preferences.h"

using namespace vesk;

// The first byte picks the record and the next two are its stored version; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool opened = fuzz::open_tag_system() && fuzz::probe_dummy_screen_devices();
    if (!opened || size < 3) return 0;
    static const char *const NAMES[] = {"game 2", "screen preferences"};
    int which = data[0] % 2;
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = tag_file_new(PREFERENCES_GROUP_TAG, NAMES[which], version);
    if (tag_index == NONE) return 0;
    if (size > 3) tag_file_write(&tag_index, 0, int32_t(size - 3), data + 3);
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    if (which == 0) {
        initialize_game_preferences(); // writes the record back
    } else {
        screen_parameters parameters;
        load_screen_parameters(&parameters);
    }
    // The next input starts without a record of either kind.
    tag_index = tag_file_open(PREFERENCES_GROUP_TAG, subgroup);
    if (tag_index != NONE) tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}

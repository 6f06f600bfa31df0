// preferences.h: preference records: fixed-size records of user settings, each kept as a local 'pref' tag.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

inline constexpr int MAXIMUM_PREFERENCES_NAME_LENGTH = 31;
inline constexpr int32_t PREFERENCES_GLOBALS_VERSION_CODE = 17733;
// No record of the system comes near this; a stored length beyond it is damage, not an older layout.
inline constexpr int32_t MAXIMUM_STORED_PREFERENCES_SIZE = 1 << 20;

struct preferences_globals;
// Fills the zeroed record in preferences->data.
using default_preferences_proc = void (*)(preferences_globals *preferences);
// Checks and repairs preferences->data in place; false rejects it.
using verify_preferences_proc = bool (*)(preferences_globals *preferences);
// Rewrites preferences->data from the stored record of an older version (stored_size bytes, still big-endian).
using convert_preferences_proc = bool (*)(preferences_globals *preferences, const void *stored, int32_t stored_size,
    int32_t stored_version);

// One kind of record; all but data are set where it is declared.
struct preferences_globals {
    const char *name; // the tag's name, and through string_to_tag its subgroup tag
    int32_t size;
    int32_t version_number;
    default_preferences_proc default_preferences; // may be null
    verify_preferences_proc verify_preferences;   // may be null
    const byte_swap_code *byte_swapping_data;
    int32_t code;  // PREFERENCES_GLOBALS_VERSION_CODE
    void *storage; // when set, the record is kept there (size bytes) instead of being allocated
    void *data;    // the record while loaded
};

// Loads the record into data and returns it; null only when no memory is left.
void *read_preferences_convert(preferences_globals *preferences, convert_preferences_proc convert);
void write_preferences(preferences_globals *preferences);
void free_preferences(preferences_globals *preferences);

} // namespace vesk

// preferences.cpp: reading, converting, checking and writing preference records as local 'pref' tags.

#include "foundation/preferences.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

// Zeroing first means the callback need only set the fields that differ from zero. The check's
// result is taken before the assertion because the check may also repair the record; defaults that
// it rejects trip the assertion.
static void default_preferences(preferences_globals *preferences)
{
    memset(preferences->data, 0, size_t(preferences->size));
    if (preferences->default_preferences) preferences->default_preferences(preferences);
    bool valid = !preferences->verify_preferences || preferences->verify_preferences(preferences);
    vesk_assert(valid);
}

static bool verify_preferences(preferences_globals *preferences)
{
    return !preferences->verify_preferences || preferences->verify_preferences(preferences);
}

static void swap_preferences(preferences_globals *preferences)
{
    byte_swap_data(preferences->name, preferences->data, preferences->size, 1, preferences->byte_swapping_data);
}

// The stored record is of the current version: fields beyond a shorter stored record keep their defaults.
static bool read_current_preferences(preferences_globals *preferences, int32_t tag_index, int32_t stored_size)
{
    byte *record = static_cast<byte *>(preferences->data);
    std::vector<byte> kept;
    int32_t read_size = stored_size < preferences->size ? stored_size : preferences->size;
    // A shorter stored record takes its tail from the defaults. With size 100 and 60 bytes stored,
    // bytes 60 to 99 are set aside, the file fills 0 to 59, and the tail is copied back at the
    // end. A longer stored record is cut to the current size.
    if (stored_size < preferences->size) {
        default_preferences(preferences);
        kept.assign(record + stored_size, record + preferences->size);
    }
    if (!tag_file_read(tag_index, 0, read_size, record)) return false;
    // The swap runs over the whole record, including default bytes already in native order. That
    // is why the tail is put back only afterwards.
    swap_preferences(preferences);
    if (!kept.empty()) memcpy(record + stored_size, kept.data(), kept.size());
    return verify_preferences(preferences);
}

static bool read_older_preferences(preferences_globals *preferences, int32_t tag_index, int32_t stored_size,
    int32_t stored_version, convert_preferences_proc convert)
{
    // Sized to the larger of the two layouts, so that copying a full current record cannot run
    // past the end. With 40 bytes stored and a size of 64, bytes 40 to 63 read as zero.
    std::vector<byte> stored(size_t(stored_size > preferences->size ? stored_size : preferences->size), 0);
    if (!tag_file_read(tag_index, 0, stored_size, stored.data())) return false;
    memset(preferences->data, 0, size_t(preferences->size));
    // An old record that fits is copied in and swapped by the current layout's codes, giving the
    // converter a native-order starting point. A larger one leaves the record zeroed, and the
    // converter must fill it from the stored bytes.
    if (preferences->size >= stored_size) {
        memcpy(preferences->data, stored.data(), size_t(preferences->size));
        swap_preferences(preferences);
    }
    if (!convert(preferences, stored.data(), stored_size, stored_version)) return false;
    return verify_preferences(preferences);
}

void *read_preferences_convert(preferences_globals *preferences, convert_preferences_proc convert)
{
    vassert(preferences->code==PREFERENCES_GLOBALS_VERSION_CODE, "%s preferences missing valid version code",
        preferences->name);
    vassert(preferences->byte_swapping_data, "%s preferences have no byte swapping data, genius.", preferences->name);
    vassert(!preferences->data, "%s preferences are already loaded.", preferences->name);
    // Repeats the asserted conditions as plain returns, so a second read hands back the record
    // already loaded without rereading the tag.
    if (preferences->code != PREFERENCES_GLOBALS_VERSION_CODE || !preferences->byte_swapping_data) return nullptr;
    if (preferences->data) return preferences->data;

    if (preferences->storage) {
        preferences->data = preferences->storage;
        memset(preferences->data, 0, size_t(preferences->size));
    } else {
        preferences->data = calloc(1, size_t(preferences->size));
        if (!preferences->data) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s preferences",
                (int)preferences->size, preferences->name);
            return nullptr;
        }
    }

    // Stays false for a missing tag, a bad length, a newer version, an older one without a
    // converter, and a failed read or check.
    bool loaded = false;
    int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(preferences->name));
    if (tag_index != NONE) {
        int32_t stored_version = tag_file_get_header_version(tag_index);
        int32_t stored_size = tag_file_get_header_data_size(tag_index);
        // The length comes from the file: a negative or absurd one is damage.
        if (stored_size < 0 || stored_size > MAXIMUM_STORED_PREFERENCES_SIZE) {
            loaded = false;
        } else if (stored_version == preferences->version_number) {
            loaded = read_current_preferences(preferences, tag_index, stored_size);
        } else if (stored_version < preferences->version_number && convert) {
            loaded = read_older_preferences(preferences, tag_index, stored_size, stored_version, convert);
        }
    }
    // Defaults clear the whole record first, so nothing of a partly read or rejected one survives.
    if (!loaded) default_preferences(preferences);
    return preferences->data;
}

void write_preferences(preferences_globals *preferences)
{
    if (!preferences->data) return;
    // The version is narrowed to 16 bits, so version_number must fit in them for a later read to
    // find it equal.
    int32_t tag_index = tag_file_new(PREFERENCES_GROUP_TAG, preferences->name, int16_t(preferences->version_number));
    bool written = tag_index != NONE
        && tag_file_write_byte_swapped(&tag_index, 0, preferences->size, 1, preferences->data,
            preferences->byte_swapping_data);
    if (!written) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write %s preferences", preferences->name);
    }
}

void free_preferences(preferences_globals *preferences)
{
    // Caller-supplied storage was not allocated here and must not be freed. Clearing data
    // afterwards lets the record be read again.
    if (preferences->data != preferences->storage) free(preferences->data);
    preferences->data = nullptr;
}

} // namespace vesk

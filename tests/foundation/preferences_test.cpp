// preferences_test.cpp: preference records read from their 'pref' tags: current, shorter, longer, older, newer and
// rejected records, and the big-endian record written back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/local_tag_writer.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/tag_system_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// A small kind: twelve bytes, version 3; a first field of -1 is rejected, and the check marks what it saw.
struct sample_record {
    int32_t first;
    int16_t second;
    int16_t checked; // set by the check
    int32_t last;
};
static_assert(sizeof(sample_record) == 12);
// The widths 4, 2, 2 and 4 follow the order of the fields and add up to the twelve bytes asserted
// above. A field that is added, moved or resized needs its code changed here as well, or the
// stored bytes would be swapped across field borders.
constexpr byte_swap_code sample_record_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _4byte, _end_bs_array};

// Leaves checked alone, so a 1 found there after a read comes from verify_sample and not from the
// defaults.
void default_sample(preferences_globals *preferences)
{
    auto *record = static_cast<sample_record *>(preferences->data);
    record->first = 100;
    record->second = 200;
    record->last = 300;
}

bool verify_sample(preferences_globals *preferences)
{
    auto *record = static_cast<sample_record *>(preferences->data);
    // The mark is set before the verdict, so a record that is about to be rejected carries it too.
    record->checked = 1;
    return record->first != -1;
}

// The older layout (version 2) held only the first field, as a 16-bit value.
int32_t converted_from_version = 0;
// Receives the stored bytes as they lie in the tag, still big-endian, and fills the record in host
// order. A false return makes the read fall back to the defaults. The last field is left
// untouched, so a test can see what the record held before the conversion.
bool convert_sample(preferences_globals *preferences, const void *stored, int32_t stored_size, int32_t stored_version)
{
    converted_from_version = stored_version;
    // Two bytes are read below, so shorter data is refused first.
    if (stored_size < 2) return false;
    const byte *bytes = static_cast<const byte *>(stored);
    auto *record = static_cast<sample_record *>(preferences->data);
    // The bytes 0x00 0x05 give 5. The cast to 16 bits keeps the sign: 0xFF 0xFE gives -2, not
    // 65534.
    record->first = int16_t((bytes[0] << 8) | bytes[1]);
    record->second = 7;
    return record->first != 0;
}

// Gives a new value per call, so a test can set storage on one kind without touching another.
// Version 3 is what the rows below are measured against: 2 is older and 4 is newer.
preferences_globals sample_kind()
{
    return {"sample prefs", int32_t(sizeof(sample_record)), 3, default_sample, verify_sample, sample_record_codes,
        PREFERENCES_GLOBALS_VERSION_CODE, nullptr, nullptr};
}

// Each pair is a value and its width in bytes, written from the high byte down: {22, 2} gives 0x00
// 0x16. Widths may go up to 4, since a fifth byte would shift a 32-bit value by 32.
std::vector<byte> big_endian(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    std::vector<byte> bytes;
    for (auto [value, width] : fields) {
        for (int i = width - 1; i >= 0; --i) bytes.push_back(byte(value >> (8 * i)));
    }
    return bytes;
}

class preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(test::open_tag_system_on_foundation_files());
    }
    void TearDown() override { tag_files_close(); }

    // Writes the data as given, with a version of the caller's choice, under the same name that
    // sample_kind uses; with another name the read would not find it.
    void store(int16_t version, const std::vector<byte> &data)
    {
        content_tag content = make_content_tag(PREFERENCES_GROUP_TAG, string_to_tag("sample prefs"), "sample prefs",
            data);
        content.version = version;
        ASSERT_NE(write_content_local_tag(content), NONE);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the tag files are
    // closed while the folder still exists.
    test::temporary_working_folder folder;
};

TEST_F(preferences, a_stored_record_is_read_converted_or_replaced_by_its_defaults)
{
    // The third value is 0 in storage, so the 1 expected in checked shows that the check ran on
    // the record after it was read.
    const std::vector<byte> whole = big_endian({{11, 4}, {22, 2}, {0, 2}, {33, 4}});
    std::vector<byte> longer = whole;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    struct read_case {
        const char *what;
        int16_t version; // NONE: no tag
        std::vector<byte> stored;
        bool with_converter;
        sample_record expected;
    };
    // The shorter row stores six bytes, first and second, and last keeps 300: the defaults lie
    // under the stored bytes. The converted row expects 0 in last, not 300, so a converter starts
    // from a cleared record. The last row stores 18 bytes for a record of 12; the converter takes
    // 9 from the first two and the rest leaves no trace.
    const read_case cases[] = {
        {"missing", NONE, {}, false, {100, 200, 1, 300}},
        {"current", 3, whole, false, {11, 22, 1, 33}},
        {"shorter: the missing end takes its defaults", 3, big_endian({{11, 4}, {22, 2}}), false, {11, 22, 1, 300}},
        {"longer: read to the record's size", 3, longer, false, {11, 22, 1, 33}},
        {"rejected by the check", 3, big_endian({{0xFFFFFFFF, 4}, {22, 2}, {0, 2}, {33, 4}}), false,
            {100, 200, 1, 300}},
        {"newer", 4, whole, true, {100, 200, 1, 300}},
        {"older without a converter", 2, whole, false, {100, 200, 1, 300}},
        {"older, converted", 2, big_endian({{5, 2}}), true, {5, 7, 1, 0}},
        {"older, the converter fails", 2, big_endian({{0, 2}}), true, {100, 200, 1, 300}},
        {"older and longer than the record: nothing copied", 2, big_endian({{9, 2}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}),
            true, {9, 7, 1, 0}},
    };
    for (const read_case &row : cases) {
        SCOPED_TRACE(row.what);
        if (row.version != NONE) store(row.version, row.stored);
        preferences_globals kind = sample_kind();
        auto *record = static_cast<sample_record *>(
            read_preferences_convert(&kind, row.with_converter ? convert_sample : nullptr));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record, kind.data);
        EXPECT_EQ(record->first, row.expected.first);
        EXPECT_EQ(record->second, row.expected.second);
        EXPECT_EQ(record->checked, row.expected.checked);
        EXPECT_EQ(record->last, row.expected.last);
        free_preferences(&kind);
        EXPECT_EQ(kind.data, nullptr);
        // The rows share one tag name, so a tag left by this row is deleted before the next row
        // stores its own. NONE is accepted, as there may be nothing to delete.
        int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("sample prefs"));
        if (tag_index != NONE) {
            ASSERT_TRUE(tag_file_delete(tag_index));
        }
    }
    // Holds what the last conversion was given: the stored version 2, not the kind's current 3.
    EXPECT_EQ(converted_from_version, 2);
}

TEST_F(preferences, a_written_record_is_big_endian_under_its_name_and_stays_in_host_order)
{
    preferences_globals kind = sample_kind();
    // Nothing has been stored yet in this test, so the record starts as its defaults 100, 200 and
    // 300 with checked set to 1.
    auto *record = static_cast<sample_record *>(read_preferences_convert(&kind, nullptr));
    ASSERT_NE(record, nullptr);
    // Four different bytes, so a missing swap would show as 0x04030201 on a little-endian host.
    record->first = 0x01020304;
    write_preferences(&kind);
    // Looked at after the write, because a swap done on the live record and not undone would show
    // here.
    EXPECT_EQ(record->first, 0x01020304);
    EXPECT_EQ(record->second, 200);

    int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("sample prefs"));
    ASSERT_NE(tag_index, NONE);
    EXPECT_STREQ(tag_file_name_get(tag_index), "sample prefs");
    EXPECT_EQ(tag_file_get_header_version(tag_index), 3);
    ASSERT_EQ(tag_file_get_header_data_size(tag_index), 12);
    std::vector<byte> stored(12);
    ASSERT_TRUE(tag_file_read(tag_index, 0, 12, stored.data()));
    // The bytes are 01 02 03 04, 00 C8, 00 01 and 00 00 01 2C; the mark left by the check is
    // stored along with the rest.
    EXPECT_EQ(stored, big_endian({{0x01020304, 4}, {200, 2}, {1, 2}, {300, 4}}));

    // A record kept in storage of its owner's reads back into that storage.
    sample_record owned = {};
    preferences_globals again = sample_kind();
    // Has to be set before the read, which then returns this address as the record.
    again.storage = &owned;
    EXPECT_EQ(read_preferences_convert(&again, nullptr), &owned);
    EXPECT_EQ(owned.first, 0x01020304);
    free_preferences(&again);
    free_preferences(&kind);
}

TEST_F(preferences, a_stored_length_beyond_any_record_is_damage)
{
    // One byte above the limit, under the current version, so the length alone decides. Had the
    // bytes been used, first would be 0x11111111 and not the default 100.
    store(3, std::vector<byte>(size_t(MAXIMUM_STORED_PREFERENCES_SIZE) + 1, 0x11));
    preferences_globals kind = sample_kind();
    auto *record = static_cast<sample_record *>(read_preferences_convert(&kind, convert_sample));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->first, 100);
    free_preferences(&kind);
}

} // namespace
} // namespace vesk

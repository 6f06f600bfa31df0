// small_band_records_test.cpp: the bands' run-time records read back damaged (counts past their arrays, states
// outside their sets) are set up again from the action's settings rather than trusted.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "small_band_fixture.h"

namespace vesk {
namespace {

using test::soldier_kind;

// Plants a block of 0x7f bytes as the stored record of one kind of band at a time, calls that
// kind's procedure once, then reads a single 16-bit value of the record back. The field is started
// afresh for each row, so no record or unit carries over to the next kind. A value other than the
// expected one means the procedure went on with the bytes it found.
class band_records : public test::small_band_fixture {};

TEST_F(band_records, a_record_whose_count_or_state_is_out_of_range_is_made_again)
{
    struct row {
        const char *kind;
        field_tag record;
        size_t size;
        size_t checked_offset; // the count (or state) read back
        // Five rows expect 2, the number of units in `band`; "surr" expects 0.
        int16_t expected;
    };
    const row rows[] = {
        {"mean", BAND_GLOBALS_FIELD_NAME, 656, 2, 2},
        {"girl", BAND_GLOBALS_FIELD_NAME, 1064, 26, 2},
        {"invi", BAND_GLOBALS_FIELD_NAME, 492, 36, 2},
        {"assa", BAND_GLOBALS_FIELD_NAME, 88, 26, 2},
        {"suic", BAND_GLOBALS_FIELD_NAME, 548, 32, 2},
        {"surr", SURROUND_GLOBALS_FIELD_NAME, 12, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.kind);
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)},
            {{0, 0, 4000, 4000}, {0, 0, 4300, 4000}, {0, 1, 9000, 4000}}));
        // Only the "invi" action names this third soldier, as the unit to search for.
        unit(slots[2])->extra_flags |= _monster_is_invisible_extra_flag;
        const std::vector<int16_t> band = {identifier_of(slots[0]), identifier_of(slots[1])};
        const int16_t action = make_action(strcmp(r.kind, "invi") == 0
                ? content_invisible_search_action(identifier_of(slots[2]), band)
                : content_small_band_action(test::name_of(r.kind), band));
        // Any aligned 16-bit field now reads 0x7f7f, 32639, far more than a band of two can hold.
        const std::vector<byte> damaged(r.size, 0x7f);
        // Stored before the procedure's first call, so that call finds a record already there.
        set_unique_map_action_parameter(action, r.record, _parameter_character, int16_t(r.size), damaged.data());
        start_pass();
        const action_proc_pointer proc = action_tag_to_action_proc(test::name_of(r.kind))->action_proc;
        EXPECT_EQ(proc(action), 0u);
        std::vector<byte> stored(r.size);
        ASSERT_TRUE(get_map_action_structure(action, r.record, int32_t(r.size), stored.data()));
        int16_t value;
        memcpy(&value, stored.data() + r.checked_offset, sizeof(value));
        EXPECT_EQ(value, r.expected);
    }
}

} // namespace
} // namespace vesk

// datum_arrays_test.cpp: the game's growable tables: growth, identifiers across maps, stored references, the registry.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/datum_arrays.h"
#include <sys/stat.h>

#include "content/content_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/tag_system_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Checks tables that grow from an initial maximum up to a capacity and live through map changes. A
// table is set up once with initialize_data, entered for each map with
// initialize_data_for_new_map, taken out with dispose_data_from_old_map and freed with
// dispose_data; test_table does the first two and the last. Records are found by slot index, and a
// stored reference adds the identifier so that a reused slot is noticed. Entering a map also puts
// the table into a shared registry, which the later tests inspect, save into a tag file and load
// back, comparing snapshots of the live tables.
struct test_datum {
    // Has to stay the first field: the test of damaged tables writes false identifiers at the very
    // start of a slot.
    int16_t identifier;
    int16_t value;
    int32_t other;
};

// A table set up for a map, disposed at the end of the test.
struct test_table {
    // Sets up its own copy of the declaration. The registry keeps the address of that copy, so a
    // test_table has to stay where it was built until it is destroyed.
    explicit test_table(datum_globals declaration) : data(declaration)
    {
        initialize_data(&data);
        initialize_data_for_new_map(&data);
    }
    // With the default capacity of 0 the table does not grow past maximum: a table of 2 drops the
    // third imported record.
    explicit test_table(uint16_t maximum, uint16_t capacity = 0, int16_t globals_size = 0, boolean use_muids = false)
        : test_table(
            datum_globals{"test", DATA_CAPACITY(maximum, capacity), sizeof(test_datum), globals_size, use_muids})
    {
    }
    ~test_table() { dispose_data(&data); }
    // Gives null for a free slot or NONE, so callers can check a slot without knowing whether it
    // is in use.
    test_datum *get(int32_t index) { return static_cast<test_datum *>(try_and_get_datum(&data, index)); }
    std::vector<int32_t> fill(int count)
    {
        // A full table adds NONE to the list and stores no value. The values start from 0 on each
        // call, so they equal the slot numbers only when the table was empty.
        std::vector<int32_t> indexes;
        for (int i = 0; i < count; ++i) {
            indexes.push_back(new_datum(&data));
            if (indexes.back() != NONE) get(indexes.back())->value = int16_t(i);
        }
        return indexes;
    }
    datum_globals data;
};

// Modules declare their tables as constants, set up before any code runs.
constexpr datum_globals declared_objects = claim_datum_table(_datum_table_object, 96, 0);
// Equal minimum and capacity mean that this table starts at its full size.
static_assert(declared_objects.capacity_info == DATA_CAPACITY(8192, 8192) && declared_objects.size == 96);
// A declaration has no memory yet, and its count of NONE marks a table that is not in a map, as
// after dispose_data_from_old_map.
static_assert(declared_objects.count == NONE && declared_objects.data == nullptr);

TEST(datum_arrays, the_1025th_local_projectile_grows_the_table_and_the_2049th_gives_none)
{
    test_table table(claim_datum_table(_datum_table_local_projectiles, sizeof(test_datum), 0));
    EXPECT_STREQ(table.data.name, "local projs");
    EXPECT_EQ(table.data.maximum_count, 1024);
    EXPECT_EQ(table.data.maximum_capacity, 2048);

    // These fit into the initial maximum, so no growth has happened yet.
    std::vector<int32_t> first = table.fill(1024);
    EXPECT_EQ(table.data.actual_capacity, 1024);
    // Slot 1024 is the first one beyond the initial maximum; the table grows to its capacity of
    // 2048 instead of refusing.
    int32_t grown = new_datum(&table.data);
    EXPECT_EQ(grown, 1024);
    EXPECT_EQ(table.data.maximum_count, 2048);
    EXPECT_EQ(table.data.actual_capacity, 2048);
    EXPECT_EQ(table.get(1023)->value, 1023) << "records keep their slots when the table grows";
    // 1024 + 1 + 1023 records fill the 2048 slots, and the next request has nowhere left to grow.
    table.fill(1023);
    EXPECT_EQ(new_datum(&table.data), NONE);
    EXPECT_EQ(table.data.total_count, 2048);

    // A grown table stays grown, and a new map hands out identifiers from the start again.
    dispose_data_from_old_map(&table.data);
    // Entering the next map empties the table without shrinking it.
    initialize_data_for_new_map(&table.data);
    EXPECT_EQ(table.data.maximum_count, 2048);
    EXPECT_EQ(table.data.count, 0);
    int32_t index = new_datum(&table.data);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(uint16_t(table.get(index)->identifier), 0x8000);
}

TEST(datum_arrays, growth_keeps_the_globals_block_and_the_muids)
{
    test_table table(2, 8, 12, true);
    // The text is exactly 12 characters, the size of the block, and is stored without a
    // terminator.
    std::memcpy(get_datum_globals(&table.data), "globals kept", 12);
    std::vector<int32_t> indexes = table.fill(2);
    MUID first = get_datum_muid(&table.data, indexes[0]);
    MUID second = get_datum_muid(&table.data, indexes[1]);
    EXPECT_NE(first, 0u);
    // MUIDs are handed out one after another, which the check after the growth builds on.
    EXPECT_EQ(second, first + 1);

    // Two records fill the initial maximum, so the first of these five makes the table grow to 8
    // and the seven records then use slots 0 to 6.
    std::vector<int32_t> more = table.fill(5);
    EXPECT_EQ(table.data.maximum_count, 8);
    EXPECT_EQ(std::memcmp(get_datum_globals(&table.data), "globals kept", 12), 0);
    EXPECT_EQ(get_datum_muid(&table.data, indexes[0]), first);
    EXPECT_EQ(get_datum_muid(&table.data, indexes[1]), second);
    // Five more records after the second one, so its number plus 5: growing does not skip or
    // restart the numbering.
    EXPECT_EQ(get_datum_muid(&table.data, more.back()), second + 5);
    EXPECT_EQ(get_datum_muid(&table.data, 7), 0u) << "a slot not yet used has no MUID";

    test::log_capture log;
    // A table with MUIDs refuses to be compressed, and reports it by an assertion.
    compress_data(&table.data);
    EXPECT_TRUE(log.contains("assert: !data->use_muids")) << log.text();
    EXPECT_EQ(table.data.count, 7);

    test_table plain(2);
    // A table declared with a globals size of 0 has no block, so the answer is null and the
    // request is logged.
    EXPECT_EQ(get_datum_globals(&plain.data), nullptr);
    EXPECT_TRUE(log.contains("test data has no globals, genius")) << log.text();
}

TEST(datum_arrays, identifiers_wrap_after_32768_records)
{
    test_table table(1);
    // The single slot is reused each time while the identifier goes up by one, from 0x8000 to
    // 0xFFFF.
    for (int32_t n = 0; n < 32768; ++n) {
        int32_t index = new_datum(&table.data);
        ASSERT_EQ(uint16_t(table.get(index)->identifier), 0x8000 + n);
        delete_datum(&table.data, index);
    }
    EXPECT_EQ(uint16_t(table.get(new_datum(&table.data))->identifier), 0x8000);
}

TEST(datum_arrays, a_stored_reference_to_a_reused_slot_fails)
{
    test_table table(4);
    int32_t index = table.fill(1)[0];
    // A stored reference is the slot and this identifier together; the slot alone would also match
    // a later record.
    int16_t identifier = table.get(index)->identifier;
    EXPECT_EQ(get_datum_by_identifier(&table.data, index, identifier), table.get(index));
    delete_datum(&table.data, index);
    EXPECT_EQ(get_datum_by_identifier(&table.data, index, identifier), nullptr);
    // The new record has to land in the same slot for the next check to mean anything: there only
    // the identifier differs.
    ASSERT_EQ(new_datum(&table.data), index);
    EXPECT_EQ(get_datum_by_identifier(&table.data, index, identifier), nullptr);
    EXPECT_NE(get_datum_by_identifier(&table.data, index, table.get(index)->identifier), nullptr);
    EXPECT_EQ(get_datum_by_identifier(&table.data, NONE, identifier), nullptr);

    {
        // NONE names no record and is no fault; -2 is.
        test::log_capture quiet;
        EXPECT_EQ(try_and_get_datum(&table.data, NONE), nullptr);
        EXPECT_EQ(quiet.text(), "");
        EXPECT_EQ(try_and_get_datum(&table.data, -2), nullptr);
        EXPECT_TRUE(quiet.contains("test_index #-2 not in [0,#4)")) << quiet.text();
    }
    test::log_capture log;
    // 4 is one past the last slot of a table of four, so this is reported, where NONE above was
    // accepted quietly.
    EXPECT_EQ(get_datum_by_identifier(&table.data, 4, identifier), nullptr);
    EXPECT_TRUE(log.contains("test_index #4 not in [0,#4)")) << log.text();
    // get_datum of a free slot complains and still gives the slot.
    EXPECT_EQ(get_datum(&table.data, 3), table.data.data + 3 * sizeof(test_datum));
    EXPECT_TRUE(log.contains("test_index #3 (")) << log.text();
    EXPECT_TRUE(log.contains("is unused")) << log.text();
}

TEST(datum_arrays, deleting_shrinks_the_count_only_from_the_end)
{
    struct delete_case {
        const char *what;
        std::vector<int> deleted;
        int16_t count;
        int16_t first_free;
    };
    // Deleting 3 and 4 leaves count at 6, because 5 is still in use; deleting 5 lowers it past the
    // free slots to 3. A hole at 2 leaves count at 6 and only moves the search point down.
    const delete_case cases[] = {
        {"the highest record, two free below it", {3, 4, 5}, 3, 3},
        {"a middle record", {2}, 6, 2},
        {"everything", {0, 1, 2, 3, 4, 5}, 0, 0},
    };
    for (const delete_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_table table(8);
        std::vector<int32_t> indexes = table.fill(6);
        // One at a time and in the listed order, since the count depends on which slots are
        // already free when the highest one goes.
        for (int slot : c.deleted) delete_datum(&table.data, indexes[slot]);
        EXPECT_EQ(table.data.count, c.count);
        EXPECT_EQ(table.data.first_free_index, c.first_free);
        EXPECT_EQ(table.data.total_count, int16_t(6 - c.deleted.size()));
    }

    test_table table(4);
    table.fill(2);
    // 9 is past the four slots and -1 is before them.
    delete_datum(&table.data, 9);
    delete_datum(&table.data, -1);
    EXPECT_EQ(table.data.total_count, 2) << "an index outside the table changes nothing";
    delete_datum(&table.data, 1);
    delete_datum(&table.data, 1);
    EXPECT_EQ(table.data.total_count, 1) << "a free slot is not deleted twice";
}

TEST(datum_arrays, an_identifier_already_in_use_is_replaced_by_the_next_one)
{
    test_table table(8);
    std::vector<int32_t> indexes = table.fill(2);
    // The first identifier of a new map is 0x8000, which the log message below prints as a signed
    // number, -32768.
    int16_t taken = table.get(indexes[0])->identifier;

    // An identifier that no other record holds is taken over as it is.
    set_datum_identifier(&table.data, indexes[1], int16_t(0x9123));
    EXPECT_EQ(uint16_t(table.get(indexes[1])->identifier), 0x9123);
    set_datum_identifier(&table.data, indexes[1], 0);
    EXPECT_EQ(uint16_t(table.get(indexes[1])->identifier), 0x9123) << "0 changes nothing";

    test::log_capture log;
    set_datum_identifier(&table.data, indexes[1], taken);
    // The record does not keep 0x9123 either: it gets a fresh identifier, which next_identifier
    // also holds after the call. The message names slot 0, the holder of the wanted one.
    EXPECT_EQ(table.get(indexes[1])->identifier, table.data.next_identifier);
    EXPECT_TRUE(log.contains("vpause: test index #0 already has identifier #" + std::to_string(taken))) << log.text();

    // Imported records keep their stored identifiers unless one is taken (or is no identifier at all).
    const test_datum stored[] = {{int16_t(0xA001), 10, 0}, {taken, 11, 0}, {0, 12, 0}};
    // Slots 0 and 1 are in use, so the three go to 2, 3 and 4. The first keeps 0xA001; the other
    // two get identifiers of their own but keep their values.
    import_data(&table.data, stored, 3);
    EXPECT_EQ(table.data.total_count, 5);
    EXPECT_EQ(uint16_t(table.get(2)->identifier), 0xA001);
    EXPECT_EQ(table.get(2)->value, 10);
    EXPECT_NE(table.get(3)->identifier, taken);
    EXPECT_EQ(table.get(3)->value, 11);
    ASSERT_NE(table.get(4), nullptr);
    EXPECT_NE(table.get(4)->identifier, 0);
    EXPECT_EQ(table.get(4)->value, 12);
}

TEST(datum_arrays, import_stops_at_a_full_table)
{
    test_table table(2);
    // The identifiers are free and valid, so the third record is dropped for lack of a slot alone.
    const test_datum stored[] = {{int16_t(0x8100), 1, 0}, {int16_t(0x8101), 2, 0}, {int16_t(0x8102), 3, 0}};
    import_data(&table.data, stored, 3);
    EXPECT_EQ(table.data.total_count, 2);
    EXPECT_EQ(table.get(1)->value, 2);
}

TEST(datum_arrays, compression_processing_checksums_and_resurrection)
{
    test_table table(8);
    std::vector<int32_t> indexes = table.fill(5);
    // Leaves slots 0, 2 and 4, so the walk below has to step over two holes.
    delete_datum(&table.data, indexes[1]);
    delete_datum(&table.data, indexes[3]);

    // The callback gets only an index and can capture nothing, so both the list and the table
    // reach it through statics.
    static std::vector<int32_t> visited;
    static datum_globals *processed;
    visited.clear();
    processed = &table.data;
    process_extant_data(&table.data, [](int32_t index) {
        visited.push_back(index);
        // Deletes the record being visited; the walk still has to reach the ones after it.
        delete_datum(processed, index);
    });
    EXPECT_EQ(visited, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(table.data.count, 0);

    // The table is empty again, so the new records take slots 0 to 5 with the values 0 to 5.
    indexes = table.fill(6);
    int16_t kept_identifier = table.get(indexes[4])->identifier;
    // The records 1, 4 and 5 remain and compress to slots 0, 1 and 2, which is why slot 1 then has
    // the value 4.
    for (int slot : {0, 2, 3}) delete_datum(&table.data, indexes[slot]);
    compress_data(&table.data);
    EXPECT_EQ(table.data.count, 3);
    EXPECT_EQ(table.data.total_count, 3);
    EXPECT_EQ(table.data.first_free_index, 3);
    EXPECT_EQ(table.get(1)->value, 4);
    EXPECT_EQ(table.get(1)->identifier, kept_identifier);
    EXPECT_EQ(table.get(3), nullptr);

    // The checksum covers the slots up to count, 3 * 8 = 24 bytes, and not the free slots behind
    // them.
    EXPECT_EQ(checksum_datum_array(&table.data), calculate_data_crc(table.data.data, 3 * sizeof(test_datum)));

    // The players' table keeps its records over a map change.
    delete_datum(&table.data, 0);
    dispose_data_from_old_map(&table.data);
    EXPECT_EQ(table.data.count, NONE);
    // Leaving the map set count to NONE but left the records in memory. Slot 0 was deleted, so the
    // two left are in 1 and 2, and the restored count of 3 reaches past the higher one.
    resurrect_data_from_old_map(&table.data);
    EXPECT_EQ(table.data.count, 3);
    EXPECT_EQ(table.get(2)->value, 5);
}

TEST(datum_arrays, an_adjusted_maximum_limits_this_map_and_later_ones)
{
    test_table table(8);
    dispose_data_from_old_map(&table.data);
    initialize_data_for_new_map_with_adjusted_maximum(&table.data, 3);
    // With the maximum lowered to 3, the fourth record gets NONE although the block was made for
    // 8.
    EXPECT_EQ(table.fill(4).back(), NONE);
    dispose_data_from_old_map(&table.data);
    initialize_data_for_new_map(&table.data);
    // The plain call for the next map does not bring back the declared 8.
    EXPECT_EQ(table.data.maximum_count, 3);

    test::log_capture log;
    dispose_data_from_old_map(&table.data);
    // 20 is more than the 8 slots of the declared minimum, so it is reported and the maximum
    // becomes 8.
    initialize_data_for_new_map_with_adjusted_maximum(&table.data, 20);
    EXPECT_TRUE(log.contains("adjusted_maximum <= DATA_CAPACITY_MIN(data->capacity_info)")) << log.text();
    EXPECT_EQ(table.data.maximum_count, 8) << "never more slots than the block holds";
}

TEST(datum_arrays, every_table_of_the_game_registers_for_a_map_in_order)
{
    // The registry will hold the addresses of these elements, so the vector is filled completely
    // before the first table is set up; growing it later would move them.
    std::vector<datum_globals> tables;
    for (int kind = 0; kind < NUMBER_OF_DATUM_TABLES; ++kind) {
        const datum_table_definition &row = datum_table_definitions[kind];
        tables.push_back(claim_datum_table(datum_table_kind(kind), row.record_size, row.globals_size));
    }
    // A loop of its own, finished before a table enters the map, because initialize_data empties
    // the registry.
    for (datum_globals &table : tables) initialize_data(&table);
    for (datum_globals &table : tables) initialize_data_for_new_map(&table);

    ASSERT_EQ(cached_datum_globals_count(), NUMBER_OF_DATUM_TABLES);
    for (int kind = 0; kind < NUMBER_OF_DATUM_TABLES; ++kind) {
        const datum_table_definition &row = datum_table_definitions[kind];
        datum_globals *table = get_cached_datum_globals(kind);
        SCOPED_TRACE(row.name);
        // The same object and not a copy, at the place given by the order in which the tables
        // entered the map.
        EXPECT_EQ(table, &tables[size_t(kind)]);
        EXPECT_STREQ(table->name, row.name);
        EXPECT_EQ(table->maximum_count, row.initial_maximum);
        EXPECT_EQ(table->maximum_capacity, row.capacity);
        EXPECT_EQ(table->size, row.record_size);
        EXPECT_EQ(table->globals != nullptr, row.globals_size > 0);
        EXPECT_FALSE(table->use_muids);
        // Each table can really be used: its first record goes to slot 0.
        EXPECT_EQ(new_datum(table), 0);
    }
    // The valid places end at the count minus one; the next gives null.
    EXPECT_EQ(get_cached_datum_globals(NUMBER_OF_DATUM_TABLES), nullptr);

    // Leaving a map takes a table out; the rest move down.
    dispose_data_from_old_map(&tables[0]);
    EXPECT_EQ(cached_datum_globals_count(), NUMBER_OF_DATUM_TABLES - 1);
    EXPECT_EQ(get_cached_datum_globals(0), &tables[1]);
    delete_all_data(&tables[1]);
    // Deleting all records of a table moves it to the end of the registry: it was at place 0 and
    // is now at the last of the remaining places.
    EXPECT_EQ(get_cached_datum_globals(NUMBER_OF_DATUM_TABLES - 2), &tables[1]);
    EXPECT_EQ(tables[1].total_count, 0);

    // At most 32 tables: a 33rd is reported and not entered.
    std::vector<datum_globals> extra(MAXIMUM_NUMBER_OF_CACHED_GLOBALS - NUMBER_OF_DATUM_TABLES + 2,
        datum_globals{"extra", DATA_CAPACITY(1, 1), sizeof(test_datum), 0, false});
    // Setting up a table at start empties the registry, so all are set up before any map begins.
    for (datum_globals &table : tables) dispose_data_from_old_map(&table);
    for (datum_globals &table : extra) initialize_data(&table);
    // The game's tables enter first, leaving room for all but two of the extra ones, which number
    // two more than the free places.
    for (datum_globals &table : tables) initialize_data_for_new_map(&table);
    test::log_capture log;
    for (datum_globals &table : extra) initialize_data_for_new_map(&table);
    EXPECT_EQ(cached_datum_globals_count(), MAXIMUM_NUMBER_OF_CACHED_GLOBALS);
    EXPECT_TRUE(log.contains("cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_GLOBALS")) << log.text();

    // The registry holds addresses into both vectors, so all tables are taken out before the
    // vectors go away.
    for (datum_globals &table : extra) dispose_data(&table);
    for (datum_globals &table : tables) dispose_data(&table);
    EXPECT_EQ(cached_datum_globals_count(), 0);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// An independent copy of what a load could change in a table: slots, globals and counters. It
// stays valid when the table itself is altered.
struct cached_table_snapshot {
    std::vector<byte> slots;
    std::vector<byte> globals;
    int16_t count, total_count, first_free_index, next_identifier;
};

cached_table_snapshot snapshot(const datum_globals &data)
{
    cached_table_snapshot s;
    // Covers the slots up to maximum_count, free ones included, so a change in an unused slot
    // shows as well.
    s.slots.assign(data.data, data.data + data.maximum_count * data.size);
    // A table without globals has a null pointer here, so the copy stays empty.
    if (data.globals_size > 0) {
        const byte *globals = static_cast<const byte *>(data.globals);
        s.globals.assign(globals, globals + data.globals_size);
    }
    s.count = data.count;
    s.total_count = data.total_count;
    s.first_free_index = data.first_free_index;
    s.next_identifier = data.next_identifier;
    return s;
}

// Uses EXPECT, so one call reports each part that differs and the test goes on to its cleanup.
void expect_same(const cached_table_snapshot &a, const cached_table_snapshot &b)
{
    EXPECT_EQ(a.slots, b.slots);
    EXPECT_EQ(a.globals, b.globals);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.total_count, b.total_count);
    EXPECT_EQ(a.first_free_index, b.first_free_index);
    EXPECT_EQ(a.next_identifier, b.next_identifier);
}

TEST(datum_arrays, every_registered_table_is_saved_into_a_tag_and_read_back)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(test::open_tag_system_on_foundation_files());

    datum_globals alpha{"alpha", DATA_CAPACITY(4, 4), sizeof(test_datum), 0, false};
    datum_globals beta{"beta", DATA_CAPACITY(8, 8), sizeof(test_datum), 16, false};
    initialize_data(&alpha);
    initialize_data(&beta);
    // The tables are entered as alpha, then beta, and both must still be in the registry when the
    // cache is saved and loaded.
    initialize_data_for_new_map(&alpha);
    initialize_data_for_new_map(&beta);
    for (int i = 0; i < 3; ++i)
        static_cast<test_datum *>(get_datum(&alpha, new_datum(&alpha)))->value = int16_t(10 + i);
    // Leaves a hole between slots 0 and 2, which has to come back as a hole and not closed up.
    delete_datum(&alpha, 1);
    for (int i = 0; i < 5; ++i) static_cast<test_datum *>(get_datum(&beta, new_datum(&beta)))->value = int16_t(20 + i);
    memset(get_datum_globals(&beta), 0x5A, 16);
    // Taken before the save, as the state the load has to bring back.
    const cached_table_snapshot saved_alpha = snapshot(alpha), saved_beta = snapshot(beta);

    int32_t cache = tag_file_new(SAVED_GAME_GROUP_TAG, "datum cache", 1);
    ASSERT_NE(cache, NONE);
    // Anything but 0 serves: it shows that both calls honour the offset, and the last check reads
    // from 0 to miss the data.
    const int32_t offset = 100;
    ASSERT_TRUE(save_cached_data(cache, offset));
    // Each table is a 64-byte control record, its slots up to the maximum and its globals: 100 +
    // 128 + 4 * 8 + 8 * 8 + 16 = 340 bytes. Free slots are stored too.
    EXPECT_EQ(tag_file_get_header_data_size(cache),
        offset + 2 * 64 + 4 * int32_t(sizeof(test_datum)) + 8 * int32_t(sizeof(test_datum)) + 16);

    // These changes empty alpha, add a record to beta and clear its globals, so a load that left
    // something out would show in the comparison.
    delete_datum(&alpha, 0);
    delete_datum(&alpha, 2);
    new_datum(&beta);
    memset(get_datum_globals(&beta), 0, 16);
    ASSERT_TRUE(load_cached_data(cache, offset));
    expect_same(snapshot(alpha), saved_alpha);
    expect_same(snapshot(beta), saved_beta);
    // The third record of alpha was given 10 + 2; it had been deleted and is back in its slot.
    EXPECT_EQ(static_cast<test_datum *>(try_and_get_datum(&alpha, 2))->value, 12);

    // Read from the wrong place, the first control record names no registered table: nothing is taken from it.
    test::log_capture log;
    EXPECT_FALSE(load_cached_data(cache, 0));
    EXPECT_TRUE(log.contains("does not match")) << log.text();
    // The failed load left an error behind, which is collected here.
    EXPECT_TRUE(handle_error());
    expect_same(snapshot(alpha), saved_alpha);

    dispose_data(&beta);
    dispose_data(&alpha);
    tag_files_close();
}


// A stored table whose counters its slots do not bear out is refused whole, and the live table stays as it was.
TEST(datum_arrays, a_stored_table_with_counters_its_slots_do_not_bear_out_is_refused)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(test::open_tag_system_on_foundation_files());

    datum_globals table{"gamma", DATA_CAPACITY(4, 4), sizeof(test_datum), 0, false};
    initialize_data(&table);
    initialize_data_for_new_map(&table);
    // Fills slots 0 to 2 of four. The damages below are measured against this state: count and
    // total count 3, and slot 3 free.
    for (int i = 0; i < 3; ++i) static_cast<test_datum *>(get_datum(&table, new_datum(&table)))->value = int16_t(i);
    int32_t cache = tag_file_new(SAVED_GAME_GROUP_TAG, "datum cache", 1);
    ASSERT_NE(cache, NONE);
    ASSERT_TRUE(save_cached_data(cache, 0));
    // The live table now differs from the stored one, so a load that took over even a part of the
    // stored data would show against the snapshot.
    delete_datum(&table, 2);
    const cached_table_snapshot live = snapshot(table);

    // The table was saved at offset 0, so its slots start right behind the header.
    const int32_t first_slot = int32_t(sizeof(datum_globals_header));
    // Each row replaces one 16-bit field in the file. For example, count 4 claims the free slot 3
    // and count 2 leaves out slot 2, while 0x9000 at the start of slot 3 makes a free slot look
    // used behind a count of 3.
    const struct {
        const char *what;
        size_t offset;
        int16_t value;
    } damages[] = {
        {"next identifier 0", offsetof(datum_globals_header, next_identifier), 0},
        {"next identifier below 0x8000", offsetof(datum_globals_header, next_identifier), 0x7FFF},
        {"count past the highest slot in use", offsetof(datum_globals_header, count), 4},
        {"count short of a slot in use", offsetof(datum_globals_header, count), 2},
        {"total count not the slots in use", offsetof(datum_globals_header, total_count), 2},
        {"first free index above a free slot", offsetof(datum_globals_header, first_free_index), 4},
        {"a live identifier below 0x8000", size_t(first_slot) + sizeof(test_datum), 0x1234},
        {"a slot in use past count", size_t(first_slot) + 3 * sizeof(test_datum), int16_t(0x9000)},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.what);
        byte original[2];
        // Kept as the raw file bytes, so that writing them back needs no swapping.
        ASSERT_TRUE(tag_file_read(cache, int32_t(damage.offset), 2, original));
        // The file holds its numbers high byte first: 0x7FFF is written as 7F, FF.
        byte big_endian[2] = {byte(uint16_t(damage.value) >> 8), byte(damage.value)};
        ASSERT_TRUE(tag_file_write(&cache, int32_t(damage.offset), 2, big_endian));
        test::log_capture log;
        EXPECT_FALSE(load_cached_data(cache, 0));
        EXPECT_TRUE(log.contains("Data Corrupted")) << log.text();
        // Collects the error of this round, so that it is not still pending in the next.
        EXPECT_TRUE(handle_error());
        expect_same(snapshot(table), live);
        // Puts the field back, so that each round tests one damage alone and the last load finds
        // an intact table.
        ASSERT_TRUE(tag_file_write(&cache, int32_t(damage.offset), 2, original));
    }
    ASSERT_TRUE(load_cached_data(cache, 0)) << "the undamaged table still loads";
    // The live table had two records after the delete; the third comes from the file.
    EXPECT_EQ(table.count, 3);

    dispose_data(&table);
    tag_files_close();
}

} // namespace
} // namespace vesk

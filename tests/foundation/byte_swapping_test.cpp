// byte_swapping_test.cpp: the code-table interpreter, the swapping calls, and every code table the program defines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/data_encoding.h"
#include "foundation/datum_arrays.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_file_records.h"
#include "game/new_game_data.h"
#include "graphics/shape_file.h"
#include "shell/screen_preferences.h"
#include "support/log_capture.h"
#include "world/markers.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using bytes = std::vector<byte>;

// Byte i holds i modulo 256, so a misplaced byte shows up as a wrong number. Runs longer than 256
// bytes repeat the pattern.
bytes counting_bytes(size_t count)
{
    bytes result(count);
    std::iota(result.begin(), result.end(), byte(0));
    return result;
}

// Tables the program defines are checked when compiled; a broken one must not pass that check.
constexpr byte_swap_code table_without_end[] = {_begin_bs_array, 1, _2byte};
// -3 is neither a field, a skip nor an array mark, so measuring has to fail even though the table
// is properly closed.
constexpr byte_swap_code table_with_bad_code[] = {_begin_bs_array, 1, _2byte, -3, _end_bs_array};
// The array closes before _4byte, so a code is left over once the walk has ended.
constexpr byte_swap_code table_with_spare_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array, _4byte};
// One 16-bit and one 32-bit field cover 2 + 4 = 6 bytes, which makes 6 the single size this table
// may be declared with.
constexpr byte_swap_code table_of_six_bytes[] = {_begin_bs_array, 1, _2byte, _4byte, _end_bs_array};
// byte_swap_codes_measure takes the table and the size claimed for its record. The first three
// tables are malformed; the last is sound and fails only when the claimed size is wrong, 4 instead
// of 6.
static_assert(!byte_swap_codes_measure(table_without_end, 2));
static_assert(!byte_swap_codes_measure(table_with_bad_code, 2));
static_assert(!byte_swap_codes_measure(table_with_spare_codes, 2));
static_assert(!byte_swap_codes_measure(table_of_six_bytes, 4));
static_assert(byte_swap_codes_measure(table_of_six_bytes, 6));

// One table written as plain numbers: -100 opens an array and is followed by its repeat count,
// -101 closes it, -2 and -4 are fields to reverse, and a positive code skips that many bytes.
struct interpreter_case {
    const char *what;
    std::vector<byte_swap_code> codes;
    // Bytes covered by the whole outer array, repeats included: {-100, 2, -2, 1, -101} covers (2 +
    // 1) * 2 = 6. For a table that stops at an invalid code it is the bytes covered before that
    // code.
    int32_t measured;
    bytes expected;     // the first bytes of a counting record after one conversion
    const char *logged; // an assertion the table must raise, or null
};

TEST(byte_swap_interpreter, converts_and_measures_every_kind_of_table)
{
    // In the nested case the sum is 4 + 3 * 2 + 2 = 12. An inner count of 0 must still step over
    // the inner codes to their end mark, or the -2 after it would not be reached and the size
    // would not be 4.
    const interpreter_case cases[] = {
        {"a 16-bit and a 32-bit field", {-100, 1, -2, -4, -101}, 6, {1, 0, 5, 4, 3, 2}, nullptr},
        {"skips leave bytes alone", {-100, 1, 3, -2, 1, -101}, 6, {0, 1, 2, 4, 3, 5}, nullptr},
        {"a nested array of three 16-bit fields", {-100, 1, -4, -100, 3, -2, -101, 2, -101}, 12,
            {3, 2, 1, 0, 5, 4, 7, 6, 9, 8, 10, 11}, nullptr},
        {"an outer count repeats the body", {-100, 2, -2, 1, -101}, 6, {1, 0, 2, 4, 3, 5}, nullptr},
        {"arrays nest to any depth", {-100, 1, -100, 2, -100, 2, -2, -101, -101, -101}, 8, {1, 0, 3, 2, 5, 4, 7, 6},
            nullptr},
        {"an empty inner array covers nothing", {-100, 1, -2, -100, 0, -4, -101, -2, -101}, 4, {1, 0, 3, 2}, nullptr},
        {"an empty table converts nothing", {-100, 0, -4, -101}, 0, {0, 1, 2, 3}, nullptr},
        {"the monolithic file header", {-100, 1, -2, -2, 32, 64, -2, -2, -4, -4, -4, -4, 4, -4, -101}, 128,
            {1, 0, 3, 2, 4, 5}, nullptr},
        {"the entry point record", {-100, 1, -4, 8, -4, 32, 64, -101}, 112, {3, 2, 1, 0, 4, 5}, nullptr},
        {"an invalid code stops the record", {-100, 1, -2, -3, -2, -101}, 2, {1, 0, 2, 3, 4, 5}, "invalid code #-3"},
        {"code 0 is invalid", {-100, 1, 0, -2, -101}, 0, {0, 1, 2, 3}, "invalid code #0"},
        {"a bad start is reported and walked as a start", {7, 1, -2, -101}, 2, {1, 0, 2}, "has bad start #7"},
        {"a negative count converts nothing", {-100, -1, -2, -101}, 0, {0, 1, 2}, "has invalid array size #-1"},
    };
    for (const interpreter_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Opened before measuring and converting, so a message raised by either call counts for
        // this case, and messages of earlier cases do not.
        test::log_capture log;
        // Longer than the largest table here, which covers 128 bytes, so that every case leaves a
        // tail in which stray writes can be seen.
        bytes record = counting_bytes(200);
        EXPECT_EQ(get_byte_swap_struct_size(c.codes.data()), c.measured);
        // A single record with the whole buffer as its stride. The stride may exceed what the
        // table covers; the surplus must stay as it was.
        byte_swap_data("case", record.data(), int32_t(record.size()), 1, c.codes.data());
        EXPECT_EQ(bytes(record.begin(), record.begin() + c.expected.size()), c.expected);
        bytes untouched = counting_bytes(200);
        // The tail starts after the longer of the two lengths. The file header case lists 6 bytes
        // but covers 128, so comparing from 6 would meet converted fields; the empty table covers
        // 0 but lists 4 bytes.
        size_t checked = std::max<size_t>(size_t(c.measured), c.expected.size());
        EXPECT_TRUE(std::equal(record.begin() + checked, record.end(), untouched.begin() + checked));
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << "log: " << log.text();
        } else {
            // A sound table must convert without writing anything to the log, empty arrays
            // included.
            EXPECT_EQ(log.text(), "");
        }
    }
}

// The table covers 2 bytes and the stride is 4, so bytes 2 and 3 of each record are a gap: records
// start at 0, 4 and 8, and only their first two bytes trade places.
TEST(byte_swap_interpreter, walks_records_by_their_stride_and_leaves_null_data_alone)
{
    const byte_swap_code codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
    bytes records = counting_bytes(12);
    byte_swap_data("stride", records.data(), 4, 3, codes);
    EXPECT_EQ(records, (bytes{1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11}));

    test::log_capture log;
    // Null data with a sound table is accepted silently, whereas a null table is an error that
    // must be reported. Both calls share one capture, so the empty log has to be checked before
    // the second call.
    byte_swap_data("null", nullptr, 4, 3, codes);
    EXPECT_EQ(log.text(), "");
    byte_swap_data("no codes", records.data(), 4, 3, nullptr);
    EXPECT_TRUE(log.contains("assert: codes")) << log.text();
}

// Destination and source overlap by 6 bytes. Bytes 0 to 7 must first arrive whole at offset 2 and
// only then be reversed in fours, giving 3 2 1 0 and 7 6 5 4. Copying forward byte by byte would
// overwrite source bytes before they were read.
TEST(byte_swap_interpreter, move_copies_overlapping_records_then_converts_the_copies)
{
    const byte_swap_code codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
    bytes buffer = counting_bytes(12);
    byte_swap_move("move", buffer.data() + 2, buffer.data(), 4, 2, codes);
    EXPECT_EQ(buffer, (bytes{0, 1, 3, 2, 1, 0, 7, 6, 5, 4, 10, 11}));
}

TEST(byte_swap_memory, converts_runs_with_and_without_a_table)
{
    struct memory_case {
        int32_t count;
        byte_swap_code code;
    };
    // The counts sit on both sides of 32767, the largest signed 16-bit number, so a run must not
    // depend on its count fitting in 16 bits.
    const memory_case cases[] = {{1, _2byte}, {32767, _2byte}, {32768, _2byte}, {3, _4byte}, {32767, _4byte},
        {40000, _4byte}};
    for (const memory_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " values of code " << c.code);
        // Field codes are the negated width of the field: _2byte gives 2 and _4byte gives 4.
        int32_t width = -c.code;
        // The extra byte lies just past the run and is not reversed in the expected copy, so a
        // conversion that goes one byte too far is caught.
        bytes values = counting_bytes(size_t(c.count) * width + 1);
        bytes expected = values;
        for (int32_t i = 0; i < c.count; ++i)
            std::reverse(expected.begin() + i * width, expected.begin() + (i + 1) * width);
        byte_swap_memory("run", values.data(), c.count, c.code);
        EXPECT_EQ(values, expected);
    }

    test::log_capture log;
    bytes values = counting_bytes(8);
    // The buffer holds 8 bytes while the counts are 5000 and 40000, so both calls must refuse the
    // code before touching the data. The log is read once after both, which shows that both
    // messages appeared but not which call wrote which.
    byte_swap_memory("bad", values.data(), 40000 / 8, _byte);
    byte_swap_memory("bad", values.data(), 40000, _byte);
    EXPECT_TRUE(log.contains("code==_2byte || code==_4byte")) << log.text();
    EXPECT_TRUE(log.contains("halt\n")) << log.text();
    EXPECT_EQ(values, counting_bytes(8));
}

// Every stored or sent record defined here so far, with a sample in host order and the same sample
// as it must appear on disk or on the wire.
struct program_table_case {
    // Points at a definition that belongs to the program; the case does not own it, so it must
    // outlive the list.
    const byte_swap_definition *definition;
    // Host order is little-endian in these samples: 0x1234 lies in memory as 34 12 and in the
    // image as 12 34.
    bytes host_record;
    bytes big_endian_image;
};

// Copies the object as it lies in memory, padding included, so T must be trivially copyable and
// the caller should start from a zeroed record.
template <typename T> bytes record_bytes(const T &record)
{
    bytes result(sizeof(T));
    memcpy(result.data(), &record, sizeof(T));
    return result;
}

// To cover another record, push its definition, a sample and an image typed out by hand. An image
// computed with the swapping calls would only compare the code with itself.
std::vector<program_table_case> program_tables()
{
    std::vector<program_table_case> tables;

    encoded_array_header header = {0x1234};
    tables.push_back({&encoded_array_header_definition, record_bytes(header), {0x12, 0x34}});

    // Zeroed first, so that the rest of the name and any field not set below have known bytes in
    // the image.
    datum_globals_header control{};
    strlcpy(control.name, "local projs", sizeof(control.name));
    // The two capacities share one 32-bit field, the second in the high half: 2048 is 0x0800 and
    // 1024 is 0x0400, so the image holds 08 00 04 00.
    control.capacity_info = DATA_CAPACITY(1024, 2048);
    control.size = 88;
    control.globals_size = 4;
    control.use_muids = true;
    control.maximum_count = 2048;
    control.maximum_capacity = 2048;
    // Every byte of this value and of the next two fields is different, so a field swapped at the
    // wrong width or offset cannot match the image by chance.
    control.actual_capacity = 0x01020304;
    control.first_free_index = 0x0506;
    control.count = 0x0708;
    // Negative and high-bit values show that the sign bit moves with its byte: -2 becomes FF FE,
    // and 0x8001 becomes 80 01.
    control.total_count = -2;
    control.next_identifier = int16_t(0x8001);
    control.data = 0xA1A2A3A4;
    control.globals = 0xB1B2B3B4;
    control.muids = 0xC1C2C3C4;
    bytes image = {'l', 'o', 'c', 'a', 'l', ' ', 'p', 'r', 'o', 'j', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0x04,
        0x00, 0x00, 88, 0x00, 4, 0, 0, 0, 1, 0, 0, 0x08, 0x00, 0, 0, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07, 0x08, 0xFF, 0xFE, 0x80, 0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4, 0xC1, 0xC2, 0xC3, 0xC4};
    tables.push_back({&datum_globals_header_definition, record_bytes(control), image});

    return tables;
}

// Reversing a field's bytes is its own inverse, so the same call serves for reading and writing.
// The first pass must give the stored image and the second must restore the host record.
TEST(program_byte_swap_tables, measure_their_records_and_convert_to_the_stored_image_and_back)
{
    for (const program_table_case &c : program_tables()) {
        const byte_swap_definition &definition = *c.definition;
        SCOPED_TRACE(definition.name);
        test::log_capture log;
        EXPECT_EQ(definition.signature, 0u);
        EXPECT_EQ(get_byte_swap_struct_size(definition.codes), definition.size);
        // These stop the test instead of going on, because the conversions below touch
        // definition.size bytes and would run past a shorter sample.
        ASSERT_EQ(c.host_record.size(), size_t(definition.size));
        ASSERT_EQ(c.big_endian_image.size(), size_t(definition.size));

        bytes record = c.host_record;
        byte_swap_data(definition.name, record.data(), definition.size, 1, definition.codes);
        EXPECT_EQ(record, c.big_endian_image);
        byte_swap_data(definition.name, record.data(), definition.size, 1, definition.codes);
        EXPECT_EQ(record, c.host_record);

        // Twice over an arbitrary pattern gives it back too, whatever the fields hold.
        bytes pattern = counting_bytes(size_t(definition.size));
        // A round trip alone would also pass if nothing were converted; the comparison with the
        // image above rules that out, while this pattern gives every field a nonzero byte.
        bytes swapped = pattern;
        byte_swap_data(definition.name, swapped.data(), definition.size, 1, definition.codes);
        byte_swap_data(definition.name, swapped.data(), definition.size, 1, definition.codes);
        EXPECT_EQ(swapped, pattern);
        EXPECT_EQ(log.text(), "");
    }
}


// ---- compiled plans against the interpreter

// Converts records with both forms and requires the same bytes and the same log.
void expect_plan_equals_interpreter(const std::vector<byte_swap_code> &codes, int32_t stride, int32_t count,
    const char *what)
{
    SCOPED_TRACE(what);
    // With a stride one byte shorter than the table, the last record reaches past stride * count.
    // The 8 extra bytes keep that inside the buffer and let the comparison see it.
    bytes by_plan = counting_bytes(size_t(stride) * size_t(count) + 8);
    bytes by_interpreter = by_plan;
    test::log_capture plan_log;
    byte_swap_data("equivalence", by_plan.data(), stride, count, codes.data());
    // The text is taken before the second capture opens, so nothing the interpreter logs can end
    // up in it.
    std::string plan_text = plan_log.text();
    test::log_capture interpreter_log;
    byte_swap_data_interpreted("equivalence", by_interpreter.data(), stride, count, codes.data());
    EXPECT_EQ(by_plan, by_interpreter);
    EXPECT_EQ(plan_text, interpreter_log.text());
}

// A random sound table: fields, skips and nested arrays (some empty), at most a few levels deep.
void append_random_body(std::mt19937 &random, std::vector<byte_swap_code> &codes, int depth)
{
    // At least one entry, so a body is never empty; an array that covers nothing comes from a
    // count of 0 instead.
    int fields = int(random() % 6) + 1;
    for (int i = 0; i < fields; ++i) {
        // The fifth choice, a nested array, is offered only below depth 3. The outer body starts
        // at depth 1, so at most two further levels open and the recursion ends.
        switch (random() % (depth < 3 ? 5 : 4)) {
        case 0: codes.push_back(_2byte); break;
        case 1: codes.push_back(_4byte); break;
        case 2: codes.push_back(byte_swap_code(random() % 5 + 1)); break;
        case 3: codes.push_back(random() % 2 ? _2byte : _4byte); break;
        default:
            codes.push_back(_begin_bs_array);
            // Counts run from 0 to 3, and 0 gives an array whose codes must be passed over without
            // converting anything.
            codes.push_back(byte_swap_code(random() % 4));
            append_random_body(random, codes, depth + 1);
            codes.push_back(_end_bs_array);
        }
    }
}

TEST(byte_swap_plan, converts_exactly_as_the_interpreter)
{
    // The fixed seed yields the same tables on each run, so a failing trial can be repeated.
    std::mt19937 random(1226);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<byte_swap_code> codes = {_begin_bs_array, byte_swap_code(random() % 3 + 1)};
        append_random_body(random, codes, 1);
        codes.push_back(_end_bs_array);
        // The stride is taken from this size: 6 bytes give strides from 5 to 9. A table made only
        // of empty arrays measures 0, and the lower bound of 1 keeps its stride positive.
        int32_t measured = get_byte_swap_struct_size(codes.data());
        // Strides longer than, equal to and (with overlapping records) shorter than the table.
        int32_t stride = std::max<int32_t>(1, measured + int32_t(random() % 5) - 1);
        // Between 0 and 5 records, so a call with nothing to convert is covered too.
        expect_plan_equals_interpreter(codes, stride, int32_t(random() % 6), "random table");
    }

    // Unsound tables and tables too long for a plan go to the interpreter, which reports them.
    std::vector<byte_swap_code> alternating = {_begin_bs_array, 1, _begin_bs_array, 100, _2byte, 1, _4byte,
        _end_bs_array, _end_bs_array};
    const std::vector<std::vector<byte_swap_code>> edges = {
        {-100, 1, -2, -3, -2, -101},
        {-100, 1, 0, -2, -101},
        {7, 1, -2, -101},
        {-100, -1, -2, -101},
        {-100, 1, -4, -100, -1, -2, -101, -101},
        {-100, 0, -4, -101},
        {-100, 1, -4, -100, 0, -2, -101, -2, -101},
    };
    for (const auto &codes : edges) expect_plan_equals_interpreter(codes, 16, 3, "edge table");
    // The inner body covers 2 + 1 + 4 = 7 bytes, and 100 repeats make the stride of 700. Fields of
    // two widths alternate with skips between them, so neighbours cannot be merged into longer
    // runs.
    expect_plan_equals_interpreter(alternating, 700, 3, "more runs than a plan holds");
    // 32767 fields of 2 bytes fill the 65534-byte stride exactly, so the second record follows
    // with no gap.
    expect_plan_equals_interpreter({-100, 32767, -2, -101}, 65534, 2, "the longest single run");
    // The comparison above passes whichever way the table was converted, so the refusal to build a
    // plan has to be checked on its own.
    EXPECT_FALSE(compile_byte_swap_plan(alternating.data(), int32_t(alternating.size())).valid);
}

// The table is a template argument, not a parameter, because its plan is looked up by type at
// compile time. Only tables with static storage can be passed.
template <const auto &codes> void expect_program_plan_equals_interpreter(const char *what)
{
    SCOPED_TRACE(what);
    const byte_swap_plan &plan = byte_swap_plan_of<codes>;
    int32_t size = get_byte_swap_struct_size(codes);
    if (plan.valid) { // a table with more runs than a plan holds is interpreted
        EXPECT_EQ(plan.size, size);
    }
    bytes by_plan = counting_bytes(size_t(size) * 5);
    bytes by_interpreter = by_plan;
    bytes unrolled = by_plan;
    // This overload takes the plan and the codes it was made from; the codes are still needed when
    // the plan is not valid.
    byte_swap_data(what, by_plan.data(), size, 5, plan, codes);
    byte_swap_data_interpreted(what, by_interpreter.data(), size, 5, codes);
    EXPECT_EQ(by_plan, by_interpreter);
    // Decided at compile time, so byte_swap_records is not instantiated for a table without a
    // valid plan.
    if constexpr (byte_swap_plan_of<codes>.valid) {
        byte_swap_records<codes>(unrolled.data(), size, 5);
        EXPECT_EQ(unrolled, by_interpreter);
    }
}

// Nothing gathers the tables automatically: a new one is compared only once it has its own line
// here.
TEST(byte_swap_plan, every_program_table_compiles_to_a_plan_that_converts_as_the_interpreter)
{
    expect_program_plan_equals_interpreter<tag_header_byte_swapping_codes>("tag header");
    expect_program_plan_equals_interpreter<tag_file_header_byte_swapping_codes>("tag file header");
    expect_program_plan_equals_interpreter<tag_file_entry_point_byte_swapping_codes>("entry point");
    expect_program_plan_equals_interpreter<datum_globals_header_codes>("datum globals header");
    expect_program_plan_equals_interpreter<encoded_array_header_codes>("encoded array header");
    expect_program_plan_equals_interpreter<encoded_plugin_header_codes>("encoded plugin header");
    expect_program_plan_equals_interpreter<encoded_plugin_data_codes>("encoded plugin data");
    expect_program_plan_equals_interpreter<game_preferences_data_codes>("game preferences");
    expect_program_plan_equals_interpreter<preload_data_byte_swapping_data>("preload data");
    expect_program_plan_equals_interpreter<bitmap_preload_data_byte_swapping_data>("bitmap preload data");
    expect_program_plan_equals_interpreter<stored_preload_definition_byte_swapping_data>("preload definition");
    expect_program_plan_equals_interpreter<collection_reference_byte_swapping_data>("collection reference");
    expect_program_plan_equals_interpreter<player_appearance_data_codes>("player appearance");
    expect_program_plan_equals_interpreter<new_player_data_codes>("new player data");
    expect_program_plan_equals_interpreter<new_game_parameter_data_codes>("new game parameters");
    expect_program_plan_equals_interpreter<new_game_data_codes>("new game data");
    expect_program_plan_equals_interpreter<screen_parameters_byte_swapping_data>("screen parameters");
}

// The bulk loaders convert whole blocks of records a vector at a time and the rest one by one: counts below, at and
// past a block, and a stride longer than the record (one record at a time), against the interpreter.
template <const auto &codes> void expect_bulk_records_equal_interpreter(const char *what)
{
    SCOPED_TRACE(what);
    const int32_t size = get_byte_swap_struct_size(codes);
    const byte_swap_detail::byte_swap_block &block = byte_swap_detail::byte_swap_block_of<codes>;
    // Without a valid block the records go one at a time, which is treated here as a block of one.
    const int32_t per_block = block.valid ? block.record_count : 1;
    // For blocks of 4 the counts are 1, 3, 4, 13 and 30: less than a block, exactly one, and
    // several with 1 or 2 records left over. For blocks of 1 the second count is 0 and is skipped.
    for (int32_t count : {1, per_block - 1, per_block, 3 * per_block + 1, 7 * per_block + per_block / 2}) {
        if (count < 1) continue;
        for (int32_t stride : {size, size + 6}) {
            SCOPED_TRACE(::testing::Message() << count << " records " << stride << " bytes apart");
            // The 6 bytes between spaced records are filled and compared too, so a block
            // conversion that writes across the gap fails.
            bytes by_records = counting_bytes(size_t(stride) * size_t(count));
            bytes by_interpreter = by_records;
            byte_swap_records<codes>(by_records.data(), stride, count);
            byte_swap_data_interpreted(what, by_interpreter.data(), stride, count, codes);
            EXPECT_EQ(by_records, by_interpreter);
        }
    }
}

TEST(byte_swap_plan, bulk_loaded_records_convert_by_their_compiled_plans_as_the_interpreter)
{
    // If this table lost its block, the counts would fall back to blocks of one and the comparison
    // below could still pass without trying the block path.
    EXPECT_TRUE(byte_swap_detail::byte_swap_block_of<mesh_cell_bs_data>.valid); // the map's largest table
    expect_bulk_records_equal_interpreter<mesh_cell_bs_data>("mesh cell");
    expect_bulk_records_equal_interpreter<saved_connector_bs_data>("saved connector");
    expect_bulk_records_equal_interpreter<marker_data_bs_data>("marker");
    expect_bulk_records_equal_interpreter<marker_palette_data_bs_data>("marker palette entry");
    expect_bulk_records_equal_interpreter<sound_source_user_data_bs_data>("sound source user data");
    expect_bulk_records_equal_interpreter<model_user_data_bs_data>("model user data");
    expect_bulk_records_equal_interpreter<hue_change_bs_data>("hue change");
    expect_bulk_records_equal_interpreter<sequence_reference_bs_data>("sequence reference");
    expect_bulk_records_equal_interpreter<bitmap_instance_data_bs_data>("bitmap instance");
    expect_bulk_records_equal_interpreter<bitmap_reference_bs_data>("bitmap reference");
    expect_bulk_records_equal_interpreter<shadow_map_data_bs_data>("shadow map");
    expect_bulk_records_equal_interpreter<sequence_data_bs_data>("sequence");
    expect_bulk_records_equal_interpreter<sequence_frame_data_bs_data>("sequence frame");
    expect_bulk_records_equal_interpreter<tag_header_byte_swapping_codes>("tag header");
    expect_bulk_records_equal_interpreter<tag_file_entry_point_byte_swapping_codes>("entry point");
}

} // namespace
} // namespace vesk

// cseries_test.cpp: program end, tags, bounded text, natural comparison, the heap sort and the circular queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// ---------- program end and arithmetic

void say_exit_routine_ran()
{
    // The child's output is captured, so this line is how the parent sees that the routine ran.
    fputs("exit routine ran\n", stdout);
}

TEST(program_end, bail_logs_without_a_source_file_and_runs_the_exit_routines)
{
    test::temporary_working_folder folder;
    test::child_result result = test::run_in_child([] {
        initialize_system_info();
        initialize_error_state("Vesk II");
        atexit(say_exit_routine_ran);
        bail();
    });
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.output.find("exit routine ran"), std::string::npos);
    std::string log = test::read_file(LOG_FILE_NAME);
    // The newline directly before the text shows that the message starts its line, with no source
    // file name in front.
    EXPECT_NE(log.find("\nClosing Vesk.\n"), std::string::npos) << log;
}

// A plain remainder would not do: C++ converts a negative a to unsigned when b is unsigned, so -1
// % 5u is 4294967295 % 5, which is 0 instead of 4. For -7 and 5 the signed remainder is -2, and
// adding 5 gives 3. The last two rows use divisors that do not fit in an int32_t.
TEST(arithmetic, mod_is_never_negative)
{
    struct {
        int32_t a;
        uint32_t b;
        uint32_t expected;
    } cases[] = {
        {-1, 5, 4},
        {7, 5, 2},
        {-7, 5, 3},
        {-5, 5, 0},
        {0, 5, 0},
        {INT32_MIN, 3, 1},
        {-1, 0xFFFFFFFFu, 0xFFFFFFFEu},
        {5, 0x80000000u, 5},
    };
    for (const auto &c : cases) EXPECT_EQ(mod(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(arithmetic, free_and_clear_frees_and_nulls_the_pointer)
{
    char *block = static_cast<char *>(malloc(16));
    // The function takes the pointer's address, since it has to change the caller's variable as
    // well as free the block.
    free_and_clear(&block);
    EXPECT_EQ(block, nullptr);
    free_and_clear(&block); // a null pointer stays null
    EXPECT_EQ(block, nullptr);
}

// ---------- tags

constexpr tag tag_bytes(byte b0, byte b1, byte b2, byte b3)
{
    // The first byte goes to the top, so a tag's bytes read in text order from high to low. Each
    // byte is widened to a tag before the shift, so that a value such as 0xFF does not shift into
    // the sign bit of an int.
    return (tag(b0) << 24) | (tag(b1) << 16) | (tag(b2) << 8) | tag(b3);
}

// The expected tags fit one rule: letters are lowered, the first word fills from byte 0, the
// second overwrites from byte 2, the third from byte 3, and later words are ignored. "game 2"
// shows the overwriting: "game" fills all four bytes, then "2" replaces the m and leaves the e.
// Bytes that get no character hold 0xFF, and spaces and punctuation only separate words.
TEST(tags, string_to_tag)
{
    struct {
        const char *text;
        tag expected;
    } cases[] = {
        {"", TAG_NONE},
        {"   \t\n", TAG_NONE},
        {"()[]{}?!:;-", TAG_NONE},
        {nullptr, TAG_NONE},
        {"a", tag_bytes('a', 0xFF, 0xFF, 0xFF)},
        {"A-B", tag_bytes('a', 0xFF, 'b', 0xFF)},
        {"abcd", make_tag("abcd")},
        {"ABCDEFG", make_tag("abcd")},
        {"ab cd", make_tag("abcd")},
        {"hello world", make_tag("hewo")},
        {"game 2", tag_bytes('g', 'a', '2', 'e')},
        {"screen preferences", make_tag("scpr")},
        {"one two three four", make_tag("ontt")},
        {"a b c d", tag_bytes('a', 0xFF, 'b', 'c')},
        {"(x)[y]", tag_bytes('x', 0xFF, 'y', 0xFF)},
        // Only the first 31 characters count.
        {"                               x", TAG_NONE},
        {"                              xy", tag_bytes('x', 0xFF, 0xFF, 0xFF)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(string_to_tag(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

// A zero byte ends the tag's text, which is then padded with spaces on the left to four
// characters; a leading zero therefore gives four spaces. Bytes of 0xFF are kept as characters.
// That literal is split in two because a hex escape would otherwise swallow the b after it.
TEST(tags, tag_to_string_right_aligns_in_four)
{
    struct {
        tag t;
        const char *expected;
    } cases[] = {
        {TAG_NONE, ""},
        {make_tag("mesh"), "mesh"},
        {tag_bytes('a', 'b', 0, 0), "  ab"},
        {tag_bytes('a', 'b', 'c', 0), " abc"},
        {tag_bytes(0, 'a', 'b', 'c'), "    "},
        {tag_bytes('a', 0xFF, 'b', 0xFF),
            "a\xFF"
            "b\xFF"},
    };
    for (const auto &c : cases) EXPECT_STREQ(tag_to_string(c.t), c.expected) << std::hex << c.t;
}

TEST(tags, tag_to_string_keeps_six_results_alive)
{
    const char *names[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff"};
    const char *results[6];
    // All six results are taken before the first is checked, so a shared single buffer would fail
    // here.
    for (int i = 0; i < 6; ++i) results[i] = tag_to_string(string_to_tag(names[i]));
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(results[i], names[i]);

    // The seventh call reuses the oldest buffer, so the first pointer now reads "gggg". A caller
    // that needs a result for longer must copy it.
    const char *seventh = tag_to_string(make_tag("gggg"));
    EXPECT_EQ(seventh, results[0]);
    EXPECT_STREQ(results[0], "gggg");
    EXPECT_STREQ(results[1], "bbbb");
}

// ---------- strings

TEST(strings, mstrnlen)
{
    struct {
        const char *text;
        int32_t maximum;
        int32_t expected;
    } cases[] = {
        {"hello", 3, 3},
        {"hi", 10, 2},
        {"hi", 0, 0},
        {"hi", -1, 0},
        {"", 5, 0},
    };
    // A limit of zero or below counts nothing, and one beyond the end stops at the terminator.
    for (const auto &c : cases) EXPECT_EQ(mstrnlen(c.text, c.maximum), c.expected) << c.text << " " << c.maximum;
}

TEST(strings, cstrdup_copies_into_a_new_block)
{
    const char text[] = "plugin name";
    char *copy = cstrdup(text);
    ASSERT_NE(copy, nullptr);
    // The copy has its own address and belongs to the caller, who releases it with free.
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    free(copy);
    EXPECT_EQ(cstrdup(nullptr), nullptr);
}

// The number is the last position to change, not a count: 2 changes positions 0, 1 and 2. A
// negative one changes nothing, and one past the end stops at the terminator.
TEST(strings, case_changes_cover_positions_0_through_n)
{
    struct {
        char *(*change)(char *, int32_t);
        const char *text;
        int32_t n;
        const char *expected;
    } cases[] = {
        {strnupr, "abcdef", 2, "ABCdef"},
        {strnupr, "abcdef", 0, "Abcdef"},
        {strnupr, "ab", 5, "AB"},
        {strnupr, "abc", -1, "abc"},
        {strnupr, "", 3, ""},
        {strnlwr, "ABCDEF", 3, "abcdEF"},
        {strnlwr, "ABC", -2, "ABC"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        strlcpy(buffer, c.text, sizeof(buffer));
        EXPECT_EQ(c.change(buffer, c.n), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.text << " " << c.n;
    }

    // The byte 0xE9 must come through both calls unchanged, as only the ASCII letters have their
    // case altered.
    char text[] = "Mixed Case 42 \xE9";
    EXPECT_STREQ(strupr(text), "MIXED CASE 42 \xE9");
    EXPECT_STREQ(strlwr(text), "mixed case 42 \xE9");
}

// The exact difference matters here, not just its sign. "ab" against "abc" compares the terminator
// with 'c' and gives -99. Lowering rather than raising decides the order around the punctuation
// between the two cases: "[" is 91, so it comes before 'a' at 97, though it would come after 'A'
// at 65.
TEST(strings, strcasecmp_is_the_difference_of_lowered_signed_characters)
{
    struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "abc", -'c'},
        {"abc", "AB", 'c'},
        {"[", "A", '[' - 'a'},
        {"\xE9", "a", -23 - 'a'}, // 0xE9 is -23 as a signed character
        {"a", "\xE9", 'a' + 23},
        {"", "\xE9", 23},
        {"\xE9", "", -23},
    };
    // The qualifier names this namespace's function rather than the C library's, whose result is
    // defined only by its sign.
    for (const auto &c : cases) EXPECT_EQ(vesk::strcasecmp(c.a, c.b), c.expected) << c.a << " / " << c.b;
    const char *same = "Same";
    EXPECT_EQ(vesk::strcasecmp(same, same), 0);
}

// Runs of digits compare by value and letters without regard to case, so "Map 2" comes before "map
// 10" and "file007" equals "file7". In "a2b" against "a10a" the numbers settle the order before
// the last letters are reached. A null text sorts before any other, and the result is reduced to
// -1, 0 or 1.
TEST(strings, csstrcmp_natural_order)
{
    struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"Map 2", "map 10", -1}, {"map 10", "Map 2", 1}, {"a", "A", 0}, {"", "x", -1}, {"x", "", 1}, {"", "", 0},
        {nullptr, "x", -1}, {"x", nullptr, 1}, {"file007", "file7", 0}, {"a2b", "a10a", -1},
        {"x9", "xz", 1},   // digits after letters
        {"x0", "x~", 1},   // and after punctuation
        {"\xE9", "a", -1}, // characters above 127 first
        {"\xE9", "\x01", -1}, {"Zed", "alpha", 1},
        {"99999999999999999999999", "1", 1}, // a long run stays a large number
    };
    for (const auto &c : cases) {
        EXPECT_EQ(csstrcmp(c.a, c.b), c.expected) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
    }
    EXPECT_EQ(csstrcmp(nullptr, nullptr), 0);
}

// ---------- bounded formatting

TEST(bounded_formatting, slprintf_and_strlcpy_results)
{
    const char *twenty = "01234567890123456789";
    struct {
        size_t size;
        const char *text;
        int stored;
        const char *expected;
    } cases[] = {
        {0, twenty, 0, "untouched"},
        {1, twenty, 0, ""},
        {8, twenty, 7, "0123456"},
        {8, "abc", 3, "abc"},
        {4, "abc", 3, "abc"},
    };
    for (const auto &c : cases) {
        char buffer[32] = "untouched";
        // The two functions store the same text but return different things. With 8 bytes and the
        // twenty digits, slprintf returns the 7 characters stored and strlcpy returns the full
        // source length, 20.
        EXPECT_EQ(slprintf(buffer, c.size, "%s", c.text), c.stored) << c.size << " " << c.text;
        EXPECT_STREQ(buffer, c.expected);

        // The buffer is refilled so that the size 0 row can show that strlcpy, too, writes nothing
        // at all, not even a terminator.
        strlcpy(buffer, "untouched", sizeof(buffer));
        EXPECT_EQ(strlcpy(buffer, c.text, c.size), strlen(c.text)) << c.size << " " << c.text;
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(bounded_formatting, a_formatting_failure_leaves_the_empty_string)
{
    // A wide character with no multibyte form in the C locale makes the formatter fail.
    char buffer[16] = "untouched";
    // The x comes before the failing character, so a formatter that left its partial work would
    // give "x" here.
    EXPECT_EQ(slprintf(buffer, sizeof(buffer), "x%lsy", L"\x4E2D"), 0);
    EXPECT_STREQ(buffer, "");
    // A null buffer is refused even when the size given with it is not zero.
    EXPECT_EQ(slprintf(nullptr, 8, "%d", 1), 0);
}

// csprintf is given no size and works to CSPRINTF_BUFFER_SIZE, so the buffers passed to it must be
// at least that large. The eight extra bytes act as a guard, and the first of them must still hold
// its z after a text of 300 characters.
TEST(bounded_formatting, csprintf_stops_at_254_characters)
{
    char buffer[CSPRINTF_BUFFER_SIZE + 8];
    memset(buffer, 'z', sizeof(buffer));
    std::string long_text(300, 'a');
    EXPECT_EQ(csprintf(buffer, "%s", long_text.c_str()), buffer);
    EXPECT_EQ(strlen(buffer), CSPRINTF_BUFFER_SIZE - 1);
    EXPECT_EQ(buffer[CSPRINTF_BUFFER_SIZE], 'z');
}

TEST(bounded_formatting, sprintfcat_appends)
{
    char buffer[32] = "units: ";
    // The new text starts at the old terminator. No size is passed, so making room for the result
    // is up to the caller.
    EXPECT_EQ(sprintfcat(buffer, "%d of %s", 12, "40"), buffer);
    EXPECT_STREQ(buffer, "units: 12 of 40");
}

// Each letter of kinds stands for one value passed, in order: d for an int, f for a floating-point
// number, s for a text. A format that asks for more values or other types would make the formatter
// read arguments wrongly, which is undefined behaviour. "%%" uses no value. The cases accept
// widths and precisions of two digits and refuse longer ones.
TEST(bounded_formatting, a_format_from_data_is_one_only_with_exactly_the_conversions_it_is_given)
{
    struct row {
        const char *format;
        const char *kinds;
        bool takes;
    };
    for (const row &c : {
             row{"No Casualties", "", true},
             row{"100%% sure", "", true},
             row{"%d Survivors", "d", true},
             row{"%i of %d", "dd", true},
             row{"%-4d|%05d", "dd", true},
             row{"%.1f%%", "f", true},
             row{"Ratio %6.2e", "f", true},
             row{"%s the %s", "ss", true},
             row{"%.8s", "s", true},
             row{"%99.99f", "f", true},
             row{"%.444444444f", "f", false}, // the C library would allocate for the precision
             row{"%100d", "d", false},
             row{"%d", "", false},         // one too many
             row{"Survivors", "d", false}, // one too few
             row{"%d of %d", "d", false},
             row{"%s", "d", false}, // a text read where an int is passed
             row{"%d", "f", false},
             row{"%f", "d", false},
             row{"%ld", "d", false}, // length modifiers read wider values than passed
             row{"%*d", "d", false}, // a width read from the values
             row{"%.*f", "f", false},
             row{"%n", "d", false},
             row{"%x", "d", false},
             row{"%p", "s", false},
             row{"%s the %d", "ss", false}, // the order matters
             row{"ends in %", "", false},
             row{"ends in %5", "d", false},
         }) {
        EXPECT_EQ(format_takes_exactly(c.format, c.kinds), c.takes) << c.format << " with " << c.kinds;
    }
    // Null is refused even with no values to pass, where an ordinary text without conversions
    // would be accepted.
    EXPECT_FALSE(format_takes_exactly(nullptr, ""));
}

// ---------- the heap sort

struct sort_record {
    int32_t key;
    // The sort does not look at this number; it lets the tests see where each record came from.
    int32_t id;
    char padding[5]; // an odd record size
};

// Comparing instead of subtracting avoids overflow for keys far apart. Records with equal keys tie
// whatever their ids.
int compare_sort_records(const void *a, const void *b)
{
    int32_t ka = static_cast<const sort_record *>(a)->key;
    int32_t kb = static_cast<const sort_record *>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

std::vector<int32_t> ids_of(const std::vector<sort_record> &records)
{
    std::vector<int32_t> ids;
    for (const auto &r : records) ids.push_back(r.id);
    return ids;
}

// This order is what a heap sort gives when it moves a child up only if it is strictly greater.
// With four equal records the heap stays 1 2 3 4; swapping the root with the last slot of the
// shrinking heap gives 4 2 3 1, then 3 2 4 1, then 2 3 4 1.
TEST(heap_sort, equal_records_come_out_2_to_n_then_1)
{
    for (int32_t n : {2, 3, 4, 5, 8, 17}) {
        std::vector<sort_record> records(n);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < n; ++i) records[i] = {7, i + 1, {}};
        for (int32_t i = 2; i <= n; ++i) expected.push_back(i);
        expected.push_back(1);
        qsort_private(records.data(), records.size(), sizeof(sort_record), compare_sort_records);
        EXPECT_EQ(ids_of(records), expected) << "n = " << n;
    }
}

TEST(heap_sort, ties_follow_the_heap_not_the_input_order)
{
    // Worked by hand through the heap building and the two extractions.
    std::vector<sort_record> records = {{1, 1, {}}, {0, 2, {}}, {1, 3, {}}};
    // Record 1 is already at the root and swaps with record 3 in the last slot; record 3 then
    // swaps with record 2. A stable sort would have kept 1 before 3 and given 2, 1, 3.
    qsort_private(records.data(), records.size(), sizeof(sort_record), compare_sort_records);
    EXPECT_EQ(ids_of(records), (std::vector<int32_t>{2, 3, 1}));
}

TEST(heap_sort, records_of_an_odd_size_move_whole)
{
    // With char members only, the struct needs no alignment padding, so a record is exactly seven
    // bytes and not a multiple of a machine word.
    struct seven_bytes {
        char key;
        char id;
        char rest[5];
    };
    static_assert(sizeof(seven_bytes) == 7);
    seven_bytes records[5];
    for (int i = 0; i < 5; ++i) records[i] = {'k', char('1' + i), {char('a' + i), 'x', 'y', 'z', char('A' + i)}};
    qsort_private(records, 5, sizeof(seven_bytes), [](const void *a, const void *b) {
        return static_cast<const seven_bytes *>(a)->key - static_cast<const seven_bytes *>(b)->key;
    });
    // All keys are equal, so the ids follow the same order as other ties: the first record goes
    // last.
    const char expected_ids[] = "23451";
    for (int i = 0; i < 5; ++i) {
        // The id gives the record's old index: '2' was at index 1, so its rest must begin with 'b'
        // and end with 'B'. Checking both ends shows that the tail bytes moved with the key.
        int original = expected_ids[i] - '1';
        EXPECT_EQ(records[i].id, expected_ids[i]);
        EXPECT_EQ(records[i].rest[0], 'a' + original);
        EXPECT_EQ(records[i].rest[4], 'A' + original);
    }
}

TEST(heap_sort, random_records_sort_by_key)
{
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (size_t n : {0, 1, 2, 3, 10, 257, 1000}) {
        std::vector<sort_record> records(n);
        // Keys run from -25 to 24, so the larger sizes are sure to contain many ties. The cast
        // comes before the subtraction to let the result be negative.
        for (size_t i = 0; i < n; ++i) records[i] = {int32_t(random() % 50) - 25, int32_t(i), {}};
        // std::sort may order ties differently from the heap sort, so only the keys of the two
        // results are compared.
        std::vector<sort_record> expected = records;
        std::sort(expected.begin(), expected.end(),
            [](const sort_record &a, const sort_record &b) { return a.key < b.key; });

        qsort_private(records.data(), records.size(), sizeof(sort_record), compare_sort_records);
        std::vector<int32_t> keys, expected_keys;
        for (size_t i = 0; i < n; ++i) keys.push_back(records[i].key), expected_keys.push_back(expected[i].key);
        EXPECT_EQ(keys, expected_keys) << "n = " << n;
        // Matching keys alone would not show one record copied over another with the same key; the
        // sorted ids must come out as 0 to n - 1.
        std::vector<int32_t> ids = ids_of(records);
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(ids[i], int32_t(i)) << "every record once";
    }
}

// ---------- the circular queue

TEST(circular_queue, diameter_4_holds_three_elements)
{
    // One slot always stays empty, so that a full ring can be told from an empty one; four slots
    // therefore hold three elements.
    int32_t slots[4];
    queue_data queue;
    ASSERT_TRUE(queue_new(&queue, slots, sizeof(int32_t), 4));
    EXPECT_TRUE(queue.user_mem);
    EXPECT_EQ(queue_read(&queue), nullptr);

    for (int32_t i = 1; i <= 3; ++i) {
        // Writing takes three steps: queue_write hands out a slot or null when full, the caller
        // fills it, and queue_commit makes it readable.
        auto *slot = static_cast<int32_t *>(queue_write(&queue));
        ASSERT_NE(slot, nullptr) << "write " << i;
        *slot = i;
        queue_commit(&queue);
    }
    EXPECT_EQ(queue_write(&queue), nullptr);

    auto *first = static_cast<int32_t *>(queue_read(&queue));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 1);
    // Reading released a slot, so there is room for one more write. This slot is never committed.
    EXPECT_NE(queue_write(&queue), nullptr);

    queue_clear(&queue);
    EXPECT_EQ(queue_read(&queue), nullptr);
    queue_delete(&queue);
    EXPECT_EQ(queue.buffer, nullptr);
    EXPECT_EQ(queue.diameter, 0);
}

TEST(circular_queue, elements_come_out_in_order_across_the_wrap)
{
    queue_data queue;
    // Given no memory, the queue provides its own slots, and user_mem records the difference.
    ASSERT_TRUE(queue_new(&queue, nullptr, sizeof(int32_t), 4));
    EXPECT_FALSE(queue.user_mem);

    int32_t next_written = 0, next_read = 0;
    // Uneven batches move the indexes round the ring many times at different phases.
    for (int round = 0; round < 40; ++round) {
        // Batches of 1, 2 and 3 never exceed the three elements the ring can hold. Three rounds
        // move the indexes by 6, or 2 places in a ring of 4, so the wrap falls at varying points
        // within a batch.
        int batch = 1 + round % 3;
        for (int i = 0; i < batch; ++i) {
            auto *slot = static_cast<int32_t *>(queue_write(&queue));
            ASSERT_NE(slot, nullptr);
            *slot = next_written++;
            queue_commit(&queue);
        }
        for (int i = 0; i < batch; ++i) {
            auto *peeked = static_cast<int32_t *>(queue_peek(&queue));
            auto *element = static_cast<int32_t *>(queue_read(&queue));
            ASSERT_NE(element, nullptr);
            // Peeking must show the very slot that the next read returns.
            EXPECT_EQ(peeked, element);
            EXPECT_EQ(*element, next_read++);
        }
        // Every round drains what it wrote, so the next batch has the full capacity again.
        EXPECT_EQ(queue_read(&queue), nullptr);
    }
    queue_delete(&queue);
}

TEST(circular_queue, a_reserved_slot_is_unseen_until_committed)
{
    int32_t slots[4];
    queue_data queue;
    ASSERT_TRUE(queue_new(&queue, slots, sizeof(int32_t), 4));
    *static_cast<int32_t *>(queue_write(&queue)) = 5;
    // The value is already in its slot, but until queue_commit runs the reader still sees an empty
    // queue.
    EXPECT_EQ(queue_peek(&queue), nullptr);
    queue_commit(&queue);
    auto *element = static_cast<int32_t *>(queue_peek(&queue));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(*element, 5);
    EXPECT_EQ(queue_peek(&queue), element) << "peeking does not release";
    queue_delete(&queue);
}

// Two producers under a writer lock and one consumer that peeks, copies and then releases, as input does.
TEST(circular_queue, two_producers_and_one_consumer_on_threads)
{
    struct element {
        int32_t producer;
        int32_t sequence;
        int32_t payload[9]; // 44 bytes, as an action
    };
    constexpr int32_t PER_PRODUCER = 20000;
    // The deadline ends the loops of both producers and the consumer, so a queue that loses
    // elements fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto expired = [deadline] { return std::chrono::steady_clock::now() > deadline; };

    element slots[32];
    queue_data queue;
    ASSERT_TRUE(queue_new(&queue, slots, sizeof(element), 32));
    std::mutex writer_lock;

    auto produce = [&](int32_t producer) {
        // The loop header does not advance the sequence: that happens only after a commit, so a
        // full queue makes the producer try the same number again.
        for (int32_t sequence = 0; sequence < PER_PRODUCER && !expired();) {
            // The lock covers reserving, filling and committing as one step, so the two producers
            // cannot mix their work on a slot. The consumer does not take it. The lock is released
            // at the end of each pass, including the one cut short by a full queue.
            std::lock_guard<std::mutex> lock(writer_lock);
            auto *slot = static_cast<element *>(queue_write(&queue));
            if (!slot) continue; // full: let the consumer catch up
            slot->producer = producer;
            slot->sequence = sequence;
            // Each value can be worked out from the other fields: sequence 2 of producer 1 has 2 *
            // 31 + 3 + 1 = 66 at index 3. The consumer can thus detect a half-written element.
            for (int32_t k = 0; k < 9; ++k) slot->payload[k] = sequence * 31 + k + producer;
            queue_commit(&queue);
            ++sequence;
        }
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);

    // The two producers may interleave in any way, so order is checked for each one separately.
    int32_t next_sequence[2] = {0, 0};
    int32_t torn = 0, out_of_order = 0;
    while (next_sequence[0] + next_sequence[1] < 2 * PER_PRODUCER && !expired()) {
        auto *slot = static_cast<element *>(queue_peek(&queue));
        if (!slot) {
            std::this_thread::yield();
            continue;
        }
        // The copy must be made before queue_read releases the slot, because a producer may
        // overwrite it from then on.
        element copy = *slot;
        queue_read(&queue);
        // The producer number is checked first because it indexes next_sequence below.
        if (copy.producer < 0 || copy.producer > 1) {
            ++torn;
            continue;
        }
        for (int32_t k = 0; k < 9; ++k) {
            if (copy.payload[k] != copy.sequence * 31 + k + copy.producer) ++torn;
        }
        if (copy.sequence != next_sequence[copy.producer]) ++out_of_order;
        // The expected number is taken from the element received, so a single gap counts once and
        // not for every element after it.
        next_sequence[copy.producer] = copy.sequence + 1;
    }
    // The threads use the slots, the queue and the lock of this function by reference, so they
    // must finish before it returns.
    first.join();
    second.join();

    EXPECT_FALSE(expired());
    EXPECT_EQ(next_sequence[0], PER_PRODUCER);
    EXPECT_EQ(next_sequence[1], PER_PRODUCER);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(queue_read(&queue), nullptr);
}

} // namespace
} // namespace vesk

// map_actions_test.cpp: the action records and the parameter buffer: the stored form both ways, the resize and its
// limits, the editing operations, identifiers, and damaged stored blocks refused whole.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/big_endian.h"
#include "support/map_actions_fixture.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using test::export_script;
using test::stored_script;
using test::write_script;

constexpr tag MOVE = make_tag("move");
constexpr tag SUBJ = make_tag("subj");
constexpr tag TICK = make_tag("tick");

class map_action_store : public test::map_actions_fixture {
protected:
    // Fetches a handle to a parameter of the action itself. Without the two flags a link could
    // lead to another action's parameter, and one with no elements would count as absent. A type
    // of NONE accepts any type. A miss fails the test but does not stop it.
    static map_action_parameter own(int16_t action_index, tag field_name, int16_t type = NONE)
    {
        map_action_parameter parameter = {};
        EXPECT_TRUE(get_map_action_parameter(&parameter, action_index,
            _dont_resolve_links_flag | _return_empty_arrays_flag, field_name, type));
        return parameter;
    }
    // Walks the action's own parameters of one name, empty ones included. The search state carries
    // the position, and the null output means that only the number of matches is wanted.
    static int count_named(int16_t action_index, tag field_name)
    {
        find_map_action_parameter_state state;
        new_find_map_action_parameter_state(&state, action_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            field_name, NONE);
        int found = 0;
        while (find_next_map_action_parameter(&state, nullptr)) ++found;
        return found;
    }
    // Makes an action with a single "tick" parameter, whose block is an 8-byte header and 4 bytes
    // for each integer: a count of 2 gives 16 bytes.
    static int16_t integers_action(int32_t count)
    {
        std::vector<int32_t> values(size_t(count), 7);
        content_map_action_parameter row = {TICK, _parameter_integer, {}};
        row.elements.assign(reinterpret_cast<const byte *>(values.data()),
            reinterpret_cast<const byte *>(values.data() + count));
        return action_with({row});
    }
};

// One action "move": "name" "ab" (12 bytes) and "subj" of three identifiers (16 bytes).
content_map_action golden_action()
{
    content_map_action action;
    action.tag = MOVE;
    action.flags = _map_action_initially_active_flag;
    action.deactivation_mode = _map_action_deactivates_never;
    // Four different bytes, so that any wrong byte order changes the stored value.
    action.trigger_time_lower_bound = 0x01020304;
    action.trigger_time_delta = 90;
    action.visual_indent = 2;
    // Both parameters need padding to a multiple of four: 8 + 3 characters with the NUL is 11,
    // stored as 12, and 8 + 3 × 2 is 14, stored as 16. The -2 checks that a negative element keeps
    // its bits, FF FE.
    action.parameters = {content_text_parameter(NAME_FIELD_NAME, "ab"),
        content_short_parameter(SUBJ, _parameter_monster_identifier, {0x0102, -2, 0x7FFF})};
    return action;
}

TEST_F(map_action_store, the_golden_action_is_stored_big_endian_and_comes_back_byte_for_byte)
{
    stored_script script = write_script({golden_action()});
    // The record is 64 bytes, but the fields set below end at byte 30. The rest must be stored as
    // zeros.
    std::vector<byte> expected(64, 0);
    // The golden action sets no identifier, so the writer hands out 0x8000.
    test::put_be16(expected, 0, 0x8000);                                           // identifier
    test::put_be16(expected, 2, 3);                                                // deactivation mode
    test::put_be32(expected, 4, MOVE);                                             // 6D 6F 76 65
    test::put_be32(expected, 8, 1);                                                // flags
    test::put_be32(expected, 12, 0x01020304);                                      // trigger lower bound
    test::put_be32(expected, 16, 90);                                              // trigger delta
    test::put_be16(expected, 20, 2);                                               // parameter count
    test::put_be16(expected, 22, 28);                                              // parameters size
    test::put_be32(expected, 24, 0);                                               // parameters offset
    test::put_be16(expected, 28, 2);                                               // visual indent
    // A header is a 16-bit type, a 16-bit element count and the four-character name. The elements
    // follow, then zeros up to the next multiple of four.
    const byte parameters[] = {0, 1, 0, 3, 'n', 'a', 'm', 'e', 'a', 'b', 0, 0,     // "name", 3 characters
        0, 2, 0, 3, 's', 'u', 'b', 'j', 0x01, 0x02, 0xFF, 0xFE, 0x7F, 0xFF, 0, 0}; // "subj", 3 identifiers
    expected.insert(expected.end(), parameters, parameters + sizeof(parameters));
    EXPECT_EQ(script.count, 1);
    ASSERT_EQ(script.block.size(), 92u);
    // The tag's first and last bytes are checked by hand, so the byte order does not rest on the
    // helper that built the expected block.
    EXPECT_EQ(script.block[4], 0x6D);
    EXPECT_EQ(script.block[7], 0x65);
    EXPECT_EQ(script.block, expected);

    ASSERT_TRUE(load(script));
    EXPECT_EQ(get_map_action_tag(0), MOVE);
    EXPECT_STREQ(get_map_action_name(0), "ab");
    EXPECT_EQ(get_map_action_parameter_buffer_size(), 28);
    stored_script again = export_script();
    EXPECT_EQ(again.count, 1);
    EXPECT_EQ(again.block, script.block);
}

TEST_F(map_action_store, offsetting_moves_every_point_and_clamps_to_the_mesh)
{
    content_map_action action;
    action.parameters = {content_point2d_parameter(make_tag("pnts"), {{100, 200}, {1000, 1500}})};
    ASSERT_TRUE(load(write_script({action})));
    // The mesh size is global state that the clamp reads. It is put back at the end so that later
    // tests do not inherit the 4 × 3 mesh.
    mesh_globals_data saved = mesh_globals;
    mesh_globals.mesh_width = 4;
    mesh_globals.mesh_height = 3;
    struct row {
        // In the first row x goes from 100 to -50 and is clamped to 0, while y goes from 1500 to
        // 1510 and is clamped to 1023. In the second, x goes from 1000 to 2000 and is clamped to
        // 1535.
        world_distance dx, dy;
        world_point2d first, second;
    } rows[] = {
        {-150, 10, {0, 210}, {850, 1023}},        // below 0 and past 3 × 512 - 513
        {1000, 2000, {1100, 1023}, {1535, 1023}}, // past 4 × 512 - 513
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.dx);
        map_action_parameter parameter = own(0, make_tag("pnts"));
        // The address points into the parameter buffer itself, so the points can be set here and
        // read back after the offset without another lookup.
        auto *points = static_cast<world_point2d *>(extract_parameter_array_address(&parameter));
        // Offsetting edits the points in place, so each row has to put the starting values back.
        points[0] = {100, 200};
        points[1] = {1000, 1500};
        offset_map_actions(r.dx, r.dy);
        EXPECT_EQ(points[0].x, r.first.x);
        EXPECT_EQ(points[0].y, r.first.y);
        EXPECT_EQ(points[1].x, r.second.x);
        EXPECT_EQ(points[1].y, r.second.y);
    }
    mesh_globals = saved;
}

TEST_F(map_action_store, a_grown_middle_block_moves_to_the_end_and_the_later_ones_close_up)
{
    start();
    int16_t first = integers_action(2), middle = integers_action(3), last = integers_action(1);
    // 16, 20 and 12 bytes, laid out in creation order.
    ASSERT_EQ(get_map_action(middle)->parameters_offset, 16);
    // The first two blocks take 16 + 20 bytes, which puts the last one at 36.
    ASSERT_EQ(get_map_action(last)->parameters_offset, 36);
    map_action_parameter parameter = own(middle, TICK);
    const int32_t grown[] = {1, 2, 3, 4, 5};
    // Five integers need 8 + 20 = 28 bytes. The new block is laid at the end, at 48, and then the
    // old 20 bytes are closed up: the last block slides from 36 to 16, the grown one from 48 to
    // 28, and 48 + 28 - 20 = 56 bytes are in use.
    ASSERT_TRUE(set_map_action_parameter(&parameter, 5, grown));
    EXPECT_EQ(get_map_action(first)->parameters_offset, 0);
    EXPECT_EQ(get_map_action(last)->parameters_offset, 16);
    EXPECT_EQ(get_map_action(middle)->parameters_offset, 28);
    EXPECT_EQ(get_map_action(middle)->parameters_size, 28);
    EXPECT_EQ(get_map_action_parameter_buffer_size(), 56);

    // The blocks no longer lie in the order of their records. The loader must accept that order
    // and the export must keep it.
    stored_script script = export_script();
    ASSERT_TRUE(load(script));
    EXPECT_EQ(get_map_action(last)->parameters_offset, 16);
    EXPECT_EQ(get_map_action(middle)->parameters_offset, 28);
    int32_t value = 0;
    EXPECT_TRUE(get_indexed_long_integer_parameter(middle, TICK, _parameter_integer, &value, 4));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(export_script().block, script.block);
}

// The old block still counts while the new one is laid out: 98,000 used, a block of 100 may become 303, not 304.
TEST_F(map_action_store, a_resize_needs_room_for_the_new_block_beside_the_old)
{
    // The buffer use must stay below 98,304 while both blocks exist: 98,000 + 304 reaches it, and
    // 98,000 + 303 stops one byte short.
    struct row {
        int32_t new_size;
        bool done;
    } rows[] = {{304, false}, {303, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.new_size);
        start();
        // The filling adds up to 98 × 990 = 97,020, then 100 for the block under test and 880 for
        // the last, 98,000 in all. Each piece stays under 1,200 bytes, past which a size is
        // asserted.
        for (int i = 0; i < 98; ++i) ASSERT_TRUE(adjust_map_action_parameters_size(new_map_action(NONE), 990));
        int16_t small = new_map_action(NONE);
        ASSERT_TRUE(adjust_map_action_parameters_size(small, 100));
        ASSERT_TRUE(adjust_map_action_parameters_size(new_map_action(NONE), 98000 - 98 * 990 - 100));
        ASSERT_EQ(get_map_action_parameter_buffer_size(), 98000);
        EXPECT_EQ(adjust_map_action_parameters_size(small, r.new_size), r.done);
        // A refused resize leaves both the action's size and the buffer use as they were. A
        // successful one gives the old block back, so 98,000 - 100 + 303 = 98,203 bytes remain in
        // use.
        EXPECT_EQ(get_map_action(small)->parameters_size, r.done ? r.new_size : 100);
        EXPECT_EQ(get_map_action_parameter_buffer_size(), r.done ? 98000 - 100 + r.new_size : 98000);
        dispose_map_actions_from_old_map();
    }
}

// The limit of 1,200 is reported but not enforced: at 1,201 the call logs the assertion, still
// returns true and sets the size asked for.
TEST_F(map_action_store, a_block_past_1200_bytes_is_asserted_and_still_made)
{
    struct row {
        int32_t size;
        bool asserted;
    } rows[] = {{1200, false}, {1201, true}};
    for (const row &r : rows) {
        start();
        int16_t action = new_map_action(NONE);
        test::log_capture log;
        EXPECT_TRUE(adjust_map_action_parameters_size(action, r.size));
        EXPECT_EQ(get_map_action(action)->parameters_size, r.size);
        EXPECT_EQ(log.contains("#1201 is an invalid parameter size in [#0,#1200]"), r.asserted) << log.text();
        dispose_map_actions_from_old_map();
    }
}

// Type 99 passes with no elements, since its extent is its header whatever the type; with one it fails the load.
TEST_F(map_action_store, an_unknown_type_loads_only_without_elements)
{
    struct row {
        int16_t type, count;
        bool loads;
    } rows[] = {{_parameter_flag, 0, true}, {_parameter_character, 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.count);
        content_map_action action;
        // The parameter is written under a known type, and the type is changed in the stored bytes
        // afterwards. The name behind it shows whether the loader stepped over the unknown
        // parameter by the right distance.
        action.parameters = {{make_tag("odd "), r.type, std::vector<byte>(size_t(r.count), 'x')},
            content_text_parameter(NAME_FIELD_NAME, "after")};
        stored_script script = write_script({action});
        // Byte 64 is the type of the first parameter header, directly after the single record.
        test::put_be16(script.block, 64, 99);
        test::log_capture log;
        EXPECT_EQ(load(script), r.loads);
        EXPECT_EQ(pending_error_code(), r.loads ? _error_none : _error_data_corrupted);
        EXPECT_EQ(log.contains("invalid map action parameter type #99 is not in (#0, #20)"), !r.loads);
        EXPECT_EQ(get_map_action_count(), r.loads ? 1 : 0);
        if (r.loads) {
            EXPECT_STREQ(get_map_action_name(0), "after");
        }
        // The refused row leaves an error pending, which must not be carried past this row.
        reset_error_state();
        dispose_map_actions_from_old_map();
    }
}

TEST_F(map_action_store, editing_keeps_one_name_copies_a_parent_and_empties_a_retyped_parameter)
{
    start();
    int16_t action = action_with({content_text_parameter(NAME_FIELD_NAME, "one"),
        content_text_parameter(NAME_FIELD_NAME, "two"), content_long_parameter(TICK, _parameter_integer, {1, 2, 3})});
    // Both old names have to go, not just the first: three parameters become two, the new name and
    // "tick".
    set_map_action_name(action, "three");
    EXPECT_EQ(count_named(action, NAME_FIELD_NAME), 1);
    EXPECT_STREQ(get_map_action_name(action), "three");
    EXPECT_EQ(get_map_action_parameter_count(action), 2);

    // A parent's run-time bits travel with the copy; its identifier does not.
    map_action *parent = get_map_action(action);
    parent->tag = MOVE;
    parent->flags = _map_action_initially_active_flag | _map_action_is_active_flag | _map_action_succeeded_flag;
    parent->trigger_time = 77;
    int16_t copy = new_map_action(action);
    // The parent is fetched again after the new action is made, so the checks do not rely on the
    // earlier pointer.
    parent = get_map_action(action);
    const map_action *child = get_map_action(copy);
    EXPECT_NE(child->identifier, parent->identifier);
    EXPECT_EQ(child->flags, parent->flags);
    EXPECT_EQ(child->tag, MOVE);
    EXPECT_EQ(child->trigger_time, 77);
    EXPECT_EQ(child->parameters_size, parent->parameters_size);
    // The copy owns a block of its own, so editing its parameters below leaves the parent's alone.
    EXPECT_NE(child->parameters_offset, parent->parameters_offset);
    EXPECT_STREQ(get_map_action_name(copy), "three");

    // Integer to field name keeps the element size, and still empties it.
    map_action_parameter ticks = own(copy, TICK);
    // Retyping drops the three integers, 12 bytes, but keeps the 8-byte header. The handle passed
    // in is updated too, so its count and type can be read without another lookup.
    set_map_action_parameter_type(&ticks, _parameter_field_name);
    EXPECT_EQ(ticks.count, 0);
    EXPECT_EQ(ticks.type, _parameter_field_name);
    EXPECT_EQ(get_map_action(copy)->parameters_size, parent->parameters_size - 12);

    // A name of no characters is no name.
    int16_t unnamed = action_with({{NAME_FIELD_NAME, _parameter_character, {}}});
    EXPECT_STREQ(get_map_action_name(unnamed), "<unnamed action>");
}

TEST_F(map_action_store, append_copy_and_delete_keep_the_block_packed)
{
    start();
    // Block a is 12 bytes for "tick" and 8 + 2, padded to 12, for "subj". Block b is 8 + 6, padded
    // to 16.
    int16_t a = action_with({content_long_parameter(TICK, _parameter_integer, {1}),
        content_short_parameter(SUBJ, _parameter_monster_identifier, {5})});
    int16_t b = action_with({content_short_parameter(SUBJ, _parameter_monster_identifier, {9, 8, 7})});
    map_action_parameter subject = own(a, SUBJ);
    const int16_t more[] = {6, 4};
    // The new elements go after the old one, giving 5, 6, 4, and the handle's count follows the
    // change.
    ASSERT_TRUE(append_to_map_action_parameter(&subject, 2, more));
    EXPECT_EQ(subject.count, 3);
    int16_t third = 0;
    EXPECT_TRUE(get_indexed_short_integer_parameter(a, SUBJ, _parameter_monster_identifier, &third, 2));
    EXPECT_EQ(third, 4);

    map_action_parameter source = own(b, SUBJ);
    // The source comes first. Its elements replace those of the destination and are not added to
    // them: 5, 6, 4 becomes 9, 8, 7.
    ASSERT_TRUE(copy_map_action_parameter(&source, &subject));
    EXPECT_TRUE(get_indexed_short_integer_parameter(a, SUBJ, _parameter_monster_identifier, &third, 2));
    EXPECT_EQ(third, 7);

    map_action_parameter tick = own(a, TICK);
    // "subj" moves down from index 1 to 0 when "tick" goes, so a handle taken before a deletion
    // can name the wrong parameter. That is why it is looked up again below.
    delete_map_action_parameter(&tick);
    EXPECT_EQ(get_map_action_parameter_count(a), 1);
    EXPECT_EQ(get_map_action(a)->parameters_size, 16);
    EXPECT_EQ(own(a, SUBJ).parameter_index, 0);
    delete_map_action(b);
    // With b deleted, only a's 16 bytes remain, and the action count drops to 1 because b was the
    // last record.
    EXPECT_EQ(get_map_action_parameter_buffer_size(), 16);
    EXPECT_EQ(get_map_action_count(), 1);

    // A handle past its action's parameters names nothing; the operations refuse it.
    test::log_capture log;
    map_action_parameter stale = tick;
    // Action a now has one parameter, at index 0, which makes 1 the first index out of range.
    stale.parameter_index = 1;
    EXPECT_FALSE(set_map_action_parameter(&stale, 1, nullptr));
    EXPECT_EQ(extract_parameter_array_address(&stale), nullptr);
    EXPECT_TRUE(log.contains("vassert")) << log.text();
    EXPECT_EQ(get_map_action(a)->parameters_size, 16);
}

TEST_F(map_action_store, identifiers_skip_the_two_that_name_player_orders)
{
    start();
    // The counter is set just below the reserved pair. It gives 0xFFFD, passes over 0xFFFE and
    // 0xFFFF, and wraps to 0x8000, not to 0, which marks a free record.
    map_actions.next_identifier = int16_t(0xFFFD);
    EXPECT_EQ(uint16_t(get_map_action_identifier(new_map_action(NONE))), 0xFFFDu);
    EXPECT_EQ(uint16_t(get_map_action_identifier(new_map_action(NONE))), 0x8000u);
    EXPECT_EQ(action_identifier_to_action_index(NONE), NONE);
    dispose_map_actions_from_old_map();

    // A stored block can carry the reserved values too. Loading must replace them and leave the
    // other record's identifier alone.
    for (uint16_t stored : {0xFFFFu, 0xFFFEu}) {
        content_map_action action = golden_action();
        action.identifier = int16_t(stored);
        content_map_action other;
        other.identifier = 0x1234;
        stored_script script = write_script({action, other});
        // The identifier is the upper half of the record's first 32 bits. Finding the reserved
        // value there shows that the writer passed it through, so it is the load that replaces it.
        ASSERT_EQ(test::get_be32(script.block, 0) >> 16, stored);
        ASSERT_TRUE(load(script));
        int16_t given = get_map_action_identifier(0);
        EXPECT_FALSE(uint16_t(given) == 0xFFFFu || uint16_t(given) == 0xFFFEu) << given;
        // The replacement must also be findable, or a reference to the action by its new
        // identifier would lead nowhere.
        EXPECT_EQ(action_identifier_to_action_index(given), 0);
        EXPECT_EQ(get_map_action_identifier(1), 0x1234);
        dispose_map_actions_from_old_map();
    }
}

// ---- damaged blocks

struct damage {
    const char *what;
    // The byte count told to the loader is separate from the block's own size. A change that
    // resizes the block must adjust it as well, or the load would fail on the length check
    // instead.
    void (*apply)(stored_script &script, int32_t &available);
    const char *logged;
};

// Two actions: the first with "name" "ab" and "subj" (28 bytes at 0), the second with "tick" (12 bytes at 28).
stored_script two_actions()
{
    content_map_action second;
    second.parameters = {content_long_parameter(TICK, _parameter_integer, {5})};
    return write_script({golden_action(), second});
}

constexpr size_t SECOND = 64;             // the second record
constexpr size_t AREA = 128;              // the parameter area
// This is byte 156: the type is there, the count at 158, the name at 160 and the value at 164. The
// whole block is 168 bytes.
constexpr size_t TICK_HEADER = AREA + 28; // the second action's one header

// Each entry upsets one rule of the 168-byte block. Three records would need 192 bytes. 0xFFF0
// reads as a size of -16. An offset of 32 puts the 12-byte second block's end at 44 in an area of
// 40. A size of 4 cannot hold an 8-byte header, and a size of 24 cuts "subj", which runs from 12
// to 28. A count of 3 finds only two parameters.
const damage damages[] = {
    {"a negative action count", [](stored_script &s, int32_t &) { s.count = -1; }, "the action count"},
    {"1025 actions", [](stored_script &s, int32_t &) { s.count = 1025; }, "the action count"},
    {"records longer than the block", [](stored_script &s, int32_t &) { s.count = 3; }, "shorter than its records"},
    {"a block longer than the bytes available", [](stored_script &, int32_t &available) { available -= 1; },
        "runs past the mesh data"},
    {"a parameter area of 98,304 bytes",
        [](stored_script &s, int32_t &available) {
            // The area becomes exactly 98,304 bytes, one more than the most that may be in use.
            s.block.resize(AREA + 98304, 0);
            available = int32_t(s.block.size());
        },
        "fill the buffer"},
    {"a negative parameter count", [](stored_script &s, int32_t &) { test::put_be16(s.block, 20, 0xFFFF); },
        "parameter count is negative"},
    {"a negative parameters size", [](stored_script &s, int32_t &) { test::put_be16(s.block, 22, 0xFFF0); },
        "size is negative"},
    {"an offset past the area", [](stored_script &s, int32_t &) { test::put_be32(s.block, SECOND + 24, 32); },
        "outside the area"},
    {"overlapping blocks", [](stored_script &s, int32_t &) { test::put_be32(s.block, SECOND + 24, 0); }, "overlap"},
    {"a gap between blocks",
        [](stored_script &s, int32_t &available) {
            // The second block lies 4 bytes further on; the area grows by 4 so that it still fits.
            s.block.insert(s.block.begin() + TICK_HEADER, 4, 0);
            // The second block's offset follows its bytes from 28 to 32. It ends at 44, the new
            // size of the area, so the four bytes at 28 that belong to no block are all that is
            // wrong.
            test::put_be32(s.block, SECOND + 24, 32);
            available += 4;
        },
        "gap"},
    {"a header past its block", [](stored_script &s, int32_t &) { test::put_be16(s.block, SECOND + 22, 4); },
        "header runs past"},
    {"a parameter past its block", [](stored_script &s, int32_t &) { test::put_be16(s.block, 22, 24); },
        "a parameter runs past its block"},
    {"a count the parameters do not add up to", [](stored_script &s, int32_t &) { test::put_be16(s.block, 20, 3); },
        "do not add up"},
    {"a negative element count", [](stored_script &s, int32_t &) { test::put_be16(s.block, TICK_HEADER + 2, 0x8000); },
        "a parameter count is negative"},
    {"a free record with parameters", [](stored_script &s, int32_t &) { test::put_be16(s.block, SECOND, 0); },
        "a free action has parameters"},
    {"a bad type", [](stored_script &s, int32_t &) { test::put_be16(s.block, TICK_HEADER, 21); },
        "invalid map action parameter type #21 is not in (#0, #20)"},
};

TEST_F(map_action_store, a_damaged_block_is_refused_whole)
{
    for (const damage &d : damages) {
        SCOPED_TRACE(d.what);
        // The damage is done in place, so each round starts from a newly written block.
        stored_script script = two_actions();
        int32_t available = int32_t(script.block.size());
        d.apply(script, available);
        test::log_capture log;
        EXPECT_FALSE(load(script, available));
        EXPECT_EQ(pending_error_code(), _error_data_corrupted);
        EXPECT_TRUE(log.contains(d.logged)) << log.text();
        // Nothing of the block may stay behind, even when the fault lies in the second action and
        // the first was sound.
        EXPECT_EQ(get_map_action_count(), 0);
        EXPECT_EQ(get_map_action_parameter_buffer_size(), 0);
        reset_error_state();
        dispose_map_actions_from_old_map();
    }
    // The undamaged block loads.
    stored_script script = two_actions();
    EXPECT_TRUE(load(script));
    EXPECT_EQ(get_map_action_count(), 2);
}

// Two records of one identifier, one of them behind a free slot: the second gets an identifier of its own.
TEST_F(map_action_store, a_duplicate_stored_identifier_is_renumbered)
{
    stored_script script = two_actions();
    // The second record takes the 0x8000 that the writer gave to the first.
    test::put_be16(script.block, SECOND, 0x8000);
    // Sixty-four zero bytes make a free record in front, since an identifier of 0 means free. The
    // stored offsets count from the parameter area, so they hold even though the records moved.
    script.block.insert(script.block.begin(), 64, 0);
    script.count = 3;
    ASSERT_TRUE(load(script));
    EXPECT_EQ(get_map_action_identifier(0), 0);
    EXPECT_EQ(uint16_t(get_map_action_identifier(1)), 0x8000u);
    int16_t second = get_map_action_identifier(2);
    EXPECT_NE(second, int16_t(0x8000));
    EXPECT_EQ(action_identifier_to_action_index(second), 2);
    stored_script again = export_script();
    // Once renumbered, the script is stable: loading its export gives out no further identifiers,
    // and the next export matches byte for byte.
    ASSERT_TRUE(load(again));
    EXPECT_EQ(export_script().block, again.block);
}

// A stored free record keeps its slot free, so the records after it keep theirs.
TEST_F(map_action_store, a_free_record_stays_free_and_a_name_without_its_nul_reads_bounded)
{
    content_map_action first, second;
    // Four characters fill the parameter exactly, 8 + 4 = 12, with no NUL and no padding before
    // the header of "tick". The name must end by its count, not by a terminator.
    first.parameters = {{NAME_FIELD_NAME, _parameter_character, {'a', 'b', 'c', 'd'}},
        content_long_parameter(TICK, _parameter_integer, {5})};
    second.parameters = {content_long_parameter(TICK, _parameter_integer, {6})};
    stored_script script = write_script({first, second});
    // The free record goes between the two actions, moving the second from index 1 to 2.
    script.block.insert(script.block.begin() + 64, 64, 0);
    script.count = 3;
    ASSERT_TRUE(load(script));
    EXPECT_STREQ(get_map_action_name(0), "abcd");
    EXPECT_EQ(get_map_action_identifier(1), 0);
    int32_t tick = 0;
    // Index 2 gives 6, the second action's value, so the loader neither dropped the free slot nor
    // mixed up the two blocks.
    EXPECT_TRUE(get_indexed_long_integer_parameter(2, TICK, _parameter_integer, &tick, 0));
    EXPECT_EQ(tick, 6);
    // The count covers the slots up to the last used one, the free slot included.
    EXPECT_EQ(get_map_action_count(), 3);
}

} // namespace
} // namespace vesk

// monster_commands_test.cpp: the verbs' bytes as builders write them, the unit caps of each gameplay version, script
// orders that run at once, the inventory filter, the decoder's refusals and the network's door for commands.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/vesk_versions.h"
#include "net/net_module_manager.h"
#include "support/log_capture.h"
#include "support/monster_definition_slots.h"
#include "support/players_fixture.h"
#include "support/projectile_fixture.h"
#include "units/artifact_definitions.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"

namespace vesk {
namespace {

using test::log_capture;

// The length comes from the command's own size field, header included, so the header must still be
// in the machine's byte order. On a command whose header was already swapped for a film, 32 would
// read as 8192 and the copy would run far past the command.
std::vector<byte> bytes_of(const command_header *command)
{
    std::vector<byte> bytes(size_t(command->size));
    memcpy(bytes.data(), static_cast<const void *>(command), bytes.size());
    return bytes;
}

// The orders a script ran at once, with the identifier each ran under.
struct heard_orders {
    // The lists are static because the hook is a plain function with no object to write to. Entry
    // i here and entry i of the identifier lists describe the same order, and the identifiers are
    // copied out so they can be checked after the order is gone.
    static inline std::vector<std::pair<int8_t, int16_t>> orders;
    static inline std::vector<std::vector<int16_t>> identifiers;
    static void hear(const decoded_command *order, int16_t identifier)
    {
        orders.push_back({order->header->verb, identifier});
        identifiers.emplace_back(order->monster_identifiers, order->monster_identifiers + order->monster_count);
    }
    // Clearing first keeps orders heard by an earlier test out of this one. As the lists and the
    // hook are shared, two of these must not be alive at once.
    heard_orders()
    {
        orders.clear();
        identifiers.clear();
        set_executed_order_proc(hear);
    }
    ~heard_orders() { set_executed_order_proc(nullptr); }
};

// The commands, monsters, game data and gameplay version are globals, so the fixture rebuilds the
// map state before each test and puts back the version and game data afterwards. A derived fixture
// must call this SetUp before adding its own state.
class monster_commands_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag outlives the fixture objects, so the monsters' one-time initialization runs for
        // the first test and is skipped for later ones. The per-map calls below repeat for each
        // test.
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        initialize_monsters_for_new_map();
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
        // Both globals are saved before the version is forced. A test that sets no version
        // therefore runs under 1.80, where an order carries up to 126 units.
        saved_version = current_gameplay_version;
        saved_game = game_;
        current_gameplay_version = GAMEPLAY_VERSION_180;
    }
    void TearDown() override
    {
        dispose_commands_from_old_map();
        dispose_monsters_from_old_map();
        current_gameplay_version = saved_version;
        game_ = saved_game;
    }
    // Returns the slot, not the identifier. Builders take slots while the command bytes carry
    // identifiers, so tests pass the one and expect the other.
    static int16_t unit(int16_t identifier)
    {
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        get_monster_data(slot)->identifier = identifier;
        return slot;
    }
    // Identifiers run upwards from 100 in slot order, so entry i of an uncut order must name unit
    // 100 + i.
    static std::vector<int16_t> units(int count)
    {
        std::vector<int16_t> slots;
        for (int i = 0; i < count; i++) slots.push_back(unit(int16_t(100 + i)));
        return slots;
    }
    // The one command the builder put on the outgoing queue; fails when it put none or more.
    static std::vector<byte> sent()
    {
        command_header *command = dequeue_outgoing_command();
        EXPECT_NE(command, nullptr);
        // The empty result lets the caller's size check fail the test instead of reading through a
        // null command.
        if (!command) return {};
        // The bytes are copied before the queue is touched again, so the result does not depend on
        // what the next dequeue does to the command's storage.
        std::vector<byte> bytes = bytes_of(command);
        EXPECT_EQ(dequeue_outgoing_command(), nullptr);
        return bytes;
    }
    // A sent command as a receiver decodes it.
    static decoded_command decode(std::vector<byte> &bytes, bool *decoded = nullptr)
    {
        decoded_command command;
        bool result = decode_monster_command(reinterpret_cast<command_header *>(bytes.data()), &command);
        if (decoded) *decoded = result;
        // Without a flag to fill, a refused command fails the test here. With one, the caller
        // judges the result, as the refusal test does.
        EXPECT_TRUE(decoded || result);
        return command;
    }
    int32_t saved_version = 0;
    game_data saved_game = {};
};

TEST_F(monster_commands_test, a_movement_order_has_its_golden_bytes_in_the_queue_and_in_a_film)
{
    int16_t slots[] = {unit(5), unit(9)};
    command_movement_data movement = {0, 0, 0, 0};
    world_point2d waypoint = {1000, 2000};
    handle_movement_command(NONE, &movement, 2, slots, 1, &waypoint);

    command_header *command = dequeue_outgoing_command();
    ASSERT_NE(command, nullptr);
    // The builder leaves the time at 0 and the player at NONE, so both are filled in by hand to
    // give the header bytes something to show.
    command->time = 100;
    command->player_index = 0;
    // The body is big-endian already in the queue: an 8-byte record, the count 2, identifiers 5
    // and 9, the count 1, then x 1000 as 0x3E8 and y 2000 as 0x7D0. That makes 24 bytes, 32 with
    // the header.
    const std::vector<byte> body = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 5, 0, 9, 0, 1, 0, 0, 3, 0xE8, 0, 0, 7, 0xD0};
    // In the queue the header is in the machine's order, here little-endian: size 0x20 with its
    // low byte first, verb 3, player 0, time 100. The film differs from it in the header alone.
    std::vector<byte> queued = {0x20, 0, 3, 0, 100, 0, 0, 0};
    queued.insert(queued.end(), body.begin(), body.end());
    EXPECT_EQ(bytes_of(command), queued);

    std::vector<byte> film = {0, 0x20, 3, 0, 0, 0, 0, 100};
    film.insert(film.end(), body.begin(), body.end());
    byte_swap_command_header_big(command);
    const byte *bytes = reinterpret_cast<const byte *>(command);
    // The length is written out because the size field has just been swapped and can no longer be
    // used to measure the command.
    EXPECT_EQ(std::vector<byte>(bytes, bytes + 32), film);
}

TEST_F(monster_commands_test, the_other_verbs_have_the_sizes_their_layouts_give)
{
    game_.last_synchronization_verification_time = 512;
    game_.last_synchronization_verification_seed = 0xA1B2C3D4;
    queue_sync_command();
    // After the 8-byte header come four zero bytes, the seed, and the time 512 as 0x00000200, both
    // big-endian, for 20 bytes in all. The player byte 0xFF is -1, no player yet.
    EXPECT_EQ(sent(), (std::vector<byte>{20, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 2, 0}));

    sketch_point2d points[MAXIMUM_POINTS_PER_SKETCH_COMMAND];
    for (int i = 0; i < MAXIMUM_POINTS_PER_SKETCH_COMMAND; i++) points[i] = {uint8_t(i), uint8_t(200 + i)};
    command_sketch_data sketch = {1 << _command_sketch_start_bit};
    queue_sketch_command(&sketch, MAXIMUM_POINTS_PER_SKETCH_COMMAND, points);
    std::vector<byte> sketched = sent();
    // 8 for the header, 2 for the flags, 2 for the count and 20 points of 2 bytes each give 52.
    // The slice below covers the flags, the count and the first point, {0, 200}.
    ASSERT_EQ(sketched.size(), size_t(52));
    EXPECT_EQ(std::vector<byte>(sketched.begin() + 8, sketched.begin() + 14), (std::vector<byte>{0, 1, 0, 20, 0, 200}));

    std::string long_message(300, 'm');
    command_chat_data chat = {1 << _command_chat_private_bit};
    queue_chat_command(&chat, long_message.c_str());
    std::vector<byte> chatted = sent();
    // A message of 300 characters is cut to 192 and still gets its terminator: 8 + 2 + 192 + 1 =
    // 203 bytes.
    ASSERT_EQ(chatted.size(), size_t(8 + 2 + 192 + 1));
    EXPECT_EQ(std::string(chatted.begin() + 10, chatted.end() - 1), std::string(192, 'm'));
    EXPECT_EQ(chatted.back(), 0);

    int16_t slot = unit(7);
    command_rename_data rename = {0};
    handle_rename_command(NONE, &rename, 1, &slot, "a name of twenty-four ch");
    std::vector<byte> renamed = sent();
    // The header, the 2-byte record, a unit count with one identifier, then the name cut to 17
    // characters and its terminator. The name therefore starts at byte 14.
    ASSERT_EQ(renamed.size(), size_t(8 + 2 + 4 + 17 + 1));
    EXPECT_EQ(std::string(renamed.begin() + 14, renamed.end() - 1), "a name of twenty-");

    command_preset_selection_data preset = {0, 3};
    queue_preset_selection_command(&preset, 0, nullptr);
    // With no units the count is still written, as the last two zero bytes. A reader can thus
    // expect it whatever the number of units.
    EXPECT_EQ(sent(), (std::vector<byte>{14, 0, 15, 0xFF, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}));

    // These two builders write into the caller's buffer and return a header inside it, hence the
    // alignment. The second build reuses the buffer, so the first command is checked before it.
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    game_.local_time = 77;
    command_header *drop = build_drop_player_command(buffer, 3);
    // Unlike the queued commands above, which leave with time 0, these are stamped with the local
    // time, 77.
    EXPECT_EQ(bytes_of(drop), (std::vector<byte>{8, 0, 9, 3, 77, 0, 0, 0}));
    command_header *null = build_null_command(buffer);
    EXPECT_EQ(bytes_of(null), (std::vector<byte>{8, 0, 0, 0xFF, 77, 0, 0, 0}));
}

TEST_F(monster_commands_test, orders_carry_at_most_30_units_up_to_1300_and_126_after)
{
    // 130 units exceed both caps, so each cap can be seen cutting the list.
    std::vector<int16_t> slots = units(130);
    struct cap {
        int32_t gameplay_version;
        int16_t units;
        int16_t carried;
    };
    // The first two rows stand on both sides of the boundary with the same 50 units: 30 are
    // carried at 1.30 and all 50 one version later. The last two overfill each cap.
    const cap caps[] = {{GAMEPLAY_VERSION_130, 50, 30}, {GAMEPLAY_VERSION_130 + 1, 50, 50},
        {GAMEPLAY_VERSION_130, 130, 30}, {GAMEPLAY_VERSION_180, 130, 126}};
    for (const cap &row : caps) {
        SCOPED_TRACE(std::to_string(row.gameplay_version) + " " + std::to_string(row.units));
        current_gameplay_version = row.gameplay_version;
        command_general_data general = {0, _command_general_stop};
        handle_general_command(NONE, &general, row.units, slots.data());
        std::vector<byte> bytes = sent();
        // Header, 4-byte record, 2-byte count and 2 bytes a unit: 74 bytes for 30 units, 266 for
        // 126. The size shows that the cut units leave no room behind in the command.
        ASSERT_EQ(bytes.size(), size_t(8 + 4 + 2 + 2 * row.carried));
        decoded_command order = decode(bytes);
        ASSERT_EQ(order.monster_count, row.carried);
        for (int16_t i = 0; i < row.carried; i++) EXPECT_EQ(order.monster_identifiers[i], 100 + i); // the first ones
    }
}

TEST_F(monster_commands_test, a_forced_end_is_sent_only_above_1720)
{
    // The limit is exclusive: at exactly 1.72 the builder queues nothing, and one version later
    // the same call sends the command.
    current_gameplay_version = GAMEPLAY_VERSION_172;
    handle_forced_endgame_command(_forced_endgame_rehost);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
    current_gameplay_version = GAMEPLAY_VERSION_172 + 1;
    handle_forced_endgame_command(_forced_endgame_rehost);
    EXPECT_EQ(sent(), (std::vector<byte>{12, 0, 21, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0}));
}

TEST_F(monster_commands_test, script_orders_run_at_once_under_their_identifier_and_queue_nothing)
{
    // Declared before the orders are given and alive to the end of the test, so the player's order
    // at the bottom is listened for as well.
    heard_orders heard;
    int16_t slots[] = {unit(11), unit(12)};
    world_point2d waypoint = {512, 512};
    command_movement_data movement = {1 << _command_movement_run_bit, 2, 16384, 0};
    command_general_data general = {0, _command_general_taunt};
    command_inventory_data inventory = {3, 0};
    command_target_data target = {0};
    // Movement and rotation place units by their bodies, which these units lack: their script orders are tested
    // with the movement orders. The orders here act on the bodies too, so the units are confused: the orders are
    // heard with their units and reach none of them (the target orders are tested with their units).
    for (int16_t slot : slots) get_monster_data(slot)->extra_flags |= _monster_is_confused_extra_flag;
    command_attack_location_data location = {0, 0, {512, 512, 0}};
    command_detach_data detach = {0, 0};
    // A first argument other than NONE marks a script's order. Each call uses a different
    // identifier, 7 to 11, so the heard list proves both the order of execution and which
    // identifier went with which verb.
    handle_attack_location_command(7, &location, 2, slots);
    handle_general_command(8, &general, 2, slots);
    handle_detach_command(9, &detach, 1, slots);
    handle_inventory_next_command(10, &inventory, 2, slots);
    handle_target_command(11, &target, 1, slots, 1, slots + 1);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
    EXPECT_EQ(heard.orders,
        (std::vector<std::pair<int8_t, int16_t>>{{_command_attack_location, 7}, {_command_general, 8},
            {_command_detach, 9}, {_command_inventory_next, 10}, {_command_target, 11}}));
    // What is heard are the units' identifiers, 11 and 12, not the slots passed in. The detach
    // order was given a count of 1 and so names unit 11 alone.
    EXPECT_EQ(heard.identifiers[0], (std::vector<int16_t>{11, 12}));
    EXPECT_EQ(heard.identifiers[2], (std::vector<int16_t>{11}));

    // A player's order is only sent.
    handle_movement_command(NONE, &movement, 2, slots, 1, &waypoint);
    // Still the five script orders: giving the player's order did not run it.
    EXPECT_EQ(heard.orders.size(), size_t(5));
    EXPECT_FALSE(sent().empty());
}

TEST_F(monster_commands_test, a_players_ally_order_is_sent_and_a_scripts_names_real_teams)
{
    command_ally_data ally = {0, 0, 0, 1};
    handle_ally_command(NONE, &ally);
    // The record is four 16-bit values, so the command has 16 bytes and the last field, 1, ends
    // it.
    EXPECT_EQ(sent(), (std::vector<byte>{16, 0, 14, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    log_capture log;
    // Team numbers run from 0 to 15, so the maximum itself, 16, is the first one out of range. The
    // script's order is refused with a logged line and nothing is queued in its place.
    command_ally_data outside = {0, 0, 0, MAXIMUM_TEAMS_PER_MAP};
    handle_ally_command(3, &outside);
    EXPECT_TRUE(log.contains("teams #0 and #16"));
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
}

// What every builder writes, a receiver reads back: records, arrays and strings in their order.
TEST_F(monster_commands_test, the_decoder_reads_back_what_each_builder_wrote)
{
    int16_t slots[] = {unit(21), unit(22), unit(23)};
    world_point2d waypoints[] = {{1, 2}, {3, 4}, {5, 6}};
    // The facing has two different bytes, so a missing or doubled swap would come back as 0x3412
    // and be noticed.
    command_movement_data movement = {0x55, 9, 0x1234, 0};
    handle_movement_command(NONE, &movement, 3, slots, 3, waypoints);
    std::vector<byte> moved = sent();
    decoded_command order = decode(moved);
    const command_movement_data *record = static_cast<const command_movement_data *>(order.record);
    EXPECT_EQ(record->flags, 0x55);
    EXPECT_EQ(record->formation_index, 9);
    EXPECT_EQ(record->final_facing, 0x1234);
    EXPECT_EQ(std::vector<int16_t>(order.monster_identifiers, order.monster_identifiers + order.monster_count),
        (std::vector<int16_t>{21, 22, 23}));
    // The count is asserted before the last waypoint is read, so a short list ends the test rather
    // than being indexed past its end.
    ASSERT_EQ(order.waypoint_count, 3);
    EXPECT_EQ(order.waypoints[2].x, 5);
    EXPECT_EQ(order.waypoints[2].y, 6);

    command_target_data target = {1 << _command_target_close_bit};
    handle_target_command(NONE, &target, 2, slots, 1, slots + 2);
    std::vector<byte> targeted = sent();
    order = decode(targeted);
    EXPECT_EQ(order.monster_count, 2);
    ASSERT_EQ(order.target_count, 1);
    EXPECT_EQ(order.target_identifiers[0], 23);

    // 70000 does not fit in 16 bits, so reading it back shows that the coordinate keeps its full
    // 32-bit width.
    command_attack_location_data attack = {1, 0, {-5, 70000, 3}};
    handle_attack_location_command(NONE, &attack, 1, slots);
    std::vector<byte> attacked = sent();
    order = decode(attacked);
    EXPECT_EQ(static_cast<const command_attack_location_data *>(order.record)->point.y, 70000);

    // Zero and negative counts are ordinary values here and must come back with their sign.
    int16_t counts[] = {3, 0, -1};
    command_unit_adjustment_data adjustment = {0};
    queue_unit_adjustment_command(&adjustment, 3, counts);
    std::vector<byte> traded = sent();
    order = decode(traded);
    EXPECT_EQ(std::vector<int16_t>(order.unit_counts, order.unit_counts + order.unit_count),
        (std::vector<int16_t>{3, 0, -1}));

    command_sync_formation_data formation = {};
    // Values from 300 up use both bytes, 300 being 0x012C, so a field left unswapped on one side
    // could not pass the comparison below.
    for (int i = 0; i < NUMBER_OF_FORMATION_DEFINITION_FIELDS; i++) formation.fields[i] = int16_t(300 + i);
    formation.unused = 0x0102;
    handle_sync_formation_command(NONE, &formation);
    std::vector<byte> synced = sent();
    // The 40-byte record follows the header, its last two bytes, at 46 and 47, being the unused
    // word. In machine order 0x0102 begins with 0x02; had it been swapped, byte 46 would be 0x01.
    ASSERT_EQ(synced.size(), size_t(48));
    EXPECT_EQ(synced[46], 0x02); // the unused word is copied, never swapped
    order = decode(synced);
    EXPECT_EQ(memcmp(order.record, &formation, sizeof(formation)), 0);

    command_chat_data chat = {0};
    queue_chat_command(&chat, "hello");
    std::vector<byte> chatted = sent();
    order = decode(chatted);
    EXPECT_STREQ(order.string, "hello");
}

TEST_F(monster_commands_test, four_waypoints_at_most_are_read_and_units_past_the_cap_are_cut)
{
    // Built by hand: a movement order of 130 identifiers and 6 waypoints, as a hostile peer would send it.
    std::vector<byte> bytes = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 130};
    for (int i = 0; i < 130; i++) bytes.insert(bytes.end(), {0, byte(i)});
    bytes.insert(bytes.end(), {0, 6});
    // Each byte of waypoint i is i, so its coordinates read the same in either byte order and tell
    // which waypoint was read.
    for (int i = 0; i < 6 * 8; i++) bytes.push_back(byte(i / 8));
    command_header header = {int16_t(bytes.size()), _command_movement, 0, 0};
    memcpy(bytes.data(), &header, sizeof(header));
    decoded_command order = decode(bytes);
    EXPECT_EQ(order.monster_count, 126);
    EXPECT_EQ(order.waypoint_count, 4);
    // The value 3 in each byte proves that the reader stepped over all 130 identifiers before the
    // waypoints, though it keeps 126. Stepping over only the kept ones would take identifier 126
    // for the waypoint count.
    EXPECT_EQ(order.waypoints[3].x, 0x03030303);
}

// Damaged or hostile bodies: refused with their line, nothing read behind the size.
TEST_F(monster_commands_test, the_decoder_refuses_bodies_that_do_not_hold_what_their_verb_says)
{
    struct refusal {
        const char *what;
        int8_t verb;
        std::vector<byte> body;
        const char *line;
    };
    // The 21 points and the 16 counts are present in full, 42 and 32 bytes, so the refusal can
    // come only from the limit on their number, not from missing data.
    std::vector<byte> sketch21 = {0, 0, 0, 21};
    sketch21.resize(4 + 42, 9);
    std::vector<byte> counts16 = {0, 0, 0, 16};
    counts16.resize(4 + 32, 0);
    // Each body breaks one rule. In "units past the size" the count says 3, needing 6 bytes, where
    // 2 remain. In the negative count, 0x8000 is -32768. The unterminated name starts at byte 12
    // of a 14-byte command, so its terminator would lie at byte 14, outside the size.
    const refusal refusals[] = {
        {"no record", _command_general, {0, 0}, "state->offset+data_size<=state->header->size"},
        {"units past the size", _command_general, {0, 0, 0, 0, 0, 3, 0, 1}, "state->offset+array_header->size"},
        {"a negative unit count", _command_rotation, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0},
            "array_header->size>=0"},
        {"waypoints past the size", _command_movement, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
            "state->offset+array_header->size"},
        {"an unterminated name", _command_rename, {0, 0, 0, 0, 'a', 'b'}, "string [#12,#15)"},
        {"an unterminated message", _command_chat, {0, 0, 'h', 'i'}, "string [#10,#13)"},
        {"21 sketch points", _command_sketch, sketch21, "point_count>=0 && point_count<=MAXIMUM_POINTS_PER_SKETCH"},
        {"16 unit counts", _command_unit_adjustment, counts16, "unit_count<=MAXIMUM_UNIT_ADJUSTMENT_COUNTS"},
        {"preset 16", _command_preset_selection, {0, 0, 0, 16, 0, 0}, "preset #16"},
        {"preset -1", _command_preset_selection, {0, 0, 0xFF, 0xFF, 0, 0}, "preset #-1"},
        {"an ally of team 16", _command_ally, {0, 0, 0, 0, 0, 0, 0, 16}, "teams #0 and #16"},
        {"a short formation", _command_sync_formation, std::vector<byte>(38, 0), "data [#8,#48)"},
        {"a short forced end", _command_forced_endgame, {0, 1}, "data [#8,#12)"},
    };
    for (const refusal &row : refusals) {
        SCOPED_TRACE(row.what);
        std::vector<byte> bytes(8, 0);
        bytes.insert(bytes.end(), row.body.begin(), row.body.end());
        // The size is taken before the padding is added, so the 64 extra bytes lie outside the
        // command. Swapping these steps would make them part of the body.
        command_header header = {int16_t(bytes.size()), row.verb, 0, 0};
        memcpy(bytes.data(), &header, sizeof(header));
        bytes.resize(bytes.size() + 64, 'z'); // would be read if the size were passed
        log_capture log;
        // Starts as true so that the check below passes only if the decoder really reported a
        // refusal.
        bool decoded = true;
        decode(bytes, &decoded);
        EXPECT_FALSE(decoded);
        // The logged line is checked as well, so a body refused for some other reason than the one
        // its row names does not count as a pass.
        EXPECT_TRUE(log.contains(row.line)) << log.text();
    }
}

// Units holding items on a map with an item that may not be put away.
class inventory_filter : public test::projectile_fixture {
protected:
    // The per-map setup of the monsters is left to the test, which calls it once its map has been
    // started with the two projectiles.
    void SetUp() override
    {
        projectile_fixture::SetUp();
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
    }
    // The commands and monsters go before the base fixture tears down the map they were built on.
    void TearDown() override
    {
        dispose_commands_from_old_map();
        dispose_monsters_from_old_map();
        projectile_fixture::TearDown();
    }
};

TEST_F(inventory_filter, stepping_through_items_leaves_out_units_whose_carried_item_cannot_be_put_away)
{
    constexpr tag STUCK = make_tag("stk0"), LOOSE = make_tag("lse0");
    ASSERT_TRUE(start(GAMEPLAY_VERSION_180,
        {make_projectile_tag(STUCK, "stuck item", plain()), make_projectile_tag(LOOSE, "loose item", plain())}));
    initialize_monsters_for_new_map();
    // Both artifacts start from the default definition, so the flag against putting the item away
    // is the one difference between them.
    artifact_definition stuck = *get_default_artifact_definition();
    stuck.flags = _artifact_cannot_be_holstered_flag;
    int16_t stuck_artifact = new_definition(&artifact_definitions, make_tag("stka"), &stuck);
    ASSERT_NE(stuck_artifact, NONE);
    artifact_definition loose = *get_default_artifact_definition();
    int16_t loose_artifact = new_definition(&artifact_definitions, make_tag("lsea"), &loose);
    // This completes the chain from a carried item to the rule: the object names its projectile,
    // the projectile its artifact, and the artifact holds the flag.
    get_projectile_definition(type_of(STUCK))->artifact_index = stuck_artifact;
    get_projectile_definition(type_of(LOOSE))->artifact_index = loose_artifact;
    monster_definition *many = test::monster_definition_slot(1);
    ASSERT_NE(many, nullptr);
    // The flag goes on kind 1. The holder of kind 0 below has the same stuck item in hand and
    // shows that the item alone does not leave a unit out.
    many->flags |= _monster_carries_multiple_artifacts_flag;

    // A unit of the kind that carries several items, holding the item of that projectile (NONE: nothing in hand).
    auto holder = [&](int16_t identifier, int16_t type, tag item, bool in_hand) {
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(slot);
        monster->identifier = identifier;
        monster->type = type;
        int16_t object = int16_t(new_datum(&object_data_globals));
        get_object_data(object)->owner_index = type_of(item);
        monster->held_object_count = 1;
        monster->held_object_indexes[0] = object;
        // A unit with nothing in hand still holds the object in its list, which separates owning a
        // stuck item from having it in hand.
        monster->carrying_object_index = in_hand ? object : int16_t(NONE);
        return slot;
    };
    // Units 1 and 5 are of the flagged kind with the stuck item in hand, so stepping leaves them
    // out. Unit 2 can put its item away, unit 3 has its item out of hand and unit 4 is of the
    // other kind. The two left out stand first and last, so the kept ones must close up.
    int16_t slots[] = {holder(1, 1, STUCK, true), holder(2, 1, LOOSE, true), holder(3, 1, STUCK, false),
        holder(4, 0, STUCK, true), holder(5, 1, STUCK, true)};
    command_inventory_data inventory = {NONE, 0};
    struct row {
        const char *what;
        std::function<void()> build;
        std::vector<int16_t> carried;
    };
    // The builds are functions so that each runs in its own turn of the loop and the queue holds
    // one command at a time. Choosing an item keeps all five units, since the filter applies to
    // stepping. The last row passes only unit 1 and still expects a command, with an empty unit
    // list.
    const row rows[] = {
        {"next", [&] { handle_inventory_next_command(NONE, &inventory, 5, slots); }, {2, 3, 4}},
        {"previous", [&] { handle_inventory_prev_command(NONE, &inventory, 5, slots); }, {2, 3, 4}},
        {"choose", [&] { handle_inventory_command(NONE, &inventory, 5, slots); }, {1, 2, 3, 4, 5}},
        {"none left", [&] { handle_inventory_next_command(NONE, &inventory, 1, slots); }, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        r.build();
        command_header *command = dequeue_outgoing_command();
        ASSERT_NE(command, nullptr);
        decoded_command order;
        ASSERT_TRUE(decode_monster_command(command, &order));
        EXPECT_EQ(std::vector<int16_t>(order.monster_identifiers, order.monster_identifiers + order.monster_count),
            r.carried);
    }
}

// ---- the network's door

class command_packets : public monster_commands_test {
protected:
    void SetUp() override
    {
        monster_commands_test::SetUp();
        players.build({test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 1, 2)}, 0);
    }
    // A command as it comes off the wire: its header big-endian.
    static std::vector<byte> packet(int8_t verb, int8_t player_index, int32_t time, std::vector<byte> body = {})
    {
        std::vector<byte> bytes(8 + body.size());
        const byte header[] = {0, byte(8 + body.size()), byte(verb), byte(player_index), byte(time >> 24),
            byte(time >> 16), byte(time >> 8), byte(time)};
        memcpy(bytes.data(), header, sizeof(header));
        if (!body.empty()) memcpy(bytes.data() + 8, body.data(), body.size());
        return bytes;
    }
    // A member rather than a local of SetUp, so the players exist for the whole test.
    test::players_scope players;
};

TEST_F(command_packets, the_sender_comes_from_the_connection_and_hostile_packets_are_dropped)
{
    network_command_sender host = {0, true};
    // The sender is a player index and whether it is the host. The rows check that the index given
    // here replaces the one claimed in the packet.
    network_command_sender peer = {2, false};
    struct case_row {
        const char *what;
        std::vector<byte> bytes;
        network_command_sender sender;
        bool queued;
        int8_t player_index;
    };
    // A chat message claiming player 0 is queued as player 2 when peer 2 sends it, and the host's
    // claim of player 1 becomes 0. Dropping a player is the exception: there the byte names the
    // player to drop, so the host's 1 is kept, and 9 is refused because no such player exists. For
    // rows that are not queued the last value is unused.
    const case_row cases[] = {
        {"a peer's order claiming the host", packet(_command_chat, 0, 5, {0, 0, 'h', 0}), peer, true, 2},
        {"a host's order", packet(_command_chat, 1, 5, {0, 0, 'h', 0}), host, true, 0},
        {"a forced end from a peer", packet(_command_forced_endgame, 0, 5, {0, 1, 0, 0}), peer, false, 0},
        {"a forced end from the host", packet(_command_forced_endgame, 0, 5, {0, 1, 0, 0}), host, true, 0},
        {"a peer dropping another", packet(_command_drop_player, 1, 5), peer, false, 0},
        {"the host dropping a player", packet(_command_drop_player, 1, 5), host, true, 1},
        {"the host dropping no player", packet(_command_drop_player, 9, 5), host, false, 0},
        {"a size past the packet", packet(_command_chat, 0, 5, {0, 0, 'h', 0}), peer, false, 0},
        {"a packet shorter than a header", {0, 8, 1}, peer, false, 0},
        {"a verb no build knows", packet(40, 0, 5), peer, false, 0},
    };
    for (const case_row &row : cases) {
        SCOPED_TRACE(row.what);
        // Handling takes a writable pointer, so it gets a copy and the table's row stays as
        // written.
        std::vector<byte> bytes = row.bytes;
        int32_t size = int32_t(bytes.size());
        // The packet is passed one byte shorter than its header says, 11 instead of 12.
        if (std::string(row.what) == "a size past the packet") size -= 1;
        EXPECT_EQ(handle_command_packet(bytes.data(), size, &row.sender), row.queued);
        // The largest possible time is passed so that a command stamped 5 is not held back. Taking
        // it out here also leaves the queue empty for the next row.
        command_header *command = dequeue_incoming_command(INT32_MAX);
        EXPECT_EQ(command != nullptr, row.queued);
        if (command) {
            EXPECT_EQ(command->player_index, row.player_index);
            // The time and size compare equal as plain numbers, which shows that the big-endian
            // header was turned into machine order on the way in.
            EXPECT_EQ(command->time, 5);
            EXPECT_EQ(command->size, int16_t(bytes.size()));
        }
    }
    // Accepting commands stamped 5 must leave the game's target time no earlier than 5.
    EXPECT_GE(game_.target_time, 5);
}

} // namespace
} // namespace vesk

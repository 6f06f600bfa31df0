// new_game_data_test.cpp: the new game records: their defaults, their big-endian stored form and the bounds put on
// a record read from outside.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/new_game_data.h"
#include "shell/vesk.h"

namespace vesk {
namespace {

// The defaults fill the parameters only. The four game types differ in a single option bit, 0x4,
// which is set for local and networked games and clear for replays and demos.
TEST(new_game_data, defaults_follow_the_game_type_and_leave_the_players_alone)
{
    struct default_case {
        int16_t game_type;
        uint32_t expected_options;
    };
    const default_case cases[] = {
        {_game_type_local, 0x200C4034},
        {_game_type_networked, 0x200C4034},
        {_game_type_replay, 0x200C4030},
        {_game_type_demo, 0x200C4030},
    };
    for (const default_case &row : cases) {
        SCOPED_TRACE(row.game_type);
        new_game_data data = {};
        // Marker values outside the parameters: if the defaults cleared or rewrote the whole
        // record, the 5 and the 77 would be gone at the end of the loop body.
        data.player_count = 5;
        data.players[0].build_number = 77;
        get_default_new_game_data(&data, row.game_type, make_tag("map1"));
        const new_game_parameter_data &parameters = data.parameters;
        EXPECT_EQ(parameters.type, row.game_type);
        EXPECT_EQ(parameters.option_flags, row.expected_options);
        EXPECT_EQ(parameters.version, 2180);
        EXPECT_EQ(parameters.buildnum, 428);
        EXPECT_EQ(parameters.scenario_tag, make_tag("map1"));
        EXPECT_EQ(parameters.scoring, _game_scoring_last_man_on_the_hill);
        EXPECT_EQ(parameters.time_limit, 18000);
        EXPECT_EQ(parameters.difficulty_level, 2);
        EXPECT_EQ(parameters.maximum_players, 16);
        // The default team seed equals the high half of the default random seed, 0xDEADBEEF.
        // `reset_game_seeds` takes the low half instead, which for the same seed would be 0xBEEF.
        EXPECT_EQ(parameters.initial_team_random_seed, 0xDEAD);
        EXPECT_EQ(parameters.maximum_teams, NONE);
        EXPECT_EQ(parameters.random_seed, 0xDEADBEEFu);
        EXPECT_EQ(parameters.plugin_count, 0);
        EXPECT_EQ(data.player_count, 5);
        EXPECT_EQ(data.players[0].build_number, 77);
    }
}

TEST(new_game_data, reset_seeds_take_the_team_seed_from_the_low_bits)
{
    new_game_parameter_data parameters = {};
    reset_game_seeds(&parameters);
    // The relation is checked rather than a fixed number, so the test holds whatever seed was
    // picked.
    EXPECT_EQ(parameters.initial_team_random_seed, uint16_t(parameters.random_seed & 0xFFFF));
}

// Builds the expected stored bytes field by field, without calling the swapping code it is
// compared with.
struct big_endian_image {
    std::vector<byte> bytes;
    void put(uint32_t value, int width)
    {
        // Shifting takes the highest byte first whatever the host's byte order: 0x0708 with width
        // 2 appends 07, then 08. Width may be at most 4, since a larger one would shift a 32-bit
        // value by 32 or more.
        for (int i = width - 1; i >= 0; --i) bytes.push_back(byte(value >> (8 * i)));
    }
    // Appends memory as it lies, for names and other fields that swapping must leave untouched.
    void put_bytes(const void *data, size_t size)
    {
        const byte *start = static_cast<const byte *>(data);
        bytes.insert(bytes.end(), start, start + size);
    }
};

// Most multi-byte values have bytes that differ from one another, so a field left unswapped or
// swapped at the wrong width shows up. The slot number goes into three fields, which tells the
// players apart in the image.
new_player_data sample_player(int i)
{
    new_player_data player = {};
    player.team_index = int16_t(i);
    player.type = _player_is_computer;
    player.flags = 0x0102;
    // Negative on purpose, to cover the sign bits: slot 15 gives -17, stored as FF EF.
    player.order = int16_t(-2 - i);
    player.team_captain_identifier = 0xA0B0C0D0u + uint32_t(i);
    player.unique_identifier = 0x01020304;
    player.agreed_to_play = 1;
    player.team_is_locked = 0;
    player.metaserver_player_id = 0x11223344;
    player.metaserver_player = 5;
    player.persistent_ready = 6;
    player.version = 0x0708;
    player.build_number = 428;
    // Not a palindrome of bytes, so swapping this field by mistake would be noticed; `put_player`
    // expects it in host order.
    player.unused2[0] = 0x0A0B;
    player.appearance.coat_of_arms_bitmap_index = 3;
    player.appearance.caste_bitmap_index = 0x0405;
    strlcpy(player.appearance.name, "Sander", sizeof(player.appearance.name));
    strlcpy(player.appearance.team_name, "Gray", sizeof(player.appearance.team_name));
    player.appearance.primary_color = {0x1111, 0x2222, 0x3333, 0x0001};
    player.appearance.secondary_color = {0x4444, 0x5555, 0x6666, 0x0000};
    return player;
}

// The order and widths here are the stored layout of a player, so a field added to or moved in
// `new_player_data` needs the same change here.
void put_player(big_endian_image &image, const new_player_data &player)
{
    image.put(uint16_t(player.team_index), 2);
    image.put(uint16_t(player.type), 2);
    image.put(player.flags, 2);
    image.put(uint16_t(player.order), 2);
    image.put(player.team_captain_identifier, 4);
    image.put(player.unique_identifier, 4);
    image.put(uint32_t(player.agreed_to_play), 4);
    image.put(uint32_t(player.team_is_locked), 4);
    image.put(player.metaserver_player_id, 4);
    image.put(player.metaserver_player, 1);
    image.put(player.persistent_ready, 1);
    image.put(uint16_t(player.version), 2);
    image.put(uint16_t(player.build_number), 2);
    image.put_bytes(player.unused2, sizeof(player.unused2));
    image.put(uint16_t(player.appearance.coat_of_arms_bitmap_index), 2);
    image.put(uint16_t(player.appearance.caste_bitmap_index), 2);
    image.put_bytes(player.appearance.name, sizeof(player.appearance.name));
    image.put_bytes(player.appearance.team_name, sizeof(player.appearance.team_name));
    for (const rgb_color &color : {player.appearance.primary_color, player.appearance.secondary_color}) {
        for (uint16_t part : {color.red, color.green, color.blue, color.flags}) image.put(part, 2);
    }
}

TEST(new_game_data, swapping_gives_the_big_endian_image_and_swapping_again_the_original)
{
    new_game_data data = {};
    get_default_new_game_data(&data, _game_type_networked, make_tag("85gi"));
    data.parameters.pregame_time_limit = -5;
    data.parameters.room_id = 12;
    data.parameters.plugin_count = 1;
    // The product wraps at 256 (i = 37 gives 259, stored as 3). The block is opaque bytes and must
    // come through the swap unchanged.
    for (int i = 0; i < NEW_GAME_PLUGIN_DATA_SIZE; ++i) data.parameters.plugin_data[i] = byte(i * 7);
    data.player_count = 3; // every slot is swapped whatever the count
    data.local_player_index = NONE;
    for (int i = 0; i < MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS; ++i) data.players[i] = sample_player(i);
    data.unused[0] = 0x01020304;
    data.unused[2] = 0xFFEEDDCC;

    // Refers to `data`, which stays in host order throughout; only copies of it are swapped below.
    const new_game_parameter_data &p = data.parameters;
    big_endian_image image;
    image.put(uint16_t(p.type), 2);
    image.put(uint16_t(p.scoring), 2);
    image.put(p.option_flags, 4);
    image.put(uint32_t(p.time_limit), 4);
    image.put(p.scenario_tag, 4);
    image.put(uint16_t(p.difficulty_level), 2);
    image.put(uint16_t(p.maximum_players), 2);
    image.put(p.initial_team_random_seed, 2);
    image.put(uint16_t(p.maximum_teams), 2);
    image.put(p.random_seed, 4);
    image.put(uint32_t(p.pregame_time_limit), 4);
    image.put(uint16_t(p.unused), 2);
    image.put(uint16_t(p.buildnum), 2);
    image.put(uint32_t(p.version), 4);
    image.put(uint16_t(p.room_id), 2);
    image.put(uint16_t(p.plugin_count), 2);
    image.put_bytes(p.plugin_data, sizeof(p.plugin_data));
    // A field forgotten above, or padding inside the struct, makes the sizes differ. Stopping here
    // also keeps the later memcmp calls from reading past the end of the image.
    ASSERT_EQ(image.bytes.size(), sizeof(new_game_parameter_data));
    image.put(uint16_t(data.player_count), 2);
    image.put(uint16_t(data.local_player_index), 2);
    for (const new_player_data &player : data.players) put_player(image, player);
    // These trailing words are expected raw, in host order, unlike the `unused` field of the
    // parameters, which is swapped as a 16-bit number.
    image.put_bytes(data.unused, sizeof(data.unused));
    ASSERT_EQ(image.bytes.size(), sizeof(new_game_data));

    new_game_data swapped = data;
    byte_swap_new_game_data(&swapped);
    EXPECT_EQ(memcmp(&swapped, image.bytes.data(), sizeof(swapped)), 0);
    // The second swap runs on a record whose counts are already reversed: on a little-endian host
    // a player count of 3 now reads as 768. The swap therefore cannot take its loop bounds from
    // the record.
    byte_swap_new_game_data(&swapped);
    EXPECT_EQ(memcmp(&swapped, &data, sizeof(swapped)), 0);

    // The parameters alone and one player alone swap to the same parts of the image.
    new_game_parameter_data parameters = data.parameters;
    byte_swap_new_game_parameter_data(&parameters);
    EXPECT_EQ(memcmp(&parameters, image.bytes.data(), sizeof(parameters)), 0);
    new_player_data last = data.players[15];
    byte_swap_new_player_data(&last);
    // Players start at byte 560, after the parameters and the two 16-bit player fields, and take
    // 124 bytes apiece, so slot 15 starts at 560 + 1860 = 2420. Its appearance lies 40 bytes
    // further on, at 2460.
    EXPECT_EQ(memcmp(&last, image.bytes.data() + 560 + 15 * 124, sizeof(last)), 0);
    player_appearance_data appearance = data.players[15].appearance;
    byte_swap_player_appearance(&appearance);
    EXPECT_EQ(memcmp(&appearance, image.bytes.data() + 560 + 15 * 124 + 40, sizeof(appearance)), 0);
}

// The result tells whether the three numbers were already within bounds; the record is repaired in
// place either way.
TEST(new_game_data, a_damaged_record_is_brought_within_its_bounds)
{
    struct bounds_case {
        int16_t player_count;
        int16_t local_player_index;
        int16_t plugin_count;
        bool sound;
        int16_t expected_player_count;
        int16_t expected_local_player_index;
        int16_t expected_plugin_count;
    };
    // The repairs differ by field. A player count is clamped to 0 or 16, a bad local index becomes
    // NONE, and a plugin count of 17 drops to 0 rather than to 16. The local index is held against
    // the number of slots, not the player count: with -4 players the count becomes 0 and local
    // index 0 stays.
    const bounds_case cases[] = {
        {3, 0, 2, true, 3, 0, 2},
        {16, NONE, 16, true, 16, NONE, 16},
        {17, 2, 0, false, 16, 2, 0},
        {-4, 0, 0, false, 0, 0, 0},
        {2, 16, 0, false, 2, NONE, 0},
        {2, -7, 0, false, 2, NONE, 0},
        {2, 1, 17, false, 2, 1, 0},
    };
    for (const bounds_case &row : cases) {
        SCOPED_TRACE(::testing::Message() << row.player_count << " players, local " << row.local_player_index << ", "
                                          << row.plugin_count << " plugins");
        new_game_data data = {};
        data.player_count = row.player_count;
        data.local_player_index = row.local_player_index;
        data.parameters.plugin_count = row.plugin_count;
        // Fills the name with no terminator. Slot 4 lies beyond the player count in most rows, so
        // names must be terminated in unused slots too. The rows expected to be sound have this
        // name as well, so cutting it does not turn the result false.
        memset(data.players[4].appearance.name, 'n', sizeof(data.players[4].appearance.name));
        EXPECT_EQ(sanitize_new_game_data(&data), row.sound);
        EXPECT_EQ(data.player_count, row.expected_player_count);
        EXPECT_EQ(data.local_player_index, row.expected_local_player_index);
        EXPECT_EQ(data.parameters.plugin_count, row.expected_plugin_count);
        // `strnlen` stops at the end of the array, so a name still lacking its terminator fails
        // the comparison instead of being read past its end.
        EXPECT_EQ(strnlen(data.players[4].appearance.name, sizeof(data.players[4].appearance.name)),
            size_t(MAXIMUM_PLAYER_NAME_LENGTH));
    }
}

} // namespace
} // namespace vesk

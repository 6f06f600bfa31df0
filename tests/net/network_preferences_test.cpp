// network_preferences_test.cpp: the networking record's stored layout, its repairs, the description helpers and
// the hosting port.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/inifile.h"
#include "net/network_preferences.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Reads by byte position, so the result does not depend on the machine's byte order: 7F 00 00 01
// gives 0x7F000001. The casts come before the shifts so that a first byte of 0x80 or more does not
// shift into the sign of an int.
uint32_t big32(const byte *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// The bytes FF FF give 0xFFFF, the form in which a stored team_index of -1 is expected.
uint16_t big16(const byte *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// Fills a record in host order, swaps a copy through the code table and reads the copy back by
// fixed offsets. A field that is moved, resized or given the wrong code shows up under its name.
TEST(networking_preferences, the_stored_record_is_big_endian_by_its_documented_offsets)
{
    networking_preferences record = {};
    strcpy(record.game.name, "game");
    record.game.parameters.type = 1;
    record.game.parameters.option_flags = 0x01020304;
    record.game.parameters.random_seed = 0xA1A2A3A4;
    // This value and buildnum differ, so the test notices if the two neighbours at offsets 160 and
    // 162 change places.
    record.game.parameters.unused = 0x0506;
    record.game.parameters.buildnum = 428;
    record.game.parameters.version = 7;
    record.game.parameters.plugin_count = 2;
    record.game.host = 0x7F000001;
    record.game.ping_time = NET_GAME_PING_TIME_UNKNOWN;
    record.game.port = 3453;
    record.game.flags = _net_game_has_password_flag;
    record.game.player_count = 5;
    record.game.game_seconds_remaining = 0x0102;
    record.player.team_index = -1;
    record.player.unique_identifier = 0x0A0B0C0D;
    record.player.version = 2180;
    record.player.appearance.primary_color.red = 22936;
    record.protocol_type = 0x496E6574;
    record.plugin_count = 3;
    strcpy(record.last_host, "127.0.0.1");

    // The swap works in place, so it is done on a copy and the record stays as the reference for
    // the final comparison.
    byte stored[sizeof(record)];
    memcpy(stored, &record, sizeof(record));
    byte_swap_data("networking", stored, int32_t(sizeof(stored)), 1, networking_preferences_codes);

    struct field {
        const char *what;
        // Counted in bytes from the start of the whole networking record, not from the structure
        // that holds the field.
        int32_t offset;
        int32_t width;
        // The stored bits as an unsigned number, so a negative 16-bit field is written as 0xFFFF
        // and not as -1.
        uint32_t value;
    };
    const field fields[] = {
        {"parameters.type", 128, 2, 1},
        {"parameters.option_flags", 132, 4, 0x01020304},
        {"parameters.random_seed", 152, 4, 0xA1A2A3A4},
        {"buildnum first", 160, 2, 428},
        {"then unused", 162, 2, 0x0506},
        {"parameters.version", 164, 4, 7},
        {"parameters.plugin_count", 170, 2, 2},
        {"host", 684, 4, 0x7F000001},
        {"ping_time", 688, 4, 0x7FFFFFFF},
        {"port", 692, 2, 3453},
        {"flags", 694, 2, _net_game_has_password_flag},
        {"player.team_index", 712, 2, 0xFFFF},
        {"player.unique_identifier", 724, 4, 0x0A0B0C0D},
        {"player.version", 742, 2, 2180},
        {"player primary red", 712 + 40 + 68, 2, 22936},
        {"protocol_type", 836, 4, 0x496E6574},
        {"plugin_count", 842, 2, 3},
    };
    for (const field &f : fields) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(f.width == 4 ? big32(stored + f.offset) : big16(stored + f.offset), f.value);
    }
    EXPECT_EQ(stored[708], 5) << "the last four bytes of the game are stored as they are";
    // Compared with the record's own memory and not through big16, because these two bytes keep
    // the host's order: 0x0102 is stored as 02 01 on a little-endian machine.
    EXPECT_EQ(memcmp(stored + 710, &record.game.game_seconds_remaining, 2), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(stored + 1356), "127.0.0.1");
    EXPECT_STREQ(reinterpret_cast<const char *>(stored), "game");

    // The table is its own inverse.
    byte_swap_data("networking", stored, int32_t(sizeof(stored)), 1, networking_preferences_codes);
    EXPECT_EQ(memcmp(stored, &record, sizeof(record)), 0);
}

// Each row damages a record, runs the repair and checks what was replaced and what was kept. The
// names, password, type and player fields are damaged alike in all rows.
TEST(networking_preferences, verification_repairs_what_it_checks)
{
    struct row {
        const char *what;
        int16_t scoring;
        int16_t difficulty;
        uint32_t options;
        int16_t scoring_after;
        int16_t difficulty_after;
        uint32_t options_after;
    };
    // Scoring 99 and -1 both become 2, while 15 is kept; difficulty 7 and -3 become 2, while 4 is
    // kept. Options with bit 31 set are replaced as a whole: 0x80000001 becomes 0x4034, not 1.
    const row rows[] = {
        {"scoring and difficulty out of range", 99, 7, 0x4, 2, 2, 0x4},
        {"negative ones", -1, -3, 0x4, 2, 2, 0x4},
        {"in range", 15, 4, 0x24, 15, 4, 0x24},
        {"options with bit 31", 0, 0, 0x80000001u, 0, 0, 0x4034},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        networking_preferences record = {};
        // The names are filled to their last byte with no terminator. The lengths of 31 and 255
        // checked below show that the repair writes one at the end.
        memset(record.game.name, 'n', sizeof(record.game.name));
        memset(record.last_host, 'h', sizeof(record.last_host));
        strcpy(record.game.password, "kept nowhere");
        record.game.parameters.type = 2;
        record.game.parameters.scoring = r.scoring;
        record.game.parameters.difficulty_level = r.difficulty;
        record.game.parameters.option_flags = r.options;
        // An old version and a nonzero type, so the values checked below must come from the
        // repair.
        record.player.version = 1;
        record.player.type = 1;
        verify_networking_preferences_record(&record);
        EXPECT_EQ(record.game.parameters.type, 1);
        EXPECT_EQ(record.game.parameters.scoring, r.scoring_after);
        EXPECT_EQ(record.game.parameters.difficulty_level, r.difficulty_after);
        // The gameplay version update adds its own bits from 18 up.
        EXPECT_EQ(record.game.parameters.option_flags & 0x3FFFFu, r.options_after);
        EXPECT_EQ(strlen(record.game.name), 31u);
        EXPECT_EQ(strlen(record.last_host), 255u);
        EXPECT_STREQ(record.game.password, "");
        EXPECT_EQ(record.player.version, NETWORK_PLAYER_VERSION);
        EXPECT_EQ(record.player.build_number, NETWORK_PLAYER_BUILD_NUMBER);
        EXPECT_EQ(record.player.type, 0);
        // The cleared record held 0 here, so -1 is written by the repair.
        EXPECT_EQ(record.player.team_index, -1);
    }
}

TEST(networking_preferences, names_and_descriptions)
{
    struct row {
        const char *name;
        bool valid;
    };
    // One character that is not blank is enough, even after a space: " a" is valid, while spaces,
    // a tab or a newline alone are not.
    const row rows[] = {{"", false}, {"   ", false}, {" a", true}, {"\t\n", false}, {"x", true}};
    for (const row &r : rows) EXPECT_EQ(valid_netgame_name(r.name), r.valid) << '"' << r.name << '"';

    new_game_parameter_data parameters = {};
    parameters.scenario_tag = TAG_NONE;
    net_game_description description;
    build_net_game_description(&description, "a game name that is longer than thirty-one characters", "pw", &parameters,
        5000, _net_game_in_progress_flag, 4);
    EXPECT_EQ(strlen(description.name), 31u);
    // The caller passes only the in-progress flag; the password flag is added because "pw" is not
    // empty.
    EXPECT_EQ(description.flags, _net_game_in_progress_flag | _net_game_has_password_flag);
    EXPECT_EQ(description.ping_time, NET_GAME_PING_TIME_UNKNOWN);
    EXPECT_EQ(description.port, 5000);
    EXPECT_EQ(description.player_count, 4);
    // The flags passed in still carry the password flag from the first call. An empty password
    // must therefore clear it, not merely leave it unset.
    build_net_game_description(&description, "g", "", &parameters, 5000, description.flags, 4);
    EXPECT_EQ(description.flags, _net_game_in_progress_flag);
}

TEST(networking_preferences, the_hosting_port_is_read_once_and_logged_when_not_the_usual_one)
{
    struct row {
        const char *file;
        int32_t port;
        bool logged;
    };
    const row rows[] = {{nullptr, 3453, false}, {"[Net.Hosting]\nPortNumber = 5000\n", 5000, true}};
    for (const row &r : rows) {
        // A new folder for each row, so the row without a file cannot find the one written by
        // another row.
        test::temporary_working_folder folder;
        if (r.file) {
            mkdir("preferences", 0777);
            test::write_file("preferences/poweruser.txt", r.file);
        }
        inifile_load();
        // The port is kept after its first reading, so the reset lets this row's file take effect.
        reset_net_hosting_prefs();
        test::log_capture log;
        EXPECT_EQ(get_net_hosting_prefs()->PortNumber, r.port);
        // The second call must give the same port, and the search below for a second log line
        // shows that it did not log again.
        EXPECT_EQ(get_net_hosting_prefs()->PortNumber, r.port);
        std::string text = log.text();
        size_t first = text.find("Using Game Hosting Port Number = 5000");
        EXPECT_EQ(first != std::string::npos, r.logged) << text;
        if (first != std::string::npos) {
            EXPECT_EQ(text.find("Using Game Hosting", first + 1), std::string::npos);
        }
        inifile_free();
        inifile_load();
        reset_net_hosting_prefs();
    }
}

} // namespace
} // namespace vesk

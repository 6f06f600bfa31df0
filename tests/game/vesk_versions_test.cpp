// vesk_versions_test.cpp: gameplay versions: derivation from game settings and players, the version table, the
// selector and the version texts.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/gameplay_version_selector.h"
#include "support/control_kinds_fixture.h"
#include "support/generic_controls_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The two option bits that, beside the patch version number, steer compute_gameplay_version: with
// version id 2170 and patch version 3, MODIFIER gives 1700 and VERSION_151 gives 1510.
constexpr uint32_t MODIFIER = _game_option_version_modifier_flag;
constexpr uint32_t VERSION_151 = _game_option_version_151_flag;

// Places a patch version in its field of option_flags, leaving the other bits zero so that a case
// can OR its own flags in.
uint32_t patch_version_flags(uint32_t patch_version)
{
    return patch_version << GAME_OPTION_PATCH_VERSION_SHIFT;
}

// One input of compute_gameplay_version and its expected answer. The first three values go into
// the game parameters, while minimum_build is passed beside them, as it comes from the players and
// not from the settings.
struct derivation_case {
    uint32_t patch_version;
    int32_t version_id;
    uint32_t flags;
    int16_t minimum_build;
    int32_t expected;
};

TEST(gameplay_versions, compute_gameplay_version_follows_patch_version_version_id_flags_and_builds)
{
    // Cases sit in pairs on both sides of a limit. With patch version 2, id 2140 is still 1400,
    // 2141 begins 1410 and 2145 falls through to 1805. Id 2172 with MODIFIER gives 1717 at build
    // 371 but 1720 from 372. A build of NONE sets no limit, so it gives the same as the newest
    // build. The patch version matters as well: id 2150 is 1500 under patch version 3 but 1805
    // under 0.
    const derivation_case cases[] = {
        {0, 0, 0, 428, 1200},
        {1, 0, 0, 428, 1300},
        {2, 0, 0, 428, 1400},
        {2, 2140, 0, 428, 1400},
        {2, 2141, 0, 428, 1410},
        {2, 2144, 0, 428, 1410},
        {2, 2145, 0, 428, 1805},
        {3, 0, 0, 428, 1500},
        {3, 2150, 0, 428, 1500},
        {0, 2150, 0, 428, 1805},
        {3, 2151, 0, 428, 1510},
        {3, 2157, 0, 428, 1509},
        {3, 2170, VERSION_151, 428, 1510},
        {3, 2150, VERSION_151, 428, 1500},
        {3, 2152, 0, 428, 1600},
        {3, 2159, 0, 428, 1600},
        {3, 2160, 0, 428, 1600},
        {3, 2179, 0, 428, 1690},
        {3, 2178, 0, 428, 1695},
        {3, 2170, MODIFIER, 428, 1700},
        {3, 2171, MODIFIER, 428, 1710},
        {3, 2171, 0, 428, 1709},
        {3, 2172, 0, 428, 1715},
        {3, 2172, MODIFIER, 372, 1720},
        {3, 2172, MODIFIER, 371, 1717},
        {3, 2172, MODIFIER, NONE, 1720},
        {3, 2180, 0, 419, 1800},
        {3, 2180, MODIFIER, 419, 1801},
        {3, 2180, MODIFIER, 420, 1801},
        {3, 2180, MODIFIER, 421, 1802},
        {3, 2180, MODIFIER, 422, 1802},
        {3, 2180, MODIFIER, 423, 1805},
        {3, 2180, MODIFIER, NONE, 1805},
        {3, 2180, MODIFIER, 0x7FFF, 1805},
        {3, 9999, 0, 428, 1805},
        {1, 2160, 0, 428, 1600},
    };
    for (const derivation_case &c : cases) {
        // Zeroed anew for each case, so that no flag or id of the case before can leak into the
        // result.
        new_game_parameter_data parameters = {};
        parameters.option_flags = patch_version_flags(c.patch_version) | c.flags;
        parameters.version = c.version_id;
        // std::hex stays in force on a stream, so the message goes back to std::dec before it
        // prints the build.
        EXPECT_EQ(compute_gameplay_version(&parameters, c.minimum_build), c.expected)
            << "patch " << c.patch_version << ", id " << c.version_id << ", flags " << std::hex << c.flags << std::dec
            << ", build " << c.minimum_build;
    }
}

// Only the type and the build number are set, the two fields these tests vary; everything else
// stays zero.
new_player_data human(int16_t build)
{
    new_player_data player = {};
    player.type = _player_is_human;
    player.build_number = build;
    return player;
}

// The counterpart of human(), used to show that a computer's build number has no say in the
// minimum.
new_player_data computer(int16_t build)
{
    new_player_data player = {};
    player.type = _player_is_computer;
    player.build_number = build;
    return player;
}

// A game made by this program, with the players given.
new_game_data game_with_players(std::initializer_list<new_player_data> players)
{
    // The zeroed data gives a player count of 0, which the loop below uses both as the next free
    // slot and as the count. It checks no bound, so a caller must pass no more players than the
    // array holds.
    new_game_data data = {};
    // Sets the version id to 2180 and the version bits to those of 1805, so the players' builds
    // alone decide what the game derives to.
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_180, &data.parameters);
    for (const new_player_data &player : players) data.players[data.player_count++] = player;
    return data;
}

TEST(gameplay_versions, a_game_plays_under_the_version_its_oldest_human_build_allows)
{
    // The lowest human build is 419 and the computer's 100 is passed over. Id 2180 with the
    // modifier bit at build 419 then gives 1801, although the game was made with the settings of
    // 1805.
    new_game_data beta = game_with_players({human(428), human(419), computer(100)});
    EXPECT_EQ(beta.parameters.version, 2180);
    EXPECT_EQ(compute_minimum_build_number(&beta), 419) << "computer players do not count";
    EXPECT_EQ(compute_gameplay_version(&beta.parameters, compute_minimum_build_number(&beta)), 1801);

    new_game_data current = game_with_players({human(428), human(428)});
    EXPECT_EQ(compute_gameplay_version(&current.parameters, compute_minimum_build_number(&current)), 1805);

    // A human build of 0 stands for an unknown build: the minimum becomes NONE, not 0, and so sets
    // no limit in the derivation.
    new_game_data build_zero = game_with_players({human(0), human(0)});
    EXPECT_EQ(compute_minimum_build_number(&build_zero), NONE);
    // Only the id changes. The patch version 3 and modifier bits written for 1805 stay, which
    // makes this the 2172 case with build NONE of the derivation table above.
    build_zero.parameters.version = 2172;
    EXPECT_EQ(compute_gameplay_version(&build_zero.parameters, compute_minimum_build_number(&build_zero)), 1720);
}

TEST(gameplay_versions, the_minimum_build_of_no_humans_is_the_largest_short_and_a_damaged_count_is_bounded)
{
    // With no human to lower it, the search ends on its largest value, 0x7FFF, which the
    // derivation treats as newer than each build limit: 2180 with the modifier gives 1805.
    new_game_data computers = game_with_players({computer(3)});
    EXPECT_EQ(compute_minimum_build_number(&computers), 0x7FFF);

    new_game_data damaged = game_with_players({});
    // Fills every slot, not just the counted ones, so a read of the whole array meets valid humans
    // throughout.
    for (new_player_data &player : damaged.players) player = human(500);
    // The lowest build sits in slot 15, so the answer 300 comes out only if the search goes that
    // far in spite of the absurd count.
    damaged.players[15] = human(300);
    damaged.player_count = 20000;
    EXPECT_EQ(compute_minimum_build_number(&damaged), 300);
    // A negative count must act like an empty list; the humans still in the slots are not looked
    // at.
    damaged.player_count = -3;
    EXPECT_EQ(compute_minimum_build_number(&damaged), 0x7FFF);
}

// NONE here means that the scoring makes no demand. add_encoded_gameplay_plugins takes this
// minimum into account beside the selector's value, as its own test further down shows.
TEST(gameplay_versions, only_king_of_the_map_asks_for_a_minimum_version)
{
    new_game_parameter_data parameters = {};
    parameters.scoring = _game_scoring_king_of_the_map;
    EXPECT_EQ(get_minimum_gameplay_version_for_game_settings(&parameters), 1805);
    parameters.scoring = _game_scoring_king_of_the_hill_krv;
    EXPECT_EQ(get_minimum_gameplay_version_for_game_settings(&parameters), NONE);
}

// The build number matters where several table rows share one version id, as they do for 2180.
struct version_id_case {
    int32_t version_id;
    int16_t build_number;
    int32_t expected;
};

TEST(gameplay_versions, a_version_id_and_build_give_the_first_row_that_serves_them)
{
    // Id 2180 is split by build: up to 417 it is 1800, from 418 it is 1801 and from 421 it is
    // 1805. This differs from compute_gameplay_version, which gives 1802 at build 421 and, with
    // the modifier bit, 1805 for a build of NONE, where the lookup here stops at 1800.
    const version_id_case cases[] = {
        {2120, 0, 1200},
        {2151, 428, 1510},
        {2172, 428, 1720},
        {2180, NONE, 1800},
        {2180, 417, 1800},
        {2180, 418, 1801},
        {2180, 420, 1801},
        {2180, 421, 1805},
        {2180, 428, 1805},
    };
    for (const version_id_case &c : cases) {
        EXPECT_EQ(gameplay_version_from_version_id(c.version_id, c.build_number), c.expected)
            << c.version_id << " at build " << c.build_number;
    }
}

TEST(gameplay_versions, an_unknown_version_id_gives_none_and_a_warning)
{
    // The capture has to exist before the call whose warning it is to hold.
    test::log_capture log;
    // Id 2140 is known to compute_gameplay_version, which reads it as 1400 under patch version 2,
    // but the lookup by id finds no row for it.
    EXPECT_EQ(gameplay_version_from_version_id(2140, 428), NONE);
    EXPECT_TRUE(log.contains("Warning: No gameplay version found for version id 2140.\n")) << log.text();
}

TEST(gameplay_versions, updating_parameters_replaces_only_the_version_bits)
{
    new_game_parameter_data parameters = {};
    // Starting with every bit set shows which bits the update clears.
    parameters.option_flags = 0xFFFFFFFFu;
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_120, &parameters);
    // 0xFFFFFFFF less 0xDEF3FFFF is 0x210C0000: the patch version field and the two flag bits.
    // Version 1200 needs all of them at zero.
    EXPECT_EQ(parameters.option_flags, 0xDEF3FFFFu);
    EXPECT_EQ(parameters.version, 2120);
    EXPECT_EQ(parameters.buildnum, 428);

    // Runs on the result of the call before, so it shows that bits are also set again: 0x010C0000
    // comes back, patch version 3 and the 1.5.1 flag, while 0x20000000 stays clear.
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_151, &parameters);
    EXPECT_EQ(parameters.option_flags, 0xDFFFFFFFu);
    EXPECT_EQ(parameters.version, 2151);

    parameters.option_flags = 0x4034; // the defaults of a local game
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_180, &parameters);
    // 0x4034 is kept and 0x200C0000 is added, which is patch version 3 and the modifier bit.
    EXPECT_EQ(parameters.option_flags, 0x200C4034u);
    EXPECT_EQ(parameters.version, 2180);
}

// Guards the agreement of two separate pieces of code: what
// update_game_parameters_for_gameplay_version writes must be read back as the same version by
// compute_gameplay_version. A new row that the derivation does not know fails here.
TEST(gameplay_versions, every_row_derives_back_to_itself_from_version_id_1500_on)
{
    // The oldest rows' version ids are newer than the games they describe, which carried none.
    for (const gameplay_version_plugin_info &row : gamelpay_version_plugin_data) {
        if (row.gameplay_version < GAMEPLAY_VERSION_150) continue;
        new_game_parameter_data parameters = {};
        update_game_parameters_for_gameplay_version(row.gameplay_version, &parameters);
        // A row without a build of its own is tried with 428, the build number the update writes;
        // a row with one needs that build, as the rows for id 2180 differ by it.
        int16_t build = row.build_number == NONE ? int16_t(428) : row.build_number;
        EXPECT_EQ(compute_gameplay_version(&parameters, build), row.gameplay_version);
    }
}

TEST(gameplay_versions, an_unknown_gameplay_version_ends_the_program_after_its_log_line)
{
    // Created before the child starts, since the child writes its error line to the log that this
    // object reads in the parent.
    test::log_capture log;
    // The call under test ends its process, so it runs in a child and the test program itself goes
    // on.
    test::child_result result = test::run_in_child(
        [] {
            // Leave at once with the status given, before the test program's own exit routines, which would remove
            // the log this process shares with its parent.
            on_exit([](int status, void *) { _exit(status); }, nullptr);
            new_game_parameter_data parameters = {};
            update_game_parameters_for_gameplay_version(1234, &parameters);
        },
        20);
    // An exit status has a meaning only if the child ended by exiting, hence the assertion before
    // it is compared.
    ASSERT_TRUE(result.exited) << result.output;
    // Only the low eight bits of a status reach the parent, so an exit with -1 would also arrive
    // as 255.
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_TRUE(log.contains("Error: Unknown gameplay version 1234!\n")) << log.text();
}

/* ---------- the table, its pseudo plugins and the selector */

class gameplay_version_table : public ::testing::Test {
protected:
    void SetUp() override { initialize_gameplay_versions(); }
    void TearDown() override { initialize_gameplay_versions(); }
};

TEST_F(gameplay_version_table, rows_are_named_after_their_version_texts_and_offered_by_the_selector)
{
    // Entry 0 holds a number in its value and is no choice. The choices begin at entry 1 with the
    // automatic one, so table row r is entry r + 2: row 10 is entry 12.
    const enum_selector_data *selector = gameplay_version_plugin_enum_selector_data;
    EXPECT_EQ(selector[0].value, 12);
    EXPECT_STREQ(selector[1].text, "Automatic");
    EXPECT_EQ(selector[1].value, NONE);
    for (int row = 0; row < NUMBER_OF_GAMEPLAY_VERSION_PLUGINS; ++row) {
        const gameplay_version_plugin_info &info = gamelpay_version_plugin_data[row];
        std::string version_text = gameplay_version_to_string(info.gameplay_version);
        // One side is a std::string, so this compares characters.
        EXPECT_EQ(info.name, "Vesk II " + version_text);
        // Both sides are C strings, so this compares addresses: the selector must point at the
        // row's own name and not at a copy of it.
        EXPECT_EQ(selector[row + 2].text, info.name);
        EXPECT_EQ(selector[row + 2].value, info.gameplay_version);
        EXPECT_EQ(info.plugin_index, NONE);
    }
    EXPECT_STREQ(gamelpay_version_plugin_data[9].name, "Vesk II 1.8.0 BETA 2");
}

TEST_F(gameplay_version_table, only_rows_with_a_checksum_give_their_pseudo_plugin)
{
    EXPECT_EQ(get_gameplay_version_plugin(GAMEPLAY_VERSION_180), NONE) << "none registered";
    // Row 10 is version 1805 and row 7 is 1720. Writing the fields by hand stands in for the
    // registry, which is not built in this test.
    gamelpay_version_plugin_data[10].plugin_index = 7;
    gamelpay_version_plugin_data[7].plugin_index = 3; // 1720 has no pseudo plugin, whatever the field holds
    EXPECT_EQ(get_gameplay_version_plugin(GAMEPLAY_VERSION_180), 7);
    EXPECT_EQ(get_gameplay_version_plugin(GAMEPLAY_VERSION_172), NONE);
    EXPECT_EQ(get_gameplay_version_plugin(1234), NONE);
    // Initializing must also forget registered indexes, since they mean nothing once the registry
    // they point into is gone.
    initialize_gameplay_versions();
    EXPECT_EQ(get_gameplay_version_plugin(GAMEPLAY_VERSION_180), NONE);
}

// A dialog definition with an enumeration selector as item 3 and a checkbox as item 5, over the dialog elements art.
constexpr tag SELECTOR_DIALOG_TAG = make_tag("tgvs");
// The constructor starts the controls fixture with the definition and then opens the dialog; the
// destructor stops the fixture, so a test just keeps one of these in scope.
struct selector_dialog : test::generic_controls_fixture {
    selector_dialog()
    {
        // The tests address the controls by the numbers 5 and 3, not by their place in this list.
        const content_dialog definition = {{0, 0, 100, 200},
            {{DIALOG_CHECKBOX_BUTTON_TAG, 5, {40, 10, 54, 150}, "Automatic"},
                {DIALOG_DOUBLE_ARROW_TAG, 3, {10, 10, 30, 150}, ""}}};
        start(_32bit_encoding, 32, false,
            {make_dialog_definition_tag(SELECTOR_DIALOG_TAG, "gameplay selector", definition)});
        // Must come after start(), which supplies the definition that is looked up by this tag.
        opened = new_dialog(SELECTOR_DIALOG_TAG, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    }
    ~selector_dialog() { stop(); }
    dialog_data *opened = nullptr;
};

// The two values differ where a control cannot hold all of what it is given.
struct selector_case {
    int32_t value_set;
    int32_t value_read;
};

TEST_F(gameplay_version_table, the_enumeration_selector_shows_the_magnitude_or_automatic)
{
    // The list offers plain version numbers, so the sign is lost: -1801 is shown and read as 1801.
    // A version without a row, such as 1400, cannot be shown and reads as automatic.
    const selector_case cases[] = {
        {1720, 1720},
        {-1801, 1801},
        {NONE, NONE},
        {1400, NONE}, // no row
        {1200, 1200},
        {-1805, 1805},
    };
    // One dialog serves all cases, so each value is set over the selection the one before it left.
    selector_dialog dialog;
    for (const selector_case &c : cases) {
        set_gameplay_selector_value(dialog.opened, 3, c.value_set);
        EXPECT_EQ(get_gameplay_selector_value(dialog.opened, 3), c.value_read) << c.value_set;
    }
}

TEST_F(gameplay_version_table, the_checkbox_is_checked_exactly_for_automatic)
{
    // A checkbox has two states, so it reads back as one of two values: NONE if checked, -1805 if
    // not. That is why 1805 comes back as -1805. NONE is set twice to show that the box is checked
    // again after being cleared.
    const selector_case cases[] = {
        {NONE, NONE},
        {-1805, -1805},
        {NONE, NONE},
        {1805, -1805},
    };
    selector_dialog dialog;
    for (const selector_case &c : cases) {
        set_gameplay_selector_value(dialog.opened, 5, c.value_set);
        EXPECT_EQ(get_checkbox_state(dialog.opened, 5) != 0, c.value_set == NONE);
        EXPECT_EQ(get_gameplay_selector_value(dialog.opened, 5), c.value_read) << c.value_set;
    }
}

TEST_F(gameplay_version_table, no_selector_reads_automatic_and_is_never_set)
{
    selector_dialog dialog;
    set_gameplay_selector_value(dialog.opened, 3, 1720);
    // An item number of NONE stands for a dialog without the selector. Setting it must do nothing,
    // which the last check confirms: item 3 still reads 1720 and not 1200.
    set_gameplay_selector_value(dialog.opened, NONE, 1200);
    EXPECT_EQ(get_gameplay_selector_value(dialog.opened, NONE), NONE);
    EXPECT_EQ(get_gameplay_selector_value(dialog.opened, 3), 1720);
}

// The two outputs exclude each other in part: a positive value names the version to set, while a
// negative one leaves 1805 to be set and names a pseudo plugin by its magnitude.
struct selector_settings_case {
    int32_t value;
    int32_t version_to_set;
    int32_t plugin_to_activate;
};

TEST(gameplay_versions, selector_values_choose_a_version_to_set_or_a_pseudo_plugin_to_activate)
{
    // 1600 gives version 1600 and no plugin; -1801 gives version 1805 with plugin version 1801.
    // NONE is treated apart from the other negative values: version 1805 and no plugin.
    const selector_settings_case cases[] = {
        {NONE, 1805, NONE},
        {-1801, 1805, 1801},
        {-1805, 1805, 1805},
        {1600, 1600, NONE},
    };
    for (const selector_settings_case &c : cases) {
        // No case expects 0, so an output that the call failed to write would show up.
        int32_t version_to_set = 0;
        int32_t plugin_to_activate = 0;
        get_gameplay_selector_settings(c.value, &version_to_set, &plugin_to_activate);
        EXPECT_EQ(version_to_set, c.version_to_set) << c.value;
        EXPECT_EQ(plugin_to_activate, c.plugin_to_activate) << c.value;
    }
}

/* ---------- the pseudo plugins in the registry and in a game's plugin list */

// A game folder with the foundation files and one plugin, "Map Pack", its registry built as at start-up.
class gameplay_version_plugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // The paths are relative and land in the temporary working folder, a member that is built
        // before SetUp runs.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        ASSERT_EQ(mkdir("plugins", 0755), 0);
        ASSERT_TRUE(write_foundation_files());
        content_monolithic_file pack = {};
        pack.type = _tag_file_type_plugin;
        pack.tags.push_back(make_content_tag(TEXT_GROUP_TAG, make_tag("pack"), "pack", {'p'}));
        file_reference file = content_file_reference("plugins", "Map Pack");
        ASSERT_TRUE(write_content_monolithic_file(&file, pack));
        // The folders, foundation files and plugin must be on disk by now, as opening the tag
        // files scans them to build the registry.
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // The pseudo plugins are registered first, so the only plugin from disk is the last one.
        // The name check below confirms it.
        pack_index = tag_file_get_plugin_count() - 1;
        ASSERT_STREQ(get_plugin_data(pack_index)->name, "Map Pack");
    }
    void TearDown() override
    {
        tag_files_close();
        // Clears the plugin indexes from the global table once the registry is closed.
        initialize_gameplay_versions();
    }

    // The checksums of a game's list, in order, read straight from its bytes.
    static std::vector<uint32_t> listed_checksums(const new_game_parameter_data &parameters)
    {
        const byte *bytes = parameters.plugin_data;
        std::vector<uint32_t> checksums;
        // The list begins with a big-endian 16-bit count. Each entry is a big-endian 32-bit
        // checksum followed by two zero-terminated strings.
        int count = (bytes[0] << 8) | bytes[1];
        // The second condition stops a wrong count from leading the read past the end of the
        // plugin data.
        for (int i = 0, offset = 2; i < count && offset + 4 <= NEW_GAME_PLUGIN_DATA_SIZE; ++i) {
            checksums.push_back(uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16
                | uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3]);
            offset += 4;
            // Skips both strings by counting their zero bytes. The offset still advances after the
            // second zero, so for "ab", 0, "c", 0 it moves five bytes and lands on the next
            // checksum.
            for (int strings = 0; strings < 2 && offset < NEW_GAME_PLUGIN_DATA_SIZE; ++offset)
                strings += !bytes[offset];
        }
        return checksums;
    }

    new_game_parameter_data game_with_the_pack()
    {
        new_game_parameter_data parameters = {};
        // The count is stored twice, here and in the encoded bytes, and the two must agree; the
        // tests below check both.
        parameters.plugin_count = 1;
        tag_file_plugins_encode(&pack_index, 1, parameters.plugin_data);
        return parameters;
    }

    int16_t pack_index = NONE;
    // As a member it outlives TearDown, so the tag files are closed before the folder goes.
    test::temporary_working_folder folder;
};

TEST_F(gameplay_version_plugins, building_the_registry_registers_one_hidden_pseudo_plugin_per_row_with_a_checksum)
{
    int16_t registered = 0;
    for (const gameplay_version_plugin_info &row : gamelpay_version_plugin_data) {
        SCOPED_TRACE(row.name);
        // Rows marked this way have no pseudo plugin, and building the registry must leave their
        // index at NONE.
        if (row.checksum == NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM) {
            EXPECT_EQ(row.plugin_index, NONE);
            continue;
        }
        const plugin_datum *plugin = get_plugin_data(row.plugin_index);
        ASSERT_NE(plugin, nullptr);
        // Counts up from 0 through the rows that have a checksum, so a gap or another order in the
        // registry fails.
        EXPECT_EQ(row.plugin_index, registered++) << "registered first, in table order";
        EXPECT_EQ(plugin->type, _tag_file_type_gameplay_version_plugin);
        EXPECT_TRUE(plugin->hidden);
        EXPECT_EQ(plugin->version, NONE);
        EXPECT_EQ(plugin->cached_mono_index, NONE);
        EXPECT_EQ(plugin->checksum, row.checksum);
        EXPECT_STREQ(plugin->name, row.name);
        EXPECT_STREQ(plugin->url, MAINTAINERS_WEB_ADDRESS);
        EXPECT_EQ(get_gameplay_version_plugin(row.gameplay_version), row.plugin_index);
    }
    EXPECT_EQ(registered, 3);

    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_archives));
    // Three pseudo plugins and the pack make 4; registering them twice would give 7.
    EXPECT_EQ(tag_file_get_plugin_count(), registered + 1) << "a rebuild registers them once again, not twice";
}

TEST_F(gameplay_version_plugins, decoding_a_list_matches_a_pseudo_plugin_but_gives_no_index_for_it)
{
    // One real and one pseudo plugin, so that the decoder has to match both but report only the
    // first.
    int16_t listed[] = {pack_index, get_gameplay_version_plugin(GAMEPLAY_VERSION_180_BETA2)};
    byte buffer[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE];
    tag_file_plugins_encode(listed, 2, buffer);
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t count = 0;
    char error_text[MISSING_PLUGINS_TEXT_SIZE];
    // Success means that no listed plugin counts as missing. The text would name the missing ones,
    // so it is printed on failure.
    EXPECT_TRUE(tag_file_plugins_decode(indexes, &count, buffer, error_text)) << error_text;
    ASSERT_EQ(count, 1);
    EXPECT_EQ(indexes[0], pack_index);
}

TEST_F(gameplay_version_plugins, adding_and_removing_the_encoded_pseudo_plugin)
{
    const uint32_t pack_checksum = get_plugin_data(pack_index)->checksum;
    // The selector value follows the convention of the selector tests: a negative number asks for
    // a pseudo plugin by its magnitude, and NONE asks for nothing.
    struct add_case {
        int16_t scoring;
        int32_t selector_value;
        std::vector<uint32_t> checksums; // of the list afterwards
    };
    // In the fourth case the selector asks for 1800 and the scoring for at least 1805, so the list
    // gets the checksum of 1805, the same as in the third.
    const add_case cases[] = {
        {_game_scoring_attrition, NONE, {pack_checksum}},                    // automatic: no version asked for
        {_game_scoring_attrition, -1801, {pack_checksum, 0x4B4B460A}},       // the selector's version
        {_game_scoring_king_of_the_map, NONE, {pack_checksum, 0xF091185B}},  // the scoring's minimum
        {_game_scoring_king_of_the_map, -1800, {pack_checksum, 0xF091185B}}, // the higher of the two
        {_game_scoring_attrition, -1720, {pack_checksum}},                   // a row without a pseudo plugin
    };
    for (const add_case &row : cases) {
        SCOPED_TRACE(row.selector_value);
        new_game_parameter_data parameters = game_with_the_pack();
        parameters.scoring = row.scoring;
        add_encoded_gameplay_plugins(&parameters, row.selector_value);
        EXPECT_EQ(listed_checksums(parameters), row.checksums);
        // The separate count must grow with the list, or the two would disagree on how many
        // plugins the game has.
        EXPECT_EQ(parameters.plugin_count, int16_t(row.checksums.size()));

        // Runs in the cases where nothing was added as well, where it must leave the pack's entry
        // alone.
        remove_encoded_gameplay_plugins(&parameters);
        EXPECT_EQ(listed_checksums(parameters), std::vector<uint32_t>{pack_checksum});
        EXPECT_EQ(parameters.plugin_count, 1);
    }
}

/* ---------- texts */

struct version_text_case {
    int32_t gameplay_version;
    const char *text;
};

TEST(gameplay_versions, version_texts_are_fixed_or_made_of_the_digits)
{
    // For example, 1600 is split into 1, 6 and 0. 0x10000 + 1600 loses its upper half and reads
    // the same. -32768 gives -32, -7 and a third part that no longer fits: the text ends after
    // seven characters.
    const version_text_case cases[] = {
        {1805, "1.8.0"}, {1400, "1.4.0"}, {1500, "1.5.0"}, {1720, "1.7.2"}, {1200, "1.2"}, {1300, "1.3"},
        {1410, "1.4.x"}, {1509, "1.5.1"}, {1510, "1.5.1"}, {1690, "1.7.0 BETA"}, {1695, "1.7.0 BETA"},
        {1709, "1.7.1 BETA"}, {1715, "1.7.2 BETA"}, {1717, "1.7.2 BETA"}, {1800, "1.8.0 BETA"}, {1801, "1.8.0 BETA 2"},
        {1802, "1.8.0 B422"}, {0x10000 + 1600, "1.6.0"}, // taken as 16 bits
        {-32768, "-32.-7."},                             // cut to the buffer
    };
    for (const version_text_case &c : cases) {
        EXPECT_STREQ(gameplay_version_to_string(c.gameplay_version), c.text) << c.gameplay_version;
    }
}

// One version number has two texts, and the second argument of get_version_string picks the long
// one if it is true.
struct version_string_case {
    int32_t version;
    const char *long_text;
    const char *short_text;
};

TEST(gameplay_versions, version_strings_name_the_game_of_the_version_number)
{
    // The thousands choose the game and the last three digits the version: 3120 is the third game
    // at 1.2.0. The cases sit at the edges of the ranges, so 1999 and 2000 fall to different
    // games, and 999, 7000 and 11000 lie just outside. An unknown number has an empty short text.
    const version_string_case cases[] = {
        {2180, "Vesk II v1.8.0", "V2"},
        {2000, "Vesk II v0.0.0", "V2"},
        {1999, "Vesk v9.9.9", "V1"},
        {3120, "Vesk III v1.2.0", "V3"},
        {4999, "Vesk IV v9.9.9", "V4"},
        {5000, "Lobby Game", "LG"},
        {6999, "Chat Client", "CC"},
        {10500, "Vesk II Special Edition", "SE"},
        {0x4C414E47, "LAN Game", "LAN"},
        {999, "Unknown", ""},
        {7000, "Unknown", ""},
        {11000, "Unknown", ""},
        {NONE, "Unknown", ""},
    };
    for (const version_string_case &c : cases) {
        EXPECT_STREQ(get_version_string(c.version, true), c.long_text) << c.version;
        EXPECT_STREQ(get_version_string(c.version, false), c.short_text) << c.version;
    }
}

} // namespace
} // namespace vesk

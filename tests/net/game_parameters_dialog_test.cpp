// game_parameters_dialog_test.cpp: the network game parameters dialog over a plugin of network maps: the ranked
// room's limits, the cooperative game's fixed rules, unit trading, Cancel, the game name, the gameplay-version
// plugin, the scoring a map offers, where the choices are kept; and the network work of a modal dialog's step.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "content/chooser_maps_writer.h"
#include "content/game_parameters_writer.h"
#include "content/new_game_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "interface/new_game_dialog.h"
#include "metaserver/metaserver_lib.h"
#include "net/game_parameters_dialog.h"
#include "net/idle_modal_dialog.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/vesk_networking.h"
#include "shell/gameplay_version_selector.h"
#include "shell/input.h"
#include "shell/sdl_input.h"
#include "support/generic_controls_fixture.h"
#include "support/plugin_fixtures.h"
#include "support/shift_key.h"
#include "units/commands.h"

namespace vesk {
namespace {

using namespace ngp;

// Runs the real parameters dialog with its modal step replaced by a script: each call takes the
// next function, which works on the items or checks them and returns the item that was hit. The
// fixture writes a plugin of three maps, starts the controls and builds a stored game description;
// run() passes that description to the dialog, which changes it in place on OK. Tests therefore
// set the description and the script first, run, then read the description. The last test leaves
// the dialog out and counts what one idle step does for each kind of caller.
constexpr tag TRADING_MAP = make_tag("tr1m"), PLAIN_NET_MAP = make_tag("pn1m"), COOP_MAP = make_tag("co1m");
// Scoring bits: attrition, last man on the hill, territories (adds king of the map), king of the hill (adds its
// first game's form).
constexpr uint32_t TRADING_MAP_SCORING = 0x1 | 0x4 | 0x80 | 0x200;
// Bit n of these flags offers the scoring with identifier n, so 0x1 | 0x20 puts 0 and 5 in the
// list.
constexpr uint32_t PLAIN_MAP_SCORING = 0x1 | 0x20;

using step = std::function<int16_t(dialog_data *dialog)>;
// The steps of the current test and the place reached in them. scripted_step consumes them, run()
// rewinds the place, and a test that runs the dialog again assigns a new script first.
std::vector<step> script;
size_t next_step = 0;

// Stands in for the dialog's modal step and returns the item that the next scripted function
// reports. When the script is used up it records a failure and answers Cancel, in the number of
// whichever dialog is asking, so that a script without its closing press ends the dialog and does
// not loop for ever.
int16_t scripted_step(dialog_data *dialog, tag dialog_tag)
{
    if (next_step < script.size()) return script[next_step++](dialog);
    ADD_FAILURE() << "the script ended in " << tag_to_string(dialog_tag);
    return dialog_tag == VKRV_DIALOG_TAG ? int16_t(vCANCEL) : int16_t(iNETGAME_PARAMS_CANCEL);
}

// OK and Cancel are only reported, since their number alone ends the dialog; another item is
// clicked first so that its control changes state before the dialog hears of the hit.
step press(int16_t item_id)
{
    return [item_id](dialog_data *dialog) -> int16_t {
        if (item_id != iNETGAME_PARAMS_OK && item_id != iNETGAME_PARAMS_CANCEL) test::click_item(dialog, item_id);
        return item_id;
    };
}

// Sets the state outright and does not toggle it, so a box that already has the wanted state keeps
// it. The item is still returned, and the dialog handles it as a hit.
step set_box(int16_t item_id, bool on)
{
    return [=](dialog_data *dialog) -> int16_t {
        set_checkbox_state(dialog, item_id, on);
        return item_id;
    };
}

// The step keeps the pointer and not a copy of the text, so the name must live until the script
// has run; string literals do.
step type_name(const char *name)
{
    return [name](dialog_data *dialog) -> int16_t {
        set_bitmap_dialog_edit_item_text(dialog, iNAME, name);
        return iNAME;
    };
}

// Looks for the row by its map tag, as the order of the rows is not fixed here. Row NONE asks for
// the selected row, so the check fails when the map is not in the list and the old selection
// stayed.
step pick_map(tag map)
{
    return [map](dialog_data *dialog) -> int16_t {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iMAP); ++row) {
            if (get_entry_point_list_item_value(dialog, iMAP, row) == map) bitmap_select_list_item(dialog, iMAP, row);
        }
        EXPECT_EQ(get_entry_point_list_item_value(dialog, iMAP, int16_t(NONE)), map);
        return iMAP;
    };
}

// Reports NONE, no item hit, so looking at the dialog sets off none of its item handling. The
// function passed returns void, which lets it use the ASSERT macros.
step look(std::function<void(dialog_data *)> at)
{
    return [at](dialog_data *dialog) -> int16_t {
        at(dialog);
        return NONE;
    };
}

// Reads the identifier of each row and sorts them, so that the tests compare which scorings are
// offered and not their order on the screen.
std::vector<int32_t> scoring_rows(dialog_data *dialog)
{
    std::vector<int32_t> ids;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iSCORING); ++row) {
        string_list_data data = {};
        int16_t length = sizeof(data);
        bitmap_get_listbox_row_data(dialog, iSCORING, row, &data, &length);
        ids.push_back(data.identifier);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A plugin "Net Maps" of two network maps (one offering unit trading and veterans) and a cooperative one.
class game_parameters_dialog_test : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        // The preferences are global, and the dialog can both start from them and write to them.
        // They are saved before being cleared, and TearDown puts them back.
        saved_preferences = game_preferences;
        game_preferences = {};
        std::filesystem::create_directories("plugins");
        ASSERT_TRUE(write_required_patch_files());
        content_monolithic_file contents = chooser_maps_file(_tag_file_type_plugin,
            {{TRADING_MAP, "trading", "Trading Post",
                 MULTIPLAYER_MAP_FLAGS | _mesh_supports_unit_trading_flag | _mesh_supports_veterans_flag
                     | TRADING_MAP_SCORING},
                {PLAIN_NET_MAP, "plain", "Plain Field", MULTIPLAYER_MAP_FLAGS | PLAIN_MAP_SCORING},
                {COOP_MAP, "1 together", "Together", SOLO_MAP_FLAGS}});
        contents.version = _plugin_compatible_with_vkrv_flag;
        file_reference file = content_file_reference("plugins", "Net Maps");
        // The plugin has to be on disk before start() is called; its index is looked up
        // afterwards, and NONE there stops the test before a_game can use it.
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
        // The dialog takes its texts and controls from tags, so those of both dialogs and the
        // string lists are gathered into one list for start().
        std::vector<content_tag> tags = game_parameters_dialog_tags();
        for (content_tag &t : new_game_dialog_tags()) tags.push_back(t);
        for (content_tag &t : game_rules_string_lists()) tags.push_back(t);
        for (content_tag &t : postgame_report_string_lists()) tags.push_back(t);
        start(_32bit_encoding, 32, false, tags, true);
        net_maps = test::registered_plugin("Net Maps");
        ASSERT_NE(net_maps, NONE);
        script.clear();
        next_step = 0;
        set_new_game_dialog_modal_step_for_tests(scripted_step);
        reset_current_metaserver_room_ranked_guess(false);
        // Comes after the plugin lookup because a_game reads the checksum of net_maps.
        game = a_game(PLAIN_NET_MAP, 0);
    }
    void TearDown() override
    {
        // The held key and the autohost are set by single tests but undone here, so that an ASSERT
        // that leaves a test early does not carry them into the next one.
        test::hold_key(SDLK_RIGHT, false);
        get_vesk_networking_globals()->autohost_on = false;
        set_new_game_dialog_modal_step_for_tests(nullptr);
        reset_current_metaserver_room_ranked_guess(false);
        stop();
        game_preferences = saved_preferences;
    }
    // A stored description on the plugin's maps, its chooser state where a stored one keeps it.
    net_game_description a_game(tag map, uint32_t options) const
    {
        new_game_parameter_data parameters = {};
        parameters.type = _game_type_networked;
        parameters.scenario_tag = map;
        parameters.scoring = _game_scoring_attrition;
        parameters.option_flags = options;
        parameters.time_limit = 18000;
        parameters.difficulty_level = 2;
        parameters.maximum_players = 8;
        parameters.maximum_teams = -1;
        net_game_description description;
        build_net_game_description(&description, "Evening game", "", &parameters, WELLKNOWN_VESK_PORT, 0, 1);
        // Two fields carry the chooser's state in a stored description: host has the checksum of
        // the plugin with the maps, and ping_time the gameplay version selector, where NONE means
        // that old clients are allowed.
        description.host = get_plugin_data(net_maps)->checksum;
        description.ping_time = NONE;
        return description;
    }
    // Runs the dialog on the game member from the first step. The count of steps used must equal
    // the script's length, so a dialog that closes too early fails here even if its result looks
    // right. The flag lets the dialog start from the preferences.
    bool run(bool use_preferences = false)
    {
        next_step = 0;
        bool accepted = netgame_parameters_dialog(&game, _called_from_local_dialog, false, use_preferences);
        EXPECT_EQ(next_step, script.size());
        return accepted;
    }

    game_preferences_data saved_preferences = {};
    int16_t net_maps = NONE;
    // Both input and result of run(). A second run in the same test starts from what the first one
    // left here.
    net_game_description game = {};
};

TEST_F(game_parameters_dialog_test, a_ranked_room_raises_the_time_limit_and_hides_deathmatch_and_cooperative)
{
    // The time asked for is held to the room's range before it is shown: in a ranked room 1800
    // rises to 10800 and 900000 falls to 810000, while an unranked room shows 1800 unchanged.
    struct row {
        bool ranked;
        int32_t asked_time, shown_minimum, shown_time;
        bool boxes_shown;
        uint32_t options_kept; // of deathmatch
    } rows[] = {
        {false, 1800, 1800, 1800, true, _game_option_deathmatch_flag},
        {true, 1800, 10800, 10800, false, 0},
        {true, 900000, 10800, 810000, false, 0},
    };
    for (const row &r : rows) {
        reset_current_metaserver_room_ranked_guess(r.ranked);
        game = a_game(PLAIN_NET_MAP, _game_option_deathmatch_flag);
        game.parameters.time_limit = r.asked_time;
        // The steps refer to r and do not copy it, which holds because run() uses them up before
        // the loop moves on.
        script = {look([&](dialog_data *dialog) {
                      EXPECT_EQ(get_double_arrow_control_value(dialog, iTIME_LIMIT_DOUBLE_ARROW), r.shown_time);
                      EXPECT_EQ(bool(bitmap_get_item_visible(dialog, iDEATHMATCH)), r.boxes_shown);
                      EXPECT_EQ(bool(bitmap_get_item_visible(dialog, iCOOPERATIVE_PLAY)), r.boxes_shown);
                      EXPECT_EQ(bool(get_checkbox_state(dialog, iDEATHMATCH)), r.options_kept != 0);
                  }),
            // The lowest the arrows go.
            [&](dialog_data *dialog) -> int16_t {
                set_double_arrow_control_value(dialog, iTIME_LIMIT_DOUBLE_ARROW, -1, -1, 0);
                return iTIME_LIMIT_DOUBLE_ARROW;
            },
            press(iNETGAME_PARAMS_OK)};
        ASSERT_TRUE(run()) << r.ranked;
        // The step before OK moved the arrows to their lowest, so the third row, which showed
        // 810000, also ends at 10800.
        EXPECT_EQ(game.parameters.time_limit, r.shown_minimum) << r.ranked;
        EXPECT_EQ(game.parameters.option_flags & (_game_option_deathmatch_flag | _game_option_cooperative_flag),
            r.options_kept)
            << r.ranked;
    }
}

TEST_F(game_parameters_dialog_test, a_cooperative_game_has_its_own_scoring_no_time_limit_and_no_planning)
{
    // Each value given here is one that a cooperative game may not keep: another scoring, a time
    // limit, planning time and unit trading. After OK all four must have been replaced.
    game = a_game(COOP_MAP, _game_option_cooperative_flag | _game_option_allow_unit_trading_flag);
    game.parameters.scoring = _game_scoring_capture_the_flag;
    game.parameters.time_limit = 36000;
    game.parameters.pregame_time_limit = 900;
    script = {look([](dialog_data *dialog) {
                  EXPECT_FALSE(bitmap_get_item_visible(dialog, iSCORING));
                  EXPECT_TRUE(bitmap_get_item_visible(dialog, iSHOW_CUTSCENES));
                  EXPECT_FALSE(bitmap_get_item_enabled(dialog, iPLANNING_TIME_CHECK_BOX));
                  EXPECT_FALSE(bitmap_get_item_enabled(dialog, iTIME_LIMIT_DOUBLE_ARROW));
                  // What the hidden and disabled items hold is not what the game gets.
                  EXPECT_TRUE(get_checkbox_state(dialog, iPLANNING_TIME_CHECK_BOX));
              }),
        set_box(iDEATHMATCH, true), press(iNETGAME_PARAMS_OK)};
    // The script has also checked deathmatch, so the mask below shows two options dropped, one set
    // by a hit and one from the stored game, with only the cooperative flag left.
    ASSERT_TRUE(run());
    EXPECT_EQ(game.parameters.scenario_tag, COOP_MAP);
    EXPECT_EQ(game.parameters.scoring, 13);
    EXPECT_EQ(game.parameters.time_limit, -1);
    EXPECT_EQ(game.parameters.pregame_time_limit, 0);
    EXPECT_EQ(game.parameters.option_flags
            & (_game_option_deathmatch_flag | _game_option_allow_unit_trading_flag | _game_option_cooperative_flag),
        _game_option_cooperative_flag);

    // Turned off, the same game takes its rules from the items again.
    script = {set_box(iCOOPERATIVE_PLAY, false), pick_map(TRADING_MAP), look([](dialog_data *dialog) {
                  EXPECT_TRUE(bitmap_get_item_visible(dialog, iSCORING));
                  EXPECT_FALSE(bitmap_get_item_visible(dialog, iSHOW_CUTSCENES));
                  EXPECT_TRUE(bitmap_get_item_enabled(dialog, iTIME_LIMIT_DOUBLE_ARROW));
              }),
        press(iNETGAME_PARAMS_OK)};
    // This run starts with the scoring 13 and the time limit -1 that the first one stored. The
    // scoring must change, but which one the list falls back to is left open; -1 comes up to the
    // minimum of 1800.
    ASSERT_TRUE(run());
    EXPECT_EQ(game.parameters.scenario_tag, TRADING_MAP);
    EXPECT_NE(game.parameters.scoring, 13);
    EXPECT_EQ(game.parameters.time_limit, 1800) << "the time limit was raised to the lowest the arrows show";
}

TEST_F(game_parameters_dialog_test, unit_trading_needs_planning_time_and_a_map_that_supports_it)
{
    // Planning time and the map's support are each taken away once while the other stays, so
    // neither is enough alone.
    struct row {
        tag map;
        bool planning;
        bool trading;
    } rows[] = {
        {TRADING_MAP, true, true},
        {TRADING_MAP, false, false},
        {PLAIN_NET_MAP, true, false},
    };
    for (const row &r : rows) {
        // The box was checked before, and stays so.
        game = a_game(PLAIN_NET_MAP, _game_option_allow_unit_trading_flag);
        // A stored planning time other than 0 is needed so that the checked box has a value to
        // hand back; with the box off the game gets 0.
        game.parameters.pregame_time_limit = 1800;
        script = {pick_map(r.map), set_box(iPLANNING_TIME_CHECK_BOX, r.planning), look([&](dialog_data *dialog) {
                      // The box stays checked even when disabled, so the option cannot come from
                      // its state alone: rows two and three have it checked and still lose the
                      // flag.
                      EXPECT_TRUE(get_checkbox_state(dialog, iALLOW_UNIT_TRADING));
                      EXPECT_EQ(bool(bitmap_get_item_enabled(dialog, iALLOW_UNIT_TRADING)), r.trading);
                  }),
            press(iNETGAME_PARAMS_OK)};
        ASSERT_TRUE(run()) << tag_to_string(r.map) << r.planning;
        EXPECT_EQ(bool(game.parameters.option_flags & _game_option_allow_unit_trading_flag), r.trading)
            << tag_to_string(r.map) << r.planning;
        EXPECT_EQ(game.parameters.pregame_time_limit, r.planning ? 1800 : 0);
    }
}

TEST_F(game_parameters_dialog_test, cancel_leaves_the_callers_description_byte_for_byte)
{
    game = a_game(TRADING_MAP, _game_option_allow_veterans_flag);
    // Bytes the dialog would otherwise rewrite: padding of the name and the unused fields.
    memset(game.name + strlen(game.name) + 1, 0x5A, sizeof(game.name) - strlen(game.name) - 1);
    // The comparison below covers all bytes, so the unused field and the bytes behind the name get
    // values that a rebuilt description would not repeat.
    game.unused_char = 0x77;
    const net_game_description before = game;
    // Text, list and boxes are all changed before Cancel, so a dialog that wrote any of them into
    // the caller's description at once would be caught.
    script = {type_name("Another name"), pick_map(PLAIN_NET_MAP), set_box(iALLOW_ALLIANCES, true),
        set_box(iCOOPERATIVE_PLAY, true), press(iNETGAME_PARAMS_CANCEL)};
    EXPECT_FALSE(run());
    EXPECT_EQ(0, memcmp(&before, &game, sizeof(game)));
}

TEST_F(game_parameters_dialog_test, ok_is_enabled_only_while_the_name_holds_a_visible_character)
{
    // Spaces do not count as a name: three of them disable OK just as an empty text does, while
    // one letter between spaces enables it.
    struct row {
        const char *name;
        bool enabled;
    } rows[] = {{"   ", false}, {"", false}, {" x ", true}, {"Duel", true}};
    for (const row &r : rows) {
        script = {type_name(r.name), look([&](dialog_data *dialog) {
                      EXPECT_EQ(bool(bitmap_get_item_enabled(dialog, iNETGAME_PARAMS_OK)), r.enabled) << r.name;
                  }),
            press(iNETGAME_PARAMS_CANCEL)};
        run();
    }
    // The runs before ended in Cancel, so the game still has its first name, and only this one may
    // replace it.
    script = {type_name("Duel"), press(iNETGAME_PARAMS_OK)};
    ASSERT_TRUE(run());
    EXPECT_STREQ(game.name, "Duel");
}

TEST_F(game_parameters_dialog_test, old_clients_left_out_load_the_plugin_of_gameplay_version_1805)
{
    struct row {
        bool old_clients;
        bool version_plugin;
    } rows[] = {{true, false}, {false, true}};
    // Looked up before the loop because its index goes into the expected list; without the plugin
    // there would be nothing to compare the second row with.
    const int16_t version_plugin = get_gameplay_version_plugin(1805);
    ASSERT_NE(version_plugin, NONE);
    for (const row &r : rows) {
        game = a_game(PLAIN_NET_MAP, 0);
        script = {set_box(iALLOW_OLD_CLIENTS, r.old_clients), press(iNETGAME_PARAMS_OK)};
        ASSERT_TRUE(run());
        // The version's pseudo plugin first, so that the map's own tags win; decoding leaves pseudo plugins out, so
        // the stored list is compared.
        std::vector<int16_t> expected = {net_maps};
        // With old clients allowed the list is the map plugin alone, a count of 1. Without them
        // the version's plugin is put in front and the count is 2.
        if (r.version_plugin) expected.insert(expected.begin(), version_plugin);
        // Zeroed first because the whole array is compared, including the part behind the encoded
        // plugins.
        byte encoded[NEW_GAME_PLUGIN_DATA_SIZE] = {};
        tag_file_plugins_encode(expected.data(), int16_t(expected.size()), encoded);
        EXPECT_EQ(game.parameters.plugin_count, int16_t(expected.size())) << r.old_clients;
        EXPECT_EQ(0, memcmp(game.parameters.plugin_data, encoded, sizeof(encoded))) << r.old_clients;
        EXPECT_EQ(int16_t(game.ping_time), r.old_clients ? NONE : -1805) << "the selector kept in the description";
    }
}

TEST_F(game_parameters_dialog_test, a_map_offers_the_scorings_of_its_flags)
{
    // Two bits bring another with them: 0x200 adds 0x4000 and 0x80 adds 0x8000. A ranked room
    // takes out 0x100000, so 0x280 | 0x100000 keeps that bit only in the unranked row, and
    // 0x100020 comes down to 0x20.
    struct row {
        uint32_t flags;
        boolean ranked;
        uint32_t mask;
    } rows[] = {
        {0x1 | 0x4, false, 0x1 | 0x4},
        {0x200, false, 0x200 | 0x4000},
        {0x80, false, 0x80 | 0x8000},
        {0x280 | 0x100000, false, 0x280 | 0x4000 | 0x8000 | 0x100000},
        {0x280 | 0x100000, true, 0x280 | 0x4000 | 0x8000},
        {0x100020, true, 0x20},
    };
    for (const row &r : rows) EXPECT_EQ(netgame_scoring_mask(r.flags, r.ranked), r.mask) << std::hex << r.flags;

    // The list shows those and none other, and keeps the scoring chosen while the next map offers it.
    game.parameters.scoring = _game_scoring_capture_the_flag;
    script = {look([](dialog_data *dialog) {
                  EXPECT_EQ(scoring_rows(dialog), std::vector<int32_t>({0, 5}));
                  EXPECT_EQ(get_string_list_selected_identifier(dialog, iSCORING), 5);
              }),
        pick_map(TRADING_MAP), look([](dialog_data *dialog) {
            // The map's flags 0x1, 0x4, 0x80 and 0x200 are the identifiers 0, 2, 7 and 9; the two
            // added bits give 14 and 15. Scoring 5 is not among them, so the earlier choice has to
            // go.
            EXPECT_EQ(scoring_rows(dialog), std::vector<int32_t>({0, 2, 7, 9, 14, 15}));
            EXPECT_NE(get_string_list_selected_identifier(dialog, iSCORING), 5);
            select_string_list_by_identifier(dialog, iSCORING, 15);
        }),
        press(iNETGAME_PARAMS_OK)};
    ASSERT_TRUE(run());
    EXPECT_EQ(game.parameters.scoring, 15);
}

TEST_F(game_parameters_dialog_test, the_choices_are_kept_in_the_preferences_or_in_the_stored_description)
{
    // The preferences name the trading map and the caller's game the plain one, so the map
    // selected at the start tells which of the two the dialog used.
    game_preferences.multi_new_game_params = a_game(TRADING_MAP, _game_option_allow_alliances_flag).parameters;
    game_preferences.chosen_multi_mapset_checksum = get_plugin_data(net_maps)->checksum;
    game_preferences.multi_gameplay_selector_value = NONE;
    game = a_game(PLAIN_NET_MAP, _game_option_continuation_flag);
    script = {look([](dialog_data *dialog) {
                  EXPECT_EQ(get_entry_point_list_item_value(dialog, iMAP, int16_t(NONE)), TRADING_MAP);
                  EXPECT_TRUE(get_checkbox_state(dialog, iALLOW_ALLIANCES));
              }),
        set_box(iALLOW_OVERHEAD_MAP, true), press(iNETGAME_PARAMS_OK)};
    ASSERT_TRUE(run(true));
    EXPECT_EQ(game.parameters.scenario_tag, TRADING_MAP);
    EXPECT_EQ(game_preferences.chosen_multi_mapset_checksum, get_plugin_data(net_maps)->checksum);
    // OK writes the choice back to the preferences as well as to the game, so the next dialog that
    // starts from them has the overhead map on.
    EXPECT_TRUE(game_preferences.multi_new_game_params.option_flags & _game_option_allow_overhead_map_flag);
    // The bits no item sets: limited visibility always, continuation as the caller had it.
    EXPECT_EQ(game.parameters.option_flags & (_game_option_limited_visibility_flag | _game_option_continuation_flag),
        _game_option_limited_visibility_flag | _game_option_continuation_flag);
}

TEST_F(game_parameters_dialog_test, the_right_arrow_held_offers_every_gameplay_version_in_place_of_the_old_clients_box)
{
    // Filled by the first run and used by the second to measure how far the control has moved, so
    // it has to outlive both scripts.
    rectangle2d box = {};
    script = {look([&](dialog_data *dialog) {
                  get_dialog_item_bounds(dialog, iALLOW_OLD_CLIENTS, &box);
                  EXPECT_EQ(find_control(dialog, iALLOW_OLD_CLIENTS)->tag, DIALOG_CHECKBOX_BUTTON_TAG);
                  EXPECT_EQ(find_control(dialog, iGAMEPLAY_LABEL), nullptr);
              }),
        press(iNETGAME_PARAMS_CANCEL)};
    run();

    // Pressed before run(), as the dialog has to find it down when it puts its controls in place;
    // TearDown lets it go.
    test::hold_key(SDLK_RIGHT, true);
    game.ping_time = GAMEPLAY_VERSION_170; // the selector's value as a stored description keeps it
    script = {look([&](dialog_data *dialog) {
                  // The selector takes over the item number of the box, so the same number finds a
                  // checkbox in the first run and a double arrow here.
                  const control_data *selector = find_control(dialog, iALLOW_OLD_CLIENTS);
                  ASSERT_EQ(selector->tag, DIALOG_DOUBLE_ARROW_TAG);
                  // The selector moves 73 to the right and grows by 30. The label fills the space
                  // this frees, from 5 to 69 right of the old edge, and so ends 4 before the
                  // selector.
                  EXPECT_EQ(selector->bounds.left, box.left + 73);
                  EXPECT_EQ(selector->bounds.right, box.right + 73 + 30);
                  const control_data *label = find_control(dialog, iGAMEPLAY_LABEL);
                  ASSERT_NE(label, nullptr);
                  EXPECT_EQ(label->tag, DIALOG_STATIC_TEXT_ITEM_TAG);
                  EXPECT_EQ(label->bounds.top, box.top + 2);
                  EXPECT_EQ(label->bounds.left, box.left + 5);
                  EXPECT_EQ(label->bounds.right, box.left + 69);
                  char text[32] = {};
                  get_bitmap_dialog_static_item_text(dialog, iGAMEPLAY_LABEL, text, sizeof(text));
                  EXPECT_STREQ(text, "Gameplay:");
                  EXPECT_EQ(get_gameplay_selector_value(dialog, iALLOW_OLD_CLIENTS), GAMEPLAY_VERSION_170);
              }),
        press(iNETGAME_PARAMS_OK)};
    ASSERT_TRUE(run());
    EXPECT_EQ(game.ping_time, GAMEPLAY_VERSION_170);
}

TEST_F(game_parameters_dialog_test, under_the_autohost_the_host_always_observes)
{
    get_vesk_networking_globals()->autohost_on = true;
    script = {look([](dialog_data *dialog) {
                  // The stored game has no options set, so the checked box comes from the
                  // autohost; being disabled, it cannot be cleared by a click.
                  EXPECT_TRUE(get_checkbox_state(dialog, iSERVER_IS_OBSERVER));
                  EXPECT_FALSE(bitmap_get_item_enabled(dialog, iSERVER_IS_OBSERVER));
              }),
        press(iNETGAME_PARAMS_OK)};
    ASSERT_TRUE(run());
    EXPECT_TRUE(game.parameters.option_flags & _game_option_server_is_observer_flag);
}

// The work of a modal step for each caller: the lobby is idled, or a joined game's commands go out, or neither.
TEST(idle_modal_dialog, each_caller_kind_serves_its_own_connection)
{
    // Static so that the send procedure, a lambda without captures, can count in it. It is set to
    // 0 separately because a static keeps its value when the test is repeated in one process.
    static int32_t sent = 0;
    sent = 0;
    initialize_commands();
    dispose_commands_from_old_map();
    initialize_commands_for_new_map();
    net_game_data session = {};
    session.state = _net_up;
    session.service_provider = _zorvex_service_provider;
    set_vesk_networking_session_for_test(&session, _net_game_in_progress);
    set_vesk_send_proc_for_test([](void *) { ++sent; });
    struct row {
        int16_t kind;
        int32_t lobby_idles, commands_sent;
    } rows[] = {
        {_called_from_metaserver, 1, 0},
        {_called_from_joined_game, 0, 1},
        {_called_from_local_dialog, 0, 0},
    };
    for (const row &r : rows) {
        alignas(8) byte command[MAXIMUM_COMMAND_SIZE] = {};
        command_header *header = reinterpret_cast<command_header *>(command);
        header->size = 12;
        header->player_index = NONE; // the game's own, valid with no players loaded
        // A command is waiting in every row, so a count of 0 means that this kind of caller does
        // not send, not that there was nothing to send.
        ASSERT_TRUE(queue_outgoing_command(header));
        sent = 0;
        // The idle count only runs upwards and is not reset here, so the step is measured by the
        // difference.
        const int32_t idles = get_metaserver_idle_count();
        idle_modal_dialog(r.kind);
        EXPECT_EQ(get_metaserver_idle_count() - idles, r.lobby_idles) << r.kind;
        EXPECT_EQ(sent, r.commands_sent) << r.kind;
        // Takes out what the step left in the queue, so that the next row starts with its own
        // command only.
        while (dequeue_outgoing_command()) {}
    }
    // The session is a local variable, so it is taken out of the networking before the test
    // returns.
    set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    set_vesk_send_proc_for_test(nullptr);
    dispose_commands_from_old_map();
}

} // namespace
} // namespace vesk

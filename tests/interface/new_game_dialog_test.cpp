// new_game_dialog_test.cpp: the new game dialog over plugins of maps: the gameplay boxes a map locks, the mapset
// order, the grave key, the warning about a plugin that may not take the first game's rules, Cancel, and the
// parameters a build makes.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/chooser_maps_writer.h"
#include "content/new_game_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "interface/new_game_dialog.h"
#include "shell/input.h"
#include "shell/sdl_input.h"
#include "support/generic_controls_fixture.h"
#include "support/plugin_fixtures.h"
#include "support/shift_key.h"

namespace vesk {
namespace {

// Plays a player's choices in the new game dialog from a script and checks the parameters,
// preferences and lists that result. new_game_dialog runs a modal loop whose hook, scripted_step,
// takes the next entry of script; the entry acts on the dialog and returns the item hit. A test
// fills script, has next_step at 0 and opens the dialog, with helpers such as pick_mapset and
// press making the entries. The last test leaves the loop out and calls ngd_init, ngd_build_game
// and ngd_dispose itself.
constexpr tag PLAIN_MAP = make_tag("pl1m"), ANTICLUMP_MAP = make_tag("ac1m"), VKRV_MAP = make_tag("kr1m");
constexpr tag SKIRMISH_MAP = make_tag("sk1m");

// The player's hand: each modal step of a dialog runs the next entry; past the script every dialog is cancelled.
using step = std::function<int16_t(dialog_data *dialog, tag dialog_tag)>;
std::vector<step> script;
// Assigning a new script does not reset this. A test that opens the dialog again must set it to 0,
// or the new script starts in its middle.
size_t next_step = 0;
// Gets one entry per modal step and not per dialog, so three steps in one dialog give its tag
// three times.
std::vector<std::string> dialogs_seen;

int16_t scripted_step(dialog_data *dialog, tag dialog_tag)
{
    dialogs_seen.push_back(tag_to_string(dialog_tag));
    if (next_step < script.size()) return script[next_step++](dialog, dialog_tag);
    ADD_FAILURE() << "the script ended in " << tag_to_string(dialog_tag);
    // The warning has a cancel item of its own. When it is cancelled the new game dialog is back
    // in its loop, and the next step past the script cancels that as well, so the test ends.
    return dialog_tag == VKRV_DIALOG_TAG ? int16_t(vCANCEL) : int16_t(iNEW_GAME_CANCEL);
}

std::string plugin_row_name(dialog_data *dialog, int16_t item_id, int16_t row)
{
    // Zeroed first, so that a row which delivers nothing reads as an empty name.
    plugin_list_data data = {};
    int16_t length = sizeof(data);
    bitmap_get_listbox_row_data(dialog, item_id, row, &data, &length);
    return data.name;
}

std::vector<std::string> mapsets(dialog_data *dialog)
{
    std::vector<std::string> names;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iMAPSETS_LIST); ++row) {
        names.push_back(plugin_row_name(dialog, iMAPSETS_LIST, row));
    }
    return names;
}

std::vector<std::string> maps(dialog_data *dialog)
{
    std::vector<std::string> names;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iNEW_GAME_MAP_LIST); ++row) {
        char name[64] = {};
        get_entry_point_list_item_name(dialog, iNEW_GAME_MAP_LIST, row, name);
        names.emplace_back(name);
    }
    return names;
}

// Selects the row as a click would and answers its list's hit.
step pick_mapset(const std::string &name)
{
    // The name is captured by value because the step runs long after this function has returned.
    // If no row matches, the selection stays as it was and the list is still reported as hit.
    return [name](dialog_data *dialog, tag) -> int16_t {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iMAPSETS_LIST); ++row) {
            if (plugin_row_name(dialog, iMAPSETS_LIST, row) == name)
                bitmap_select_list_item(dialog, iMAPSETS_LIST, row);
        }
        return iMAPSETS_LIST;
    };
}

step pick_map(tag map)
{
    return [map](dialog_data *dialog, tag) -> int16_t {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iNEW_GAME_MAP_LIST); ++row) {
            // The map is found by its tag and not by its row, so the list's order does not matter
            // to the tests.
            if (get_entry_point_list_item_value(dialog, iNEW_GAME_MAP_LIST, row) == map) {
                bitmap_select_list_item(dialog, iNEW_GAME_MAP_LIST, row);
            }
        }
        return iNEW_GAME_MAP_LIST;
    };
}

step press(int16_t item_id)
{
    return [item_id](dialog_data *dialog, tag) -> int16_t {
        // OK and Cancel take effect through the returned hit alone. Other items are clicked first,
        // so that a check box, for example, has changed its state by the time the dialog hears of
        // the hit.
        if (item_id != iNEW_GAME_OK && item_id != iNEW_GAME_CANCEL) test::click_item(dialog, item_id);
        return item_id;
    };
}

// Runs a check between two actions. NONE reports no hit, so the dialog handles nothing and the
// loop goes on to the next entry.
step look(std::function<void(dialog_data *)> at)
{
    return [at](dialog_data *dialog, tag) -> int16_t {
        at(dialog);
        return NONE;
    };
}

// Two plugins of maps: "Zeta Maps" with three solo maps (plain, anti-clumping, first game's rules), not marked as
// taking those rules, and "Alpha Maps" with one solo and one multiplayer map (of one game type), marked as taking
// them.
class new_game_dialog_test : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_preferences = game_preferences;
        game_preferences = {};
        std::filesystem::create_directories("plugins");
        // The compatibility plugin among them, without which a build drops the first game's rules.
        ASSERT_TRUE(write_required_patch_files());
        write_plugin("Zeta Maps", 0,
            {{PLAIN_MAP, "1 plain", "Plain Field", SOLO_MAP_FLAGS},
                {ANTICLUMP_MAP, "2 crowded", "Crowded Field", SOLO_MAP_FLAGS | _mesh_uses_anticlump_flag},
                {VKRV_MAP, "3 old", "Old Field", SOLO_MAP_FLAGS | _mesh_uses_vkrv_flag}});
        write_plugin("Alpha Maps", _plugin_compatible_with_vkrv_flag,
            {{make_tag("al1m"), "1 alpine", "Alpine", SOLO_MAP_FLAGS},
                {SKIRMISH_MAP, "skirmish", "Skirmish", MULTIPLAYER_MAP_FLAGS | 1}});
        std::vector<content_tag> tags = new_game_dialog_tags();
        for (content_tag &t : postgame_report_string_lists()) tags.push_back(t);
        start(_32bit_encoding, 32, false, tags, true);
        // Asked for only after start, because the plugin must be registered before it has an
        // index.
        zeta = test::registered_plugin("Zeta Maps");
        ASSERT_NE(zeta, NONE);
        // Every level visited, so that each can be chosen.
        for (tag map : {PLAIN_MAP, ANTICLUMP_MAP, VKRV_MAP}) {
            // A reference to the preferences' own counter. It indexes both arrays and goes up only
            // in the second store, so a map's tag and its plugin's checksum land in the same slot.
            int16_t &count = game_preferences.number_of_solo_levels_visited;
            game_preferences.solo_levels_visited[count] = map;
            game_preferences.solo_levels_visited_plugin_checksum[count++] = get_plugin_data(zeta)->checksum;
        }
        script.clear();
        next_step = 0;
        dialogs_seen.clear();
        set_new_game_dialog_modal_step_for_tests(scripted_step);
        // A fill pattern and not zeros, so that a cancelled dialog which cleared the data would be
        // noticed by untouched().
        memset(&data, 0x5A, sizeof(data));
    }
    void TearDown() override
    {
        // Releases the key even if the test that holds it down stopped early; otherwise later
        // tests would list multiplayer maps.
        test::hold_key(SDLK_BACKQUOTE, false);
        set_new_game_dialog_modal_step_for_tests(nullptr);
        stop();
        game_preferences = saved_preferences;
    }
    static void write_plugin(const char *name, int16_t flags, const std::vector<chooser_map> &list)
    {
        content_monolithic_file contents = chooser_maps_file(_tag_file_type_plugin, list);
        // For these files the version field carries the plugin flags, such as the mark for taking
        // the first game's rules.
        contents.version = flags;
        file_reference file = content_file_reference("plugins", name);
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    }
    bool untouched() const
    {
        new_game_data expected;
        // Fills padding as well as fields, just as SetUp does, so the two can be compared byte by
        // byte.
        memset(&expected, 0x5A, sizeof(expected));
        return !memcmp(&expected, &data, sizeof(data));
    }

    game_preferences_data saved_preferences = {};
    int16_t zeta = NONE;
    new_game_data data;
};

// What the two check boxes show. Rows give the values in this order: anti-clumping checked and
// enabled, then the first game's rules checked and enabled.
struct box_state {
    bool anticlump_checked, anticlump_enabled, vkrv_checked, vkrv_enabled;
    bool operator==(const box_state &) const = default;
};
// Lets a failed comparison print readable values: a checked but locked anti-clumping box beside a
// clear, locked one prints as {anticlump 10, krv 00}.
std::ostream &operator<<(std::ostream &out, const box_state &s)
{
    return out << "{anticlump " << s.anticlump_checked << s.anticlump_enabled << ", krv " << s.vkrv_checked
               << s.vkrv_enabled << "}";
}

TEST_F(new_game_dialog_test, a_map_with_its_own_rules_locks_both_boxes_and_its_build_carries_them)
{
    // The remembered choice counts only for a map without rules of its own. ANTICLUMP_MAP with the
    // KRV option remembered shows anti-clumping checked and both boxes locked, and its build
    // carries the anti-clumping bit alone.
    struct row {
        tag map;
        uint32_t preference_options; // the remembered choice
        box_state shown;
        uint32_t built; // of the two option bits
    } rows[] = {
        {PLAIN_MAP, _game_option_uses_anticlump_flag, {true, true, false, true}, _game_option_uses_anticlump_flag},
        {PLAIN_MAP, 0, {false, true, false, true}, 0},
        {ANTICLUMP_MAP, _game_option_uses_krv_flag, {true, false, false, false}, _game_option_uses_anticlump_flag},
        {VKRV_MAP, _game_option_uses_anticlump_flag, {false, false, true, false}, _game_option_uses_krv_flag},
    };
    for (const row &r : rows) {
        game_preferences.solo_new_game_params.option_flags = r.preference_options;
        script = {pick_mapset("Zeta Maps"), pick_map(r.map), look([&](dialog_data *dialog) {
                      box_state shown = {bool(get_checkbox_state(dialog, iANTICLUMP_CHECKBOX)),
                          bool(bitmap_get_item_enabled(dialog, iANTICLUMP_CHECKBOX)),
                          bool(get_checkbox_state(dialog, iKRV_CHECKBOX)),
                          bool(bitmap_get_item_enabled(dialog, iKRV_CHECKBOX))};
                      EXPECT_EQ(shown, r.shown) << tag_to_string(r.map);
                  }),
            press(iNEW_GAME_OK)};
        next_step = 0;
        ASSERT_TRUE(new_game_dialog(&data)) << tag_to_string(r.map);
        EXPECT_EQ(data.parameters.scenario_tag, r.map);
        EXPECT_EQ(data.parameters.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag),
            r.built)
            << tag_to_string(r.map);
        // All entries were used, so the dialog ended at the OK press and not before it.
        EXPECT_EQ(next_step, script.size());
    }
}

TEST_F(new_game_dialog_test, krv_with_a_plugin_that_may_not_take_it_asks_first)
{
    // The answer to the warning decides which rule is built, even though the KRV box was the one
    // pressed: vANTICLUMP turns the request into anti-clumping, vKRV keeps it, and vCANCEL builds
    // nothing.
    struct row {
        int16_t answer;
        bool accepted;
        uint32_t built;
    } rows[] = {
        {vANTICLUMP, true, _game_option_uses_anticlump_flag},
        {vKRV, true, _game_option_uses_krv_flag},
        {vCANCEL, false, 0},
    };
    for (const row &r : rows) {
        memset(&data, 0x5A, sizeof(data));
        game_preferences.solo_new_game_params.option_flags = 0;
        std::string warning;
        // Pressing OK opens the warning, whose loop asks the same hook, so the fifth entry runs
        // inside the warning and is given its dialog and tag.
        script = {pick_mapset("Zeta Maps"), pick_map(PLAIN_MAP), press(iKRV_CHECKBOX), press(iNEW_GAME_OK),
            [&](dialog_data *dialog, tag dialog_tag) -> int16_t {
                char text[512] = {};
                get_bitmap_dialog_static_item_text(dialog, vTEXT, text, sizeof(text));
                warning = text;
                EXPECT_EQ(dialog_tag, VKRV_DIALOG_TAG);
                // The default is the milder rule, so confirming without a choice does not force
                // the KRV rules on the plugin.
                EXPECT_EQ(get_dialog_default_item(dialog), vANTICLUMP);
                return r.answer;
            }};
        // A cancelled warning goes back to the dialog, which is then cancelled.
        if (r.answer == vCANCEL) script.push_back(press(iNEW_GAME_CANCEL));
        next_step = 0;
        dialogs_seen.clear();
        EXPECT_EQ(bool(new_game_dialog(&data)), r.accepted) << r.answer;
        EXPECT_EQ(warning,
            "Warning: The \"Zeta Maps\" plugin possibly conflicts with full KRV Gameplay and may fail to load.  "
            "Anti-clumping is a safer alternative if you're not sure it will work with KRV.");
        if (r.accepted) {
            EXPECT_EQ(data.parameters.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag),
                r.built);
        } else {
            EXPECT_TRUE(untouched());
            // The last step took place in the new game dialog again, so cancelling the warning did
            // not close both.
            EXPECT_EQ(dialogs_seen.back(), "!new");
        }
        EXPECT_EQ(next_step, script.size());
    }
}

TEST_F(new_game_dialog_test, krv_with_a_plugin_marked_as_taking_it_asks_nothing)
{
    // No map is picked, so the dialog's own choice for this mapset is used.
    script = {pick_mapset("Alpha Maps"), press(iKRV_CHECKBOX), press(iNEW_GAME_OK)};
    ASSERT_TRUE(new_game_dialog(&data));
    // One tag for each of the three script entries. A warning would have added a fourth step with
    // another tag.
    EXPECT_EQ(dialogs_seen, std::vector<std::string>({"!new", "!new", "!new"}));
    EXPECT_TRUE(data.parameters.option_flags & _game_option_uses_krv_flag);
}

TEST_F(new_game_dialog_test, cancel_remembers_the_choices_answers_false_and_leaves_the_game_alone)
{
    script = {pick_mapset("Zeta Maps"), pick_map(ANTICLUMP_MAP),
        [](dialog_data *dialog, tag) -> int16_t {
            select_string_list_by_identifier(dialog, iDIFFICULTY_LEVEL_LIST, 3);
            return iDIFFICULTY_LEVEL_LIST;
        },
        look([](dialog_data *dialog) {
            char text[256] = {};
            get_bitmap_dialog_static_item_text(dialog, iDIFFICULTY_LEVEL_EXPLANATION, text, sizeof(text));
            // The explanation follows the selected difficulty: identifier 3 shows the string at
            // index 3.
            EXPECT_EQ(std::string(text), difficulty_explanation_strings()[3]);
        }),
        press(iNEW_GAME_CANCEL)};
    EXPECT_FALSE(new_game_dialog(&data));
    // The caller's data stays as it was, while the preferences below do take over the difficulty,
    // the map and the mapset. Code that runs on Cancel must keep these two apart.
    EXPECT_TRUE(untouched());
    EXPECT_EQ(game_preferences.solo_new_game_params.difficulty_level, 3);
    EXPECT_EQ(game_preferences.solo_new_game_params.scenario_tag, ANTICLUMP_MAP);
    EXPECT_EQ(game_preferences.chosen_solo_mapset_checksum, get_plugin_data(zeta)->checksum);

    // The next opening starts from them.
    script = {look([](dialog_data *dialog) {
                  // NONE in place of a row number asks for the selected row, so no map has to be
                  // picked first.
                  EXPECT_EQ(get_entry_point_list_item_value(dialog, iNEW_GAME_MAP_LIST, int16_t(NONE)), ANTICLUMP_MAP);
                  EXPECT_EQ(get_string_list_selected_identifier(dialog, iDIFFICULTY_LEVEL_LIST), 3);
              }),
        press(iNEW_GAME_OK)};
    next_step = 0;
    ASSERT_TRUE(new_game_dialog(&data));
    EXPECT_EQ(data.parameters.difficulty_level, 3);
}

TEST_F(new_game_dialog_test, the_mapset_label_toggles_the_order_and_twice_restores_it)
{
    std::vector<std::vector<std::string>> orders;
    // One step used three times in the script; it captures by reference, so each run adds a list
    // to the same orders.
    auto record = look([&](dialog_data *dialog) { orders.push_back(mapsets(dialog)); });
    script = {record, press(iMAPSETS_STATIC_TEXT), record, press(iMAPSETS_STATIC_TEXT), record,
        press(iNEW_GAME_CANCEL)};
    new_game_dialog(&data);
    ASSERT_EQ(orders.size(), 3u);
    // The base game keeps the first place in both orders; only the plugins after it change places.
    EXPECT_EQ(orders[0], std::vector<std::string>({BASE_GAME_PLUGIN_NAME, "Zeta Maps", "Alpha Maps"}));
    EXPECT_EQ(orders[1], std::vector<std::string>({BASE_GAME_PLUGIN_NAME, "Alpha Maps", "Zeta Maps"}));
    EXPECT_EQ(orders[2], orders[0]);
}

TEST_F(new_game_dialog_test, the_grave_accent_key_lists_multiplayer_maps)
{
    std::vector<std::vector<std::string>> listed;
    auto record = look([&](dialog_data *dialog) { listed.push_back(maps(dialog)); });
    // The mapset is picked a second time after the key goes down, so that the map list is filled
    // anew while the key is held.
    script = {pick_mapset("Alpha Maps"), record,
        [](dialog_data *, tag) -> int16_t {
            test::hold_key(SDLK_BACKQUOTE, true);
            return NONE;
        },
        pick_mapset("Alpha Maps"), record, press(iNEW_GAME_CANCEL)};
    new_game_dialog(&data);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], std::vector<std::string>({"Alpine"}));
    // The multiplayer map takes the solo map's place and is not added to it.
    EXPECT_EQ(listed[1], std::vector<std::string>({"Skirmish"}));
}

// The built record against one made by hand from the working one.
TEST_F(new_game_dialog_test, a_build_copies_the_working_parameters_with_version_rules_and_plugins)
{
    rectangle2d bounds;
    ASSERT_TRUE(get_dialog_bounds_from_file(NEW_GAME_DIALOG_TAG, &bounds));
    // Selector 1700 builds for version 1700, while -1 and -1805 both build for the highest
    // version. The last column is the plugin that must then come along: one for the KRV rules,
    // none, or the one for version 1805.
    struct row {
        int16_t selector;
        int32_t version_set;
        uint32_t options;
        uint32_t built_options; // of the rules bits
        int16_t extra_plugin;
    } rows[] = {
        {-1, GAMEPLAY_VERSION_MAX, _game_option_cooperative_flag | _game_option_uses_krv_flag,
            _game_option_uses_krv_flag, get_krv_plugin_index()},
        {1700, 1700, _game_option_cooperative_flag | _game_option_uses_anticlump_flag, _game_option_uses_anticlump_flag,
            NONE},
        // An unchecked version box asks for the gameplay-version plugin of 1805.
        {-1805, GAMEPLAY_VERSION_MAX, _game_option_cooperative_flag, 0, get_gameplay_version_plugin(1805)},
    };
    for (const row &r : rows) {
        dialog_data *dialog = new_dialog(NEW_GAME_DIALOG_TAG, nullptr, nullptr, NONE, 24);
        ASSERT_NE(dialog, nullptr);
        new_game_parameter_data working = {};
        working.option_flags = r.options;
        working.difficulty_level = 2;
        working.scenario_tag = PLAIN_MAP;
        ngd_data ngd;
        ASSERT_TRUE(ngd_init(&ngd, dialog, &working, false, get_plugin_data(zeta)->checksum, r.selector, NONE,
            iNEW_GAME_MAP_LIST, iMAPSETS_STATIC_TEXT, iMAPSETS_LIST, iMAPSET_FILTER, iACTIVE_TAGSETS_LIST, iTAGSETS,
            NONE, NONE, iDIFFICULTY_LEVEL_LIST, NONE, NONE, iANTICLUMP_CHECKBOX, iKRV_CHECKBOX, NONE));
        EXPECT_EQ(ngd.plugin_icon_id, NONE);
        new_game_parameter_data built;
        // Filled with a pattern so that a field the build does not write shows up in the byte
        // comparison below.
        memset(&built, 0xA5, sizeof(built));
        ASSERT_TRUE(ngd_build_game(&ngd, &built, NONE, false)) << r.selector;

        new_game_parameter_data expected = working;
        // The version's changes are applied first and the two rule bits are set by hand after
        // them, so that the row alone decides what those bits are.
        update_game_parameters_for_gameplay_version(r.version_set, &expected);
        expected.option_flags = (expected.option_flags
                                    & ~(_game_option_uses_krv_flag | _game_option_uses_anticlump_flag))
            | r.built_options;
        // The map's plugin last, so that its tags win; before it the compatibility plugin or the gameplay
        // version's pseudo plugin that the rules ask for.
        std::vector<int16_t> list = {zeta};
        // Goes in front of the map's plugin. The KRV row gives its plugin and then zeta, a count
        // of 2; the 1700 row keeps zeta alone, a count of 1.
        if (r.extra_plugin != NONE) list.insert(list.begin(), r.extra_plugin);
        expected.plugin_count = int16_t(list.size());
        // Zeroed before encoding, so that the bytes after the last plugin compare equal too.
        memset(expected.plugin_data, 0, sizeof(expected.plugin_data));
        tag_file_plugins_encode(list.data(), int16_t(list.size()), expected.plugin_data);
        EXPECT_EQ(built.option_flags, expected.option_flags) << r.selector;
        EXPECT_EQ(built.plugin_count, expected.plugin_count) << r.selector;
        // Covers the whole record, while the two checks before it name the likeliest fields when a
        // build goes wrong.
        EXPECT_EQ(0, memcmp(&built, &expected, sizeof(built))) << r.selector;
        // A build writes to its own record and must leave the working parameters for the dialog to
        // go on with.
        EXPECT_EQ(working.scenario_tag, PLAIN_MAP);
        ngd_dispose(&ngd);
    }
}

} // namespace
} // namespace vesk

// plugin_components_test.cpp: the component files (bytes without a terminator, cut at 31, replaced only when written
// whole, removed for an empty choice) and the chooser (its rows, the default row, OK and Cancel).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "interface/plugin_components.h"
#include "support/generic_controls_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The rows' choices are module globals: each test gets them back as start-up left them.
class saved_components {
public:
    // Copies the table as raw bytes, fixed columns and chosen names together. The destructor puts
    // it back even when a failed ASSERT leaves a test early, so one test's choice never reaches
    // the next.
    saved_components() { memcpy(saved_, plugin_components, sizeof(saved_)); }
    ~saved_components() { memcpy(plugin_components, saved_, sizeof(saved_)); }

private:
    plugin_component saved_[NUMBER_OF_PLUGIN_COMPONENTS];
};

// Relative paths, so they depend on the working folder of the moment. The last part of each equals
// the component_type of its row.
const char METASERVER_FILE[] = "preferences/metaserver plugin";
const char INTERFACE_FILE[] = "preferences/interface plugin";

TEST(plugin_component_rows, the_two_components_as_built_in)
{
    const plugin_component &lobby = plugin_components[_metaserver_plugin_component];
    const plugin_component &skin = plugin_components[_interface_plugin_component];
    EXPECT_EQ(lobby.plugin_type, _tag_file_type_metaserver);
    EXPECT_STREQ(lobby.component_type, "metaserver plugin");
    EXPECT_STREQ(lobby.title, "Select Metaserver");
    EXPECT_STREQ(lobby.default_component, "Default");
    EXPECT_EQ(skin.plugin_type, _tag_file_type_interface);
    EXPECT_STREQ(skin.component_type, "interface plugin");
    EXPECT_STREQ(skin.title, "Select Interface");
    EXPECT_STREQ(skin.default_component, "Vesk II Interface");
}

class plugin_component_files : public ::testing::Test {
protected:
    test::temporary_working_folder folder;
    saved_components saved;
};

TEST_F(plugin_component_files, a_choice_is_its_bytes_without_terminator_both_ways)
{
    EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, "Vantornet");
    // 32 is the size of the name field: 31 characters and the terminator.
    strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, "Demo Lobby", 32);
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Demo Skin", 32);
    // NONE means both rows, while a row index means that row alone. The preferences folder does
    // not exist yet, so saving has to make it too.
    save_plugin_component_prefs(NONE);
    // The whole content is compared, so a terminator written along with the name would make the
    // file one byte longer and fail here.
    EXPECT_EQ(test::read_file(METASERVER_FILE), "Demo Lobby");
    EXPECT_EQ(test::read_file(INTERFACE_FILE), "Demo Skin");
    // The name with ".new" added is the one written first; after a good save it must not be left
    // beside the real file.
    EXPECT_FALSE(test::file_exists(std::string(METASERVER_FILE) + ".new"));

    test::write_file(METASERVER_FILE, "Other Lobby");
    test::write_file(INTERFACE_FILE, "Other Skin");
    // Both files have changed on disk, but only the interface row is loaded. The metaserver row
    // must still hold the name set in memory above.
    load_plugin_component_prefs(_interface_plugin_component);
    EXPECT_STREQ(plugin_components[_interface_plugin_component].chosen_plugin, "Other Skin");
    EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, "Demo Lobby") << "only the one asked";
    load_plugin_component_prefs(NONE);
    EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, "Other Lobby");
}

TEST_F(plugin_component_files, a_long_file_is_cut_at_31_and_a_missing_one_keeps_the_built_in_choice)
{
    // Neither file exists here, so loading must leave both choices as built in: "Vantornet" and an
    // empty name.
    load_plugin_component_prefs(NONE);
    EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, "Vantornet");
    EXPECT_STREQ(plugin_components[_interface_plugin_component].chosen_plugin, "");

    // Succeeds only if the folder is not there yet, which also shows that the load above did not
    // create it.
    ASSERT_EQ(mkdir("preferences", 0755), 0);
    // 40 bytes against a 32-byte field: the first 31 are kept and the last place goes to the
    // terminator.
    test::write_file(METASERVER_FILE, std::string(40, 'x'));
    test::write_file(INTERFACE_FILE, "");
    // A name is put in first, so the empty result below can only come from reading the empty file.
    // This is what sets an empty file apart from a missing one, which would have kept "Skin".
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Skin", 32);
    load_plugin_component_prefs(NONE);
    EXPECT_EQ(std::string(plugin_components[_metaserver_plugin_component].chosen_plugin), std::string(31, 'x'));
    EXPECT_STREQ(plugin_components[_interface_plugin_component].chosen_plugin, "") << "an empty file is an empty name";
}

TEST_F(plugin_component_files, an_empty_choice_removes_the_file_and_a_failed_write_keeps_the_old_one)
{
    strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, "Kept Lobby", 32);
    save_plugin_component_prefs(_metaserver_plugin_component);
    // An ASSERT, because the later check that the old file survived means nothing unless it was
    // written here.
    ASSERT_EQ(test::read_file(METASERVER_FILE), "Kept Lobby");

    // The new file cannot be made where a folder of its name stands.
    ASSERT_EQ(mkdir("preferences/metaserver plugin.new", 0755), 0);
    strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, "Lost Lobby", 32);
    save_plugin_component_prefs(_metaserver_plugin_component);
    // Memory already says "Lost Lobby", but the write stopped at the ".new" name, so the real file
    // was never replaced.
    EXPECT_EQ(test::read_file(METASERVER_FILE), "Kept Lobby");
    rmdir("preferences/metaserver plugin.new");

    // A zero first byte is enough to make the choice empty; the remaining characters of the old
    // name stay behind it.
    plugin_components[_metaserver_plugin_component].chosen_plugin[0] = 0;
    save_plugin_component_prefs(_metaserver_plugin_component);
    EXPECT_FALSE(test::file_exists(METASERVER_FILE));
    save_plugin_component_prefs(_metaserver_plugin_component);
    EXPECT_FALSE(test::file_exists(METASERVER_FILE)) << "removing what is not there is no failure";
}

// ---------- the chooser

std::vector<std::function<int16_t(dialog_data *)>> script;
// Answers each turn of the chooser's modal run with the next step of the script. An empty script
// answers Cancel, so a run that asks for more hits than were planned ends instead of going on
// forever.
int16_t scripted_step(dialog_data *dialog)
{
    if (script.empty()) return iSERVER_SWITCH_CANCEL;
    // Taken as a copy, since the erase below destroys the element that front() refers to.
    auto step = script.front();
    script.erase(script.begin());
    return step(dialog);
}

class plugin_component_chooser : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32, false, choose_plugins_dialog_tags());
        lobby_a = plugin("Lobby A", _tag_file_type_metaserver);
        plugin("Skin A", _tag_file_type_interface);
        // A skin was made between the two lobbies, so the list has to pick by type, and a lobby's
        // row number cannot simply stand in for its plugin index.
        lobby_b = plugin("Lobby B", _tag_file_type_metaserver);
        plugin("Maps", _tag_file_type_plugin);
        set_plugin_component_modal_step_for_tests(scripted_step);
    }
    void TearDown() override
    {
        set_plugin_component_modal_step_for_tests(nullptr);
        script.clear();
        stop();
    }
    int16_t plugin(const char *name, byte type)
    {
        int16_t index = plugin_datum_new();
        plugin_datum *datum = get_plugin_data(index);
        datum->type = type;
        datum->cached_mono_index = NONE;
        // The index is part of the checksum, so no two plugins share one: index 0 gives 0x2000 and
        // index 2 gives 0x2002.
        datum->checksum = 0x2000u + uint32_t(index);
        strlcpy(datum->name, name, sizeof(datum->name));
        return index;
    }
    // Reads the list back as "text=identifier", one string for each row, so that order, text and
    // identifier are checked in a single comparison. The default row comes out as "Default=-1".
    static std::vector<std::string> rows(dialog_data *dialog)
    {
        std::vector<std::string> texts;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iSERVER_SWITCH_LIST); ++row) {
            string_list_data data = {};
            // Declared inside the loop because its address is passed on: each call starts again
            // from the full size of the record.
            int16_t length = int16_t(sizeof(data));
            bitmap_get_listbox_row_data(dialog, iSERVER_SWITCH_LIST, row, &data, &length);
            texts.push_back(std::string(data.string) + "=" + std::to_string(data.identifier));
        }
        return texts;
    }

    saved_components saved;
    int16_t lobby_a = NONE, lobby_b = NONE;
};

TEST_F(plugin_component_chooser, the_rows_are_the_default_then_the_plugins_of_the_type_and_the_choice_is_selected)
{
    // "Vantornet" is the built-in choice but no plugin here has that name, so it falls back to row
    // 0, just as an empty name does.
    const struct {
        const char *chosen;
        int16_t selected_row; // the default row is 0
    } cases[] = {{"Lobby B", 2}, {"Lobby A", 1}, {"Vantornet", 0}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, c.chosen, 32);
        std::vector<std::string> seen;
        // Neither a row nor NONE, so the check below fails if the step never ran.
        int16_t selected = -2;
        std::string title;
        // The dialog exists only during the run, so the step copies out what it sees and the
        // checks follow afterwards. Capturing by reference works because the step runs inside
        // select_plugin_component, while these locals are alive.
        script = {[&](dialog_data *dialog) {
            seen = rows(dialog);
            selected = bitmap_get_listbox_value(dialog, iSERVER_SWITCH_LIST);
            char text[64] = "";
            get_bitmap_dialog_static_item_text(dialog, iSERVER_SWITCH_TEXT, text, int16_t(sizeof(text)));
            title = text;
            return int16_t(iSERVER_SWITCH_CANCEL);
        }};
        EXPECT_FALSE(select_plugin_component(_metaserver_plugin_component));
        EXPECT_EQ(seen,
            (std::vector<std::string>{"Default=-1", "Lobby A=" + std::to_string(lobby_a),
                "Lobby B=" + std::to_string(lobby_b)}));
        EXPECT_EQ(selected, c.selected_row);
        EXPECT_EQ(title, "Select Metaserver");
        EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, c.chosen) << "Cancel keeps it";
        // Outside the step, "dialog" is the fixture's own dialog; it must be first again once the
        // chooser has gone.
        EXPECT_EQ(get_first_dialog(), dialog) << "the chooser is disposed";
    }
}

TEST_F(plugin_component_chooser, ok_stores_the_selected_rows_text_and_answers_whether_it_changed)
{
    // The answer depends on the name, not on OK alone: "Lobby A" over "Lobby A" is no change and
    // gives false. Picking the default row stores its text, "Default", not an empty name.
    const struct {
        const char *before;
        int32_t pick; // identifier of the row selected before OK
        const char *after;
        boolean changed;
    } cases[] = {
        {"Vantornet", 0, "Lobby A", true},
        {"Lobby A", 0, "Lobby A", false},
        {"Lobby A", NONE, "Default", true},
        {"Default", NONE, "Default", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, c.before, 32);
        // The 0 in the table only stands for "Lobby A", whose real index is known once SetUp has
        // made the plugin. NONE is used as it is, being the default row's identifier.
        int32_t pick = c.pick == NONE ? NONE : lobby_a;
        // Two turns: the first selects the row and returns the list's own item, which must not end
        // the run, and the second returns OK.
        script = {[&](dialog_data *dialog) {
                      select_string_list_by_identifier(dialog, iSERVER_SWITCH_LIST, pick);
                      return int16_t(iSERVER_SWITCH_LIST);
                  },
            [](dialog_data *) { return int16_t(iSERVER_SWITCH_OK); }};
        EXPECT_EQ(select_plugin_component(_metaserver_plugin_component), c.changed);
        EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, c.after);
    }
}

} // namespace
} // namespace vesk

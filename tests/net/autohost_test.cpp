// autohost_test.cpp: the "autohost" record (stored layout, defaults, no password kept), the next game wrapping,
// the playlist dialog driven step by step (its rows, buttons, Delete, Move, Add, Edit, the ranked rule) and the
// network error box.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/progress_dialog_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmaps.h"
#include "interface/plugin_components.h"
#include "metaserver/metaserver_rooms.h"
#include "net/autohost.h"
#include "net/game_parameters_dialog.h"
#include "net/net_module_manager.h"
#include "net/netgame_validity.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Reads four bytes, highest first, whatever the byte order of the machine. The casts come before
// the shifts because a byte would otherwise be promoted to int, where a first byte of 0x80 or more
// does not fit after a shift by 24.
uint32_t big32(const byte *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(autohost_record, the_stored_record_is_big_endian_with_the_selector_in_the_second_pair)
{
    // Static storage starts out zeroed, which the check on the first slot needs, and keeps a
    // record of many 712-byte slots off the stack.
    static autohost_preferences record = {};
    net_game_description *slot = &record.playlist[1];
    strcpy(slot->name, "Second");
    slot->parameters.type = 1;
    slot->parameters.option_flags = 0x01020304;
    slot->parameters.buildnum = 428;
    slot->parameters.unused = 0x0506;
    slot->parameters.version = 2180;
    set_playlist_slot_choices(slot, 0xC0DEF00D, 0x0B0C);
    slot->port = 3453;
    slot->flags = _net_game_has_password_flag;
    slot->player_count = 5;
    slot->game_seconds_remaining = 0x0102;

    static byte stored[sizeof(record)];
    // The swap runs on a copy, so the record in native order stays available for the comparison
    // after swapping back.
    memcpy(stored, &record, sizeof(record));
    byte_swap_data("autohost", stored, int32_t(sizeof(stored)), 1, autohost_preferences_codes);
    // A slot takes 712 bytes, so this is the start of playlist[1]. Filling the second slot rather
    // than the first also shows that the swap codes are applied slot after slot.
    const byte *s = stored + 712;
    // Offsets count from the start of the slot. Multi-byte values are expected high byte first:
    // 428 is 01 AC, 2180 is 00 00 08 84 and 3453 is 0D 7D. The seconds are the exception: 0x0102
    // is not swapped, so a little-endian machine leaves it as 02 01.
    const struct {
        const char *what;
        int32_t offset;
        std::vector<byte> bytes;
    } fields[] = {
        {"name", 0, {'S', 'e', 'c', 'o', 'n', 'd', 0}},
        {"parameters.type", 128, {0, 1}},
        {"parameters.option_flags", 132, {1, 2, 3, 4}},
        {"buildnum first, then unused", 160, {0x01, 0xAC, 0x05, 0x06}},
        {"parameters.version", 164, {0, 0, 0x08, 0x84}},
        {"mapset checksum", 684, {0xC0, 0xDE, 0xF0, 0x0D}},
        {"the selector in the second pair", 688, {0, 0, 0x0B, 0x0C}},
        {"port", 692, {0x0D, 0x7D}},
        {"flags", 694, {0, _net_game_has_password_flag}},
        {"player count, unused, seconds as they are", 708, {5, 0, 0x02, 0x01}},
    };
    for (const auto &f : fields) {
        EXPECT_EQ(std::vector<byte>(s + f.offset, s + f.offset + f.bytes.size()), f.bytes) << f.what;
    }
    // Offset 164 without the 712 is the version field of slot 0. It would be nonzero if the filled
    // slot had landed in the wrong place.
    EXPECT_EQ(big32(stored + 164), 0u) << "the first slot stays zero";

    // Back again gives the same record, and its choices.
    byte_swap_data("autohost", stored, int32_t(sizeof(stored)), 1, autohost_preferences_codes);
    // Swapping is its own inverse, so the same call with the same codes leads back to the native
    // record.
    EXPECT_EQ(memcmp(stored, &record, sizeof(record)), 0);
    EXPECT_EQ(playlist_slot_mapset_checksum(slot), 0xC0DEF00Du);
    EXPECT_EQ(playlist_slot_gameplay_selector(slot), 0x0B0C);
}

// ---------- through the preference system and the dialog

std::vector<std::function<int16_t(dialog_data *)>> script;
// Stands in for the wait on user input. Each time a dialog asks for a hit, the next scripted step
// runs against the live dialog, and the item number it returns is taken as the hit. Once the
// script is used up the answer is Cancel, so a playlist dialog that asks again closes instead of
// waiting forever.
int16_t scripted_step(dialog_data *dialog, tag)
{
    if (script.empty()) return iAUTOHOST_CANCEL;
    auto step = script.front();
    // The step is copied out and removed before it runs, so a dialog opened from inside it would
    // get the following step and not the same one again.
    script.erase(script.begin());
    return step(dialog);
}

// Collects the identifiers in the order the rows are shown. The length is passed by address along
// with the buffer, so it is set afresh for every row.
std::vector<int32_t> rows(dialog_data *dialog)
{
    std::vector<int32_t> identifiers;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iAUTOHOST_LIST); ++row) {
        string_list_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, iAUTOHOST_LIST, row, &data, &length);
        identifiers.push_back(data.identifier);
    }
    return identifiers;
}

// Runs the playlist against real dialog tags with scripted input. A test usually stores a
// playlist, fills the script, opens the dialog, and then checks what its steps captured and what
// load() reads back. Steps copy what they see into locals because the dialog is gone once the open
// call returns.
class autohost_playlist : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = choose_plugins_dialog_tags();
        for (content_tag &t : progress_dialog_tags()) tags.push_back(t);
        start(_32bit_encoding, 32, false, tags, true);
        reset_autohost_for_tests();
        set_network_dialog_modal_step_for_tests(scripted_step);
    }
    // The step, the canned parameters answer and the ranked guess are set through free functions
    // and would otherwise reach the next test. Unused steps are dropped as well, since their
    // lambdas hold references to locals of the test that has just ended.
    void TearDown() override
    {
        set_network_dialog_modal_step_for_tests(nullptr);
        set_netgame_parameters_dialog_answer_for_tests(nullptr);
        reset_current_metaserver_room_ranked_guess(false);
        free_preferences(get_autohost_preferences_globals());
        reset_autohost_for_tests();
        script.clear();
        stop();
    }
    // Returns a copy taken before free_preferences, so callers never hold a pointer into the
    // preference storage. With nothing stored yet it gives the default playlist of one game.
    static autohost_preferences load()
    {
        preferences_globals *globals = get_autohost_preferences_globals();
        autohost_preferences record = *static_cast<autohost_preferences *>(read_preferences_convert(globals, nullptr));
        free_preferences(globals);
        return record;
    }
    // The read comes first because it supplies the buffer that is overwritten and then written
    // out. The bytes go in as given, so a test can also store a record that the dialog itself
    // would not write.
    static void store(const autohost_preferences &record)
    {
        preferences_globals *globals = get_autohost_preferences_globals();
        memcpy(read_preferences_convert(globals, nullptr), &record, sizeof(record));
        write_preferences(globals);
        free_preferences(globals);
    }
    // A playlist of the given names, in slot order, the rest of the slots empty.
    static autohost_preferences playlist(const std::vector<std::string> &names)
    {
        // The base is whatever is stored now, not a blank record. After a longer playlist has been
        // stored, a shorter list of names would leave the later slots filled.
        autohost_preferences record = load();
        for (size_t i = 0; i < names.size(); ++i) {
            // Copying slot 0 gives each slot a valid scenario tag, and that is what makes it count
            // as filled. For i = 0 the slot is copied onto itself and only the name changes.
            record.playlist[i] = record.playlist[0];
            strlcpy(record.playlist[i].name, names[i].c_str(), NETGAME_NAME_LENGTH);
        }
        return record;
    }
    static std::vector<std::string> names(const autohost_preferences &record)
    {
        std::vector<std::string> filled;
        for (const net_game_description &slot : record.playlist) {
            // An empty slot is recognised by its scenario tag alone; the name plays no part.
            if (slot.parameters.scenario_tag != TAG_NONE) filled.push_back(slot.name);
        }
        return filled;
    }
    static bool stored()
    {
        return tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(AUTOHOST_PREFERENCES_NAME)) != NONE;
    }
    // The stored bytes of a slot's password.
    static std::string stored_password(int16_t slot)
    {
        // Goes to the stored tag file directly, because load() returns records with the password
        // already removed and could not show what was written.
        int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(AUTOHOST_PREFERENCES_NAME));
        char password[NETGAME_PASSWORD_LENGTH + 1] = {};
        // The slot number times the slot size can serve as the file offset because the playlist
        // sits at the very start of the record.
        EXPECT_TRUE(tag_file_read(index,
            int32_t(slot * sizeof(net_game_description) + offsetof(net_game_description, password)),
            NETGAME_PASSWORD_LENGTH, password));
        // The extra byte in the buffer and the bounded length cover a stored password that fills
        // its field without a terminator.
        return std::string(password, strnlen(password, NETGAME_PASSWORD_LENGTH));
    }
};

TEST_F(autohost_playlist, a_fresh_playlist_holds_one_observing_game_on_the_demo_map_and_delete_is_disabled)
{
    std::vector<int32_t> shown;
    // Delete starts as true and the others as false, the opposite of what is expected, so the
    // checks fail if the step never runs.
    bool delete_enabled = true, add_enabled = false, start_enabled = false;
    char start_label[32] = "";
    std::string title;
    std::vector<rectangle2d> bounds;
    script = {[&](dialog_data *d) {
        shown = rows(d);
        delete_enabled = bitmap_get_item_enabled(d, iAUTOHOST_DELETE);
        add_enabled = bitmap_get_item_enabled(d, iAUTOHOST_ADD);
        start_enabled = bitmap_get_item_enabled(d, iAUTOHOST_START);
        get_button_control_name(d, iAUTOHOST_START, start_label, sizeof(start_label));
        char text[64] = "";
        get_bitmap_dialog_static_item_text(d, iAUTOHOST_TEXT, text, sizeof(text));
        title = text;
        for (int16_t item : {iAUTOHOST_MOVE_ITEM, iAUTOHOST_ADD, iAUTOHOST_EDIT, iAUTOHOST_DELETE}) {
            rectangle2d b;
            get_dialog_item_bounds(d, item, &b);
            bounds.push_back(b);
        }
        EXPECT_EQ(find_control(d, iAUTOHOST_MOVE_ITEM)->tag, DIALOG_DOUBLE_ARROW_TAG);
        EXPECT_FALSE(get_double_arrow_control_draw_text(d, iAUTOHOST_MOVE_ITEM));
        return int16_t(iAUTOHOST_CANCEL);
    }};
    net_game_description chosen = {};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_EQ(shown, std::vector<int32_t>({0}));
    EXPECT_FALSE(delete_enabled);
    EXPECT_TRUE(add_enabled);
    EXPECT_TRUE(start_enabled);
    EXPECT_STREQ(start_label, "Start");
    EXPECT_EQ(title, "Autohost Playlist");
    // Same order as the loop in the step: Move, Add, Edit, Delete. The three labelled buttons run
    // from 26 to 86, 92 to 152 and 158 to 218, and the arrows follow at 220.
    const rectangle2d expected[] = {{253, 220, 275, 240}, {253, 26, 275, 86}, {253, 92, 275, 152},
        {253, 158, 275, 218}};
    ASSERT_EQ(bounds.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bounds[i].top, expected[i].top) << i;
        EXPECT_EQ(bounds[i].left, expected[i].left) << i;
        EXPECT_EQ(bounds[i].bottom, expected[i].bottom) << i;
        EXPECT_EQ(bounds[i].right, expected[i].right) << i;
    }
    // Checked before load() is called, so the answer reflects what the dialog did and not a later
    // read.
    EXPECT_FALSE(stored()) << "nothing changed, nothing written";

    autohost_preferences record = load();
    EXPECT_STREQ(record.playlist[0].name, "Autohosted Game");
    EXPECT_EQ(record.playlist[0].parameters.scenario_tag, make_tag("85gi"));
    EXPECT_TRUE(record.playlist[0].parameters.option_flags & _game_option_server_is_observer_flag);
    EXPECT_EQ(record.playlist[0].parameters.plugin_count, 0);
    EXPECT_EQ(record.playlist[0].player_count, 1);
    EXPECT_EQ(names(record), std::vector<std::string>({"Autohosted Game"}));
}

TEST_F(autohost_playlist, start_hands_over_the_selected_game_and_the_lobby_calls_it_ok)
{
    store(playlist({"A", "B"}));
    char label[32] = "";
    script = {[&](dialog_data *d) {
        get_button_control_name(d, iAUTOHOST_START, label, sizeof(label));
        // Identifiers match slot indexes, so 1 picks "B".
        select_string_list_by_identifier(d, iAUTOHOST_LIST, 1);
        return int16_t(iAUTOHOST_START);
    }};
    net_game_description chosen = {};
    EXPECT_TRUE(open_autohost_dialog(&chosen, _called_from_joined_game));
    EXPECT_STREQ(label, "OK");
    EXPECT_STREQ(chosen.name, "B");
    // The order of these two checks matters: asking for the next game also makes it the current
    // one.
    EXPECT_STREQ(get_current_autohosted_game_description()->name, "B");
    EXPECT_STREQ(get_next_autohosted_game_description()->name, "A") << "B was the last filled slot";
}

TEST_F(autohost_playlist, the_next_game_follows_the_filled_slots_and_wraps_to_the_first)
{
    // The first game counts as current after a reset, so with three games the first answer is G1,
    // not G0. With a single game, the next one is that game again.
    const struct {
        int filled;
        std::vector<std::string> next;
    } cases[] = {
        {1, {"G0", "G0"}},
        {3, {"G1", "G2", "G0", "G1"}},
        {32, {"G1"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> games;
        for (int i = 0; i < c.filled; ++i) games.push_back("G" + std::to_string(i));
        store(playlist(games));
        // Puts the position back to the first game. Without it the 32-game case would carry on
        // from G1, where the three-game case stopped, and would answer G2.
        reset_autohost_for_tests();
        std::vector<std::string> next;
        for (size_t i = 0; i < c.next.size(); ++i) next.push_back(get_next_autohosted_game_description()->name);
        EXPECT_EQ(next, c.next) << c.filled;
        EXPECT_STREQ(get_current_autohosted_game_description()->name, c.next.back().c_str());
    }
    // With every slot filled, the last is followed by the first.
    for (int i = 2; i < 31; ++i) get_next_autohosted_game_description();
    EXPECT_STREQ(get_next_autohosted_game_description()->name, "G31");
    EXPECT_STREQ(get_next_autohosted_game_description()->name, "G0");
}

TEST_F(autohost_playlist, deleting_the_middle_of_three_keeps_the_others_in_order_and_selects_the_first)
{
    store(playlist({"A", "B", "C"}));
    std::vector<int32_t> shown;
    int32_t selected = NONE;
    bool delete_enabled = true;
    // The first step deletes B, leaving A and C. The second deletes the selected first row, A,
    // leaving only C. The third finds Delete disabled and its hit is ignored; the script is then
    // empty, so the dialog gets Cancel.
    script = {[](dialog_data *d) {
                  select_string_list_by_identifier(d, iAUTOHOST_LIST, 1);
                  return int16_t(iAUTOHOST_DELETE);
              },
        [&](dialog_data *d) {
            shown = rows(d);
            selected = get_string_list_selected_identifier(d, iAUTOHOST_LIST);
            return int16_t(iAUTOHOST_DELETE);
        },
        [&](dialog_data *d) {
            delete_enabled = bitmap_get_item_enabled(d, iAUTOHOST_DELETE);
            return int16_t(iAUTOHOST_DELETE); // disabled with one game left: nothing happens
        }};
    net_game_description chosen = {};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    // Identifiers are renumbered after a delete: C moves from 2 to 1, leaving no gap.
    EXPECT_EQ(shown, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(delete_enabled);
    // Cancel only means that no game is started. Changes made to the playlist before it are still
    // written.
    EXPECT_EQ(names(load()), std::vector<std::string>({"C"}));
}

TEST_F(autohost_playlist, move_swaps_with_the_neighbour_in_the_arrows_direction_and_stops_at_the_ends)
{
    store(playlist({"A", "B", "C"}));
    std::vector<int32_t> selections;
    // The double arrow's last click: nonzero moves the game later, zero earlier.
    auto move = [&](int32_t from, int16_t direction) {
        return [from, direction](dialog_data *d) {
            select_string_list_by_identifier(d, iAUTOHOST_LIST, from);
            // No real click reaches the control, so the direction is planted where the dialog
            // looks for it when the item is hit.
            reinterpret_cast<double_arrow_control_data *>(find_control(d, iAUTOHOST_MOVE_ITEM)->extra_data)
                ->last_click = direction;
            return int16_t(iAUTOHOST_MOVE_ITEM);
        };
    };
    auto look = [&](dialog_data *d) {
        selections.push_back(get_string_list_selected_identifier(d, iAUTOHOST_LIST));
        // NONE names no item, so this step only observes and the dialog carries on.
        return int16_t(NONE);
    };
    // Traced: moving row 0 later turns A B C into B A C and selects 1. Row 2 is already last and
    // row 0 already first, so the next two moves change nothing and the selection stays at 2 and
    // then 0. Moving row 2 earlier gives B C A and selects 1.
    script = {move(0, 1), look, move(2, 1), look, move(0, 0), look, move(2, 0), look};
    net_game_description chosen = {};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_EQ(selections, std::vector<int32_t>({1, 2, 0, 1}));
    EXPECT_EQ(names(load()), std::vector<std::string>({"B", "C", "A"}));
}

TEST_F(autohost_playlist, a_ranked_room_with_a_cooperative_game_disables_start)
{
    const struct {
        bool ranked;
        bool cooperative;
        bool start;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto &c : cases) {
        autohost_preferences record = playlist({"A", "B"});
        // The flag goes on the second game, so the rule has to look beyond the first slot.
        if (c.cooperative) record.playlist[1].parameters.option_flags |= _game_option_cooperative_flag;
        store(record);
        reset_current_metaserver_room_ranked_guess(c.ranked);
        // Starts as the opposite of the expected value, so a step that never runs cannot pass.
        bool start = !c.start;
        // The step hits Start even when it is disabled. If the hit is ignored, the dialog asks
        // again and the second step cancels. If it is accepted, the dialog ends at once and the
        // unused step is replaced on the next round of the loop.
        script = {[&](dialog_data *d) {
                      start = bitmap_get_item_enabled(d, iAUTOHOST_START);
                      return int16_t(iAUTOHOST_START);
                  },
            [](dialog_data *) { return int16_t(iAUTOHOST_CANCEL); }};
        net_game_description chosen = {};
        EXPECT_EQ(bool(open_autohost_dialog(&chosen, _called_from_local_dialog)), c.start)
            << "a disabled Start starts nothing";
        EXPECT_EQ(start, c.start) << c.ranked << " " << c.cooperative;
    }
}

TEST_F(autohost_playlist, cancelling_the_parameters_after_add_keeps_the_playlist_but_writes_it)
{
    std::vector<int32_t> shown;
    // No canned answer is set, so the parameters dialog opened by Add counts as cancelled and the
    // next step sees the playlist again.
    script = {[](dialog_data *) { return int16_t(iAUTOHOST_ADD); },
        [&](dialog_data *d) {
            shown = rows(d);
            return int16_t(iAUTOHOST_CANCEL);
        }};
    net_game_description chosen = {};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_EQ(shown, std::vector<int32_t>({0}));
    // A plain Cancel writes nothing, but pressing Add is enough to have the record written even
    // though its list is unchanged.
    EXPECT_TRUE(stored());
    EXPECT_EQ(names(load()), std::vector<std::string>({"Autohosted Game"}));
}

TEST_F(autohost_playlist, an_accepted_add_is_an_observing_game_selected_after_the_others)
{
    store(playlist({"A"}));
    net_game_description answer = load().playlist[0];
    strlcpy(answer.name, "Added", sizeof(answer.name));
    // The flag is taken out of the answer on purpose. The check at the end can then pass only if
    // the playlist puts it back for an added game.
    answer.parameters.option_flags &= ~_game_option_server_is_observer_flag;
    set_netgame_parameters_dialog_answer_for_tests(&answer);
    std::vector<int32_t> shown;
    int32_t selected = NONE;
    script = {[](dialog_data *) { return int16_t(iAUTOHOST_ADD); },
        [&](dialog_data *d) {
            shown = rows(d);
            selected = get_string_list_selected_identifier(d, iAUTOHOST_LIST);
            return int16_t(iAUTOHOST_CANCEL);
        }};
    net_game_description chosen = {};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_EQ(shown, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(selected, 1);
    autohost_preferences record = load();
    EXPECT_EQ(names(record), std::vector<std::string>({"A", "Added"}));
    EXPECT_TRUE(record.playlist[1].parameters.option_flags & _game_option_server_is_observer_flag);
}

TEST_F(autohost_playlist, a_password_lives_for_the_run_and_a_flagged_slot_needs_an_edit_after_a_restart)
{
    store(playlist({"Locked"}));
    net_game_description answer = load().playlist[0];
    strlcpy(answer.password, "secret", sizeof(answer.password));
    set_netgame_parameters_dialog_answer_for_tests(&answer);
    bool start_after_edit = false;
    // Edit takes the canned answer with the password, then the second step looks at Start and
    // presses it. Start has to be enabled because the password is known in this run.
    script = {[](dialog_data *) { return int16_t(iAUTOHOST_EDIT); },
        [&](dialog_data *d) {
            start_after_edit = bitmap_get_item_enabled(d, iAUTOHOST_START);
            return int16_t(iAUTOHOST_START);
        }};
    net_game_description chosen = {};
    ASSERT_TRUE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_TRUE(start_after_edit);
    EXPECT_STREQ(chosen.password, "secret") << "the run's password goes with the game";
    EXPECT_EQ(stored_password(0), "") << "never stored";
    // The flag is stored although the password is not, and it is how a later run can tell that
    // this slot needs one.
    EXPECT_TRUE(load().playlist[0].flags & _net_game_has_password_flag);
    // With a single game, the next one is the same slot again, and it must still get the password
    // kept for this run.
    EXPECT_STREQ(get_next_autohosted_game_description()->password, "secret");

    // A new run knows the slot has a password but not which.
    reset_autohost_for_tests();
    set_netgame_parameters_dialog_answer_for_tests(nullptr);
    bool start_after_restart = true;
    // The flag is set but the password is unknown, so Start is disabled. The hit on it is ignored,
    // and the second step is there to close the dialog.
    script = {[&](dialog_data *d) {
                  start_after_restart = bitmap_get_item_enabled(d, iAUTOHOST_START);
                  return int16_t(iAUTOHOST_START);
              },
        [](dialog_data *) { return int16_t(iAUTOHOST_CANCEL); }};
    EXPECT_FALSE(open_autohost_dialog(&chosen, _called_from_local_dialog));
    EXPECT_FALSE(start_after_restart);

    // A record stored with a password by anything else loses it when read.
    autohost_preferences record = load();
    strlcpy(record.playlist[0].password, "leaked", NETGAME_PASSWORD_LENGTH);
    store(record);
    // Confirms that the password really reached the stored record; otherwise the check below would
    // pass with nothing to remove.
    ASSERT_EQ(stored_password(0), "leaked");
    EXPECT_STREQ(load().playlist[0].password, "");
}

// Every item of the playlist (its four added controls too) lies inside the layout and on no other; the drawing is
// kept for the developer to look at.
TEST_F(autohost_playlist, the_playlist_items_fit_the_layout_without_overlapping)
{
    store(playlist({"A", "B", "C"}));
    std::vector<std::pair<int16_t, rectangle2d>> items;
    rectangle2d whole = {};
    // Measuring and drawing both happen inside the step, the only time the dialog is open. The
    // checks on the rectangles come later, from the copies.
    script = {[&](dialog_data *d) {
        get_dialog_bounds(d, &whole);
        for (int16_t item : {iAUTOHOST_START, iAUTOHOST_CANCEL, iAUTOHOST_LIST, iAUTOHOST_TEXT, iAUTOHOST_EDIT,
                 iAUTOHOST_ADD, iAUTOHOST_DELETE, iAUTOHOST_MOVE_ITEM}) {
            rectangle2d b;
            get_dialog_item_bounds(d, item, &b);
            items.push_back({item, b});
        }
        const int16_t width = int16_t(whole.right - whole.left), height = int16_t(whole.bottom - whole.top);
        // The bitmap has the size of the dialog and is cleared first, so places that nothing draws
        // on have a defined value.
        test::bitmap_pointer picture(new_bitmap(width, height, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(picture.get());
        set_dialog_dirty(d);
        draw_dialog_into_bitmap(picture.get(), d);
        // The writer puts the file in "frames" under the working directory. It is then copied to
        // the test output directory, which is created if needed.
        EXPECT_TRUE(write_bitmap_to_file_highlevel(picture.get(), nullptr, "frames", "autohost_playlist.bmp"));
        std::filesystem::create_directories(VESK_TEST_OUTPUT_DIR);
        test::write_file(std::string(VESK_TEST_OUTPUT_DIR) + "/autohost_playlist.bmp",
            test::read_file("frames/autohost_playlist.bmp"));
        return int16_t(iAUTOHOST_CANCEL);
    }};
    net_game_description chosen = {};
    open_autohost_dialog(&chosen, _called_from_local_dialog);
    // Also fails if the step never ran, in which case the loops below would have nothing to check.
    ASSERT_EQ(items.size(), 8u);
    const int16_t width = int16_t(whole.right - whole.left), height = int16_t(whole.bottom - whole.top);
    for (size_t i = 0; i < items.size(); ++i) {
        const rectangle2d &a = items[i].second;
        // Item bounds count from the dialog's own top left corner, so they are compared with 0 and
        // its width and height, not with its place on the screen.
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height) << "item " << items[i].first;
        for (size_t j = i + 1; j < items.size(); ++j) {
            const rectangle2d &b = items[j].second;
            // Two rectangles are apart if one ends at or before the start of the other in either
            // direction, so sharing an edge is allowed. Starting j at i + 1 looks at each pair
            // once, 28 pairs for eight items.
            bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            EXPECT_TRUE(apart) << "items " << items[i].first << " and " << items[j].first;
        }
    }
}

TEST_F(autohost_playlist, the_network_error_box_shows_its_text_and_button_until_the_button)
{
    std::string text;
    char button[64] = "";
    int steps = 0;
    // The first step reads both texts and then hits the text item, which must leave the box open.
    // Only the second step's hit on the button may close it, so the step count tells the two cases
    // apart.
    script = {[&](dialog_data *d) {
                  ++steps;
                  char shown[256] = "";
                  get_bitmap_dialog_static_item_text(d, iNETWORK_ERROR_TEXT, shown, sizeof(shown));
                  text = shown;
                  get_button_control_name(d, iNETWORK_ERROR_BUTTON, button, sizeof(button));
                  return int16_t(iNETWORK_ERROR_TEXT);
              },
        [&](dialog_data *) {
            ++steps;
            return int16_t(iNETWORK_ERROR_BUTTON);
        }};
    show_network_error("The host has left.", "Quit");
    EXPECT_EQ(text, "The host has left.");
    EXPECT_STREQ(button, "Quit");
    EXPECT_EQ(steps, 2) << "a hit on the text does not end it";
    // Comparing with the fixture's dialog and finding nothing after it shows that the box took
    // itself off the dialog list.
    EXPECT_EQ(get_first_dialog(), dialog) << "disposed; only the fixture's own dialog is left";
    EXPECT_EQ(dialog->next, nullptr);
}

} // namespace
} // namespace vesk

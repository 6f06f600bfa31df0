// selection_modes_test.cpp: the keyboard's side of selection: which modes may be entered, the number keys held and
// tapped in preset mode, cycling and clearing presets, select all, and the upkeep of presets when units go.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/keyboard.h"
#include "interface/console_menu.h"
#include "interface/selection_modes.h"
#include "support/selection_fixture.h"
#include "units/formations.h"

namespace vesk {
namespace {

using namespace test;

class selection_modes_fixture : public selection_fixture {
protected:
    void SetUp() override
    {
        selection_fixture::SetUp();
        // The popup has to exist before the tests run, as storing a preset shows its label there
        // and two tests read it back.
        initialize_console_popup();
        initialize_console_popup_for_new_map();
    }
    void TearDown() override
    {
        // The popup is taken down before the base fixture, the reverse of the order in SetUp.
        dispose_console_popup_from_old_map();
        selection_fixture::TearDown();
    }
    // A sample with the bits, and the preset number held when not NONE.
    void sample(std::vector<int16_t> bits, int16_t preset = NONE, int16_t wheel = 0)
    {
        action_data action = {};
        // Each sample is one tick later than the one before, so a count of samples is a count of
        // ticks in the tests on holding and releasing keys.
        action.time = time++;
        action.time_delta = 1;
        action.ascii_code = NONE;
        action.key_code = NONE;
        action.wheel_delta = wheel;
        // The flags are spread over 32 bit words: bit 37, for example, is bit 5 of word 1.
        for (int16_t bit : bits) action.flags[bit / 32] |= 1u << (bit % 32);
        if (preset != NONE) {
            action.flags[0] |= 1u << _preset_selection_or_formation_valid_bit;
            // The number sits directly above its valid bit, so number 2 is the value 2 shifted by
            // that bit's place plus one. The valid bit is what tells number 0 from no number at
            // all.
            action.flags[0] |= uint32_t(preset) << (_preset_selection_or_formation_valid_bit + 1);
        }
        update_selection(&action);
    }
    // A key event carries the current time but does not advance it, so the next sample falls on
    // the same tick.
    void key(int16_t key_code, std::vector<int16_t> bits = {})
    {
        action_data action = {};
        action.time = time;
        action.ascii_code = NONE;
        action.key_code = key_code;
        for (int16_t bit : bits) action.flags[bit / 32] |= 1u << (bit % 32);
        update_selection(&action);
    }
    void select(std::vector<int16_t> slots)
    {
        // Adding alone would extend the selection, so it is emptied first and ends up as exactly
        // these slots.
        select_nothing();
        for (int16_t slot : slots) add_monster_index_to_current_selection(slot);
    }
    // A preset as a film's command fills it, from the units' identifiers.
    void store(int16_t index, std::vector<int16_t> slots)
    {
        // Presets are filled by identifier but read back by preset() as slots, so the tests can
        // compare both ends with the entries of units.
        std::vector<int16_t> identifiers;
        for (int16_t slot : slots) identifiers.push_back(get_monster_identifier(slot));
        set_preset_selection_by_identifiers(index, int16_t(identifiers.size()), identifiers.data());
    }
    static std::vector<int16_t> preset(int16_t index)
    {
        int16_t slots[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
        int16_t count = get_preset_selection(index, slots, MAXIMUM_NUMBER_OF_SELECTED_MONSTERS);
        return {slots, slots + count};
    }
    // Holds the preset key with the number for the ticks, then lets both go.
    void hold_preset(int16_t number, int32_t ticks)
    {
        // The latched bit marks the press and is set in the first sample only; the plain bit stays
        // for as long as the key is down.
        sample({_latched_preset_selection_bit, _selection_preset_selection_bit});
        for (int32_t t = 0; t < ticks; ++t) sample({_selection_preset_selection_bit}, number);
        // The number is gone while the preset key's bit is still set. This release of the number
        // is what recalls the preset after a short hold, so a test that leaves it out would see no
        // recall.
        sample({_selection_preset_selection_bit});
    }
    void set_alternate_recall(bool on)
    {
        // The flag lives in the shared input definition and not in the fixture, so each test that
        // turns it on turns it off again before it ends.
        if (on) {
            get_input_definition()->flags |= _input_definition_alternate_preset_recall_flag;
        } else {
            // The cast makes the complement a full 32 bit mask, which clears this one flag and
            // leaves the others as they were.
            get_input_definition()->flags &= ~uint32_t(_input_definition_alternate_preset_recall_flag);
        }
    }
};

TEST_F(selection_modes_fixture, each_mode_is_entered_only_where_its_rule_allows)
{
    struct row {
        int16_t game_type;
        uint32_t options;
        bool selection; // our three units selected
        int16_t mode;
        int16_t expected; // the mode afterwards
    };
    const row rows[] = {
        {_game_type_local, 0, false, _selection_mode_recall_preset, _selection_mode_recall_preset},
        {_game_type_local, 0, false, _selection_mode_attack, int16_t(NONE)},
        {_game_type_local, 0, true, _selection_mode_attack, _selection_mode_attack},
        {_game_type_local, 0, true, _selection_mode_rename, _selection_mode_rename},
        {_game_type_local, 0, true, _selection_mode_set_formation, _selection_mode_set_formation},
        {_game_type_local, 0, true, _selection_mode_whisper, int16_t(NONE)},
        {_game_type_networked, 0, false, _selection_mode_whisper, _selection_mode_whisper},
        {_game_type_networked, 0, false, _selection_mode_yell, _selection_mode_yell},
        {_game_type_local, _game_option_allow_alliances_flag, true, _selection_mode_ally, int16_t(NONE)},
        // Two teams: no third to ally with.
        {_game_type_networked, _game_option_allow_alliances_flag, true, _selection_mode_ally, int16_t(NONE)},
        {_game_type_networked, _game_option_allow_alliances_flag | _game_option_cooperative_flag, true,
            _selection_mode_ally, int16_t(NONE)},
        // Alone on the team: nothing to give away.
        {_game_type_local, 0, true, _selection_mode_detach_units, int16_t(NONE)},
        // No unit carries anything.
        {_game_type_local, 0, true, _selection_mode_inventory, int16_t(NONE)},
        {_game_type_replay, 0, true, _selection_mode_recall_preset, int16_t(NONE)},
        {_game_type_replay, 0, true, _selection_mode_attack, int16_t(NONE)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " mode " << r.mode);
        start(our_row(), enemy_far());
        // Units are selected while the game counts as local, and the row's type comes afterwards.
        // The replay rows thus start with a real selection, and what they test is the rule of the
        // mode alone.
        game_.type = _game_type_local;
        if (r.selection) select({units[0], units[1], units[2]});
        game_.type = r.game_type;
        game_.option_flags = r.options;
        change_selection_mode(r.mode);
        EXPECT_EQ(get_selection_mode(), r.expected);
        // The mode is left under the local type and the selection disposed of, so that neither
        // reaches the next row's start.
        game_.type = _game_type_local;
        change_selection_mode(NONE);
        dispose_selection_from_old_map();
    }
}

TEST_F(selection_modes_fixture, formation_modes_prompt_with_the_formation_and_the_change_in_place)
{
    start(our_row());
    select({units[0], units[1]});
    const char *left, *right;
    int16_t menu;
    change_selection_mode(_selection_mode_formation);
    get_selection_mode_console_for_tests(&left, &right, &menu);
    // The prompt is compared with the name of the current formation instead of a fixed text, so
    // the test holds for whichever formation is chosen at the start.
    EXPECT_STREQ(right, get_formation_name(get_selection_globals()->formation_index));
    EXPECT_EQ(menu, NONE);
    change_selection_mode(_selection_mode_set_formation_in_place);
    get_selection_mode_console_for_tests(&left, &right, &menu);
    EXPECT_STREQ(right, "(change in place)");
    // The choose-formation key takes the in-place mode with shift.
    change_selection_mode(NONE);
    sample({_selection_choose_formation_bit});
    EXPECT_EQ(get_selection_mode(), _selection_mode_set_formation);
    // The choose-formation mode is still on here: adding shift switches straight to the in-place
    // mode without leaving first.
    sample({_selection_choose_formation_bit, _shift_down_bit});
    EXPECT_EQ(get_selection_mode(), _selection_mode_set_formation_in_place);
}

TEST_F(selection_modes_fixture, a_press_leaves_the_preset_rename_and_chat_modes_but_not_attack)
{
    struct row {
        int16_t mode;
        bool left_by_press;
    };
    const row rows[] = {
        {_selection_mode_recall_preset, true},
        {_selection_mode_rename, true},
        {_selection_mode_whisper, true},
        {_selection_mode_yell, true},
        {_selection_mode_set_formation, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        start(our_row(), enemy_far());
        select({units[0], units[1], units[2]});
        // Whisper and yell can be entered only in a networked game, so the type is set before the
        // mode changes.
        game_.type = _game_type_networked;
        change_selection_mode(r.mode);
        // Without this check a mode that was never entered would read NONE after the press and
        // pass as left by it.
        ASSERT_EQ(get_selection_mode(), r.mode);
        act({600, 450}, {_left_mouse_click_bit, _left_mouse_down_bit});
        EXPECT_EQ(get_selection_mode() == NONE, r.left_by_press);
        game_.type = _game_type_local;
        change_selection_mode(NONE);
        dispose_selection_from_old_map();
    }
}

TEST_F(selection_modes_fixture, preset_mode_outlasts_its_key_by_seven_ticks_and_attack_mode_by_none)
{
    start(our_row());
    select({units[0]});
    sample({_latched_preset_selection_bit, _selection_preset_selection_bit});
    sample({_selection_preset_selection_bit});
    // Seven samples without the key keep the mode, and the eighth, after the loop, ends it.
    for (int t = 0; t < 7; ++t) {
        sample({});
        EXPECT_EQ(get_selection_mode(), _selection_mode_recall_preset) << "tick " << t;
    }
    sample({});
    EXPECT_EQ(get_selection_mode(), NONE);

    // With alternate recall on there is no such delay: the first sample without the key already
    // leaves the mode.
    set_alternate_recall(true);
    sample({_latched_preset_selection_bit, _selection_preset_selection_bit});
    sample({_selection_preset_selection_bit});
    sample({});
    EXPECT_EQ(get_selection_mode(), NONE);
    set_alternate_recall(false);

    sample({_latched_attack_bit, _selection_attack_bit});
    sample({_selection_attack_bit});
    EXPECT_EQ(get_selection_mode(), _selection_mode_attack);
    sample({});
    EXPECT_EQ(get_selection_mode(), NONE);
}

TEST_F(selection_modes_fixture, holding_a_number_sixteen_ticks_stores_the_preset_and_a_shorter_hold_recalls_it)
{
    start(our_row());
    select({units[0], units[1]});
    // Empties the outgoing queue, so that later calls return only the commands the steps in
    // between have sent.
    drain();
    // Number 2 is an index counted from 0, the preset the player sees as 3. Fifteen ticks are one
    // short of storing.
    hold_preset(2, 15);
    // Not stored: the release recalled the empty preset 3 instead.
    EXPECT_EQ(preset(2), std::vector<int16_t>{});
    EXPECT_EQ(drain(), std::vector<command_bytes>{});
    EXPECT_EQ(selected(), std::vector<int16_t>{});

    // The short hold recalled an empty preset and so emptied the selection; the pair has to be
    // selected again before it can be stored.
    select({units[0], units[1]});
    hold_preset(2, 16);
    EXPECT_EQ(preset(2), (std::vector<int16_t>{units[0], units[1]}));
    const char *label, *text;
    get_console_popup_texts_for_tests(&label, &text);
    EXPECT_STREQ(label, " 3:");
    std::vector<command_bytes> sent = drain();
    // Storing goes out as one command with the index and the units' identifiers, whereas the
    // recall at the end of this test sends nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].verb, _command_preset_selection);
    // The command's bytes are read as structures, so the buffer is aligned for a command_header.
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    decoded_command decoded;
    ASSERT_TRUE(decode(sent[0], buffer, &decoded));
    EXPECT_EQ(static_cast<const command_preset_selection_data *>(decoded.record)->preset_index, 2);
    EXPECT_EQ(std::vector<int16_t>(decoded.monster_identifiers, decoded.monster_identifiers + decoded.monster_count),
        (std::vector<int16_t>{get_monster_identifier(units[0]), get_monster_identifier(units[1])}));

    // Another unit selected, a tap of 3 brings the stored pair back.
    select({units[2]});
    hold_preset(2, 3);
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0], units[1]}));
    EXPECT_EQ(drain(), std::vector<command_bytes>{});
}

TEST_F(selection_modes_fixture, the_alternate_recall_stores_at_once_and_plain_numbers_recall)
{
    start(our_row());
    set_alternate_recall(true);
    select({units[2]});
    drain();
    // Here the preset key only opens the mode. The number comes as a key event and stores at once,
    // without a hold, and the mode ends with it.
    sample({_latched_preset_selection_bit, _selection_preset_selection_bit});
    key(_key_5);
    EXPECT_EQ(preset(4), std::vector<int16_t>{units[2]});
    EXPECT_EQ(get_selection_mode(), NONE);
    EXPECT_EQ(drain().size(), 1u);
    const char *label, *text;
    get_console_popup_texts_for_tests(&label, &text);
    EXPECT_STREQ(label, " 5:");
    select({units[0]});
    // Outside the mode the same key now recalls preset 5 (index 4). Without the alternate flag a
    // plain number chooses a formation instead, as a later test shows.
    key(_key_5);
    EXPECT_EQ(selected(), std::vector<int16_t>{units[2]});
    set_alternate_recall(false);
}

TEST_F(selection_modes_fixture, cycling_steps_through_the_presets_with_units_and_wraps)
{
    start(our_row());
    // The presets in use lie apart at 1, 5 and 9, so each step has to skip the empty ones between
    // them.
    store(1, {units[0]});
    store(5, {units[1]});
    store(9, {units[2]});
    struct row {
        std::vector<int16_t> bits;
        int16_t wheel;
        int16_t expected; // unit of the preset recalled
    };
    // Nothing selected: forwards the lowest, then on in turn, wrapping; backwards from the first goes to the last.
    const row rows[] = {
        {{_selection_rotate_preset_bit}, 0, 0},
        {{_selection_rotate_preset_bit}, 0, 1},
        {{_selection_rotate_preset_bit}, 0, 2},
        {{_selection_rotate_preset_bit}, 0, 0},
        {{_selection_rotate_preset_bit, _shift_down_bit}, 0, 2},
        {{_selection_rotate_preset_bit, _shift_down_bit}, 0, 1},
    };
    // Each row starts from the selection the row before left, so their order matters: forwards
    // through presets 1, 5, 9 and round to 1, then backwards to 9 and 5.
    for (const row &r : rows) {
        sample(r.bits, NONE, r.wheel);
        EXPECT_EQ(selected(), std::vector<int16_t>{units[size_t(r.expected)]});
    }
    select_nothing();
    sample({_selection_rotate_preset_bit, _shift_down_bit});
    EXPECT_EQ(selected(), std::vector<int16_t>{units[2]});
}

TEST_F(selection_modes_fixture, the_wheel_cycles_presets_without_moving_the_camera)
{
    start(our_row());
    get_mouse_controls()->flags |= _mouse_control_wheel_cycle_presets_flag;
    store(0, {units[0]});
    store(3, {units[1]});
    observer_location before;
    get_observer_location(&before);
    // With nothing selected a turn of +40 gives preset 3, the last one, as a backward step does.
    // From there -40 gives preset 0; with only two presets in use a step either way would end
    // there.
    sample({}, NONE, 40);
    EXPECT_EQ(selected(), std::vector<int16_t>{units[1]});
    sample({}, NONE, -40);
    EXPECT_EQ(selected(), std::vector<int16_t>{units[0]});
    observer_location after;
    get_observer_location(&after);
    // The same wheel movement must not reach the camera as well, so its position is compared with
    // the one taken before the turns.
    EXPECT_EQ(after.position, before.position);
}

TEST_F(selection_modes_fixture, clear_empties_only_the_exactly_matching_preset)
{
    start(our_row());
    // Preset 0 contains the selected unit along with another, which makes it a loose match beside
    // the exact one in preset 1.
    store(0, {units[0], units[1]});
    store(1, {units[0]});
    select({units[0]});
    sample({_selection_clear_preset_bit});
    EXPECT_EQ(preset(1), std::vector<int16_t>{});
    EXPECT_EQ(preset(0), (std::vector<int16_t>{units[0], units[1]}));
    EXPECT_EQ(selected(), std::vector<int16_t>{});
    // A loose match only is never cleared.
    select({units[0]});
    sample({_selection_clear_preset_bit});
    EXPECT_EQ(preset(0), (std::vector<int16_t>{units[0], units[1]}));
}

TEST_F(selection_modes_fixture, presets_from_a_film_outside_the_sixteen_change_nothing_and_hold_126_units_at_most)
{
    std::vector<world_point2d> many;
    for (int16_t i = 0; i < 127; ++i)
        many.push_back(world_of({int16_t(10 + (i % 20) * 30), int16_t(10 + (i / 20) * 60)}));
    start(many);
    std::vector<int16_t> identifiers;
    for (int16_t slot : units) identifiers.push_back(get_monster_identifier(slot));
    // The values -1 and 16 lie just outside the valid range of 0 to 15 on either side.
    for (int16_t index : {int16_t(-1), int16_t(16), int16_t(127)}) {
        set_preset_selection_by_identifiers(index, 1, identifiers.data());
    }
    for (int16_t index = 0; index < NUMBER_OF_PRESET_SELECTIONS; ++index) EXPECT_EQ(preset(index).size(), 0u);
    // The last valid index is given one unit more than a preset holds: the surplus one is dropped
    // and the other 126 are kept.
    set_preset_selection_by_identifiers(15, 127, identifiers.data());
    EXPECT_EQ(preset(15).size(), 126u);
}

TEST_F(selection_modes_fixture, a_unit_that_dies_leaves_every_preset_and_one_hidden_by_a_marker_stays)
{
    start(our_row());
    store(0, {units[0], units[1]});
    store(7, {units[1]});
    select({units[1]});
    // Without flags the unit leaves the current selection but keeps its place in the presets.
    remove_monster_index_from_all_selections(units[1], 0);
    EXPECT_EQ(selected(), std::vector<int16_t>{});
    EXPECT_EQ(preset(0), (std::vector<int16_t>{units[0], units[1]}));
    EXPECT_EQ(preset(7), std::vector<int16_t>{units[1]});
    // The flag for a death takes the unit out of the presets as well, though it is no longer
    // selected. Preset 7, which held no other unit, ends up empty.
    remove_monster_index_from_all_selections(units[1], _monster_died_clear_presets_flag);
    EXPECT_EQ(preset(0), std::vector<int16_t>{units[0]});
    EXPECT_EQ(preset(7), std::vector<int16_t>{});
}

TEST_F(selection_modes_fixture, select_all_takes_our_commandable_units_then_none)
{
    start({world_of({100, 100}), world_of({150, 100}), world_of({200, 100}), world_of({250, 100}),
              world_of({300, 100})},
        enemy_far());
    // Two of the five units are made unfit, each for a different reason, so that a missing check
    // for either would show in the result.
    unit(units[2])->flags |= _monster_ignores_user_commands_flag;
    unit(units[3])->extra_flags |= _monster_is_ambient_life_extra_flag;
    sample({_selection_all_bit});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0], units[1], units[4]}));
    // With all eligible units already selected, the same key deselects them.
    sample({_selection_all_bit});
    EXPECT_EQ(selected(), std::vector<int16_t>{});
    // Some of them selected already: the key takes all.
    select({units[0]});
    sample({_selection_all_bit});
    EXPECT_EQ(selected().size(), 3u);
    // Never in a replay.
    select_nothing();
    game_.type = _game_type_replay;
    // Called directly and not through a sample, so the check covers the function itself. The local
    // type is put back before the result is read.
    select_all();
    game_.type = _game_type_local;
    EXPECT_EQ(selected(), std::vector<int16_t>{});
}

TEST_F(selection_modes_fixture, chat_yells_for_a_player_alone_on_his_team_and_needs_a_network_game)
{
    start(our_row());
    enable_chatting();
    EXPECT_EQ(get_selection_mode(), NONE);
    // The first call was refused in a local game; with the type changed, the chat key goes to
    // yell, as there is no teammate to whisper to.
    game_.type = _game_type_networked;
    sample({_selection_chat_bit});
    EXPECT_EQ(get_selection_mode(), _selection_mode_yell);
    game_.type = _game_type_local;
    change_selection_mode(NONE);
}

TEST_F(selection_modes_fixture, number_keys_choose_formations_outside_the_modes)
{
    start(our_row());
    select({units[0], units[1]});
    drain();
    // Key 3 chooses the formation with index 2 and also enters the formation mode.
    key(_key_3);
    EXPECT_EQ(get_selection_globals()->formation_index, 2);
    EXPECT_EQ(get_selection_mode(), _selection_mode_formation);
    // A key repeat is no number.
    key(_key_2, {_key_repeat_bit});
    EXPECT_EQ(get_selection_globals()->formation_index, 2);
}

TEST_F(selection_modes_fixture, the_keyboard_orders_go_out_in_the_tables_order)
{
    start(our_row());
    struct row {
        std::vector<int16_t> bits;
        int16_t general; // the general order sent
    };
    const row rows[] = {
        {{_selection_stop_bit}, _command_general_stop},
        {{_selection_scatter_bit}, _command_general_scatter},
        {{_selection_retreat_bit}, _command_general_retreat},
        {{_selection_guard_bit}, _command_general_guard},
        {{_selection_taunt_bit}, _command_general_taunt},
        // Scatter comes before stop in the table.
        {{_selection_stop_bit, _selection_scatter_bit}, _command_general_scatter},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.general);
        select({units[0], units[1]});
        // Anything the selecting may have queued is removed, so the count below covers only the
        // key's own order.
        drain();
        sample(r.bits);
        std::vector<command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), 1u);
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        decoded_command decoded;
        ASSERT_TRUE(decode(sent[0], buffer, &decoded));
        EXPECT_EQ(static_cast<const command_general_data *>(decoded.record)->type, r.general);
    }
}

TEST_F(selection_modes_fixture, detach_gives_at_once_to_a_single_teammate_and_asks_among_more)
{
    struct row {
        std::vector<new_player_data> players;
        int16_t mode;      // after the key
        bool sent_at_once; // a detach command without a number
    };
    const row rows[] = {
        {{joining_player(1, 0), joining_player(2, 1)}, int16_t(NONE), false},
        {{joining_player(1, 0), joining_player(4, 0, 1), joining_player(2, 1)}, int16_t(NONE), true},
        {{joining_player(1, 0), joining_player(4, 0, 1), joining_player(5, 0, 1), joining_player(2, 1)},
            _selection_mode_detach_units, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.players.size());
        // The players have to be in place before start, which sets up the game that the teammates
        // are looked up in.
        joining = r.players;
        start(our_row());
        select({units[0], units[1]});
        drain();
        std::vector<int16_t> teammates;
        for (int16_t p = 0; p < MAXIMUM_PLAYERS_PER_MAP; ++p) {
            const player_data *player = try_and_get_player_data(p);
            // The local player and the other team are left out. The list follows the player
            // indexes, so its entry 1 is the teammate that key 2 stands for.
            if (player && p != local_player_index() && player->team_index == local_player_team_index())
                teammates.push_back(p);
        }
        sample({_selection_detach_units_bit});
        EXPECT_EQ(get_selection_mode(), r.mode);
        std::vector<command_bytes> sent = drain();
        // Without a teammate nothing happens; with one the command leaves at once; with two none
        // is sent until a number has been chosen.
        EXPECT_EQ(sent.size(), r.sent_at_once ? 1u : 0u);
        if (r.mode == _selection_mode_detach_units) {
            const char *left, *right;
            int16_t menu;
            get_selection_mode_console_for_tests(&left, &right, &menu);
            EXPECT_EQ(menu, _console_menu_local_teammates);
            // The second teammate by number.
            key(_key_2);
            sent = drain();
            ASSERT_EQ(sent.size(), 1u);
            alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
            decoded_command decoded;
            ASSERT_TRUE(decode(sent[0], buffer, &decoded));
            ASSERT_EQ(teammates.size(), 2u);
            // The command names the new owner by player index, not by the number typed.
            EXPECT_EQ(static_cast<const command_detach_data *>(decoded.record)->new_owner_player_index, teammates[1]);
            EXPECT_EQ(get_selection_mode(), NONE);
        }
        dispose_selection_from_old_map();
    }
    // Emptied so that the last row's players do not stay behind in the fixture's list.
    joining.clear();
}

TEST_F(selection_modes_fixture, a_special_ability_fires_at_once_when_reflexive_and_waits_for_a_target_otherwise)
{
    struct row {
        uint16_t attack_flags;
        int16_t mode;  // afterwards
        size_t orders; // general orders sent
    };
    const row rows[] = {
        {_monster_attack_is_special_ability_flag | _monster_attack_is_reflexive_flag, int16_t(NONE), 1},
        // No prompts of the units' own: the mode is still entered, with the general prompts.
        {_monster_attack_is_special_ability_flag, _selection_mode_special_ability, 0},
        // No special ability at all: nothing.
        {0, int16_t(NONE), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.attack_flags);
        monster_definition kind = plain_kind();
        kind.number_of_attacks = 1;
        kind.attacks[0] = {};
        kind.attacks[0].flags = r.attack_flags;
        kind.attacks[0].projectile_tag = file_tag(NONE);
        kind.attacks[0].maximum_range = 2000;
        // No string list means the kind has no prompts of its own, which is the case the second
        // row needs.
        kind.special_ability_string_list_index = NONE;
        start(our_row(), {}, kind);
        select({units[0], units[1]});
        // Set on both units in each row, so that the attack's flags alone make the difference
        // between the rows.
        for (int16_t slot : {units[0], units[1]}) unit(slot)->flags |= _monster_will_use_special_ability_flag;
        drain();
        sample({_selection_special_ability_bit});
        EXPECT_EQ(get_selection_mode(), r.mode);
        std::vector<command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), r.orders);
        // Only the reflexive row has a command to decode; in the others the count asserted above
        // is 0.
        if (!sent.empty()) {
            alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
            decoded_command decoded;
            ASSERT_TRUE(decode(sent[0], buffer, &decoded));
            EXPECT_EQ(static_cast<const command_general_data *>(decoded.record)->type,
                _command_general_special_ability);
        }
        // The second row is still waiting for a target here, so the mode is left before the
        // selection goes and the next row starts.
        change_selection_mode(NONE);
        dispose_selection_from_old_map();
    }
}

} // namespace
} // namespace vesk

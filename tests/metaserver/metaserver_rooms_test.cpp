// metaserver_rooms_test.cpp: the lobby's room table: stepping through rooms, refusing ids outside it, the dirty
// mark, changing room past servers that refuse, and the room chat record in both byte orders.

#include "metaserver/metaserver_rooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/lobby_writer.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "metaserver/metaserver_lib.h"
#include "metaserver/metaserver_login.h"
#include "net/ping_service.h"
#include "support/generic_controls_fixture.h"
#include "support/log_capture.h"

using namespace vesk;

namespace {

// The room table, the dirty mark and the reachability of rooms are state of the metaserver code
// and not of the test object. The fixture therefore resets them before and after each test, so
// that rooms one test adds do not reach the next.
class metaserver_rooms : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)test::started_log_path();
        // The reset comes first and the dirty mark is read after it. Reading the mark clears it,
        // so whatever the reset leaves behind cannot be taken for a mark that the test itself
        // made.
        reset_metaserver_lobby_queries();
        (void)metaserver_rooms_dirty();
    }
    void TearDown() override { reset_metaserver_lobby_queries(); }
    // Each room on a server of its own, so that one can refuse alone.
    static void add_room(int16_t room_id, int16_t room_type = _unranked_room)
    {
        // The host is loopback for every room and only the port tells the servers apart: room 5
        // gets port 7005. A repeated id changes the entry it already has and does not add a second
        // one.
        add_or_change_metaserver_room(room_id, 3, 1, 0x7F000001u, uint16_t(7000 + room_id), room_type, 0);
    }
    // Asks for each id in turn from 0 up, so the result is in ascending order and can be compared
    // with a plain list such as {2, 3, 5, 9}, whatever order the rooms were added in.
    static std::vector<int16_t> rooms_held()
    {
        std::vector<int16_t> held;
        for (int16_t room_id = 0; room_id < maximum_metaserver_room_index(); ++room_id) {
            if (metaserver_room_available(room_id)) held.push_back(room_id);
        }
        return held;
    }
};

} // namespace

TEST_F(metaserver_rooms, the_next_room_wraps_round_the_table_in_either_direction)
{
    EXPECT_EQ(maximum_metaserver_room_index(), 128);
    // With an empty table the search must end and answer NONE in both directions, whether it
    // starts from no room or from an id that holds none.
    EXPECT_EQ(next_metaserver_room(NONE, true), NONE);
    EXPECT_EQ(next_metaserver_room(7, false), NONE);
    add_room(0);
    add_room(5);
    struct row {
        int16_t current;
        bool forward;
        int16_t next;
    };
    // With rooms 0 and 5 held, a start from NONE gives 5 both ways, just as a start from 0 does.
    // The starting id need not be held: from 3 the search goes up to 5 or down to 0, and from 127,
    // the last id, forward wraps to 0.
    const row rows[] = {
        {NONE, true, 5},
        {5, true, 0},
        {0, false, 5},
        {5, false, 0},
        {0, true, 5},
        {3, true, 5},
        {3, false, 0},
        {127, true, 0},
        {NONE, false, 5},
    };
    for (const row &r : rows) {
        EXPECT_EQ(next_metaserver_room(r.current, r.forward), r.next)
            << r.current << (r.forward ? " forward" : " back");
    }
    // Room 0 is now alone, so the search goes round the whole table and comes back to the room it
    // started from rather than to NONE.
    delete_metaserver_room(5);
    EXPECT_EQ(next_metaserver_room(0, true), 0);
}

TEST_F(metaserver_rooms, an_id_outside_the_table_is_refused_with_the_range_line_and_stores_nothing)
{
    struct row {
        int16_t room_id;
    };
    // The valid ids are 0 to 127. The rows take the first id past the end, one well past it, the
    // one just below 0 and the lowest a 16-bit id can hold.
    const row rows[] = {{200}, {128}, {-1}, {-32768}};
    for (const row &r : rows) {
        // Each row has a capture of its own, so the line looked for must come from this row's
        // calls and cannot be one left by the row before.
        test::log_capture log;
        add_or_change_metaserver_room(r.room_id, 1, 1, 0, 6321, _unranked_room, 0);
        EXPECT_FALSE(metaserver_room_available(r.room_id));
        // All the output pointers are null, because a refused id has nothing to hand back; only
        // the answer false counts here.
        EXPECT_FALSE(get_metaserver_room_data(r.room_id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        delete_metaserver_room(r.room_id);
        const std::string line = "room id out of range: " + std::to_string(r.room_id) + " not in [0, 128)";
        EXPECT_TRUE(
            log.contains("vassert: " + line + " - room_id>=0 && room_id<metaserver_room_globals.maximum_room_count"))
            << log.text();
    }
    // Neither the refused adds nor the refused deletes may leave a trace: no room is counted, and
    // no dirty mark asks for a redraw of a table that did not change.
    EXPECT_EQ(metaserver_room_count(), 0);
    EXPECT_FALSE(metaserver_rooms_dirty());
}

TEST_F(metaserver_rooms, the_dirty_mark_reports_an_add_or_change_once_and_a_change_keeps_the_room_type)
{
    add_room(4, _ranked_room);
    EXPECT_TRUE(metaserver_rooms_dirty());
    EXPECT_FALSE(metaserver_rooms_dirty());
    // Every value differs from the one add_room stored, so the checks below can tell a replaced
    // field from a kept one. Players go from 3 to 9 and games from 1 to 2, while the room stays
    // ranked although a tournament room is asked for.
    add_or_change_metaserver_room(4, 9, 2, 0x0A000001u, 6400, _tournament_room, 3);
    EXPECT_TRUE(metaserver_rooms_dirty());
    int16_t players = 0, games = 0, type = NONE;
    uint32_t host = 0;
    uint16_t port = 0;
    word flags = 0;
    ASSERT_TRUE(get_metaserver_room_data(4, &players, &games, &host, &port, &type, &flags));
    EXPECT_EQ(players, 9);
    EXPECT_EQ(games, 2);
    EXPECT_EQ(host, 0x0A000001u);
    EXPECT_EQ(port, 6400);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(type, _ranked_room);
    // A delete removes the room without setting the dirty mark, so code that watches only the mark
    // does not learn of a removal.
    delete_metaserver_room(4);
    EXPECT_FALSE(metaserver_rooms_dirty());
    EXPECT_EQ(metaserver_room_count(), 0);
}

// The fixture's reset has already left a table in place, so this call is the second
// initialization. It is logged as an assert, but the test goes on and finds a usable table of 128
// empty entries.
TEST_F(metaserver_rooms, a_second_initialization_logs_and_empties_the_table)
{
    add_room(3);
    test::log_capture log;
    initialize_metaserver_room_list();
    EXPECT_TRUE(log.contains("assert: !metaserver_room_globals.room_array")) << log.text();
    EXPECT_EQ(metaserver_room_count(), 0);
    EXPECT_EQ(maximum_metaserver_room_index(), 128);
    // After disposal the table has size 0, and stepping through it must still answer NONE and not
    // search entries that are gone.
    dispose_metaserver_room_list();
    EXPECT_EQ(maximum_metaserver_room_index(), 0);
    EXPECT_EQ(next_metaserver_room(NONE, true), NONE);
}

// Each change starts at the room asked for. A refusal deletes that room and moves on in the given
// direction: asking for 5 backward with 5 and 3 refusing drops both and enters 2, which leaves {2,
// 9}. A room that is never tried stays, even if its neighbours were dropped.
TEST_F(metaserver_rooms, changing_room_drops_each_room_whose_server_refuses_and_tries_the_next)
{
    struct row {
        const char *what;
        int16_t asked;
        bool forward;
        std::vector<int16_t> refusing;
        int16_t entered;
        std::vector<int16_t> left;
        bool ranked;
    };
    // The table holds rooms 2, 3 (ranked), 5 and 9.
    const row rows[] = {
        {"the room asked takes the player", 5, true, {}, 5, {2, 3, 5, 9}, false},
        {"a ranked room", 3, true, {}, 3, {2, 3, 5, 9}, true},
        {"refusals forward, wrapping", 5, true, {5, 9}, 2, {2, 3}, false},
        {"refusals backward", 5, false, {5, 3}, 2, {2, 9}, false},
        {"an empty entry asked: the next room", 6, true, {}, 9, {2, 3, 5, 9}, false},
        {"from no room", NONE, true, {}, 2, {2, 3, 5, 9}, false},
        {"every server refuses", 2, true, {2, 3, 5, 9}, NONE, {}, false},
    };
    for (const row &r : rows) {
        // The rows share one table, and refusals both delete rooms and leave servers unreachable,
        // so each row builds everything anew. The fifth row enters room 9, which the third row had
        // made refuse.
        reset_metaserver_lobby_queries();
        for (int16_t room_id : {2, 5, 9}) add_room(room_id);
        add_room(3, _ranked_room);
        for (int16_t room_id : r.refusing) set_metaserver_room_reachable(room_id, false);
        // The guess starts as the opposite of the expected answer, so a change that never touched
        // it would fail. In the last row it starts true and must be false once no room was
        // entered.
        reset_current_metaserver_room_ranked_guess(!r.ranked);
        EXPECT_EQ(change_metaserver_room(nullptr, 2, r.asked, r.forward), r.entered) << r.what;
        EXPECT_EQ(rooms_held(), r.left) << r.what;
        EXPECT_EQ(bool(current_metaserver_room_is_ranked()), r.ranked) << r.what;
        // The desired room follows the outcome and not the request: it is the room entered after
        // the refusals, or NONE when the table ran out.
        EXPECT_EQ(metaserver_desired_room(), r.entered) << r.what;
    }
    reset_metaserver_lobby_queries();
    // With no rooms at all the change must end at once with NONE, since there is nothing to try or
    // to delete.
    EXPECT_EQ(change_metaserver_room(nullptr, 2, 0, true), NONE);
}

namespace {

// The lobby dialog's three lists and the room chooser that asked for the change.
class metaserver_room_change_dialog : public ::testing::Test, public test::generic_controls_fixture {
protected:
    static constexpr int16_t CHOOSER = 2, PLAYERS = 3, GAMES = 4, CHAT = 5;
    void SetUp() override
    {
        // The dialog has to be started before the controls are added to it, and the lobby tables
        // are reset before any control could show rooms from another test.
        start(_32bit_encoding, 32, false, lobby_content_tags());
        reset_metaserver_lobby_queries();
        add(DIALOG_LIST_TAG, CHOOSER, {0, 0, 100, 100});
        add(DIALOG_PLAYER_LIST_TAG, PLAYERS, {0, 100, 200, 300});
        add(GAME_LIST_CONTROL_TAG, GAMES, {200, 0, 300, 300});
        add(DIALOG_CHAT_LIST_TAG, CHAT, {300, 0, 400, 300});
    }
    void TearDown() override
    {
        stop();
        reset_metaserver_lobby_queries();
        close_ping_service();
    }
    void fill_lists()
    {
        new_player_data player = {};
        strlcpy(player.appearance.name, "Ardent", sizeof(player.appearance.name));
        add_player_to_list(dialog, PLAYERS, &player, _player_show_diff_version_number, 1, 0, true);
        net_game_description game = {};
        strlcpy(game.name, "Open Field", sizeof(game.name));
        game.host = game.game_id = 11;
        game.game_seconds_remaining = -1;
        add_game_to_list(dialog, GAMES, &game);
        const rgb_color color = {0xFFFF, 0, 0, 0};
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Ardent", &color, "hello", false);
        // Filling the lists marks controls for redrawing. The marks are used up here, so that a
        // chooser found dirty later was marked by the room change and not by this set-up.
        for (int16_t id : {CHOOSER, PLAYERS, GAMES, CHAT}) (void)dirty_then_clean(id);
    }
    std::vector<int16_t> row_counts()
    {
        // The order is players, games, chat, and the chooser is left out because a room change
        // does not empty it.
        return {bitmap_get_listbox_row_count(dialog, PLAYERS), bitmap_get_listbox_row_count(dialog, GAMES),
            bitmap_get_listbox_row_count(dialog, CHAT)};
    }
};

TEST_F(metaserver_room_change_dialog, entering_a_room_empties_the_lobby_lists_and_the_chooser_redraws)
{
    struct row {
        const char *what;
        bool refuses;
        int16_t entered;
    };
    const row rows[] = {
        {"refused, and no other room", true, NONE},
        {"entered", false, 6},
    };
    for (const row &r : rows) {
        // The refused row deletes room 6 and makes its server unreachable, so the room is added
        // again for the row that enters it. That first row also leaves its lists filled, which is
        // why the counts are taken anew each time.
        reset_metaserver_lobby_queries();
        add_or_change_metaserver_room(6, 1, 1, 0x7F000001u, 7006, _unranked_room, 0);
        set_metaserver_room_reachable(6, !r.refuses);
        fill_lists();
        const std::vector<int16_t> before = row_counts();
        // Every list must hold a row before the change; otherwise three zeros afterwards would
        // prove nothing.
        ASSERT_EQ(std::count(before.begin(), before.end(), 0), 0) << r.what;
        EXPECT_EQ(change_metaserver_room(dialog, CHOOSER, 6, true), r.entered) << r.what;
        // A failed change keeps the player where they were, so the lists must stay as they are.
        // The chooser redraws in both cases, since a refusal also removes a room from it.
        EXPECT_EQ(row_counts(), (r.entered == NONE ? before : std::vector<int16_t>{0, 0, 0})) << r.what;
        EXPECT_TRUE(dirty_then_clean(CHOOSER)) << r.what;
    }
}

// A chat record as a sender of the other byte order puts it on the wire: every field in its order, which is the
// wire's, the colour's flags word included.
std::vector<byte> big_endian_chat_record(uint16_t red, uint16_t green, uint16_t blue, uint16_t color_flags,
    uint16_t flags, uint32_t player_id, uint32_t selected, const std::string &name, const std::string &text)
{
    std::vector<byte> bytes;
    // The casts keep only the low 16 bits, high byte first: 0xABCD goes out as AB CD.
    auto put16 = [&](uint32_t value) {
        bytes.push_back(byte(value >> 8));
        bytes.push_back(byte(value));
    };
    auto put32 = [&](uint32_t value) {
        put16(value >> 16);
        put16(value & 0xFFFF);
    };
    // The head takes 24 bytes and each text its characters and a terminator, so \"Alice\" and
    // \"hello room\" give 24 + 6 + 11 = 41.
    const uint32_t length = uint32_t(24 + name.size() + 1 + text.size() + 1);
    put16(0);
    put16(length);
    put16(red), put16(green), put16(blue), put16(color_flags);
    put16(flags);
    // This zero word fills bytes 14 and 15, which puts the two ids at offsets 16 and 20 and the
    // first text at 24.
    put16(0);
    put32(player_id);
    put32(selected);
    for (char c : name) bytes.push_back(byte(c));
    bytes.push_back(0);
    for (char c : text) bytes.push_back(byte(c));
    bytes.push_back(0);
    return bytes;
}

} // namespace

TEST_F(metaserver_rooms, a_chat_record_from_either_byte_order_reads_the_same)
{
    const rgb_color color = {0x1234, 0xABCD, 0x00FF, 0x0102};
    vesk_metaserver_chat_packet sent;
    const int16_t length = build_vesk_metaserver_chat_packet(&sent, &color, _chat_message_directed_flag, 77,
        0xFFFFFFFFu, "Alice", "hello room");
    ASSERT_EQ(length, 24 + 6 + 11);
    byteswap_metaserver_packet(&sent, true);
    // The wire bytes of this host's record are those of a big-endian sender, but for the colour's flags word.
    std::vector<byte> wire(reinterpret_cast<const byte *>(&sent), reinterpret_cast<const byte *>(&sent) + length);
    // The colour's flags go out unswapped, so 0x0102 lies in the little-endian host's record as 02
    // 01. The big-endian writer has to be given 0x0201 to produce the same two bytes.
    const std::vector<byte> other = big_endian_chat_record(0x1234, 0xABCD, 0x00FF, 0x0201, _chat_message_directed_flag,
        77, 0xFFFFFFFFu, "Alice", "hello room");
    EXPECT_EQ(wire, other);

    for (const std::vector<byte> &arrived : {wire, other}) {
        vesk_metaserver_chat_packet record;
        // Reading takes the wire bytes and must give back host-order fields and both texts. The
        // colour's flags word is left out of the checks below, because it alone is not converted.
        ASSERT_TRUE(read_vesk_metaserver_chat_packet(&record, arrived.data(), int32_t(arrived.size())));
        EXPECT_EQ(record.data.header.length, length);
        EXPECT_EQ(record.data.color.red, 0x1234);
        EXPECT_EQ(record.data.color.green, 0xABCD);
        EXPECT_EQ(record.data.color.blue, 0x00FF);
        EXPECT_EQ(record.data.flags, _chat_message_directed_flag);
        EXPECT_EQ(record.data.player_id, 77u);
        EXPECT_EQ(record.data.selected_player_id, 0xFFFFFFFFu);
        EXPECT_STREQ(extract_player_name_from_vesk_metaserver_chat_packet(&record), "Alice");
        EXPECT_STREQ(extract_message_from_vesk_metaserver_chat_packet(&record), "hello room");
    }
}

TEST_F(metaserver_rooms, a_chat_record_that_does_not_hold_together_is_refused)
{
    const std::vector<byte> good = big_endian_chat_record(1, 2, 3, 0, 0, 5, 6, "Bo", "hi");
    struct row {
        const char *what;
        std::vector<byte> bytes;
    };
    // The good record is 24 + 3 + 3 = 30 bytes. The rows cut it to 23, one short of the head, to
    // 29, which loses the last terminator, and to 24, a head with no text; the last row is bigger
    // than the whole packet structure.
    std::vector<row> rows = {
        {"shorter than the head", std::vector<byte>(good.begin(), good.begin() + 23)},
        {"the message without its end", std::vector<byte>(good.begin(), good.end() - 1)},
        {"no texts at all", std::vector<byte>(good.begin(), good.begin() + 24)},
        {"longer than any record", std::vector<byte>(good.size() + sizeof(vesk_metaserver_chat_packet), 0)},
    };
    for (row &r : rows) {
        if (r.bytes.size() >= 4) {
            // The length field in bytes 2 and 3 is made to agree with the real size, so that each
            // row is refused for the fault it names and not for a wrong length.
            r.bytes[2] = byte(r.bytes.size() >> 8);
            r.bytes[3] = byte(r.bytes.size());
        }
    }
    std::vector<byte> wrong_length = good;
    // The record has 30 bytes and now claims 31. The low byte is enough, as the high byte stays 0.
    wrong_length[3] = byte(good.size() + 1);
    rows.push_back({"a length that is not the record's", wrong_length});
    std::vector<byte> other_type = good;
    other_type[1] = 1;
    rows.push_back({"another record type", other_type});
    std::vector<byte> no_terminators = good;
    for (size_t i = 24; i < no_terminators.size(); ++i) no_terminators[i] = 'x';
    rows.push_back({"texts without terminators", no_terminators});

    for (const row &r : rows) {
        vesk_metaserver_chat_packet record;
        // The fill shows whether a refused record was written to: its first byte must still be
        // 0x33 after the call.
        memset(&record, 0x33, sizeof(record));
        // Exactly the bytes that arrived, so that a read past them is caught under the sanitizers.
        std::vector<byte> arrived(r.bytes);
        EXPECT_FALSE(read_vesk_metaserver_chat_packet(&record, arrived.data(), int32_t(arrived.size()))) << r.what;
        EXPECT_EQ(reinterpret_cast<const byte *>(&record)[0], 0x33) << r.what;
    }
}

TEST_F(metaserver_rooms, texts_too_long_for_the_record_are_cut_and_another_type_is_left_alone)
{
    const rgb_color color = {1, 2, 3, 4};
    const std::string long_name(100, 'n'), long_text(1000, 't');
    vesk_metaserver_chat_packet record;
    const int16_t length = build_vesk_metaserver_chat_packet(&record, &color, 0, 1, 2, long_name.c_str(),
        long_text.c_str());
    // Both texts are cut to their full allowance, terminators included, so this is the greatest
    // length the builder gives. Each text that can be read back is one character shorter than its
    // limit.
    EXPECT_EQ(length, 24 + MAXIMUM_METASERVER_CHAT_NAME_SIZE + MAXIMUM_METASERVER_CHAT_TEXT_SIZE);
    EXPECT_EQ(std::string(extract_player_name_from_vesk_metaserver_chat_packet(&record)),
        long_name.substr(0, MAXIMUM_METASERVER_CHAT_NAME_SIZE - 1));
    EXPECT_EQ(std::string(extract_message_from_vesk_metaserver_chat_packet(&record)),
        long_text.substr(0, MAXIMUM_METASERVER_CHAT_TEXT_SIZE - 1));

    // With a foreign type the byte swap must leave every byte as it was, since it cannot know the
    // layout. Extracting the message logs an assert and gives an empty text rather than a null
    // pointer.
    record.data.header.type = 1;
    const vesk_metaserver_chat_packet before = record;
    byteswap_metaserver_packet(&record, true);
    EXPECT_EQ(memcmp(&record, &before, sizeof(record)), 0);
    test::log_capture log;
    EXPECT_STREQ(extract_message_from_vesk_metaserver_chat_packet(&record), "");
    EXPECT_TRUE(log.contains("assert: packet->header.type==_vesk_metaserver_chat_packet")) << log.text();
}

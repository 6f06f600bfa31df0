// lobby_controls_bench.cpp: a frame of a lobby dialog (a chat of 1024 rows, 200 players, 32 games and a blinking
// text field) against drawing its background alone; 200 players added to a player list against one sort of 200
// joining records; and 100 chat lines added to a full chat against copying their texts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/game_list_control.h"
#include "dialogs/player_list_control.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/vesk_controls.h"
#include "units/players.h"

namespace vesk {
namespace {

// Ids the controls are created under; later add and clear calls pick their control by dialog and
// id together.
constexpr int16_t CHAT = 1, PLAYERS = 2, GAMES = 3, FIELD = 4;
constexpr int PLAYER_COUNT = 200;
// Shared by the timed adds and their string-copy reference, so both sides of that ratio handle the
// same number of lines.
constexpr int CHAT_ADDS = 100;
const char CHAT_LINE[] = "a line of lobby chat that fits on one row";

// Holds what the benchmarks here need before any dialog exists: the demo folder and map
// definitions, the registered controls, the dialog art's index and a 32-bit screen to draw into.
struct lobby_folder : bench::exclusive_fixture {
    std::string path;
    int16_t elements = NONE;
    bitmap_data *screen = nullptr;

    lobby_folder()
    {
        char pattern[] = "/tmp/vesk_bench_lobby_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        // One tag stands for the whole set: if the chat list already has a handler, the controls
        // are not registered a second time.
        if (!find_control_handler(DIALOG_CHAT_LIST_TAG)) register_vesk_controls();
        // Can stay NONE when the art is not found; the frame benchmark tests for that and reports
        // an error instead of a time.
        elements = try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, true,
            false);
        screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
        zero_bitmap_pixels(screen);
    }
    // Frees the screen, then disposes of the map before removing the folder it was loaded from.
    ~lobby_folder()
    {
        std::free(screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

// Some callers ignore the result and call this only for the constructor's effects, since controls
// can be created only after their handlers are registered.
lobby_folder &folder()
{
    return bench::exclusive<lobby_folder>();
}

// Builds a record from the id alone, so both player benchmarks work on identical data. The record
// starts zeroed, leaving every field not set here at zero.
new_player_data bench_player(uint32_t id)
{
    new_player_data player = {};
    player.unique_identifier = id;
    // Every tenth player leads the nine after it.
    player.team_captain_identifier = id - id % 10;
    // Mixes players with and without a caste bitmap: id 9 gets NONE, id 7 gets 2 and id 10 gets 0.
    player.appearance.caste_bitmap_index = int16_t(id % 3 == 0 ? NONE : id % 5);
    // The red value stays within 16 bits for the ids used: the largest, 200, gives 60000.
    player.appearance.primary_color = {uint16_t(id * 300), 30000, 50000, 0};
    snprintf(player.appearance.name, sizeof(player.appearance.name), "player %u", id);
    strlcpy(player.appearance.team_name, "team", sizeof(player.appearance.team_name));
    return player;
}

// Builds the full dialog with its four controls already filled. The caller owns it and must pass
// it to dispose_dialog.
dialog_data *lobby_dialog()
{
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
    rectangle2d all = {0, 0, 480, 640};
    move_dialog(dialog, &all);
    set_dialog_background(dialog, folder().elements, _dialog_elements_sequence_dialog_background);
    // Rectangles run top, left, bottom, right, so the chat is 390 wide and 190 high. The four
    // areas do not overlap inside the 640 by 480 dialog.
    const rectangle2d chat = {250, 10, 440, 400}, players = {10, 410, 470, 630}, games = {10, 10, 240, 400},
                      field = {448, 10, 470, 400};
    new_unpressed_control(dialog, DIALOG_CHAT_LIST_TAG, CHAT, &chat, "");
    new_unpressed_control(dialog, DIALOG_PLAYER_LIST_TAG, PLAYERS, &players, "");
    new_unpressed_control(dialog, GAME_LIST_CONTROL_TAG, GAMES, &games, "");
    new_unpressed_control(dialog, DIALOG_EDITTEXT_TAG, FIELD, &field, "typing");
    set_dialog_focus(dialog, FIELD);
    rgb_color color = {0xFFFF, 0x8000, 0, 0};
    // Fills the chat to its limit, so the frame is measured with the most rows it can hold.
    for (int i = 0; i < MAXIMUM_LINES_OF_CHAT_TEXT; ++i)
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Sender", &color, CHAT_LINE, false);
    for (uint32_t id = 1; id <= PLAYER_COUNT; ++id) {
        new_player_data player = bench_player(id);
        add_player_to_list(dialog, PLAYERS, &player, _player_show_nothing, id, 0, true);
    }
    // Hosts run from 1 to 32, giving each game its own name, host and ping (37 to 1184). Scoring
    // cycles through 0 to 12, so host 13 gets 0 and host 14 gets 1.
    for (uint32_t host = 1; host <= 32; ++host) {
        net_game_description game = {};
        snprintf(game.name, sizeof(game.name), "game %u", host);
        strlcpy(game.map_name, "map", sizeof(game.map_name));
        game.host = host;
        game.ping_time = int32_t(host * 37);
        game.parameters.type = 1;
        game.parameters.scoring = int16_t(host % 13);
        game.parameters.maximum_players = 8;
        add_game_to_list(dialog, GAMES, &game);
    }
    return dialog;
}

// The dialog is built and filled before the loop, so only marking it dirty and rendering it are
// timed.
void BM_lobby_dialog_frame(benchmark::State &state)
{
    lobby_folder &f = folder();
    dialog_data *dialog = lobby_dialog();
    int32_t frame = 0;
    for (auto _ : state) {
        game_.local_time = frame++ * 15; // the field's caret blinks
        // Marked again on every pass, so that each iteration asks for a redraw and does not depend
        // on what the last one left drawn.
        set_dialog_dirty(dialog);
        render_dialogs(f.screen);
        benchmark::ClobberMemory();
    }
    if (f.elements == NONE) state.SkipWithError("no dialog elements");
    dispose_dialog(dialog);
}
BENCHMARK(BM_lobby_dialog_frame);

// The reference: the same dialog with no items, its background drawn over the same screen.
void BM_lobby_dialog_background(benchmark::State &state)
{
    lobby_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
    rectangle2d all = {0, 0, 480, 640};
    move_dialog(dialog, &all);
    set_dialog_background(dialog, f.elements, _dialog_elements_sequence_dialog_background);
    for (auto _ : state) {
        set_dialog_dirty(dialog);
        render_dialogs(f.screen);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_lobby_dialog_background);
// The names must match the registered benchmarks exactly, as they are plain strings the compiler
// cannot check.
BENCHMARK_RATIO("BM_lobby_dialog_frame", "BM_lobby_dialog_background");

void BM_player_list_200_adds(benchmark::State &state)
{
    folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    rectangle2d bounds = {10, 10, 470, 230};
    new_unpressed_control(dialog, DIALOG_PLAYER_LIST_TAG, PLAYERS, &bounds, "");
    std::vector<new_player_data> players;
    // Made ahead of the loop to keep the formatting of 200 names out of the measured time.
    for (uint32_t id = 1; id <= PLAYER_COUNT; ++id) players.push_back(bench_player(id));
    for (auto _ : state) {
        // Without this the second iteration would add the same 200 ids to a list that already
        // holds them.
        clear_player_list(dialog, PLAYERS);
        for (const new_player_data &player : players)
            add_player_to_list(dialog, PLAYERS, &player, _player_show_nothing, player.unique_identifier, 0, true);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_player_list_200_adds);

// The reference: one sort of the 200 joining records, as the list runs after each add.
void BM_sort_new_player_data_200(benchmark::State &state)
{
    std::vector<new_player_data> players;
    // Ids go in from 200 down to 1, the reverse of the order in which the list benchmark adds
    // them.
    for (uint32_t id = 1; id <= PLAYER_COUNT; ++id) players.push_back(bench_player(PLAYER_COUNT + 1 - id));
    std::vector<new_player_data> work(players.size());
    for (auto _ : state) {
        // Restores the unsorted order, since the sort works in place and would otherwise get its
        // own output from the second pass on. The copy is part of the measured time, but reuses
        // the storage already allocated.
        work = players;
        sort_new_player_data(work.data(), int16_t(work.size()), false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sort_new_player_data_200);
BENCHMARK_RATIO("BM_player_list_200_adds", "BM_sort_new_player_data_200");

void BM_chat_100_adds_at_the_cap(benchmark::State &state)
{
    folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    rectangle2d bounds = {10, 10, 300, 600};
    new_unpressed_control(dialog, DIALOG_CHAT_LIST_TAG, CHAT, &bounds, "");
    rgb_color color = {0xFFFF, 0x8000, 0, 0};
    // Reaches the cap before timing starts, so that even the first measured add meets a full list.
    for (int i = 0; i < MAXIMUM_LINES_OF_CHAT_TEXT; ++i)
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Sender", &color, CHAT_LINE, false);
    for (auto _ : state) {
        for (int i = 0; i < CHAT_ADDS; ++i)
            add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Sender", &color, CHAT_LINE, false);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_chat_100_adds_at_the_cap);

// The reference: the hundred lines' texts copied into rows of the same size.
void BM_chat_100_string_copies(benchmark::State &state)
{
    std::vector<chat_list_data> rows(CHAT_ADDS);
    for (auto _ : state) {
        for (chat_list_data &row : rows) strlcpy(row.message, CHAT_LINE, sizeof(row.message));
        // Exposes the rows to the compiler as used; otherwise it could drop copies nobody reads.
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_chat_100_string_copies);
BENCHMARK_RATIO("BM_chat_100_adds_at_the_cap", "BM_chat_100_string_copies");

} // namespace
} // namespace vesk

// keybindings_bench.cpp: the key binding overlay's 44 rows with the demo's fonts against filling the same rows with
// fill_rectangle_clipped alone; and the controls dialog read back with its duplicate search over 44 slots against 44
// strcmps of their key names.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/content_writer.h"
#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/vesk_controls.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/keybindings.h"
#include "shell/sdl_input.h"

namespace {

using namespace vesk;

// Times drawing the key binding overlay in software and reading the controls dialog back, each
// against a loop that does only the simplest part of the job. The fixture writes its fonts, lists
// and layouts to real tag files, opens them, starts the shape, string, font and input code on top,
// then holds Help and opens the dialog. The benchmarks share that one dialog and one screen
// bitmap. The fixture changes two globals, game_ and the input definition in use, so it saves both
// and puts them back when it is destroyed.
constexpr int16_t SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;
constexpr int16_t SLOTS = 44;

// Sends a made-up SDL key event into the input code, then flushes the actions so that none is left
// over from it. The fixture calls it with true before opening the dialog and with false first
// thing on teardown, so Help does not stay held for whatever runs next.
void press_help(bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = SDLK_HELP;
    queue_input_event_if_necessary(&event);
    flush_actions();
}

// The demo's fonts, the dialog layouts and lists, the set in use with 44 configurable slots and Help held; all
// given back at the end.
struct keybindings_world : bench::exclusive_fixture {
    std::string path;
    bitmap_data *screen = nullptr;
    // Copied as the member is initialised, before the constructor body changes the game type.
    game_data saved_game = game_;
    input_definition saved_set = {};
    controls_dialog_run run = {};
    bool opened = false;
    // Becomes true only after saved_set has been filled. Without it, a failed setup would make the
    // destructor copy a zeroed set over the input definition.
    bool input_started = false;

    keybindings_world()
    {
        char pattern[] = "/tmp/vesk_bench_keybindings_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        // One list for each foundation tag file. Each tag carries the index of the file it belongs
        // to, and the loop below sorts the mixed contents by that index.
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        std::vector<content_tag> contents = demo_font_tags();
        contents.push_back(demo_text_conventions_tag());
        contents.push_back(dialog_elements_collection_tag());
        contents.push_back(make_key_names_tag());
        for (content_tag &t : preferences_dialog_tags()) contents.push_back(t);
        for (const content_tag &content : contents) tags[size_t(content.foundation_tag_file_index)].push_back(content);
        opened = write_foundation_files(tags);
        tag_files_initialize();
        // The short circuit leaves the files unopened if writing them failed, and the flag then
        // reports either failure.
        opened = opened && tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        // Leaves the bitmap null, the run empty and input_started false, and the destructor tests
        // or tolerates each of these.
        if (!opened) return;
        // The definitions are read from the tag files, so this follows the successful open, and
        // each group is initialised before its step for a new map.
        initialize_shapes();
        initialize_string_definitions();
        initialize_font_definitions();
        initialize_string_definitions_for_new_map();
        initialize_font_definitions_for_new_map();
        initialize_shapes_for_new_map(false);
        register_vesk_controls();
        initialize_input_definition();
        // Saved before the loop below marks slots as configurable, so restoring it also removes
        // those marks.
        saved_set = *get_input_definition();
        input_started = true;
        // Every keyboard slot from 8 to 51 configurable: 44 rows.
        for (int16_t slot = 8; slot <= 51; ++slot)
            get_input_definition()->controls[slot].action_bit_flags |= _configurable_flag;
        game_.type = _game_type_local;
        screen = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
        press_help(true);
        // From here the flag also says whether the dialog came up, so a failure there skips the
        // benchmarks that test it.
        opened = open_controls_dialog(&run);
    }
    ~keybindings_world() override
    {
        press_help(false);
        if (run.dialog) close_controls_dialog(&run);
        free(screen);
        // Restored after the dialog is closed, so the saved set is what remains even if closing it
        // writes to the one in use.
        if (input_started) *get_input_definition() = saved_set;
        game_ = saved_game;
        // Shapes, fonts and strings go in the reverse of the order they were set up for the map,
        // and the tag files close only after them.
        dispose_shapes_from_old_map();
        dispose_font_definitions_from_old_map();
        dispose_string_definitions_from_old_map();
        tag_files_close();
        bench::remove_demo_folder(path);
    }
    // Builds the least a software draw needs: zeroed fields, the shared bitmap and a hole covering
    // it whole, given as top, left, bottom, right. The view only points at the fixture's bitmap
    // and must not outlive it.
    view_data view() const
    {
        view_data v = {};
        v.screen = screen;
        v.hole = {0, 0, SCREEN_HEIGHT, SCREEN_WIDTH};
        v.rasterizer_code = _rasterizer_software;
        return v;
    }
};

keybindings_world &world()
{
    return bench::exclusive<keybindings_world>();
}

void BM_keybinding_overlay_44_rows(benchmark::State &state)
{
    keybindings_world &w = world();
    if (!w.opened) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    view_data view = w.view();
    for (auto _ : state) {
        rasterize_keybindings(&view);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SLOTS);
}
BENCHMARK(BM_keybinding_overlay_44_rows);

// The same 44 rows filled black at half through the same table, with no text.
void BM_keybinding_rows_filled_alone(benchmark::State &state)
{
    keybindings_world &w = world();
    const byte *table = get_transparency_table(0);
    const rgb_color black = {0, 0, 0, 0};
    for (auto _ : state) {
        for (int16_t n = 0; n < SLOTS; ++n) {
            // Two columns of 22 rows. For n = 30 the column is 1 and the row 8, giving left 323,
            // top 203, right 633 and bottom 228; the last row, n = 43, ends at 553, well inside
            // the 768 lines.
            const int16_t column = n / (SLOTS / 2), row = n % (SLOTS / 2);
            const int16_t left = int16_t(3 + column * 320), top = int16_t(3 + row * 25);
            const rectangle2d bounds = {top, left, int16_t(top + 25), int16_t(left + 310)};
            const rectangle2d clip = {0, 0, SCREEN_HEIGHT, SCREEN_WIDTH};
            fill_rectangle_clipped(w.screen, &black, &bounds, &clip, 0x8000, table);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SLOTS);
}
BENCHMARK(BM_keybinding_rows_filled_alone);
BENCHMARK_RATIO("BM_keybinding_overlay_44_rows", "BM_keybinding_rows_filled_alone");

void BM_controls_dialog_read_back_and_duplicates(benchmark::State &state)
{
    keybindings_world &w = world();
    // The reference loop always makes 44 comparisons, so a dialog with another number of slots
    // would make the ratio meaningless.
    if (!w.opened || w.run.slot_count != SLOTS) {
        state.SkipWithError("the dialog did not open with 44 slots");
        return;
    }
    // Working copies, so that reading the dialog back does not write into the sets kept by the
    // shared run.
    input_definition set = w.run.sets[w.run.shown_set];
    mouse_control_data mouse = w.run.mouse_sets[w.run.shown_set];
    char status[MAXIMUM_KEY_STATUS_LENGTH + 1];
    for (auto _ : state) {
        // The read has to come first, because the duplicate search looks at the set it has just
        // filled.
        get_input_definition_from_dialog(w.run.dialog, &set, &mouse, w.run.slots, w.run.slot_count);
        benchmark::DoNotOptimize(find_duplicate_key_status(&w.run, &set, status, sizeof(status)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SLOTS);
}
BENCHMARK(BM_controls_dialog_read_back_and_duplicates);

// 44 comparisons of the slots' key names with themselves: a plain loop over the same names.
void BM_44_key_name_strcmps(benchmark::State &state)
{
    const std::vector<std::string> names = key_name_strings();
    std::vector<std::string> copies;
    // Takes names from index 20 on, wrapping round the list: n = 0 picks 20, and n = 43 asks for
    // 63, which wraps when there are fewer than 64 names.
    for (int16_t n = 0; n < SLOTS; ++n) copies.push_back(names[size_t(n + 20) % names.size()]);
    // A second copy holds equal text at other addresses, so each strcmp has to read to the end of
    // the name and the count reaches 44 in each pass.
    std::vector<std::string> others = copies;
    for (auto _ : state) {
        int equal = 0;
        for (int16_t n = 0; n < SLOTS; ++n) equal += strcmp(copies[size_t(n)].c_str(), others[size_t(n)].c_str()) == 0;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * SLOTS);
}
BENCHMARK(BM_44_key_name_strcmps);
BENCHMARK_RATIO("BM_controls_dialog_read_back_and_duplicates", "BM_44_key_name_strcmps");

} // namespace

// generic_controls_bench.cpp: forty buttons drawn from the demo's dialog elements against copying their art, a frame
// of a cross-fading picture against drawing its frame once, and a radio family of 32 set against reading 32 states.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/vesk_controls.h"

namespace vesk {
namespace {

// Times three dialog jobs, each paired with a plainer loop that sets its floor: drawing controls
// through their handlers, drawing a picture in mid-fade, and changing a radio family. A single
// fixture, reached through folder(), supplies the demo files, the map definitions, the index of
// the element collection and the 640 by 480 bitmap that the drawing loops share as their target.
// Each benchmark that needs a dialog builds it before the timed loop and disposes of it
// afterwards, so construction is not measured. The fade also depends on the global
// game_.local_time, which is set by hand and put back.
struct controls_folder : bench::exclusive_fixture {
    std::string path;
    int16_t elements = NONE;
    bitmap_data *screen = nullptr;

    controls_folder()
    {
        char pattern[] = "/tmp/vesk_bench_controls_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        // Registration is skipped when a button handler already exists, so building this fixture
        // after another one has registered the controls does not register them twice.
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
        elements = try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, true,
            false);
        screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
        zero_bitmap_pixels(screen);
    }
    ~controls_folder()
    {
        // Teardown is the constructor in reverse: the bitmap first, then the map, and the folder
        // only once the map loaded from it has been disposed of.
        std::free(screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

controls_folder &folder()
{
    return bench::exclusive<controls_folder>();
}

// Finds one control and calls its own handler with the draw verb, so a timed pass holds a lookup
// and a draw per item and no redraw of the whole dialog. The id must already have been added to
// the dialog, as the control found is used at once.
void draw_item(dialog_data *dialog, int16_t id, bitmap_data *screen)
{
    control_data *control = find_control(dialog, id);
    param_control_draw_verb parameters = {screen, 0, 0};
    control->handler(_control_draw_verb, dialog, id, &parameters);
}

// Eight columns of five medium buttons, each with its name.
void BM_forty_buttons_drawn(benchmark::State &state)
{
    controls_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    for (int16_t i = 0; i < 40; ++i) {
        // Eight columns 78 apart and five rows 40 apart. For i = 13 the column is 5 and the row 1,
        // giving left 398 and top 56; the last button, i = 39, ends at right 624 and bottom 196,
        // inside the 640 by 480 screen.
        int16_t left = int16_t(8 + 78 * (i % 8)), top = int16_t(16 + 40 * (i / 8));
        rectangle2d bounds = {top, left, int16_t(top + 20), int16_t(left + 70)};
        // Ids start at 1, so button i gets id i + 1, and the draw loop below must run from 1 to
        // 40.
        new_unpressed_control(dialog, DIALOG_BUTTON_TAG, int16_t(i + 1), &bounds, "Button");
    }
    for (auto _ : state) {
        for (int16_t i = 1; i <= 40; ++i) draw_item(dialog, i, f.screen);
        benchmark::ClobberMemory();
    }
    if (f.elements == NONE) state.SkipWithError("no dialog elements");
    dispose_dialog(dialog);
}
BENCHMARK(BM_forty_buttons_drawn);

// The reference: the same art copied forty times through the same colour table.
void BM_copy_bitmap_of_forty_buttons(benchmark::State &state)
{
    controls_folder &f = folder();
    const bitmap_data *art = get_sequence_bitmap(f.elements, _dialog_elements_sequence_medium_button, 0, 0);
    const byte *table = temporary_shading_table(f.elements, nullptr, true);
    // Both pointers go straight into copy_bitmap, so the benchmark has to return before its loop
    // when either is missing.
    if (!art || !table) {
        state.SkipWithError("no button art");
        return;
    }
    for (auto _ : state) {
        for (int16_t i = 0; i < 40; ++i) {
            // The same grid as the buttons' top left corners, but point2d takes x first where
            // rectangle2d takes top first.
            point2d at = {int16_t(8 + 78 * (i % 8)), int16_t(16 + 40 * (i / 8))};
            copy_bitmap(f.screen, &at, art, nullptr, table, 0, get_transparency_table(0));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copy_bitmap_of_forty_buttons);
BENCHMARK_RATIO("BM_forty_buttons_drawn", "BM_copy_bitmap_of_forty_buttons");

// A picture half-way through its fade: the old frame opaque and the new one blended over it.
void BM_cross_fading_picture_frame(benchmark::State &state)
{
    controls_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    rectangle2d bounds = {40, 40, 200, 300};
    new_unpressed_control(dialog, DIALOG_BITMAP_TAG, 1, &bounds, "");
    const int32_t saved_time = game_.local_time;
    // The art is set at time 1000 and the clock is then moved to 1015 and held there, so each pass
    // draws the same stage of the fade.
    game_.local_time = 1000;
    set_dialog_bitmap_art(dialog, 1, f.elements, _dialog_elements_sequence_long_button, 1);
    set_dialog_bitmap_drawing_flags(dialog, 1,
        _draw_bitmap_respect_registration_point_flag | _draw_bitmap_crossfade_flag);
    game_.local_time = 1015;
    for (auto _ : state) {
        draw_item(dialog, 1, f.screen);
        benchmark::ClobberMemory();
    }
    game_.local_time = saved_time;
    dispose_dialog(dialog);
}
BENCHMARK(BM_cross_fading_picture_frame);

// The reference: the new frame drawn once, opaque.
void BM_picture_frame_drawn_once(benchmark::State &state)
{
    controls_folder &f = folder();
    for (auto _ : state) {
        rectangle2d frame = {40, 40, 200, 300};
        // Same sequence, frame 1 and rectangle as the fading picture, but without the crossfade
        // flag, so the ratio shows what the fade adds.
        draw_bitmap_from_sequence(f.screen, f.elements, _dialog_elements_sequence_long_button, NONE, 1, &frame, nullptr,
            nullptr, 0, 0, _draw_bitmap_respect_registration_point_flag, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_picture_frame_drawn_once);
BENCHMARK_RATIO("BM_cross_fading_picture_frame", "BM_picture_frame_drawn_once");

// Stacks 32 radio buttons, each 14 high, under the consecutive ids 1 to 32. Callers address the
// family by its first id and its size, so the ids must stay without gaps.
dialog_data *radio_dialog()
{
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    for (int16_t i = 1; i <= 32; ++i) {
        rectangle2d bounds = {int16_t(14 * i), 10, int16_t(14 * i + 14), 120};
        new_unpressed_control(dialog, DIALOG_RADIO_BUTTON_TAG, i, &bounds, "Choice");
    }
    return dialog;
}

void BM_radio_family_of_32_set(benchmark::State &state)
{
    folder();
    dialog_data *dialog = radio_dialog();
    int16_t selected = 1;
    for (auto _ : state) {
        set_radio_button_family(dialog, 1, selected, 32);
        // Steps the choice through 1 to 32 and back: 31 gives 32, and 32 % 32 + 1 gives 1. Each
        // call therefore picks a different button from the call before.
        selected = int16_t(selected % 32 + 1);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_radio_family_of_32_set);

// The reference: the 32 states read.
void BM_32_radio_states_read(benchmark::State &state)
{
    // Called for its effect alone: the fixture must exist so that the radio button handler is
    // registered before the dialog is built.
    folder();
    dialog_data *dialog = radio_dialog();
    for (auto _ : state) {
        int sum = 0;
        for (int16_t i = 1; i <= 32; ++i) sum += get_radio_button_state(dialog, i);
        // Using the sum keeps the compiler from dropping the 32 reads.
        benchmark::DoNotOptimize(sum);
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_32_radio_states_read);
BENCHMARK_RATIO("BM_radio_family_of_32_set", "BM_32_radio_states_read");

} // namespace
} // namespace vesk

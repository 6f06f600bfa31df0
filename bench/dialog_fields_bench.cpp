// dialog_fields_bench.cpp: a field typed into one key at a time and drawn after each, against drawing its final
// text once; a 100-row popup opened and drawn against a fill of its open area; the slider's drag step against a
// fill of its thumb.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_demo_fonts.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_edittext.h"
#include "dialogs/popup_control.h"
#include "dialogs/slider_control.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"

namespace {

using namespace vesk;

// Drives a text field, a popup and a slider with hand-made actions, without a screen or an event
// loop, and sets each beside a plain drawing call. Fields, dialogs and bitmaps are built before
// the timed loops. The popup and slider benchmarks share popup_dialog, where the popup is item 1
// and the slider item 2, and call the control's handler directly. Rectangles are written top,
// left, bottom, right, but points x first.
constexpr int16_t FIELD_WIDTH = 1000, FIELD_HEIGHT = 200;

// 255 keys, each applied and the field drawn, wrapping on.
void BM_edittext_typing_255_drawn(benchmark::State &state)
{
    bench::demo_font();
    bitmap_data *bitmap = new_bitmap(FIELD_WIDTH, FIELD_HEIGHT, 0, _32bit_encoding, 0);
    edittext_data *edit = new_edittext({0, 0, FIELD_HEIGHT, FIELD_WIDTH}, _allow_text_to_wrap_flag);
    action_data key = {};
    key.key_code = _key_x;
    for (auto _ : state) {
        // Emptied on each pass, or the field would already be full and later keys would have no
        // room.
        set_edittext_string(edit, "");
        for (int typed = 0; typed < MAXIMUM_EDITTEXT_LENGTH; ++typed) {
            // The letters run a to z and start over, so key 25 types z and key 26 types a again;
            // the baseline builds the same text.
            key.ascii_code = int16_t('a' + typed % 26);
            handle_edittext_action(edit, &key);
            // The drawn text grows from 1 to 255 characters, 32640 in all. If each draw covers the
            // whole text, that is 128 times the baseline's 255.
            draw_edittext(edit, bitmap, true);
        }
        benchmark::ClobberMemory();
    }
    dispose_edittext(edit);
    free(bitmap);
}
BENCHMARK(BM_edittext_typing_255_drawn);

// The final text drawn once, wrapped in the same box.
void BM_draw_string_255_baseline(benchmark::State &state)
{
    int16_t font = bench::demo_font();
    bitmap_data *bitmap = new_bitmap(FIELD_WIDTH, FIELD_HEIGHT, 0, _32bit_encoding, 0);
    std::string text;
    for (int typed = 0; typed < MAXIMUM_EDITTEXT_LENGTH; ++typed) text += char('a' + typed % 26);
    rectangle2d bounds = {0, 0, FIELD_HEIGHT, FIELD_WIDTH};
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    for (auto _ : state) {
        draw_string(bitmap, nullptr, &bounds, nullptr, font, int16_t(NONE), &white, text.c_str(),
            _draw_string_wrap_flag, 0);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_draw_string_255_baseline);
BENCHMARK_RATIO("BM_edittext_typing_255_drawn", "BM_draw_string_255_baseline");

constexpr int16_t POPUP_ROWS = 100;

// A dialog tall enough for every row of the popup, the kinds registered as start-up registers them.
struct popup_dialog {
    dialog_data *dialog = nullptr;
    popup_dialog()
    {
        bench::demo_font();
        // Both kinds are registered before the controls that name them are created below.
        register_control_handler(DIALOG_POPUP_TAG, popup_control_def_proc);
        register_control_handler(DIALOG_SLIDER_CONTROL, slider_control_def_proc);
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        // 3000 pixels of height leave room for 100 rows of up to 30 pixels each.
        rectangle2d bounds = {0, 0, 3000, 400};
        move_dialog(dialog, &bounds);
        rectangle2d item = {0, 0, 20, 200}, slider = {100, 210, 116, 326};
        new_unpressed_control(dialog, DIALOG_POPUP_TAG, 1, &item, "");
        new_unpressed_control(dialog, DIALOG_SLIDER_CONTROL, 2, &slider, "");
        for (int row = 0; row < POPUP_ROWS; ++row)
            append_string_to_popup(dialog, 1, ("row " + std::to_string(row)).c_str());
        // The slider is 116 pixels wide and its thumb 16, so the thumb has 100 pixels of travel,
        // one for each step from 0 to 100.
        set_slider_extrema(dialog, 2, 0, 100);
    }
    ~popup_dialog() { dispose_dialog(dialog); }
};

void BM_popup_100_rows_opened_and_drawn(benchmark::State &state)
{
    popup_dialog popup;
    control_data *control = find_control(popup.dialog, 1);
    bitmap_data *bitmap = new_bitmap(400, 2000, 0, _32bit_encoding, 0);
    action_data press = {}, release = {};
    // The point lies inside the closed popup, which covers 200 x 20 pixels from the dialog's
    // corner.
    press.pointer = release.pointer = {10, 5};
    press.key_code = press.ascii_code = release.key_code = release.ascii_code = NONE;
    // Only the press carries the button flag; the release differs from it in nothing else.
    set_action_flag(&press, _left_mouse_down_bit);
    param_control_click_verb down = {&press}, up = {&release};
    param_control_draw_verb draw = {bitmap, 0, 0};
    for (auto _ : state) {
        // Back to the first row, so each pass opens the same list whatever the last release chose.
        set_popup_value(popup.dialog, 1, 0);
        control->handler(_control_click_verb, popup.dialog, 1, &down);
        // Drawn between the press and the release, while the list is open; after the release only
        // the closed popup would be drawn.
        control->handler(_control_draw_verb, popup.dialog, 1, &draw);
        control->handler(_control_click_verb, popup.dialog, 1, &up);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_popup_100_rows_opened_and_drawn);

// The open list's area filled once, opaque.
void BM_fill_popup_area_baseline(benchmark::State &state)
{
    popup_dialog popup;
    auto *data = static_cast<popup_control_data *>(get_dialog_item_extra_data(popup.dialog, 1));
    bitmap_data *bitmap = new_bitmap(400, 2000, 0, _32bit_encoding, 0);
    // The height follows the popup's own line height: rows of 16 pixels give 100 * 16 + 2 = 1602,
    // within the bitmap's 2000.
    rectangle2d area = {0, 0, int16_t(POPUP_ROWS * data->line_height + 2), 200};
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    for (auto _ : state) {
        fill_rectangle_clipped(bitmap, &white, &area, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_fill_popup_area_baseline);
BENCHMARK_RATIO("BM_popup_100_rows_opened_and_drawn", "BM_fill_popup_area_baseline");

// One drag step of a held thumb.
void BM_slider_drag_step(benchmark::State &state)
{
    popup_dialog popup;
    control_data *control = find_control(popup.dialog, 2);
    action_data drag = {};
    drag.key_code = drag.ascii_code = NONE;
    set_action_flag(&drag, _left_mouse_down_bit);
    // Inside the thumb at value 0, which spans 210 to 226 across and 100 to 116 down, so the first
    // click takes hold of it.
    drag.pointer = {215, 105};
    param_control_click_verb click = {&drag};
    control->handler(_control_click_verb, popup.dialog, 2, &click); // grabs the thumb at 0
    int16_t x = 0;
    for (auto _ : state) {
        // The mask keeps the offset between 0 and 127 even after x wraps to negative. The pointer
        // sweeps from 210 to 337, past the slider's right edge at 326, then jumps back, so steps
        // at the end of the travel are timed too.
        drag.pointer.x = int16_t(210 + (x++ & 127));
        benchmark::DoNotOptimize(control->handler(_control_click_verb, popup.dialog, 2, &click));
    }
}
BENCHMARK(BM_slider_drag_step);

// The thumb's 16 x 16 area filled, the least its redraw costs.
void BM_fill_thumb_baseline(benchmark::State &state)
{
    bitmap_data *bitmap = new_bitmap(400, 200, 0, _32bit_encoding, 0);
    // The place the thumb takes at value 0, at the left end of the slider.
    rectangle2d thumb = {100, 210, 116, 226};
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    for (auto _ : state) {
        fill_rectangle_clipped(bitmap, &white, &thumb, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_fill_thumb_baseline);
BENCHMARK_RATIO("BM_slider_drag_step", "BM_fill_thumb_baseline");

} // namespace

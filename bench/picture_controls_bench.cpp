// picture_controls_bench.cpp: a colour picker redrawn at a side of 200 (its direct wheel and the one-point lines)
// against filling its area, a prologue step at 640 x 400 against copying that area, and opening a 100-icon popup
// against drawing its 100 icons.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/picture_controls_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/color_picker.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/prologue_control.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/vesk_controls.h"
#include "world/world.h"

namespace vesk {
namespace {

// Measures dialog controls that draw pictures beside plain fills, copies and icon draws. The
// fixture holds what the benchmarks share: a 640 x 480 bitmap they all draw into and the icon
// collection used by the popup pair. The control benchmarks each build a dialog with a single item
// numbered 1, call its handler directly inside the timed loop, and dispose of the dialog
// afterwards. folder() has to run first, since it makes sure the control handlers are registered
// and the bitmap exists.
struct pictures_folder : bench::exclusive_fixture {
    std::string path;
    // Stays NONE if the tag file could not be made or written; the two icon benchmarks test for
    // this and skip themselves.
    int16_t icons = NONE;
    bitmap_data *screen = nullptr;

    pictures_folder()
    {
        char pattern[] = "/tmp/vesk_bench_pictures_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        initialize_world();
        // Handlers may already be registered when this fixture is built, so one known control is
        // looked up first to avoid registering them twice.
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
        // The icon collection joins the demo's tags as a local tag of its own.
        content_tag art = icon_collection_tag();
        int32_t index = tag_file_new(COLLECTION_GROUP_TAG, "bench icons", art.version);
        // The write takes the address of index, so the subgroup is read from it only after the
        // write has succeeded.
        if (index != NONE && tag_file_write(&index, 0, int32_t(art.data.size()), art.data.data())) {
            icons = try_definition_tag_to_index(&collection_definitions, tag_file_get_header_subgroup(index), true,
                false);
        }
        screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
        zero_bitmap_pixels(screen);
    }
    ~pictures_folder()
    {
        std::free(screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

pictures_folder &folder()
{
    return bench::exclusive<pictures_folder>();
}

// Sends the draw verb straight to one item's handler, so the time covers the lookup and that
// control but no other dialog drawing. The id must belong to an item of the dialog.
void draw_item(dialog_data *dialog, int16_t id, bitmap_data *screen)
{
    param_control_draw_verb parameters = {screen, 0, 0};
    find_control(dialog, id)->handler(_control_draw_verb, dialog, id, &parameters);
}

const rectangle2d PICKER_BOUNDS = {10, 10, 210, 210};

void BM_color_picker_redrawn_at_200(benchmark::State &state)
{
    pictures_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    new_unpressed_control(dialog, DIALOG_COLOR_PICKER_TAG, 1, &PICKER_BOUNDS, "");
    const rgb_color color = {0xF000, 0x9000, 0x2000, 0};
    set_color_picker_color(dialog, 1, &color);
    for (auto _ : state) {
        draw_item(dialog, 1, f.screen);
        // Makes the compiler treat the bitmap's pixels as read, so the drawing cannot be dropped
        // or merged between iterations.
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_color_picker_redrawn_at_200);

// The wheel of that picker (side 147) drawn as one-point lines.
void BM_color_picker_wheel_as_one_point_lines(benchmark::State &state)
{
    pictures_folder &f = folder();
    const rectangle2d wheel = {10, 10, 157, 157};
    for (auto _ : state) {
        rasterize_color_picker_wheel_one_point_lines(f.screen, &wheel, 60000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_color_picker_wheel_as_one_point_lines);

void BM_color_picker_wheel_direct(benchmark::State &state)
{
    pictures_folder &f = folder();
    const rectangle2d wheel = {10, 10, 157, 157};
    for (auto _ : state) {
        rasterize_color_picker_wheel(f.screen, &wheel, 60000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_color_picker_wheel_direct);

// The reference: the picker's square filled with one colour.
void BM_fill_of_the_picker_area(benchmark::State &state)
{
    pictures_folder &f = folder();
    const rgb_color color = {0xF000, 0x9000, 0x2000, 0};
    for (auto _ : state) {
        fill_rectangle_clipped(f.screen, &color, &PICKER_BOUNDS, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fill_of_the_picker_area);
// All three ratios divide by the fill of the full 200 x 200 square. The wheels cover a square of
// 147, or 21609 pixels against 40000, so their ratios are not costs per pixel.
BENCHMARK_RATIO("BM_color_picker_redrawn_at_200", "BM_fill_of_the_picker_area");
BENCHMARK_RATIO("BM_color_picker_wheel_as_one_point_lines", "BM_fill_of_the_picker_area");
BENCHMARK_RATIO("BM_color_picker_wheel_direct", "BM_fill_of_the_picker_area");

// The order is top, left, bottom, right: rows 40 to 440 give a height of 400 and columns 0 to 640
// the full width, leaving 40 rows of the screen free above and below.
const rectangle2d CRAWL_BOUNDS = {40, 0, 440, 640};

// One scroll step and its redraw, the crawl filling the item.
void BM_prologue_step_at_640_by_400(benchmark::State &state)
{
    pictures_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    new_unpressed_control(dialog, PROLOGUE_CONTROL_TAG, 1, &CRAWL_BOUNDS, "");
    const std::string text = prologue_text(200);
    const rgb_color color = {0xFFFF, 0xE000, 0x8000, 0};
    set_prologue_control_data(dialog, 1, 0, &color, get_interface_font_index(0), text.c_str());
    auto *data = static_cast<prologue_control_extra_data *>(get_dialog_item_extra_data(dialog, 1));
    data->text_vertical_position = 200;
    for (auto _ : state) {
        update_prologue_control(dialog, 1);
        // Keeps the crawl between fixed positions however many iterations run. The test sits
        // between the step and the draw, so a step that reaches 801 is drawn at 200 and no draw
        // sees a position above 800.
        if (data->text_vertical_position > 800) data->text_vertical_position = 200;
        draw_item(dialog, 1, f.screen);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_prologue_step_at_640_by_400);

// The reference: a 640 x 400 picture of the screen's encoding copied over the same area.
void BM_copy_bitmap_of_640_by_400(benchmark::State &state)
{
    pictures_folder &f = folder();
    bitmap_data *picture = new_bitmap(640, 400, 0, _32bit_encoding, 0);
    zero_bitmap_pixels(picture);
    // A point takes its horizontal part first, unlike the rectangle, so this is {0, 40}, the top
    // left corner of the crawl's area.
    const point2d at = {CRAWL_BOUNDS.left, CRAWL_BOUNDS.top};
    for (auto _ : state) {
        copy_bitmap(f.screen, &at, picture, nullptr, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
    std::free(picture);
}
BENCHMARK(BM_copy_bitmap_of_640_by_400);
BENCHMARK_RATIO("BM_prologue_step_at_640_by_400", "BM_copy_bitmap_of_640_by_400");

// A press opening the 100-icon grid and its first redraw, then the release closing it.
void BM_open_100_icon_popup(benchmark::State &state)
{
    pictures_folder &f = folder();
    // Tested before the dialog is made, so the early return leaves nothing to dispose of.
    if (f.icons == NONE) {
        state.SkipWithError("no icon art");
        return;
    }
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    const rectangle2d bounds = {10, 10, 34, 40};
    new_unpressed_control(dialog, ICON_POPUP_CONTROL_TAG, 1, &bounds, "");
    set_icon_popup_control_information(dialog, 1, f.icons, ICON_SEQUENCE_100, ICON_HIGHLIGHT_SEQUENCE, NONE, 0, 0);
    // A hundred icons at eight to a row need 13 rows: twelve full ones hold 96 and the last holds
    // 4.
    set_icon_popup_row_count(dialog, 1, 13);
    action_data down = {}, up = {};
    down.pointer = up.pointer = {15, 15};
    down.key_code = down.ascii_code = up.key_code = up.ascii_code = NONE;
    // The two actions differ only in this flag. They share a pointer position inside the control's
    // bounds, and their key codes are NONE so that neither carries a key.
    set_action_flag(&down, _left_mouse_down_bit);
    for (auto _ : state) {
        param_control_click_verb press = {&down};
        find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &press);
        draw_item(dialog, 1, f.screen);
        // The release belongs to every pass: without it the next press would meet a popup that is
        // still open, and the loop would no longer measure an opening.
        param_control_click_verb release = {&up};
        find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &release);
        benchmark::ClobberMemory();
    }
    dispose_dialog(dialog);
}
BENCHMARK(BM_open_100_icon_popup);

// The reference: the same hundred icons drawn into the same cells.
void BM_draw_100_icons(benchmark::State &state)
{
    pictures_folder &f = folder();
    if (f.icons == NONE) {
        state.SkipWithError("no icon art");
        return;
    }
    for (auto _ : state) {
        for (int16_t i = 0; i < 100; ++i) {
            // Lays the icons out eight to a row: icon 99 falls in row 12, column 3. The casts are
            // needed because braces do not allow an int to narrow to int16_t; bottom and right
            // follow from the corner.
            rectangle2d cell = {int16_t(12 + ICON_CELL_SIZE * (i / 8)), int16_t(12 + ICON_CELL_SIZE * (i % 8)), 0, 0};
            cell.bottom = int16_t(cell.top + ICON_CELL_SIZE);
            cell.right = int16_t(cell.left + ICON_CELL_SIZE);
            default_icon_draw_proc(f.screen, f.icons, ICON_SEQUENCE_100, i, &cell, &cell, nullptr, 0, true, false);
        }
        // One iteration is the whole hundred, matching one opening of the popup, so the ratio
        // below compares like amounts of icon drawing.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_100_icons);
BENCHMARK_RATIO("BM_open_100_icon_popup", "BM_draw_100_icons");

} // namespace
} // namespace vesk

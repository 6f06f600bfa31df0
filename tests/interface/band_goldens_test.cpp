// band_goldens_test.cpp: the selection band as the software rasterisers draw the rectangles it queues, at each
// screen encoding against reference frames: a band with its four frames, one a pixel wide widened to two, and one
// on the screen's right edge widened inward; and the same bands with the interior the hardware renderers shade.

#include <gtest/gtest.h>

#include <string>

#include "graphics/bitmap_drawing.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "support/console_map_fixture.h"
#include "support/dialog_goldens.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

using test::joining_player;

class band_goldens : public test::console_map_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void TearDown() override
    {
        set_band_selection_for_tests(nullptr);
        console_map_fixture::TearDown();
    }
    // The bands over a dark ground with a lighter stripe, so that their transparency shows against both.
    test::bitmap_pointer draw_bands(int16_t rasterizer_code)
    {
        test::bitmap_pointer bitmap(new_bitmap(640, 480, 0, GetParam().encoding, 0));
        const rgb_color ground = {0x2000, 0x4000, 0x3000, 0}, stripe = {0xC000, 0xB000, 0x9000, 0};
        const rectangle2d whole = {0, 0, 480, 640}, lighter = {200, 0, 330, 640};
        fill_rectangle_clipped(bitmap.get(), &ground, &whole, nullptr, 0, nullptr);
        fill_rectangle_clipped(bitmap.get(), &stripe, &lighter, nullptr, 0, nullptr);
        view_data view = whole_view(bitmap.get());
        view.rasterizer_code = rasterizer_code;
        const rectangle2d bands[] = {{150, 40, 280, 300}, {100, 400, 101, 560}, {180, 639, 260, 640}};
        const rasterization_procs *procs = get_rasterization_procs(GetParam().encoding);
        for (const rectangle2d &band : bands) {
            new_render_scene(16);
            render_surface_list list;
            new_surface_list(&list);
            view.main_surface_list = &list;
            set_band_selection_for_tests(&band);
            build_interface_overlay_surface_list(&view, nullptr, &list);
            int drawn = 0;
            for (render_surface *s = list.first_surface; s; s = s->next_surface, ++drawn) {
                if (s->subtype != _surface_subtype_filled_rectangle) continue;
                procs->rasterize_filled_rectangle(bitmap.get(), reinterpret_cast<render_filled_rectangle *>(s));
            }
            EXPECT_GT(drawn, 0);
        }
        return bitmap;
    }
};

TEST_P(band_goldens, a_band_a_thin_band_and_one_on_the_right_edge)
{
    start({joining_player(1, 0)}, 1);
    test::bitmap_pointer software = draw_bands(_rasterizer_software);
    EXPECT_TRUE(test::matches_golden_bitmap(software.get(), std::string("selection_bands_") + GetParam().name,
        test::INTERFACE_GOLDEN_FOLDER));
    test::bitmap_pointer shaded = draw_bands(_rasterizer_opengl);
    EXPECT_TRUE(test::matches_golden_bitmap(shaded.get(), std::string("selection_bands_shaded_") + GetParam().name,
        test::INTERFACE_GOLDEN_FOLDER));
}

INSTANTIATE_TEST_SUITE_P(screens, band_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS), test::golden_screen_name);

} // namespace
} // namespace vesk

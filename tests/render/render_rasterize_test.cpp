// render_rasterize_test.cpp: the software passes, the procedure tables by encoding, the post-rasterisation effects
// and their order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_map.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "render/render_sort.h"
#include "render/render_wireframe.h"
#include "shell/keybindings.h"
#include "shell/screen.h"
#include "units/player_statistics.h"
#include "world/ingame_fades.h"

namespace vesk {
namespace {

std::vector<std::string> drawn;

void model(bitmap_data *, render_model_triangle *)
{
    drawn.push_back("model");
}
void mesh(bitmap_data *, render_triangle *)
{
    drawn.push_back("mesh");
}
void object(bitmap_data *, render_triangle *)
{
    drawn.push_back("object");
}
void sprite(bitmap_data *, render_rectangle *)
{
    drawn.push_back("sprite");
}
void solid(bitmap_data *, render_filled_rectangle *)
{
    drawn.push_back("solid");
}
// Filled by position, so the order must follow the fields of rasterization_procs. mesh and object
// take the same parameter types, so swapping them would still compile and only show up as wrong
// names in drawn.
const rasterization_procs recording_procs = {model, mesh, object, sprite, solid};

// Sums over the buckets, so a test need not know which bucket a frame was counted in.
uint32_t frames_counted()
{
    uint32_t total = 0;
    for (uint32_t count : get_frame_rate_sampler()->frame_count_buckets) total += count;
    return total;
}

struct rasterize_fixture : public ::testing::Test {
    void SetUp() override
    {
        // drawn is a global that outlives the fixture, so names left by an earlier test would
        // otherwise lead the next sequence.
        drawn.clear();
        new_render_scene(0);
        new_surface_list(&list);
        screen = new_bitmap(64, 48, 0, _16bit_555_encoding, 0);
        view = {};
        view.screen = screen;
        view.main_surface_list = &list;
    }
    void TearDown() override { std::free(screen); }
    render_surface *add(uint16_t type, uint16_t subtype, uint16_t flags)
    {
        // Every surface gets a render_text_rectangle body whatever its kind; only the type and
        // subtype tell the rasteriser which procedure to call. The body is cleared before the
        // header is filled in, since clearing it later would wipe the kind and flags.
        render_text_rectangle *surface = static_cast<render_text_rectangle *>(render_malloc_inline(256));
        *surface = {};
        set_surface_kind(&surface->header, type, subtype);
        surface->header.flags = flags;
        append_surface_to_list(&list, &surface->header);
        return &surface->header;
    }
    render_surface_list list;
    bitmap_data *screen = nullptr;
    view_data view;
};

TEST_F(rasterize_fixture, media_then_reflections_then_the_rest_walked_from_the_last_surface)
{
    add(_surface_type_rectangle, _surface_subtype_filled_rectangle, 0);
    add(_surface_type_triangle, _surface_subtype_object_triangle, _surface_media_flag | _surface_reflection_flag);
    add(_surface_type_triangle, _surface_subtype_model_triangle, _surface_reflection_flag);
    add(_surface_type_triangle, _surface_subtype_mesh_triangle, _surface_media_flag);
    add(_surface_type_rectangle, _surface_subtype_object_rectangle, _surface_discarded_flag | _surface_media_flag);
    add(_surface_type_rectangle, _surface_subtype_text_rectangle, 0);
    add(_surface_type_triangle, _surface_subtype_model_triangle, 0);
    rasterize_surfaces_software(&view, &list, &recording_procs);
    // Numbering the surfaces 1 to 7 as added, the media pass draws 4 and 2, the reflection pass 3
    // and 2, and the last pass 7 and 1. Surface 2 carries both flags and so appears twice. Surface
    // 5 is discarded despite its media flag, and the text rectangle, 6, reaches none of the
    // recorders.
    EXPECT_EQ(drawn, (std::vector<std::string>{"mesh", "object", "model", "object", "model", "solid"}));
}

TEST(rasterization_procs, the_565_and_32_bit_screens_have_their_own_tables_and_every_other_encoding_takes_555)
{
    struct procs_case {
        int16_t encoding;
        const rasterization_procs *procs;
    } cases[] = {{_16bit_555_encoding, &procs_16bit_555}, {_16bit_565_encoding, &procs_16bit_565},
        {_32bit_encoding, &procs_32bit}, {_8bit_encoding, &procs_16bit_555}, {4, &procs_16bit_555},
        {_opengl_frame_buffer_encoding, &procs_16bit_555}};
    // Compares addresses, so an encoding must yield the very table, not one with equal contents.
    for (const procs_case &c : cases) EXPECT_EQ(get_rasterization_procs(c.encoding), c.procs) << c.encoding;
    EXPECT_EQ(procs_32bit.rasterize_mesh_triangle, rasterize_mesh_triangle_32bit);
    EXPECT_EQ(procs_16bit_565.rasterize_filled_rectangle, rasterize_filled_rectangle_16bit_565);
}

std::vector<int> effects_run;
// Each N makes a separate function, so a bare function pointer is enough to tell which effect ran.
template <int N> void effect(view_data *)
{
    effects_run.push_back(N);
}

struct post_effects_fixture : public rasterize_fixture {
    void SetUp() override
    {
        rasterize_fixture::SetUp();
        saved_count = get_number_of_registered_post_effects();
        // Copied by value, because the getter returns a pointer and the registry is reset next.
        for (int16_t i = 0; i < saved_count; ++i) saved[i] = *get_registered_post_effect(i);
        reset_postrasterization_effects();
        effects_run.clear();
    }
    void TearDown() override
    {
        reset_postrasterization_effects();
        for (int16_t i = 0; i < saved_count; ++i)
            register_postrasterization_effect(saved[i].priority, saved[i].function_pointer);
        rasterize_fixture::TearDown();
    }
    post_effect saved[MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS];
    int16_t saved_count = 0;
};

TEST_F(post_effects_fixture, the_start_up_registrations_run_in_the_one_order_the_heap_sort_leaves)
{
    // In the order of the modules' start-up.
    register_postrasterization_effect(3, rasterize_flag_contesting_ranges);
    register_postrasterization_effect(0, rasterize_interface_effects);
    register_postrasterization_effect(1, rasterize_console);
    register_postrasterization_effect(3, rasterize_overhead_map);
    register_postrasterization_effect(2, rasterize_ingame_fades);
    register_postrasterization_effect(1, rasterize_rankings);
    register_postrasterization_effect(-500, rasterize_keybindings);
    register_postrasterization_effect(-100, update_fps_display);
    // Priorities come out descending: 3, 3, 2, 1, 1, 0, -100, -500. Ties need not keep their
    // registration order: the two 3s do, but rasterize_console is registered before
    // rasterize_rankings and ends up after it. A stable sort would therefore fail here.
    const postrasterization_effect_proc expected[] = {rasterize_flag_contesting_ranges, rasterize_overhead_map,
        rasterize_ingame_fades, rasterize_rankings, rasterize_console, rasterize_interface_effects, update_fps_display,
        rasterize_keybindings};
    ASSERT_EQ(get_number_of_registered_post_effects(), 8);
    for (int16_t i = 0; i < 8; ++i) EXPECT_EQ(get_registered_post_effect(i)->function_pointer, expected[i]) << i;

    register_postrasterization_effect(5, effect<9>); // a ninth is logged and dropped
    EXPECT_EQ(get_number_of_registered_post_effects(), 8);
    // Priority 5 exceeds all the others, so an accepted ninth effect would have taken index 0.
    EXPECT_EQ(get_registered_post_effect(0)->function_pointer, rasterize_flag_contesting_ranges);
}

TEST_F(post_effects_fixture, every_frame_is_counted_and_only_a_view_without_the_omit_flag_runs_the_effects)
{
    register_postrasterization_effect(1, effect<1>);
    register_postrasterization_effect(2, effect<2>);
    postprocess_scene(&view, &list); // empty
    *get_frame_rate_sampler() = {};  // every bucket is new, so each frame adds one
    uint32_t before = frames_counted();
    rasterize_scene(&view, &list);
    // Registered as 1 then 2, run as 2 then 1: the higher priority goes first.
    EXPECT_EQ(effects_run, (std::vector<int>{2, 1}));
    EXPECT_EQ(frames_counted(), before + 1);
    effects_run.clear();
    view.flags = _render_view_omit_rasterization_effects_flag;
    rasterize_scene(&view, &list);
    EXPECT_TRUE(effects_run.empty());
    // The second frame still counts although its effects were skipped.
    EXPECT_EQ(frames_counted(), before + 2);
}

} // namespace
} // namespace vesk

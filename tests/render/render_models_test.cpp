// render_models_test.cpp: a model's triangles: back faces, reversal, reflective surfaces and the reflection's
// transparency.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/render.h"
#include "render/render_models.h"
#include "render/render_scene.h"
#include "support/model_fixture.h"
#include "world/geometry.h"
#include "world/models.h"

namespace vesk {
namespace {

TEST(model_reflections, opacities_multiply)
{
    // Opacity is 65535 minus transparency. Here (65535 * 32767) >> 16 = 32766, and 65535 - 32766 =
    // 32769. Two halves give (32767 * 32767) >> 16 = 16383, so 49152.
    EXPECT_EQ(reflected_model_transparency(0, 32768), 32769);
    EXPECT_EQ(reflected_model_transparency(0, 0), 1); // the product of two 16-bit opacities, truncated
    EXPECT_EQ(reflected_model_transparency(65535, 0), 65535);
    EXPECT_EQ(reflected_model_transparency(32768, 32768), 49152);
}

// Places a cube model, points a fixed view at it and collects the triangles that render_geometry
// puts into the surface list. Tests change the loaded geometry's surface flags between builds and
// compare the results. Each build starts a new scene, so whatever a test needs from earlier
// triangles beyond their number must be read before it builds again.
class model_surfaces : public test::model_fixture {
protected:
    void SetUp() override
    {
        test::model_fixture::SetUp();
        screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(load_models());
        model_index = place(test::CUBE_MODEL_TAG, {10 * 512, 10 * 512, 0});
        ASSERT_NE(model_index, NONE);
        model = get_model(model_index);
        // The const is cast away because the tests write flags and materials into the loaded
        // geometry.
        geometry = const_cast<geometry_definition *>(get_model_geometry(model));
        ASSERT_NE(geometry, nullptr);
        // Every material drawable, whatever the collections hold.
        auto *materials = const_cast<geometry_material *>(get_geometry_materials(geometry));
        for (int16_t m = 0; m < geometry->material_count; ++m) {
            materials[m].collection_index = 0;
            materials[m].color_table_index = 0;
            materials[m].bitmap_index = 0;
        }
        // Rows 0..31 with columns 0..31 in each, which takes in the cube at cell (10, 10).
        spans.assign(32, mesh_span{0, 32});
        region = {};
        region.y0 = 0;
        region.y1 = 32;
        region.spans = spans.data();
    }
    void TearDown() override
    {
        std::free(screen);
        test::model_fixture::TearDown();
    }
    // From the west of the cube, above it, looking east and down.
    view_data make_view()
    {
        view_data view = {};
        view.screen = screen;
        view.resolution_width = 640;
        view.resolution_height = 480;
        view.half_resolution_width = 320;
        view.half_resolution_height = 240;
        view.tan_half_fov = 0.6f;
        view.location.position = {10 * 512 - 1500, 10 * 512 + 256, 1200};
        view.location.yaw = 0;
        // A full turn is 65536, so 5461 below it is a pitch of 30 degrees down.
        view.location.pitch = angle(65536 - 5461);
        view_bars none = {};
        // Comes last because it works from the fields set above.
        update_view_data_with_bars(&view, &none);
        return view;
    }
    std::vector<render_model_triangle *> build(bool reflection)
    {
        new_render_scene(0);
        new_surface_list(&list);
        view = make_view();
        // Set after make_view, which replaces the whole view and would wipe the pointer.
        view.main_surface_list = &list;
        render_geometry(&view, &region, model_index, geometry, &model->location, &model->up_vector,
            &model->forward_vector, &model->scale_vector, reflection, 0);
        std::vector<render_model_triangle *> result;
        // The list links surface headers. Nothing but the model is drawn into it, so each one can
        // be taken as a model triangle.
        for (render_surface *s = list.first_surface; s; s = s->next_surface)
            result.push_back(reinterpret_cast<render_model_triangle *>(s));
        return result;
    }
    void set_surface_flags(uint16_t flags)
    {
        geometry_surface *surfaces = get_geometry_surfaces(geometry);
        // The flags are added and not cleared again, so a plain build for comparison has to come
        // first.
        for (int16_t s = 0; s < geometry->surface_count; ++s) surfaces[s].flags |= flags;
    }

    bitmap_data *screen = nullptr;
    int16_t model_index = NONE;
    model_data *model = nullptr;
    geometry_definition *geometry = nullptr;
    std::vector<mesh_span> spans;
    mesh_region region = {};
    render_surface_list list = {};
    view_data view = {};
};

TEST_F(model_surfaces, back_faces_are_culled_unless_the_surface_says_otherwise_and_then_reversed)
{
    auto front = build(false);
    ASSERT_GT(front.size(), 0u);
    // Fewer triangles than surfaces proves that some were culled.
    ASSERT_LT(front.size(), size_t(geometry->surface_count));
    geometry_surface *surfaces = get_geometry_surfaces(geometry);
    for (render_model_triangle *t : front) {
        EXPECT_EQ(t->model_index, model_index);
        EXPECT_FALSE(surfaces[t->triangle_index].flags & _geometry_surface_negative_flag);
        // Viewer depth is negative in front of the view, as in the terrain tests.
        EXPECT_LT(t->header.z, 0);
        // Interpolants swapped: render u is the geometry's second.
        EXPECT_EQ(t->corners[0].interpolants[_texture_u], surfaces[t->triangle_index].corners[0].interpolants[1]);
    }

    set_surface_flags(_geometry_surface_no_backface_cull_flag);
    auto all = build(false);
    EXPECT_GT(all.size(), front.size());
    int reversed = 0;
    for (render_model_triangle *t : all) {
        const geometry_surface &surface = surfaces[t->triangle_index];
        // The build leaves this flag on surfaces that face away, so it tells which triangles
        // should be reversed.
        if (surface.flags & _geometry_surface_negative_flag) {
            ++reversed;
            // Reversal swaps the first and third corners: corner 0 drawn is corner 2 of the
            // geometry.
            EXPECT_EQ(t->corners[0].interpolants[_texture_v], surface.corners[2].interpolants[0]);
        } else {
            EXPECT_EQ(t->corners[0].interpolants[_texture_v], surface.corners[0].interpolants[0]);
        }
    }
    // Guards against the loop passing without having met a reversed triangle.
    EXPECT_GT(reversed, 0);
}

TEST_F(model_surfaces, reflective_surfaces_join_the_media_pass_and_leave_the_reflection)
{
    auto plain = build(false);
    for (render_model_triangle *t : plain) EXPECT_FALSE(t->header.flags & _surface_media_flag);
    set_surface_flags(_geometry_surface_reflective_flag);
    auto direct = build(false);
    // The flag moves triangles to the media pass without adding or dropping one.
    ASSERT_EQ(direct.size(), plain.size());
    for (render_model_triangle *t : direct) EXPECT_TRUE(t->header.flags & _surface_media_flag);
    // With each surface marked reflective, nothing is left for the reflection to draw.
    EXPECT_TRUE(build(true).empty());
}

TEST_F(model_surfaces, under_mesh_surfaces_sort_512_farther)
{
    auto plain = build(false);
    ASSERT_FALSE(plain.empty());
    std::vector<world_distance> depths;
    // Copies the depths before the next build starts the scene over.
    for (render_model_triangle *t : plain) depths.push_back(t->header.z);
    set_surface_flags(_geometry_surface_under_mesh_flag);
    auto lowered = build(false);
    ASSERT_EQ(lowered.size(), plain.size());
    // Depths are negative, so subtracting 512 moves a triangle away: -1000 would become -1512.
    // Comparing by index relies on both builds listing the triangles in the same order.
    for (size_t i = 0; i < lowered.size(); ++i) EXPECT_EQ(lowered[i]->header.z, depths[i] - 512);
}

} // namespace
} // namespace vesk

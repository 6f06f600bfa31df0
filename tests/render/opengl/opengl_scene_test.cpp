// opengl_scene_test.cpp: the OpenGL scene's passes, walks and primitives on the recording OpenGL table.

#include "render/opengl/opengl_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "content/demo_collections.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/render.h"
#include "render/render_sort.h"
#include "render/texture_cache.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "support/collection_fixture.h"
#include "support/opengl_fake.h"
#include "support/opengl_state.h"

namespace vesk {
namespace {

// Tests add surfaces to list_ in the scene memory that SetUp opens, hand them to a rasterizer,
// then read back two things: the GL calls recorded in fake_ and the vertices left in the shared
// render vertex buffer. Nothing is drawn, so counts, call order and vertex values are what can be
// checked.
class opengl_scene : public test::collection_fixture {
protected:
    // The scene memory has to be opened before any surface is made, since add() allocates from it
    // with render_new. The recorded calls are cleared last, so a test counts only what it causes
    // itself.
    void SetUp() override
    {
        collection_fixture::SetUp();
        // The collections' shading tables follow the software screen the fixture started the shapes for.
        state_ = std::make_unique<test::scoped_opengl_drawing_state>(false);
        new_render_scene(20000);
        new_surface_list(&list_);
        view_ = {};
        view_.resolution_height = 480, view_.half_resolution_height = 240;
        view_.perspective_top = 0.75f, view_.perspective_bottom = -0.75f;
        view_.perspective_left = -1, view_.perspective_right = 1;
        view_.world_to_viewer_rotation.n[2][1] = 0;
        view_.world_to_viewer_rotation.n[2][2] = 16384;
        vertex_ = {};
        // Viewer z is negative in front of the viewer; -3000 matches the header.z that the helpers
        // give their surfaces.
        vertex_.p = {100, 200, -3000};
        fake_.calls.clear();
    }
    // Undoes SetUp in reverse. Left to its destructor, state_ would outlive the collections,
    // because members are destroyed only after TearDown has run.
    void TearDown() override
    {
        state_.reset();
        collection_fixture::TearDown();
    }
    // Allocates a record from the scene memory, clears it, marks its kind and appends it to list_.
    // The caller fills in the rest through the returned pointer, which belongs to the scene and
    // must not be freed.
    template <typename record> record *add(uint16_t type, uint16_t subtype, uint16_t flags = 0)
    {
        record *surface = render_new<record>();
        *surface = {};
        // Has to follow the clearing above, which would wipe the kind from the header.
        set_surface_kind(&surface->header, type, subtype);
        surface->header.flags = flags;
        append_surface_to_list(&list_, &surface->header);
        return surface;
    }
    // All corners share vertex_, so the triangle has no area and only per-corner data such as
    // weights can differ. In detail, bits 0-2 are the corner weights of layer 1 (bit 0 is the
    // first corner), bits 3-5 those of layer 2 and bits 6-8 those of layer 3. The texture of layer
    // 1 starts at bit 9, that of layer 2 at bit 16, and bit 30 asks for the plain pass.
    render_triangle *add_mesh_triangle(uint32_t detail = 0, uint16_t flags = 0)
    {
        render_triangle *triangle = add<render_triangle>(_surface_type_triangle, _surface_subtype_mesh_triangle, flags);
        for (render_corner &corner : triangle->corners) corner.vertex = &vertex_;
        triangle->detail = detail;
        triangle->header.z = -3000;
        return triangle;
    }
    // Makes a sprite 800 wide and 1200 high around the view axis, using bitmap 0 of a collection
    // the test has already loaded. Viewer y points up, so top is greater than bottom.
    render_rectangle *add_sprite(int16_t collection)
    {
        render_rectangle *sprite = add<render_rectangle>(_surface_type_rectangle, _surface_subtype_object_rectangle);
        sprite->bitmap_identifier = make_bitmap_identifier(collection, 0, 0, 0);
        sprite->header.z = -3000;
        sprite->viewer_rect = {-400, 600, 400, -600}; // left, top, right, bottom
        sprite->viewer_clip_top = RECTANGLE_UNCLIPPED_VIEWER_TOP;
        sprite->viewer_clip_bottom = RECTANGLE_UNCLIPPED_VIEWER_BOTTOM;
        return sprite;
    }
    // The third argument of glDrawArrays is the vertex count, so a batch of two triangles shows up
    // as 6. The counts keep the order of the calls.
    std::vector<int64_t> draw_counts() const
    {
        std::vector<int64_t> counts;
        for (const test::gl_call *call : fake_.calls_named("glDrawArrays")) counts.push_back(call->arguments[2]);
        return counts;
    }
    // Reads the shared buffer as the latest draw left it; earlier draws that used the same slots
    // can no longer be seen.
    static const rendervert_t &vertex(int i) { return get_render_verts_opengl()[i]; }

    test::opengl_fake fake_;
    std::unique_ptr<test::scoped_opengl_drawing_state> state_;
    render_surface_list list_;
    view_data view_;
    render_vertex vertex_;
};

TEST_F(opengl_scene, terrain_alone_draws_one_call_per_8192_triangles_and_no_sprite_pass)
{
    // Ten triangles over a full chunk force a second draw of 10 * 3 = 30 vertices.
    for (int i = 0; i < OPENGL_CHUNK_TRIANGLES + 10; ++i) add_mesh_triangle();
    // Sorts the surfaces into the categories, so it must run before the scene is rasterized.
    postprocess_scene(&view_, &list_);
    ASSERT_EQ(get_surface_category(_surface_category_mesh)->count, uint32_t(OPENGL_CHUNK_TRIANGLES + 10));
    rasterize_scene_opengl(&view_, &list_);
    // Colour, then the depth rebuild: each in chunks that fill the buffer.
    EXPECT_EQ(draw_counts(), (std::vector<int64_t>{NUMBER_OF_RENDER_VERTS, 30, NUMBER_OF_RENDER_VERTS, 30}));
    for (const test::gl_call *call : fake_.calls_named("glDrawArrays")) EXPECT_EQ(call->arguments[0], GL_TRIANGLES);
    EXPECT_EQ(fake_.calls_named("glColorMask").size(), 2u);
    // Colour writes go off for the depth rebuild and come back afterwards with alpha still masked.
    EXPECT_EQ(fake_.calls_named("glColorMask")[0]->arguments, (std::vector<int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(fake_.calls_named("glColorMask")[1]->arguments, (std::vector<int64_t>{1, 1, 1, 0}));
}

TEST_F(opengl_scene, without_a_depth_buffer_terrain_is_drawn_once_a_triangle_in_the_walks)
{
    gl_prefs.UseDepthTest = false;
    gl_prefs.UseShaders = false;
    // The drawing state was set up before the preferences changed, so the shader flags and the
    // state cache are set up again.
    initialize_shader_state_flags();
    reset_opengl_state_cache();
    add_mesh_triangle();
    add_mesh_triangle(0, _surface_media_flag);
    add_mesh_triangle(0, _surface_discarded_flag | _surface_media_flag); // terrain is never excluded as discarded
    add_mesh_triangle(0, _surface_discarded_flag);
    postprocess_scene(&view_, &list_);
    fake_.calls.clear();
    rasterize_scene_opengl(&view_, &list_);
    // Four triangles go in and three draws of 3 vertices come out: the walks draw triangle by
    // triangle instead of filling chunks.
    EXPECT_EQ(draw_counts(), (std::vector<int64_t>{3, 3, 3}));
    EXPECT_EQ(fake_.count("glColorMask"), 0u);
    EXPECT_EQ(fake_.count("glDepthMask"), 0u);
}

TEST_F(opengl_scene, a_sprite_grows_half_a_texel_except_where_it_is_clipped)
{
    int16_t collection = load(demo_scenery_collection());
    ASSERT_NE(collection, NONE);
    const bitmap_data *bitmap = get_bitmap(collection, 0);
    ASSERT_NE(bitmap, nullptr);
    render_rectangle *sprite = add_sprite(collection);
    // Half a texel in viewer units, by integer division. For a 64 x 64 bitmap hx = 800 / 64 / 2 =
    // 6 and hy = -1200 / 64 / 2 = -9, so the left edge moves to -406 and the top to 609. hy is
    // negative because it runs from top to bottom.
    int32_t hx = 800 / bitmap->width / 2, hy = -1200 / bitmap->height / 2;
    ASSERT_NE(hx, 0);
    ASSERT_NE(hy, 0);
    get_opengl_scene_depth_modes()->rectangle = _depth_mode_test;
    rasterize_opengl_rectangle(&view_, &sprite->header);
    ASSERT_EQ(fake_.count("glDrawArrays"), 1u);
    EXPECT_EQ(vertex(0).position[0], -400 - hx);
    EXPECT_EQ(vertex(0).position[1], 600 - hy);
    EXPECT_EQ(vertex(1).position[1], -600 + hy);
    EXPECT_EQ(vertex(2).position[0], 400 + hx);
    EXPECT_EQ(vertex(0).position[2], -3000);

    // Clipped at its top: no growth there, and v starts part-way down the bitmap.
    sprite->viewer_clip_top = 300;
    rasterize_opengl_rectangle(&view_, &sprite->header);
    EXPECT_EQ(vertex(0).position[1], 300);
    EXPECT_EQ(vertex(1).position[1], -600 + hy);
    const cached_texture_data *texture = source_tinted_texture_opengl(sprite->bitmap_identifier,
        _texture_premultiply_flag | _texture_border_flag | _texture_mipmaps_flag, 0);
    ASSERT_NE(texture, nullptr);
    // The clip at 300 cuts (600 - 300) / 1200 = 0.25 off the top, so v starts a quarter of the way
    // down; the unclipped bottom still ends at the full scale.
    EXPECT_FLOAT_EQ(vertex(0).texcoord[1], texture->v_bias + texture->v_scale * 0.25f);
    EXPECT_FLOAT_EQ(vertex(1).texcoord[1], texture->v_bias + texture->v_scale);
}

TEST_F(opengl_scene, a_transparent_sprite_carries_its_alpha_in_the_tint)
{
    int16_t collection = load(demo_scenery_collection());
    ASSERT_NE(collection, NONE);
    render_rectangle *sprite = add_sprite(collection);
    sprite->header.transparency = 0x8000;
    rasterize_opengl_rectangle(&view_, &sprite->header);
    ASSERT_EQ(fake_.count("glDrawArrays"), 1u);
    // Transparency is the complement of alpha: 0xFFFF - 0x8000 = 0x7FFF, whose high byte is 127.
    // The value has to reach both the vertex and the current tint array.
    EXPECT_EQ(vertex(0).tint_xyza[3], 127);
    EXPECT_EQ(get_current_tint_shader_opengl()[7], 127);
}

TEST_F(opengl_scene, a_sprite_border_stays_without_npo2_textures_and_clamps_with_them)
{
    int16_t collection = load(demo_scenery_collection());
    ASSERT_NE(collection, NONE);
    int32_t identifier = make_bitmap_identifier(collection, 0, 0, 0);
    struct flag_case {
        bool npo2;
        int wanted, unwanted;
    } cases[] = {
        {false, _texture_border_flag, _texture_mipmaps_flag | _texture_clamp_to_border_flag},
        {true, _texture_clamp_to_border_flag | _texture_mipmaps_flag, _texture_border_flag},
    };
    for (const flag_case &c : cases) {
        gl_prefs.UseNPO2Textures = c.npo2;
        // Both cases ask for the same flags; the preference alone decides whether the border stays
        // and the mipmaps go, or the border gives way to clamping and the mipmaps stay.
        const cached_texture_data *texture = source_tinted_texture_opengl(identifier,
            _texture_premultiply_flag | _texture_border_flag | _texture_mipmaps_flag, 0);
        ASSERT_NE(texture, nullptr) << c.npo2;
        EXPECT_EQ(texture->flags & c.wanted, c.wanted) << c.npo2;
        EXPECT_EQ(texture->flags & c.unwanted, 0) << c.npo2;
        // Without the flush the next case could be handed the texture made under the previous
        // preference.
        flush_texture_cache();
    }
}

TEST_F(opengl_scene, a_solid_rectangle_in_front_takes_a_depth_and_one_behind_none)
{
    render_filled_rectangle *solid = add<render_filled_rectangle>(_surface_type_rectangle,
        _surface_subtype_filled_rectangle);
    solid->x0 = 10, solid->x1 = 20, solid->y0 = 5, solid->y1 = 50;
    solid->clip_top = 8, solid->clip_bottom = 40;
    solid->color = {0xFF00, 0x8000, 0x1200, 0};
    solid->header.z = 100;
    // Depth testing is asked for, so its absence in the first draw comes from the rectangle lying
    // behind the viewer (z = 100), not from the mode.
    get_opengl_scene_depth_modes()->filled_rectangle = _depth_mode_test;
    set_perspective_projection_opengl(&view_, 480);
    rasterize_opengl_filled_rectangle(&view_, &solid->header);
    EXPECT_EQ(vertex(0).position[2], 0);
    EXPECT_EQ(vertex(0).position[1], 8);
    // The rectangle spans y 5 to 50 and is cut to its clip range, 8 to 40. Below, each 16-bit
    // colour channel keeps its high byte, so 0x1200 becomes 0x12.
    EXPECT_EQ(vertex(1).position[1], 40);
    EXPECT_EQ(std::vector<int>(vertex(0).tint_xyza, vertex(0).tint_xyza + 4),
        (std::vector<int>{0xFF, 0x80, 0x12, 255}));
    for (const test::gl_call *call : fake_.calls_named("glEnable")) EXPECT_NE(call->arguments[0], GL_DEPTH_TEST);

    // In front, without shaders: the orthographic depth of its sorting depth.
    gl_prefs.UseShaders = false;
    solid->header.z = -3000;
    rasterize_opengl_filled_rectangle(&view_, &solid->header);
    // For z = -3000 this is 2800.006 - 32812.574 = -30012.568, truncated to -30012.
    EXPECT_EQ(vertex(0).position[2], int32_t(-8400019.0 / -3000.0 - 32812.574));
    bool depth_test = false;
    // The calls were not cleared between the draws, but the loop above found no depth test
    // enabled, so a hit here belongs to the second draw.
    for (const test::gl_call *call : fake_.calls_named("glEnable")) depth_test |= call->arguments[0] == GL_DEPTH_TEST;
    EXPECT_TRUE(depth_test);
}

TEST_F(opengl_scene, a_detail_run_takes_its_layer_count_from_its_first_triangle)
{
    // The shader table is global, so the entry is put back at the end. The checks in between are
    // EXPECTs, which carry on after a failure, so the restore is still reached.
    shader_data saved = shaders[_shader_mesh_1];
    shaders[_shader_mesh_1].program = 77;
    // Layer 1 (texture 5) weighs the first triangle; the second also weighs layer 2 (texture 6).
    render_triangle *first = add_mesh_triangle(0b001 | 5u << 9 | 6u << 16);
    render_triangle *second = add_mesh_triangle(0b111 | 0b010 << 3 | 5u << 9 | 6u << 16);
    render_surface *run[2] = {&first->header, &second->header};
    rasterize_detail_chunk(nullptr, run, 2);
    EXPECT_EQ(get_current_program_opengl(), 77u);
    // One layer needs two texture units. The second triangle's layer 2 weight must not raise that,
    // since the first triangle has none there.
    EXPECT_EQ(get_opengl_state_cache()->shader_state_flags & _shader_state_texture_units_mask, 0b11u);
    EXPECT_EQ(draw_counts(), (std::vector<int64_t>{6}));
    // Corner weights of layer 1 in red: 1, 0, 0 for the first triangle, all for the second.
    EXPECT_EQ(vertex(0).tint_xyza[0], 255);
    EXPECT_EQ(vertex(1).tint_xyza[0], 0);
    EXPECT_EQ(vertex(3).tint_xyza[0], 255);
    EXPECT_FLOAT_EQ(vertex(0).texcoord[2], -float(vertex_.mesh_vertex.x));
    shaders[_shader_mesh_1] = saved;
}

TEST_F(opengl_scene, without_a_depth_buffer_a_detail_triangle_draws_its_plain_pass_and_weighed_layers_only)
{
    gl_prefs.UseShaders = false;
    initialize_shader_state_flags();
    reset_opengl_state_cache();
    struct walk_case {
        uint32_t detail;
        bool active;
        size_t draws;
    } cases[] = {
        {0, true, 0},                                       // no plain pass, no weights: nothing
        {0, false, 1},                                      // detail off: the colour map once
        {1u << 30, true, 1},                                // the plain pass alone
        {1u << 30 | 0b111 | 3u << 9, true, 2},              // and layer 1
        {0b100 | 0b010 << 3 | 3u << 9 | 4u << 16, true, 2}, // layers 1 and 2, no plain pass
        {0b100 | 0b000 << 3 | 0b001 << 6, true, 1},         // stops at the first layer without weights
    };
    for (const walk_case &c : cases) {
        // Triangles pile up in list_ from case to case, but the rasterizer is given only the new
        // one, so the counts stay separate.
        render_triangle *triangle = add_mesh_triangle(c.detail);
        fake_.calls.clear();
        rasterize_opengl_mesh_triangle(triangle, c.active);
        EXPECT_EQ(fake_.count("glDrawArrays"), c.draws) << std::hex << c.detail << " " << c.active;
    }
}

TEST_F(opengl_scene, two_unit_terrain_draws_plain_passes_first_then_one_batch_per_detail_texture)
{
    gl_prefs.UseShaders = false;
    initialize_shader_state_flags();
    reset_opengl_state_cache();
    render_triangle *a = add_mesh_triangle(1u << 30 | 0b111 | 2u << 9);
    render_triangle *b = add_mesh_triangle(1u << 30);
    render_triangle *c = add_mesh_triangle(0b111 | 0b111 << 3 | 1u << 9 | 2u << 16);
    render_surface *all[3] = {&a->header, &b->header, &c->header};
    fake_.calls.clear();
    // Batches follow the texture number, not the order of the triangles: c's texture 1 is drawn
    // before a's texture 2. Five triangle passes thus take three draws, and the plain colour is
    // down before the detail blends over it.
    rasterize_mesh_multipass_2tmu(nullptr, all, 3);
    // Plain a and b; texture 1: c's layer 1; texture 2: a's layer 1 and c's layer 2.
    EXPECT_EQ(draw_counts(), (std::vector<int64_t>{6, 3, 6}));
    // The detail batches blend.
    bool blending = false;
    for (const test::gl_call *call : fake_.calls_named("glEnable")) blending |= call->arguments[0] == GL_BLEND;
    EXPECT_TRUE(blending);
}

} // namespace
} // namespace vesk

// render_sort_test.cpp: the depth sort, the categories and their rules, and the runs the rasterisers are handed.

#include <gtest/gtest.h>

#include <vector>

#include "content/collection_writer.h"
#include "render/render.h"
#include "render/render_sort.h"
#include "support/collection_fixture.h"

namespace vesk {
namespace {

// Starts a new scene and an empty surface list for each test. The tests add surfaces, run
// postprocess_scene to sort them into categories, and then read the categories back.
struct sort_fixture : public ::testing::Test {
    void SetUp() override
    {
        new_render_scene(20000);
        new_surface_list(&list);
    }
    // Appends a zeroed surface with the given kind, flags and depth key, and returns its header.
    // The storage is a render_triangle whatever the type, since the sort tests work mainly through
    // the header.
    render_surface *add(uint16_t type, uint16_t subtype, int32_t precise_z, uint16_t flags = 0)
    {
        render_triangle *surface = render_new<render_triangle>();
        *surface = {};
        set_surface_kind(&surface->header, type, subtype);
        surface->header.flags = flags;
        surface->header.precise_z = precise_z;
        append_surface_to_list(&list, &surface->header);
        return &surface->header;
    }
    // Copies the category's pointers in their present order, so a later sort does not change a
    // result already taken. An empty category gives an empty vector.
    std::vector<render_surface *> category(int16_t index)
    {
        const surface_category *c = get_surface_category(index);
        return std::vector<render_surface *>(c->surfaces, c->surfaces + c->count);
    }
    view_data view = {};
    render_surface_list list;
};

// Depth keys are negative, and the smallest is the farthest. Scene surfaces are shifted left by
// 14, so a depth of 100 becomes -1638400, while the effects use plain -1 and -2 and so come after
// them all.
TEST_F(sort_fixture, farthest_first_with_equal_keys_in_list_order_and_the_effects_last)
{
    render_surface *near = add(_surface_type_rectangle, _surface_subtype_object_rectangle, -100 << 14);
    render_surface *overlay = add(_surface_type_rectangle, _surface_subtype_object_rectangle, -1);
    render_surface *far_a = add(_surface_type_rectangle, _surface_subtype_object_rectangle, -5000 << 14);
    render_surface *particle = add(_surface_type_rectangle, _surface_subtype_filled_rectangle, -2);
    render_surface *far_b = add(_surface_type_rectangle, _surface_subtype_object_rectangle, -5000 << 14);
    postprocess_scene(&view, &list);
    EXPECT_EQ(category(_surface_category_translucent_objects),
        (std::vector<render_surface *>{far_a, far_b, near, particle, overlay}));
    // The relinked list runs from the largest key down: the later of two equal keys first.
    std::vector<render_surface *> linked;
    for (render_surface *s = list.first_surface; s; s = s->next_surface) linked.push_back(s);
    EXPECT_EQ(linked, (std::vector<render_surface *>{overlay, particle, near, far_b, far_a}));
    std::vector<render_surface *> back;
    // Walking back from last_surface must give the category's order exactly, which checks the
    // previous links as well as the next ones.
    for (render_surface *s = list.last_surface; s; s = s->previous_surface) back.push_back(s);
    EXPECT_EQ(back, (std::vector<render_surface *>{far_a, far_b, near, particle, overlay}));
}

// Adds one surface at a time and checks where it lands. The cases with several possible homes fix
// the order of the rules: a discarded mesh triangle stays with the mesh, but a model triangle that
// is both discarded and media goes to the discarded ones.
TEST_F(sort_fixture, each_surface_goes_to_the_first_category_whose_rule_it_meets)
{
    struct category_case {
        uint16_t type, subtype, flags;
        int16_t category;
    } cases[] = {
        {_surface_type_triangle, _surface_subtype_mesh_triangle, _surface_media_flag, _surface_category_media},
        {_surface_type_triangle, _surface_subtype_mesh_triangle, _surface_discarded_flag, _surface_category_mesh},
        {_surface_type_triangle, _surface_subtype_model_triangle, _surface_discarded_flag | _surface_media_flag,
            _surface_category_discarded},
        {_surface_type_triangle, _surface_subtype_object_triangle, _surface_media_flag,
            _surface_category_reflective_objects},
        {_surface_type_rectangle, _surface_subtype_object_rectangle, _surface_reflection_flag,
            _surface_category_reflections},
        {_surface_type_triangle, _surface_subtype_model_triangle, 0, _surface_category_opaque_objects},
        {_surface_type_triangle, _surface_subtype_model_triangle, _surface_transparent_flag,
            _surface_category_translucent_objects},
        {_surface_type_rectangle, _surface_subtype_text_rectangle, 0, _surface_category_text_rectangles},
        {_surface_type_triangle, _surface_subtype_object_triangle, 0, _surface_category_translucent_objects},
        {_surface_type_rectangle, _surface_subtype_filled_rectangle, 0, _surface_category_translucent_objects},
    };
    for (const category_case &c : cases) {
        // A fresh list for each case, so the expected category must hold exactly this one surface.
        new_surface_list(&list);
        render_surface *surface = add(c.type, c.subtype, -100, c.flags);
        postprocess_scene(&view, &list);
        EXPECT_EQ(category(c.category), std::vector<render_surface *>{surface})
            << "subtype " << c.subtype << " flags " << c.flags;
    }
}

// With sorting on, a run ends where the key changes or where the chunk size is reached. With
// sorting off, the keys are ignored and only the size cuts the array.
TEST_F(sort_fixture, a_sorted_category_is_passed_in_runs_of_one_key_no_longer_than_the_chunk)
{
    std::vector<render_triangle *> mesh;
    for (int i = 0; i < 10000; ++i) {
        render_surface *s = add(_surface_type_triangle, _surface_subtype_mesh_triangle, -100 - i);
        // The key is the detail value above its low nine bits: 7 << 9 | 0x1FF is 4095, and 4095 >>
        // 9 is 7 again.
        reinterpret_cast<render_triangle *>(s)->detail = 7 << 9 | 0x1FF; // one key; the low bits do not count
    }
    render_surface *other = add(_surface_type_triangle, _surface_subtype_mesh_triangle, -1 << 20);
    reinterpret_cast<render_triangle *>(other)->detail = 3 << 9;
    postprocess_scene(&view, &list);
    std::vector<uint32_t> runs;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the context argument.
    auto record = [](void *context, render_surface **, uint32_t count) {
        static_cast<std::vector<uint32_t> *>(context)->push_back(count);
    };
    rasterize_surface_category(&runs, _surface_category_mesh, 8192, true, 0, record);
    // The single surface with key 3 makes the first run. The 10000 with key 7 are cut at 8192,
    // which leaves 1808.
    EXPECT_EQ(runs, (std::vector<uint32_t>{1, 8192, 1808}));
    EXPECT_TRUE(get_surface_category(_surface_category_mesh)->sorted);
    EXPECT_EQ(get_surface_category(_surface_category_mesh)->surfaces[0], other); // key 3 before key 7

    // Unsorted, or without a key: fixed pieces, or the whole array below a chunk of 1.
    runs.clear();
    rasterize_surface_category(&runs, _surface_category_mesh, 4000, false, 0, record);
    // All 10001 surfaces in pieces of 4000 leave 2001 for the last. The first piece now holds both
    // keys, as no key is looked at.
    EXPECT_EQ(runs, (std::vector<uint32_t>{4000, 4000, 2001}));
    runs.clear();
    rasterize_surface_category(&runs, _surface_category_mesh, -1, false, 0, record);
    EXPECT_EQ(runs, std::vector<uint32_t>{10001});
}

// The key sort has to be stable: translucent or not, surfaces with equal keys must keep the depth
// order that postprocess_scene gave them.
TEST_F(sort_fixture, sorting_by_key_keeps_the_back_to_front_order_of_equal_keys)
{
    std::vector<render_surface *> expected_first, expected_second;
    for (int i = 0; i < 6; ++i) {
        // Depths rise from -1000 to -995, so the surfaces are already back to front. Odd ones get
        // collection 1 and even ones 9, so the sorted order must be 1, 3, 5 and then 0, 2, 4.
        render_surface *s = add(_surface_type_triangle, _surface_subtype_model_triangle, -1000 + i);
        reinterpret_cast<render_model_triangle *>(s)->bitmap_identifier = make_bitmap_identifier(i % 2 ? 1 : 9, 0, 0,
            0);
        (i % 2 ? expected_first : expected_second).push_back(s);
    }
    // Reflections have no key: sort asked for or not, they come in pieces unsorted.
    render_surface *reflected = add(_surface_type_rectangle, _surface_subtype_object_rectangle, -5,
        _surface_reflection_flag);
    postprocess_scene(&view, &list);
    // Works on the arrays filled by postprocess_scene, so it has to come after that call.
    sort_surface_category(_surface_category_opaque_objects, 0);
    std::vector<render_surface *> expected = expected_first;
    expected.insert(expected.end(), expected_second.begin(), expected_second.end());
    EXPECT_EQ(category(_surface_category_opaque_objects), expected);
    std::vector<uint32_t> runs;
    rasterize_surface_category(&runs, _surface_category_reflections, 8, true, 0,
        [](void *context, render_surface **, uint32_t count) {
            static_cast<std::vector<uint32_t> *>(context)->push_back(count);
        });
    EXPECT_EQ(runs, std::vector<uint32_t>{1});
    EXPECT_EQ(category(_surface_category_reflections), std::vector<render_surface *>{reflected});
}

// With no surfaces, every category must be reset to a count of 0 and a null array, so nothing from
// an earlier scene can be drawn. The names do not depend on the contents.
TEST_F(sort_fixture, an_empty_list_leaves_every_category_empty)
{
    postprocess_scene(&view, &list);
    for (int16_t c = 0; c < NUMBER_OF_SURFACE_CATEGORIES; ++c) {
        EXPECT_EQ(get_surface_category(c)->count, 0u);
        EXPECT_EQ(get_surface_category(c)->surfaces, nullptr);
    }
    EXPECT_STREQ(get_surface_category(_surface_category_discarded)->name, "Discarded Surfaces");
}

class sort_textures : public test::collection_fixture {};

// Draws the line between opaque and translucent models from the bitmap's flag alone. Two triangles
// are alike except for their bitmap, and the two bitmaps start from the same pixels.
TEST_F(sort_textures, a_model_triangle_with_a_transparent_texture_goes_translucent_and_keeps_the_flag)
{
    content_collection collection;
    collection.colors = {{0, 0, 0, 0}, {0xFFFF, 0, 0, 0}};
    content_bitmap opaque = {4, 4, 0, 8, _8bit_encoding, std::vector<byte>(16, 1)};
    collection.bitmaps.push_back({"opaque", opaque});
    collection.bitmaps.push_back({"transparent", opaque});
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);
    ASSERT_NE(get_bitmap(index, 1), nullptr);
    // The loader keeps 1-bit transparency for the hardware formats; the sort reads only the flag.
    get_bitmap(index, 1)->flags |= _1bit_transparency_encoded_flag;

    new_render_scene(0);
    render_surface_list list;
    new_surface_list(&list);
    view_data view = {};
    render_model_triangle *triangles[2];
    // Both triangles get the same depth and no flags, so the bitmap index is the one thing that
    // can send them to different categories.
    for (int i = 0; i < 2; ++i) {
        render_model_triangle *t = render_new<render_model_triangle>();
        *t = {};
        set_surface_kind(&t->header, _surface_type_triangle, _surface_subtype_model_triangle);
        t->collection_index = uint32_t(index);
        t->bitmap_index = uint32_t(i);
        t->header.precise_z = -100;
        append_surface_to_list(&list, &t->header);
        triangles[i] = t;
    }
    postprocess_scene(&view, &list);
    const surface_category *opaque_objects = get_surface_category(_surface_category_opaque_objects);
    const surface_category *translucent = get_surface_category(_surface_category_translucent_objects);
    ASSERT_EQ(opaque_objects->count, 1u);
    EXPECT_EQ(opaque_objects->surfaces[0], &triangles[0]->header);
    ASSERT_EQ(translucent->count, 1u);
    EXPECT_EQ(translucent->surfaces[0], &triangles[1]->header);
    // The triangle was added without this flag, so postprocess_scene must have written it to the
    // surface, where later stages can read it without looking up the bitmap.
    EXPECT_TRUE(triangles[1]->header.flags & _surface_transparent_flag);
    EXPECT_FALSE(triangles[0]->header.flags & _surface_transparent_flag);
}

} // namespace
} // namespace vesk

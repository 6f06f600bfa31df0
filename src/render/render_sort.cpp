// render_sort.cpp: the frame's depth sort and its eight surface categories, and the iterator the rasterisers draw
// them with.

#include "render/render_sort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/radix_sorting.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

// The keys are the words after a triangle's corners, read at this build's offsets.
surface_category surface_categories[NUMBER_OF_SURFACE_CATEGORIES] = {
    {"Media", int32_t(offsetof(render_triangle, detail)), 0x3FFFFE00, false, nullptr, 0},
    {"Mesh", int32_t(offsetof(render_triangle, detail)), 0x3FFFFE00, false, nullptr, 0},
    {"Reflective Objects", int32_t(offsetof(render_triangle, bitmap_identifier)), 0xFFFFFFFF, false, nullptr, 0},
    {"Opaque Objects", int32_t(offsetof(render_triangle, bitmap_identifier)), 0xFFFFFFFF, false, nullptr, 0},
    {"Reflections", -1, 0, false, nullptr, 0},
    {"Text Rectangles", -1, 0, false, nullptr, 0},
    {"Translucent Objects", -1, 0, false, nullptr, 0},
    {"Discarded Surfaces", -1, 0, false, nullptr, 0},
};

// A bitmap that carries even one of these flags counts as transparent.
constexpr uint16_t TEXTURE_TRANSPARENCY_FLAGS = _bitmap_color_key_transparency_flag | _1bit_transparency_encoded_flag
    | _4bit_transparency_encoded_flag;

// Reads the record as a render_triangle, so it must only be given triangle surfaces;
// categorize_surface checks the subtype before calling it. A missing bitmap counts as having no
// transparency.
bool texture_has_transparency(const render_surface *surface)
{
    const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surface);
    const bitmap_data *bitmap = get_bitmap(int16_t(triangle->collection_index), int16_t(triangle->bitmap_index));
    return bitmap && (bitmap->flags & TEXTURE_TRANSPARENCY_FLAGS);
}

// The first matching test wins, so the order of the tests is part of the result. Mesh triangles
// are settled before the discarded flag is looked at, and therefore land in media or mesh even
// when that flag is set.
int16_t categorize_surface(render_surface *surface)
{
    if (surface->subtype == _surface_subtype_mesh_triangle)
        return (surface->flags & _surface_media_flag) ? _surface_category_media : _surface_category_mesh;
    if (surface->flags & _surface_discarded_flag) return _surface_category_discarded;
    if (surface->flags & _surface_media_flag) {
        vassert(surface->type == _surface_type_triangle, "media surfaces must be triangles");
        return _surface_category_reflective_objects;
    }
    if (surface->flags & _surface_reflection_flag) return _surface_category_reflections;
    bool textured_triangle = surface->subtype == _surface_subtype_model_triangle
        || surface->subtype == _surface_subtype_object_triangle;
    // The finding is stored in the surface's own flags, so categorizing has a side effect that
    // stays with the surface after this pass. Surfaces already flagged skip the bitmap lookup.
    if (textured_triangle && !(surface->flags & _surface_transparent_flag) && texture_has_transparency(surface))
        surface->flags |= _surface_transparent_flag;
    // Only model triangles can become opaque objects. An object triangle without transparency
    // falls through to the translucent category at the end.
    if (surface->subtype == _surface_subtype_model_triangle && !(surface->flags & _surface_transparent_flag))
        return _surface_category_opaque_objects;
    if (surface->subtype == _surface_subtype_text_rectangle) return _surface_category_text_rectangles;
    return _surface_category_translucent_objects;
}

uint32_t surface_key(const render_surface *surface, int32_t offset)
{
    uint32_t key;
    std::memcpy(&key, reinterpret_cast<const byte *>(surface) + offset, sizeof(key));
    return key;
}

// The sorted flag does not remember the mask, so the first sort after postprocess_scene fixes the
// order and later calls return at once, whatever mask they bring.
void sort_category_by_key(surface_category *category, uint32_t mask)
{
    if (category->sorted || category->count <= 1) return;
    auto *scratch = static_cast<uint32_t *>(
        render_temporary(int32_t(radix_pointer_sort_temp_words(category->count) * sizeof(uint32_t))));
    radix_sort_struct_pointers2(reinterpret_cast<void **>(category->surfaces), scratch, category->count,
        uint32_t(category->sort_offset), mask, true);
    category->sorted = true;
}

} // namespace

// The entry points into the shared table that postprocess_scene refills, so its surfaces and count
// describe the latest scene only. An index out of range gives null.
const surface_category *get_surface_category(int16_t index)
{
    return index >= 0 && index < NUMBER_OF_SURFACE_CATEGORIES ? &surface_categories[index] : nullptr;
}

void postprocess_scene(view_data *, render_surface_list *surfaces)
{
    // Clearing comes before the early return, so a frame without surfaces leaves empty categories
    // instead of pointers to the previous frame's array.
    for (surface_category &category : surface_categories) {
        category.count = 0;
        category.sorted = false;
        category.surfaces = nullptr;
    }
    uint32_t count = uint32_t(surfaces->surface_count);
    if (!count || !surfaces->first_surface) return;

    // 2. The pointer array stays in the pool for the rasterisers; the keys and the sort's buffers are scratch.
    render_surface **list = render_new<render_surface *>(int32_t(count));
    // One block holds three arrays: 100 surfaces take 301 words, with keys at 0, temp0 at 100 and
    // temp1 at 200, which gets the extra word.
    auto *keys = static_cast<uint32_t *>(render_temporary(int32_t((3 * count + 1) * sizeof(uint32_t))));
    uint32_t *temp0 = keys + count, *temp1 = temp0 + count;
    uint32_t n = 0;
    // The bound on n keeps the writes inside both arrays if the list is longer than surface_count;
    // if it is shorter, count is trimmed to n afterwards.
    for (render_surface *surface = surfaces->first_surface; surface && n < count; surface = surface->next_surface) {
        list[n] = surface;
        // The cast makes negative depths large: -1000 becomes 4294966296 and -1 becomes
        // 4294967295, so the farther one sorts first. Depths of zero or more sort ahead of both.
        keys[n] = uint32_t(surface->precise_z);
        ++n;
    }
    count = n;

    // 3. Ascending unsigned keys, ties in list order: in-front depths are negative, so farthest first.
    const uint32_t *order = fastradix(keys, temp0, temp1, count, MAXIMUM_RADIX_PASSES, radix_mode_indices);

    // 4. Relinked from the largest key down; walking back from the last surface is ascending order.
    render_surface *next = nullptr;
    // Each surface is put in front of the one before it, so ascending A, B, C is linked as C, B,
    // A. The loop runs at least once, which is why next and order[0] can be used below without a
    // check.
    for (uint32_t i = 0; i < count; ++i) {
        render_surface *surface = list[order[i]];
        surface->next_surface = next;
        if (next) next->previous_surface = surface;
        next = surface;
    }
    surfaces->first_surface = next;
    next->previous_surface = nullptr;
    surfaces->last_surface = list[order[0]];

    // 5. Each surface's category, in ascending key order; the keys are done with, so their bytes hold them.
    uint32_t category_counts[NUMBER_OF_SURFACE_CATEGORIES] = {};
    // One byte per surface fits easily in the key words. The loop still reads order while it
    // writes here, so order must not lie in the keys array.
    byte *categories = reinterpret_cast<byte *>(keys);
    for (uint32_t i = 0; i < count; ++i) {
        int16_t category = categorize_surface(list[order[i]]);
        categories[i] = byte(category);
        category_counts[category]++;
    }

    // 6. Each category's slice of the pointer array, filled back to front from the relinked list.
    uint32_t fill[NUMBER_OF_SURFACE_CATEGORIES];
    // A running sum places the slices: counts of 2, 5, 0 and 3 start at 0, 2, 7 and 7. An empty
    // category still gets a pointer, so its count is what tells that it has no surfaces.
    uint32_t start = 0;
    for (int16_t c = 0; c < NUMBER_OF_SURFACE_CATEGORIES; ++c) {
        surface_categories[c].surfaces = list + start;
        surface_categories[c].count = category_counts[c];
        fill[c] = start;
        start += category_counts[c];
    }
    // The pointer array is overwritten in place here, so the surfaces have to come from the links
    // rather than from list[order[i]]. The walk visits them in the order in which categories was
    // filled, which leaves each slice in ascending key order.
    uint32_t i = 0;
    for (render_surface *surface = surfaces->last_surface; surface && i < count; surface = surface->previous_surface)
        list[fill[categories[i++]]++] = surface;
}

void rasterize_surface_category(void *context, int16_t category_index, int32_t max_chunk_size, boolean sort,
    uint32_t user_mask, rasterize_surfaces_proc rasterize)
{
    surface_category *category = &surface_categories[category_index];
    // An empty category is an assertion failure and never reaches the callback, so callers should
    // check the count first.
    if (!vesk_assert_true(category->count > 0)) return;
    if (sort && category->sort_offset >= 0) {
        sort_category_by_key(category, category->sort_mask);
        // user_mask only changes where runs are split; the sort above uses the category's own
        // mask. Under 0x3FFFFE00, for example, keys 0x200 and 0x3FF both reduce to 0x200 and share
        // a run.
        uint32_t mask = user_mask ? user_mask : category->sort_mask;
        uint32_t first = 0;
        while (first < category->count) {
            uint32_t key = surface_key(category->surfaces[first], category->sort_offset) & mask;
            uint32_t end = first + 1;
            // A run ends at a new key or at the size limit: ten surfaces with one key and a limit
            // of 4 give calls of 4, 4 and 2.
            while (end < category->count && (max_chunk_size < 1 || end - first < uint32_t(max_chunk_size))
                && (surface_key(category->surfaces[end], category->sort_offset) & mask) == key)
                ++end;
            rasterize(context, category->surfaces + first, end - first);
            first = end;
        }
        return;
    }
    if (max_chunk_size < 1) {
        rasterize(context, category->surfaces, category->count);
        return;
    }
    for (uint32_t first = 0; first < category->count; first += uint32_t(max_chunk_size))
        rasterize(context, category->surfaces + first, std::min(category->count - first, uint32_t(max_chunk_size)));
}

// Lets a caller choose the sorting mask. It has to run before a sorted rasterize_surface_category
// call in the same frame, since a category already sorted is left as it is.
void sort_surface_category(int16_t category_index, uint32_t user_mask)
{
    surface_category *category = &surface_categories[category_index];
    if (!vassert_true(category->sort_offset >= 0, "category->sort_offset>=0")) return;
    sort_category_by_key(category, user_mask ? user_mask : category->sort_mask);
}

} // namespace vesk

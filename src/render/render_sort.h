// render_sort.h: the frame's depth sort and its eight surface categories, and the iterator the rasterisers draw
// them with.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "render/render.h"

namespace vesk {

enum : int16_t {
    _surface_category_media,
    _surface_category_mesh,
    _surface_category_reflective_objects,
    _surface_category_opaque_objects,
    _surface_category_reflections,
    _surface_category_text_rectangles,
    _surface_category_translucent_objects,
    _surface_category_discarded,
    NUMBER_OF_SURFACE_CATEGORIES
};

struct surface_category {
    const char *name;
    int32_t sort_offset; // of the 32-bit key in the record; -1: no key
    uint32_t sort_mask;
    boolean sorted; // by key, this frame
    render_surface **surfaces;
    uint32_t count;
};

const surface_category *get_surface_category(int16_t index);

void postprocess_scene(view_data *view, render_surface_list *surfaces);

using rasterize_surfaces_proc = void (*)(void *context, render_surface **surfaces, uint32_t count);
// Runs of the category in array order: with sort and a key, runs of one masked key (user_mask, else the category's
// mask) of at most max_chunk_size; otherwise pieces of max_chunk_size, or the whole array below 1.
void rasterize_surface_category(void *context, int16_t category_index, int32_t max_chunk_size, boolean sort,
    uint32_t user_mask, rasterize_surfaces_proc rasterize);
void sort_surface_category(int16_t category_index, uint32_t user_mask);

} // namespace vesk

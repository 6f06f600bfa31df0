// object_scene.h: the objects of one camera view as surfaces, without drawing them: a 640 x 480 view at a place and
// heading, built into a fresh surface list, and the surfaces of one kind taken from that list.
#pragma once

#include <cstdlib>
#include <vector>

#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"

namespace vesk::test {

// A 640 x 480 screen, a region over the whole of a 32 x 32-cell map and the volatile maps mode, for the scenes'
// fixtures; end gives back the mode.
struct object_scene_setting {
    bitmap_data *screen = nullptr;
    std::vector<mesh_span> spans;
    mesh_region region = {};
    int16_t saved_mode = 0;

    bool start()
    {
        screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        spans.assign(33, mesh_span{0, 32});
        region = {};
        region.y1 = 32;
        region.spans = spans.data();
        saved_mode = global_maps_mode;
        global_maps_mode = _maps_mode_volatile;
        initialize_local_sprites_for_new_map();
        return screen != nullptr;
    }
    void end()
    {
        global_maps_mode = saved_mode;
        std::free(screen);
        screen = nullptr;
    }
};

// Builds the objects of the region seen from the location into the list.
inline view_data build_object_scene(bitmap_data *screen, uint32_t flags, const world_location3d &location,
    mesh_region *region, render_surface_list *list)
{
    view_data view = {};
    view.screen = screen;
    view.flags = flags;
    view.resolution_width = 640;
    view.resolution_height = 480;
    view.half_resolution_width = 320;
    view.half_resolution_height = 240;
    view.tan_half_fov = 0.5f;
    view.location = location;
    view.tick_count = 1;
    view_bars none = {};
    update_view_data_with_bars(&view, &none);
    new_render_scene(0);
    new_surface_list(list);
    view.main_surface_list = list;
    build_objects_surface_list(&view, region);
    return view;
}

// The list's surfaces of one subtype, in list order.
template <typename surface_type>
std::vector<surface_type *> surfaces_of(const render_surface_list &list, uint16_t subtype)
{
    std::vector<surface_type *> result;
    for (render_surface *s = list.first_surface; s; s = s->next_surface) {
        if (s->subtype == subtype) result.push_back(reinterpret_cast<surface_type *>(s));
    }
    return result;
}

inline int count_overlays(const render_map_overlay *overlay)
{
    int count = 0;
    for (; overlay; overlay = overlay->next_map_overlay) ++count;
    return count;
}

} // namespace vesk::test

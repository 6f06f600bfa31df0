// terrain_fixture.h: the scene's volatile terrain maps swapped for a test's own for the life of an object.
#pragma once

#include "render/render_scene.h"

namespace vesk::test {

class scoped_volatile_maps {
public:
    scoped_volatile_maps(byte *color_map, byte *shadow_map)
        : saved_color_(volatile_color_map), saved_shadow_(volatile_shadow_map)
    {
        volatile_color_map = color_map;
        volatile_shadow_map = shadow_map;
    }
    ~scoped_volatile_maps()
    {
        volatile_color_map = saved_color_;
        volatile_shadow_map = saved_shadow_;
    }
    scoped_volatile_maps(const scoped_volatile_maps &) = delete;
    scoped_volatile_maps &operator=(const scoped_volatile_maps &) = delete;

private:
    byte *saved_color_;
    byte *saved_shadow_;
};

} // namespace vesk::test

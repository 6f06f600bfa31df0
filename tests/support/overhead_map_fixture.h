// overhead_map_fixture.h: the overhead map set up on a small map of 2 x 2 submeshes whose overhead collection holds
// a picture of the test's own, at a screen of the test's encoding, with actions to drive it and frames drawn into a
// 640 x 480 screen.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "content/collection_writer.h"
#include "content/string_list_writer.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/overhead_map.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "shell/screen.h"
#include "support/console_map_fixture.h"
#include "support/players_fixture.h"
#include "support/screen_fixture.h"

namespace vesk::test {

inline constexpr tag OVERHEAD_TAG = make_tag("ovm0");

// A picture of the given size: index 1 + (x + y) % 8 everywhere, over a palette of grey steps (entries 1..8 used,
// the rest unused).
inline content_collection overhead_collection(int16_t width, int16_t height, int16_t flags = 0, bool run_length = false)
{
    content_collection collection;
    for (int i = 0; i < 256; i++)
        collection.colors.push_back({uint16_t(i * 257), uint16_t(i * 257), uint16_t(i * 257), 0});
    std::vector<byte> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels[size_t(y) * size_t(width) + size_t(x)] = byte(1 + (x + y) % 8);
    collection.bitmaps.push_back({"overhead", {width, height, flags, 8, _8bit_encoding, pixels}, run_length});
    collection.instances.push_back({});
    collection.instances[0].bitmap_index = 0;
    content_sequence sequence;
    sequence.name = "overhead";
    sequence.frames.push_back({NONE, {0}});
    collection.sequences.push_back(sequence);
    return collection;
}

class overhead_map_fixture_base : public console_map_fixture {
protected:
    void SetUp() override
    {
        console_map_fixture::SetUp();
        saved_preferences = game_preferences;
        active_screen.width = 1024;
        active_screen.height = 768;
        active_screen.encoding = _32bit_encoding;
        active_screen.bit_depth = 32;
        active_screen.rasterizer_code = _rasterizer_software;
    }
    void TearDown() override
    {
        dispose_overhead_map_from_old_game();
        game_preferences = saved_preferences;
        console_map_fixture::TearDown();
    }

    // The screen the map is set up for and drawn into; before start_overhead.
    void use_screen(int16_t bit_depth, int16_t encoding)
    {
        active_screen.encoding = encoding;
        active_screen.bit_depth = bit_depth;
    }
    // A map of 2 x 2 submeshes whose overhead collection holds the picture; the overhead map set up for it.
    void start_overhead(const content_collection &collection, uint32_t header_flags = 0)
    {
        content_map map = flat_map(2, 2);
        add_team_palette_entries(&map, 2);
        map.header.overhead_map_collection_tag = OVERHEAD_TAG;
        map.header.flags = header_flags;
        std::vector<content_tag> extra = {make_collection_tag(OVERHEAD_TAG, "overhead", collection),
            make_string_list_tag(make_tag("inom"), "overhead popup", {"Overhead Map", "Friend and Foe", "Teams"})};
        for (content_tag &tag : map_start_interface_tags()) extra.push_back(std::move(tag));
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, std::move(extra)));
        players.emplace();
        players->build({joining_player(1, 0), joining_player(2, 1)}, 0);
        dispose_console_from_old_map();
        set_local_time(1000);
        initialize_console_for_new_map();
        reset_error_state();
        initialize_overhead_map_for_new_game();
    }

    action_data action(std::initializer_list<int16_t> bits, point2d pointer = {0, 0}, int32_t time_delta = 0)
    {
        action_data a = {};
        a.pointer = pointer;
        a.time_delta = time_delta;
        a.ascii_code = a.key_code = NONE;
        for (int16_t bit : bits) a.flags[bit / 32] |= 1u << (bit % 32);
        return a;
    }
    // Shows the map and runs its fade to the end, then draws one frame into a 640 x 480 screen.
    view_data shown()
    {
        set_overhead_map_visibility(true);
        for (int i = 0; i < 15; i++) {
            action_data a = action({}, {0, 0}, 1);
            action_for_overhead_map(&a);
        }
        if (!screen) screen.reset(new_bitmap(640, 480, 0, active_screen.encoding, 0));
        zero_bitmap_pixels(screen.get());
        view_data view = whole_view(screen.get());
        view.region = region;
        rasterize_overhead_map(&view);
        return view;
    }
    uint32_t pixel(int x, int y) const { return load32(screen->row_addresses[y] + x * 4); }
    void draw_again()
    {
        zero_bitmap_pixels(screen.get());
        view_data view = whole_view(screen.get());
        rasterize_overhead_map(&view);
    }
    void tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; i++) {
            action_data a = action({}, {0, 0}, 1);
            action_for_overhead_map(&a);
        }
    }
    // The map's top-left on the 640 x 480 screen for a 64-pixel picture.
    static constexpr int LEFT = 640 - 5 - 64, TOP = 5;

    // The camera's ground the frames draw, when a test gives one.
    mesh_region *region = nullptr;
    game_preferences_data saved_preferences;
    kept_screen screen_state;
};

} // namespace vesk::test

// selection_fixture.h: the selection's state machine over a hand-built frame: units of two teams on a flat map, a
// frame whose ground covers the screen at four world units a pixel, and actions fed to update_selection.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <vector>

#include "interface/interface.h"
#include "interface/selection.h"
#include "interface/selection_orders.h"
#include "interface/selection_private.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "shell/input_definitions.h"
#include "support/orders_fixture.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monster_creation.h"
#include "world/objects.h"
#include "world/pick.h"

namespace vesk::test {


// The frame's ground: one mesh triangle over the whole screen, four world units a pixel from ORIGIN.
inline constexpr world_distance ORIGIN = 4096;
inline constexpr world_distance WORLD_PER_PIXEL = 4;

inline point2d screen_of(world_point2d p)
{
    return {int16_t((p.x - ORIGIN) / WORLD_PER_PIXEL), int16_t((p.y - ORIGIN) / WORLD_PER_PIXEL)};
}
inline world_point2d world_of(point2d p)
{
    return {ORIGIN + p.x * WORLD_PER_PIXEL, ORIGIN + p.y * WORLD_PER_PIXEL};
}

struct command_bytes {
    int8_t verb;
    std::vector<byte> body;
    bool operator==(const command_bytes &) const = default;
};
inline void PrintTo(const command_bytes &command, std::ostream *out)
{
    *out << "verb " << int(command.verb) << ":";
    for (byte b : command.body) *out << " " << std::hex << int(b) << std::dec;
}

class selection_fixture : public orders_fixture {
protected:
    void SetUp() override
    {
        orders_fixture::SetUp();
        register_monster_died_proc(remove_monster_index_from_all_selections);
        // The default mouse and key settings, as a fresh game folder has them.
        initialize_input_definition();
        saved_mouse = *get_mouse_controls();
        saved_input = *get_input_definition();
        view = {};
        view.screen_width = 640;
        view.screen_height = 480;
        view.xk = 320;
        view.yk = 240;
        // Straight down from 1280 high: four world units a pixel, the screen's corner at ORIGIN.
        view.fworld_to_screen = 320.0f;
        view.location.position = {ORIGIN + 320 * WORLD_PER_PIXEL, ORIGIN + 240 * WORLD_PER_PIXEL, 1280};
        view.world_to_viewer_rotation.n[0][0] = 16384;
        view.world_to_viewer_rotation.n[1][1] = -16384;
        view.world_to_viewer_rotation.n[2][2] = 16384;
        list = {};
        set_selection_pick_frame_for_tests(&view, &list);
        set_selection_clock_for_tests(1000);
    }
    void TearDown() override
    {
        set_selection_pick_frame_for_tests(nullptr, nullptr);
        set_selection_clock_for_tests(NONE);
        *get_mouse_controls() = saved_mouse;
        *get_input_definition() = saved_input;
        dispose_selection_from_old_map();
        // The orders' markers are local sprites, which a later test with no map would draw.
        initialize_local_sprites_for_new_map();
        orders_fixture::TearDown();
    }

    // The sides placed (by world points), the selection started for the map and the frame built over them.
    void start(std::vector<world_point2d> team0, std::vector<world_point2d> team1 = {},
        monster_definition kind = plain_kind(), int32_t version = GAMEPLAY_VERSION_180,
        std::vector<content_tag> extra = {})
    {
        ASSERT_TRUE(start_kind(kind, team0, team1, version, std::move(extra)));
        dispose_selection_from_old_map();
        initialize_selection_for_new_map();
        build_frame();
        drain();
    }
    void append(render_surface *surface) { append_surface_to_list(&list, surface); }
    // Every unit's sprite (a 12-pixel square round its screen point), the other objects' (squares of their own
    // size), then the ground.
    void build_frame(std::vector<int16_t> objects = {}, int16_t object_size = 12)
    {
        list = {};
        rectangles.clear();
        triangles.clear();
        vertices.clear();
        for (int16_t slot : units) add_sprite(body_of(slot)->owner_index == slot ? unit(slot)->object_index : NONE);
        for (int16_t object : objects) add_sprite(object, object_size);
        render_model_triangle &t = triangles.emplace_back();
        t = {};
        set_surface_kind(&t.header, _surface_type_triangle, _surface_subtype_mesh_triangle);
        const point2d corners[3] = {{0, 0}, {1280, 0}, {0, 1280}};
        const int16_t cells = 1280 * WORLD_PER_PIXEL / WORLD_ONE;
        const point2d mesh[3] = {{ORIGIN / WORLD_ONE, ORIGIN / WORLD_ONE},
            {int16_t(ORIGIN / WORLD_ONE + cells), ORIGIN / WORLD_ONE},
            {ORIGIN / WORLD_ONE, int16_t(ORIGIN / WORLD_ONE + cells)}};
        for (int i = 0; i < 3; ++i) {
            render_vertex &v = vertices.emplace_back();
            v = {};
            v.screen = corners[i];
            v.mesh_vertex = mesh[i];
            v.p = {corners[i].x, corners[i].y, -1000};
            t.corners[i].vertex = &v;
        }
        append(&t.header);
    }
    void add_sprite(int16_t object_index, int16_t size = 12)
    {
        if (object_index == NONE) return;
        const world_point3d &p = get_object_data(object_index)->location.position;
        point2d s = screen_of({p.x, p.y});
        render_rectangle &r = rectangles.emplace_back();
        r = {};
        set_surface_kind(&r.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
        r.x0 = int16_t(s.x - size / 2);
        r.y0 = int16_t(s.y - size / 2);
        r.x1 = int16_t(s.x + size / 2);
        r.y1 = int16_t(s.y + size / 2);
        r.object_index = object_index;
        append(&r.header);
    }

    // One action at the pointer with the bits given, at the fixture's clock (which then moves on a tick).
    void act(point2d pointer, std::vector<int16_t> bits)
    {
        action_data action = {};
        action.time = time;
        action.time_delta = 1;
        action.pointer = pointer;
        action.ascii_code = NONE;
        action.key_code = NONE;
        for (int16_t bit : bits) action.flags[bit / 32] |= 1u << (bit % 32);
        update_selection(&action);
        time += 1;
    }
    void click(point2d p, std::vector<int16_t> modifiers = {})
    {
        std::vector<int16_t> press = modifiers;
        press.push_back(_left_mouse_click_bit);
        press.push_back(_left_mouse_down_bit);
        act(p, press);
        act(p, modifiers);
    }
    // A press at from, held over the points (one action each), released at the last.
    void drag(point2d from, std::vector<point2d> through, std::vector<int16_t> modifiers = {},
        int16_t button = _left_mouse_down_bit)
    {
        std::vector<int16_t> press = modifiers;
        press.push_back(button == _left_mouse_down_bit ? _left_mouse_click_bit : _right_mouse_click_bit);
        press.push_back(button);
        act(from, press);
        std::vector<int16_t> hold = modifiers;
        hold.push_back(button);
        for (point2d p : through) act(p, hold);
        act(through.empty() ? from : through.back(), {});
    }

    std::vector<int16_t> selected() const
    {
        std::vector<int16_t> out;
        for (int16_t i = 0; i < get_current_selection_count(); ++i) out.push_back(get_current_selection_index(i));
        return out;
    }
    static command_bytes bytes_of(const command_header *command)
    {
        const byte *b = reinterpret_cast<const byte *>(command);
        return {command->verb, std::vector<byte>(b + sizeof(command_header), b + command->size)};
    }
    // The commands on the outgoing queue, taken off it.
    std::vector<command_bytes> drain()
    {
        std::vector<command_bytes> out;
        for (int i = 0; i < 64; ++i) {
            command_header *command = dequeue_outgoing_command();
            if (!command) break;
            out.push_back(bytes_of(command));
        }
        return out;
    }
    static command_bytes movement(command_movement_data data, std::vector<int16_t> slots,
        std::vector<world_point2d> waypoints)
    {
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        return bytes_of(build_movement_command(buffer, &data, int16_t(slots.size()), slots.data(),
            int16_t(waypoints.size()), waypoints.data()));
    }
    // A drained command decoded again; its bytes live in buffer.
    static bool decode(const command_bytes &bytes, byte *buffer, decoded_command *decoded)
    {
        command_header *header = reinterpret_cast<command_header *>(buffer);
        header->size = int16_t(sizeof(command_header) + bytes.body.size());
        header->verb = bytes.verb;
        header->player_index = 0;
        header->time = 0;
        std::memcpy(buffer + sizeof(command_header), bytes.body.data(), bytes.body.size());
        return decode_monster_command(header, decoded);
    }
    std::vector<int16_t> team0() const { return {units.begin(), units.begin() + team0_count}; }

    mouse_control_data saved_mouse;
    input_definition saved_input;
    view_data view;
    render_surface_list list;
    std::deque<render_rectangle> rectangles;
    std::deque<render_model_triangle> triangles;
    std::deque<render_vertex> vertices;
    int32_t time = 100;
    size_t team0_count = 0;
};

// Three of ours in a row 200 apart (pixels 50 apart) and an enemy further off.
inline std::vector<world_point2d> our_row()
{
    return {world_of({100, 100}), world_of({150, 100}), world_of({200, 100})};
}
inline std::vector<world_point2d> enemy_far()
{
    return {world_of({400, 300})};
}

} // namespace vesk::test

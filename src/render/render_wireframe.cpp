// render_wireframe.cpp: lines drawn in world space over the finished frame: flag ranges and the debugging outlines.

#include "render/render_wireframe.h"

#include <algorithm>

#include "foundation/datum_arrays.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/render_scene.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/pick.h"

namespace vesk {

// Draws lines over a finished frame by projecting world points through the view and handing screen
// points to a 2D line routine. Contesting ranges take two steps: one pass over the visible mesh
// region stores flag object indexes in shared state, and a later pass looks those objects up again
// and draws a terrain-hugging circle around each. The debugging outlines instead walk the surface
// list kept from the last render and reuse the screen positions already stored in its triangles.
// Boxes and circles are both built from single world lines, so the rejection tests for those lines
// apply to them too.
const rgb_color wireframe_color = {0xFFFF, 0, 0, 0};
const rgb_color selection_color = {0xFFFF, 0xFFFF, 0, 0};
const rgb_color model_wireframe_color = {0, 0, 0xFFFF, 0};

namespace {

// Just the first visible_flag_count entries are meaningful; the rest keep whatever an earlier
// frame left there.
struct wireframe_globals {
    int32_t visible_flag_count;
    int16_t visible_flag_object_indexes[MAXIMUM_VISIBLE_FLAGS];
};
wireframe_globals wireframes = {};

// Height that rasterize_circle takes to mean there is no ground at a point, so that no segment is
// drawn to it.
constexpr world_distance NO_TERRAIN_HEIGHT = -4096;

struct projected_point {
    bool in_front;
    point2d screen;
};

// Each point with its own factor, whatever side of the viewer it lies on: there is no near clip.
projected_point project(const view_data *view, const world_point3d *p)
{
    // The viewer looks down negative z, so q is negative for points ahead and the signs below put
    // +x to the right and +y upward. With fworld_to_screen 512 and v = (100, 100, -1024), q is
    // -0.5 and the point lands at (xk + 50, yk - 50). A z of 0 is replaced by 1 to avoid dividing
    // by zero.
    world_point3d v;
    transform_world_point_to_viewer_space(view, p, &v, false);
    float q = view->fworld_to_screen / float(v.z ? v.z : 1);
    return {v.z < -MINIMUM_VIEW_DISTANCE,
        {int16_t(int32_t(float(view->xk) - q * float(v.x))), int16_t(int32_t(float(view->yk) + q * float(v.y)))}};
}

bool on_screen(const view_data *view, point2d p)
{
    // Both limits are inclusive, so a point at x == screen_width still counts as on the screen.
    return p.x >= 0 && p.x <= view->screen_width && p.y >= 0 && p.y <= view->screen_height;
}

world_point3d clamped_on_terrain(world_distance x, world_distance y)
{
    world_point3d p;
    // A cell is 512 world units wide and the last unit is held back, so the point stays inside the
    // last cell: a mesh 64 cells wide gives a largest x of 32767. std::clamp needs its low bound
    // not to exceed its high one, so the mesh must be at least one cell in each direction.
    p.x = std::clamp<world_distance>(x, 0, mesh_globals.mesh_width * 512 - 1);
    p.y = std::clamp<world_distance>(y, 0, mesh_globals.mesh_height * 512 - 1);
    world_point2d ground = {p.x, p.y};
    p.z = get_mesh_height(&ground, 0);
    return p;
}

void draw_screen_line(bitmap_data *destination, point2d a, point2d b, const rgb_color *color)
{
    draw_line(destination, color, 0, nullptr, nullptr, &a, &b);
}

// The mesh vertex under the pointer, with its cell's height and flags, at the top left of the frame.
void draw_mesh_vertex_under_pointer(bitmap_data *destination, render_surface_list *surfaces)
{
    int16_t x, y;
    if (!get_mouse_position_vesk(&x, &y)) return;
    // The mouse position is made relative to the destination's origin, because picking works in
    // the coordinates of the rendered view.
    point2d pointer = {int16_t(x - destination->x0), int16_t(y - destination->y0)};
    pick_state state;
    new_pick_by_point_state_in_view(&state, &pointer, _pick_mesh_vertices_flag, last_render_view(), surfaces);
    // Vertices are the one kind asked for, so a different answer means that none lies under the
    // pointer.
    if (pick_in_view(&state, last_render_view()) != _pick_mesh_vertices_flag) return;
    // A vertex on the mesh's far edges has no cell of its own: nothing to show.
    const mesh_cell *cell = get_mesh_cell(state.mesh_vertex.x, state.mesh_vertex.y);
    if (!cell) return;
    char text[64];
    slprintf(text, sizeof(text), "Mesh Vertex = (%d, %d, %d, 0x%x)", int(state.mesh_vertex.x), int(state.mesh_vertex.y),
        int(cell->height), unsigned(cell->flags));
    static constexpr rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    const rectangle2d bounds = {0, 0, 480, 640};
    draw_string(destination, nullptr, &bounds, nullptr, get_interface_font_index(1), NONE, &white, text,
        _draw_string_wrap_flag, 0);
}

} // namespace

void draw_line3d(view_data *view, const world_point3d *p0, const world_point3d *p1, const rgb_color *color)
{
    projected_point a = project(view, p0), b = project(view, p1);
    // A line is dropped when both ends are behind the near distance, then when both ends fall
    // outside the screen. Long lines should therefore be cut into pieces, as rasterize_circle
    // does, so that the visible pieces pass the test on their own.
    if (!a.in_front && !b.in_front) return;
    if (!on_screen(view, a.screen) && !on_screen(view, b.screen)) return;
    draw_screen_line(view->screen, a.screen, b.screen, color);
}

void draw_cube(view_data *view, const world_point3d *p0, const world_point3d *p1, const rgb_color *color)
{
    // Each flag picks that coordinate from p1 when true and from p0 when false, so the two corners
    // need not be sorted into minimum and maximum.
    auto corner = [&](bool x, bool y, bool z) {
        return world_point3d{(x ? p1 : p0)->x, (y ? p1 : p0)->y, (z ? p1 : p0)->z};
    };
    // Around each face: y0z0, y0z1, y1z1, y1z0.
    const bool around[4][2] = {{false, false}, {false, true}, {true, true}, {true, false}};
    // Four edges around the face at each x make eight; the modulo closes the loop by joining y1z0
    // back to y0z0. The second loop adds the four edges that run along x.
    for (bool x : {false, true}) {
        for (int k = 0; k < 4; ++k) {
            world_point3d a = corner(x, around[k][0], around[k][1]);
            world_point3d b = corner(x, around[(k + 1) % 4][0], around[(k + 1) % 4][1]);
            draw_line3d(view, &a, &b, color);
        }
    }
    for (int k = 0; k < 4; ++k) {
        world_point3d a = corner(false, around[k][0], around[k][1]), b = corner(true, around[k][0], around[k][1]);
        draw_line3d(view, &a, &b, color);
    }
}

int32_t circle_segment_count(world_distance radius)
{
    // Six radii approximate the circumference, and the shift by 9 gives one segment for about
    // every 512 units. Radius 2560 gives 15360 >> 9 = 30 segments. Radius 1450 gives 8700, which
    // stays at the minimum of 16, while 1451 gives 8706 and so 17.
    int32_t six = radius * 6;
    return six > 8702 ? six >> 9 : MINIMUM_CIRCLE_SEGMENTS;
}

void rasterize_circle(view_data *view, const world_point3d *p, world_distance radius, const rgb_color *color)
{
    if (!mesh_globals.mesh_cells) return;
    int32_t n = circle_segment_count(radius);
    // The walk starts at angle zero. Points beyond the mesh are clamped to it, so a circle that
    // overhangs the mesh follows its edge there.
    world_point3d previous = clamped_on_terrain(p->x + radius, p->y);
    for (int32_t k = 1; k <= n; ++k) {
        // The angle is k/n of a 65536-step turn, rounded to one of 1024 table entries. With n = 24
        // and k = 6 it is 16384, giving entry 256, a quarter turn. At k = n the mask wraps the
        // index back to 0, which closes the circle on its starting point. The 64-bit product keeps
        // a large k from overflowing.
        int32_t index = ((int32_t((int64_t(k) * 65536) / n) + 32) & 0xFFFF) >> 6;
        // The table values are fractions scaled by 16384, hence the shift by 14.
        world_point3d next = clamped_on_terrain(p->x + ((radius * cosine_table[index]) >> 14),
            p->y + ((radius * sine_table[index]) >> 14));
        if (previous.z != NO_TERRAIN_HEIGHT && next.z != NO_TERRAIN_HEIGHT) draw_line3d(view, &previous, &next, color);
        // The point advances even when its segment was skipped, so a hole in the terrain removes
        // the segments that touch it and the circle resumes beyond.
        previous = next;
    }
}

void rasterize_flag_contesting_ranges(view_data *view)
{
    const rgb_color red = {0xFFFF, 0, 0, 0};
    // The ranges are 4 cells for cattle drive and 5 cells for the other scorings, at 512 units a
    // cell.
    world_distance radius = game_.scoring == _game_scoring_cattle_drive ? 2048 : 2560;
    for (int32_t i = 0; i < wireframes.visible_flag_count; ++i) {
        // The indexes were stored by record_visible_flags, which must run first for the region in
        // view. An object may have gone since then, so a failed lookup is skipped.
        const object_data *flag = try_and_get_object_data(wireframes.visible_flag_object_indexes[i]);
        if (!flag) continue;
        rasterize_circle(view, &flag->location.position, radius, &red);
    }
}

void record_visible_flags(const mesh_region *region)
{
    // The count is cleared before the early return, so switching the preference off or passing no
    // region also removes the circles of the previous frame.
    wireframes.visible_flag_count = 0;
    if (!(game_preferences.flags & _game_pref_show_contesting_radius_flag) || !region || !region->spans) return;
    for (int32_t y = region->y0; y < region->y1; ++y) {
        // Rows and spans are half-open, and spans is indexed from the region's first row rather
        // than from mesh row 0.
        const mesh_span &span = region->spans[y - region->y0];
        for (int32_t x = span.x0; x < span.x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            for (int32_t index = cell ? cell->first_object_index : NONE; index != NONE;) {
                const object_data *object = try_and_get_object_data(index);
                // Without the object its next_object_index can't be read, so the rest of this
                // cell's chain is given up.
                if (!object) break;
                if (object->owner == _object_is_flag
                    && !(object->flags & (_object_is_invisible_flag | _object_is_not_rendered_flag))
                    && wireframes.visible_flag_count < MAXIMUM_VISIBLE_FLAGS) {
                    wireframes.visible_flag_object_indexes[wireframes.visible_flag_count++] = int16_t(index);
                }
                index = object->next_object_index;
            }
        }
    }
}

int32_t get_visible_flag_count()
{
    return wireframes.visible_flag_count;
}

void rasterize_model_bounds(int16_t model_index, bool selected)
{
    const view_data *last = last_render_view();
    model_data *model = static_cast<model_data *>(try_and_get_datum(&model_data_globals, model_index));
    if (!last || !model) return;
    // draw_cube takes a view it may change, while the last view is read-only here, so a copy is
    // passed.
    view_data view = *last;
    draw_cube(&view, &model->bounds.minimum_corner, &model->bounds.maximum_corner,
        selected ? &selection_color : &model_wireframe_color);
}

void rasterize_wireframe_over_surfaces(bitmap_data *destination, uint32_t exclusion_flags, int16_t wireframe_mode)
{
    render_surface_list *surfaces = last_render_surface_list();
    if (!surfaces || !destination) return;
    for (render_surface *surface = surfaces->first_surface; surface; surface = surface->next_surface) {
        if (surface->type != _surface_type_triangle) continue;
        // The caller's exclusions are added to two fixed ones: discarded and reflection surfaces
        // are skipped whatever the mode.
        if (surface->flags & (exclusion_flags | _surface_discarded_flag | _surface_reflection_flag)) continue;
        if (wireframe_mode < 0 || wireframe_mode >= NUMBER_OF_WIREFRAME_MODES) {
            vwarn(false, "wireframe mode #%d", int(wireframe_mode));
            continue;
        }
        // The cast relies on the type test above and on a render_triangle starting with its
        // render_surface.
        auto *triangle = reinterpret_cast<render_triangle *>(surface);
        bool terrain = surface->subtype == _surface_subtype_mesh_triangle;
        bool model = surface->subtype == _surface_subtype_model_triangle;
        auto edge = [&](int a, int b) {
            draw_screen_line(destination, triangle->corners[a].vertex->screen, triangle->corners[b].vertex->screen,
                &wireframe_color);
        };
        auto edges = [&] {
            edge(0, 1);
            edge(1, 2);
            edge(2, 0);
        };
        switch (wireframe_mode) {
        case WIREFRAME_TRIANGLES: edges(); break;
        case WIREFRAME_CELLS:
            // The side between corners 2 and 0 is left out, which is what distinguishes this mode
            // from the full mesh triangles.
            if (terrain) {
                edge(0, 1);
                edge(1, 2);
            }
            break;
        case WIREFRAME_SUBMESHES:
            if (terrain) {
                for (int a = 0; a < 3; ++a) {
                    point2d p = triangle->corners[a].vertex->mesh_vertex;
                    point2d q = triangle->corners[(a + 1) % 3].vertex->mesh_vertex;
                    // An edge is drawn when it runs along a mesh line whose coordinate is a
                    // multiple of 32. From (32, 5) to (32, 6) qualifies; from (33, 5) to (33, 6)
                    // does not, nor does the diagonal from (32, 5) to (33, 6).
                    if ((p.x == q.x && p.x % 32 == 0) || (p.y == q.y && p.y % 32 == 0)) edge(a, (a + 1) % 3);
                }
            }
            break;
        case TERRAIN_FILLED_TRIANGLES:
            if (terrain) {
                bool inside = true;
                int32_t sx = 0, sy = 0;
                point2d screen_points[3];
                for (int a = 0; a < 3; ++a) {
                    point2d m = triangle->corners[a].vertex->mesh_vertex;
                    inside = inside && m.x >= 0 && m.y >= 0 && m.x <= mesh_globals.mesh_width
                        && m.y <= mesh_globals.mesh_height;
                    sx += m.x;
                    sy += m.y;
                    screen_points[a] = triangle->corners[a].vertex->screen;
                }
                // The average of the three vertices in world units, which falls strictly inside
                // the triangle and so names its own terrain. Vertices (10, 4), (11, 4) and (11, 5)
                // sum to (32, 13) and give (5461, 2218), in cell (10, 4).
                world_point2d centre = {sx * 512 / 3, sy * 512 / 3};
                if (inside && mesh_globals.mesh_cells && get_mesh_terrain_type(&centre) != 6) {
                    fill_polygon(destination, &wireframe_color, nullptr, 0x8000, get_transparency_table(0),
                        screen_points, 3);
                }
                // The outline follows the fill so that it stays visible on top, and it is drawn
                // even when the fill was refused.
                edges();
            }
            break;
        case WIREFRAME_MESH_TRIANGLES:
            if (terrain) edges();
            break;
        case WIREFRAME_MODEL_TRIANGLES:
            if (model) edges();
            break;
        default: break;
        }
    }
    // Drawn after the surfaces so that the outlines don't cover the text; it appears in each mode,
    // including those that draw no lines.
    draw_mesh_vertex_under_pointer(destination, surfaces);
}

} // namespace vesk

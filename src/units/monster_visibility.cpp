// monster_visibility.cpp: what the local player's units see.
//
// Under limited visibility each unit of the local team paints a disc of seen cells into a map-sized picture; the
// target scan paints a sixty-fourth of the unit table a tick, and when it comes round to slot 0 the finished picture
// is published and a fresh one begun, so the published picture is never half painted. A third picture keeps every
// cell ever seen (the camera's limit on maps of limited terrain visibility). The pictures belong to this machine:
// they are painted from the local player's team, so they differ between machines, and the simulation never reads
// them; only the camera, renderer, sounds and selection do. Without limited visibility the same machinery runs but
// every fresh picture starts full, so every cell reads far and close.

#include "units/monster_visibility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "units/monster_actions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"

namespace vesk {

// A map is whole submeshes wide, so every row of a picture is whole words.
static_assert(SUBMESH_WIDTH % VISIBILITY_CELLS_PER_WORD == 0);

uint32_t *visibility_front_buffer = nullptr;
uint32_t *visibility_permanent_buffer = nullptr;

namespace {

constexpr uint32_t ALL_CELLS_SEEN = 0xFFFFFFFFu;

// A row of a circle: its cells from horizontal_origin (counted from the circle's left edge), packed as a picture's
// cells are; the words follow the record.
struct visibility_bitmap_row {
    int16_t horizontal_origin;
    int16_t width;
};
static_assert(sizeof(visibility_bitmap_row) == 4);

inline uint32_t *row_data(visibility_bitmap_row *row)
{
    return reinterpret_cast<uint32_t *>(row + 1);
}

inline int32_t words_for_cells(int32_t cells)
{
    return (cells + VISIBILITY_CELLS_PER_WORD - 1) / VISIBILITY_CELLS_PER_WORD;
}

struct visibility_bitmap {
    int16_t radius;
    int16_t diameter;
    visibility_bitmap_row **row_addresses; // diameter rows, top to bottom
};

struct visibility_type {
    int16_t inner_radius, outer_radius; // in cells: close within the inner, far out to the outer
    visibility_bitmap *bitmap;
};

visibility_type visibility_types[NUMBER_OF_VISIBILITY_BITMAPS] = {
    {20, 22, nullptr}, // _visibility_bitmap_nearsighted
    {26, 28, nullptr}, // _visibility_bitmap_farsighted
    {10, 12, nullptr}, // _visibility_bitmap_submerged
    {36, 38, nullptr}, // _visibility_bitmap_2020
};

alignas(8) byte visibility_bitmap_buffer[MAXIMUM_VISIBILITY_BITMAP_BUFFER_SIZE];

struct visibility_globals_data {
    bool initialized;
    world_point2d center_of_visibility_buffer; // in cells
    // The circles painted since the last swap: the sums of their centres and their count.
    int32_t cumulative_x0, cumulative_y0;
    int32_t number_of_visibility_bitmaps_rasterized;
    int32_t buffer_size; // bytes of each picture
    uint32_t *back_buffer, *front_buffer, *permanent_buffer;
};

visibility_globals_data visibility_globals_storage;
// Null until start-up has built the circles: before then the module does nothing.
visibility_globals_data *visibility_globals = nullptr;

// Rounded down, where the world's isqrt rounds to nearest: the circles' edges depend on it.
int32_t integer_square_root(int32_t n)
{
    int32_t root = 0;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

bool limited_visibility()
{
    return game_.option_flags & _game_option_limited_visibility_flag;
}

// Takes bytes from the circles' block; null when they do not fit, the count then past the block's end.
void *take_bitmap_bytes(int32_t *used, int32_t bytes)
{
    int32_t start = (*used + 7) & ~7;
    *used = start + bytes;
    return *used <= MAXIMUM_VISIBILITY_BITMAP_BUFFER_SIZE ? visibility_bitmap_buffer + start : nullptr;
}

// The circle of outer radius R and inner radius r: row j (-R..R) reaches h = min(R, isqrt((R + 1)^2 - j^2)) cells
// each side, and its close cells m = min(r, isqrt((r + 1)^2 - j^2)) each side for |j| < r, none beyond.
visibility_bitmap *build_visibility_bitmap(const visibility_type *type, int32_t *used)
{
    const int32_t R = type->outer_radius, r = type->inner_radius, diameter = 2 * R + 1;
    auto *bitmap = static_cast<visibility_bitmap *>(take_bitmap_bytes(used, int32_t(sizeof(visibility_bitmap))));
    auto **rows = static_cast<visibility_bitmap_row **>(
        take_bitmap_bytes(used, int32_t(sizeof(visibility_bitmap_row *)) * diameter));
    if (!bitmap || !rows) return nullptr;
    bitmap->radius = int16_t(R);
    bitmap->diameter = int16_t(diameter);
    bitmap->row_addresses = rows;
    for (int32_t i = 0; i < diameter; ++i) {
        const int32_t j = i - R;
        const int32_t h = std::min(R, integer_square_root((R + 1) * (R + 1) - j * j));
        const int32_t m = std::abs(j) < r ? std::min(r, integer_square_root((r + 1) * (r + 1) - j * j)) : 0;
        const int32_t width = 2 * h + 1, words = words_for_cells(width);
        auto *row = static_cast<visibility_bitmap_row *>(
            take_bitmap_bytes(used, int32_t(sizeof(visibility_bitmap_row)) + 4 * words));
        if (!row) return nullptr;
        row->horizontal_origin = int16_t(R - h);
        row->width = int16_t(width);
        uint32_t *data = row_data(row);
        std::memset(data, 0, size_t(4 * words));
        for (int32_t k = -h; k <= h; ++k) {
            uint32_t bits = m > 0 && std::abs(k) <= m ? _far_visibility_flag | _close_visibility_flag
                                                      : _far_visibility_flag;
            int32_t cell = k + h;
            data[cell / VISIBILITY_CELLS_PER_WORD] |= bits
                << (VISIBILITY_BITS_PER_CELL * (cell % VISIBILITY_CELLS_PER_WORD));
        }
        rows[i] = row;
    }
    return bitmap;
}

bool visibility_ready()
{
    return vesk_assert_true(visibility_globals && visibility_globals->initialized);
}

void publish_visibility_buffers()
{
    visibility_front_buffer = visibility_globals->front_buffer;
    visibility_permanent_buffer = visibility_globals->permanent_buffer;
}

void free_visibility_buffers()
{
    std::free(visibility_globals->back_buffer);
    std::free(visibility_globals->front_buffer);
    std::free(visibility_globals->permanent_buffer);
    visibility_globals->back_buffer = visibility_globals->front_buffer = visibility_globals->permanent_buffer = nullptr;
    visibility_front_buffer = visibility_permanent_buffer = nullptr;
}

uint32_t *allocate_visibility_buffer(int32_t size, const char *which)
{
    auto *buffer = static_cast<uint32_t *>(std::calloc(1, size_t(size)));
    if (!buffer) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate %d bytes for %s visibility buffer",
            int(size), which);
    }
    return buffer;
}

// The local player is one of a networked game's observers, who see every team.
bool local_player_is_network_observer()
{
    return game_.type == _game_type_networked && local_player_team_index() == NONE;
}

int32_t media_wobble_height()
{
    const mesh_header *header = mesh_globals.header;
    if (!header || media_definitions.count == NONE) return 0;
    const auto *media = static_cast<const media_definition *>(
        try_and_get_definition(&media_definitions, header->media_type));
    return media ? media->wobble_magnitude.k : 0;
}

// An enemy deep enough under media is hidden from those who do not see every team.
bool hidden_under_media(int16_t monster_index, const object_data *object, int32_t cell_x, int32_t cell_y)
{
    if (!(object->flags & _object_wholly_under_media_flag) || game_.type == _game_type_replay
        || local_player_is_network_observer()
        || (evaluate_monster_for_selection_purposes(monster_index) & _evaluate_monster_friendly_flag)) {
        return false;
    }
    if (!cell_inside_mesh(cell_x, cell_y) || !mesh_globals.mesh_cells) return false;
    int32_t top = object->location.position.z + std::max(object->height0, object->height1);
    return top < get_mesh_cell(cell_x, cell_y)->media_height - media_wobble_height();
}

// The two bits of a cell in a picture; outside the mesh nothing is seen, and with no picture built every cell is.
uint32_t cell_visibility(const uint32_t *buffer, int32_t x, int32_t y)
{
    if (!cell_inside_mesh(x, y)) return 0;
    if (!buffer) return _far_visibility_flag | _close_visibility_flag;
    int32_t words_per_row = mesh_globals.mesh_width / VISIBILITY_CELLS_PER_WORD;
    return (buffer[y * words_per_row + x / VISIBILITY_CELLS_PER_WORD]
               >> (VISIBILITY_BITS_PER_CELL * (x % VISIBILITY_CELLS_PER_WORD)))
        & 3;
}

} // namespace

void initialize_monster_visibility()
{
    if (visibility_globals) return;
    visibility_globals_storage = {};
    int32_t visibility_bitmap_buffer_size = 0;
    for (visibility_type &type : visibility_types) {
        type.bitmap = build_visibility_bitmap(&type, &visibility_bitmap_buffer_size);
        if (!type.bitmap) {
            (void)VESK_CHECK(_assertion_plain, visibility_bitmap_buffer_size < MAXIMUM_VISIBILITY_BITMAP_BUFFER_SIZE,
                "visibility_bitmap_buffer_size<MAXIMUM_VISIBILITY_BITMAP_BUFFER_SIZE", nullptr);
            return;
        }
    }
    visibility_globals = &visibility_globals_storage;
}

void initialize_monster_visibility_for_new_map()
{
    if (!visibility_globals) return;
    if (!vesk_assert_true(!visibility_globals->initialized)) free_visibility_buffers();
    *visibility_globals = {};
    // The layout packs whole words a row; a map is whole submeshes of 32 cells wide.
    if (!vesk_assert_true(mesh_globals.mesh_width > 0 && mesh_globals.mesh_width % SUBMESH_WIDTH == 0)) return;
    int32_t size = int32_t(mesh_globals.mesh_width) * mesh_globals.mesh_height * VISIBILITY_BITS_PER_CELL / 8;
    visibility_globals->buffer_size = size;
    visibility_globals->back_buffer = allocate_visibility_buffer(size, "back");
    if (visibility_globals->back_buffer) visibility_globals->front_buffer = allocate_visibility_buffer(size, "front");
    if (visibility_globals->front_buffer)
        visibility_globals->permanent_buffer = allocate_visibility_buffer(size, "permanent");
    if (!visibility_globals->permanent_buffer) {
        free_visibility_buffers();
        return;
    }
    publish_visibility_buffers();
    visibility_globals->initialized = true;
}

void dispose_monster_visibility_from_old_map()
{
    if (!visibility_globals) return;
    free_visibility_buffers();
    visibility_globals->initialized = false;
}

void build_initial_monster_visibility()
{
    initialize_monster_visibility_for_new_map();
    if (!visibility_globals || !visibility_globals->initialized) return;
    // Twice, so that the back picture too holds the whole of what the placed units see.
    for (int pass = 0; pass < 2; ++pass) {
        swap_visibility_buffers();
        for (int16_t i = 0; monster_data_globals.count != NONE && i < monster_data_globals.count; ++i) {
            if (try_and_get_monster_data(i)) build_monster_visibility(i);
        }
    }
}

// Each row is ORed in a word of the circle at a time, split over the two picture words it straddles; words that
// fall left of column 0 or right of the last column are dropped, so nothing reaches the next row or past the
// picture.
void rasterize_visibility_bitmap(int16_t visibility_type, int16_t x0, int16_t y0, boolean /*invisible_observer*/)
{
    if (!visibility_ready()) return;
    if (visibility_type < 0 || visibility_type >= NUMBER_OF_VISIBILITY_BITMAPS) return;
    visibility_globals->cumulative_x0 += x0;
    visibility_globals->cumulative_y0 += y0;
    visibility_globals->number_of_visibility_bitmaps_rasterized += 1;

    const visibility_bitmap *bitmap = visibility_types[visibility_type].bitmap;
    const int32_t R = bitmap->radius;
    const int32_t words_per_row = mesh_globals.mesh_width / VISIBILITY_CELLS_PER_WORD;
    for (int32_t i = 0; i < bitmap->diameter; ++i) {
        const int32_t y = y0 + i - R;
        if (y < 0 || y >= mesh_globals.mesh_height) continue;
        visibility_bitmap_row *row = bitmap->row_addresses[i];
        const uint32_t *data = row_data(row);
        uint32_t *line = visibility_globals->back_buffer + y * words_per_row;
        // The bit of the picture row where the circle row's first cell lands (negative left of the mesh).
        const int32_t first_bit = (x0 + row->horizontal_origin - R) * VISIBILITY_BITS_PER_CELL;
        const int32_t words = words_for_cells(row->width);
        for (int32_t w = 0; w < words; ++w) {
            const int32_t bit = first_bit + 32 * w;
            const int32_t word = bit >> 5, shift = bit & 31;
            if (word >= 0 && word < words_per_row) line[word] |= data[w] << shift;
            if (shift && word + 1 >= 0 && word + 1 < words_per_row) line[word + 1] |= data[w] >> (32 - shift);
        }
    }
}

void swap_visibility_buffers()
{
    if (!visibility_ready()) return;
    visibility_globals_data &g = *visibility_globals;
    if (g.number_of_visibility_bitmaps_rasterized) {
        g.center_of_visibility_buffer = {world_distance(g.cumulative_x0 / g.number_of_visibility_bitmaps_rasterized),
            world_distance(g.cumulative_y0 / g.number_of_visibility_bitmaps_rasterized)};
    } else if (limited_visibility()) {
        // Nobody painted: the published picture stands.
        g.cumulative_x0 = g.cumulative_y0 = 0;
        return;
    }
    const int32_t words = g.buffer_size / 4;
    for (int32_t i = 0; i < words; ++i) g.permanent_buffer[i] |= g.back_buffer[i];
    std::swap(g.front_buffer, g.back_buffer);
    if (limited_visibility()) {
        std::memset(g.back_buffer, 0, size_t(g.buffer_size));
    } else {
        std::fill_n(g.back_buffer, words, ALL_CELLS_SEEN);
    }
    publish_visibility_buffers();
    g.cumulative_x0 = g.cumulative_y0 = 0;
    g.number_of_visibility_bitmaps_rasterized = 0;
}

uint32_t get_local_cell_visibility(int32_t x, int32_t y)
{
    return cell_visibility(visibility_front_buffer, x, y);
}

uint32_t get_local_cell_permanent_visibility(int32_t x, int32_t y)
{
    return cell_visibility(visibility_permanent_buffer, x, y);
}

boolean get_local_monster_visibility(int16_t monster_index)
{
    const monster_data *monster = monster_data_globals.count == NONE ? nullptr
                                                                     : try_and_get_monster_data(monster_index);
    if (!monster || monster->object_index == NONE) return false;
    const object_data *object = get_drawn_object_data(monster->object_index);
    const int32_t x = object->location.position.x >> WORLD_FRACTIONAL_BITS;
    const int32_t y = object->location.position.y >> WORLD_FRACTIONAL_BITS;
    if (hidden_under_media(monster_index, object, x, y)) return false;
    return get_local_object_visibility_lowlevel(object, get_local_cell_visibility(x, y), nullptr);
}

bool get_local_object_visibility_lowlevel(const object_data *object, uint32_t cell_visibility, bool *fully_visible)
{
    bool visible, fully;
    if (object->flags & (_object_is_invisible_flag | _object_is_not_rendered_flag)) {
        visible = fully = false;
    } else if ((object->flags & _object_is_flag_flag)
        && !(game_.scoring == _game_scoring_scavenger_hunt && current_gameplay_version >= 1511)) {
        visible = fully = true;
    } else if (object->flags & _object_respects_monster_visibility_flag) {
        // A close cell shows the object whole unless it is drawn faintly anyway; a far cell only faintly.
        fully = (cell_visibility & _close_visibility_flag) && !(object->flags & _object_is_rendered_transparently_flag);
        visible = (cell_visibility & _far_visibility_flag) || fully;
    } else {
        visible = fully = true;
    }
    if (fully_visible) *fully_visible = fully;
    return visible;
}

world_point2d *get_center_of_visibility_buffer(world_point2d *center)
{
    *center = visibility_globals ? visibility_globals->center_of_visibility_buffer : world_point2d{0, 0};
    return center;
}

boolean should_draw_overhead_observer_position()
{
    world_point2d center;
    get_center_of_visibility_buffer(&center);
    return center.x != 0 || center.y != 0;
}

} // namespace vesk

// obstacle_map_writer.cpp: maps scattered with obstacles for path finding, placed from a seed.

#include "content/obstacle_map_writer.h"

#include "content/model_writer.h"

namespace vesk {

namespace {

// Builds a flat grass map and scatters obstacles over it, one random roll per cell deciding what
// the cell gets. A terrain byte holds the first triangle's type in its high four bits and the
// second's in its low four. The generator is seeded from the parameters and lives inside one
// build, so equal parameters give equal maps. obstacle_map_model_tags() supplies the geometry and
// model that the placed markers refer to.
inline constexpr uint8_t GRASS = 0x66;
inline constexpr uint8_t WALKING_IMPASSABLE = 0xE;
inline constexpr uint8_t DEEP_WATER = 0x33;
inline constexpr int16_t GROUND_HEIGHT = 256;
inline constexpr int16_t WATER_LINE = 200;

// A small generator of its own, so that a map does not change with the engine's random numbers.
struct scatter_random {
    // Must not be zero: shifts and exclusive ors of zero give zero forever.
    uint32_t state;
    uint32_t next()
    {
        // From state 1 the three steps give 8193, 8193 and 270369, so the first per_mille() is
        // 369.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t per_mille() { return int32_t(next() % 1000); }
};

} // namespace

obstacle_map build_obstacle_map(const obstacle_map_parameters &parameters)
{
    obstacle_map result;
    content_map &map = result.map;
    // Set before the width and height are asked for, since those are worked out from the map.
    map.submesh_width = parameters.submesh_width;
    map.submesh_height = parameters.submesh_height;
    const int32_t width = content_map_width(map), height = content_map_height(map);
    const size_t area = size_t(width) * size_t(height);
    map.heights.assign(area, GROUND_HEIGHT);
    map.media_heights.assign(area, WATER_LINE);
    map.terrain.assign(area, GRASS);
    map.media_triangles.assign(area, 0);
    map.header = default_content_mesh_header();
    map.palette.push_back(content_palette_entry(_marker_model, OBSTACLE_MODEL_TAG));

    // Seed 0 is replaced by 1, so both seeds build the same map.
    scatter_random random = {parameters.seed ? parameters.seed : 1};
    // The shares become running limits. With the defaults, rolls 0 to 99 are impassable, 100 to
    // 139 water, 140 to 149 a model and the rest grass. A model roll in the last column or row
    // also stays grass.
    const int32_t water_from = parameters.impassable_per_mille;
    const int32_t model_from = water_from + parameters.water_per_mille;
    const int32_t open_from = model_from + parameters.model_per_mille;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            // Impassable cells draw a second number, so altering the loop order or the number of
            // draws changes the cells that follow.
            int32_t roll = random.per_mille();
            if (roll < water_from) {
                // The first triangle, the second or both.
                switch (random.next() % 3) {
                case 0: map.terrain[i] = uint8_t(WALKING_IMPASSABLE << 4 | (GRASS & 15)); break;
                case 1: map.terrain[i] = uint8_t((GRASS & 0xF0) | WALKING_IMPASSABLE); break;
                default: map.terrain[i] = uint8_t(WALKING_IMPASSABLE << 4 | WALKING_IMPASSABLE); break;
                }
            } else if (roll < model_from) {
                map.terrain[i] = DEEP_WATER;
                map.media_triangles[i] = _content_first_triangle_media | _content_second_triangle_media;
            } else if (roll < open_from && x + 1 < width && y + 1 < height) {
                // Yaw a quarter turn and pitch three quarters leave the geometry's axes on the world's.
                marker_data marker = content_marker(_marker_model, 0, {x * WORLD_ONE, y * WORLD_ONE, GROUND_HEIGHT},
                    16384);
                marker.location.pitch = 49152;
                // Marker and cell are added together, which keeps model_cells in marker order.
                map.markers.push_back(marker);
                result.model_cells.push_back({x, y});
            }
        }
    }
    return result;
}

std::vector<content_tag> obstacle_map_model_tags(file_tag collection_reference_tag)
{
    return {make_geometry_tag(OBSTACLE_MODEL_TAG, "obstacle cube",
                content_box_geometry(1, 1, 512, collection_reference_tag)),
        make_model_tag(OBSTACLE_MODEL_TAG, "obstacle cube",
            content_model_over_cells(OBSTACLE_MODEL_TAG, 1, 1, _mesh_cell_is_impassable_walking_flag))};
}

} // namespace vesk

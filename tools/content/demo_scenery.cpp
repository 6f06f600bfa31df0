// demo_scenery.cpp: the demo map's scenery, its animation and its fence.

#include "content/demo_scenery.h"

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/model_writer.h"
#include "content/object_writer.h"
#include "content/scenery_writer.h"
#include "graphics/shape_file.h"

namespace vesk {

namespace {

// Transparent 0, then sixteen greys and sixteen browns.
enum : byte { STONE = 1, WOOD = 17, SHADE_COUNT = 16 };

// Entry 0 is left as the vector makes it, since pixel value 0 is the transparent one. Each shade i
// fills two entries at once, STONE + i and WOOD + i, so box_bitmap can draw the same shading in
// either material by changing only its base index.
std::vector<rgb_color> extras_palette()
{
    // 17 + 16 gives 33 entries, the last brown being index 32.
    std::vector<rgb_color> colors(WOOD + SHADE_COUNT);
    for (int i = 0; i < SHADE_COUNT; ++i) {
        // The levels run from 0x1800 at i = 0 to 0xDB00 at i = 15, so they stay within 16 bits. A
        // larger step or more shades could wrap round to dark.
        auto level = uint16_t(0x1800 + i * 0xD00);
        colors[size_t(STONE + i)] = {level, level, uint16_t(level * 7 / 8), 0};
        colors[size_t(WOOD + i)] = {uint16_t(level * 5 / 6), uint16_t(level / 2), uint16_t(level / 5), 0};
    }
    return colors;
}

// A box of one material, darker along its bottom and right edges.
content_bitmap box_bitmap(int16_t width, int16_t height, byte material)
{
    content_bitmap bitmap = {width, height, 0, 8, _8bit_encoding, std::vector<byte>(size_t(width) * size_t(height), 0)};
    for (int16_t y = 0; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            // The face loses up to three shades from top to bottom, and an edge pixel loses six
            // more, once only even in the corner. For the 24 by 20 wall stone the top row is 12,
            // row 10 is 10, the right edge starts at 6 and the bottom row is 3.
            int shade = 12 - (4 * y) / height - (x == width - 1 || y == height - 1 ? 6 : 0);
            // The floor of 1 keeps every pixel above the material's base index, so none becomes
            // the transparent 0. The greatest shade, 12, is under SHADE_COUNT, so stone never runs
            // into the browns.
            bitmap.pixels[size_t(y * width + x)] = byte(material + (shade < 1 ? 1 : shade));
        }
    }
    return bitmap;
}

// Sequences drawn at about one world unit a pixel, so that a radius in pixels is one in world units.
void add_sequence(content_collection *collection, const char *name, std::vector<content_bitmap> frames, int16_t radius,
    int16_t height, int16_t ticks_per_frame = 1)
{
    content_sequence sequence;
    sequence.name = name;
    sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
    sequence.pixels_to_world = 0x199A;
    sequence.ticks_per_frame = ticks_per_frame;
    // Whole units go into the upper sixteen bits of a 16.16 fixed point number, and the height
    // below is stored the same way.
    sequence.radius = fixed(radius) << 16;
    sequence.height1 = fixed(height) << 16;
    for (content_bitmap &frame : frames) {
        // The size is read before the bitmap is moved into the collection, because the instance
        // below still needs it.
        int16_t w = frame.width, h = frame.height;
        collection->bitmaps.push_back({name, std::move(frame)});
        // The instance refers to the bitmap just pushed, and the frame below to the instance just
        // pushed, so the three steps must keep this order. The two points are the bottom middle
        // and top middle of the image: (12, 19) and (12, 0) for a 24 by 20 box.
        collection->instances.push_back(
            {0, int16_t(collection->bitmaps.size() - 1), {int16_t(w / 2), int16_t(h - 1)}, {int16_t(w / 2), 0}});
        sequence.frames.push_back({NONE, {int16_t(collection->instances.size() - 1)}});
    }
    collection->sequences.push_back(sequence);
}

// A gate of two cells, lower at each frame; the shadow shortens with it.
content_model_animation gate_animation()
{
    content_model_animation gate;
    gate.flags = _animation_back_and_forth_flag | _animation_initially_running_flag;
    gate.ticks_per_frame = 45;
    // One frame for each gate model, in the order of the tags. The shadow loop below counts three
    // frames by itself, so a change in the number of models has to be made there too.
    for (tag model : DEMO_GATE_MODEL_TAGS) gate.frames.push_back({model, 0});
    gate.shadow_map_width = DEMO_GATE_SHADOW_WIDTH;
    gate.shadow_map_height = DEMO_GATE_SHADOW_HEIGHT;
    gate.shadow_bytes_per_row = DEMO_GATE_SHADOW_WIDTH;
    gate.origin_offset_x = -256;
    gate.origin_offset_y = 512;
    for (int frame = 0; frame < 3; ++frame) {
        for (int y = 0; y < DEMO_GATE_SHADOW_HEIGHT; ++y) {
            for (int x = 0; x < DEMO_GATE_SHADOW_WIDTH; ++x) {
                // Each frame drops five more dark rows from the end of the map: none, then five,
                // then ten.
                bool dark = y < DEMO_GATE_SHADOW_HEIGHT - frame * 5;
                // The maps lie one after another, row by row without padding, which is why the
                // bytes per row equal the width.
                gate.shadow_maps.push_back(dark ? byte(160) : byte(0));
            }
        }
    }
    return gate;
}

marker_data marker_at(int16_t type, int16_t palette_index, int32_t x, int32_t y, int16_t identifier = 0)
{
    // The half unit puts the marker in the middle of its cell. The height is a constant and isn't
    // read from the map's terrain.
    marker_data marker = content_marker(type, palette_index,
        {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF, 256});
    marker.identifier = identifier;
    return marker;
}

} // namespace

content_collection demo_scenery_extras_collection()
{
    // A sequence's number is its place in the order of the add_sequence calls. The definitions in
    // demo_scenery_tags choose sequences by the _demo_sequence_ numbers, so the two must be
    // changed together.
    content_collection collection;
    collection.user_data_flags = _collection_can_be_used_for_scenery_flag;
    collection.colors = extras_palette();
    add_sequence(&collection, "wall stone", {box_bitmap(24, 20, STONE)}, DEMO_WALL_STONE_RADIUS, 400);
    add_sequence(&collection, "hut", {box_bitmap(40, 32, WOOD)}, DEMO_HUT_RADIUS, 500);
    add_sequence(&collection, "hut ruin", {box_bitmap(40, 10, WOOD)}, DEMO_HUT_RADIUS, 120);
    add_sequence(&collection, "fence post", {box_bitmap(4, 24, WOOD)}, DEMO_POST_RADIUS, 300);
    add_sequence(&collection, "chest", {box_bitmap(12, 8, WOOD)}, 40, 60);
    add_sequence(&collection, "fence rail", {box_bitmap(32, 4, WOOD)}, 0, 0);
    std::vector<content_bitmap> banner;
    for (int16_t frame = 0; frame < DEMO_BANNER_FRAMES; ++frame)
        banner.push_back(box_bitmap(int16_t(12 + 2 * frame), 20, STONE));
    // Each banner frame is two pixels wider than the one before, starting at 12. Its points come
    // from its own width, so the cloth widens evenly about its middle.
    add_sequence(&collection, "banner", std::move(banner), 30, 400, DEMO_BANNER_TICKS_PER_FRAME);
    return collection;
}

std::vector<content_tag> demo_scenery_tags()
{
    std::vector<content_tag> tags;
    tags.push_back(make_collection_tag(DEMO_SCENERY_EXTRAS_COLLECTION_TAG, "demo scenery extras",
        demo_scenery_extras_collection()));
    tags.push_back(make_collection_reference_tag(DEMO_TREES_REFERENCE_TAG, "demo trees", DEMO_SCENERY_COLLECTION_TAG));
    tags.push_back(make_collection_reference_tag(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, "demo scenery extras",
        DEMO_SCENERY_EXTRAS_COLLECTION_TAG));

    const uint32_t standing = _scenery_is_solid_flag | _scenery_has_random_facing_flag;
    // The names count from 1 but the sequences from 0: "demo tree 1" shows sequence 0 of the trees
    // collection. The rock below takes sequence 3.
    for (int16_t i = 0; i < 3; ++i) {
        std::string name = "demo tree " + std::to_string(i + 1);
        tags.push_back(make_scenery_definition_tag(DEMO_TREE_SCENERY_TAGS[i], name.c_str(),
            content_scenery_definition(DEMO_TREES_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG, i, standing)));
    }
    tags.push_back(make_scenery_definition_tag(DEMO_ROCK_SCENERY_TAG, "demo rock",
        content_scenery_definition(DEMO_TREES_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG, 3, standing)));
    tags.push_back(make_scenery_definition_tag(DEMO_WALL_STONE_SCENERY_TAG, "demo wall stone",
        content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG,
            _demo_sequence_wall_stone, _scenery_is_solid_flag | _scenery_marks_terrain_impassable_flag)));
    scenery_definition hut = content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG,
        _demo_sequence_hut, _scenery_is_solid_flag | _scenery_marks_terrain_impassable_flag);
    // The hut is the one definition here with a ruined sequence. It has the same width and radius
    // as the whole hut but is only 10 pixels high.
    hut.sequence_indexes[_scenery_sequence_ruined] = _demo_sequence_hut_ruin;
    tags.push_back(make_scenery_definition_tag(DEMO_HUT_SCENERY_TAG, "demo hut", hut));
    scenery_definition item = content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG,
        _demo_sequence_item, 0);
    item.projectile_tag = DEMO_CHEST_PROJECTILE_TAG;
    tags.push_back(make_scenery_definition_tag(DEMO_ITEM_SCENERY_TAG, "demo chest", item));
    tags.push_back(make_scenery_definition_tag(DEMO_POST_SCENERY_TAG, "demo fence post",
        content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG, _demo_sequence_post,
            _scenery_is_solid_flag)));
    tags.push_back(make_scenery_definition_tag(DEMO_BANNER_SCENERY_TAG, "demo banner",
        content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG, _demo_sequence_banner,
            _scenery_animates_flag)));

    for (int16_t i = 0; i < 3; ++i) {
        std::string name = "demo gate " + std::to_string(i + 1);
        // The box heights are 600, 350 and 100, so the frames of gate_animation sink in step with
        // their shadows.
        tags.push_back(make_geometry_tag(DEMO_GATE_MODEL_TAGS[i], name.c_str(),
            content_box_geometry(2, 1, int16_t(600 - 250 * i), DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG)));
        // Geometry and model share one tag value. The first two models bar walkers from their
        // cells, while the lowest, i = 2, lets them through.
        tags.push_back(make_model_tag(DEMO_GATE_MODEL_TAGS[i], name.c_str(),
            content_model_over_cells(DEMO_GATE_MODEL_TAGS[i], 2, 1,
                i < 2 ? uint16_t(_mesh_cell_is_impassable_walking_flag) : uint16_t(0))));
    }
    tags.push_back(make_model_animation_tag(DEMO_GATE_ANIMATION_TAG, "demo gate", gate_animation()));

    // This is a copy of the default definition, so fields not set below keep their default values
    // and the default itself is unchanged.
    connector_definition fence = *get_default_connector_definition();
    fence.collection_reference_tag = DEMO_SCENERY_EXTRAS_REFERENCE_TAG;
    fence.normal_sequence_index = _demo_sequence_fence_link;
    fence.damaged_sequence_index = _demo_sequence_fence_link;
    fence.origin_object_height_fraction = 192;
    tags.push_back(make_connector_definition_tag(DEMO_FENCE_CONNECTOR_TAG, "demo fence", fence));
    return tags;
}

// Everything is appended to the map, so call this once per map: a second call would repeat the
// markers and give two sets of posts the same identifiers.
void add_demo_scenery(content_map *map)
{
    int16_t first = 0;
    // A marker's palette index counts only entries of its own type, so the scenery already there
    // must be counted before more is added. With two such entries present, a hut marker gets 2 + 5
    // = 7.
    for (const marker_palette_entry &entry : map->palette) first = int16_t(first + (entry.type == _marker_scenery));
    const tag scenery_tags[] = {DEMO_TREE_SCENERY_TAGS[0], DEMO_TREE_SCENERY_TAGS[1], DEMO_TREE_SCENERY_TAGS[2],
        DEMO_ROCK_SCENERY_TAG, DEMO_WALL_STONE_SCENERY_TAG, DEMO_HUT_SCENERY_TAG, DEMO_ITEM_SCENERY_TAG,
        DEMO_POST_SCENERY_TAG, DEMO_BANNER_SCENERY_TAG};
    for (tag t : scenery_tags) map->palette.push_back(content_palette_entry(_marker_scenery, t));
    // These are offsets into scenery_tags and must follow its order. TREE stands for the first of
    // three kinds, and the wood below cycles through them by i % 3.
    enum { TREE = 0, ROCK = 3, WALL = 4, HUT = 5, ITEM = 6, POST = 7, BANNER = 8 };
    auto place = [&](int kind, int32_t x, int32_t y, int16_t identifier = 0) {
        map->markers.push_back(marker_at(_marker_scenery, int16_t(first + kind), x, y, identifier));
    };
    // A wood in the north-west and another on the far slope, a few rocks by the pond.
    const int32_t trees[][2] = {{8, 8}, {10, 12}, {13, 9}, {6, 15}, {12, 17}, {16, 12}, {48, 50}, {52, 54}, {50, 58},
        {56, 50}};
    for (size_t i = 0; i < std::size(trees); ++i) place(TREE + int(i % 3), trees[i][0], trees[i][1]);
    const int32_t rocks[][2] = {{32, 10}, {34, 20}, {46, 22}};
    for (const auto &rock : rocks) place(ROCK, rock[0], rock[1]);
    for (int32_t x = 36; x <= 40; ++x) place(WALL, x, 36);
    place(HUT, 22, 30);
    place(ITEM, 34, 30);
    place(BANNER, 33, 34);
    for (int16_t i = 0; i < DEMO_FENCE_POST_COUNT; ++i) {
        place(POST, 20 + 2 * i, 50, int16_t(DEMO_FENCE_FIRST_IDENTIFIER + i));
    }
    std::vector<int16_t> posts;
    // The connector names its posts by identifier, so this loop must give the same numbers as the
    // one that placed them.
    for (int16_t i = 0; i < DEMO_FENCE_POST_COUNT; ++i) posts.push_back(int16_t(DEMO_FENCE_FIRST_IDENTIFIER + i));
    map->connectors.push_back(content_saved_connector(posts));
    map->header.connector_tag = DEMO_FENCE_CONNECTOR_TAG;

    // The gate's index is counted among model animations only, again before its own entry is
    // added.
    int16_t gate_entry = 0;
    for (const marker_palette_entry &entry : map->palette)
        gate_entry = int16_t(gate_entry + (entry.type == _marker_model_animation));
    map->palette.push_back(content_palette_entry(_marker_model_animation, DEMO_GATE_ANIMATION_TAG));
    // Unlike marker_at, this places the gate on a cell corner, not in the middle of a cell.
    marker_data gate = content_marker(_marker_model_animation, gate_entry, {36 * WORLD_ONE, 24 * WORLD_ONE, 256});
    gate.location.pitch = 49152;
    map->markers.push_back(gate);
}

} // namespace vesk

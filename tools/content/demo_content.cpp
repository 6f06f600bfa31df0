// demo_content.cpp: the demo game's own content: the map behind the main menu with its landscape and media.

#include "content/demo_content.h"

#include "content/film_builder.h"

#include <cmath>

#include "content/carnage_dialog_writer.h"
#include "content/choose_plugins_writer.h"
#include "content/collection_writer.h"
#include "content/demo_ambience.h"
#include "content/demo_campaign.h"
#include "content/demo_collections.h"
#include "content/demo_effects.h"
#include "content/demo_flag_films.h"
#include "content/demo_interface.h"
#include "content/demo_lakeside.h"
#include "content/demo_mission.h"
#include "content/demo_projectiles.h"
#include "content/demo_proving_ground.h"
#include "content/demo_ridge.h"
#include "content/demo_scenery.h"
#include "content/demo_sounds.h"
#include "content/demo_training.h"
#include "content/demo_units.h"
#include "content/demo_weather.h"
#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/formation_writer.h"
#include "content/game_parameters_writer.h"
#include "content/ingame_dialogs_writer.h"
#include "content/load_game_dialog_writer.h"
#include "content/lobby_writer.h"
#include "content/main_menu_writer.h"
#include "content/mesh_writer.h"
#include "content/model_writer.h"
#include "content/netgame_validity_writer.h"
#include "content/network_dialogs_writer.h"
#include "content/network_map_writer.h"
#include "content/network_setup_writer.h"
#include "content/new_game_dialog_writer.h"
#include "content/object_writer.h"
#include "content/observer_writer.h"
#include "content/overhead_map_writer.h"
#include "content/picture_controls_writer.h"
#include "content/player_writer.h"
#include "content/postgame_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/pregame_lobby_writer.h"
#include "content/progress_dialog_writer.h"
#include "content/string_list_writer.h"
#include "foundation/tag_groups.h"

namespace vesk {

// 2 × 2 submeshes: a hill in the west with a snowy top, a slope rising to the east with a patch of desert, a forest
// in the north-west and a pond in the south ringed by marsh.
content_map demo_map()
{
    // The ground comes first (heights, then the water cells that depend on them), the header next
    // and the palette and markers last. The add_demo calls then work on the same map object.
    content_map map;
    map.submesh_width = 2;
    map.submesh_height = 2;
    // Both sizes follow from the submesh counts, so those have to be set before this line.
    int32_t width = content_map_width(map), height = content_map_height(map);
    size_t area = size_t(width * height);
    // The per-vertex arrays share one row-major index, y * width + x, and start as flat dry ground
    // at height 256. The loops below write just the entries that differ.
    map.heights.assign(area, 256);
    map.media_heights.assign(area, 0);
    map.terrain.assign(area, 0x66);
    map.media_triangles.assign(area, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y * width + x);
            // The hill is a bell curve around its centre: 1400 is added at the middle, giving 256
            // + 1400 = 1656, and at 8 cells away exp(-64 / 60) leaves about 481, giving 737.
            const int32_t hx = x - DEMO_HILL_X, hy = y - DEMO_HILL_Y;
            double hill = 1400.0 * std::exp(-(hx * hx + hy * hy) / 60.0);
            // The rise starts past column 44 at 48 a column: column 50 adds 288 and column 51 adds
            // 336.
            int32_t slope = x > 44 ? (x - 44) * 48 : 0;
            int32_t h = 256 + int32_t(hill) + slope;
            double pond = std::sqrt(
                double((x - DEMO_POND_X) * (x - DEMO_POND_X) + (y - DEMO_POND_Y) * (y - DEMO_POND_Y)));
            // Inside the pond the height is set anew, so hill and slope don't count there. The bed
            // falls 60 per cell from the rim: 256 at distance 7, 196 at distance 6 and -164 at the
            // centre, so heights have to stay signed.
            if (pond < 7.0) {
                h = 256 - int32_t((7.0 - pond) * 60.0);
                // The water level of 200 is the same number that the wet test below compares
                // against; change both together, or the flagged cells no longer match the surface.
                map.media_heights[i] = 200;
            }
            map.heights[i] = int16_t(h);
            // The first match wins, so height beats region. Where the hill adds nothing, column 58
            // stands at 256 + 672 = 928 and takes 0x88 even inside the 0x77 rectangle, which
            // therefore shows from column 50 to 57. That rectangle is tested before the slope, or
            // its columns from 51 on would turn 0x44.
            if (h > 1300) map.terrain[i] = 0xAA;
            else if (h > 900) map.terrain[i] = 0x88;
            else if (x >= 50 && x < 60 && y >= 4 && y < 12) map.terrain[i] = 0x77;
            else if (slope > 300) map.terrain[i] = 0x44;
            else if (x >= 4 && x < 14 && y >= 4 && y < 14) map.terrain[i] = 0xBB;
            else if (pond >= 7.0 && pond < 9.5) map.terrain[i] = 0x99;
        }
    }
    // A cell is under media where all its corners are below the water line.
    for (int32_t y = 0; y + 1 < height; ++y) {
        // The loops stop one short of the last row and column because a cell reads its right and
        // lower neighbours. This is also why it is a second pass: those heights must already be
        // final.
        for (int32_t x = 0; x + 1 < width; ++x) {
            size_t i = size_t(y * width + x);
            // The comparison is strict: one corner at exactly 200 or above keeps the whole cell
            // dry.
            bool wet = map.heights[i] < 200 && map.heights[i + 1] < 200 && map.heights[i + size_t(width)] < 200
                && map.heights[i + size_t(width) + 1] < 200;
            if (wet) {
                // Both triangles of the cell are flagged together, so the shoreline follows cell
                // edges. The cell is stored at the index of its lowest x and y corner, and the
                // terrain there loses whatever the first pass chose.
                map.media_triangles[i] = _content_first_triangle_media | _content_second_triangle_media;
                map.terrain[i] = 0x11;
            }
        }
    }
    // The wet-cell pass isn't repeated after this call, so ground changed here would keep the
    // media flags worked out above.
    add_demo_ridge(map);
    // This replaces the whole header, so it has to come before the lighting and the fields set
    // below.
    map.header = default_content_mesh_header();
    set_content_map_lighting(&map.header);
    // These are references by tag. The landscape, media and description they name are built in
    // demo_map_tags, which must use the same constants.
    map.header.landscape_collection_tag = DEMO_LANDSCAPE_TAG;
    map.header.media_tag = DEMO_MEDIA_TAG;
    map.header.map_description_string_list_tag = DEMO_MAP_DESCRIPTION_TAG;
    map.header.pregame_collection_tag = DEMO_PREGAME_COLLECTION_TAG;
    map.header.flags = _mesh_can_be_used_by_demo_flag | _mesh_is_complete_flag
        | _mesh_is_single_player_entry_point_flag;
    map.header.team_count = 2;
    map.header.ceiling_height = 4096;
    map.palette.push_back(content_palette_entry(_marker_team, tag(NONE)));
    map.markers.push_back(content_marker(_marker_team, 0, {32 * WORLD_ONE, 32 * WORLD_ONE, 0}));
    // Each team's unit entries: the players' build makes the map's teams from them.
    add_demo_unit_markers(&map);
    // A building on the flat ground north of the pond and a wall south of the team's start. Yaw a quarter turn and
    // pitch three quarters leave the geometries' axes on the world's.
    map.palette.push_back(content_palette_entry(_marker_model, DEMO_BUILDING_TAG));
    // The order of these two pushes matters: the markers below pick the building as model entry 0
    // and the wall as entry 1.
    map.palette.push_back(content_palette_entry(_marker_model, DEMO_WALL_TAG));
    // A marker's index counts entries of its own type, not the whole palette: the models start at
    // 0 although a team entry was pushed earlier. A model entry pushed before the building would
    // shift both numbers.
    int16_t first_model_palette_entry = 0;
    // The z of 256 is the flat ground's height. Angles run 65536 to the full turn, so 16384 is the
    // quarter turn.
    map.markers.push_back(
        content_marker(_marker_model, first_model_palette_entry, {27 * WORLD_ONE, 20 * WORLD_ONE, 256}, 16384));
    map.markers.push_back(content_marker(_marker_model, int16_t(first_model_palette_entry + 1),
        {30 * WORLD_ONE, 28 * WORLD_ONE, 256}, 16384));
    // A second wall ahead of the team's start, in the camera's first view.
    map.markers.push_back(content_marker(_marker_model, int16_t(first_model_palette_entry + 1),
        {36 * WORLD_ONE, 31 * WORLD_ONE, 256}, 16384));
    // This reaches the model markers present so far, so it stays ahead of the calls below: model
    // markers added by them keep the pitch they were given.
    for (marker_data &marker : map.markers) {
        if (marker.type == _marker_model) marker.location.pitch = 49152;
    }
    add_demo_scenery(&map);
    add_demo_lakeside(&map);
    add_demo_projectile_markers(&map);
    add_demo_effect_markers(&map);
    add_demo_reverb(&map);
    add_demo_weather_and_fire(&map);
    add_demo_sound_sources(&map);
    return map;
}

namespace {

// The timber wall: a box four cells long whose top is sorted by its nearest corner, so that the terrain beside it,
// cut finer than the top is long, never sorts in front of it.
content_geometry demo_wall_geometry()
{
    // The height of 700 is repeated in the test for the top below; the two must stay equal or no
    // triangle is recognised as top.
    content_geometry geometry = content_box_geometry(4, 1, 700, DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG);
    // The sequence is looked up through the buildings collection reference, which demo_map_tags
    // points at the model texture collection.
    geometry.materials = {{"timber", DEMO_TIMBER_SEQUENCE}};
    for (content_triangle &triangle : geometry.triangles) {
        // A triangle counts as top when all its vertices lie at z 700; a side face has a vertex
        // lower down, which clears the flag.
        bool top = true;
        for (int16_t v : triangle.vertices) top = top && geometry.vertices[size_t(v)].z == 700;
        if (top) triangle.flags |= _geometry_surface_uses_closest_z_flag;
    }
    return geometry;
}

} // namespace

// One map object is built here and handed to the mesh, overhead map, landscape and weather
// builders, so they all describe the same ground.
std::vector<content_tag> demo_map_tags()
{
    content_map map = demo_map();
    // The hints and overhead map tags are set here and not in demo_map, so a direct caller of
    // demo_map doesn't get them. They must be in place before the mesh tag is made from the
    // header.
    map.header.hints_string_list_tag = DEMO_MAP_HINTS_TAG;
    map.header.overhead_map_collection_tag = DEMO_OVERHEAD_MAP_TAG;
    std::vector<content_tag> tags;
    tags.push_back(make_mesh_tag(DEMO_MAP_TAG, DEMO_MAP_ENTRY_NAME, map));
    // The loop runs over a temporary vector that is dropped afterwards, so its tags can be moved
    // out instead of copied. The loops below do the same.
    for (content_tag &tag : overhead_map_tags(DEMO_OVERHEAD_MAP_TAG, map)) tags.push_back(std::move(tag));
    tags.push_back(make_string_list_tag(DEMO_MAP_HINTS_TAG, "demo map hints", demo_map_hint_strings()));
    tags.push_back(make_string_list_tag(DEMO_MAP_DESCRIPTION_TAG, "demo map description",
        {DEMO_MAP_NAME, "Destroy the enemy's army.", "Hold the ford across the valley.",
            "Take the hill above the lake."}));
    tags.push_back(make_collection_tag(DEMO_LANDSCAPE_TAG, "demo landscape", build_landscape_collection(map)));
    // The definition starts from defaults and is filled in up to make_media_tag; a change after
    // that call would miss the tag.
    media_definition media = default_content_media_definition();
    media.collection_reference_tag = DEMO_MEDIA_COLLECTION_REFERENCE_TAG;
    media.reflection_tint_fraction = 64;
    media.reflection_tint_color = {0x2000, 0x4000, 0xA000, 0};
    media.reflection_transparency = 0x8000;
    media.wobble_magnitude = {8, 8, 4};
    media.wobble_phase_multiplier = {3, 5, 7};
    add_demo_media_splashes(&media);
    add_demo_media_surface_effects(&media);
    tags.push_back(make_media_tag(DEMO_MEDIA_TAG, "demo water", media));
    // The water finds its bitmaps in two steps: the media names this reference, and the reference
    // names the landscape collection.
    tags.push_back(
        make_collection_reference_tag(DEMO_MEDIA_COLLECTION_REFERENCE_TAG, "demo water", DEMO_LANDSCAPE_TAG));
    tags.push_back(make_observer_physics_constants_tag(DEMO_OBSERVER_PHYSICS_CONSTANTS_TAG,
        "observer physics constants", *get_default_observer_physics_constants()));
    // The models are faced with the demo's stone and timber textures, each material showing view 0 of its sequence.
    tags.push_back(
        make_collection_tag(DEMO_MODEL_TEXTURE_COLLECTION_TAG, "demo model textures", demo_model_texture_collection()));
    // The building and the wall share this one reference; their materials differ just in the
    // sequence they pick.
    tags.push_back(make_collection_reference_tag(DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG, "demo buildings",
        DEMO_MODEL_TEXTURE_COLLECTION_TAG));
    for (content_tag &content : make_box_model_tags(DEMO_BUILDING_TAG, "demo building", 3, 3, 1200,
             DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG, {"walls", DEMO_STONE_SEQUENCE},
             _model_mesh_cell_replaces_mesh_flag | _mesh_cell_is_impassable_walking_flag)) {
        tags.push_back(std::move(content));
    }
    tags.push_back(make_geometry_tag(DEMO_WALL_TAG, "demo wall", demo_wall_geometry()));
    // The 4 by 1 cells repeat the footprint given to demo_wall_geometry; if one changes, the cells
    // that block movement no longer lie under the wall that is drawn.
    content_model wall = content_model_over_cells(DEMO_WALL_TAG, 4, 1, _mesh_cell_is_impassable_flying_flag);
    // Indexing doesn't create entries, so this relies on content_model_over_cells returning at
    // least one permutation with a slot in it.
    wall.permutations[0].permutations[0] = 0;
    tags.push_back(make_model_tag(DEMO_WALL_TAG, "demo wall", wall));
    for (content_tag &content : demo_scenery_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_lakeside_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_projectile_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_effect_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_weather_and_fire_tags(map)) tags.push_back(std::move(content));
    for (content_tag &content : demo_sound_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_ambience_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_unit_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_formation_tags()) tags.push_back(std::move(content));
    return tags;
}

// All tags are first gathered in one flat list, then dealt out to the foundation files by the
// index each carries. The result is that of write_foundation_files.
bool write_demo_foundation_files()
{
    // The two vectors run in parallel: slot n of each belongs to foundation file n. Both are sized
    // up front because the loop below indexes them directly.
    std::vector<std::vector<content_tag>> by_file(NUMBER_OF_FOUNDATION_TAG_FILES);
    std::vector<std::vector<content_entry_point>> entry_points(NUMBER_OF_FOUNDATION_TAG_FILES);
    std::vector<content_tag> tags = demo_map_tags();
    for (content_tag &content : demo_flag_map_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_mission_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_proving_ground_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_training_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_campaign_tags()) tags.push_back(std::move(content));
    for (content_tag &content : shell_popup_string_lists()) tags.push_back(std::move(content));
    for (content_tag &content : game_rules_string_lists()) tags.push_back(std::move(content));
    for (content_tag &content : postgame_report_string_lists()) tags.push_back(std::move(content));
    for (content_tag &content : networking_string_lists()) tags.push_back(std::move(content));
    for (content_tag &content : demo_font_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_interface_tags()) tags.push_back(std::move(content));
    tags.push_back(demo_text_conventions_tag());
    tags.push_back(make_replay_filenames_tag());
    tags.push_back(make_alliance_texts_tag());
    tags.push_back(make_key_names_tag());
    for (content_tag &content : lobby_content_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_collection_tags()) tags.push_back(std::move(content));
    for (content_tag &content : demo_object_definition_tags()) tags.push_back(std::move(content));
    tags.push_back(dialog_elements_collection_tag());
    tags.push_back(make_carnage_dialog_tag());
    for (content_tag &content : postgame_text_tags()) tags.push_back(std::move(content));
    tags.push_back(banner_collection_tag());
    for (content_tag &content : preferences_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : progress_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : choose_plugins_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : netgame_validity_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : network_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : ingame_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : new_game_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : game_parameters_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : tag_picker_tags()) tags.push_back(std::move(content));
    for (content_tag &content : main_menu_tags()) tags.push_back(std::move(content));
    for (content_tag &content : saved_game_dialog_tags()) tags.push_back(std::move(content));
    for (content_tag &content : pregame_lobby_tags()) tags.push_back(std::move(content));
    for (content_tag &content : network_setup_tags()) tags.push_back(std::move(content));
    for (content_tag &content : network_map_tags()) tags.push_back(std::move(content));
    for (content_tag &content : tags) {
        // An index outside the range, such as -1 or NUMBER_OF_FOUNDATION_TAG_FILES itself, falls
        // back to file 0, so the subscripts below stay in bounds.
        size_t file = content.foundation_tag_file_index >= 0
                && content.foundation_tag_file_index < NUMBER_OF_FOUNDATION_TAG_FILES
            ? size_t(content.foundation_tag_file_index)
            : 0;
        // The group is checked as well as the subgroup, because tags of different groups can share
        // a subgroup, as the wall's geometry and model do. The entry point goes in the same file
        // slot as its mesh.
        if (content.group_tag == MESH_GROUP_TAG && content.subgroup_tag == DEMO_MAP_TAG) {
            entry_points[file].push_back({DEMO_MAP_TAG, content.name, DEMO_MAP_NAME, 0});
        }
        if (content.group_tag == MESH_GROUP_TAG && content.subgroup_tag == DEMO_MISSION_TAG) {
            entry_points[file].push_back({DEMO_MISSION_TAG, content.name, DEMO_MISSION_NAME, 0});
        }
        if (content.group_tag == MESH_GROUP_TAG && content.subgroup_tag == DEMO_TRAINING_TAG)
            entry_points[file].push_back({DEMO_TRAINING_TAG, content.name, DEMO_TRAINING_NAME, 0});
        if (content.group_tag == MESH_GROUP_TAG && content.subgroup_tag == DEMO_CAMPAIGN_FIRST_TAG)
            entry_points[file].push_back({DEMO_CAMPAIGN_FIRST_TAG, content.name, DEMO_CAMPAIGN_FIRST_NAME, 0});
        if (content.group_tag == MESH_GROUP_TAG && content.subgroup_tag == DEMO_CAMPAIGN_SECOND_TAG)
            entry_points[file].push_back({DEMO_CAMPAIGN_SECOND_TAG, content.name, DEMO_CAMPAIGN_SECOND_NAME, 0});
        // These two helpers decide for themselves whether a tag is an entry point; the entry is
        // used just when they return true.
        if (content_entry_point entry; network_setup_entry_point(content, &entry)) entry_points[file].push_back(entry);
        if (content_entry_point entry; network_map_entry_point(content, &entry)) entry_points[file].push_back(entry);
        // The move comes last because the checks above still read the tag's name and group;
        // afterwards the element left in the list must not be relied on.
        by_file[file].push_back(std::move(content));
    }
    return write_foundation_files(by_file, entry_points);
}

} // namespace vesk

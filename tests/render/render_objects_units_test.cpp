// render_objects_units_test.cpp: units and projectiles as sprites on the lake map: team sight and the media rules,
// partly visible objects, selection frames and their colours, the vitality and mana bars and the caps-lock rule.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/demo_interface.h"
#include "content/demo_projectiles.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "foundation/game_preferences.h"
#include "game/keyboard.h"
#include "interface/interface.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_models.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "support/golden_lake_scenes.h"
#include "support/monster_definition_slots.h"
#include "support/object_fixture.h"
#include "support/object_scene.h"
#include "support/players_fixture.h"
#include "support/scenery_fixture.h"
#include "support/soldier.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/media_definitions.h"
#include "world/projectile_definitions.h"

namespace vesk {
namespace {

// A point of dry ground and a point deep in the lake (its floor is about 400 below the surface there).
constexpr world_point3d DRY = {16 * 512 + 256, 12 * 512 + 256, 0};
// The centre of cell (8, 24). A soldier 32 high standing here has its top at -318, far below the
// surface at about 0.
constexpr world_point3d LAKE = {8 * 512 + 256, 24 * 512 + 256, -350};
constexpr tag EXPLOSIVE_TAG = make_tag("boom");

// Places soldiers and items on the lake map and inspects the surfaces that a build leaves in the
// list. A test changes the object, its monster or the game settings, calls build() and then asks
// sprites(), filled() or shadows() for the outcome. Results belong to the latest build and have to
// be fetched again after each one. The game data and the preferences are globals that the tests
// change freely, so both are saved first and restored last.
class unit_sprites : public test::object_fixture {
protected:
    void SetUp() override
    {
        test::object_fixture::SetUp();
        // The whole structure is saved, so tests may change the type, options and scoring without
        // undoing it themselves.
        saved_game = game_;
        saved_preferences = game_preferences.flags;
        std::vector<content_tag> tags = {make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier",
                                             demo_unit_collection()),
            make_collection_tag(DEMO_INTERFACE_COLLECTION_TAG, "interface", demo_interface_collection()),
            make_projectile_tag(EXPLOSIVE_TAG, "barrel", explosive_definition())};
        for (content_tag &content : demo_object_definition_tags()) tags.push_back(std::move(content));
        for (content_tag &content : demo_projectile_tags()) {
            // Only the object definitions are taken from the demo projectiles. They include what
            // the explosive's object tag needs, while its projectile definition is the one made
            // above.
            if (content.group_tag == OBJECT_GROUP_TAG) tags.push_back(content);
        }
        content_map map = test::golden_lake_map();
        // Two teams, because the tests use team 0 as the local side and team 1 as the enemy.
        test::add_team_palette_entries(&map, 2);
        ASSERT_TRUE(start_map(current_gameplay_version, map, std::move(tags)));
        collection = try_definition_tag_to_index(&collection_definitions, DEMO_UNIT_COLLECTION_TAG, true, false);
        ASSERT_NE(collection, NONE);
        int16_t interface = try_definition_tag_to_index(&collection_definitions, DEMO_INTERFACE_COLLECTION_TAG, true,
            false);
        ASSERT_NE(interface, NONE);
        // Frames and bars take their colours from this collection, so it has to be set before a
        // build draws any.
        set_interface_collection(interface, 0);
        initialize_monsters();
        initialize_monsters_for_new_map();
        game_.type = _game_type_local;
        game_.option_flags = 0;
        local_team(0);
        game_.scoring = _game_scoring_attrition;
        game_.option_flags = 0;
        // A preference left on would make frames two pixels thick. The tests start from one pixel,
        // and the thickness test turns it on itself.
        game_preferences.flags &= ~uint32_t(_game_pref_krv_selection_boxes_flag);
        // The type that unit() gives its soldiers. It draws both a frame and a vitality bar, so a
        // selected soldier normally yields 4 + 3 = 7 filled rectangles.
        unit_type = add_definition(plain_definition(_draw_selection_box_flag | _draw_vitality_box_flag));
        ASSERT_TRUE(scene.start());
    }
    void TearDown() override
    {
        scene.end();
        // The visibility test points this global at a vector of its own, which is gone by the time
        // the fixture is taken down.
        visibility_front_buffer = nullptr;
        dispose_monsters_from_old_map();
        set_interface_collection(NONE, NONE);
        // The players go first, so that the saved game data and preferences put back below have
        // the last word.
        players.reset();
        game_preferences.flags = saved_preferences;
        game_ = saved_game;
        test::object_fixture::TearDown();
    }

    // Looking north at the point from 1536 units south of it, level with it or with the surface above it.
    void build(world_point3d target, uint32_t flags = 0)
    {
        world_location3d location = {};
        // Over the lake the target lies below 0, and the larger of the two heights keeps the
        // viewer at 16, above the surface. On dry ground 16 is the middle of a soldier 32 high.
        location.position = {target.x, target.y - 1536, std::max<world_distance>(target.z, 0) + 16};
        location.yaw = 16384;
        // Overwrites the view and the list, so pointers taken from an earlier build should not be
        // kept.
        view = test::build_object_scene(scene.screen, flags, location, &scene.region, &list);
    }

    // A soldier of the team and player: 12 units round, 32 high, half of a vitality of 1000.
    int16_t unit(world_point3d p, int8_t team, int8_t player = 0)
    {
        world_location3d location = {};
        location.position = p;
        return test::new_soldier(location, collection, unit_type, team, player);
    }
    // The local player, player 0, on the team (NONE: no local player, as in a replay).
    void local_team(int16_t team)
    {
        // Replacing the value destroys the previous players scope before the new one is made, so
        // rows of a table can switch teams one after another.
        players.emplace();
        players->local_player_on(team, false);
    }
    std::optional<test::players_scope> players;
    monster_data *monster_of(int16_t object_index)
    {
        return get_monster_data(get_object_data(object_index)->owner_index);
    }
    static projectile_definition explosive_definition()
    {
        // Starts from the defaults and changes just the object and the class, so that the class is
        // what sets an explosive apart from the other items.
        projectile_definition definition = *get_default_projectile_definition();
        definition.object_tag = DEMO_FLOATING_OBJECT_TAG;
        definition.projectile_class = _projectile_class_explosive_object;
        return definition;
    }
    // A dormant projectile (an item on the ground) of a type, drawn with the soldier's sprite.
    int16_t item(world_point3d p, int16_t type = NONE)
    {
        // Built from the soldier's object type and then given the same height of 32, so the tests
        // can work out its middle as z + 16 and its top as z + 32.
        new_object_data data = at(p.x, p.y, p.z, unit_type);
        data.owner = _object_is_dormant_projectile;
        data.owner_index = type;
        data.collection_index = collection;
        int16_t index = new_object(&data);
        object_data *object = get_object_data(index);
        object->shape_sequence_index = 0;
        object->geometry_index = NONE;
        object->height0 = 0;
        object->height1 = 32;
        return index;
    }

    std::vector<render_rectangle *> sprites() const
    {
        return test::surfaces_of<render_rectangle>(list, _surface_subtype_object_rectangle);
    }
    std::vector<render_filled_rectangle *> filled() const
    {
        return test::surfaces_of<render_filled_rectangle>(list, _surface_subtype_filled_rectangle);
    }
    int shadows() const { return test::count_overlays(view.shadow_map_overlays); }
    // Compares red, green and blue. The fourth member of the colour plays no part.
    static bool same_color(const rgb_color &a, const rgb_color &b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    // The expected colours come from the table of the demo interface itself, so changing that
    // palette does not break the tests.
    static rgb_color interface_color(int16_t index) { return demo_interface_colors()[size_t(index)]; }
    int32_t wobble_height() const
    {
        // A map without a media definition counts as still, with a wobble of 0.
        const media_definition *media = map_media_definition();
        return media ? media->wobble_magnitude.k : 0;
    }

    int16_t collection = NONE, unit_type = NONE;
    test::object_scene_setting scene;
    render_surface_list list = {};
    view_data view = {};
    game_data saved_game = {};
    uint32_t saved_preferences = 0;
};

TEST_F(unit_sprites, an_enemy_wholly_under_media_is_seen_only_in_replays_by_observers_or_under_the_first_games_rules)
{
    // The case rests on both triangles of the cell being media. Shifting by 9 divides by the cell
    // size of 512.
    ASSERT_TRUE(get_mesh_cell(LAKE.x >> 9, LAKE.y >> 9)->flags & _mesh_cell_triangles_are_media_flags);
    int16_t index = unit(LAKE, 1, 1);
    get_object_data(index)->flags |= _object_wholly_under_media_flag;
    // The cell is made reflective on purpose: otherwise a missing reflection would say nothing
    // about the rule.
    get_mesh_cell(LAKE.x >> 9, LAKE.y >> 9)->flags |= _mesh_cell_has_reflection_flag;
    struct row {
        const char *what;
        int16_t game_type;
        int16_t local_team;
        uint32_t options;
        uint32_t extra_flags;
        // Three outcomes come from the two columns: not drawn leaves no sprite, drawn and seen
        // leaves one whole sprite, and drawn but not seen leaves a clipped sprite with its
        // reflection.
        bool seen, drawn;
    } rows[] = {
        {"an enemy in a local game", _game_type_local, 0, 0, 0, false, false},
        {"an enemy to a player of a networked game", _game_type_networked, 0, 0, 0, false, false},
        {"a replay", _game_type_replay, NONE, 0, 0, true, true},
        {"an observer of a networked game", _game_type_networked, NONE, 0, 0, true, true},
        {"one's own team", _game_type_local, 1, 0, 0, true, true},
        {"ambient life", _game_type_local, 0, 0, _monster_is_ambient_life_extra_flag, true, true},
        {"the first game's rules", _game_type_local, 0, _game_option_uses_krv_flag, 0, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.type = r.game_type;
        game_.option_flags = r.options;
        local_team(r.local_team);
        // Assigned rather than added, so the ambient life flag of one row does not carry over to
        // the next.
        monster_of(index)->extra_flags = r.extra_flags;
        build(LAKE);
        auto drawn = sprites();
        if (!r.drawn) {
            EXPECT_TRUE(drawn.empty());
            EXPECT_EQ(shadows(), 0);
            continue;
        }
        // Seen: whole, faint, no reflection and no shadow. Under the first game's rules: faint, with a reflection,
        // cut at the surface line.
        ASSERT_EQ(drawn.size(), r.seen ? 1u : 2u);
        EXPECT_EQ(drawn[0]->header.transparency, 0x8000);
        EXPECT_EQ(drawn[0]->color_table_permutation, uint32_t(_shading_table_reflection));
        // Unclipped exactly when the unit is seen. Under the first game's rules the clip must be
        // there.
        EXPECT_EQ(drawn[0]->clip_bottom == RECTANGLE_UNCLIPPED_BOTTOM, r.seen);
        EXPECT_EQ(shadows(), 0);
    }

    // A unit whose top reaches within the wobble of the surface is only under media, not wholly.
    game_.type = _game_type_local;
    game_.option_flags = 0;
    local_team(0);
    // Puts the top at 1 minus the wobble height, one unit inside the band in which the surface
    // moves. The game is local and the unit an enemy, as in the first row that drew nothing, so
    // its height alone makes it appear.
    get_object_data(index)->location.position.z = -32 - wobble_height() + 1;
    build(LAKE);
    EXPECT_FALSE(sprites().empty());
}

TEST_F(unit_sprites, a_projectile_straddling_the_surface_is_whole_and_faint_and_one_deep_below_is_not_drawn)
{
    // Half the wobble below 0. The heights in the table are counted from this level.
    int32_t level = -wobble_height() / 2;
    int16_t index = item(LAKE);
    get_mesh_cell(LAKE.x >> 9, LAKE.y >> 9)->flags |= _mesh_cell_has_reflection_flag;
    // At level - 20 an item 32 high has its middle 4 below the level and its top 12 above it. At
    // level - 256 - 32 its top is exactly 256 below, the first height at which nothing is drawn.
    struct row {
        const char *what;
        world_distance z;
        uint32_t flags;
        size_t sprites;
        fixed_fraction transparency;
        bool clipped;
    } rows[] = {
        // Middle below the level, top above level - 256: no reflection, whole, 0xD556.
        {"straddling", level - 20, 0, 1, 0xD556, false},
        // Top at level - 256: not drawn at all.
        {"top at 256 below", level - 256 - 32, 0, 0, 0, false},
        {"deeper", level - 1000, 0, 0, 0, false},
        // Included in explosions: the ordinary media clip and a reflection, no lower part, no shadow.
        {"straddling, included in explosions", level - 20, _object_must_be_included_in_explosions_flag, 2, 0, true},
        {"deeper, included in explosions: clipped away whole", level - 1000,
            _object_must_be_included_in_explosions_flag, 0, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object_data *object = get_object_data(index);
        // No projectile type, so the class of a definition has no say in these rows.
        object->owner_index = NONE;
        object->location.position.z = r.z;
        // The flag is cleared before the row's own value goes in, because the same object serves
        // every row.
        object->flags = (object->flags & ~uint32_t(_object_must_be_included_in_explosions_flag)) | r.flags;
        build(LAKE);
        auto drawn = sprites();
        ASSERT_EQ(drawn.size(), r.sprites);
        EXPECT_EQ(shadows(), 0);
        if (drawn.empty()) continue;
        EXPECT_EQ(drawn[0]->header.transparency, r.transparency);
        // Compared as "is clipped", so the straddling item has to be whole while the one included
        // in explosions is cut at the surface.
        EXPECT_EQ(drawn[0]->clip_bottom != RECTANGLE_UNCLIPPED_BOTTOM, r.clipped);
    }

    // An explosive straddling the surface is drawn as anything else there: its part below the line faintly in the
    // reflection pass, the part above clipped at it, and its reflection; still no shadow.
    int16_t type = try_definition_tag_to_index(&projectile_definitions, EXPLOSIVE_TAG, true, false);
    ASSERT_NE(type, NONE);
    object_data *object = get_object_data(index);
    // The last row left this flag set. With it gone, the explosive type is what makes the outcome
    // differ from the first row at the same height.
    object->flags &= ~uint32_t(_object_must_be_included_in_explosions_flag);
    object->owner_index = type;
    object->location.position.z = level - 20;
    build(LAKE);
    auto drawn = sprites();
    // Three sprites in drawing order: the faint lower part, the clipped upper part and the
    // reflection. The lower part carries the reflection flag because it is drawn in that pass.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->header.transparency, 0xE000);
    EXPECT_TRUE(drawn[0]->header.flags & _surface_reflection_flag);
    EXPECT_EQ(drawn[1]->header.transparency, 0);
    EXPECT_NE(drawn[1]->clip_bottom, RECTANGLE_UNCLIPPED_BOTTOM);
    EXPECT_EQ(shadows(), 0);
}

TEST_F(unit_sprites, objects_seen_faintly_are_half_transparent)
{
    int16_t index = unit(DRY, 0, 0);
    // Makes the object follow the visibility buffer that is set up below.
    get_object_data(index)->flags |= _object_respects_monster_visibility_flag;
    // Two bits for each cell, so 16 cells share a 32-bit word and a row takes a sixteenth of the
    // mesh width in words. All zero means nothing is visible.
    std::vector<uint32_t> buffer(size_t(mesh_globals.mesh_width / 16) * size_t(mesh_globals.mesh_height), 0);
    visibility_front_buffer = buffer.data();
    int32_t x = DRY.x >> 9, y = DRY.y >> 9;
    // The unit stands in cell (16, 12), so its word is the second one of row 12 and its bits are
    // the lowest two.
    uint32_t &word = buffer[size_t(y * (mesh_globals.mesh_width / 16) + x / 16)];
    struct row {
        const char *what;
        uint32_t bits;
        uint32_t object_flags;
        size_t sprites;
        fixed_fraction transparency;
    } rows[] = {
        {"unseen", 0, 0, 0, 0},
        {"far", _far_visibility_flag, 0, 1, 0x8000},
        {"close", _far_visibility_flag | _close_visibility_flag, 0, 1, 0},
        {"close but drawn transparently", _far_visibility_flag | _close_visibility_flag,
            _object_is_rendered_transparently_flag, 1, 0x8000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Assigning the whole word drops the bits of the row before. The shift is two bits for
        // each cell within the word.
        word = r.bits << (2 * (x % 16));
        object_data *object = get_object_data(index);
        object->flags = (object->flags & ~uint32_t(_object_is_rendered_transparently_flag)) | r.object_flags;
        build(DRY);
        // Far visibility alone gives the faint sprite. Close visibility makes it solid, unless the
        // object itself asks to be drawn transparently.
        auto drawn = sprites();
        ASSERT_EQ(drawn.size(), r.sprites);
        if (!drawn.empty()) {
            EXPECT_EQ(drawn[0]->header.transparency, r.transparency);
        }
    }
}

// The frame's four sides, in order; the box they span.
struct frame_box {
    int32_t x0, y0, x1, y1;
};
// The first side gives the left, top and right edges and the second the bottom edge. It needs at
// least two rectangles in the order in which the frame was built, so callers check the count
// first.
frame_box box_of_frame(const std::vector<render_filled_rectangle *> &rectangles)
{
    return {rectangles[0]->x0, rectangles[0]->y0, rectangles[0]->x1, rectangles[1]->y1};
}

TEST_F(unit_sprites, a_selected_units_frame_takes_its_colour_from_how_the_local_player_stands_to_it)
{
    int16_t index = unit(DRY, 0, 0);
    get_object_data(index)->flags |= _object_is_selected_flag;
    // Rows choose between monster definitions by type: slot 1 has the targetable flag, slot 0 is
    // left as it is. That is what separates the two ambient life rows.
    test::monster_definition_slot(1)->flags = _monster_targetable_if_ambient_flag;
    // The unit belongs to the local player unless the row says otherwise. Losing command of it,
    // through the flag, confusion or going berserk, is enough to change its frame from the
    // friendly to the allied colour.
    struct row {
        const char *what;
        int8_t team, player;
        uint32_t flags, extra_flags;
        int16_t type, scoring;
        int16_t color;
    } rows[] = {
        {"own", 0, 0, 0, 0, 0, _game_scoring_attrition, _interface_color_friendly_unit},
        {"a teammate's", 0, 1, 0, 0, 0, _game_scoring_attrition, _interface_color_allied_unit},
        {"own but uncontrollable", 0, 0, _monster_ignores_user_commands_flag, 0, 0, _game_scoring_attrition,
            _interface_color_allied_unit},
        {"own and confused", 0, 0, 0, _monster_is_confused_extra_flag, 0, _game_scoring_attrition,
            _interface_color_allied_unit},
        {"own and berserk", 0, 0, 0, _monster_is_berserk_extra_flag, 0, _game_scoring_attrition,
            _interface_color_allied_unit},
        {"an enemy", 1, 1, 0, 0, 0, _game_scoring_attrition, _interface_color_enemy_unit},
        {"ambient life", 0, 0, 0, _monster_is_ambient_life_extra_flag, 0, _game_scoring_attrition,
            _interface_color_allied_unit},
        {"targetable ambient life", 0, 0, 0, _monster_is_ambient_life_extra_flag, 1, _game_scoring_attrition,
            _interface_color_enemy_unit},
        {"a hunted creature in a hunt", 0, 0, 0, _monster_is_hunted_creature_extra_flag, 0, _game_scoring_hunting,
            _interface_color_enemy_unit},
        {"a hunted creature elsewhere", 0, 0, 0, _monster_is_hunted_creature_extra_flag, 0, _game_scoring_attrition,
            _interface_color_friendly_unit},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        monster_data *monster = monster_of(index);
        monster->owner_team_index = r.team;
        monster->owner_player_index = r.player;
        // All the fields are assigned for each row, because the monster is shared and leftover
        // flags would change the colour of later rows.
        monster->flags = r.flags;
        monster->extra_flags = r.extra_flags;
        monster->type = r.type;
        game_.scoring = r.scoring;
        build(DRY);
        auto rectangles = filled();
        // The bar parts follow the frame in the list, so the first four rectangles are the sides
        // and the rest are ignored here.
        ASSERT_GE(rectangles.size(), 4u);
        for (int side = 0; side < 4; ++side) {
            EXPECT_TRUE(same_color(rectangles[size_t(side)]->color, interface_color(r.color))) << side;
            EXPECT_EQ(rectangles[size_t(side)]->header.transparency, SELECTION_SURFACE_TRANSPARENCY);
        }
    }
}

TEST_F(unit_sprites, the_frame_is_one_pixel_thick_or_two_with_the_preference_and_spans_radius_and_height)
{
    int16_t index = unit(DRY, 0, 0);
    get_object_data(index)->flags |= _object_is_selected_flag;
    // The second round turns the preference on and builds the same unit again, so the box must
    // keep its size while its lines get thicker.
    for (int thickness : {1, 2}) {
        SCOPED_TRACE(thickness);
        if (thickness == 2) game_preferences.flags |= _game_pref_krv_selection_boxes_flag;
        build(DRY);
        auto rectangles = filled();
        ASSERT_GE(rectangles.size(), 4u);
        frame_box box = box_of_frame(rectangles);
        // 1536 ahead at 640 pixels per unit of depth: 12 units of radius are 5 pixels, 32 of height 13.
        float q = view.fworld_to_screen / 1536.0f;
        // Twice the radius gives about 10 pixels and the height about 13. The tolerance of one
        // pixel allows for rounding each edge to a whole number.
        EXPECT_NEAR(box.x1 - box.x0, 2 * 12 * q, 1.0);
        EXPECT_NEAR(box.y1 - box.y0, 32 * q, 1.0);
        const render_filled_rectangle &top = *rectangles[_frame_top], &bottom = *rectangles[_frame_bottom];
        const render_filled_rectangle &left = *rectangles[_frame_left], &right = *rectangles[_frame_right];
        EXPECT_EQ(top.y1 - top.y0, thickness);
        // The top and bottom run the full width, and the left and right sides fit between them.
        // Each corner is therefore covered once, which matters for surfaces that let the picture
        // show through.
        EXPECT_EQ(top.x1 - top.x0, box.x1 - box.x0);
        EXPECT_EQ(bottom.y0, box.y1 - thickness);
        EXPECT_EQ(left.x1 - left.x0, thickness);
        EXPECT_EQ(left.y0, box.y0 + thickness);
        EXPECT_EQ(left.y1, box.y1 - thickness);
        EXPECT_EQ(right.x0, box.x1 - thickness);
    }

    // Without the definition's flag only an attack highlight draws a frame; the bars stay.
    get_object_data(index)->type = add_definition(plain_definition(_draw_vitality_box_flag));
    build(DRY);
    // Selected, but without the definition's frame flag: the three parts of the vitality bar are
    // all that is left.
    EXPECT_EQ(filled().size(), 3u);
    get_object_data(index)->flags |= _object_is_attack_highlighted_flag;
    build(DRY);
    // The attack highlight brings the four sides back in addition to the bar, 4 + 3.
    EXPECT_EQ(filled().size(), 7u);
    // Never on reflections, never when the view omits selections.
    build(DRY, _render_view_omit_selections_flag);
    EXPECT_TRUE(filled().empty());
}

TEST_F(unit_sprites, netgame_targets_get_an_orange_frame_outside_in_target_games_seen_by_their_team)
{
    int16_t index = unit(DRY, 0, 0);
    get_object_data(index)->flags |= _object_is_selected_flag;
    monster_of(index)->extra_flags = _monster_is_netgame_target_extra_flag;
    // Without the vitality flag there is no bar, so the count is 4 for the plain frame or 8 with
    // the second one around it.
    get_object_data(index)->type = add_definition(plain_definition(_draw_selection_box_flag));
    // The target flag is set in every row. Scoring decides whether targets matter, and in those
    // games the viewer must be on the target's team or watching a replay.
    struct row {
        const char *what;
        int16_t scoring, type;
        int8_t team;
        bool orange;
    } rows[] = {
        {"cattle drive, own team", _game_scoring_cattle_drive, _game_type_local, 0, true},
        {"assassination, own team", _game_scoring_assassination, _game_type_local, 0, true},
        {"assassination, an enemy", _game_scoring_assassination, _game_type_local, 1, false},
        {"assassination in a replay, an enemy", _game_scoring_assassination, _game_type_replay, 1, true},
        {"attrition", _game_scoring_attrition, _game_type_local, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.scoring = r.scoring;
        game_.type = r.type;
        monster_of(index)->owner_team_index = r.team;
        build(DRY);
        auto rectangles = filled();
        // The ordinary selection frame stays in both cases, and the orange one is added after it.
        ASSERT_EQ(rectangles.size(), r.orange ? 8u : 4u);
        if (!r.orange) continue;
        frame_box box = box_of_frame(rectangles);
        const rgb_color orange = {0xFFFF, 0x7FFF, 0, 0};
        for (size_t i = 4; i < 8; ++i) {
            EXPECT_TRUE(same_color(rectangles[i]->color, orange));
            // The outer frame is opaque, unlike the selection frame inside it.
            EXPECT_EQ(rectangles[i]->header.transparency, 0);
        }
        // The outer frame touches the box without overlapping it. Its top and bottom reach one
        // pixel further on each side to close the corners, while its left and right sides are as
        // high as the box.
        EXPECT_EQ(rectangles[4]->x0, box.x0 - 1);
        EXPECT_EQ(rectangles[4]->x1, box.x1 + 1);
        EXPECT_EQ(rectangles[4]->y1, box.y0);
        EXPECT_EQ(rectangles[5]->y0, box.y1);
        EXPECT_EQ(rectangles[6]->x1, box.x0);
        EXPECT_EQ(rectangles[6]->y0, box.y0);
        EXPECT_EQ(rectangles[7]->x0, box.x1);
        EXPECT_EQ(rectangles[7]->y1, box.y1);
    }
}

TEST(vitality_bars, a_unit_tall_enough_for_its_vitality_gets_a_full_bar_and_a_small_one_a_scaled_bar)
{
    // Lengths are fractions of 65536. A maximum above twice the height gives an unscaled bar,
    // otherwise both lengths shrink by the maximum over twice the height: 100 against 200 halves
    // them, so 50 of 100 fills 16384 of 32768. The shade comes from the vitality fraction before
    // scaling, 32768 * 21 >> 16 = 10 for a half.
    struct row {
        const char *what;
        int32_t vitality, maximum, height;
        bool draw;
        int32_t filled, full;
        int16_t shade;
    } rows[] = {
        {"half of 1000, 32 high: unscaled", 500, 1000, 32, true, 32768, 65536, 10},
        {"full", 1000, 1000, 32, true, 65536, 65536, 21},
        {"more than full", 1500, 1000, 32, true, 65536, 65536, 21},
        {"nothing left: the least fraction", 0, 1000, 32, true, 1, 65536, 0},
        // 100 against twice 100: scaled to half the bar, the empty part only up to that.
        {"100 of 100, 100 high: scaled", 100, 100, 100, true, 32768, 32768, 21},
        {"50 of 100, 100 high", 50, 100, 100, true, 16384, 32768, 10},
        {"twice the height equal to the maximum: scaled", 64, 64, 32, true, 65536, 65536, 21},
        {"no maximum: no bar", 10, 0, 32, false, 0, 0, 0},
        {"no height counts as 1", 1, 2, 0, true, 32768, 65536, 10},
        {"scaled to nothing", 0, 100, 1000, false, 0, 6553, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        vitality_bar_lengths bar = vitality_bar_for(r.vitality, r.maximum, r.height);
        EXPECT_EQ(bar.draw, r.draw);
        // Without a bar the lengths and the shade have no meaning and are not compared.
        if (!r.draw) continue;
        EXPECT_EQ(bar.filled, r.filled);
        EXPECT_EQ(bar.full, r.full);
        EXPECT_EQ(bar.shade, r.shade);
    }
}

TEST_F(unit_sprites, the_vitality_bar_stands_right_of_the_box_in_the_shades_of_its_fraction)
{
    int16_t index = unit(DRY, 0, 0);
    object_data *object = get_object_data(index);
    object->flags |= _object_is_selected_flag;
    // A quarter of the soldier's maximum of 1000, which is the 16384 used below.
    object->vitality = 250;
    // A tall box so that the lengths are not a pixel or two.
    object->height1 = 300;
    build(DRY);
    auto rectangles = filled();
    ASSERT_EQ(rectangles.size(), 7u);
    frame_box box = box_of_frame(rectangles);
    // The parts of the bar come after the four sides, hence the offset of 4.
    const render_filled_rectangle &footer = *rectangles[4 + _bar_footer], &empty = *rectangles[4 + _bar_empty],
                                  &cap = *rectangles[4 + _bar_header];
    // Six pixels of the box height are kept out of the bar's room. The footer and the cap use two
    // each, so the whole stack ends 2 pixels below the top of the box.
    int32_t room = (box.y1 - box.y0) - 6;
    // A box of 125 pixels leaves room for 119: 29 are filled, because the product is truncated,
    // and the other 90 go to the empty part. Taking the remainder keeps the two adding up to the
    // room.
    int32_t filled_length = (16384 * room) >> 16, empty_length = room - filled_length;
    // 16384 * 21 >> 16 = 5, counted from the start of both colour ranges.
    int16_t shade = int16_t((16384 * 21) >> 16);
    for (const render_filled_rectangle *part : {&footer, &empty, &cap}) {
        // The bar stands 2 pixels clear of the box and is 6 wide.
        EXPECT_EQ(part->x0, box.x1 + 2);
        EXPECT_EQ(part->x1, box.x1 + 8);
        EXPECT_EQ(part->header.transparency, SELECTION_SURFACE_TRANSPARENCY);
    }
    EXPECT_EQ(footer.y1, box.y1);
    // The footer contains the filled length as well as its own 2 pixels, so it stays visible when
    // nothing is filled.
    EXPECT_EQ(footer.y0, box.y1 - filled_length - 2);
    // The parts are stacked upwards from the bottom of the box, each beginning where the one below
    // it ends.
    EXPECT_EQ(empty.y1, footer.y0);
    EXPECT_EQ(empty.y0, footer.y0 - empty_length);
    EXPECT_EQ(cap.y1, empty.y0);
    EXPECT_EQ(cap.y0, empty.y0 - 2);
    // The footer and the cap share the positive colours and the empty part takes the negative
    // ones, all at the same shade.
    EXPECT_TRUE(
        same_color(footer.color, interface_color(int16_t(_interface_color_positive_vitality_bar_colors + shade))));
    EXPECT_TRUE(same_color(cap.color, interface_color(int16_t(_interface_color_positive_vitality_bar_colors + shade))));
    EXPECT_TRUE(
        same_color(empty.color, interface_color(int16_t(_interface_color_negative_vitality_bar_colors + shade))));

    // Half of a maximum of 100 in a unit 300 high: the bar is scaled to 100 of twice 300, a sixth of its room,
    // and the empty part reaches only to that sixth.
    object->maximum_vitality = 100;
    object->vitality = 50;
    build(DRY);
    rectangles = filled();
    ASSERT_EQ(rectangles.size(), 7u);
    // In a room of 119 pixels these come to 9 and 19, which leaves 10 for the empty part. The
    // fractions are truncated to 5461 and 10922 before they are multiplied by the room.
    int32_t scaled_filled = ((100 * 32768 / 600) * room) >> 16, scaled_full = ((100 * 65536 / 600) * room) >> 16;
    // Makes sure that there is an empty part to measure.
    ASSERT_GT(scaled_full, scaled_filled);
    EXPECT_EQ(rectangles[4]->y0, box.y1 - scaled_filled - 2);
    EXPECT_EQ(rectangles[5]->y1 - rectangles[5]->y0, scaled_full - scaled_filled);
    EXPECT_EQ(rectangles[6]->y0, box.y1 - scaled_full - 4);
    // Half of the vitality gives shade 10. The shade ignores the scaling, which would otherwise
    // make every small unit look badly hurt.
    shade = int16_t((32768 * 21) >> 16);
    EXPECT_TRUE(same_color(rectangles[5]->color,
        interface_color(int16_t(_interface_color_negative_vitality_bar_colors + shade))));
}

TEST(mana_bars, the_length_is_the_mana_fraction_of_the_box_width_at_least_a_sliver)
{
    // The arguments are the mana, its maximum and the width of the box. More mana than the maximum
    // fills the width and goes no further.
    EXPECT_EQ(mana_bar_length(50, 100, 40), 20);
    EXPECT_EQ(mana_bar_length(100, 100, 40), 40);
    EXPECT_EQ(mana_bar_length(300, 100, 40), 40);
    EXPECT_EQ(mana_bar_length(0, 100, 40), 0);    // 1/65536 of 40 pixels
    EXPECT_EQ(mana_bar_length(0, 100, 70000), 1); // ... which a wide box shows
    // A quarter of 41 is 10.25 and is cut to 10.
    EXPECT_EQ(mana_bar_length(25, 100, 41), 10);
    // A maximum of 0 gives no bar, whatever mana there is.
    EXPECT_EQ(mana_bar_length(10, 0, 40), 0);
}

TEST_F(unit_sprites, the_mana_bar_is_blue_above_the_box_unless_hidden_from_enemies_or_everyone)
{
    int16_t index = unit(DRY, 0, 0);
    get_object_data(index)->flags |= _object_is_selected_flag;
    // A type with a frame and no vitality bar, so a fifth rectangle can be nothing but the mana
    // bar.
    get_object_data(index)->type = add_definition(plain_definition(_draw_selection_box_flag));
    monster_definition *definition = test::monster_definition_slot(0);
    // The definition slot decides whether there is a mana bar at all, and 25 of 100 sets the
    // fraction to 16384.
    definition->maximum_mana = 100;
    monster_of(index)->mana = 25;
    // Hiding from enemies depends on the local player's team and gives way in a replay. The other
    // flag hides the bar even from its owner.
    struct row {
        const char *what;
        uint16_t hack_flags;
        int8_t team;
        int16_t type;
        bool shown;
    } rows[] = {
        {"own", 0, 0, _game_type_local, true},
        {"an enemy's", 0, 1, _game_type_local, true},
        {"an enemy's hidden from enemies", _monster_hack_enemies_cant_see_mana_flag, 1, _game_type_local, false},
        {"own, hidden from enemies", _monster_hack_enemies_cant_see_mana_flag, 0, _game_type_local, true},
        {"an enemy's hidden from enemies, in a replay", _monster_hack_enemies_cant_see_mana_flag, 1, _game_type_replay,
            true},
        {"never shown", _monster_hack_mana_isnt_shown_flag, 0, _game_type_local, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Assigned for each row, so that a hiding flag does not stay on for the next one.
        definition->hack_flags = r.hack_flags;
        monster_of(index)->owner_team_index = r.team;
        game_.type = r.type;
        build(DRY);
        auto rectangles = filled();
        ASSERT_EQ(rectangles.size(), r.shown ? 5u : 4u);
        if (!r.shown) continue;
        frame_box box = box_of_frame(rectangles);
        const render_filled_rectangle &mana = *rectangles[4];
        EXPECT_EQ(mana.x0, box.x0);
        // A quarter of the box width, truncated like the lengths of the vitality bar.
        EXPECT_EQ(mana.x1 - mana.x0, (16384 * (box.x1 - box.x0)) >> 16);
        // Six pixels high, with a gap of 2 above the box.
        EXPECT_EQ(mana.y0, box.y0 - 8);
        EXPECT_EQ(mana.y1, box.y0 - 2);
        EXPECT_TRUE(same_color(mana.color, rgb_color{0, 0, 0xFFFF, 0}));
    }
    // With no maximum the bar goes and the frame alone remains. This also clears the two fields
    // that the test changed in the definition.
    definition->maximum_mana = 0;
    definition->hack_flags = 0;
    build(DRY);
    EXPECT_EQ(filled().size(), 4u);
}

// The unit tests' fixture with the caps-lock key held down for the whole test. The input
// definition is shared, so its action is saved before a test changes it and put back afterwards,
// and the key is released so that later tests do not find it down.
class caps_lock : public unit_sprites {
protected:
    void SetUp() override
    {
        unit_sprites::SetUp();
        initialize_input_definition();
        saved_action = get_input_definition()->caps_lock_action;
        // Comes last, once the input definition has been initialised.
        press(true);
    }
    void TearDown() override
    {
        press(false);
        get_input_definition()->caps_lock_action = saved_action;
        unit_sprites::TearDown();
    }
    // Sends a made-up SDL key event through the game's own input queue, so the tests depend on the
    // same key state that real input would set.
    static void press(bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_CAPSLOCK;
        queue_input_event_if_necessary(&event);
    }
    byte saved_action = 0;
};

TEST_F(caps_lock, held_it_shows_the_local_teams_boxes_or_bars_as_the_bindings_say)
{
    // Confirms that the event arrived. Otherwise the rows expecting no rectangles would pass for
    // the wrong reason.
    ASSERT_TRUE(key_down(_key_caps_lock));
    int16_t index = unit(DRY, 0, 0);
    // The unit is neither selected nor highlighted, so whatever is drawn comes from the key. With
    // health bars a unit that the local player commands gets the bar alone, while a teammate's
    // also gets a frame. Replays and observers have no local team and are shown every side's
    // units.
    struct row {
        const char *what;
        byte action;
        int8_t team, player;
        uint32_t extra_flags;
        int16_t game_type, local_team;
        size_t rectangles; // 4 frame sides and 3 bar parts, or the bar alone
    } rows[] = {
        {"boxes: own unit", _caps_lock_selection_boxes, 0, 0, 0, _game_type_local, 0, 7},
        {"health bars: own commanded unit, bars only", _caps_lock_health_bars, 0, 0, 0, _game_type_local, 0, 3},
        {"health bars: a teammate's unit, framed too", _caps_lock_health_bars, 0, 1, 0, _game_type_local, 0, 7},
        {"ignored", _caps_lock_ignored, 0, 0, 0, _game_type_local, 0, 0},
        {"player statistics", _caps_lock_player_stats, 0, 0, 0, _game_type_local, 0, 0},
        {"boxes: an enemy", _caps_lock_selection_boxes, 1, 1, 0, _game_type_local, 0, 0},
        {"boxes: own ambient life by its flag", _caps_lock_selection_boxes, 0, 0, _monster_is_ambient_life_extra_flag,
            _game_type_local, 0, 7},
        {"boxes: an enemy in a replay", _caps_lock_selection_boxes, 1, 1, 0, _game_type_replay, NONE, 7},
        {"boxes: an enemy to an observer", _caps_lock_selection_boxes, 1, 1, 0, _game_type_networked, NONE, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        get_input_definition()->caps_lock_action = r.action;
        monster_data *monster = monster_of(index);
        monster->owner_team_index = r.team;
        monster->owner_player_index = r.player;
        monster->extra_flags = r.extra_flags;
        game_.type = r.game_type;
        // Follows the change of game type, so the players are set up with the row's type already
        // in place.
        local_team(r.local_team);
        build(DRY);
        auto rectangles = filled();
        // The rows that expect nothing pass here, and the loop below then has nothing to check.
        ASSERT_EQ(rectangles.size(), r.rectangles);
        for (const render_filled_rectangle *rectangle : rectangles)
            EXPECT_EQ(rectangle->header.transparency, MOUSEOVER_SELECTION_SURFACE_TRANSPARENCY);
    }

    // A unit whose definition is of the ambient-life class is left out.
    get_input_definition()->caps_lock_action = _caps_lock_selection_boxes;
    // The last row left the unit with the enemy and the game without a local player. All of that
    // is undone, so the monster class is the one reason left for drawing nothing.
    monster_of(index)->owner_team_index = 0;
    game_.type = _game_type_local;
    local_team(0);
    test::monster_definition_slot(0)->monster_class = _monster_class_ambient_life;
    build(DRY);
    EXPECT_TRUE(filled().empty());
    // Put back before the next check, which needs a unit that the held key would show.
    test::monster_definition_slot(0)->monster_class = 0;

    // Let go, nothing.
    press(false);
    build(DRY);
    EXPECT_TRUE(filled().empty());
    // Held again, so that the release when the fixture is taken down has a matching press.
    press(true);
}

TEST_F(unit_sprites, the_mouse_and_the_selection_choose_the_frames_transparency)
{
    int16_t index = unit(DRY, 0, 0);
    // The fainter mouse-over setting applies when the mouse is the only reason for the frame. A
    // selection or an attack highlight takes precedence over it.
    struct row {
        const char *what;
        uint32_t flags;
        fixed_fraction transparency;
    } rows[] = {
        {"under the mouse", _object_is_mouseover_highlighted_flag, MOUSEOVER_SELECTION_SURFACE_TRANSPARENCY},
        {"under the mouse and attack-highlighted",
            _object_is_mouseover_highlighted_flag | _object_is_attack_highlighted_flag, SELECTION_SURFACE_TRANSPARENCY},
        {"selected", _object_is_selected_flag, SELECTION_SURFACE_TRANSPARENCY},
        {"selected and under the mouse", _object_is_selected_flag | _object_is_mouseover_highlighted_flag,
            SELECTION_SURFACE_TRANSPARENCY},
        {"attack-highlighted", _object_is_attack_highlighted_flag, SELECTION_SURFACE_TRANSPARENCY},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object_data *object = get_object_data(index);
        // The three flags that can cause a frame are cleared before the row's own are set, since
        // the object is shared by all rows.
        object->flags = (object->flags
                            & ~uint32_t(_object_is_selected_flag | _object_is_mouseover_highlighted_flag
                                | _object_is_attack_highlighted_flag))
            | r.flags;
        build(DRY);
        auto rectangles = filled();
        // Each of the three reasons draws the bar along with the frame.
        ASSERT_EQ(rectangles.size(), 7u);
        EXPECT_EQ(rectangles[0]->header.transparency, r.transparency);
    }
    // The last row set no other flag, so clearing this one leaves no reason to draw anything.
    get_object_data(index)->flags &= ~uint32_t(_object_is_attack_highlighted_flag);
    build(DRY);
    EXPECT_TRUE(filled().empty());
}

TEST_F(unit_sprites, a_submerged_units_frame_is_fainter_still)
{
    int16_t index = unit(LAKE, 0, 0);
    // The unit is on the local team, so it may be seen under the surface although the flag says it
    // is wholly covered.
    get_object_data(index)->flags |= _object_wholly_under_media_flag | _object_is_selected_flag;
    build(LAKE);
    auto rectangles = filled();
    // All seven count: the bar is as faint as the frame.
    ASSERT_EQ(rectangles.size(), 7u);
    for (const render_filled_rectangle *rectangle : rectangles)
        EXPECT_EQ(rectangle->header.transparency, SUBMERGED_SELECTION_SURFACE_TRANSPARENCY);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Uses a fixture of its own, because animated scenery has to be placed by the map rather than
// created by the test.
class animated_scenery_sprites : public test::scenery_fixture {};

TEST_F(animated_scenery_sprites, animated_scenery_shows_its_animations_frame_not_its_objects)
{
    // One banner in the centre of cell (16, 16). It is the first scenery, which is why it is
    // looked up as number 0.
    ASSERT_TRUE(start(map_with_scenery({{DEMO_BANNER_SCENERY_TAG, {16 * 512 + 256, 16 * 512 + 256}}})));
    int16_t banner = scenery_object(0);
    ASSERT_NE(banner, NONE);
    object_data *object = get_object_data(banner);
    ASSERT_NE(object->animating_scenery_index, NONE);
    // With no geometry the object is drawn as a sprite, whose bitmap can then be compared.
    object->geometry_index = NONE;
    int16_t collection = object->shape_collection_index;

    test::object_scene_setting scene;
    ASSERT_TRUE(scene.start());
    // Each round reads the animation, gives the object a different frame, builds the scene and
    // then moves the animation on by one tick.
    for (int tick = 0; tick < 12; ++tick) {
        SCOPED_TRACE(tick);
        uint8_t sequence = 0;
        int8_t frame = 0;
        get_animation_parameters_for_scenery(object->animating_scenery_index, &sequence, &frame);
        // The object's own frame stays behind the animation's.
        object->shape_frame_index = int8_t((frame + 1) % DEMO_BANNER_FRAMES);

        world_location3d location = {};
        // The viewer stands 2048 units south of the banner at a height of 200 and looks north.
        location.position = {object->location.position.x, object->location.position.y - 2048, 200};
        location.yaw = 16384;
        render_surface_list list;
        test::build_object_scene(scene.screen, 0, location, &scene.region, &list);
        auto sprites = test::surfaces_of<render_rectangle>(list, _surface_subtype_object_rectangle);
        ASSERT_FALSE(sprites.empty());
        render_rectangle *sprite = sprites.back();
        // The expected bitmap is looked up from the animation's sequence and frame, with the
        // object supplying the view alone.
        EXPECT_EQ(sprite->bitmap_index,
            uint32_t(get_sequence_bitmap_index(collection, sequence, object->shape_view_index, frame)));
        // The object's frame was set one ahead of the animation's, so this shows that the check
        // above did not pass merely because both named the same bitmap.
        EXPECT_NE(sprite->bitmap_index,
            uint32_t(
                get_sequence_bitmap_index(collection, sequence, object->shape_view_index, object->shape_frame_index)));
        // Advanced after the checks, so that the values read at the top of the round still apply
        // while the scene is built.
        update_animating_scenery();
    }
    scene.end();
}

} // namespace
} // namespace vesk

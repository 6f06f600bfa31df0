// units_fixture.h: a flat map with unit kinds of a test, a unit palette entry per team and monster markers,
// players on two teams, and the unit modules started on it as a map start starts them; units placed by marker.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/object_writer.h"
#include "content/unit_writer.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "map_actions/ambient_life.h"
#include "support/players_fixture.h"
#include "support/projectile_fixture.h"
#include "units/monster_creation.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/unit_definitions.h"
#include "world/markers.h"

namespace vesk::test {

inline constexpr tag UNIT_COLOURS_TAG = make_tag("tucr");
inline constexpr tag UNIT_BODY_TAG = make_tag("tuob");

// Kind k is monster "tum0" + k and unit "tuk0" + k.
inline constexpr tag unit_kind_monster_tag(int16_t kind)
{
    return make_tag("tum0") + tag(kind);
}
inline constexpr tag unit_kind_tag(int16_t kind)
{
    return make_tag("tuk0") + tag(kind);
}

// A unit palette entry: the kind, the team its units play for (NONE for none) and its _marker_palette_..._flag bits.
struct unit_palette_row {
    int16_t kind;
    int16_t team;
    uint16_t flags = 0;
};

class units_fixture : public projectile_fixture {
protected:
    void SetUp() override
    {
        projectile_fixture::SetUp();
        saved_game = game_;
        saved_preferences = game_preferences;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
    }
    void TearDown() override
    {
        reset_monster_initializers();
        end_units();
        game_ = saved_game;
        game_preferences = saved_preferences;
        projectile_fixture::TearDown();
    }

    // A kind on the demo soldier's collection and the test body, with no draws of its own beyond the ones every
    // unit makes (its colour, speed, name and handedness).
    static monster_definition plain_kind()
    {
        monster_definition definition = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, UNIT_BODY_TAG);
        definition.base_movement_speed = 0;
        return definition;
    }
    static object_definition plain_body()
    {
        object_definition body = *get_default_object_definition();
        body.maximum_vitality = 256;
        body.scale_lower_bound = SHORT_FIXED_ONE;
        return body;
    }

    // The map at a version: the kinds, the body, the palette and a monster marker at each position (of palette
    // entry 0 unless given), the players of teams 0 and 1 (player 0, local, on team 0; player 1 on team 1; or those
    // of joining) and the palette resolved for them. Markers are numbered from 1000 in order, after any the given
    // map holds.
    ::testing::AssertionResult start_units(int32_t version, std::vector<monster_definition> kinds,
        std::vector<unit_palette_row> palette, std::vector<marker_data> markers, std::vector<content_tag> extra = {},
        object_definition body = plain_body(), content_map map = flat_map(2, 2))
    {
        end_units();
        extra.push_back(make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier", demo_unit_collection()));
        extra.push_back(make_collection_reference_tag(UNIT_COLOURS_TAG, "soldier colours", DEMO_UNIT_COLLECTION_TAG));
        extra.push_back(make_object_definition_tag(UNIT_BODY_TAG, "test body", body));
        for (int16_t k = 0; k < int16_t(kinds.size()); ++k) {
            extra.push_back(make_monster_tag(unit_kind_monster_tag(k), "test kind", kinds[size_t(k)]));
            extra.push_back(make_unit_tag(unit_kind_tag(k), "test unit",
                make_unit_definition(unit_kind_monster_tag(k), UNIT_COLOURS_TAG)));
        }
        for (const unit_palette_row &row : palette)
            map.palette.push_back(
                content_palette_entry(_marker_monster, unit_kind_tag(row.kind), row.team, 0xFFFFFFFF, row.flags));
        for (size_t i = 0; i < markers.size(); ++i) {
            markers[i].identifier = int16_t(FIRST_ASSIGNED_MARKER_IDENTIFIER + i);
            map.markers.push_back(markers[i]);
        }
        game_.type = _game_type_local;
        game_.scoring = _game_scoring_attrition;
        game_.option_flags = 0;
        game_.difficulty_level = _difficulty_normal;
        if (auto started = start(version, std::move(extra), map); !started) return started;
        initialize_monsters_for_new_map();
        units_started = true;
        players.emplace();
        players->build(joining.empty() ? std::vector<new_player_data>{joining_player(1, 0), joining_player(2, 1)}
                                       : joining,
            0);
        initialize_player_statistics_for_new_map();
        initialize_internal_projectile_groups_for_new_map();
        reset_recorded_map_action_requests();
        const int32_t entries = count_marker_palette_entries(_marker_monster);
        if (entries != int32_t(palette.size())) return ::testing::AssertionFailure() << "the palette did not load";
        for (int32_t i = 0; i < entries; ++i) new_monster_palette_entry(get_marker_palette_entry(_marker_monster, i));
        for (int32_t i = 0; marker_data *marker = get_marker_by_index(i); ++i) {
            marker->data_index = NONE;
            marker->player_index = NONE;
        }
        return ::testing::AssertionSuccess();
    }
    void end_units()
    {
        if (!units_started) return;
        dispose_player_statistics_from_old_map();
        dispose_monsters_from_old_map();
        players.reset();
        units_started = false;
    }

    static marker_data *marker(int32_t index) { return get_marker_by_index(index); }
    static int16_t place(int32_t marker_index) { return new_monster(marker(marker_index)); }
    static monster_data *unit(int16_t monster_index) { return try_and_get_monster_data(monster_index); }
    static object_data *body_of(int16_t monster_index) { return get_object_data(unit(monster_index)->object_index); }
    static int16_t kind_type(int16_t kind)
    {
        return try_definition_tag_to_index(&monster_definitions, unit_kind_monster_tag(kind), false, false);
    }
    static int32_t live_units() { return monster_data_globals.count == NONE ? 0 : monster_data_globals.total_count; }
    // The veterans become these, as a film brings them: stored big-endian and imported.
    static bool give_veterans(const std::vector<monster_initializer> &veterans)
    {
        std::vector<byte> stored(veterans.size() * MONSTER_INITIALIZER_SIZE);
        if (!veterans.empty()) {
            byte_swap_move("veterans", stored.data(), veterans.data(), MONSTER_INITIALIZER_SIZE,
                int32_t(veterans.size()), monster_initializer_codes);
        }
        return import_monster_initializers(stored.data(), int32_t(stored.size()));
    }
    static const monster_initializer &veteran(int16_t index)
    {
        int16_t count = 0;
        return get_monster_initializers(&count)[index];
    }

    game_data saved_game;
    game_preferences_data saved_preferences = {};
    std::optional<players_scope> players;
    std::vector<new_player_data> joining; // the players start_units builds, when not the two above
    bool units_started = false;
};

inline marker_data unit_marker(world_distance x, world_distance y, world_distance z = 0, int16_t palette_index = 0,
    uint32_t flags = 0)
{
    marker_data marker = content_marker(_marker_monster, palette_index, {x, y, z});
    marker.flags = flags;
    return marker;
}

} // namespace vesk::test

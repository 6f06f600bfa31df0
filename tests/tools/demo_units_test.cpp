// demo_units_test.cpp: the demo map's units load from the demo's own tags: the three kinds with their sequences,
// each team's palette entries as its players' coloured copies, the unit module's internal groups, and the two
// sides' markers standing on the ground north of the pool, facing each other, one west-side soldier respawning; the
// kinds' weapons, each side within the other's sight from where it stands, and the artifacts lying as their items.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_lakeside.h"
#include "content/demo_projectiles.h"
#include "content/demo_units.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "graphics/shapes.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "support/scenery_fixture.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_creation.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "world/local_projectile_definitions.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"

namespace vesk {
namespace {

class demo_units_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        current_gameplay_version = GAMEPLAY_VERSION_180;
        ASSERT_TRUE(write_tags_alone(test::demo_map_and_collection_tags()));
        ASSERT_TRUE(load(DEMO_MAP_TAG));
        initialize_monsters_for_new_map();
        monsters_started = true;
    }
    void TearDown() override
    {
        if (monsters_started) dispose_monsters_from_old_map();
        object_fixture::TearDown();
    }
    // Every marker's unit placed for the two players (player 0 local, on team 0; player 1 on team 1) as a local
    // game places them; the slots, in marker order.
    static std::vector<int16_t> place_every_unit(test::players_scope &players, test::log_capture &log)
    {
        players.build({test::joining_player(1, 0), test::joining_player(2, 1)}, 0);
        game_.type = _game_type_local;
        game_.option_flags = 0;
        for (int32_t i = 0; i < count_marker_palette_entries(_marker_monster); ++i)
            new_monster_palette_entry(get_marker_palette_entry(_marker_monster, i));
        int32_t count = 0;
        marker_data *markers = get_marker_array_of_type(_marker_monster, &count);
        std::vector<int16_t> units;
        for (int32_t i = 0; i < count; ++i) {
            if (markers[i].type != _marker_monster) continue;
            markers[i].data_index = NONE;
            markers[i].player_index = NONE;
            const int16_t unit = new_monster(&markers[i]);
            EXPECT_NE(unit, NONE) << i << log.text();
            units.push_back(unit);
        }
        return units;
    }
    static const monster_definition *kind(tag monster_tag)
    {
        return get_monster_definition(try_definition_tag_to_index(&monster_definitions, monster_tag, true, false));
    }
    bool monsters_started = false;
};

TEST_F(demo_units_test, the_three_kinds_load_with_every_sequence_they_name)
{
    test::log_capture log;
    struct row {
        tag monster;
        int16_t idle, holding, attack;
        int16_t monster_class;
    };
    const row rows[] = {
        {DEMO_SOLDIER_MONSTER_TAG, DEMO_SOLDIER_IDLE_SEQUENCE, DEMO_SOLDIER_HOLDING_SEQUENCE,
            DEMO_SOLDIER_THRUST_SEQUENCE, _monster_class_melee},
        {DEMO_ARCHER_MONSTER_TAG, DEMO_ARCHER_IDLE_SEQUENCE, DEMO_ARCHER_HOLDING_SEQUENCE, DEMO_ARCHER_DRAW_SEQUENCE,
            _monster_class_missile},
        {DEMO_BOMBER_MONSTER_TAG, DEMO_BOMBER_IDLE_SEQUENCE, DEMO_BOMBER_HOLDING_SEQUENCE, DEMO_BOMBER_THROW_SEQUENCE,
            _monster_class_missile},
    };
    // The slots every kind shares, and those left empty (pausing falls back to the idle, ...).
    const struct {
        int16_t slot, sequence;
    } shared[] = {
        {_monster_sequence_moving, DEMO_UNIT_WALKING_SEQUENCE},
        {_monster_sequence_turning, DEMO_UNIT_TURNING_SEQUENCE},
        {_monster_sequence_blocking, DEMO_UNIT_BLOCKING_SEQUENCE},
        {_monster_sequence_taking_damage, DEMO_UNIT_TAKING_DAMAGE_SEQUENCE},
        {_monster_sequence_picking_up_object, DEMO_UNIT_PICKING_UP_SEQUENCE},
        {_monster_sequence_celebration, DEMO_UNIT_CELEBRATING_SEQUENCE},
        {_monster_sequence_transition_to_secondary_idle, DEMO_UNIT_TO_SECONDARY_IDLE_SEQUENCE},
        {_monster_sequence_secondary_idle, DEMO_UNIT_SECONDARY_IDLE_SEQUENCE},
        {_monster_sequence_transition_to_primary_idle, DEMO_UNIT_TO_PRIMARY_IDLE_SEQUENCE},
        {_monster_sequence_running, DEMO_UNIT_RUNNING_SEQUENCE},
        {_monster_sequence_taunting, DEMO_UNIT_TAUNTING_SEQUENCE},
        {_monster_sequence_head_shots, DEMO_UNIT_HEAD_SHOT_SEQUENCE},
        {_monster_sequence_ammunition_icon, DEMO_UNIT_AMMUNITION_ICON_SEQUENCE},
        {_monster_sequence_placeholder, NONE},
        {_monster_sequence_propelled, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(tag_to_string(r.monster));
        const monster_definition *definition = kind(r.monster);
        ASSERT_NE(definition, nullptr) << log.text();
        EXPECT_EQ(definition->monster_class, r.monster_class);
        EXPECT_EQ(definition->collection_index,
            try_definition_tag_to_index(&collection_definitions, DEMO_UNIT_COLLECTION_TAG, true, false));
        EXPECT_NE(definition->object_type, NONE);
        EXPECT_EQ(definition->sequence_indexes[_monster_sequence_idle], r.idle);
        EXPECT_EQ(definition->sequence_indexes[_monster_sequence_holding_for_attack], r.holding);
        for (const auto &s : shared) EXPECT_EQ(definition->sequence_indexes[s.slot], s.sequence) << s.slot;
        // Every named sequence exists in the collection, a pose with all eight views, the status bar's stills with
        // one; an attack's key frame is one of its frames, so that it strikes.
        for (int16_t slot = 0; slot < NUMBER_OF_MONSTER_DEFINITION_SEQUENCES; ++slot) {
            int16_t sequence = definition->sequence_indexes[slot];
            if (sequence == NONE) continue;
            const sequence_data *data = get_sequence(definition->collection_index, sequence);
            ASSERT_NE(data, nullptr) << slot;
            const bool still = slot == _monster_sequence_head_shots || slot == _monster_sequence_ammunition_icon;
            EXPECT_EQ(data->number_of_views, still ? 1 : 8) << slot;
        }
        ASSERT_EQ(definition->number_of_attacks, 1);
        const sequence_data *attack = get_sequence(definition->collection_index, r.attack);
        ASSERT_NE(attack, nullptr);
        EXPECT_EQ(definition->attacks[0].sequences[0].sequence_index, r.attack);
        EXPECT_GT(attack->key_frame, 0);
        EXPECT_LT(attack->key_frame, attack->frames_per_view);
        // Singular and plural names, personal names for the units and lines of flavour.
        ASSERT_NE(definition->spelling_string_list_index, NONE);
        EXPECT_GE(count_strings_in_list(definition->spelling_string_list_index), 2);
        ASSERT_NE(definition->names_string_list_index, NONE);
        EXPECT_GE(count_strings_in_list(definition->names_string_list_index), 4);
        ASSERT_NE(definition->flavor_string_list_index, NONE);
        EXPECT_GE(count_strings_in_list(definition->flavor_string_list_index), 2);
    }
    const artifact_definition *charm = get_artifact_definition(
        try_definition_tag_to_index(&artifact_definitions, DEMO_CHARM_ARTIFACT_TAG, true, false));
    ASSERT_NE(charm, nullptr) << log.text();
    EXPECT_NE(charm->collection_index, NONE);
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_EQ(pending_error_code(), _error_none) << log.text();
}

TEST_F(demo_units_test, soldiers_walk_quickest_bomb_throwers_slowest_and_all_wade_and_climb_slowly)
{
    const monster_definition *soldier = kind(DEMO_SOLDIER_MONSTER_TAG), *archer = kind(DEMO_ARCHER_MONSTER_TAG),
                             *bomber = kind(DEMO_BOMBER_MONSTER_TAG);
    ASSERT_TRUE(soldier && archer && bomber);
    const monster_definition *const by_weight[] = {soldier, archer, bomber};
    // Closed to every kind: the water above wading depth and the ridge's crest; the pond (wading depth), marsh and
    // snow stay open.
    const uint16_t closed = 1u << _terrain_media_giant_depth | 1u << _terrain_media_deep
        | 1u << _terrain_walking_impassable | 1u << _terrain_flying_impassable;
    // A tick's step on a terrain, in 256ths of a world unit, as the movement code takes it.
    auto step = [](const monster_definition *d, int16_t terrain) {
        return int32_t(d->base_movement_speed) * (d->movement_modifiers[terrain] + 1);
    };
    for (const monster_definition *d : by_weight) {
        SCOPED_TRACE(d == soldier ? "soldier" : d == archer ? "archer" : "bomb thrower");
        EXPECT_EQ(d->terrain_impassability_flags, closed);
        EXPECT_EQ(d->movement_modifiers[_terrain_grass], 255);
        struct slower {
            int16_t slow, than;
        };
        const slower slower_rows[] = {
            {_terrain_snow, _terrain_grass},
            {_terrain_marsh, _terrain_grass},
            {_terrain_forest, _terrain_grass},
            {_terrain_media_human_depth, _terrain_snow}, // the pond slowest of all
            {_terrain_media_human_depth, _terrain_media_dwarf_depth},
        };
        for (const slower &row : slower_rows) EXPECT_LT(step(d, row.slow), step(d, row.than)) << row.slow;
        EXPECT_GT(d->turning_speed, 0);
    }
    // On every open terrain the lighter kind is the quicker, and it turns faster.
    for (int16_t terrain = 0; terrain < NUMBER_OF_TERRAIN_TYPES_PER_MONSTER; ++terrain) {
        if (closed & (1u << terrain)) continue;
        EXPECT_GT(step(soldier, terrain), step(archer, terrain)) << terrain;
        EXPECT_GT(step(archer, terrain), step(bomber, terrain)) << terrain;
    }
    EXPECT_GT(soldier->turning_speed, archer->turning_speed);
    EXPECT_GT(archer->turning_speed, bomber->turning_speed);
    // The soldier charges, running 30% quicker from six cells; the missile kinds run at twice their walk when
    // ordered to, which a charger's own charge test would cancel.
    EXPECT_TRUE(soldier->hack_flags & _monster_hack_unit_can_charge_flag);
    EXPECT_EQ(soldier->terrain_costs[8], 30);
    EXPECT_EQ(soldier->terrain_costs[10], 6);
    EXPECT_EQ(soldier->more_hack_flags, 0);
    for (const monster_definition *d : {archer, bomber}) {
        EXPECT_EQ(d->hack_flags & _monster_hack_unit_can_charge_flag, 0);
        EXPECT_NE(d->sequence_indexes[_monster_sequence_running], NONE);
    }
}

TEST_F(demo_units_test, each_teams_entries_become_its_captains_copies_in_its_colours)
{
    test::players_scope players;
    // Each player in colours of its own, as the menu's demo game gives them.
    std::vector<new_player_data> joining = {test::joining_player(1, 0), test::joining_player(2, 1)};
    const rgb_color primaries[] = {{0xE000, 0x2000, 0x1000, 0}, {0x1000, 0xC000, 0x3000, 0}};
    for (size_t i = 0; i < joining.size(); ++i) {
        joining[i].flags = _player_uses_appearance_colors_flag;
        joining[i].appearance.primary_color = primaries[i];
        joining[i].appearance.secondary_color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    }
    players.build(joining, 0);
    ASSERT_EQ(count_marker_palette_entries(_marker_monster), DEMO_UNIT_SIDES * DEMO_UNIT_KINDS);
    int16_t shared_colours[DEMO_UNIT_KINDS];
    for (int k = 0; k < DEMO_UNIT_KINDS; ++k) {
        const unit_definition *shared = get_unit_definition(
            try_definition_tag_to_index(&unit_definitions, DEMO_UNIT_TAGS[k], true, false));
        ASSERT_NE(shared, nullptr) << tag_to_string(DEMO_UNIT_TAGS[k]);
        shared_colours[k] = shared->collection_reference_index;
    }
    for (int32_t i = 0; i < count_marker_palette_entries(_marker_monster); ++i) {
        SCOPED_TRACE(i);
        marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, i);
        ASSERT_NE(entry, nullptr);
        int16_t team = int16_t(i / DEMO_UNIT_KINDS);
        EXPECT_EQ(entry->team_index, team);
        EXPECT_EQ(entry->tag, DEMO_UNIT_TAGS[i % DEMO_UNIT_KINDS]);
        add_marker_palette_entry_for_type(_marker_monster, entry);
        int16_t captain = get_team_data(team)->captain_player_index;
        EXPECT_EQ(entry->player_index, captain);
        ASSERT_NE(entry->tag_index, NONE);
        EXPECT_EQ(entry->tag_index, find_unit_definition_for_player(captain, entry->tag));
        const unit_definition *copy = get_unit_definition(entry->tag_index);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->player_index, captain);
        EXPECT_EQ(copy->parent_unit_tag, entry->tag);
        EXPECT_NE(get_monster_definition(copy->monster_type), nullptr);
        // The copy is painted in its player's colours, not the shared definition's.
        EXPECT_NE(copy->collection_reference_index, NONE);
        EXPECT_NE(copy->collection_reference_index, shared_colours[i % DEMO_UNIT_KINDS]);
    }
    EXPECT_EQ(pending_error_code(), _error_none);
}

TEST_F(demo_units_test, the_internal_groups_and_the_local_groups_resolve)
{
    initialize_internal_projectile_groups_for_new_map();
    for (int16_t group = 0; group < NUMBER_OF_INTERNAL_PROJECTILE_GROUPS; ++group)
        EXPECT_NE(get_internal_projectile_group_type(group), NONE) << group;
    for (tag local : {DEMO_CENSORED_DEATH_GROUP_TAG, DEMO_CONFUSION_GROUP_TAG}) {
        EXPECT_NE(try_definition_tag_to_index(&local_projectile_group_definitions, local, true, false), NONE)
            << tag_to_string(local);
    }
    EXPECT_EQ(pending_error_code(), _error_none);
}

TEST_F(demo_units_test, the_sides_stand_on_the_ground_north_of_the_pool_facing_each_other)
{
    int32_t count = 0;
    marker_data *markers = get_marker_array_of_type(_marker_monster, &count);
    int32_t per_team[2] = {};
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const marker_data &marker = markers[i];
        if (marker.type != _marker_monster) continue;
        int16_t team = get_marker_palette_entry(_marker_monster, marker.palette_index)->team_index;
        ASSERT_TRUE(team == 0 || team == 1);
        ++per_team[team];
        const world_point3d &at = marker.location.position;
        // West of the gap's middle for team 0, east of it for team 1, each facing the other.
        EXPECT_EQ(at.x < (DEMO_POOL_X - 1) * WORLD_ONE, team == 0);
        EXPECT_EQ(marker.location.yaw, team ? HALF_CIRCLE : 0);
        EXPECT_GT(at.y, int32_t((DEMO_POOL_Y + DEMO_POOL_RADIUS + 1) * WORLD_ONE));
        EXPECT_LT(std::abs(at.x - DEMO_POOL_X * WORLD_ONE), 4 * WORLD_ONE);
        // Standing on the ground the map has there, on a terrain that walkers may cross.
        world_point2d point = {at.x, at.y};
        EXPECT_LE(std::abs(at.z - get_mesh_height(&point, _true_height)), 2);
        EXPECT_NE(get_mesh_terrain_type(&point), 1);
        EXPECT_NE(get_mesh_terrain_type(&point), 14);
    }
    EXPECT_EQ(per_team[0], DEMO_UNITS_PER_SIDE);
    EXPECT_EQ(per_team[1], DEMO_UNITS_PER_SIDE);
}

// The one respawning marker is a west-side soldier's, brought back through a world knot (not its kind's entrance).
TEST_F(demo_units_test, one_soldier_of_the_west_side_respawns_through_a_world_knot)
{
    int32_t count = 0;
    marker_data *markers = get_marker_array_of_type(_marker_monster, &count);
    int32_t respawning[2] = {};
    for (int32_t i = 0; i < count; ++i) {
        const marker_data &marker = markers[i];
        if (marker.type != _marker_monster || !(marker.flags & _marker_respawns_flag)) continue;
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, marker.palette_index);
        ASSERT_TRUE(entry->team_index == 0 || entry->team_index == 1);
        ++respawning[entry->team_index];
        EXPECT_EQ(entry->tag, DEMO_SOLDIER_UNIT_TAG);
        EXPECT_FALSE(marker.flags & (_marker_manual_respawn_flag | _marker_uses_monster_entrance_flag));
    }
    // Only one side's, so that the other can be wiped out and a game end.
    EXPECT_EQ(respawning[0], 1);
    EXPECT_EQ(respawning[1], 0);
}

// Each artifact lies as its own item, which names it; what each overrides resolves to the kind or weapon meant, and
// the soldiers carry three, starting from their group.
TEST_F(demo_units_test, the_artifacts_lie_as_their_items_and_resolve_what_they_change)
{
    auto artifact_of = [](tag artifact) {
        return get_artifact_definition(try_definition_tag_to_index(&artifact_definitions, artifact, true, false));
    };
    auto projectile_type = [](tag projectile) {
        return try_definition_tag_to_index(&projectile_definitions, projectile, true, false);
    };
    const struct {
        tag projectile, artifact;
        uint32_t flags;
    } items[] = {
        {DEMO_ROD_PROJECTILE_TAG, DEMO_ROD_ARTIFACT_TAG,
            _artifact_overrides_owner_attack_flag | _artifact_vanishes_after_last_charge_flag
                | _artifact_cannot_be_holstered_flag | _artifact_display_charges_as_percent_flag},
        {DEMO_POUCH_PROJECTILE_TAG, DEMO_POUCH_ARTIFACT_TAG,
            _artifact_overrides_owner_attack_flag | _artifact_projectile_pickup_adds_charges_flag},
        {DEMO_HOURGLASS_PROJECTILE_TAG, DEMO_HOURGLASS_ARTIFACT_TAG,
            _artifact_overrides_owner_monster_flag | _artifact_has_timed_expiry_flag},
        {DEMO_MASK_PROJECTILE_TAG, DEMO_MASK_ARTIFACT_TAG,
            _artifact_overrides_owner_monster_flag | _artifact_overrides_monster_collection_flag},
        {DEMO_STANDARD_PROJECTILE_TAG, DEMO_STANDARD_ARTIFACT_TAG, _artifact_cannot_be_discarded_flag},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(tag_to_string(item.artifact));
        const projectile_definition *lying = get_projectile_definition(projectile_type(item.projectile));
        ASSERT_NE(lying, nullptr);
        EXPECT_EQ(lying->artifact_index,
            try_definition_tag_to_index(&artifact_definitions, item.artifact, true, false));
        ASSERT_NE(artifact_of(item.artifact), nullptr);
        // Flags the loading clears when what they need does not resolve are all still set.
        EXPECT_EQ(artifact_of(item.artifact)->flags, item.flags);
    }
    EXPECT_EQ(artifact_of(DEMO_ROD_ARTIFACT_TAG)->override_attack.projectile_type,
        projectile_type(DEMO_ARROW_PROJECTILE_TAG));
    EXPECT_GT(artifact_of(DEMO_ROD_ARTIFACT_TAG)->initial_charges_lower_bound, 0);
    EXPECT_EQ(artifact_of(DEMO_POUCH_ARTIFACT_TAG)->override_attack.projectile_type,
        projectile_type(DEMO_BOMB_PROJECTILE_TAG));
    // A pouch picked up refills a pouch held.
    EXPECT_EQ(artifact_of(DEMO_POUCH_ARTIFACT_TAG)->projectile_types[0], projectile_type(DEMO_POUCH_PROJECTILE_TAG));
    const artifact_definition *hourglass = artifact_of(DEMO_HOURGLASS_ARTIFACT_TAG);
    const monster_definition *runner = get_monster_definition(hourglass->monster_override_type);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner, kind(DEMO_RUNNER_MONSTER_TAG));
    EXPECT_GT(runner->base_movement_speed, kind(DEMO_SOLDIER_MONSTER_TAG)->base_movement_speed);
    EXPECT_EQ(hourglass->expiry_timer, DEMO_HOURGLASS_SECONDS);
    EXPECT_EQ(get_monster_definition(artifact_of(DEMO_MASK_ARTIFACT_TAG)->monster_override_type),
        kind(DEMO_ARCHER_MONSTER_TAG));
    const monster_definition *soldier = kind(DEMO_SOLDIER_MONSTER_TAG);
    EXPECT_TRUE(soldier->flags & _monster_carries_multiple_artifacts_flag);
    EXPECT_EQ(soldier->maximum_artifacts_carried, DEMO_SOLDIER_ARTIFACTS_CARRIED);
    EXPECT_NE(soldier->initial_artifacts_projectile_group_type, NONE);
    EXPECT_EQ(pending_error_code(), _error_none);
}

TEST_F(demo_units_test, each_kind_strikes_shoots_or_lobs_its_own_weapon)
{
    test::log_capture log;
    struct row {
        tag monster, projectile;
        bool melee;
        int16_t damage_type;
        bool area;
        bool uses_ammunition, indirect;
    };
    const row rows[] = {
        {DEMO_SOLDIER_MONSTER_TAG, DEMO_STRIKE_PROJECTILE_TAG, true, _damage_steel_slashing, false, false, false},
        {DEMO_ARCHER_MONSTER_TAG, DEMO_ARROW_PROJECTILE_TAG, false, _damage_steel_slashing, false, true, false},
        {DEMO_BOMBER_MONSTER_TAG, DEMO_BOMB_PROJECTILE_TAG, false, _damage_explosion, true, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(tag_to_string(r.monster));
        const monster_definition *definition = kind(r.monster);
        ASSERT_NE(definition, nullptr) << log.text();
        const monster_attack_definition &attack = definition->attacks[0];
        EXPECT_EQ(attack.projectile_type,
            try_definition_tag_to_index(&projectile_definitions, r.projectile, true, false));
        const projectile_definition *projectile = get_projectile_definition(attack.projectile_type);
        ASSERT_NE(projectile, nullptr);
        EXPECT_EQ((projectile->flags & _projectile_is_melee_attack_flag) != 0, r.melee);
        EXPECT_EQ(projectile->damage.type, r.damage_type);
        EXPECT_EQ((projectile->damage.flags & _damage_area_of_effect_flag) != 0, r.area);
        EXPECT_EQ(projectile->damage.radius_lower_bound > 0, r.area);
        EXPECT_EQ((attack.flags & _monster_attack_uses_ammunition_flag) != 0, r.uses_ammunition);
        EXPECT_EQ((attack.flags & _monster_attack_is_indirect_flag) != 0, r.indirect);
        // A blow or a volley takes a fifth of the kind's vitality at the least and leaves it standing at the most:
        // a fight lasts a few blows.
        const object_definition *body = get_object_definition(definition->object_type);
        ASSERT_NE(body, nullptr);
        EXPECT_GE(5 * projectile->damage.damage_lower_bound, body->maximum_vitality);
        EXPECT_LT(projectile->damage.damage_lower_bound + projectile->damage.damage_delta,
            body->maximum_vitality + body->maximum_vitality_delta);
        EXPECT_GT(attack.recovery_time, 0);
        EXPECT_EQ(definition->longest_range, attack.maximum_range);
        // Below three cells, so that no kind counts as one that shoots at fliers.
        EXPECT_LT(attack.maximum_range, 3072);
        if (r.uses_ammunition) {
            EXPECT_GT(definition->initial_ammunition_lower_bound, 0);
            EXPECT_GE(definition->maximum_ammunition_count,
                definition->initial_ammunition_lower_bound + definition->initial_ammunition_delta);
        }
        if (!r.melee) {
            // The slowest launch still carries the missile over the longest range on flat ground, where a ballistic
            // shot reaches speed squared over gravity at the most.
            const object_definition *missile = get_object_definition(projectile->object_type);
            ASSERT_NE(missile, nullptr);
            ASSERT_LT(missile->gravity, 0);
            const int32_t speed = (projectile->inertia_lower_bound * attack.initial_velocity_lower_bound) >> 8;
            EXPECT_GE(speed * speed, -missile->gravity * attack.maximum_range);
            EXPECT_GT(attack.minimum_range, 0) << "a missile kind does not shoot at its own feet";
        }
        // Wounds, parries and both deaths show.
        EXPECT_NE(definition->melee_impact_projectile_group_type, NONE);
        EXPECT_NE(definition->blocked_impact_projectile_group_type, NONE);
        EXPECT_NE(definition->dying_projectile_group_type, NONE);
        EXPECT_NE(definition->exploding_projectile_group_type, NONE);
        EXPECT_LT(definition->flinch_system_shock, definition->hard_death_system_shock);
    }
    // The bomb bursts where it lands, into a group that resolves, and blackens the ground.
    const projectile_definition *bomb = get_projectile_definition(
        try_definition_tag_to_index(&projectile_definitions, DEMO_BOMB_PROJECTILE_TAG, true, false));
    ASSERT_NE(bomb, nullptr);
    EXPECT_NE(bomb->detonation_projectile_group_type, NONE);
    EXPECT_EQ(bomb->detonation_projectile_group_type,
        try_definition_tag_to_index(&projectile_group_definitions, DEMO_BOMB_BURST_GROUP_TAG, true, false));
    EXPECT_GT(bomb->damage.rate_of_expansion, 0) << "the blast grows and ends";
    EXPECT_NE(bomb->sequence_indexes[_projectile_sequence_detonation_stain], NONE);
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_EQ(pending_error_code(), _error_none) << log.text();
}

TEST_F(demo_units_test, each_unit_sees_an_enemy_from_its_marker_and_the_later_side_takes_one_at_creation)
{
    const game_data saved_game = game_;
    test::log_capture log;
    test::players_scope players;
    const std::vector<int16_t> units = place_every_unit(players, log);
    ASSERT_EQ(units.size(), size_t(DEMO_UNIT_SIDES * DEMO_UNITS_PER_SIDE));
    auto enemy = [](const monster_data *unit, int16_t other) {
        const monster_data *target = try_and_get_monster_data(other);
        return target && target->owner_team_index != unit->owner_team_index;
    };
    for (int16_t index : units) {
        SCOPED_TRACE(index);
        const monster_data *unit = get_monster_data(index);
        // The first side was placed before its enemies were; the second found them as it was made.
        if (unit->owner_team_index == 1) {
            EXPECT_TRUE(unit->flags & _monster_has_valid_target_index_flag);
            EXPECT_TRUE(enemy(unit, unit->target_monster_index)) << unit->target_monster_index;
        }
        // The periodic scan from where it stands finds an enemy: the other side lies within its window.
        EXPECT_TRUE(
            enemy(unit, closest_most_appropriate_target(index, _closest_most_appropriate_target_periodic_scan)));
    }
    EXPECT_FALSE(log.contains("assert")) << log.text();
    game_ = saved_game;
}

// Killed, the respawning soldier comes straight back on its marker, for its side, coming in through a world knot:
// off the map and teleporting in until the knot shows it.
TEST_F(demo_units_test, the_respawning_soldier_killed_comes_back_through_a_world_knot)
{
    const game_data saved_game = game_;
    test::log_capture log;
    test::players_scope players;
    place_every_unit(players, log);
    int32_t count = 0;
    marker_data *markers = get_marker_array_of_type(_marker_monster, &count);
    marker_data *respawning = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (markers[i].type == _marker_monster && (markers[i].flags & _marker_respawns_flag)) respawning = &markers[i];
    }
    ASSERT_NE(respawning, nullptr);
    const int16_t fallen = respawning->data_index;
    const monster_data *before = get_monster_data(fallen);
    const int16_t team = before->owner_team_index, body = get_object_data(before->object_index)->identifier;
    damage_data damage = {};
    damage.owner_unit_index = damage.owner_monster_index = damage.owner_monster_identifier = NONE;
    damage.detonation_projectile_group_type = NONE;
    damage.epicenter = get_object_data(before->object_index)->location.position;
    kill_monster(fallen, nullptr, &damage, _monster_death_soft);
    const monster_data *successor = try_and_get_monster_data(respawning->data_index);
    ASSERT_NE(successor, nullptr) << "the soldier did not come back";
    EXPECT_EQ(successor->owner_team_index, team);
    EXPECT_NE(get_object_data(successor->object_index)->identifier, body) << "the same body";
    EXPECT_TRUE(successor->flags & _monster_is_teleporting_in_flag);
    EXPECT_TRUE(successor->flags & _monster_has_left_the_mesh_flag);
    EXPECT_FALSE(log.contains("assert")) << log.text();
    game_ = saved_game;
}

} // namespace
} // namespace vesk

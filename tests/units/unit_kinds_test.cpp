// unit_kinds_test.cpp: monster, artifact and unit definitions load from their tags: the skittish extra data, the
// rules that change radii and passability by version and options, corrupt counts refused, and each player's
// coloured copy of a unit made once.

#include <gtest/gtest.h>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/object_writer.h"
#include "content/unit_writer.h"
#include "game/game.h"
#include "support/log_capture.h"
#include "support/players_fixture.h"
#include "support/projectile_fixture.h"
#include "units/monster_creation.h"
#include "units/monsters.h"

namespace vesk {
namespace {

// These tests build small tag sets around one hand-edited monster, start a map on them and compare
// the resulting definitions with worked values. The usual path is plain() for a valid monster, an
// edit of the fields under test, then load(), which writes the tags, starts the map and returns
// the loaded record. Version, option flags and scoring live in globals, so each case sets what it
// depends on before it looks up or calls. The fixture puts the game data back and disposes of the
// map's monsters, and refused content is followed by reset_error_state() so that its error does
// not reach the next case.
constexpr tag SUBJECT = make_tag("sbjm");
constexpr tag SUBJECT_UNIT = make_tag("sbju");
constexpr tag UNIT_COLOURS = make_tag("sbjc");

class unit_kinds_test : public test::projectile_fixture {
protected:
    // The game data is saved after the base set-up, so TearDown restores the state each test began
    // with. The static flag outlives the fixture object, which is built anew for each test, so
    // initialize_monsters() runs once per process.
    void SetUp() override
    {
        test::projectile_fixture::SetUp();
        saved_game = game_;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
    }
    // Monsters are disposed of while the map still exists, before the base class tears it down. A
    // test whose last load() failed to start has map_started false and skips that step.
    void TearDown() override
    {
        if (map_started) dispose_monsters_from_old_map();
        game_ = saved_game;
        test::projectile_fixture::TearDown();
    }
    // Tests change only the fields they care about in this copy, so a refusal or a changed value
    // can be put down to that edit.
    static monster_definition plain()
    {
        return make_monster_definition(DEMO_UNIT_COLLECTION_TAG, DEMO_UNIT_OBJECT_TAG);
    }
    // The subject loaded at a version under the option flags; its record, or null.
    const monster_definition *load(const monster_definition &subject, int32_t version, uint32_t options = 0,
        std::vector<content_tag> tags = {})
    {
        // A test may call load() many times, so the last map's monsters go first. Clearing
        // map_started here means that a failed start below leaves nothing for TearDown to dispose
        // of a second time.
        if (map_started) dispose_monsters_from_old_map();
        map_started = false;
        // The caller's extra tags stay at the front and the standard set follows. The unit ties
        // the others together: it names the subject monster and the colours tag, which in turn
        // refers to the same collection the plain monster uses.
        tags.push_back(make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier", demo_unit_collection()));
        tags.push_back(make_collection_reference_tag(UNIT_COLOURS, "soldier colours", DEMO_UNIT_COLLECTION_TAG));
        tags.push_back(make_monster_tag(SUBJECT, "subject", subject));
        tags.push_back(make_unit_tag(SUBJECT_UNIT, "subject unit", make_unit_definition(SUBJECT, UNIT_COLOURS)));
        for (content_tag &content : demo_object_definition_tags()) tags.push_back(std::move(content));
        // Two teams in the palette, so that players can be built on the map.
        content_map map = test::flat_map(2, 2);
        for (int16_t team = 0; team < 2; ++team)
            map.palette.push_back(content_palette_entry(_marker_monster, SUBJECT_UNIT, team));
        if (!start(version, tags, map)) return nullptr;
        initialize_monsters_for_new_map();
        map_started = true;
        // The options go in after the map start and before the lookup below. Rules that depend on
        // them, such as the radius growth, are expected in the record that the lookup returns.
        // Assigning the whole word also drops any flag left by an earlier load().
        game_.option_flags = options;
        return get_monster_definition(try_definition_tag_to_index(&monster_definitions, SUBJECT, true, false));
    }
    game_data saved_game;
    bool map_started = false;
};

// Skittish monsters carry extra bits in terrain cost slots 4, 6 and 7. Slot 6 feeds the low byte
// of hack_flags, slot 7 the high byte (0x21 gives 0x2100) and slot 4 more_hack_flags, where 0x8D
// comes out as 0x1D: 0x80 is gone and 0x10 is set.
TEST_F(unit_kinds_test, skittish_extra_data_becomes_behaviour_bits)
{
    struct row {
        const char *what;
        bool running;
        int8_t slot4, slot6, slot7;
        uint16_t hack;
        uint8_t more;
        int16_t visibility;
        int8_t slot6_after;
    };
    // The int8_t casts are needed because braces refuse a narrowing constant. 0x85 is stored as
    // -123, so the expected 0x85 also proves that no sign extension spills into the high byte.
    // Without a running sequence bit 0x04 is lost, giving 0x81. In both of those rows the
    // visibility becomes 3 and the slot is cleared to 0, while a slot of -1, which is byte 255,
    // stays as it was.
    const row rows[] = {
        {"0x85 with a running sequence", true, -1, int8_t(0x85), -1, 0x85, 0, 3, 0},
        {"0x85 without one: no charge", false, -1, int8_t(0x85), -1, 0x81, 0, 3, 0},
        {"255 is skipped", true, -1, -1, -1, 0, 0, 0, -1},
        {"slot 7 to bits 8..15, slot 4 moved", false, int8_t(0x8D), 0, 0x21, 0x2100, 0x1D, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        monster_definition subject = plain();
        subject.flags = _monster_is_skittish_flag;
        if (r.running) subject.sequence_indexes[_monster_sequence_running] = 0;
        subject.terrain_costs[4] = r.slot4;
        subject.terrain_costs[6] = r.slot6;
        subject.terrain_costs[7] = r.slot7;
        const monster_definition *loaded = load(subject, GAMEPLAY_VERSION_180);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->hack_flags, r.hack);
        EXPECT_EQ(loaded->more_hack_flags, r.more);
        EXPECT_EQ(loaded->visibility_type, r.visibility);
        EXPECT_EQ(loaded->terrain_costs[6], r.slot6_after);
    }
}

// Under the option flag small radii grow, and the growth is not monotone: a melee 120 becomes 200,
// yet 160 is already large enough to stay. A missile unit goes from 60 to 80 but keeps 120. The
// speed drop from 25 to 23 and the chase flag apply to both classes.
TEST_F(unit_kinds_test, the_first_games_rules_grow_melee_radii_and_slow_units)
{
    struct row {
        int16_t monster_class;
        short_world_distance radius, expected;
    };
    const row rows[] = {
        {_monster_class_melee, 80, 162},
        {_monster_class_melee, 120, 200},
        {_monster_class_melee, 160, 160},
        {_monster_class_missile, 60, 80},
        {_monster_class_missile, 120, 120},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.radius);
        monster_definition subject = plain();
        subject.monster_class = r.monster_class;
        subject.pathfinding_radius = r.radius;
        subject.base_movement_speed = 25;
        const monster_definition *loaded = load(subject, GAMEPLAY_VERSION_180, _game_option_uses_krv_flag);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->pathfinding_radius, r.expected);
        EXPECT_EQ(loaded->base_movement_speed, 23);
        EXPECT_TRUE(loaded->hack_flags & _monster_hack_chases_enemy_during_recovery_flag);
    }
    // The control case: the same version without the option keeps the demo monster's radius of 51
    // and speed of 25, so the changes above come from the flag and not from the version.
    const monster_definition *plain_rules = load(plain(), GAMEPLAY_VERSION_180);
    ASSERT_NE(plain_rules, nullptr);
    EXPECT_EQ(plain_rules->pathfinding_radius, 51);
    EXPECT_EQ(plain_rules->base_movement_speed, 25);
}

// Bit n of the result stands for terrain n. Version 130 marks only the negative cost (0x2), and
// 150 adds the terrain with modifier 0 (0x3). The ignore flag makes no difference at 170; at 171
// it removes the cost bit and leaves the still terrain impassable (0x1).
TEST_F(unit_kinds_test, a_still_terrain_is_impassable_from_1301_and_a_costly_one_unless_costs_are_ignored)
{
    struct row {
        int32_t version;
        uint32_t flags;
        uint16_t expected; // terrain 0 has modifier 0, terrain 1 a negative cost
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_130, 0, 0x2},
        {GAMEPLAY_VERSION_150, 0, 0x3},
        {GAMEPLAY_VERSION_170, _monster_ignores_terrain_costs_for_impassability_flag, 0x3},
        {GAMEPLAY_VERSION_171, _monster_ignores_terrain_costs_for_impassability_flag, 0x1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        monster_definition subject = plain();
        subject.flags = r.flags;
        subject.movement_modifiers[0] = 0;
        subject.terrain_costs[1] = -1;
        const monster_definition *loaded = load(subject, r.version);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->terrain_impassability_flags, r.expected);
    }
}

TEST_F(unit_kinds_test, corrupt_counts_and_missing_references_are_refused)
{
    struct row {
        const char *what;
        // Lambdas that capture nothing convert to plain function pointers, so each row can hold
        // its own edit.
        void (*change)(monster_definition *);
    };
    const row rows[] = {
        {"five attacks", [](monster_definition *d) { d->number_of_attacks = 5; }},
        {"negative attacks", [](monster_definition *d) { d->number_of_attacks = -1; }},
        {"visibility 4", [](monster_definition *d) { d->visibility_type = 4; }},
        {"visibility -2", [](monster_definition *d) { d->visibility_type = -2; }},
        {"a missing object", [](monster_definition *d) { d->object_tag = make_tag("gone"); }},
        {"a sequence past the collection's", [](monster_definition *d) { d->sequence_indexes[9] = 40; }},
        {"a missing dying group", [](monster_definition *d) { d->dying_projectile_group_tag = make_tag("gone"); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        monster_definition subject = plain();
        r.change(&subject);
        test::log_capture log;
        EXPECT_EQ(load(subject, GAMEPLAY_VERSION_180), nullptr);
        // The refused load leaves an error behind, which has to be cleared before the next row
        // starts a map.
        reset_error_state();
    }
    // Four attacks is the largest count accepted, which puts the limit exactly between this case
    // and the refused five.
    monster_definition attacks = plain();
    attacks.number_of_attacks = 4;
    EXPECT_NE(load(attacks, GAMEPLAY_VERSION_180), nullptr);
}

// A copy is a separate definition marked with its player, while the shared one keeps player NONE.
// Looking up a copy does not create it; customizing does, and a second call for the same player
// returns the first copy's index.
TEST_F(unit_kinds_test, each_player_gets_one_copy_of_a_unit_and_the_copies_run_out_at_512)
{
    ASSERT_NE(load(plain(), GAMEPLAY_VERSION_180), nullptr);
    int16_t shared = try_definition_tag_to_index(&unit_definitions, SUBJECT_UNIT, true, false);
    ASSERT_NE(shared, NONE);
    EXPECT_EQ(get_unit_definition(shared)->player_index, NONE);
    EXPECT_EQ(get_unit_definition(shared)->parent_unit_tag, SUBJECT_UNIT);
    EXPECT_EQ(find_unit_definition_for_player(3, SUBJECT_UNIT), NONE);
    int16_t copy = customize_unit_definition_for_player(SUBJECT_UNIT, 3);
    ASSERT_NE(copy, NONE);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(get_unit_definition(copy)->player_index, 3);
    EXPECT_EQ(customize_unit_definition_for_player(SUBJECT_UNIT, 3), copy);
    EXPECT_EQ(find_unit_definition_for_player(3, SUBJECT_UNIT), copy);
    // The tag still finds the shared definition.
    EXPECT_EQ(try_definition_tag_to_index(&unit_definitions, SUBJECT_UNIT, true, false), shared);
    EXPECT_EQ(customize_unit_definition_for_player(make_tag("gone"), 3), NONE);
    reset_error_state();

    test::log_capture log;
    int16_t last = NONE;
    // The player numbers here are only keys and need no real players. The loop ends only because
    // each new number adds one definition, so a call that reused a copy or failed would keep it
    // running.
    for (int16_t player = 4; unit_definitions.count < MAXIMUM_UNIT_DEFINITIONS_PER_MAP; ++player)
        last = customize_unit_definition_for_player(SUBJECT_UNIT, player);
    // The final copy sits in the last slot, so the table filled without gaps. Player 30000 is far
    // above the numbers used in the loop and has no copy to return, so a full table must answer
    // NONE.
    EXPECT_EQ(last, MAXIMUM_UNIT_DEFINITIONS_PER_MAP - 1);
    EXPECT_EQ(customize_unit_definition_for_player(SUBJECT_UNIT, 30000), NONE);
    reset_error_state();
}

TEST_F(unit_kinds_test, a_unit_whose_colours_and_monster_disagree_is_refused)
{
    monster_definition subject = plain();
    // The monster moves to the projectile collection while the unit's colours still refer to the
    // unit collection. Sequence 0 is cleared so that the monster does not name a sequence from the
    // collection it left; it has to load by itself for the refusal to be the unit's.
    subject.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    subject.sequence_indexes[0] = NONE;
    test::log_capture log;
    ASSERT_NE(load(subject, GAMEPLAY_VERSION_180), nullptr);
    EXPECT_EQ(try_definition_tag_to_index(&unit_definitions, SUBJECT_UNIT, true, false), NONE);
    EXPECT_TRUE(log.contains("unit definition has mismatched collection reference")) << log.text();
    reset_error_state();
}

TEST_F(unit_kinds_test, a_team_entry_makes_every_players_copy_and_belongs_to_the_captain)
{
    ASSERT_NE(load(plain(), GAMEPLAY_VERSION_180), nullptr);
    test::players_scope players;
    players.build({test::joining_player(1, 0), test::joining_player(2, 0, 1), test::joining_player(3, 1)}, 0);
    int16_t captain = get_team_data(0)->captain_player_index;
    int16_t shared = try_definition_tag_to_index(&unit_definitions, SUBJECT_UNIT, true, false);
    struct row {
        const char *what;
        uint16_t flags;
        int16_t team, scoring;
        int16_t player, tag_index; // NONE for the captain's copy
    };
    // The order matters. The first row makes the copies that later rows find, and the ambient life
    // row comes last because it sets the shared definition's player to 0, which had been NONE.
    const row rows[] = {
        {"the captain's copy", 0, 0, _game_scoring_attrition, captain, NONE},
        {"uncontrollable under custom scoring: the shared one", 1u << _marker_palette_uncontrollable_bit, 0,
            _game_scoring_custom, captain, shared},
        {"uncontrollable otherwise: the copy", 1u << _marker_palette_uncontrollable_bit, 0, _game_scoring_attrition,
            captain, NONE},
        {"no team: untouched", 0, NONE, _game_scoring_attrition, 77, 77},
        {"ambient life: player 0 with the shared one", 1u << _marker_palette_ambient_life_bit, NONE,
            _game_scoring_attrition, 0, shared},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.scoring = r.scoring;
        marker_palette_entry entry = {};
        entry.type = _marker_monster;
        entry.flags = r.flags;
        entry.tag = SUBJECT_UNIT;
        entry.team_index = r.team;
        // 77 is a marker that shows whether the call wrote the fields; the row without a team
        // expects to find it in both.
        entry.tag_index = entry.player_index = 77;
        new_monster_palette_entry(&entry);
        EXPECT_EQ(entry.player_index, r.player);
        // The captain's copy is looked up after the call, since the first row's call is what
        // creates it and its index is not known when the table is built.
        EXPECT_EQ(entry.tag_index,
            r.tag_index == NONE ? find_unit_definition_for_player(captain, SUBJECT_UNIT) : r.tag_index);
        if (r.flags & (1u << _marker_palette_ambient_life_bit)) {
            EXPECT_EQ(entry.team_index, get_player_data(0)->team_index);
            EXPECT_EQ(get_unit_definition(shared)->player_index, 0);
        }
    }
    // A palette naming a unit no tag provides places nothing and leaves no error to fail the map start.
    marker_palette_entry missing = {};
    missing.type = _marker_monster;
    missing.tag = make_tag("gone");
    missing.team_index = 0;
    missing.tag_index = 77;
    new_monster_palette_entry(&missing);
    EXPECT_EQ(missing.tag_index, NONE);
    EXPECT_EQ(pending_error_code(), _error_none);
    // Both players of team 0 have their copies; the other team's player got none from these entries.
    for (int16_t player = 0; player < 3; ++player) {
        SCOPED_TRACE(player);
        EXPECT_EQ(find_unit_definition_for_player(player, SUBJECT_UNIT) != NONE,
            get_player_data(player)->team_index == 0);
    }
}

TEST_F(unit_kinds_test, internal_groups_resolve_those_the_map_loads_and_tain_out_shares_tain_in)
{
    std::vector<content_tag> groups = {make_projectile_group_tag(make_tag("inhs"), "healing start",
                                           make_projectile_group({})),
        make_projectile_group_tag(make_tag("inte"), "tain", make_projectile_group({}))};
    ASSERT_NE(load(plain(), GAMEPLAY_VERSION_180, 0, groups), nullptr);
    // The groups are resolved from the loaded map's tags, so this has to follow load(). Only two
    // tags were supplied, which is why the paralysis group stays NONE; an index just past the end
    // also gives NONE.
    initialize_internal_projectile_groups_for_new_map();
    EXPECT_EQ(get_internal_projectile_group_type(_internal_projectile_group_healing_start), group_of(make_tag("inhs")));
    // This check has to stand beside the next one, because two unresolved groups would also
    // compare equal.
    EXPECT_NE(get_internal_projectile_group_type(_internal_projectile_group_tain_in), NONE);
    EXPECT_EQ(get_internal_projectile_group_type(_internal_projectile_group_tain_out),
        get_internal_projectile_group_type(_internal_projectile_group_tain_in));
    EXPECT_EQ(get_internal_projectile_group_type(_internal_projectile_group_paralysis_start), NONE);
    EXPECT_EQ(get_internal_projectile_group_type(NUMBER_OF_INTERNAL_PROJECTILE_GROUPS), NONE);
}

TEST_F(unit_kinds_test, an_artifact_overrides_by_unit_only_after_1720_and_drops_what_does_not_resolve)
{
    constexpr tag ARTIFACT = make_tag("sbja");
    artifact_definition artifact = *get_default_artifact_definition();
    // All four flags start set, so each one missing after the load was dropped by it. The two
    // override flags survive only at version 180, while the expiry and collection restriction
    // flags go at both versions.
    artifact.flags = _artifact_overrides_owner_monster_flag | _artifact_overrides_monster_collection_flag
        | _artifact_has_timed_expiry_flag | _artifact_restricted_by_collection_flag;
    artifact.collection_tag = DEMO_UNIT_COLLECTION_TAG;
    artifact.sequence_indexes[_artifact_sequence_inventory] = NONE;
    artifact.monster_restriction_tag = tag(NONE);
    artifact.override_tag = SUBJECT_UNIT;
    artifact.override_attack = *get_default_monster_attack_definition();
    artifact.special_ability_string_list_tag = 0;
    struct row {
        int32_t version;
        bool overrides; // the holder becomes the unit's monster
    };
    for (const row &r : {row{GAMEPLAY_VERSION_172, false}, row{GAMEPLAY_VERSION_180, true}}) {
        SCOPED_TRACE(r.version);
        test::log_capture log;
        ASSERT_NE(load(plain(), r.version, 0, {make_artifact_tag(ARTIFACT, "subject artifact", artifact)}), nullptr);
        const artifact_definition *loaded = get_artifact_definition(
            try_definition_tag_to_index(&artifact_definitions, ARTIFACT, true, false));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(bool(loaded->flags & _artifact_overrides_monster_collection_flag), r.overrides);
        EXPECT_EQ(bool(loaded->flags & _artifact_overrides_owner_monster_flag), r.overrides);
        EXPECT_EQ(loaded->monster_override_type,
            r.overrides ? try_definition_tag_to_index(&monster_definitions, SUBJECT, true, false) : int16_t(NONE));
        EXPECT_FALSE(loaded->flags & (_artifact_has_timed_expiry_flag | _artifact_restricted_by_collection_flag));
        EXPECT_EQ(loaded->override_attack.repetitions, 1);
        EXPECT_EQ(loaded->special_ability_string_list_index, NONE);
        reset_error_state();
    }
}

// Version 160 clamps to the four attack records, so index 7 gives 3 even with two attacks. Version
// 171 clamps to the definition's own count, so 7 gives 1. A negative index, a count of zero and
// the artifact index with three attacks all end at record 0.
TEST_F(unit_kinds_test, an_attack_index_stays_inside_the_records_and_from_1601_inside_the_definitions_attacks)
{
    struct row {
        int32_t version;
        int16_t attacks, index, expected;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_160, 2, 1, 1},
        {GAMEPLAY_VERSION_160, 2, 7, 3},
        {GAMEPLAY_VERSION_160, 2, -2, 0},
        {GAMEPLAY_VERSION_171, 2, 7, 1},
        {GAMEPLAY_VERSION_171, 0, 2, 0},
        {GAMEPLAY_VERSION_171, 3, ARTIFACT_ATTACK_INDEX, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " " << r.attacks << " " << r.index);
        monster_definition subject = plain();
        subject.number_of_attacks = r.attacks;
        const monster_definition *loaded = load(subject, r.version);
        ASSERT_NE(loaded, nullptr);
        // The lookup takes a monster's index rather than a definition, so a bare record is made
        // with only its type filled in.
        int32_t unit = new_datum(&monster_data_globals);
        ASSERT_NE(unit, NONE);
        get_monster_data(unit)->type = try_definition_tag_to_index(&monster_definitions, SUBJECT, true, false);
        // Addresses are compared, not contents, because several attack records may hold the same
        // values and a wrong index would then pass.
        EXPECT_EQ(get_monster_attack_definition(int16_t(unit), r.index), &loaded->attacks[r.expected]);
    }
}

} // namespace
} // namespace vesk

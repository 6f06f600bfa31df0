// monster_entrances_test.cpp: units brought onto the map with an entrance effect, taken off it with an exit, and
// handed to another player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/projectile_writer.h"
#include "foundation/collection_references.h"
#include "interface/selection.h"
#include "sound/game_sounds.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"
#include "units/monster_creation.h"
#include "units/monster_entrances.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/markers.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

// Brings units onto the map, hides them and hands them to another player, then compares unit
// flags, projectiles, random draws, statistics and sounds with what the effect and the gameplay
// version call for. A fading effect is a projectile of type NONE that carries a copy of the unit's
// object. On an entrance the real unit stays invisible until update_projectiles has run that copy
// to its end; on an exit the unit is hidden at once and keeps its slot. Expected random values are
// worked out from the seed, so the seed is taken or set after the unit is placed and before the
// call under test.
constexpr tag PUFF = make_tag("tepf");
constexpr tag ENTRANCE_GROUP = make_tag("tegi");
constexpr tag EXIT_GROUP = make_tag("tego");
constexpr tag TELEPORT_IN_GROUP = make_tag("inti");
constexpr tag TELEPORT_OUT_GROUP = make_tag("into");
constexpr tag TAIN_GROUP = make_tag("inte");

constexpr world_distance MIDDLE = 16384;
// The visibility calls take these identifiers, while marker() and place() take the index from 0:
// FIRST_MARKER + 1 and marker(1) are the same marker.
constexpr int16_t FIRST_MARKER = 1000; // the fixture numbers markers from here

// An entrance with an effect sets both flags together, and they go together when it ends; a unit
// with one of the two would be stuck halfway.
constexpr uint32_t AWAY = _monster_has_left_the_mesh_flag | _monster_is_teleporting_in_flag;
// Kept as one mask because the rules differ by version: an older exit clears the first two and
// leaves the location flag.
constexpr uint32_t TARGET_FLAGS = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
    | _monster_has_valid_target_location_flag;

// Adds the effects, the projectile lookups and the cleanup of queued sounds and preset selections
// to the units fixture.
class monster_entrances_test : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        reset_queued_game_sounds();
    }
    // Sounds and presets are not part of the map a test starts, so they are emptied here; a preset
    // set with a count of 0 and no list holds nothing. This runs before the base fixture takes
    // down the units those presets name.
    void TearDown() override
    {
        reset_queued_game_sounds();
        for (int16_t preset = 0; preset < NUMBER_OF_PRESET_SELECTIONS; ++preset)
            set_preset_selection_by_identifiers(preset, 0, nullptr);
        units_fixture::TearDown();
    }

    // Two markers of team 0's palette entry and one of team 1's; the groups the entrances and exits play.
    ::testing::AssertionResult start_entrances(int32_t version, monster_definition kind = plain_kind(),
        uint32_t marker_flags = 0)
    {
        // A group has a single part that makes one PUFF, so playing a group once adds one
        // projectile to the live count. The tests rely on that when they count projectiles.
        auto group = [](tag subgroup, const char *name) {
            return make_projectile_group_tag(subgroup, name,
                make_projectile_group({test::make_projectile_group_part_for(PUFF)}));
        };
        std::vector<content_tag> tags = {make_projectile_tag(PUFF, "puff", plain()), group(ENTRANCE_GROUP, "entrance"),
            group(EXIT_GROUP, "exit"), group(TELEPORT_IN_GROUP, "teleport in"),
            group(TELEPORT_OUT_GROUP, "teleport out"), group(TAIN_GROUP, "tain")};
        // The extra marker flags go to marker 0 alone. Markers 0 and 1 belong to team 0, and
        // marker 2 uses the second palette entry, which is team 1's.
        auto started = start_units(version, {kind}, {{0, 0}, {0, 1}},
            {test::unit_marker(MIDDLE, MIDDLE, 0, 0, marker_flags), test::unit_marker(MIDDLE + 2048, MIDDLE),
                test::unit_marker(MIDDLE, MIDDLE + 2048, 0, 1)},
            tags);
        // Passes the failed result on unchanged, so the caller's assert prints the reason.
        if (!started) return started;
        game_.time_state = _game_time_no_countdown;
        return ::testing::AssertionSuccess();
    }
    // Returns the loaded kind for editing. Groups have to be set through it after start_entrances,
    // because group_of needs the tags to be loaded first.
    static monster_definition *kind() { return get_monster_definition(kind_type(0)); }
    // A count of NONE means there is no projectile data yet, which is reported as no projectiles.
    // Otherwise count bounds the slots to scan, while total_count is how many are live.
    static int32_t live_projectiles()
    {
        return projectile_data_globals.count == NONE ? 0 : projectile_data_globals.total_count;
    }
    // The fade copy of an object naming the unit, or null.
    static projectile_data *fade_for(int16_t monster_index)
    {
        for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
            projectile_data *projectile = try_and_get_projectile_data(i);
            if (projectile && projectile->type == NONE && projectile->owner_monster_index == monster_index)
                return projectile;
        }
        return nullptr;
    }
    // Finds the copy without asking whom it names, for use after an exit. A second copy fails the
    // test at once, and null means there is none.
    static projectile_data *only_fade()
    {
        projectile_data *found = nullptr;
        for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
            projectile_data *projectile = try_and_get_projectile_data(i);
            if (projectile && projectile->type == NONE) {
                EXPECT_EQ(found, nullptr) << "one fade";
                found = projectile;
            }
        }
        return found;
    }
    // Places the marker's unit and takes it off the map again without an effect.
    static int16_t placed_and_hidden(int32_t marker_index)
    {
        int16_t slot = place(marker_index);
        // An exit of NONE hides the unit without an effect, so no projectile is left behind to
        // disturb the counts and lookups of the entrance that follows. The unit keeps its slot,
        // and make_monster_visible is expected to return the same one.
        if (slot != NONE) make_monster_invisible(marker(marker_index)->identifier, NONE);
        return slot;
    }
    // Returns the queued sounds in queue order. The length is limited to the buffer of 16 in case
    // the reported count is larger.
    static std::vector<int16_t> sounds()
    {
        int16_t queued[16];
        int32_t count = get_queued_game_sounds(queued, 16);
        return std::vector<int16_t>(queued, queued + std::min(count, 16));
    }
};

// ---- entrances

TEST_F(monster_entrances_test, an_empty_marker_made_visible_places_its_unit_and_brings_it_in_by_teleport)
{
    ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
    // Starts from a hidden marker with no unit, so the call has to create the unit as well as
    // bring it in.
    marker(0)->flags |= _marker_is_invisible_flag;
    ASSERT_EQ(marker(0)->data_index, NONE);
    const int16_t slot = make_monster_visible(FIRST_MARKER, _monster_entrance_world_knot);
    ASSERT_NE(slot, NONE);
    EXPECT_EQ(marker(0)->data_index, slot);
    EXPECT_FALSE(marker(0)->flags & _marker_is_invisible_flag);
    // The unit exists and is tied to its marker, but counts as off the map while the copy plays in
    // its place.
    EXPECT_EQ(unit(slot)->flags & AWAY, AWAY);
    EXPECT_TRUE(body_of(slot)->flags & _object_is_invisible_flag);
    const projectile_data *fade = fade_for(slot);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->visible_projectile_group_type, group_of(TELEPORT_IN_GROUP));

    // Unknown markers and a slot that no longer carries the marker's unit give nothing.
    EXPECT_EQ(make_monster_visible(FIRST_MARKER + 7, _monster_entrance_world_knot), NONE);
    marker(1)->data_index = slot;
    // The slot is occupied, but the identifier differs by one, so the marker's unit is taken as
    // gone. The index alone is not enough to match a marker with its unit.
    marker(1)->data_identifier = int16_t(unit(slot)->identifier + 1);
    EXPECT_EQ(make_monster_visible(FIRST_MARKER + 1, _monster_entrance_world_knot), NONE);
}

TEST_F(monster_entrances_test, a_fading_entrance_keeps_the_unit_away_for_its_drawn_delay_and_its_fade)
{
    struct row {
        const char *what;
        int16_t entrance;
        // Length of the fade itself, without the random delay before it.
        int16_t fade_ticks;
        tag group; // the group burst as the copy starts to show; 0 for none
    };
    const row rows[] = {
        {"world knot", _monster_entrance_world_knot, 30, TELEPORT_IN_GROUP},
        {"tain", _monster_entrance_tain, 60, TAIN_GROUP},
        {"fade in", _monster_entrance_fade_in, 30, 0},
    };
    for (const row &r : rows) {
        // Several seeds give several delays, so the timing is checked against the draw and not
        // against one lucky number.
        for (uint32_t seed : {7u, 12345u, 99991u}) {
            SCOPED_TRACE(std::string(r.what) + " seed " + std::to_string(seed));
            ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
            const int16_t slot = placed_and_hidden(0);
            ASSERT_NE(slot, NONE);
            // Set after the unit is placed and hidden, so draws made by those steps cannot shift
            // the one that is predicted here.
            set_random_seed(seed);
            // Scales a 16-bit draw to 0..59 ticks: a draw of 32768 gives 30, and 65535 gives 59.
            // The cast widens it before the multiplication.
            const int32_t delay = (int32_t(test::upcoming_draws(seed, 1)[0]) * 60) >> 16;
            ASSERT_EQ(make_monster_visible(FIRST_MARKER, r.entrance), slot);
            EXPECT_EQ(test::draws_between(seed, get_random_seed()), 1) << "one draw, the delay";
            const projectile_data *fade = fade_for(slot);
            ASSERT_NE(fade, nullptr);
            EXPECT_EQ(fade->delay, delay);
            // The fade-in entrance has no group to burst, which the copy records as NONE.
            EXPECT_EQ(fade->visible_projectile_group_type, r.group ? group_of(r.group) : int16_t(NONE));
            const object_data *copy = get_object_data(fade->object_index);
            EXPECT_EQ(copy->transfer_mode, _transfer_mode_transparent_fade_in);
            EXPECT_EQ(copy->transfer_period, r.fade_ticks);

            // The unit stays away while the copy waits and fades, and is back once the fade has run.
            int32_t ticks = 0;
            // The limit of 200 lies above the longest case, 59 + 60 + 2 ticks, so a unit that
            // stays away ends the loop and fails the checks below.
            while ((unit(slot)->flags & AWAY) && ticks < 200) {
                update_projectiles();
                ++ticks;
            }
            // The unit may come back up to two ticks after the fade has run: a tain entrance with
            // a delay of 30 ends after 90 to 92 updates.
            EXPECT_GE(ticks, delay + r.fade_ticks);
            EXPECT_LE(ticks, delay + r.fade_ticks + 2);
            EXPECT_FALSE(body_of(slot)->flags & _object_is_invisible_flag);
        }
    }
}

TEST_F(monster_entrances_test, a_default_entrance_plays_the_kinds_group_and_without_one_shows_the_unit_at_once)
{
    struct row {
        const char *what;
        int16_t entrance;
        bool kind_has_group;
        bool away;
        int32_t new_projectiles;
    };
    // A unit is kept away only when there is an effect to bring it back. NONE, 4 and -7 select no
    // entrance, so the kind's group is ignored even though it is set.
    const row rows[] = {
        {"default, with a group", _monster_entrance_default, true, true, 1},
        {"default, without a group", _monster_entrance_default, false, false, 0},
        {"none", NONE, true, false, 0},
        {"an entrance outside the four", 4, true, false, 0},
        {"a negative entrance", -7, true, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
        const int16_t slot = placed_and_hidden(0);
        ASSERT_NE(slot, NONE);
        kind()->entrance_projectile_group_type = r.kind_has_group ? group_of(ENTRANCE_GROUP) : int16_t(NONE);
        // Seed and count are taken after the hiding, so the differences below belong to the
        // entrance alone.
        const uint32_t seed = get_random_seed();
        const int32_t before = live_projectiles();
        ASSERT_EQ(make_monster_visible(FIRST_MARKER, r.entrance), slot);
        EXPECT_EQ((unit(slot)->flags & AWAY) == AWAY, r.away);
        // The line above cannot tell a unit with one flag from a unit with neither, so this check
        // rules out the halfway state.
        EXPECT_TRUE((unit(slot)->flags & AWAY) == 0 || (unit(slot)->flags & AWAY) == AWAY) << "both flags or none";
        EXPECT_EQ((body_of(slot)->flags & _object_is_invisible_flag) != 0, r.away);
        EXPECT_EQ(live_projectiles(), before + r.new_projectiles);
        if (r.new_projectiles == 0) {
            EXPECT_EQ(get_random_seed(), seed) << "no effect, no draw";
        }
    }
}

TEST_F(monster_entrances_test, an_entrance_forgets_the_units_targets_above_1700_and_an_observer_gets_none)
{
    // The two versions on either side of the change: 170 keeps the targets, and the next number
    // drops them.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_170), GAMEPLAY_VERSION_170 + 1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_entrances(version));
        const int16_t slot = placed_and_hidden(0);
        const int16_t other = place(2);
        ASSERT_NE(slot, NONE);
        ASSERT_NE(other, NONE);
        // All three target flags and the three unit references are filled by hand, so a field that
        // is left out of the clearing shows up.
        unit(slot)->flags |= TARGET_FLAGS;
        unit(slot)->target_monster_index = other;
        unit(slot)->aggressor_monster_index = other;
        unit(slot)->deferred_target_index = other;
        ASSERT_EQ(make_monster_visible(FIRST_MARKER, _monster_entrance_world_knot), slot);
        const bool forgets = version > GAMEPLAY_VERSION_170;
        EXPECT_EQ(unit(slot)->flags & TARGET_FLAGS, forgets ? 0u : TARGET_FLAGS);
        EXPECT_EQ(unit(slot)->target_monster_index, forgets ? NONE : other);
        EXPECT_EQ(unit(slot)->aggressor_monster_index, forgets ? NONE : other);
        EXPECT_EQ(unit(slot)->deferred_target_index, forgets ? NONE : other);
        // The height is checked in both versions, since putting the unit on the ground does not
        // depend on the targets being forgotten.
        EXPECT_EQ(body_of(slot)->location.position.z, 0) << "on the flat map's ground";
    }

    // The flag sits on marker 0, and no unit is placed first, so the entrance creates the observer
    // itself. It comes in without a projectile even though a world knot was asked for.
    ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180, plain_kind(), _marker_is_invisible_observer_flag));
    const int32_t before = live_projectiles();
    const int16_t observer = make_monster_visible(FIRST_MARKER, _monster_entrance_world_knot);
    ASSERT_NE(observer, NONE);
    EXPECT_EQ(live_projectiles(), before);
    EXPECT_FALSE(unit(observer)->flags & _monster_is_teleporting_in_flag);
}

TEST_F(monster_entrances_test, a_kind_that_always_uses_its_entrance_group_has_it_pending_above_1510)
{
    struct row {
        int32_t version;
        int16_t entrance;
        bool pending;
    };
    // In the newer version the group is left pending for an entrance that did not play it, which
    // includes NONE, where no effect runs at all.
    const row rows[] = {
        {GAMEPLAY_VERSION_151, _monster_entrance_world_knot, false},
        {GAMEPLAY_VERSION_151 + 1, _monster_entrance_world_knot, true},
        {GAMEPLAY_VERSION_151 + 1, NONE, true},
        // The default entrance has just played the group itself.
        {GAMEPLAY_VERSION_151 + 1, _monster_entrance_default, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.version) + " entrance " + std::to_string(r.entrance));
        ASSERT_TRUE(start_entrances(r.version));
        const int16_t slot = placed_and_hidden(0);
        ASSERT_NE(slot, NONE);
        kind()->entrance_projectile_group_type = group_of(ENTRANCE_GROUP);
        kind()->flags |= _monster_always_uses_entrance_projectile_group_flag;
        // Cleared after placing the unit, so that if the flag is set at the end, this entrance set
        // it.
        unit(slot)->extra_flags &= ~_monster_should_spawn_entrance_proj_group_extra_flag;
        ASSERT_EQ(make_monster_visible(FIRST_MARKER, r.entrance), slot);
        EXPECT_EQ((unit(slot)->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag) != 0, r.pending);
    }
}

TEST_F(monster_entrances_test, a_respawn_through_the_default_entrance_of_a_kind_without_a_group_shows_its_unit)
{
    ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180, plain_kind(),
        _marker_respawns_flag | _marker_uses_monster_entrance_flag));
    // The case depends on the kind having no entrance group, so this is checked before the kill.
    ASSERT_EQ(kind()->entrance_projectile_group_type, NONE);
    const int16_t first = place(0);
    ASSERT_NE(first, NONE);
    kill_monster(first, nullptr, nullptr, _monster_death_hard);
    // The killed unit's slot number is not reused here; the marker is asked for its present unit,
    // which is the one that respawned.
    const monster_data *successor = unit(marker(0)->data_index);
    ASSERT_NE(successor, nullptr);
    // The end of an effect is what brings a hidden unit back. With no group there is no effect, so
    // the successor has to be on the map from the start.
    EXPECT_EQ(successor->flags & AWAY, 0u);
    EXPECT_FALSE(get_object_data(successor->object_index)->flags & _object_is_invisible_flag);
}

// ---- exits

TEST_F(monster_entrances_test, each_exit_plays_its_effect_and_takes_the_unit_off_the_map)
{
    struct row {
        const char *what;
        int16_t exit;
        int16_t fade_ticks; // of the copy fading out; 0 for no copy, NONE for the drawn 30..59
        tag group;          // the copy's group, or the group played at the marker for the default exit
    };
    // Three exits leave a fading copy, the default one plays the kind's group without a copy, and
    // a number outside the four hides the unit with nothing to see.
    const row rows[] = {
        {"default", _monster_exit_default, 0, EXIT_GROUP},
        {"world knot", _monster_exit_world_knot, 30, TELEPORT_OUT_GROUP},
        {"tain", _monster_exit_tain, 60, TAIN_GROUP},
        {"fade out", _monster_exit_fade_out, NONE, 0},
        {"outside the four", 9, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
        const int16_t slot = place(0);
        ASSERT_NE(slot, NONE);
        kind()->exit_projectile_group_type = group_of(EXIT_GROUP);
        const int32_t before = live_projectiles();
        // Taken just before the exit, so the first draw after it is the one that sets the length
        // of the fade-out.
        const uint32_t seed = get_random_seed();
        make_monster_invisible(FIRST_MARKER, r.exit);
        // The end state is the same for every row, with or without an effect: the marker and the
        // object are invisible and the unit is off the mesh.
        EXPECT_TRUE(marker(0)->flags & _marker_is_invisible_flag);
        EXPECT_TRUE(unit(slot)->flags & _monster_has_left_the_mesh_flag);
        EXPECT_TRUE(body_of(slot)->flags & _object_is_invisible_flag);
        EXPECT_EQ(marker(0)->data_index, slot) << "the unit keeps its slot";
        const projectile_data *fade = only_fade();
        if (r.fade_ticks == 0) {
            EXPECT_EQ(fade, nullptr);
            // A single projectile comes from the default exit's group, and none from the exit
            // outside the four.
            EXPECT_EQ(live_projectiles(), before + (r.group ? 1 : 0));
            continue;
        }
        ASSERT_NE(fade, nullptr);
        const object_data *copy = get_object_data(fade->object_index);
        EXPECT_EQ(copy->transfer_mode, _transfer_mode_transparent_fade_out);
        if (r.fade_ticks == NONE) {
            EXPECT_EQ(fade->delay, 0);
            // The fade-out draws its length where an entrance draws its delay: 30 plus a draw
            // scaled to 0..29, so a draw of 32768 gives 45 ticks. It starts at once, with a delay
            // of 0.
            EXPECT_EQ(copy->transfer_period, 30 + ((int32_t(test::upcoming_draws(seed, 1)[0]) * 30) >> 16));
        } else {
            EXPECT_EQ(copy->transfer_period, r.fade_ticks);
            EXPECT_EQ(fade->visible_projectile_group_type, group_of(r.group));
        }
    }
}

TEST_F(monster_entrances_test, an_exit_forgets_the_targets_by_version_and_tells_the_died_procedures_with_flags_0)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_130), int32_t(GAMEPLAY_VERSION_170), GAMEPLAY_VERSION_170 + 1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_entrances(version));
        const int16_t slot = place(0);
        const int16_t other = place(2);
        ASSERT_NE(slot, NONE);
        ASSERT_NE(other, NONE);
        // Target data is set by hand, so what remains after the exit shows exactly what was
        // cleared.
        unit(slot)->flags |= TARGET_FLAGS;
        unit(slot)->target_monster_index = other;
        // A projectile the unit threw and one aimed at it forget it.
        const int16_t thrown = make(type_of(PUFF), {MIDDLE, MIDDLE, 512});
        const int16_t aimed = make(type_of(PUFF), {MIDDLE, MIDDLE, 512});
        ASSERT_NE(thrown, NONE);
        ASSERT_NE(aimed, NONE);
        // One link in each direction, from the projectile to its thrower and from the projectile
        // to its target, because the exit has to cut both.
        get_projectile_data(thrown)->owner_monster_index = slot;
        get_projectile_data(aimed)->target_monster_index = slot;
        // A preset holding the unit keeps it: hiding is no change of owner.
        const int16_t identifier = unit(slot)->identifier;
        set_preset_selection_by_identifiers(3, 1, &identifier);

        make_monster_invisible(FIRST_MARKER, _monster_exit_default);
        const bool forgets = version > GAMEPLAY_VERSION_170;
        // Up to 170 the exit clears the two unit-target flags but leaves the location flag and the
        // old index in place. After that, all three flags are cleared and the index becomes NONE.
        EXPECT_EQ(unit(slot)->flags & TARGET_FLAGS, forgets ? 0u : uint32_t(_monster_has_valid_target_location_flag));
        EXPECT_EQ(unit(slot)->target_monster_index, forgets ? NONE : other);
        // Unlike the unit's own target, the projectiles' links are cut in all three versions.
        EXPECT_EQ(get_projectile_data(thrown)->owner_monster_index, NONE);
        EXPECT_EQ(get_projectile_data(aimed)->target_monster_index, NONE);
        int16_t held[4];
        EXPECT_EQ(get_preset_selection(3, held, 4), 1);
    }
}

// ---- change of owner

TEST_F(monster_entrances_test, a_unit_given_to_nobody_to_its_owner_or_to_a_dropped_or_unknown_player_stays)
{
    // With players 0 and 1 in the game, NONE is nobody, 0 is the present owner, 1 is marked as
    // dropped below, and 2, 16 and -2 name no player.
    for (int16_t new_owner : {int16_t(NONE), int16_t(0), int16_t(1), int16_t(2), int16_t(16), int16_t(-2)}) {
        SCOPED_TRACE(new_owner);
        ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
        const int16_t slot = place(0);
        ASSERT_NE(slot, NONE);
        get_player_data(1)->flags |= _player_has_been_dropped_flag;
        // A copy by value, because a change of owner would edit the unit in place and a pointer
        // would show the new values twice.
        const monster_data before = *unit(slot);
        // Not silent, so a transfer that went through by mistake would also queue a sound for the
        // local player.
        detach_monster(slot, new_owner, false);
        EXPECT_EQ(unit(slot)->unit_type, before.unit_type);
        EXPECT_EQ(unit(slot)->owner_player_index, before.owner_player_index);
        EXPECT_EQ(unit(slot)->owner_team_index, before.owner_team_index);
        EXPECT_EQ(unit(slot)->display_dirty_flags, before.display_dirty_flags);
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(monster_entrances_test, a_unit_given_away_takes_the_new_owners_kind_team_and_statistics)
{
    ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
    const int16_t slot = place(0);
    ASSERT_NE(slot, NONE);
    const int16_t old_type = unit(slot)->unit_type;
    // A kind has a separate definition for each player, found by player and tag, so a new owner
    // means a new unit type even though the tag is the same.
    const int16_t new_type = find_unit_definition_for_player(1, test::unit_kind_tag(0));
    ASSERT_NE(new_type, NONE);
    ASSERT_NE(new_type, old_type);
    // Both records are copied before the call, since the transfer moves numbers from one to the
    // other.
    const unit_statistics old_before = *get_unit_statistics(old_type);
    const unit_statistics new_before = *get_unit_statistics(new_type);
    // The unit's present vitality is what moves between the two records, together with a count of
    // one.
    const int32_t vitality = body_of(slot)->vitality;
    ASSERT_GT(vitality, 0);
    // Cleared so that the exact comparison below holds: the transfer marks the name as dirty and
    // nothing else.
    unit(slot)->display_dirty_flags = 0;

    detach_monster(slot, 1, true);
    EXPECT_EQ(unit(slot)->unit_type, new_type);
    EXPECT_EQ(unit(slot)->owner_player_index, 1);
    EXPECT_EQ(unit(slot)->owner_team_index, get_player_data(1)->team_index);
    EXPECT_EQ(unit(slot)->collection_reference_index, get_unit_definition(new_type)->collection_reference_index);
    EXPECT_EQ(unit(slot)->display_dirty_flags, _monster_name_dirty_flag);
    // What the old kind loses the new one gains, so the totals over both stay the same.
    EXPECT_EQ(get_unit_statistics(old_type)->current_count, old_before.current_count - 1);
    EXPECT_EQ(get_unit_statistics(old_type)->current_vitality, old_before.current_vitality - vitality);
    EXPECT_EQ(get_unit_statistics(new_type)->current_count, new_before.current_count + 1);
    EXPECT_EQ(get_unit_statistics(new_type)->current_vitality, new_before.current_vitality + vitality);

    // Without a copy of the kind for the new owner the unit stays as it is.
    get_unit_definition(old_type)->player_index = 7;
    get_unit_definition(old_type)->parent_unit_tag = make_tag("none");
    detach_monster(slot, 0, true);
    EXPECT_EQ(unit(slot)->owner_player_index, 1);
}

TEST_F(monster_entrances_test, the_new_kind_comes_by_version_and_a_unit_no_player_commands_takes_the_shared_one)
{
    struct row {
        const char *what;
        int32_t version;
        bool ignores_user_commands;
        bool shared; // else player 1's copy
    };
    // Pairs of rows sit on either side of a version change. A unit that ignores user commands gets
    // the shared definition from 1716 on, while one that obeys them still gets player 1's copy.
    const row rows[] = {
        {"1600, by kind", GAMEPLAY_VERSION_160, false, false},
        {"1601, by tag", GAMEPLAY_VERSION_160 + 1, false, false},
        {"1715, uncommanded, by tag", GAMEPLAY_VERSION_172_BETA, true, false},
        {"1716, uncommanded: shared", GAMEPLAY_VERSION_172_BETA + 1, true, true},
        {"1716, commanded", GAMEPLAY_VERSION_172_BETA + 1, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_entrances(r.version));
        const int16_t slot = place(0);
        ASSERT_NE(slot, NONE);
        if (r.ignores_user_commands) unit(slot)->flags |= _monster_ignores_user_commands_flag;
        // The shared definition is looked up by tag alone, the player's copy by player and tag.
        const int16_t expected = r.shared
            ? try_definition_tag_to_index(&unit_definitions, test::unit_kind_tag(0), false, false)
            : find_unit_definition_for_player(1, test::unit_kind_tag(0));
        ASSERT_NE(expected, NONE);
        // Must exist before the transfer, so that the message the transfer logs is caught.
        test::log_capture log;
        detach_monster(slot, 1, true);
        EXPECT_EQ(unit(slot)->unit_type, expected);
        EXPECT_EQ(unit(slot)->owner_player_index, 1);
        // The message follows the unit's flag and not the version, so it is expected for both
        // uncommanded rows. The transfer goes through all the same.
        EXPECT_EQ(log.contains("!(monster->flags & _monster_ignores_user_commands_flag)"), r.ignores_user_commands);
    }
}

TEST_F(monster_entrances_test, the_local_player_hears_a_unit_lost_or_received_unless_silent_and_loses_its_presets)
{
    struct row {
        const char *what;
        int32_t from_marker; // 0: player 0's (local), 2: player 1's
        int16_t new_owner;
        boolean silent;
        std::vector<int16_t> heard;
    };
    // Player 0 is the local one, so giving away marker 0's unit is a loss and getting marker 2's
    // is a gain, each with its own sound.
    const row rows[] = {
        {"lost", 0, 1, false, {_game_sound_units_detached}},
        {"lost, silent", 0, 1, true, {}},
        {"received", 2, 0, false, {_game_sound_new_units_received}},
        {"received, silent", 2, 0, true, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
        // Drops sounds left from starting the map or from the previous row, so the list below
        // holds those of the transfer.
        reset_queued_game_sounds();
        const int16_t slot = place(r.from_marker);
        ASSERT_NE(slot, NONE);
        const int16_t identifier = unit(slot)->identifier;
        set_preset_selection_by_identifiers(5, 1, &identifier);
        detach_monster(slot, r.new_owner, r.silent);
        EXPECT_EQ(unit(slot)->owner_player_index, r.new_owner);
        EXPECT_EQ(sounds(), r.heard);
        int16_t held[4];
        // The preset drops a unit the local player has lost, even when the transfer is silent; a
        // unit received from player 1 stays in it.
        EXPECT_EQ(get_preset_selection(5, held, 4), r.from_marker == 0 ? 0 : 1);
    }
}

TEST_F(monster_entrances_test, a_new_owner_in_appearance_colours_recolours_the_unit)
{
    for (bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        ASSERT_TRUE(start_entrances(GAMEPLAY_VERSION_180));
        const int16_t slot = place(0);
        ASSERT_NE(slot, NONE);
        const rgb_color red = {0xFFFF, 0, 0, 0}, blue = {0, 0, 0xFFFF, 0};
        // Builds a collection reference with its own two colours, which stands for a player's
        // chosen look.
        const int16_t painted = custom_collection_reference(test::UNIT_COLOURS_TAG, &red, &blue, true);
        ASSERT_NE(painted, NONE);
        const auto *reference = static_cast<const collection_reference *>(
            try_and_get_definition(&collection_reference_definitions, painted));
        ASSERT_NE(reference, nullptr);
        const uint8_t own = body_of(slot)->color_table_index;
        // If both colour tables had the same index, the recoloured and the unchanged unit would
        // look alike and the test would prove nothing.
        ASSERT_NE(reference->color_table_indexes[0], own);
        // Attached to player 1's copy of the kind, because that is the definition the unit takes
        // on when it changes hands.
        get_unit_definition(find_unit_definition_for_player(1, test::unit_kind_tag(0)))->collection_reference_index =
            painted;
        if (coloured) get_player_data(1)->flags |= _player_uses_appearance_colors_flag;

        detach_monster(slot, 1, true);
        // The player's flag decides about the colour table alone: with it the unit takes the first
        // table of the painted reference, without it the unit keeps its own.
        const uint8_t expected = coloured ? uint8_t(reference->color_table_indexes[0]) : own;
        EXPECT_EQ(body_of(slot)->color_table_index, expected);
        // The stored original index has to follow the one shown on the body, so both are compared
        // with the same value.
        EXPECT_EQ(unit(slot)->orig_color_table_index, expected);
        // The reference itself comes with the new kind whether or not the colours are used.
        EXPECT_EQ(unit(slot)->collection_reference_index, painted);
    }
}

} // namespace
} // namespace vesk

// presentation_action_procs_test.cpp: fades, local projectile groups, sounds, ambient volumes and overhead text of a
// script, read from the modules' records; the local-player rule on a restricted sound.

#include <gtest/gtest.h>

#include <vector>

#include "content/string_list_writer.h"
#include "graphics/bitmap_text.h"
#include "interface/overhead_text.h"
#include "map_actions/presentation_action_procs.h"
#include "sound/sound_manager.h"
#include "spatial_field_fixture.h"
#include "units/players.h"
#include "world/ingame_fades.h"
#include "world/local_projectiles.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Calls the action procedures behind fades, local projectile groups, sounds, ambient volumes and
// unit labels, and checks both the flags they return and the state they leave. A test first starts
// a map with field(), then turns parameter rows into an action with action(), and passes the
// resulting index to the procedure. Effects are read back from global state: the current fade, the
// recorded sound and volume requests, and the overhead text table. Because that state outlives a
// single call, it has to be cleared between cases. The last test goes through trigger_map_action
// instead, since it checks the executed flag as well.
constexpr world_distance CELL = 512;
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;
constexpr tag NARRATION = make_tag("tnar");

// Takes a list because the number of values matters to a procedure: a colour given as two integers
// is treated differently from one given as three.
content_map_action_parameter integer(field_tag name, std::initializer_list<int32_t> values)
{
    return content_long_parameter(name, _parameter_integer, values);
}
// One 32-bit value under a parameter type chosen by the caller, so the same helper carries a
// fixed-point number, a sound index or a string list tag.
content_map_action_parameter long_row(field_tag name, int16_t type, int32_t value)
{
    return content_long_parameter(name, type, {value});
}
// The reference to an array of five chars admits only literals of four characters plus the
// terminator, so a tag of the wrong length does not compile.
content_map_action_parameter flag(const char (&name)[5])
{
    return content_flag_parameter(make_tag(name));
}

class presentation_tests : public test::spatial_field_fixture {
protected:
    // The base fixture is set up first. The recorders and the fade are then reset, so that a test
    // counts only the requests it caused itself.
    void SetUp() override
    {
        spatial_field_fixture::SetUp();
        // Static, so initialize_overhead_text runs once for the whole process however many tests
        // use the fixture; the per-map part is repeated in field().
        static bool texts_started = false;
        if (!texts_started) initialize_overhead_text();
        texts_started = true;
        clear_recorded_sound_requests();
        clear_recorded_ambient_volume_requests();
        initialize_ingame_fades_for_new_game();
    }
    void TearDown() override
    {
        // After blind() the global points into this fixture's own vector, which is destroyed with
        // the test. Without this line the pointer would dangle into the next one.
        visibility_front_buffer = saved_visibility;
        dispose_overhead_text_from_old_map();
        clear_recorded_sound_requests();
        clear_recorded_ambient_volume_requests();
        initialize_ingame_fades_for_new_game();
        spatial_field_fixture::TearDown();
    }
    // Soldiers of team 0 at the given x (cells, y 4), then of team 1; the narration's string list on disk.
    ::testing::AssertionResult field(std::vector<int> team0, std::vector<int> team1 = {},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        std::vector<soldier_at> soldiers;
        for (int x : team0) soldiers.push_back({0, 0, x * CELL, 4 * CELL});
        for (int x : team1) soldiers.push_back({0, 1, x * CELL, 4 * CELL});
        auto started = start_field({soldier_kind(_monster_class_melee)}, soldiers, version,
            {make_string_list_tag(NARRATION, "narration", {"Follow me.", "Hold the ridge."})});
        // The label table is prepared only for a map that did start. A failed start is handed back
        // as it is, so the caller's ASSERT_TRUE prints its reason.
        if (started) {
            initialize_overhead_text_for_new_map();
            get_map_action_engine_state()->debug = true;
        }
        return started;
    }
    // Stores the rows as an action of the given kind and returns its index, which is what the
    // procedures and trigger_map_action take.
    int16_t action(tag kind, std::vector<content_map_action_parameter> rows)
    {
        content_map_action made;
        made.tag = kind;
        made.parameters = std::move(rows);
        return make_action(made);
    }
    // Tests speak of units by slot, but a script names them by identifier, so the slots are
    // translated here.
    content_map_action_parameter subjects(std::vector<int16_t> units) const
    {
        return content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, identifiers(units));
    }
    // Every cell hidden from the local player.
    void blind()
    {
        // One 32-bit word for sixteen cells, plus sixteen words to spare: a mesh of 64 by 64 cells
        // gets 256 + 16 = 272 words, all zero.
        hidden.assign(size_t(mesh_globals.mesh_width) * size_t(mesh_globals.mesh_height) / 16 + 16, 0);
        // Set after the assign, which may move the vector's storage. The map stays dark until
        // TearDown restores the pointer.
        visibility_front_buffer = hidden.data();
    }
    // A recorded sound request names its source by object index, not by unit slot, so expectations
    // have to convert.
    static int16_t object_of(int16_t unit_slot) { return get_monster_data(unit_slot)->object_index; }

    // Initialized when the fixture is constructed, before SetUp and before blind() can redirect
    // the global, so it holds the pointer to go back to.
    uint32_t *saved_visibility = visibility_front_buffer;
    std::vector<uint32_t> hidden;
};

TEST_F(presentation_tests, a_fade_takes_its_colour_only_when_all_three_channels_are_given)
{
    ASSERT_TRUE(field({4}));
    struct row {
        const char *name;
        std::vector<content_map_action_parameter> rows;
        uint32_t result;
        rgb_color color;
        // The timer starts at "durs" when that is given (30 of 120) and otherwise equals the
        // duration, sign included: 60 gives 60, -90 gives -90.
        int32_t duration, timer;
    } rows[] = {
        {"duration alone: black, from the start", {integer(make_tag("dura"), {60})}, SUCCEEDED, {0, 0, 0, 0}, 60, 60},
        {"three channels, clamped", {integer(make_tag("dura"), {60}), integer(make_tag("colr"), {70000, -5, 300})},
            SUCCEEDED, {65535, 0, 300, 0}, 60, 60},
        {"two channels: black", {integer(make_tag("dura"), {60}), integer(make_tag("colr"), {65535, 65535})}, SUCCEEDED,
            {0, 0, 0, 0}, 60, 60},
        {"part-way in", {integer(make_tag("dura"), {120}), integer(make_tag("durs"), {30})}, SUCCEEDED, {0, 0, 0, 0},
            120, 30},
        {"out to the colour", {integer(make_tag("dura"), {-90}), integer(make_tag("colr"), {1, 2, 3})}, SUCCEEDED,
            {1, 2, 3, 0}, -90, -90},
    };
    for (const row &r : rows) {
        // Starts each row without a fade; otherwise the clamped colour of the second row could
        // still be there when the third expects black.
        initialize_ingame_fades_for_new_game();
        EXPECT_EQ(ingame_fade_action_proc(action(make_tag("fade"), r.rows)), r.result) << r.name;
        rgb_color color;
        int32_t duration, timer;
        get_ingame_fade(&color, &duration, &timer);
        EXPECT_EQ(duration, r.duration) << r.name;
        EXPECT_EQ(timer, r.timer) << r.name;
        EXPECT_EQ(color.red, r.color.red) << r.name;
        EXPECT_EQ(color.green, r.color.green) << r.name;
        EXPECT_EQ(color.blue, r.color.blue) << r.name;
    }
    // The last row left a fade of -90 ticks behind, which the transparency check below would
    // otherwise find.
    initialize_ingame_fades_for_new_game();
    EXPECT_EQ(ingame_fade_action_proc(action(make_tag("fade"), {integer(make_tag("colr"), {1, 2, 3})})), 0u);
    fixed_fraction transparency;
    EXPECT_FALSE(get_ingame_fade_transparency(&transparency)) << "no duration, no fade";
}

TEST_F(presentation_tests, local_projectile_groups_that_do_not_exist_leave_the_action_succeeded)
{
    ASSERT_TRUE(field({4}));
    // A count of NONE is taken as zero groups, and total_count is read only when the count is
    // something else.
    const int32_t before = local_projectile_group_data_globals.count == NONE
        ? 0
        : local_projectile_group_data_globals.total_count;
    const int16_t lpgr = action(make_tag("lpgr"),
        {content_short_list_parameter(make_tag("grou"), _parameter_local_projectile_group_identifier, {7, 9}),
            flag("__on"), long_row(make_tag("opac"), _parameter_fixed, FIXED_ONE / 2), flag("_off")});
    // Identifiers 7 and 9 match nothing on this map, yet the procedure reports success, so the
    // flag alone does not show that a group was made.
    EXPECT_EQ(local_projectile_group_action_proc(lpgr), SUCCEEDED);
    const int32_t after = local_projectile_group_data_globals.count == NONE
        ? 0
        : local_projectile_group_data_globals.total_count;
    EXPECT_EQ(after, before) << "no marker of type 10 carries those identifiers";
}

TEST_F(presentation_tests, a_sound_plays_at_the_nearest_visible_subject_or_unpositioned)
{
    ASSERT_TRUE(field({4, 40}));
    const std::vector<int16_t> both = {slots[0], slots[1]};

    // Nobody listed: to everybody.
    EXPECT_EQ(sound_action_proc(action(make_tag("soun"), {long_row(make_tag("soun"), _parameter_sound_tag, 12)})),
        SUCCEEDED);
    ASSERT_EQ(get_recorded_sound_request_count(), 1);
    EXPECT_EQ(get_recorded_sound_request(0)->sound_index, 12);
    EXPECT_EQ(get_recorded_sound_request(0)->source_identifier, NONE);

    // Listed and seen: at the one nearest the listener.
    clear_recorded_sound_requests();
    const world_location3d *listener = sound_listener_proc();
    ASSERT_NE(listener, nullptr);
    const world_point3d &p0 = get_object_data(object_of(slots[0]))->location.position;
    const world_point3d &p1 = get_object_data(object_of(slots[1]))->location.position;
    // Worked out from the real object positions rather than assumed from cells 4 and 40, so the
    // test does not depend on where the listener stands. A tie goes to the first unit.
    const int16_t nearest = distance3d(&p0, &listener->position) <= distance3d(&p1, &listener->position) ? slots[0]
                                                                                                         : slots[1];
    EXPECT_EQ(sound_action_proc(
                  action(make_tag("soun"), {subjects(both), long_row(make_tag("soun"), _parameter_sound_tag, 12)})),
        SUCCEEDED);
    ASSERT_EQ(get_recorded_sound_request_count(), 1);
    EXPECT_EQ(get_recorded_sound_request(0)->source_identifier, object_of(nearest));

    // Listed but none seen: silence.
    clear_recorded_sound_requests();
    blind();
    // Success is still returned when nobody is visible; only the empty recorder tells this case
    // from the one before.
    EXPECT_EQ(sound_action_proc(
                  action(make_tag("soun"), {subjects(both), long_row(make_tag("soun"), _parameter_sound_tag, 12)})),
        SUCCEEDED);
    EXPECT_EQ(get_recorded_sound_request_count(), 0);
}

TEST_F(presentation_tests, the_owner_and_team_restriction_holds_only_above_1510)
{
    struct row {
        const char *name;
        int32_t version;
        tag restriction;
        int side; // the subject's team: the local player's (0) or the other (1)
        // An expectation code, not an object index: NONE means one request without a position, -2
        // means no request, and 0 means one request at the subject.
        int16_t source;
    } rows[] = {
        {"team, local team's subject", GAMEPLAY_VERSION_180, make_tag("team"), 0, NONE},
        {"team, other team's subject", GAMEPLAY_VERSION_180, make_tag("team"), 1, int16_t(-2)},
        {"owner, other player's subject", GAMEPLAY_VERSION_180, make_tag("ownr"), 1, int16_t(-2)},
        {"team at 1510: at the subject", GAMEPLAY_VERSION_151, make_tag("team"), 1, 0},
    };
    for (const row &r : rows) {
        // The map is started again for each row, because the version is fixed at the start. The
        // lone unit goes into the team under test, so it is slots[0] on either side.
        ASSERT_TRUE(r.side == 0 ? field({4}, {}, r.version) : field({}, {4}, r.version)) << r.name;
        clear_recorded_sound_requests();
        EXPECT_EQ(sound_action_proc(action(make_tag("soun"),
                      {subjects({slots[0]}), long_row(make_tag("soun"), _parameter_sound_tag, 5),
                          content_flag_parameter(r.restriction)})),
            SUCCEEDED)
            << r.name;
        if (r.source == -2) {
            EXPECT_EQ(get_recorded_sound_request_count(), 0) << r.name;
            continue;
        }
        ASSERT_EQ(get_recorded_sound_request_count(), 1) << r.name;
        EXPECT_EQ(get_recorded_sound_request(0)->source_identifier, r.source == NONE ? NONE : object_of(slots[0]))
            << r.name;
    }
}

TEST_F(presentation_tests, ambient_volumes_are_set_for_every_source_and_the_action_never_succeeds)
{
    ASSERT_TRUE(field({4}));
    const content_map_action_parameter sources = content_short_list_parameter(make_tag("subj"),
        _parameter_sound_source_identifier, {3, 8});
    EXPECT_EQ(ambient_sound_action_proc(action(make_tag("ambi"),
                  {sources, long_row(make_tag("volu"), _parameter_fixed, FIXED_ONE / 2),
                      long_row(make_tag("dura"), _parameter_fixed, 2 * FIXED_ONE + FIXED_ONE / 2)})),
        0u);
    ASSERT_EQ(get_recorded_ambient_volume_request_count(), 2);
    for (int32_t k = 0; k < 2; ++k) {
        const recorded_ambient_volume_request *request = get_recorded_ambient_volume_request(k);
        EXPECT_EQ(request->source_identifier, k == 0 ? 3 : 8);
        // Half of FIXED_ONE arrives as 128, so a full volume corresponds to 256.
        EXPECT_EQ(request->volume, 128);
        // A duration of 2.5 in fixed point becomes 75 ticks, which is 30 ticks to the unit.
        EXPECT_EQ(request->ticks, 75);
    }

    struct row {
        const char *missing;
        std::vector<content_map_action_parameter> rows;
    } rows[] = {
        {"missing sound source identifier list",
            {long_row(make_tag("volu"), _parameter_fixed, FIXED_ONE),
                long_row(make_tag("dura"), _parameter_fixed, FIXED_ONE)}},
        {"missing volume", {sources, long_row(make_tag("dura"), _parameter_fixed, FIXED_ONE)}},
        {"missing fade duration", {sources, long_row(make_tag("volu"), _parameter_fixed, FIXED_ONE)}},
    };
    for (const row &r : rows) {
        clear_recorded_ambient_volume_requests();
        // The procedure returns 0 whether or not it worked, so the message tells which parameter
        // was missed. A fresh capture per row keeps an earlier row's message from matching.
        test::log_capture log;
        EXPECT_EQ(ambient_sound_action_proc(action(make_tag("ambi"), r.rows)), 0u) << r.missing;
        EXPECT_NE(log.text().find(r.missing), std::string::npos) << r.missing;
        EXPECT_EQ(get_recorded_ambient_volume_request_count(), 0) << r.missing;
    }
}

TEST_F(presentation_tests, overhead_text_replaces_a_units_label_and_a_full_table_leaves_it_without)
{
    ASSERT_TRUE(field({4, 6}));
    // Index 1 picks the second string of the list, and the shadow flag is added to the centring
    // that a label has anyway.
    const int16_t first = action(make_tag("uind"),
        {subjects({slots[0]}), long_row(make_tag("otxt"), _parameter_field_name, int32_t(NARRATION)),
            integer(make_tag("otsi"), {1}), integer(make_tag("otim"), {90}), flag("otsh"),
            integer(make_tag("otcl"), {65535, 0, 0})});
    EXPECT_EQ(unit_indicators_action_proc(first), 0u);
    const overhead_text_data *text = get_monster_overhead_text(slots[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(get_overhead_text_string(text), "Hold the ridge.");
    EXPECT_EQ(text->timer, 90);
    EXPECT_EQ(text->text_flags, uint32_t(_draw_string_center_horizontal_flag | _draw_string_shadow_flag));
    EXPECT_EQ(text->color.green, 0);
    EXPECT_EQ(text->monster_index, slots[0]);

    // Again, with the string outside the list: string 0, the defaults, and still one label.
    const int16_t second = action(make_tag("uind"),
        {subjects({slots[0]}), long_row(make_tag("otxt"), _parameter_field_name, int32_t(NARRATION)),
            integer(make_tag("otsi"), {2})});
    EXPECT_EQ(unit_indicators_action_proc(second), 0u);
    text = get_monster_overhead_text(slots[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(get_overhead_text_string(text), "Follow me.");
    EXPECT_EQ(text->timer, 300);
    EXPECT_EQ(text->text_flags, uint32_t(_draw_string_center_horizontal_flag));
    EXPECT_EQ(text->color.green, 65535);
    EXPECT_EQ(overhead_text_data_globals.total_count, 1);

    // A list that does not resolve shows nothing.
    test::log_capture log;
    EXPECT_EQ(unit_indicators_action_proc(action(make_tag("uind"),
                  {subjects({slots[1]}),
                      long_row(make_tag("otxt"), _parameter_field_name, int32_t(make_tag("none")))})),
        0u);
    EXPECT_EQ(get_monster_overhead_text(slots[1]), nullptr);
    EXPECT_NE(log.text().find("invalid string list tag"), std::string::npos);

    // The 64 labels in use: a unit without one of its own ends with none.
    overhead_text_data filler = *text;
    filler.monster_index = NONE;
    // Adds copies until the table refuses one. With one label already in use, that takes 63 of the
    // 64 places.
    while (new_overhead_text(&filler) != NONE) {}
    EXPECT_EQ(overhead_text_data_globals.total_count, MAXIMUM_OVERHEAD_TEXT_PER_MAP);
    EXPECT_EQ(unit_indicators_action_proc(action(make_tag("uind"),
                  {subjects({slots[1]}), long_row(make_tag("otxt"), _parameter_field_name, int32_t(NARRATION))})),
        0u);
    // Checks the unit's own index, which must not be left pointing at a label that was never made
    // for it.
    EXPECT_EQ(get_monster_data(slots[1])->current_overhead_text_index, NONE);
}

TEST_F(presentation_tests, a_sound_restricted_away_from_the_local_player_counts_as_executed_from_1721)
{
    struct row {
        int32_t version;
        int32_t player;
        bool plays;
        // The second row plays its sound and still lacks the succeeded flag, so at that version
        // the result does not tell whether anything was heard; the request count does. At
        // GAMEPLAY_VERSION_172 the sound meant for player 1 plays for player 0 too, and succeeds.
        uint32_t result;
    } rows[] = {
        {GAMEPLAY_VERSION_180, 1, false, _map_action_proc_executed_flag},
        {GAMEPLAY_VERSION_180, 0, true, _map_action_proc_executed_flag},
        {GAMEPLAY_VERSION_172, 1, true, _map_action_proc_executed_flag | SUCCEEDED},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(field({4}, {}, r.version));
        current_gameplay_version = r.version;
        // The rows rely on this: with player 0 local, a "plyr" of 1 means somebody else.
        ASSERT_EQ(local_player_index(), 0);
        clear_recorded_sound_requests();
        const int16_t soun = action(make_tag("soun"),
            {long_row(make_tag("soun"), _parameter_sound_tag, 5), integer(make_tag("plyr"), {r.player})});
        EXPECT_EQ(trigger_map_action(soun), r.result) << r.version << " player " << r.player;
        EXPECT_EQ(get_recorded_sound_request_count(), r.plays ? 1 : 0) << r.version << " player " << r.player;
    }
}

} // namespace
} // namespace vesk

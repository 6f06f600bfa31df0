// formations_test.cpp: the ten formations place their slots to the world unit (lines, staggered rows, boxes, wedges,
// arcs, circles and the mob's scatter), a hostile definition is clamped and still ends, identifiers count on, and
// the 'form' kind loads, clamps and refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/formation_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "support/definition_fixtures.h"
#include "support/log_capture.h"
#include "units/commands.h"
#include "units/formation_definitions.h"
#include "units/formations.h"
#include "units/monster_commands.h"
#include "units/players.h"
#include "world/random.h"
#include "world/world.h"

namespace vesk {
namespace {

// Checks where the formation code puts units and which way they face, comparing exact integer
// slots with expected tables. The static build() runs build_formation into guarded buffers and
// returns slots in unit order, so a comparison fails on a wrong order as well as a wrong position.
// The first fixture fixes the gameplay version and option flags, which the geometry depends on,
// and gives them back afterwards. The second fixture adds an open tag system, and its load()
// writes a definition tag and reads it back through the map start. Definitions are kept per
// player, so tests that change one rely on the fixture starting a new map.
constexpr world_point2d CENTER = {10000, 20000};

// Where one unit stands and looks. Angles divide a full turn into 65536 steps, so 16384 is a
// quarter turn and 57344 an eighth of a turn below 0.
struct slot {
    int32_t x, y;
    angle facing;
    // Lets EXPECT_EQ compare whole vectors of slots, element by element and in order.
    bool operator==(const slot &) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison prints
// coordinates and facing instead of raw bytes.
void PrintTo(const slot &s, std::ostream *out)
{
    *out << "(" << s.x << ", " << s.y << " facing " << s.facing << ")";
}

// Slots given as offsets from CENTER.
std::vector<slot> around_center(std::vector<slot> offsets)
{
    // The vector was taken by value, so shifting it in place leaves the caller's table of offsets
    // as it was.
    for (slot &s : offsets) {
        s.x += CENTER.x;
        s.y += CENTER.y;
    }
    return offsets;
}

// Holds the version and option flags as globals to be put back, since the code under test reads
// them directly. A test may change either one, even inside a loop, and need not restore it.
class formations_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trigonometric tables are built once per process, with the world.
        if (cosine_table[0] != TRIG_MAGNITUDE) initialize_world();
        // The allocation outlasts a single test, so only the first test in the process makes it.
        if (!formations_are_allocated()) initialize_formations();
        // Both globals must be saved before the next lines overwrite them, or TearDown would
        // restore the test values instead of the earlier ones.
        saved_version = current_gameplay_version;
        saved_options = game_.option_flags;
        current_gameplay_version = GAMEPLAY_VERSION_180;
        game_.option_flags = 0;
        initialize_formations_for_new_map();
    }
    void TearDown() override
    {
        // A new map's defaults put back every player's entry a test changed.
        dispose_formations_from_old_map();
        // The calls run dispose, initialise, dispose: the middle one rewrites the players'
        // entries, and the last leaves no map open, so the next SetUp can begin one.
        initialize_formations_for_new_map();
        dispose_formations_from_old_map();
        current_gameplay_version = saved_version;
        game_.option_flags = saved_options;
    }
    static std::vector<slot> build(int16_t formation, int16_t count, angle facing = 0, int16_t player = NONE,
        world_point2d center = CENTER)
    {
        // One element more than asked for holds a marker, -1 for positions and 0xFFFF for facings.
        // With a count of 0 that marker is element 0, so the pointers stay valid and a single
        // stray write shows up.
        std::vector<world_point2d> destinations(size_t(count) + 1, world_point2d{-1, -1});
        std::vector<angle> facings(size_t(count) + 1, 0xFFFF);
        build_formation(player, formation, &center, destinations.data(), facings.data(), facing, count);
        // The slot past the count must stay untouched.
        EXPECT_EQ(destinations[size_t(count)].x, -1);
        EXPECT_EQ(facings[size_t(count)], 0xFFFF);
        std::vector<slot> slots;
        for (int16_t i = 0; i < count; ++i)
            slots.push_back({destinations[size_t(i)].x, destinations[size_t(i)].y, facings[size_t(i)]});
        // Holds exactly count slots, slot i being the one given to unit i.
        return slots;
    }
    int32_t saved_version = 0;
    uint32_t saved_options = 0;
};

// Facing 0 is +x: "behind" is -x and "left" is +y.
TEST_F(formations_test, rows_and_wedges_place_each_slot_as_the_default_spacing_gives)
{
    struct row {
        const char *what;
        int16_t formation, count;
        // Set in a single row, where it moves the staggered pair from -1024 and 0 to -512 and 512.
        uint32_t options;
        std::vector<slot> expected; // offsets from the centre
    };
    // Short and long lines space units 640 apart around the middle: four units stand at (i - 1.5)
    // * 640, which is -960, -320, 320 and 960, and the remaining two at -320 and 320, one row of
    // 640 behind. Staggered rows are 1024 apart and alternate 4 and 5 units, so 10 units split
    // into 4, 5 and 1. A staggered pair at -1024 and 0 stands behind the gaps of the front row,
    // while the centred pair at -512 and 512 stands straight behind two front units.
    const row rows[] = {
        {"short line of 6: a row of 4 and 2 behind", _formation_short_line, 6, 0,
            {{0, -960, 0}, {0, -320, 0}, {0, 320, 0}, {0, 960, 0}, {-640, -320, 0}, {-640, 320, 0}}},
        {"long line of 6: one row", _formation_long_line, 6, 0,
            {{0, -1600, 0}, {0, -960, 0}, {0, -320, 0}, {0, 320, 0}, {0, 960, 0}, {0, 1600, 0}}},
        {"loose line of 5", _formation_loose_line, 5, 0,
            {{0, -1536, 0}, {0, -512, 0}, {0, 512, 0}, {0, 1536, 0}, {-1024, 0, 0}}},
        {"staggered 5: one behind in the middle", _formation_staggered_line, 5, 0,
            {{0, -1536, 0}, {0, -512, 0}, {0, 512, 0}, {0, 1536, 0}, {-1024, 0, 0}}},
        {"staggered 6: the pair behind half a step left", _formation_staggered_line, 6, 0,
            {{0, -1536, 0}, {0, -512, 0}, {0, 512, 0}, {0, 1536, 0}, {-1024, -1024, 0}, {-1024, 0, 0}}},
        {"staggered 6, first game: the pair centred", _formation_staggered_line, 6, _game_option_uses_krv_flag,
            {{0, -1536, 0}, {0, -512, 0}, {0, 512, 0}, {0, 1536, 0}, {-1024, -512, 0}, {-1024, 512, 0}}},
        {"staggered 10: the odd row holds 5", _formation_staggered_line, 10, 0,
            {{0, -1536, 0}, {0, -512, 0}, {0, 512, 0}, {0, 1536, 0}, {-1024, -2048, 0}, {-1024, -1024, 0},
                {-1024, 0, 0}, {-1024, 1024, 0}, {-1024, 2048, 0}, {-2048, 0, 0}}},
        {"box of 10: rows of 4", _formation_box, 10, 0,
            {{0, -960, 0}, {0, -320, 0}, {0, 320, 0}, {0, 960, 0}, {-640, -960, 0}, {-640, -320, 0}, {-640, 320, 0},
                {-640, 960, 0}, {-1280, -320, 0}, {-1280, 320, 0}}},
        {"vanguard of 5: the point, then pairs back and out", _formation_vanguard, 5, 0,
            {{0, 0, 0}, {-512, 512, 0}, {-512, -512, 0}, {-1024, 1024, 0}, {-1024, -1024, 0}}},
        {"vanguard of 4: a front pair 256 apart each way", _formation_vanguard, 4, 0,
            {{0, 256, 0}, {0, -256, 0}, {-512, 768, 0}, {-512, -768, 0}}},
        {"circle of 4: radius 488, facing out", _formation_circle, 4, 0,
            {{488, 0, 0}, {0, 488, 16384}, {-488, 0, 32768}, {0, -488, 49152}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Set for each row, so the flag of one row does not carry over into the next.
        game_.option_flags = r.options;
        EXPECT_EQ(build(r.formation, r.count), around_center(r.expected));
    }
}

// A quarter turn faces +y: "behind" is -y and "left" is -x.
TEST_F(formations_test, the_wedge_was_pulled_along_y_alone_up_to_1720)
{
    struct row {
        int32_t version;
        std::vector<slot> expected;
    };
    // Both wedges have the same shape, 1024 deep. In the older one the slots lie 512 further along
    // +y, half that depth, so it reaches from 512 to -512 around the centre, while the newer one
    // has its point on the centre. The x offsets are equal.
    const row rows[] = {
        {GAMEPLAY_VERSION_172,
            {{0, 512, 16384}, {-512, 0, 16384}, {512, 0, 16384}, {-1024, -512, 16384}, {1024, -512, 16384}}},
        {GAMEPLAY_VERSION_180,
            {{0, 0, 16384}, {-512, -512, 16384}, {512, -512, 16384}, {-1024, -1024, 16384}, {1024, -1024, 16384}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        current_gameplay_version = r.version;
        EXPECT_EQ(build(_formation_vanguard, 5, 16384), around_center(r.expected));
    }
}

// An arc of a circle ahead: the middle unit on the centre, the others forward on both sides, all facing the
// circle's centre. Above 1300 the radius is D / (6 A) in integers, at 1300 D / (2 pi A) in extended precision.
TEST_F(formations_test, encirclements_curve_forward_with_the_radius_of_their_rules)
{
    struct row {
        const char *what;
        int16_t formation, count;
        int32_t version;
        std::vector<slot> expected; // absolute
    };
    // Neighbours are 768 apart along the arc and the deep arc is a third of a turn. Eight units
    // give D = 7 * 768 = 5376: above 1300 the radius is 5376 / 2 = 2688, at 1300 it is 5376 /
    // 2.0944 = 2566. Two units give 768 / 2 = 384, below the minimum of 1536. Raising the radius
    // fourfold cuts the arc to a quarter, 21845 / 4 = 5461, which is why the two facings are only
    // 5461 apart. Slots run from the +y end to the -y end.
    const row rows[] = {
        {"deep 2: radius 384 raised to 1536", _formation_deep_encirclement, 2, GAMEPLAY_VERSION_180,
            {{10054, 20401, 62806}, {10054, 19600, 2731}}},
        {"deep 5 above 1300: radius 1536, arc 21845", _formation_deep_encirclement, 5, GAMEPLAY_VERSION_180,
            {{10771, 21332, 54614}, {10205, 20766, 60075}, {10000, 20000, 0}, {10205, 19235, 5461},
                {10771, 18669, 10923}}},
        {"deep 8 above 1300: radius 2688", _formation_deep_encirclement, 8, GAMEPLAY_VERSION_180,
            {{11349, 22331, 54614}, {10719, 21830, 57734}, {10266, 21165, 60855}, {10030, 20395, 63976},
                {10030, 19606, 1560}, {10266, 18836, 4681}, {10719, 18171, 7802}, {11349, 17670, 10923}}},
        {"deep 8 at 1300: radius 2566, arc 21852", _formation_deep_encirclement, 8, GAMEPLAY_VERSION_130,
            {{11288, 22225, 54610}, {10686, 21747, 57731}, {10254, 21112, 60853}, {10028, 20377, 63975},
                {10028, 19624, 1560}, {10254, 18889, 4682}, {10686, 18254, 7804}, {11288, 17776, 10926}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        current_gameplay_version = r.version;
        // The expected slots are absolute here, so they do not go through around_center.
        EXPECT_EQ(build(r.formation, r.count), r.expected);
    }
    // The shallow arc of 5 spans a quarter turn where the deep one spans a third.
    current_gameplay_version = GAMEPLAY_VERSION_180;
    // A quarter turn is 16384, so the ends face 8192 to either side of the formation's facing. The
    // first unit stands at the +y end and turns back towards the middle, hence 65536 - 8192 =
    // 57344. With five units, index 2 is the middle one.
    std::vector<slot> shallow = build(_formation_shallow_encirclement, 5);
    EXPECT_EQ(shallow[2], (slot{CENTER.x, CENTER.y, 0}));
    EXPECT_EQ(shallow.front().facing, angle(65536 - 8192));
    EXPECT_EQ(shallow.back().facing, 8192);
}

TEST_F(formations_test, one_unit_stands_on_the_centre_and_none_writes_nothing)
{
    for (int16_t formation = 0; formation < MAXIMUM_NUMBER_OF_FORMATIONS; ++formation) {
        SCOPED_TRACE(formation);
        // The facing 12345 must come back unchanged, also from the circle and the arcs, which
        // otherwise turn their units.
        EXPECT_EQ(build(formation, 1, 12345), (std::vector<slot>{{CENTER.x, CENTER.y, 12345}}));
        // That nothing was written is checked inside build(), whose marker is then the first
        // element.
        EXPECT_TRUE(build(formation, 0).empty());
    }
}

// Installed as the draw hook, so even one draw from the shared generator fails the test, whatever
// slots come out. The mob has to take its scatter from its own seed.
void refuse_draw()
{
    ADD_FAILURE() << "the mob drew the synchronised generator";
}

TEST_F(formations_test, the_mob_scatters_alike_for_a_centre_and_otherwise_for_another)
{
    // The hook stays until it is replaced, so it is cleared right after the build and cannot fail
    // draws made elsewhere.
    set_vesk_random_draw_hook(refuse_draw);
    const world_point2d first = {1000, 2000};
    std::vector<slot> mob = build(_formation_mob, 6, 300, NONE, first);
    set_vesk_random_draw_hook(nullptr);
    // Side 768 times (isqrt(6) + 2), seeded by 1000 ^ 2000.
    EXPECT_EQ(mob,
        (std::vector<slot>{{1000, 2000, 300}, {2409, 1212, 300}, {1859, 2254, 300}, {45, 1200, 300}, {-345, 3298, 300},
            {2165, 3160, 300}}));
    // The same centre gives the same seed, so a second build must repeat the scatter exactly.
    EXPECT_EQ(build(_formation_mob, 6, 300, NONE, first), mob);
    // Moving x by 4096 changes the seed from 1000 ^ 2000 = 1080 to 5096 ^ 2000 = 5176. The side
    // for 6 units stays 768 * (2 + 2) = 3072, so offsets reach at most 1536 either way.
    std::vector<slot> elsewhere = build(_formation_mob, 6, 300, NONE, {1000 + 4096, 2000});
    // Taking the shift out again leaves only the scatter to compare. The first unit stands on the
    // centre under either seed, and the others must differ somewhere.
    for (slot &s : elsewhere) s.x -= 4096;
    EXPECT_EQ(elsewhere[0], mob[0]);
    EXPECT_NE(elsewhere, mob);
}

TEST_F(formations_test, an_index_outside_the_table_builds_the_short_line)
{
    // The nearest invalid index on either side of the table. Building logs the assertion and goes
    // on with the short line, while valid_formation_index only answers false.
    for (int16_t formation : {int16_t(-1), int16_t(MAXIMUM_NUMBER_OF_FORMATIONS)}) {
        SCOPED_TRACE(formation);
        test::log_capture log;
        EXPECT_EQ(build(formation, 6), build(_formation_short_line, 6));
        EXPECT_TRUE(log.contains("assert: formation_index>=0 && formation_index<MAXIMUM_NUMBER_OF_FORMATIONS"))
            << log.text();
        EXPECT_FALSE(valid_formation_index(formation));
    }
    EXPECT_TRUE(valid_formation_index(_formation_circle));
}

TEST_F(formations_test, lines_that_fit_one_row_and_encirclements_fill_from_the_centre)
{
    struct row {
        int16_t formation, count;
        bool line;
    };
    // Counts lie on both sides of the default row limits, 4 for the short line and 8 for the long
    // one. Encirclements count as a line even with 40 units, having no rows to fill, whereas the
    // box and the staggered line do not, even when two units would fit in one row. An index past
    // the table is no line either.
    const row rows[] = {
        {_formation_short_line, 4, true},
        {_formation_short_line, 5, false},
        {_formation_long_line, 8, true},
        {_formation_long_line, 9, false},
        {_formation_loose_line, 4, true},
        {_formation_staggered_line, 5, false},
        {_formation_box, 2, false},
        {_formation_mob, 2, false},
        {_formation_shallow_encirclement, 40, true},
        {_formation_deep_encirclement, 40, true},
        {_formation_vanguard, 2, false},
        {_formation_circle, 2, false},
        {MAXIMUM_NUMBER_OF_FORMATIONS, 2, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.formation);
        EXPECT_EQ(formation_is_line(NONE, r.formation, r.count), r.line);
    }
    // A player's own definition decides the row.
    formation_definition wide = *get_default_formation_definition();
    // Changes a local copy. The shared default stays at 4 units a row, which the check for player
    // 1 below depends on.
    wide.maximum_units_per_short_line_row = 6;
    set_formation_definition_for_player(2, &wide);
    EXPECT_TRUE(formation_is_line(2, _formation_short_line, 6));
    EXPECT_FALSE(formation_is_line(1, _formation_short_line, 6));
    // With six units a row the short line has no second row, and as both lines space units 640
    // apart, the two come out identical.
    EXPECT_EQ(build(_formation_short_line, 6, 0, 2), build(_formation_long_line, 6));
}

// Values that would divide by zero or never finish a row.
std::vector<formation_definition> hostile_definitions()
{
    formation_definition zero = {};
    formation_definition negative = {};
    // Walks the record as an array of 16-bit values starting at its first field, so the counted
    // fields must stay contiguous and of that type.
    int16_t *fields = &negative.maximum_units_per_short_line_row;
    // Gives -1, -2, -3 and so on, so a negative value sits in each counted field.
    for (int i = 0; i < FORMATION_DEFINITION_FIELD_COUNT; ++i) fields[i] = int16_t(-1 - i);
    formation_definition extreme = {};
    fields = &extreme.maximum_units_per_short_line_row;
    // Even fields get the lowest 16-bit value and odd ones the highest, which puts huge and
    // negative values side by side in one record.
    for (int i = 0; i < FORMATION_DEFINITION_FIELD_COUNT; ++i) fields[i] = int16_t(i & 1 ? 32767 : -32768);
    // The order matters: the clamping test takes element 0 as the zero definition.
    return {zero, negative, extreme};
}

TEST_F(formations_test, a_hostile_definition_is_clamped_and_every_formation_ends)
{
    for (const formation_definition &hostile : hostile_definitions()) {
        set_formation_definition_for_player(0, &hostile);
        const formation_definition *kept = get_formation_definition_for_player(0);
        // The clamped fields are the row sizes, the minimum radius and the arc lengths. A row size
        // of 0 would never use up the units, and an arc length of 0 would be a zero divisor in the
        // radius rule.
        EXPECT_GE(kept->maximum_units_per_short_line_row, 1);
        EXPECT_GE(kept->maximum_units_per_long_line_row, 1);
        EXPECT_GE(kept->maximum_units_per_loose_line_row, 1);
        EXPECT_GE(kept->maximum_units_per_staggered_line_row, 1);
        EXPECT_GE(kept->minimum_encirclement_radius, 1);
        EXPECT_GE(kept->shallow_encirclement_arc_length, 1);
        EXPECT_GE(kept->deep_encirclement_arc_length, 1);
        // What the clamp leaves alone stays as sent.
        EXPECT_EQ(kept->box_unit_separation, hostile.box_unit_separation);
        // The two versions work out the encirclement radius by different arithmetic, so both have
        // to survive the extreme values.
        for (int32_t version : {GAMEPLAY_VERSION_130, GAMEPLAY_VERSION_180}) {
            current_gameplay_version = version;
            for (int16_t formation = 0; formation < MAXIMUM_NUMBER_OF_FORMATIONS; ++formation) {
                // The size always matches, because build() fills it from the count. What counts is
                // that each call returns and leaves the marker untouched.
                for (int16_t count : {2, 30, 126}) EXPECT_EQ(build(formation, count, 777, 0).size(), size_t(count));
            }
        }
    }
    // Zero rows of one: the short line of 3 is a column.
    set_formation_definition_for_player(0, &hostile_definitions()[0]);
    // The row size 0 was raised to 1, but the spacing of 0 was kept, so the third unit, alone in
    // the third row, lands on the centre.
    EXPECT_EQ(build(_formation_short_line, 3, 0, 0).back(), (slot{CENTER.x, CENTER.y, 0}));
}

TEST_F(formations_test, a_player_outside_the_table_changes_nothing_and_builds_with_the_default)
{
    test::log_capture log;
    formation_definition wide = *get_default_formation_definition();
    wide.maximum_units_per_short_line_row = 6;
    // Neither index belongs to a player, so these calls must not store the six-unit row in any
    // entry. The loop at the end reads the 16 entries to prove it.
    set_formation_definition_for_player(NONE, &wide);
    set_formation_definition_for_player(MAXIMUM_PLAYERS_PER_MAP, &wide);
    // The default has rows of 4, so a leaked wide definition would show here as one row of 6.
    EXPECT_EQ(build(_formation_short_line, 6, 0, MAXIMUM_PLAYERS_PER_MAP), build(_formation_short_line, 6));
    EXPECT_TRUE(log.contains("no formation definition for player #16")) << log.text();
    for (int16_t player = 0; player < MAXIMUM_PLAYERS_PER_MAP; ++player) {
        EXPECT_EQ(get_formation_definition_for_player(player)->maximum_units_per_short_line_row, 4);
    }
}

TEST_F(formations_test, a_new_map_gives_every_player_the_built_in_definition_again)
{
    formation_definition wide = *get_default_formation_definition();
    wide.maximum_units_per_short_line_row = 6;
    // Player 3 now differs from the default, so the value 4 read after the new map can only come
    // from the reset.
    set_formation_definition_for_player(3, &wide);
    dispose_formations_from_old_map();
    initialize_formations_for_new_map();
    EXPECT_EQ(get_formation_definition_for_player(3)->maximum_units_per_short_line_row, 4);
}

TEST_F(formations_test, identifiers_count_on_and_wrap_from_32767_to_0)
{
    // The counter is shared by the whole process, so the first value depends on what ran earlier
    // and the next one is worked out from it, including the step from 32767 to 0.
    int16_t first = get_formation_identifier();
    EXPECT_EQ(get_formation_identifier(), int16_t(first == 32767 ? 0 : first + 1));
    // A new map does not reset the counter.
    dispose_formations_from_old_map();
    initialize_formations_for_new_map();
    int16_t next = get_formation_identifier();
    EXPECT_NE(next, 0);
    // There are 32768 identifiers, 0 to 32767, so this many calls reach the last one from any
    // start, and a counter that skips it ends the loop instead of hanging the test.
    int32_t calls = 0;
    while (next != 32767 && calls++ < 32768) next = get_formation_identifier();
    // Fatal, because the two checks after it mean nothing unless the counter stands at its last
    // value.
    ASSERT_EQ(next, 32767);
    EXPECT_EQ(get_formation_identifier(), 0);
    EXPECT_EQ(get_formation_identifier(), 1);
}

// ---- the 'form' kind

class formation_definitions_test : public formations_test {
protected:
    void SetUp() override
    {
        // The base goes first, so formations exist before any definition is loaded. If the tag
        // system did not open, the fatal assertion ends SetUp and GoogleTest skips the test body.
        formations_test::SetUp();
        ASSERT_TRUE(tags.opened());
        initialize_formation_definitions();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the loaded definition goes before the formations it
        // serves.
        dispose_formation_definitions_from_old_map();
        formations_test::TearDown();
    }
    // The map's definition after loading a 'form' tag of that data and version, or null.
    static const formation_definition *load(const std::vector<byte> &data, int16_t version)
    {
        // A local tag's subgroup comes from its name, so "info" must yield
        // DEFAULT_FORMATION_DEFINITION, the identifier the next line asks for.
        EXPECT_EQ(test::write_local_tag(FORMATION_DEFINITION_GROUP_TAG, "info", version,
                      std::string(data.begin(), data.end())),
            DEFAULT_FORMATION_DEFINITION);
        // Loading happens as part of the map start. A tag that is refused leaves nothing loaded,
        // and the caller then gets null.
        initialize_formation_definitions_for_new_map(DEFAULT_FORMATION_DEFINITION);
        return get_loaded_formation_definition();
    }
    // A member is constructed before SetUp runs and destroyed after TearDown, so the tag system is
    // there for the fixture's whole working life.
    test::open_tag_system tags;
};

TEST_F(formation_definitions_test, a_written_definition_loads_field_for_field)
{
    formation_definition written = {};
    int16_t *fields = &written.maximum_units_per_short_line_row;
    // Gives 0x4102, 0x4204 and so on: no two neighbours are alike and the two bytes of a value
    // differ, so a swapped field or a missed byte swap shows up. The values are also large enough
    // for the clamp to leave them alone.
    for (int i = 0; i < FORMATION_DEFINITION_FIELD_COUNT; ++i) fields[i] = int16_t(0x0102 * (i + 1) + 0x4000);
    // The unused bytes are filled as well, because the final memcmp covers the whole record and
    // they have to survive the round trip.
    written.unused[0] = 0xAB;
    written.unused[1] = 0xCD;
    content_tag stored = make_formation_definition_tag(DEFAULT_FORMATION_DEFINITION, "info", written);
    // Fatal, so the byte checks below cannot read past a short buffer.
    ASSERT_EQ(stored.data.size(), size_t(FORMATION_DEFINITION_SIZE));
    EXPECT_EQ(stored.data[0], 0x41); // big-endian: 0x0102 + 0x4000
    EXPECT_EQ(stored.data[1], 0x02);
    const formation_definition *loaded = load(stored.data, FORMATION_DEFINITION_VERSION);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(memcmp(loaded, &written, sizeof(written)), 0);
}

TEST_F(formation_definitions_test, a_definition_from_the_tag_is_clamped_on_arrival)
{
    const formation_definition *loaded = load(std::vector<byte>(FORMATION_DEFINITION_SIZE, 0),
        FORMATION_DEFINITION_VERSION);
    ASSERT_NE(loaded, nullptr);
    // Row size, arc length and radius are raised from 0 to 1 while loading, and the separation,
    // which the clamp does not touch, stays 0.
    EXPECT_EQ(loaded->maximum_units_per_staggered_line_row, 1);
    EXPECT_EQ(loaded->deep_encirclement_arc_length, 1);
    EXPECT_EQ(loaded->minimum_encirclement_radius, 1);
    EXPECT_EQ(loaded->box_unit_separation, 0);
}

// Each machine broadcasts its map's definition on the first tick; the command, run as that player's, gives every
// machine that player's definition. Without a loaded one the built-in default goes out.
TEST_F(formation_definitions_test, the_broadcast_gives_the_sender_the_definition_of_its_own_machine)
{
    // The fixture does not set up commands, so this test opens the command queue itself and closes
    // it at the end.
    initialize_commands();
    dispose_commands_from_old_map();
    initialize_commands_for_new_map();
    formation_definition written = *get_default_formation_definition();
    written.box_unit_separation = 1000;
    written.deep_encirclement_arc_length = 0; // clamped where it arrives too
    ASSERT_NE(load(make_formation_definition_tag(DEFAULT_FORMATION_DEFINITION, "info", written).data,
                  FORMATION_DEFINITION_VERSION),
        nullptr);
    // The loaded case must come first, since the second pass disposes of the definition. That pass
    // also has to overwrite the 1000 that the first left in player 1's entry, which proves that
    // the default is really sent.
    for (bool loaded : {true, false}) {
        if (!loaded) dispose_formation_definitions_from_old_map();
        broadcast_formation_definition();
        command_header *command = dequeue_outgoing_command();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->verb, _command_sync_formation);
        EXPECT_EQ(command->size, 48);
        // Stands in for the sender's identity: the command is executed as player 1's, so only
        // entry 1 may change.
        command->player_index = 1;
        execute_sync_formation_command(command);
        EXPECT_EQ(dequeue_outgoing_command(), nullptr) << "one command a broadcast";
        const formation_definition *entry = get_formation_definition_for_player(1);
        EXPECT_EQ(entry->box_unit_separation, loaded ? 1000 : get_default_formation_definition()->box_unit_separation);
        // The 0 set above arrives as 1 in the loaded pass, while the default's own arc length
        // arrives unchanged in the other.
        EXPECT_EQ(entry->deep_encirclement_arc_length,
            loaded ? 1 : get_default_formation_definition()->deep_encirclement_arc_length);
        EXPECT_EQ(get_formation_definition_for_player(0)->box_unit_separation,
            get_default_formation_definition()->box_unit_separation)
            << "another player's entry is untouched";
    }
    dispose_commands_from_old_map();
}

TEST_F(formation_definitions_test, a_tag_of_another_version_or_too_short_leaves_the_kind_empty)
{
    struct row {
        const char *what;
        size_t size;
        int16_t version;
        const char *line;
    };
    // The current version is 1, so 2 is refused as too new and 0 as too old. The last row has the
    // right version but lacks one byte of the record.
    const row rows[] = {
        {"newer", FORMATION_DEFINITION_SIZE, FORMATION_DEFINITION_VERSION + 1, "is too new (#2>#1)"},
        {"older, with nothing to convert it", FORMATION_DEFINITION_SIZE, 0, "is too old (#0<#1)"},
        {"short of the record", FORMATION_DEFINITION_SIZE - 1, FORMATION_DEFINITION_VERSION,
            "couldn't read formations definition"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh capture for each row, so a message from an earlier row cannot satisfy this one.
        test::log_capture log;
        content_tag stored = make_formation_definition_tag(DEFAULT_FORMATION_DEFINITION, "info",
            *get_default_formation_definition());
        stored.data.resize(r.size);
        EXPECT_EQ(load(stored.data, r.version), nullptr);
        EXPECT_TRUE(log.contains(r.line)) << log.text();
        // Disposing of the kind and resetting the error state lets the next row start as if
        // nothing had failed.
        dispose_formation_definitions_from_old_map();
        reset_error_state();
    }
}

TEST_F(formation_definitions_test, the_demo_names_the_ten_formations)
{
    // Formation names come from string definitions, which the fixture does not start. They must be
    // ready before the map is begun again below.
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    std::vector<content_tag> demo = demo_formation_tags();
    ASSERT_EQ(demo.size(), 2u);
    for (const content_tag &t : demo) {
        // A local tag takes its subgroup from its name.
        ASSERT_EQ(test::write_local_tag(t.group_tag, tag_to_string(t.subgroup_tag), t.version,
                      std::string(t.data.begin(), t.data.end())),
            t.subgroup_tag);
    }
    dispose_formations_from_old_map();
    // The fixture began its map before the demo tags were written, so a new one is begun here
    // before the names are read.
    initialize_formations_for_new_map();
    EXPECT_STREQ(get_formation_name(_formation_short_line), "Short Line");
    EXPECT_STREQ(get_formation_name(_formation_circle), "Circle");
    // An index past the table gives an empty string and not null, so callers can print it
    // directly.
    EXPECT_STREQ(get_formation_name(MAXIMUM_NUMBER_OF_FORMATIONS), "");
    // The first demo tag is the definition, and its data must equal the built-in default byte for
    // byte.
    const formation_definition *loaded = load(demo[0].data, demo[0].version);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(memcmp(loaded, get_default_formation_definition(), FORMATION_DEFINITION_SIZE), 0);
    dispose_string_definitions_from_old_map();
}

} // namespace
} // namespace vesk

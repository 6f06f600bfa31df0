// markers_test.cpp: markers and their palette: numbering at load, scans and look-ups, the incomplete-palette warning,
// the scoring test and byte swapping both ways.

#include <gtest/gtest.h>

#include <cstring>

#include "shell/vesk.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

using test::mesh_fixture;

// Supplies the small map that most of these tests write to disk, load and question: three palette
// entries and five markers of two types, mixed so that numbering and counting per type differ from
// the order of the list. The tests then read the loaded markers through look-ups, scans, the
// scoring test and the sort before saving. Byte swapping is tested on records built in place,
// without a map. The current game and the warnings already given are global state, so the tests
// that touch them save or clear them first.
content_map map_with_markers()
{
    content_map map = test::flat_map(1, 1);
    map.palette.push_back(content_palette_entry(_marker_team, tag(NONE)));
    // This entry is at 1 in the whole palette but 0 among the scenery, and the rock after it is at
    // 2 and 1. The flag bits 9 and 14 are what the scoring test tells the two apart by.
    map.palette.push_back(content_palette_entry(_marker_scenery, make_tag("tree"), NONE, 1u << 9));
    map.palette.push_back(content_palette_entry(_marker_scenery, make_tag("rock"), NONE, 1u << 14));
    int16_t types[] = {_marker_scenery, _marker_team, _marker_scenery, _marker_scenery, _marker_team};
    int32_t x = 100;
    for (int16_t type : types) map.markers.push_back(content_marker(type, 0, {x += 512, 700, 0}));
    map.markers[3].identifier = 1000; // stored: kept, though the numbering gives 1000 again
    return map;
}

TEST_F(mesh_fixture, markers_are_numbered_from_1000_per_type_in_list_order)
{
    ASSERT_TRUE(write_map(map_with_markers()));
    ASSERT_TRUE(load());
    std::vector<int> identifiers;
    for (int32_t i = 0; i < 5; ++i) identifiers.push_back(get_marker_by_index(i)->identifier);
    // Each type counts for itself: the scenery at 0 and 2 gets 1000 and 1001, the teams at 1 and 4
    // get the same two numbers, and the marker at 3 keeps its stored 1000. An identifier is
    // therefore looked up together with a type.
    EXPECT_EQ(identifiers, (std::vector<int>{1000, 1000, 1001, 1000, 1001}));
    EXPECT_EQ(count_markers(_marker_scenery), 3);
    EXPECT_EQ(count_markers(_marker_team), 2);
    // NONE as the type counts the markers of every type.
    EXPECT_EQ(count_markers(NONE), 5);
    EXPECT_EQ(count_marker_palette_entries(_marker_scenery), 2);
    EXPECT_EQ(get_marker_palette_entry(_marker_scenery, 1)->tag, make_tag("rock"));
    EXPECT_EQ(get_marker_by_identifier(_marker_team, 1001), get_marker_by_index(4));
    EXPECT_EQ(get_marker_by_index(5), nullptr);
    EXPECT_EQ(get_marker_index(get_marker_by_index(2)), 2);
    EXPECT_EQ(get_marker_index(get_marker_by_index(0) - 1), NONE);

    scan_marker_palette_state palette;
    new_scan_marker_palette_state(&palette, _marker_scenery, make_tag("rock"));
    ASSERT_NE(scan_marker_palette(&palette), nullptr);
    EXPECT_EQ(palette.result_palette_index, 2);
    EXPECT_EQ(palette.typed_index, 1); // its place among the scenery entries
    // A scan continues from its state, so a second call looks past the rock, finds nothing more
    // and sets the result index back to NONE.
    EXPECT_EQ(scan_marker_palette(&palette), nullptr);
    EXPECT_EQ(palette.result_palette_index, NONE);
}

TEST_F(mesh_fixture, an_incomplete_palette_is_reported_once_per_type)
{
    ASSERT_TRUE(write_map(map_with_markers()));
    ASSERT_TRUE(load());
    forget_incomplete_palette_warnings(); // given once a program; an earlier test may have had them
    test::log_capture log;
    // The palette has no model entries, so both indexes fail, but only the first failure is
    // reported: the text names #0 and the request for 3 adds nothing. The projectile type then
    // gets a warning of its own.
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 0), nullptr);
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 3), nullptr);
    EXPECT_EQ(get_marker_palette_entry(_marker_projectile, 2), nullptr);
    std::string text = log.text();
    // Counts occurrences by searching again one character after each hit.
    auto count = [&](const std::string &part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("***Warning****"), 2u) << text;
    EXPECT_EQ(count("Mesh has incomplete marker palette for type 'Model'..."), 1u) << text;
    EXPECT_EQ(count("Mesh has incomplete marker palette for type 'projectile'..."), 1u) << text;
    EXPECT_NE(text.find(" -> Marker palette index #0 for not in range [0,#0)!"), std::string::npos) << text;
    EXPECT_NE(text.find(" -> Marker palette index #2 for not in range [0,#0)!"), std::string::npos) << text;
}

TEST_F(mesh_fixture, the_scoring_test_takes_the_bit_of_the_game_scoring)
{
    ASSERT_TRUE(write_map(map_with_markers()));
    ASSERT_TRUE(load());
    const marker_palette_entry *bit9 = get_marker_palette_entry(_marker_scenery, 0);
    const marker_palette_entry *bit14 = get_marker_palette_entry(_marker_scenery, 1);
    game_data saved = game_;
    struct row {
        int32_t version;
        int16_t type, scoring;
        uint32_t options;
        bool bit9_takes_part, bit14_takes_part;
    };
    // A networked game takes an entry only if the entry has the bit for the game's scoring.
    // Scoring 14 is tested against bit 9, not bit 14, so the first two rows agree; scoring 7
    // matches neither entry. Local and demo games take every entry, and so does a co-operative
    // game in the 1805 rows.
    const row rows[] = {
        {1805, _game_type_networked, 14, 0, true, false},
        {1805, _game_type_networked, 9, 0, true, false},
        {1805, _game_type_networked, 7, 0, false, false},
        {1805, _game_type_networked, 7, _game_option_cooperative_flag, true, true},
        {1805, _game_type_local, 3, 0, true, true},
        {1700, _game_type_networked, 7, _game_option_cooperative_flag, false, false}, // co-operation counts after 1700
        {1700, _game_type_demo, 0, 0, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " type " << r.type << " scoring " << r.scoring);
        current_gameplay_version = r.version;
        game_.type = r.type;
        game_.scoring = r.scoring;
        game_.option_flags = r.options;
        EXPECT_EQ(palette_compatible_with_game_scoring(bit9), r.bit9_takes_part);
        EXPECT_EQ(palette_compatible_with_game_scoring(bit14), r.bit14_takes_part);
    }
    // Put back because the next test shares the same global game record.
    game_ = saved;
}

TEST(markers, records_swapped_out_and_in_keep_their_bytes)
{
    // This test has no fixture, so it prepares the world subsystems itself.
    test::initialize_world_subsystems_once();
    marker_data markers[3] = {content_marker(_marker_model, 2, {-5, 70000, 12}, 300),
        content_marker(_marker_sound_source, 1, {1, 2, 3}, 4), content_marker(_marker_scenery, 0, {9, 8, 7}, 6)};
    for (marker_data &marker : markers) {
        marker.flags = 0x12345678;
        // Ascending bytes 1, 2, 3 make any exchange visible; equal bytes would look the same
        // swapped or not.
        for (int i = 0; i < MARKER_USER_DATA_SIZE; ++i) marker.user_data[i] = byte(i + 1);
    }
    marker_data original[3];
    memcpy(original, markers, sizeof(markers));
    byte_swap_marker_list_out(markers, 3);
    EXPECT_NE(memcmp(original, markers, sizeof(markers)), 0);
    // Sound sources and models swap their first user word.
    EXPECT_EQ(markers[0].user_data[0], 2);
    // The scenery marker keeps 1 in front because its user data is not swapped, while the model's
    // first two bytes, 1 and 2, have changed places.
    EXPECT_EQ(markers[2].user_data[0], 1);
    byte_swap_marker_list(markers, 3);
    EXPECT_EQ(memcmp(original, markers, sizeof(markers)), 0);

    marker_palette_entry entry = content_palette_entry(_marker_monster, make_tag("unit"), 3, 0xA0B0C0D0);
    marker_palette_entry copy = entry;
    byte_swap_marker_palette(&entry, 1);
    EXPECT_NE(memcmp(&entry, &copy, sizeof(entry)), 0);
    // One function serves both directions for the palette: swapping twice restores the entry,
    // whereas markers have a separate function for going out, since the type decides how the user
    // data is swapped.
    byte_swap_marker_palette(&entry, 1);
    EXPECT_EQ(memcmp(&entry, &copy, sizeof(entry)), 0);
}

TEST_F(mesh_fixture, markers_are_placed_per_type_and_sorted_before_saving_by_type_descending)
{
    ASSERT_TRUE(write_map(map_with_markers()));
    ASSERT_TRUE(load());
    add_markers_to_new_map();
    // Placing markers leaves all five without data here, so NONE is a normal result for a marker
    // and not an error.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(get_marker_by_index(i)->data_index, NONE);
    EXPECT_EQ(create_data_from_marker(_marker_unused1, get_marker_by_index(0)), NONE);
    sort_markers_before_saving();
    std::vector<int> types;
    for (int32_t i = 0; i < 5; ++i) types.push_back(get_marker_by_index(i)->type);
    // Scenery is type 1 and team is type 0, so descending order puts the three scenery markers
    // before the two teams.
    EXPECT_EQ(types, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(marker_type_to_tag_group(_marker_model), make_tag("mode"));
    EXPECT_STREQ(marker_type_to_group_name(_marker_sound_source), "Sound Source");
}

} // namespace
} // namespace vesk

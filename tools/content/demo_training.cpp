// demo_training.cpp: the demo folder's training map.
//
// Each step is a "snif" action: when it runs it narrates what to do over the player's units and the watch waits for
// that input or order. Its success starts the next step; each error it reports repeats the step's reminder. The last
// success ends the game in victory. The enemy stands far off on the hilltop, so that nobody fights and the game does
// not end before the lessons do.

#include "content/demo_training.h"

#include <iterator>

#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/map_action_presentation_writer.h"
#include "content/map_action_unit_writer.h"
#include "content/mesh_writer.h"
#include "content/overhead_map_writer.h"
#include "content/string_list_writer.h"

namespace vesk {

namespace {

constexpr int16_t STEP_COUNT = int16_t(std::size(DEMO_TRAINING_STEPS));
// The script's actions, by identifier: the steps, their narrations and reminders, and the end.
constexpr int16_t FIRST_STEP = 1, FIRST_NARRATION = 11, FIRST_REMINDER = 21, FINISH = 31;

content_map_action_parameter identifiers(const char (&field)[5], std::initializer_list<int16_t> values)
{
    return content_short_parameter(make_tag(field), _parameter_action_identifier, values);
}

content_map_action named(content_map_action row, int16_t identifier, const char *name, uint32_t flags)
{
    row.identifier = identifier;
    row.flags = flags | _map_action_no_initial_delay_flag;
    row.deactivation_mode = _map_action_deactivates_on_trigger;
    row.parameters.insert(row.parameters.begin(), content_text_parameter(make_tag("name"), name));
    return row;
}

// The player's first three units numbered and the rest of the side taken off; the enemy moved to the hilltop.
void place_the_units(content_map *map)
{
    std::vector<int16_t> team_of_entry;
    for (const marker_palette_entry &entry : map->palette) {
        if (entry.type == _marker_monster) team_of_entry.push_back(entry.team_index);
    }
    const int32_t width = content_map_width(*map);
    std::vector<marker_data> kept;
    int16_t next = DEMO_TRAINING_FIRST_UNIT_IDENTIFIER, placed = 0;
    for (marker_data marker : map->markers) {
        const bool unit = marker.type == _marker_monster && marker.palette_index >= 0
            && marker.palette_index < int16_t(team_of_entry.size());
        const int16_t team = unit ? team_of_entry[size_t(marker.palette_index)] : int16_t(NONE);
        if (team == 0) {
            if (next >= DEMO_TRAINING_FIRST_UNIT_IDENTIFIER + DEMO_TRAINING_UNITS) continue;
            marker.identifier = next++;
            marker.flags &= ~uint32_t(_marker_respawns_flag);
        } else if (team == 1) {
            const int32_t x = DEMO_HILL_X + placed / 3, y = DEMO_HILL_Y - 1 + placed % 3;
            marker.location.position = {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2,
                world_distance(map->heights[size_t(y * width + x)])};
            placed += 1;
        }
        kept.push_back(marker);
    }
    map->markers = std::move(kept);
}

} // namespace

std::vector<content_map_action> demo_training_actions()
{
    std::vector<int16_t> units;
    for (int16_t k = 0; k < DEMO_TRAINING_UNITS; ++k) units.push_back(int16_t(DEMO_TRAINING_FIRST_UNIT_IDENTIFIER + k));
    std::vector<content_map_action> actions;
    for (int16_t step = 0; step < STEP_COUNT; ++step) {
        const int16_t next = step + 1 < STEP_COUNT ? int16_t(FIRST_STEP + step + 1) : FINISH;
        actions.push_back(
            named(content_sniffer_action(DEMO_TRAINING_STEPS[step],
                      {content_flag_parameter(make_tag("debg")), identifiers("trsi", {int16_t(FIRST_NARRATION + step)}),
                          identifiers("acos", {next}), identifiers("acer", {int16_t(FIRST_REMINDER + step)})}),
                int16_t(FIRST_STEP + step), "step", step == 0 ? uint32_t(_map_action_initially_active_flag) : 0u));
        actions.push_back(named(content_unit_indicators_action(units, DEMO_TRAINING_NARRATION_TAG, step),
            int16_t(FIRST_NARRATION + step), "narration", 0));
        actions.push_back(named(content_unit_indicators_action(units, DEMO_TRAINING_NARRATION_TAG, STEP_COUNT + step,
                                    {content_flag_parameter(make_tag("otsh"))}),
            int16_t(FIRST_REMINDER + step), "reminder", 0));
    }
    content_map_action finish;
    finish.tag = make_tag("endg");
    finish.parameters = {content_flag_parameter(make_tag("debg")), content_flag_parameter(make_tag("ligh"))};
    actions.push_back(named(finish, FINISH, "finish", 0));
    return actions;
}

std::vector<content_tag> demo_training_tags()
{
    content_map map = demo_map();
    map.header.map_description_string_list_tag = DEMO_TRAINING_DESCRIPTION_TAG;
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    // The demo valley's own picture serves, the ground being the same; closed at the start for the step that has the
    // player bring it up.
    map.header.overhead_map_collection_tag = DEMO_OVERHEAD_MAP_TAG;
    map.header.flags |= _mesh_leaves_overhead_map_closed_flag;
    place_the_units(&map);
    std::vector<content_tag> tags;
    if (!add_map_actions(&map, demo_training_actions())) return tags;
    tags.push_back(make_mesh_tag(DEMO_TRAINING_TAG, "00 training", map));
    tags.push_back(make_string_list_tag(DEMO_TRAINING_DESCRIPTION_TAG, "training description",
        {DEMO_TRAINING_NAME, "Learn the camera, the overhead map and your first orders."}));
    tags.push_back(make_string_list_tag(DEMO_TRAINING_NARRATION_TAG, "training narration",
        {"Zoom the camera in or out.", "Now orbit the camera around your men.", "Bring up the overhead map.",
            "Tell your men to stop.", "March them somewhere in a formation.", "Zoom: the camera, in or out.",
            "Orbit: turn the camera around them.", "The overhead map: bring it up.", "Stop: give them the order.",
            "A formation: march them in one."}));
    return tags;
}

} // namespace vesk

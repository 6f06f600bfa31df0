// demo_campaign.cpp: the demo folder's two-level campaign, on the demo valley.

#include "content/demo_campaign.h"

#include "content/anylogue_writer.h"
#include "content/demo_campaign_sounds.h"
#include "content/demo_content.h"
#include "content/map_action_writer.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"
#include "map_actions/map_actions.h"

namespace vesk {

namespace {

// Once, as soon as the delay has passed: a light victory for the player's team.
content_map_action victory_action()
{
    content_map_action action;
    action.identifier = 1;
    action.tag = make_tag("endg");
    // Active from the start, the action needs no other action to set it off.
    action.flags = _map_action_initially_active_flag | _map_action_only_initial_delay_flag;
    // Switches itself off once it has fired, so the victory is not declared again.
    action.deactivation_mode = _map_action_deactivates_on_trigger;
    action.trigger_time_lower_bound = DEMO_CAMPAIGN_VICTORY_TICK;
    action.parameters = {content_text_parameter(make_tag("name"), "win at once"),
        content_flag_parameter(make_tag("ligh"))};
    return action;
}

// Turns a copy of the demo valley into a campaign level by changing its header and adding the
// victory script. The result is that of adding the script; the header has been changed even when
// it is false.
bool campaign_level(content_map *map, int16_t level, tag next)
{
    map->header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    map->header.pregame_collection_tag = CAMPAIGN_PREGAME_COLLECTION_TAG;
    map->header.postgame_collection_tag = CAMPAIGN_POSTGAME_COLLECTION_TAG;
    map->header.storyline_string_tags[0] = CAMPAIGN_STORYLINE_TAG;
    map->header.picture_caption_string_list_tag = CAMPAIGN_CAPTIONS_TAG;
    map->header.win_ambient_sound_tag = CAMPAIGN_WIN_AMBIENT_TAG;
    map->header.loss_ambient_sound_tag = CAMPAIGN_LOSS_AMBIENT_TAG;
    // Levels count from 0 here, and these two tags must match the description lists written in
    // demo_campaign_tags.
    map->header.map_description_string_list_tag = make_tag(level == 0 ? "c1d0" : "c1d1");
    map->header.next_mesh_tags[0] = next;
    map->header.next_mesh_tags[1] = next; // a failed victory goes on to the same level
    // NONE as the next level also marks the end of the campaign, so only the second level gets
    // this flag.
    if (next == tag(NONE)) map->header.extra_flags |= _mesh_extra_is_last_level_of_scenario_flag;
    return add_map_actions(map, {victory_action()});
}

} // namespace

std::vector<content_tag> demo_campaign_tags()
{
    std::vector<content_tag> tags;
    // Each level needs a map of its own, since campaign_level changes the header in place.
    content_map first = demo_map(), second = demo_map();
    // Nothing has been added yet, so a failure in either level gives an empty list rather than
    // half a campaign.
    if (!campaign_level(&first, 0, DEMO_CAMPAIGN_SECOND_TAG) || !campaign_level(&second, 1, tag(NONE))) return tags;
    tags.push_back(make_mesh_tag(DEMO_CAMPAIGN_FIRST_TAG, DEMO_CAMPAIGN_FIRST_ENTRY_NAME, first));
    tags.push_back(make_mesh_tag(DEMO_CAMPAIGN_SECOND_TAG, DEMO_CAMPAIGN_SECOND_ENTRY_NAME, second));
    tags.push_back(make_string_list_tag(make_tag("c1d0"), "river farms description",
        {DEMO_CAMPAIGN_FIRST_NAME, "Hold the valley until the farms are safe."}));
    tags.push_back(make_string_list_tag(make_tag("c1d1"), "old fort description",
        {DEMO_CAMPAIGN_SECOND_NAME, "March north to the old fort."}));
    for (content_tag &content : campaign_story_tags()) tags.push_back(std::move(content));
    for (content_tag &content : anylogue_screen_tags()) tags.push_back(std::move(content));
    // These supply the win and loss ambients that both headers name. The returned list lives until
    // the loop ends, so its tags can be moved out instead of copied.
    for (content_tag &content : campaign_ambient_tags()) tags.push_back(std::move(content));
    return tags;
}

} // namespace vesk

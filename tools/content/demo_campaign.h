// demo_campaign.h: the demo folder's two-level campaign: each level opens with its prologue and ends, a second after
// it starts, in a victory and its epilogue; the second is the last, so its victory closes with the game epilogue.
#pragma once

#include <vector>

#include "content/content_writer.h"

namespace vesk {

inline constexpr tag DEMO_CAMPAIGN_FIRST_TAG = make_tag("c101");
inline constexpr tag DEMO_CAMPAIGN_SECOND_TAG = make_tag("c102");
inline constexpr char DEMO_CAMPAIGN_FIRST_ENTRY_NAME[] = "102 river farms";
inline constexpr char DEMO_CAMPAIGN_SECOND_ENTRY_NAME[] = "103 old fort";
inline constexpr char DEMO_CAMPAIGN_FIRST_NAME[] = "The River Farms";
inline constexpr char DEMO_CAMPAIGN_SECOND_NAME[] = "The Old Fort";
// The script's victory comes this many ticks into each level.
inline constexpr int32_t DEMO_CAMPAIGN_VICTORY_TICK = 30;

// The two maps, their descriptions and the story, pictures and screens they show.
std::vector<content_tag> demo_campaign_tags();

} // namespace vesk

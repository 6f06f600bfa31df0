// anylogue_writer.h: single text tags ('text'), and the prologue, epilogue and game epilogue screens: their layouts,
// the game epilogue's picture and story, and the pictures and texts of a two-level campaign.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// The campaign's tags: its pictures, story and lists, named for its first level.
inline constexpr tag CAMPAIGN_PREGAME_COLLECTION_TAG = make_tag("c1pr");
inline constexpr tag CAMPAIGN_POSTGAME_COLLECTION_TAG = make_tag("c1po");
inline constexpr tag CAMPAIGN_STORYLINE_TAG = make_tag("c1st");
inline constexpr tag CAMPAIGN_CAPTIONS_TAG = make_tag("c1ca");
inline constexpr tag CAMPAIGN_WIN_AMBIENT_TAG = make_tag("c1wi");
inline constexpr tag CAMPAIGN_LOSS_AMBIENT_TAG = make_tag("c1lo");
// The inset sequence's name: three pictures switching at 5, 15 and 30 seconds.
inline constexpr char CAMPAIGN_INSET_TIMES[] = "5,10,15";

// The text itself, terminated.
content_tag make_text_tag(tag subgroup_tag, const char *name, const std::string &text);

// 'prdi', 'epdi' and 'inge' layouts, 'inge' collection (sequence 0 the background, 1 the text colours) and 'epil'.
std::vector<content_tag> anylogue_screen_tags();
// The campaign's pregame collection (0 small map, 1 unused, 2 the insets, 3 header and text colours, 4 the big
// map), postgame collection (0 victory, 1 defeat, 2 report colours), storyline and captions.
std::vector<content_tag> campaign_story_tags();

} // namespace vesk

// demo_ambience.h: what the demo plays by itself: the pond's and the forest's loops with their random calls, the
// main menu's four pieces of music and the announcer's voices and lines.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"
#include "sound/game_sounds.h"

namespace vesk {

inline constexpr tag DEMO_POND_AMBIENT_SOUND_TAG = make_tag("85ap");
inline constexpr tag DEMO_FOREST_AMBIENT_SOUND_TAG = make_tag("85af");
inline constexpr tag DEMO_WIND_AMBIENT_SOUND_TAG = make_tag("85aw");
inline constexpr tag DEMO_POND_SOUND_TAG = make_tag("85s1");
inline constexpr tag DEMO_FROG_SOUND_TAG = make_tag("85s2");
inline constexpr tag DEMO_LEAVES_SOUND_TAG = make_tag("85s3");
inline constexpr tag DEMO_BIRD_SOUND_TAG = make_tag("85s4");
inline constexpr tag DEMO_WIND_SOUND_TAG = make_tag("85s5");

// Seconds each menu piece lasts.
inline constexpr double DEMO_MENU_MUSIC_SECONDS = 3.0;

// The sound sources by the pond and in the forest.
void add_demo_sound_sources(content_map *map);
// Their sounds and ambient definitions, the menu's music and the announcer's list of voices.
std::vector<content_tag> demo_ambience_tags();
// The announcer's lines, one per game sound ("ings").
std::vector<std::string> game_sound_strings();
content_tag make_game_sound_strings_tag();

} // namespace vesk

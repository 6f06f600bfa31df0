// demo_ambience.cpp: the demo's ambient sources, menu music and announcer, as sines through the project's encoder.

#include "content/demo_ambience.h"

#include "content/demo_content.h"
#include "content/sound_writer.h"
#include "content/string_list_writer.h"
#include "world/markers.h"

namespace vesk {

namespace {

// 64 samples a packet at 22050 Hz.
constexpr double PACKETS_PER_SECOND = 22050.0 / 64.0;

// Steady sounds: no variation of volume or pitch.
content_sound steady_sound(int16_t loudness, uint32_t flags, short_fixed volume, std::vector<double> frequencies,
    double seconds, int16_t channels = 1)
{
    // A stereo sound interleaves its channels packet by packet: an even count.
    const int32_t packets = int32_t(seconds * PACKETS_PER_SECOND) & (channels == 2 ? ~1 : ~0);
    // The cast drops the fraction and the mask then clears the lowest bit for stereo only: 0.25
    // seconds of mono give 86.1 and so 86 packets, while 3 seconds of stereo give 1033.6, cut to
    // 1033 and then to 1032.
    return sine_sound(loudness, flags, volume, frequencies, packets, {0, 256, 0, 14000.0}, channels);
}

// Joins a looping bed and an occasional call into one ambient definition. Both are named by tag
// only, so the caller must also write the sound definitions behind them; a call of NONE leaves the
// bed alone.
ambient_sound_definition demo_ambient(tag loop, tag call, int16_t inner, int16_t outer, uint32_t flags)
{
    // Works on a copy, so the shared default stays as it is and the fields not set below keep its
    // values.
    ambient_sound_definition ambient = *get_default_ambient_sound_definition();
    ambient.flags = flags;
    ambient.inner_radius = inner;
    ambient.outer_radius = outer;
    ambient.sound_tags[_ambient_sound_background_sound] = loop;
    ambient.sound_tags[_ambient_sound_random_sound] = call;
    ambient.period_lower_bound = 90;
    ambient.period_delta = 120;
    ambient.random_sound_radius = 2048;
    return ambient;
}

// The game sounds that have a voice; the others are NONE in the list and print their line alone.
constexpr int VOICED_GAME_SOUNDS[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 13, 19, 20, 21, 22, 26, 27};

// Packs four characters with the first in the highest byte, as "85v" and a letter counted from
// 'a'. Sound 0 gives "85va"; 26 and 27 run past 'z' to '{' and '|', which still makes distinct
// tags.
tag voice_tag(int n)
{
    return tag((uint32_t('8') << 24) | (uint32_t('5') << 16) | (uint32_t('v') << 8) | uint32_t('a' + n));
}

} // namespace

void add_demo_sound_sources(content_map *map)
{
    // A marker names its palette entry by its position among entries of its own type, so this
    // counts the sound sources already there. With two present, the pond becomes 2, the forest 3
    // and the wind 4. The count must come before the entries are added.
    int16_t first = 0;
    for (const marker_palette_entry &entry : map->palette) first += entry.type == _marker_sound_source;
    map->palette.push_back(content_palette_entry(_marker_sound_source, DEMO_POND_AMBIENT_SOUND_TAG));
    map->palette.push_back(content_palette_entry(_marker_sound_source, DEMO_FOREST_AMBIENT_SOUND_TAG));
    map->palette.push_back(content_palette_entry(_marker_sound_source, DEMO_WIND_AMBIENT_SOUND_TAG));
    // The markers take first, first + 1 and first + 2, so they must keep the order in which the
    // entries were added above.
    map->markers.push_back(
        content_marker(_marker_sound_source, first, {DEMO_POND_X * WORLD_ONE, DEMO_POND_Y * WORLD_ONE, 256}));
    map->markers.push_back(
        content_marker(_marker_sound_source, int16_t(first + 1), {9 * WORLD_ONE, 9 * WORLD_ONE, 256}));
    map->markers.push_back(
        content_marker(_marker_sound_source, int16_t(first + 2), {6 * WORLD_ONE, 12 * WORLD_ONE, 256}));
}

std::vector<content_tag> demo_ambience_tags()
{
    std::vector<content_tag> tags;
    // Given to the pond, leaves and wind, which serve as background sounds; the frog and the bird
    // are random calls and go without it.
    const uint32_t loop = _sound_is_ambient_background_loop_flag;
    tags.push_back(make_sound_definition_tag(DEMO_POND_SOUND_TAG, "demo pond",
        steady_sound(_sound_is_normal, loop, 240, {330.0, 349.0}, 1.0)));
    tags.push_back(make_sound_definition_tag(DEMO_FROG_SOUND_TAG, "demo frog",
        steady_sound(_sound_is_normal, 0, 160, {196.0, 220.0}, 0.25)));
    tags.push_back(make_sound_definition_tag(DEMO_LEAVES_SOUND_TAG, "demo leaves",
        steady_sound(_sound_is_quiet, loop, 160, {2600.0}, 1.0)));
    tags.push_back(make_sound_definition_tag(DEMO_BIRD_SOUND_TAG, "demo bird",
        steady_sound(_sound_is_normal, 0, 176, {3100.0, 3500.0, 2900.0}, 0.2)));
    tags.push_back(make_sound_definition_tag(DEMO_WIND_SOUND_TAG, "demo wind",
        steady_sound(_sound_is_quiet, loop, 96, {90.0}, 1.5)));
    tags.push_back(make_ambient_sound_tag(DEMO_POND_AMBIENT_SOUND_TAG, "demo pond",
        demo_ambient(DEMO_POND_SOUND_TAG, DEMO_FROG_SOUND_TAG, 4096, 16384, 0)));
    tags.push_back(make_ambient_sound_tag(DEMO_FOREST_AMBIENT_SOUND_TAG, "demo forest",
        demo_ambient(DEMO_LEAVES_SOUND_TAG, DEMO_BIRD_SOUND_TAG, 2048, 8192, 0)));
    // The wind over the wood is heard all round the listener, not from a place.
    tags.push_back(make_ambient_sound_tag(DEMO_WIND_AMBIENT_SOUND_TAG, "demo wind",
        demo_ambient(DEMO_WIND_SOUND_TAG, tag(NONE), 4096, 12288, _ambient_sound_has_no_position_flag)));

    // The menu's four pieces, each a stereo tone of its own.
    const tag pieces[] = {make_tag("mamm"), make_tag("mamn"), make_tag("mamo"), make_tag("mamp")};
    // Runs parallel to the tags above; a further piece needs an entry in both arrays and a higher
    // loop bound.
    const double keys[] = {262.0, 294.0, 330.0, 392.0};
    for (int i = 0; i < 4; i++) {
        tags.push_back(make_sound_definition_tag(pieces[i], "demo menu music",
            steady_sound(_sound_is_normal, 0, 224, {keys[i]}, DEMO_MENU_MUSIC_SECONDS, 2)));
    }

    // Indexed by game sound number, so the list needs a slot for each sound, voiced or not. Sound
    // 4, for instance, has no voice and stays NONE.
    std::vector<tag> voices(NUMBER_OF_GAME_SOUNDS, tag(NONE));
    for (int n : VOICED_GAME_SOUNDS) {
        voices[size_t(n)] = voice_tag(n);
        // The pitch rises with the number, from 500 for sound 0 to 1175 for sound 27, so that
        // voices can be told apart by ear.
        tags.push_back(make_sound_definition_tag(voice_tag(n), "demo announcer",
            steady_sound(_sound_is_narration, 0, 256, {500.0 + 25.0 * n}, 0.6)));
    }
    tags.push_back(make_sound_list_tag(GAME_SOUND_LIST_TAG, "announcer", voices));
    tags.push_back(make_game_sound_strings_tag());
    return tags;
}

std::vector<std::string> game_sound_strings()
{
    return {"Five minutes remaining.", "One minute remaining.", "Thirty seconds remaining.", "Victory is imminent.",
        "The game is ending.", "Sudden death.", "Game over.", "Casualty.", "Casualties.", "A player is eliminated.",
        "A team is eliminated.", "Flag captured.", "Flag contested.", "Flag lost.", "Ball captured.", "Ball contested.",
        "Ball lost.", "Narrator on.", "Narrator off.", "Units detached.", "New units received.", "Incoming message.",
        "Incoming whisper.", "Point won.", "Point lost.", "Game on!", "Alliance formed.", "Alliance broken."};
}

content_tag make_game_sound_strings_tag()
{
    return make_string_list_tag(GAME_SOUND_STRING_LIST_TAG, "announcer lines", game_sound_strings());
}

} // namespace vesk

// sound_vesk.h: the sounds the manager keeps going by itself: sound sources placed by markers, the two ambient
// channels, the stereo background and the main menu's music.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "sound/ambient_sound_definitions.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

inline constexpr int16_t MAXIMUM_SOUND_SOURCES_PER_MAP = 64;
inline constexpr int16_t MAXIMUM_RAW_AMBIENT_SOUNDS = 7;
inline constexpr int16_t MAXIMUM_STEREO_BACKGROUND_SOUNDS = 1;
// Sound sources farther than this along x or y from the listener are never reported.
inline constexpr world_distance MAXIMUM_AMBIENT_SOUND_RADIUS = 24576;

void initialize_sound_vesk();
void initialize_sound_vesk_for_new_map();
void dispose_sound_vesk_from_old_map();

// The sound-source marker type's palette entry and construction; a source is its marker's record index or NONE.
void new_sound_source_palette_entry(marker_palette_entry *entry);
int16_t new_sound_source(marker_data *marker);
// A fade of the source toward volume (0..256) over fade_period local ticks.
void adjust_ambient_sound_source_volume(int16_t sound_source_identifier, int16_t volume, int32_t fade_period);
// The position of the sound source's marker; (0, 0, 0) when no source has the identifier.
void get_ambient_sound_source_location(int16_t sound_source_identifier, world_point3d *location);

// The positional reporters of the ambient preference: the weather at the listener, then the sound sources, each
// while the count is at most 6. The fire reports before them, whatever the preference.
void report_ambient_sound_sources_proc(void *user_data, int16_t *count, report_ambient_sound_source_proc report);
// The weather's loop volume for its particle level (0 to 256): loud long before the storm is full.
short_fixed weather_ambient_volume(int16_t level);
using report_stereo_sound_source_proc = void (*)(void *user_data, int16_t ambient_sound_index, short_fixed volume);
void report_stereo_background_sound_sources_proc(void *user_data, int16_t *count,
    report_stereo_sound_source_proc report);

// Run by the manager's update: channel 7, then channels 5 and 6.
void update_stereo_background_sound();
void update_positional_ambient_sound_sources(int32_t ticks_elapsed);

// The epilogue's stereo background while the manager runs; every new map clears it.
void set_global_ambient_sound_index(int16_t ambient_sound_index);
void clear_global_ambient_sound_index();

// The main menu's music: started at every idle step of the menu, stopped when it closes.
void start_main_menu_music();
void stop_main_menu_music();

// Test seams.
// Every adjust_ambient_sound_source_volume call, oldest first, whatever became of it.
struct recorded_ambient_volume_request {
    int16_t source_identifier;
    int16_t volume;
    int32_t ticks;
};
int32_t get_recorded_ambient_volume_request_count();
const recorded_ambient_volume_request *get_recorded_ambient_volume_request(int32_t index);
void clear_recorded_ambient_volume_requests();
struct sound_source_view {
    int16_t identifier, type;
    short_fixed volume, fade_volume;
    int32_t fade_start_time;
    int16_t fade_period;
};
// False for a free or absent record.
bool get_sound_source_for_tests(int16_t index, sound_source_view *view);
// Forgets the row the menu music played last, as at program start.
void forget_last_menu_music_for_tests();

} // namespace vesk

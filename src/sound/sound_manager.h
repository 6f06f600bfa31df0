// sound_manager.h: the sound manager.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "sound/sound_definitions.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct world_point3d;

void initialize_sound_manager();
void update_sound_manager(int32_t ticks_elapsed);
void sound_mute(boolean mute);

void initialize_sound_manager_for_new_map();
void dispose_sound_manager_from_old_map();
void initialize_sound_mesh_parameters_for_new_map();
void continuous_volume_adjustment(boolean down, boolean up, boolean extreme);

void new_sound_source_palette_entry(marker_palette_entry *entry);
int16_t new_sound_source(marker_data *marker);
// The position of the sound source's marker; (0, 0, 0) when no source has the identifier.
void get_ambient_sound_source_location(int16_t sound_source_identifier, world_point3d *location);

struct world_location3d;
enum : uint16_t { _play_sound_cannot_be_media_obstructed_flag = 1 };
void play_sound_with_flags(int16_t sound_index, int16_t source_identifier, const world_location3d *source,
    short_fixed pitch, uint16_t flags);
void orphan_sounds(int16_t source_identifier);

// The positional ambient reporters, run at every update: the weather at the listener, then the fire's nearest
// burning cell, then the sound sources, each while the count is at most 6.
void report_ambient_sound_sources_proc(void *user_data, int16_t *count, report_ambient_sound_source_proc report);

// Test seams: compiled in for the tests, not used by the game.
// What play_sound_with_flags and orphan_sounds were asked, oldest first, until the sound manager plays them.
struct recorded_sound_request {
    int16_t sound_index;
    int16_t source_identifier;
    short_fixed pitch;
    uint16_t flags; // NONE in sound_index marks an orphaning of source_identifier
};
int32_t get_recorded_sound_request_count();
const recorded_sound_request *get_recorded_sound_request(int32_t index);
void clear_recorded_sound_requests();

// A script's fade of an ambient sound source toward a volume (256 full) over a number of game ticks.
void adjust_ambient_sound_source_volume(int16_t source_identifier, int16_t volume, int32_t ticks);
// What adjust_ambient_sound_source_volume was asked, oldest first, until ambient sounds play.
struct recorded_ambient_volume_request {
    int16_t source_identifier;
    int16_t volume;
    int32_t ticks;
};
int32_t get_recorded_ambient_volume_request_count();
const recorded_ambient_volume_request *get_recorded_ambient_volume_request(int32_t index);
void clear_recorded_ambient_volume_requests();

} // namespace vesk

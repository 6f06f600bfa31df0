// sound_manager.h: the sound manager: eight channels of a back end, chosen by loudness and volume, attenuated by
// distance and water, following their sources.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "sound/sound_definitions.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

inline constexpr int16_t NUMBER_OF_FOREGROUND_SOUND_CHANNELS = 5;
inline constexpr int16_t NUMBER_OF_AMBIENT_SOUND_CHANNELS = 2;
inline constexpr int16_t NUMBER_OF_STEREO_BACKGROUND_SOUND_CHANNELS = 1;
inline constexpr int16_t TOTAL_NUMBER_OF_SOUND_CHANNELS = NUMBER_OF_FOREGROUND_SOUND_CHANNELS
    + NUMBER_OF_AMBIENT_SOUND_CHANNELS + NUMBER_OF_STEREO_BACKGROUND_SOUND_CHANNELS;
inline constexpr int16_t STEREO_BACKGROUND_SOUND_CHANNEL = TOTAL_NUMBER_OF_SOUND_CHANNELS - 1;

inline constexpr short_fixed MINIMUM_SOUND_VOLUME = 0;
inline constexpr short_fixed MAXIMUM_SOUND_VOLUME = 256;
inline constexpr short_fixed MINIMUM_SOUND_PITCH = 1;
inline constexpr short_fixed MAXIMUM_SOUND_PITCH = 25600;
inline constexpr short_fixed ABORT_VOLUME_THRESHHOLD = 42;

enum : uint16_t {
    _play_sound_cannot_be_media_obstructed_flag = 1,
    _play_sound_static_source_flag = 2, // the sound stays where it started
    _play_sound_full_volume_flag = 4,   // the master volume is not applied
};

struct sound_variables {
    short_fixed original_volume; // drawn from the definition, before attenuation
    short_fixed volume;          // after attenuation; 0 is inaudible
    short_fixed left_volume, right_volume;
    short_fixed original_pitch;
    short_fixed pitch;
    int16_t loudness;
    uint16_t flags; // the play flags
    world_location3d location;
    boolean bHasSource;
};

enum : int32_t { _sound_channel_idle, _sound_channel_busy, _sound_channel_busy_and_full };

// A back end, in slot order.
struct platform_sound_impl {
    bool (*initialize)();
    bool (*initialize_channels)(uint16_t preference_flags);
    bool (*initialize_mesh_parameters)();
    void (*dispose_channels)();
    void (*dispose)();
    void (*update)(bool pre_update);
    int32_t (*channel_state)(int16_t channel);
    void (*channel_free)(int16_t channel);
    void (*channel_update)(int16_t channel, const sound_variables *variables, bool initialize);
    void (*channel_buffer)(int16_t channel, const sampled_sound_header *header, tag subgroup);
    void (*channel_3D)(int16_t channel, bool enabled);
};

void initialize_sound_manager();
void dispose_sound_manager();
void reboot_sound_manager();
void update_sound_manager(int32_t ticks_elapsed);
boolean get_sound_mute();
void sound_mute(boolean mute);

void initialize_sound_manager_for_new_map();
void dispose_sound_manager_from_old_map();
void initialize_sound_mesh_parameters_for_new_map();


// source null: an unpositioned sound. pitch is an 8.8 factor.
void play_sound_with_flags(int16_t sound_index, int16_t source_identifier, const world_location3d *source,
    short_fixed pitch, uint16_t flags);
void play_stereo_sound(int16_t sound_index);
void orphan_sounds(int16_t source_identifier);
void fade_out_sound();
void stop_sound(int16_t source_identifier, int16_t sound_index);
void stop_all_sounds();
// NONE asks whether any sound is audible.
boolean sound_is_playing(int16_t sound_index);
void update_sound_volume();
// Whether the manager is running with channels open for the map.
boolean sound_manager_is_open();
void toggle_3D_sound(boolean enabled);
boolean enable_3D_sound();


// Test seams: compiled in for the tests, not used by the game.
// The back end the manager starts next (null: the game's); the table must outlive its use.
void set_sound_back_end_for_tests(const platform_sound_impl *back_end);
struct sound_channel_view {
    int16_t sound_index;
    int16_t source_identifier;
    boolean follows_source;
    sound_variables variables; // as last applied, before the master volume
};
void get_sound_channel_for_tests(int16_t channel, sound_channel_view *view);
// The variables a new foreground sound from source would get, without playing it.
void new_sound_variables_for_tests(int16_t sound_index, const world_location3d *source, short_fixed pitch,
    uint16_t flags, sound_variables *variables);
// Every play_sound_with_flags and orphan_sounds call, oldest first, whatever the manager did with it.
struct recorded_sound_request {
    int16_t sound_index;
    int16_t source_identifier;
    short_fixed pitch;
    uint16_t flags; // NONE in sound_index marks an orphaning of source_identifier
};
int32_t get_recorded_sound_request_count();
const recorded_sound_request *get_recorded_sound_request(int32_t index);
void clear_recorded_sound_requests();


} // namespace vesk

// Sound sources, the ambient channels, the stereo background and the menu music.
#include "sound/sound_vesk.h"

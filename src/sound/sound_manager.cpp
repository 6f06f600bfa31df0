// sound_manager.cpp: the sound manager.

#include "sound/sound_manager.h"

#include "foundation/errors.h"
#include "game/upcalls.h"
#include "sound/sound_definitions.h"
#include "world/fire.h"
#include "world/markers.h"
#include "world/particle_systems.h"

namespace vesk {

// Least version: no back end plays yet, so there is nothing to update or mute; only the sound definition kind is
// set up, the first time only, so that collections can resolve their sequences' sounds.
void initialize_sound_manager()
{
    if (!sound_definitions.definitions) initialize_definitions(&sound_definitions);
    if (!ambient_sound_definitions.definitions) initialize_definitions(&ambient_sound_definitions);
    // Without the buffer sounds are not decoded, and so stay silent.
    allocate_sound_decompression_buffer();
}

void update_sound_manager(int32_t)
{
}

void sound_mute(boolean)
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem but the sound definitions is built yet, so there is nothing else to set
// up, run or free.

void initialize_sound_manager_for_new_map()
{
    initialize_definitions_for_new_map(&sound_definitions);
    initialize_definitions_for_new_map(&ambient_sound_definitions);
}

void dispose_sound_manager_from_old_map()
{
    dispose_definitions_from_old_map(&ambient_sound_definitions);
    dispose_sound_definitions_from_old_map();
}

void initialize_sound_mesh_parameters_for_new_map()
{
}

void continuous_volume_adjustment(boolean /*down*/, boolean /*up*/, boolean /*extreme*/)
{
}

// Least version: ambient sounds are not built yet, so no palette entry resolves.
void new_sound_source_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: ambient sounds are not built yet, so a marker places no sound source.
int16_t new_sound_source(marker_data * /*marker*/)
{
    return NONE;
}

// Least version: sound sources are not placed yet, so a source's location is its marker's, as the placed source will
// report it; the origin for an identifier that names no marker.
void get_ambient_sound_source_location(int16_t sound_source_identifier, world_point3d *location)
{
    const marker_data *marker = get_marker_by_identifier(_marker_sound_source, sound_source_identifier);
    *location = marker ? marker->location.position : world_point3d{0, 0, 0};
}


namespace {
inline constexpr int32_t MAXIMUM_RECORDED_SOUND_REQUESTS = 256;
struct sound_request_globals {
    recorded_sound_request requests[MAXIMUM_RECORDED_SOUND_REQUESTS];
    int32_t count;
};
sound_request_globals sound_requests;

void record_sound_request(const recorded_sound_request &request)
{
    if (sound_requests.count < MAXIMUM_RECORDED_SOUND_REQUESTS)
        sound_requests.requests[sound_requests.count++] = request;
}
} // namespace

// Least version: no channel plays before the sound manager is built, so the request is only recorded.
void play_sound_with_flags(int16_t sound_index, int16_t source_identifier, const world_location3d *, short_fixed pitch,
    uint16_t flags)
{
    if (sound_index == NONE) return;
    record_sound_request({sound_index, source_identifier, pitch, flags});
}

// Least version: no channel plays before the sound manager is built, so the release is only recorded.
void orphan_sounds(int16_t source_identifier)
{
    vesk_assert(source_identifier >= 0);
    record_sound_request({int16_t(NONE), source_identifier, 0, 0});
}

int32_t get_recorded_sound_request_count()
{
    return sound_requests.count;
}
const recorded_sound_request *get_recorded_sound_request(int32_t index)
{
    return index >= 0 && index < sound_requests.count ? &sound_requests.requests[index] : nullptr;
}
void clear_recorded_sound_requests()
{
    sound_requests.count = 0;
}

namespace {
inline constexpr int32_t MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS = 64;
struct ambient_volume_request_globals {
    recorded_ambient_volume_request requests[MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS];
    int32_t count;
};
ambient_volume_request_globals ambient_volume_requests;
} // namespace

// Least version: ambient sound sources do not play before the sound manager is built, so the fade is only
// recorded.
void adjust_ambient_sound_source_volume(int16_t source_identifier, int16_t volume, int32_t ticks)
{
    if (ambient_volume_requests.count < MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS)
        ambient_volume_requests.requests[ambient_volume_requests.count++] = {source_identifier, volume, ticks};
}
int32_t get_recorded_ambient_volume_request_count()
{
    return ambient_volume_requests.count;
}
const recorded_ambient_volume_request *get_recorded_ambient_volume_request(int32_t index)
{
    return index >= 0 && index < ambient_volume_requests.count ? &ambient_volume_requests.requests[index] : nullptr;
}
void clear_recorded_ambient_volume_requests()
{
    ambient_volume_requests.count = 0;
}

// Least version: of the positional reporters only the world's are built (the weather and the fire); the sound
// sources join with the manager's ambient sounds.
void report_ambient_sound_sources_proc(void *user_data, int16_t *count, report_ambient_sound_source_proc report)
{
    const world_location3d *listener = sound_listener_proc();
    if (!listener) return;
    world_point2d here = {listener->position.x, listener->position.y};
    int16_t ambient_index, level;
    if (particle_system_ambient_sound(&here, &ambient_index, &level) && *count <= 6) {
        int32_t missing = 256 - level;
        report(user_data, listener, ambient_index, short_fixed(256 - missing * missing / 256));
        *count += 1;
    }
    report_fire_as_sound_source(user_data, count, report);
}

} // namespace vesk

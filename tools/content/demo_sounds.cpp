// demo_sounds.cpp: the demo map's sounds and reverb.

#include "content/demo_sounds.h"

#include "content/sound_writer.h"

namespace vesk {

namespace {

// The number of the forest preset in EAX's list of reverb environments, which starts with generic
// at 0.
inline constexpr uint32_t EAX_FOREST = 15;

// Each burst a little louder or softer and higher or lower than the last.
content_sound demo_sound(int16_t loudness, uint32_t flags, short_fixed volume, std::vector<double> frequencies,
    int32_t packets, int16_t channels = 1)
{
    // The four values in braces are the same for every sound here; callers vary only the other
    // arguments.
    return sine_sound(loudness, flags, volume, frequencies, packets, {32, 240, 32, 16000.0}, channels);
}

ambient_sound_definition demo_ambient(tag sound, int16_t inner, int16_t outer, uint32_t flags)
{
    // A copy of the shared defaults, so the edits below leave them untouched and fields not set
    // here keep their default values.
    ambient_sound_definition ambient = *get_default_ambient_sound_definition();
    ambient.flags = flags;
    ambient.inner_radius = inner;
    ambient.outer_radius = outer;
    ambient.sound_tags[_ambient_sound_background_sound] = sound;
    return ambient;
}

} // namespace

std::vector<content_tag> demo_burst_sound_tags()
{
    // 64 samples a packet at 22050 Hz: 172 packets are half a second.
    const content_sound burst = demo_sound(_sound_is_loud, 0, 224, {110.0, 130.0, 150.0}, 172);
    // By the same sum, 258 packets are 16512 samples, about three quarters of a second.
    const content_sound shockwave = demo_sound(_sound_is_loud, _sound_cannot_be_media_obstructed_flag, 192, {55.0},
        258);
    return {
        make_sound_definition_tag(DEMO_BARREL_BURST_SOUND_TAG, "demo barrel burst", burst),
        make_sound_definition_tag(DEMO_SHOCKWAVE_SOUND_TAG, "demo shockwave", shockwave),
    };
}

std::vector<content_tag> demo_sound_tags()
{
    // 344 packets are 22016 samples, so the loop comes round about once a second.
    const content_sound crackle = demo_sound(_sound_is_quiet, _sound_is_ambient_background_loop_flag, 160, {700.0},
        344);
    const content_sound rain = demo_sound(_sound_is_normal, _sound_is_ambient_background_loop_flag, 128, {1800.0}, 688,
        2);
    // The ambient definitions name their sounds by tag, so both go out in one list. Campfire and
    // burning ground share the crackle and differ only in radii, the ground's being smaller; the
    // rain has an infinite radius by its flag, so its radii stay 0.
    return {
        make_sound_definition_tag(DEMO_CAMPFIRE_SOUND_TAG, "demo campfire", crackle),
        make_sound_definition_tag(DEMO_RAIN_SOUND_TAG, "demo rain", rain),
        make_ambient_sound_tag(DEMO_CAMPFIRE_AMBIENT_SOUND_TAG, "demo campfire",
            demo_ambient(DEMO_CAMPFIRE_SOUND_TAG, 1024, 6144, 0)),
        make_ambient_sound_tag(DEMO_FIRE_AMBIENT_SOUND_TAG, "burning ground",
            demo_ambient(DEMO_CAMPFIRE_SOUND_TAG, 512, 4096, 0)),
        make_ambient_sound_tag(DEMO_RAIN_AMBIENT_SOUND_TAG, "demo rain",
            demo_ambient(DEMO_RAIN_SOUND_TAG, 0, 0, _ambient_sound_has_infinite_radius_flag)),
    };
}

void add_demo_reverb(content_map *map)
{
    // Decay time is in seconds, as EAX counts it.
    map->header.reverb_environment = EAX_FOREST;
    map->header.reverb_volume = 0.3f;
    map->header.reverb_decay_time = 1.5f;
    map->header.reverb_damping = 0.5f;
}

} // namespace vesk

// demo_campaign_sounds.cpp: the campaign's victory and defeat ambients, as sines through the project's encoder.

#include "content/demo_campaign_sounds.h"

#include "content/anylogue_writer.h"
#include "content/sound_writer.h"
#include "sound/ambient_sound_definitions.h"

namespace vesk {

namespace {

// Two seconds of 64-sample packets at 22050 Hz.
constexpr int32_t LOOP_PACKETS = 2 * 22050 / 64;

// The epilogue makes it the global ambient: no place, a background loop and no random calls.
ambient_sound_definition epilogue_ambient(tag loop)
{
    ambient_sound_definition ambient = *get_default_ambient_sound_definition();
    ambient.flags = _ambient_sound_has_no_position_flag;
    ambient.sound_tags[_ambient_sound_background_sound] = loop;
    ambient.sound_tags[_ambient_sound_random_sound] = tag(NONE);
    return ambient;
}

} // namespace

std::vector<content_tag> campaign_ambient_tags()
{
    const uint32_t loop = _sound_is_ambient_background_loop_flag;
    const sine_sound_shape steady = {0, 256, 0, 12000.0};
    return {
        make_sound_definition_tag(CAMPAIGN_WIN_SOUND_TAG, "campaign victory",
            sine_sound(_sound_is_normal, loop, 200, {523.0, 659.0, 784.0}, LOOP_PACKETS, steady)),
        make_sound_definition_tag(CAMPAIGN_LOSS_SOUND_TAG, "campaign defeat",
            sine_sound(_sound_is_normal, loop, 200, {110.0, 131.0}, LOOP_PACKETS, steady)),
        make_ambient_sound_tag(CAMPAIGN_WIN_AMBIENT_TAG, "campaign victory", epilogue_ambient(CAMPAIGN_WIN_SOUND_TAG)),
        make_ambient_sound_tag(CAMPAIGN_LOSS_AMBIENT_TAG, "campaign defeat", epilogue_ambient(CAMPAIGN_LOSS_SOUND_TAG)),
    };
}

} // namespace vesk

// sound_preferences.cpp: the "sound" preference record and the volume keys.

#include "sound/sound_preferences.h"

#include <cstdio>

#include "foundation/linux_utilities.h"
#include "foundation/preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "interface/console_menu.h"
#include "sound/sound_manager.h"

namespace vesk {

namespace {

// Keeps the sound settings in one static record and turns held volume keys into changes of its
// master volume. The preferences library reaches the record through a descriptor that names the
// default, verify and byte-swapping hooks. Accessors go through the descriptor's data pointer,
// which starts null, so a read has to come before the settings can be used. The key handler is
// called repeatedly while a key is held: it works out the volume from the time since the press
// began, stores it, shows a popup in a running game and has the sound manager apply it.
sound_preferences sound_preferences_record;

preferences_globals sound_preferences_globals = {
    .name = "sound",
    .size = int32_t(sizeof(sound_preferences)),
    .version_number = SOUND_PREFERENCES_VERSION_NUMBER,
    .default_preferences = default_sound_preferences,
    .verify_preferences = verify_sound_preferences,
    .byte_swapping_data = sound_preferences_bs_data,
    .code = PREFERENCES_GLOBALS_VERSION_CODE,
    .storage = &sound_preferences_record,
    .data = nullptr,
};

sound_preferences *record_of(preferences_globals *preferences)
{
    return static_cast<sound_preferences *>(preferences->data);
}

inline constexpr int16_t VOLUME_POPUP_TICKS = 15;
inline constexpr double VOLUME_RAMP_PERIOD = 666.0; // milliseconds

// State of the current key press, kept between calls. The ramp is computed from the starting
// volume and time, not from the previous call's result, so its speed does not depend on how often
// the handler runs.
struct volume_key_globals {
    int16_t start_volume;
    uint32_t start_ticks;
    int16_t last_sign;
    bool last_active;
    uint32_t (*clock)();
};
volume_key_globals volume_keys = {0, 0, 0, false, nullptr};

// The result is divided by a period in milliseconds, so a replacement clock must count
// milliseconds too.
uint32_t volume_key_clock()
{
    return volume_keys.clock ? volume_keys.clock() : machine_tick_count();
}

// Division truncates: 255 gives 99 and only 256 gives 100, while volumes 1 and 2 give 0.
int32_t volume_percentage(int32_t volume)
{
    return volume * 100 / MAXIMUM_SOUND_VOLUME;
}

} // namespace

void default_sound_preferences(preferences_globals *preferences)
{
    sound_preferences *record = record_of(preferences);
    record->flags = _sound_preferences_ambient_flag;
    record->sound_channel_count = NUMBER_OF_FOREGROUND_SOUND_CHANNELS;
    record->master_volume = MAXIMUM_SOUND_VOLUME;
    record->master_pitch = 256;
    record->provider_id = _sound_provider_openal;
}

// Repairs the record in place and accepts it in every case, so a bad field costs only that field.
// The channel count ends up between 1 and 5.
bool verify_sound_preferences(preferences_globals *preferences)
{
    sound_preferences *record = record_of(preferences);
    if (record->sound_channel_count <= 0) record->sound_channel_count = 1;
    if (record->sound_channel_count > NUMBER_OF_FOREGROUND_SOUND_CHANNELS)
        record->sound_channel_count = NUMBER_OF_FOREGROUND_SOUND_CHANNELS;
    // Whatever pitch was stored is replaced by 256, which is 1.0 in 8.8 fixed point.
    record->master_pitch = 256;
    if (record->master_volume < MINIMUM_SOUND_VOLUME) record->master_volume = MINIMUM_SOUND_VOLUME;
    if (record->master_volume > MAXIMUM_SOUND_VOLUME) record->master_volume = MAXIMUM_SOUND_VOLUME;
    // The native provider is gone; only OpenAL or none remain.
    if (record->provider_id < _sound_provider_none || record->provider_id >= _sound_provider_count
        || record->provider_id == _sound_provider_native) {
        record->provider_id = _sound_provider_openal;
    }
    return true;
}

sound_preferences *read_sound_preferences()
{
    if (sound_preferences_globals.data) free_preferences(&sound_preferences_globals);
    return static_cast<sound_preferences *>(read_preferences_convert(&sound_preferences_globals, nullptr));
}

// Null while no preferences are loaded; the volume key handler checks for this.
sound_preferences *get_sound_preferences()
{
    return record_of(&sound_preferences_globals);
}

void write_sound_preferences()
{
    if (sound_preferences_globals.data) write_preferences(&sound_preferences_globals);
}

void free_sound_preferences()
{
    if (sound_preferences_globals.data) free_preferences(&sound_preferences_globals);
}

void continuous_volume_adjustment(boolean down, boolean up, boolean extreme)
{
    sound_preferences *preferences = get_sound_preferences();
    // Neither key or both keys end the press, so the next single key starts a new ramp from the
    // volume then in force.
    if (down == up || !preferences) {
        volume_keys.last_active = false;
        return;
    }
    const int16_t sign = down ? -1 : 1;
    const uint32_t now = volume_key_clock();
    // A change of direction also restarts the ramp, from the volume reached so far.
    if (!volume_keys.last_active || sign != volume_keys.last_sign) {
        volume_keys.start_volume = preferences->master_volume;
        volume_keys.start_ticks = now;
        volume_keys.last_sign = sign;
        volume_keys.last_active = true;
    }

    int32_t volume, percentage;
    if (extreme) {
        volume = sign > 0 ? MAXIMUM_SOUND_VOLUME : MINIMUM_SOUND_VOLUME;
        percentage = sign > 0 ? 100 : 0;
    } else {
        // Quadratic for the first period (half of 64 units), then 64 units a period.
        const double x = double(now - volume_keys.start_ticks) / VOLUME_RAMP_PERIOD;
        // Held for 333 ms, x is 0.5 and the amount is 8; at 666 ms it is 32, and at 1332 ms 96.
        // Both pieces give 0.5 at x = 1, so the ramp has no jump there.
        int32_t amount = int32_t(((x < 1.0 ? x * x / 2.0 : 0.5) + (x > 1.0 ? x - 1.0 : 0.0)) * 64.0);
        // A fresh press has x = 0, which would otherwise move nothing.
        if (amount < 1) amount = 1;
        volume = volume_keys.start_volume + sign * amount;
        if (volume < MINIMUM_SOUND_VOLUME) volume = MINIMUM_SOUND_VOLUME;
        if (volume > MAXIMUM_SOUND_VOLUME) volume = MAXIMUM_SOUND_VOLUME;
        percentage = volume_percentage(volume);
        // Every press moves the shown percentage.
        const int32_t start_percentage = volume_percentage(volume_keys.start_volume);
        // From 128 (50%), one unit up gives 129, still 50%, so the loop goes on to 131, which is
        // 51%. The limits stop it, keeping the volume in range.
        while (percentage == start_percentage && volume != MINIMUM_SOUND_VOLUME && volume != MAXIMUM_SOUND_VOLUME) {
            volume += sign;
            percentage = volume_percentage(volume);
        }
    }
    preferences->master_volume = short_fixed(volume);

    if (game_.state == _game_state_running) {
        const int16_t list = string_list_tag_to_string_index(INTERNAL_SOUND_VOLUME_STRING_TAG);
        char right[64];
        if (sound_manager_is_open()) {
            // The choice rests on the volume, not the percentage, so volume 1 still shows as 0
            // percent and not as off.
            const char *format = get_string_from_list(list,
                volume == 0 ? _sound_volume_off_string_index : _sound_volume_percentage_string_index);
            // The format comes from data: used only when it takes just the percentage (or nothing).
            if (format_takes_exactly(format, "d") || format_takes_exactly(format, "")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                snprintf(right, sizeof(right), format, int(percentage));
#pragma GCC diagnostic pop
            } else {
                // A format that fails the check is shown as plain text, so none of its conversions
                // are carried out.
                snprintf(right, sizeof(right), "%s", format);
            }
        } else {
            snprintf(right, sizeof(right), "%s", "(No Sound)");
        }
        set_console_popup(get_string_from_list(list, _sound_volume_string_index), right, VOLUME_POPUP_TICKS);
    }
    // Runs outside a running game too, where no popup appears.
    update_sound_volume();
}

void set_volume_key_clock_for_tests(uint32_t (*clock)())
{
    volume_keys.clock = clock;
}

} // namespace vesk

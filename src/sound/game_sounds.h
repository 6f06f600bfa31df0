// game_sounds.h: announcer sounds: game events spoken one after another, each with its line on the console.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The announcer's sounds: entry n of the sound list 'inns', string n of the string list 'ings'.
enum : int16_t {
    _game_sound_five_minutes_remaining,
    _game_sound_one_minute_remaining,
    _game_sound_thirty_seconds_remaining,
    _game_sound_victory_imminent,
    _game_sound_game_ending,
    _game_sound_sudden_death,
    _game_sound_game_over,
    _game_sound_casualty,
    _game_sound_casualties,
    _game_sound_player_eliminated,
    _game_sound_team_eliminated,
    _game_sound_flag_captured,
    _game_sound_flag_contested,
    _game_sound_flag_lost,
    _game_sound_token_captured,
    _game_sound_token_contested,
    _game_sound_token_lost,
    _game_sound_narrator_on,
    _game_sound_narrator_off,
    _game_sound_units_detached,
    _game_sound_new_units_received,
    _game_sound_incoming_message,
    _game_sound_incoming_whisper,
    _game_sound_point_won,
    _game_sound_point_lost,
    _game_sound_game_on,
    _game_sound_alliance_formed,
    _game_sound_alliance_broken,
    NUMBER_OF_GAME_SOUNDS
};
static_assert(NUMBER_OF_GAME_SOUNDS == 28);

inline constexpr tag GAME_SOUND_LIST_TAG = make_tag("inns");
inline constexpr tag GAME_SOUND_STRING_LIST_TAG = make_tag("ings");

// What co-operative games announce: casualties, units detached and received, messages and whispers.
inline constexpr uint32_t VALID_SINGLE_PLAYER_GAME_SOUNDS = 0x780180;

void initialize_game_sounds();

void initialize_game_sounds_for_new_map();
void dispose_game_sounds_from_old_map();
void update_game_sounds(int32_t ticks_elapsed);
void queue_game_sound(int16_t game_sound_index);

// Test seams.
// Every queue_game_sound call since the map started or the last reset, oldest first, whatever the queue did with
// it; at most maximum of them are copied; the number of calls.
int32_t get_queued_game_sounds(int16_t *sounds, int32_t maximum);
void reset_queued_game_sounds();
// The announcer's queue as it stands, oldest first; its size.
int32_t get_game_sound_queue_for_tests(int16_t *sounds, int32_t maximum);

} // namespace vesk

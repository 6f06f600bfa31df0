// game_sounds.h: announcer sounds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The announcer's sounds, by number.
enum : int16_t {
    _game_sound_victory_imminent = 3,
    _game_sound_casualty = 7,
    _game_sound_player_eliminated = 9,
    _game_sound_team_eliminated = 10,
    _game_sound_units_detached = 19,
    _game_sound_new_units_received = 20,
    _game_sound_incoming_message = 21,
    _game_sound_incoming_whisper = 22,
    _game_sound_alliance_formed = 26,
    _game_sound_alliance_broken = 27,
    NUMBER_OF_GAME_SOUNDS = 28
};

// The flags' announcements.
enum : int16_t {
    _game_sound_flag_captured = 11,
    _game_sound_flag_contested = 12,
    _game_sound_flag_lost = 13,
    _game_sound_token_captured = 14,
    _game_sound_token_contested = 15,
    _game_sound_token_lost = 16,
    _game_sound_point_won = 23,
    _game_sound_point_lost = 24,
};

void initialize_game_sounds();

void initialize_game_sounds_for_new_map();
void dispose_game_sounds_from_old_map();
void update_game_sounds(int32_t ticks_elapsed);
void queue_game_sound(int16_t index);
// The sounds queued since the map started or the last reset, oldest first, at most maximum of them; the number
// queued.
int32_t get_queued_game_sounds(int16_t *sounds, int32_t maximum);
void reset_queued_game_sounds();

} // namespace vesk

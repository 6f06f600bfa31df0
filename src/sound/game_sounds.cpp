// game_sounds.cpp: announcer sounds: a queue of four spoken events, played one after another with a pause between
// them, each with its line on the console. Presentation: each machine announces what its own game says.

#include "sound/game_sounds.h"

#include <algorithm>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "interface/console.h"
#include "sound/sound_lists.h"
#include "sound/sound_manager.h"

namespace vesk {

namespace {

// Queues announcer events and plays them one at a time, printing each one's line on the console.
// queue_game_sound filters, merges and appends requests; update_game_sounds waits for the current
// sound to end, counts out the pause, then starts the oldest entry. A separate log takes the raw
// requests before any filtering. initialize_game_sounds_for_new_map must run before updates, and
// dispose_game_sounds_from_old_map before the next map's start, or the assertion there fails.
inline constexpr int16_t MAXIMUM_SOUND_QUEUE_SIZE = 4;
// Ticks of silence between the end of one announcement and the start of the next.
inline constexpr int32_t SOUND_SEPARATION = 22;
inline constexpr int32_t MAXIMUM_RECORDED_GAME_SOUNDS = 64;

struct game_sounds_globals_data {
    boolean initialized;
    int16_t sounds_list_index;
    int16_t string_list_index;
    // NONE means nothing is playing; otherwise update_game_sounds polls this sound and holds the
    // queue until it stops.
    int16_t sound_index_playing;
    int16_t sound_queue_size;
    // Rises only while nothing plays, and stops rising once it reaches SOUND_SEPARATION.
    int32_t local_ticks_since_last_sound_ended;
    int16_t sound_queue[MAXIMUM_SOUND_QUEUE_SIZE];
};

game_sounds_globals_data game_sounds_globals;

struct recorded_game_sounds_data {
    int16_t queued[MAXIMUM_RECORDED_GAME_SOUNDS];
    // Goes on counting past the array's 64 entries, so it must be clamped before it bounds a read
    // of queued.
    int32_t queued_count;
};
recorded_game_sounds_data recorded_game_sounds;

} // namespace

void initialize_game_sounds()
{
    game_sounds_globals = {};
    game_sounds_globals.initialized = false;
}

void initialize_game_sounds_for_new_map()
{
    vesk_assert(!game_sounds_globals.initialized);
    game_sounds_globals.initialized = true;
    game_sounds_globals.sounds_list_index = sound_list_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&sound_list_definitions, GAME_SOUND_LIST_TAG, true, false);
    game_sounds_globals.string_list_index = string_list_tag_to_string_index(GAME_SOUND_STRING_LIST_TAG);
    game_sounds_globals.sound_queue_size = 0;
    game_sounds_globals.sound_index_playing = int16_t(NONE);
    // A first announcement plays at once.
    game_sounds_globals.local_ticks_since_last_sound_ended = SOUND_SEPARATION;
    reset_queued_game_sounds();
}

void dispose_game_sounds_from_old_map()
{
    game_sounds_globals.initialized = false;
}

// With one tick per call, the call that sees the sound end zeroes the count, the next 22 calls
// raise it to 22, and the one after that starts the next entry.
void update_game_sounds(int32_t ticks_elapsed)
{
    game_sounds_globals_data &g = game_sounds_globals;
    if (!vesk_assert_true(game_sounds_globals.initialized)) return;
    if (g.sound_index_playing != NONE) {
        if (!sound_is_playing(g.sound_index_playing)) {
            g.sound_index_playing = int16_t(NONE);
            g.local_ticks_since_last_sound_ended = 0;
        }
        return;
    }
    if (g.local_ticks_since_last_sound_ended < SOUND_SEPARATION) {
        g.local_ticks_since_last_sound_ended += ticks_elapsed;
        return;
    }
    if (g.sound_queue_size == 0) return;

    const int16_t n = g.sound_queue[0];
    std::copy(g.sound_queue + 1, g.sound_queue + g.sound_queue_size, g.sound_queue);
    g.sound_queue_size -= 1;

    const int16_t sound_index = get_sound_list_sound_index(g.sounds_list_index, n);
    // An entry without a sound still leaves the queue and can print its line; the pause count is
    // not reset, so the next entry can start on the following call.
    if (sound_index != NONE) {
        play_sound_with_flags(sound_index, int16_t(NONE), nullptr, SHORT_FIXED_ONE, 0);
        g.sound_index_playing = sound_index;
    }
    const char *line = g.string_list_index == NONE ? "" : get_string_from_list(g.string_list_index, n);
    if (line && line[0] && !(line[0] == ' ' && line[1] == 0)) cprintf(false, "%s", line);
}

void queue_game_sound(int16_t index)
{
    if (recorded_game_sounds.queued_count < MAXIMUM_RECORDED_GAME_SOUNDS)
        recorded_game_sounds.queued[recorded_game_sounds.queued_count] = index;
    ++recorded_game_sounds.queued_count;

    game_sounds_globals_data &g = game_sounds_globals;
    if (get_sound_mute()) return;
    // The range test keeps the shift within 32 bits. For example, _game_sound_game_over is 6 and
    // bit 6 of 0x780180 is clear, so co-operative games drop it; _game_sound_casualty is 7 and its
    // bit is set.
    if ((game_.option_flags & _game_option_cooperative_flag) && index >= 0 && index < 32
        && !((VALID_SINGLE_PLAYER_GAME_SOUNDS >> index) & 1)) {
        return;
    }
    if (!VESK_CHECK(_assertion_plain, index >= 0 && index < NUMBER_OF_GAME_SOUNDS,
            "game_sound_index>=0 && game_sound_index<NUMBER_OF_GAME_SOUNDS", nullptr)) {
        return;
    }
    for (int16_t i = 0; i < g.sound_queue_size; i++) {
        int16_t &queued = g.sound_queue[i];
        // A second casualty turns the queued one into _game_sound_casualties in place, keeping its
        // turn; later ones match that entry and add nothing.
        const bool duplicate = queued == index || (index == _game_sound_casualty && queued == _game_sound_casualties);
        if (!duplicate) continue;
        if (index == _game_sound_casualty) queued = _game_sound_casualties;
        return;
    }
    // A full queue drops the newcomer, but merging ran first, so a casualty can still join a
    // waiting one.
    if (g.sound_queue_size >= MAXIMUM_SOUND_QUEUE_SIZE) return;
    // A lone casualty waits the full pause, so that the casualties of a burst merge into it.
    if (index == _game_sound_casualty && g.sound_queue_size == 0) g.local_ticks_since_last_sound_ended = 0;
    g.sound_queue[g.sound_queue_size++] = index;
}

// The result can exceed the number copied: after 70 requests with a maximum of 100, 64 are copied
// and 70 is returned.
int32_t get_queued_game_sounds(int16_t *sounds, int32_t maximum)
{
    const int32_t kept = std::min(recorded_game_sounds.queued_count, MAXIMUM_RECORDED_GAME_SOUNDS);
    for (int32_t i = 0; i < kept && i < maximum; ++i) sounds[i] = recorded_game_sounds.queued[i];
    return recorded_game_sounds.queued_count;
}

void reset_queued_game_sounds()
{
    recorded_game_sounds.queued_count = 0;
}

int32_t get_game_sound_queue_for_tests(int16_t *sounds, int32_t maximum)
{
    const int32_t n = game_sounds_globals.sound_queue_size;
    for (int32_t i = 0; i < n && i < maximum; ++i) sounds[i] = game_sounds_globals.sound_queue[i];
    return n;
}

} // namespace vesk

// preset_films.h: for the tests of presets in films: the game run a tick at a time, and the presets that hold units.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game.h"
#include "interface/selection.h"
#include "interface/selection_private.h"
#include "shell/recording.h"
#include "shell/vesk.h"

namespace vesk::test {

// The game a tick a call until its game time reaches ticks; a replay's also until its film ends.
inline void run_game_ticks(int32_t ticks, bool replay)
{
    for (int32_t guard = 0; game_.game_time < ticks && guard < 4 * ticks; ++guard) {
        if (replay) {
            const int32_t end = get_replay_end_tick();
            if (end != NONE && game_.game_time >= end) break;
            game_.target_time += 1;
        }
        set_maximum_ticks_per_frame(1);
        update_vesk(1);
    }
}

struct filled_preset {
    int16_t preset;
    std::vector<int16_t> units; // slots
};

// The presets that hold units, in order.
inline std::vector<filled_preset> filled_presets()
{
    std::vector<filled_preset> presets;
    for (int16_t preset = 0; preset < NUMBER_OF_SELECTION_PRESETS; ++preset) {
        int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
        const int16_t count = get_preset_selection(preset, units, MAXIMUM_NUMBER_OF_SELECTED_MONSTERS);
        if (count > 0) presets.push_back({preset, std::vector<int16_t>(units, units + count)});
    }
    return presets;
}

} // namespace vesk::test

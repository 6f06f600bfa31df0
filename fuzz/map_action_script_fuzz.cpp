// map_action_script_fuzz.cpp: a map's script from anywhere, run: the block is imported into the demo game's running
// map in place of its own actions, and the engine's update runs it for 64 passes of 32 ticks, in the gameplay version
// the input's first byte chooses. Cycles, self-deleting actions, edits of a list while it runs and every procedure's
// reads of its settings must stay bounded and inside the buffer.

#include <cstring>
#include <vector>

#include "foundation/cseries.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "map_actions/map_actions.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

constexpr int32_t UPDATES = 64;

// Below the math procedure, the gates at 1720 on either side, and the newest.
constexpr int32_t versions[] = {GAMEPLAY_VERSION_160, 1720, 1721, GAMEPLAY_VERSION_180};

bool set_up()
{
    if (!fuzz::start_demo_shell()) return false;
    new_game_data game;
    fuzz::demo_game_data(&game);
    return initialize_vesk_for_new_map(&game, false);
}

} // namespace

// A byte choosing the gameplay version, a big-endian action count, a big-endian block size, then the block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo game started");
    (void)ready;
    if (size < 9 || size > size_t(1) << 20) return 0;
    // A copy of its own length, so that a read past it is caught.
    std::vector<uint8_t> input(data, data + size);
    const game_data saved_game = game_;
    const int32_t saved_version = current_gameplay_version;
    current_gameplay_version = versions[input[0] % (sizeof(versions) / sizeof(versions[0]))];

    dispose_map_actions_from_old_map();
    initialize_map_actions_for_new_map();
    int32_t count = int32_t(big_endian_32(input.data() + 1)), buffer_size = int32_t(big_endian_32(input.data() + 5));
    if (import_map_actions(count, buffer_size, input.data() + 9, int32_t(size - 9), true)) {
        preload_map_action_tags();
        for (int32_t update = 0; update < UPDATES; ++update) {
            game_.game_time = update * MAP_ACTION_FREQUENCY;
            update_map_actions();
        }
    }

    // The next input starts from the same game.
    dispose_map_actions_from_old_map();
    initialize_map_actions_for_new_map();
    game_ = saved_game;
    current_gameplay_version = saved_version;
    fuzz::reset_errors();
    return 0;
}

// new_game_data_fuzz.cpp: the new game data of a film, a saved game or a network game: converted, sanitized, and
// its plugin list read for the plugins that are missing.

#include <cstring>

#include "foundation/plugins.h"
#include "fuzz_support.h"
#include "game/new_game_data.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool opened = fuzz::require(fuzz::open_tag_system(), "the tag system");
    if (!opened) return 0;
    new_game_data game = {};
    memcpy(&game, data, size < sizeof(game) ? size : sizeof(game));
    byte_swap_new_game_data(&game);
    if (sanitize_new_game_data(&game)) {
        missing_plugin_info missing[MAXIMUM_ENCODED_PLUGINS];
        tag_file_plugins_decode_missing(game.parameters.plugin_data, NEW_GAME_PLUGIN_DATA_SIZE, missing,
            MAXIMUM_ENCODED_PLUGINS);
    }
    fuzz::reset_errors();
    return 0;
}

// console_fuzz.cpp: any bytes as a peer's chat text and as a saved game's cached console lines and their count, then
// a frame of the console drawn over them.

#include <cstdlib>
#include <cstring>

#include "content/demo_interface.h"
#include "foundation/definitions.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "render/render.h"
#include "shell/vesk.h"

using namespace vesk;

// The demo's interface and fonts on the map loader's tags, loaded as a map start loads them.
static bool set_up()
{
    if (!fuzz::start_demo_map_loader(true)) return false;
    if (!font_definitions.subgroup_tags) initialize_font_definitions();
    initialize_font_definitions_for_new_map();
    initialize_definitions(&interface_definitions);
    if (!initialize_interface_for_new_map(DEMO_INTERFACE_DEFINITION_TAG)) return false;
    initialize_console_for_new_map();
    return true;
}

// The first byte picks the owner (its low bits) and whether the rest is chat or cached lines; the next two the
// cached count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo's interface and the console");
    static bitmap_data *screen = new_bitmap(320, 200, 0, _32bit_encoding, 0);
    if (!ready || !screen || size < 3) return 0;
    int16_t owner = int16_t((data[0] & 7) - 1);
    const boolean is_private = (data[0] & 8) != 0;
    const boolean back_log = (data[0] & 16) != 0;
    int16_t count = int16_t((data[1] << 8) | data[2]);
    data += 3;
    size -= 3;

    // Chat arrives as text without a terminator of its own.
    char *text = static_cast<char *>(malloc(size + 1));
    if (!text) return 0;
    memcpy(text, data, size);
    text[size] = 0;
    append_chat(owner, text, is_private);
    cputs((size & 1) != 0, owner, text, NONE);
    free(text);

    // A saved game's header holds ten lines; whatever bytes there are fill them.
    cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
    memset(lines, 0, sizeof(lines));
    memcpy(lines, data, size < sizeof(lines) ? size : sizeof(lines));
    restore_cached_console_text(lines, count);

    view_data view = {};
    view.screen = screen;
    view.hole = {0, 0, 200, 320};
    view.screen_width = 320;
    view.screen_height = 200;
    display_chat = back_log;
    rasterize_console(&view);
    display_chat = false;
    set_local_time(game_.local_time + 7);
    fuzz::reset_errors();
    return 0;
}

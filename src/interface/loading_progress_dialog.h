// loading_progress_dialog.h: the one progress dialog: a bar while a map loads, a saved game is restored or a plugin
// downloads, a dialog without a bar for waits of unknown length.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag PROGRESS_BAR_DIALOG_TAG = make_tag("prdb");
inline constexpr tag PROGRESS_DIALOG_TAG = make_tag("prdn");
inline constexpr tag PROGRESS_BAR_DIALOG_BACKGROUND = make_tag("inbp");
inline constexpr tag PROGRESS_DIALOG_BACKGROUND = make_tag("innb");
inline constexpr tag PROGRESS_STRING_LIST_TAG = make_tag("in05");
inline constexpr uint32_t PROGRESS_BAR_DIALOG_FLAGS = 88; // bevel, centred, black backdrop
inline constexpr uint32_t PROGRESS_DIALOG_FLAGS = 24;     // bevel, centred
inline constexpr int16_t MAXIMUM_COUNT_GUESS = 42;        // the steps a map load is expected to take
// A plugin download draws nothing for this long after its dialog opened.
inline constexpr uint32_t PLUGIN_PROGRESS_QUIET_MILLISECONDS = 5000;

enum : int16_t {
    iPROGRESS_MESSAGE = 1,
    iPROGRESS_CANCEL,
    iPROGRESS_BAR,
    iINFORMATION_STATIC_TEXT,
};

enum : int16_t {
    _string_index_loading_map,    // one %s: the map's name
    _string_index_restoring_game, // one %s: the saved game's name
    _string_index_loading_from_cd,
    NUMBER_OF_PROGRESS_STRINGS,
};

enum : int16_t {
    _open_progress_bar_dialog,
    _open_progress_infinite_dialog,
    _open_progress_bar_dialog_plugin,
    _close_progress_dialog,
    _idle_progress_dialog,
    _set_progress_bar_dialog,
    _set_progress_bar_message,
    _render_progress_dialog,
};

// The verbs above; true only from the idle verb when Cancel was hit.
boolean progress_function(int16_t message, const char *text_message, short_fixed bar_fraction);

// A map load: the map's name in the message; building_cache notes that the map cache is being filled.
void open_map_loading_progress_dialog(tag mesh, boolean building_cache);
// One step of the open map loading dialog; nothing when none is open.
void update_map_loading_progress_dialog();
// The bar back at 0 and the note cleared.
void reset_open_map_progress_dialog();
void close_map_loading_progress_dialog();

// The bar shown while a saved game is restored: maximum steps expected, one update a step.
void open_save_game_restoring_progress_dialog(int16_t maximum);
void update_save_game_progress_dialog();
void close_save_game_progress_dialog();

// A bar over a fraction of 0..1 with a title that may change; true from the update when Cancel was hit.
void open_fractional_progress_dialog(const char *title, boolean cancellable);
boolean update_fractional_progress_dialog(float progress, const char *title);
void close_fractional_progress_dialog();

// The collection a dialog's background comes from, loaded if need be; NONE when the shapes or the tag are missing.
int16_t dialog_background_collection_index(tag collection);

// What the one progress dialog shows, for tests.
struct progress_bar_state {
    boolean open;
    boolean has_bar;
    int32_t count;
    int16_t maximum_count;
    short_fixed fraction; // 0 .. 256
    int32_t renders;      // immediate draws asked of the shell since start-up
    dialog_data *dialog;
};
progress_bar_state get_progress_bar_state();

// Tests replace the millisecond clock, the modal step and the immediate drawing; a null member gives back the real one.
struct progress_dialog_hooks {
    uint32_t (*clock)();
    int16_t (*modal_step)(dialog_data *dialog);
    void (*draw_now)();
};
void set_progress_dialog_hooks_for_tests(const progress_dialog_hooks &hooks);

} // namespace vesk

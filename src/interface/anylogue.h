// anylogue.h: the map prologue, the map epilogue and the game epilogue: timed modal dialogs run by one step loop.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/game.h"

namespace vesk {

struct action_data;
struct dialog_data;

inline constexpr tag PROLOGUE_DIALOG_TAG = make_tag("prdi");
inline constexpr tag EPILOGUE_DIALOG_TAG = make_tag("epdi");
inline constexpr tag GAME_EPILOGUE_DIALOG_TAG = make_tag("inge");
inline constexpr tag GAME_EPILOGUE_COLLECTION_TAG = make_tag("inge");
inline constexpr tag GAME_EPILOGUE_TEXT_TAG = make_tag("epil");
inline constexpr tag GAME_EPILOGUE_NARRATION_SOUND_TAG = make_tag("naep");
inline constexpr tag DEFAULT_WIN_AMBIENT_SOUND_TAG = make_tag("wisc");
inline constexpr tag DEFAULT_LOSS_AMBIENT_SOUND_TAG = make_tag("losc");
inline constexpr tag FRONT_END_MESH_TAG = make_tag("mt00");

inline constexpr int16_t MAXIMUM_PREGAME_INSET_GRAPHICS = 20;
inline constexpr int32_t BIG_MAP_FADE_IN_STEPS = 6;
inline constexpr int32_t BIG_MAP_HOLD_STEPS = 150;
inline constexpr int32_t SMALL_MAP_FADE_IN_STEPS = 6;
inline constexpr int32_t DIALOG_FADE_OUT_STEPS = 8;
inline constexpr int32_t PROLOGUE_TICKS_PER_SCROLL_STEP = 3;
inline constexpr int32_t GAME_EPILOGUE_TICKS_PER_SCROLL_STEP = 4;
inline constexpr int16_t ANYLOGUE_TEXT_INITIAL_DELAY = 150;

enum : int16_t {
    _prologue_item_top_layer = 1,
    _prologue_item_ok,
    _prologue_item_body_text,
    _prologue_item_header_text,
    _prologue_item_map,
    _prologue_item_bottom_layer,
};

enum : int16_t {
    _epilogue_item_top_layer = 1,
    _epilogue_item_ok,
    _epilogue_item_revert,
    _epilogue_item_restart,
    _epilogue_item_quit,
    _epilogue_item_skip,
    _epilogue_item_report,
    _epilogue_item_victory_or_defeat,
    _epilogue_item_save_last_film,
};

enum : int16_t {
    _game_epilogue_body_text = 1,
    _game_epilogue_top_layer = 1000,
};

struct anylogue_state {
    dialog_data *dialog;
    int16_t collection_index;
    int16_t item_hit; // NONE while none
    boolean abortable;
    boolean done;
    int32_t start_local_time;
    int32_t target_local_time;
};

struct inset_graphics_global_data {
    int16_t frame_index; // NONE before the first
    int16_t count;
    int32_t first_tick; // milliseconds
    int16_t caption_string_list_index;
    int32_t ticks[MAXIMUM_PREGAME_INSET_GRAPHICS];
};

using anylogue_step_proc = void (*)(anylogue_state *state, int16_t phase);
using anylogue_item_hit_proc = void (*)(anylogue_state *state, int16_t item_id);

void cache_endgame_state(int16_t endgame_state);
int16_t get_cached_endgame_state();
void display_mesh_prologue(tag mesh);
void display_mesh_epilogue(tag mesh, boolean solo_postgame);
void display_game_epilogue();
void mark_next_level_as_visited(tag mesh);

// step_count NONE runs until done; the phase given to step is step * 256 / count, at most 255.
boolean handle_anylogue_dialog(anylogue_state *state, int32_t step_count, int32_t minimum_ticks_per_step,
    anylogue_step_proc step, anylogue_item_hit_proc item_hit, boolean abortable);
// The modal loop's update: an action ends the step only when abortable and it is a finishing key or double click.
bool anylogue_loop_update(void *user_data, action_data *action);
int16_t anylogue_phase(int32_t step, int32_t step_count);

// Seconds separated by commas into running sums in milliseconds; reads at most maximum - 1 numbers, saturating.
int16_t parse_inset_switch_times(const char *name, int32_t *ticks, int16_t maximum);
// The inset frame due elapsed milliseconds after the timing began; NONE when there are no insets.
int16_t inset_frame_for_elapsed(const inset_graphics_global_data *insets, int32_t elapsed);

// What the epilogue shows and does by default for an outcome: (result item, cutscene, background sequence).
struct epilogue_outcome {
    int16_t result;
    int16_t cutscene;
    int16_t sequence;
};
epilogue_outcome get_epilogue_outcome(int16_t endgame_state, boolean has_failure_branch);

enum epilogue_action_kind : int16_t {
    _epilogue_action_change_map, // with the autosave for the new level; NONE goes to the main menu
    _epilogue_action_restart,
    _epilogue_action_main_menu,
    _epilogue_action_revert,
    _epilogue_action_reset_and_replay, // no saved game: the same map again with fresh initialisers
};
struct epilogue_action {
    epilogue_action_kind kind;
    tag mesh;
};
epilogue_action get_epilogue_action(int16_t result, int16_t endgame_state, tag mesh, const tag next_mesh_tags[2],
    boolean can_revert);

// Test seams: the modal run of one step (null: the dialog framework's), and whether a sound still plays (null: the
// sound manager's).
void set_anylogue_modal_step_for_tests(int16_t (*step)(anylogue_state *state));
void set_anylogue_sound_is_playing_for_tests(boolean (*playing)(int16_t sound_index));
const inset_graphics_global_data *get_inset_graphics_for_tests();

} // namespace vesk

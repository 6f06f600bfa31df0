// anylogue_screens_test.cpp: the prologue over the campaign fixture, its modal steps played by a script: the phases
// in order with their lengths, Escape in the big-map hold skipping to the fade-out, the end waiting for the text and
// the narration, a prologue without its parts showing nothing but still asking for the cutscene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/anylogue_writer.h"
#include "content/demo_campaign_sounds.h"
#include "content/dialog_art_writer.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "foundation/game_preferences.h"
#include "game/keyboard.h"
#include "game/trace.h"
#include "graphics/shapes.h"
#include "interface/anylogue.h"
#include "interface/interface.h"
#include "shell/game_states.h"
#include "shell/vesk.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/sound_manager.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

// Plays the prologue and epilogue with scripted steps and checks what was shown, for how long, and
// what was asked for next. The fixture builds several variants of one level and installs a step
// function that sets the clock, updates the dialog and records what it sees. Prologue steps are
// sorted into phases kept in runs; epilogue steps take one snapshot of the buttons and then hand
// back the hits a test has listed. Calls reported by the startup trace land in traced. These
// records are file-level variables, so they must be cleared between two screens, which
// show_epilogue does itself and show leaves to its caller.
constexpr tag STORY_LEVEL = make_tag("lv01"), BARE_LEVEL = make_tag("lv02"), NO_STORY_LEVEL = make_tag("lv03");
constexpr tag LEVEL_NAMES = make_tag("lvnm"), DEFAULT_WIN_LEVEL = make_tag("lvdw");
constexpr tag NEXT_LEVEL = make_tag("lvnx"), BRANCH_LEVEL = make_tag("lvbr"), LAST_LEVEL = make_tag("lvla");

// What the player sees in a step: the signature of a phase.
enum phase_kind { big_map_fade, big_map_hold, small_map_fade, scrolling, fade_out, unknown };
// Indexed by phase_kind, so the order must match the enum, with the question mark standing for
// unknown.
const char *phase_names[] = {"big map fade", "big map hold", "small map fade", "scrolling", "fade out", "?"};

// An unbroken stretch of steps of one kind. Equality compares both members, so a test can state a
// phase and its length in one expectation.
struct phase_run {
    phase_kind kind;
    int steps;
    bool operator==(const phase_run &other) const { return kind == other.kind && steps == other.steps; }
};
// Lets a failed expectation print a run as, for example, "fade out x9" in place of raw bytes.
std::ostream &operator<<(std::ostream &out, const phase_run &run)
{
    return out << phase_names[run.kind] << " x" << run.steps;
}

// Both the result the tests compare and the history that classify reads, so leftovers from an
// earlier prologue change how the next one is sorted.
std::vector<phase_run> runs;

// Tells the phase from which layers are visible and whether the player may end it. The opening and
// closing fades look alike, both covered and not abortable, so only the history in runs separates
// them: with no hold recorded yet the step is a big_map_fade, after one it is a fade_out.
phase_kind classify(anylogue_state *state)
{
    const bool cover = bitmap_get_item_visible(state->dialog, _prologue_item_top_layer);
    const bool text = bitmap_get_item_visible(state->dialog, _prologue_item_body_text);
    const bool overlay = bitmap_get_item_visible(state->dialog, _prologue_item_bottom_layer);
    // Before the hold the cover fades away; after it, whatever came between, it fades back in.
    bool after_hold = false;
    // Searches the whole history and not just the last run, because the small map and the
    // scrolling may lie between the hold and the fade-out.
    for (const phase_run &run : runs) after_hold = after_hold || run.kind == big_map_hold;
    if (cover && !state->abortable) return after_hold ? fade_out : big_map_fade;
    if (!cover && !text && state->abortable) return big_map_hold;
    if (!cover && text && overlay && !state->abortable) return small_map_fade;
    if (!cover && text && state->abortable) return scrolling;
    return unknown;
}

int steps_played = 0;
// Escape is pressed at this step of this phase (NONE: never).
phase_kind escape_phase = unknown;
// Counted from 1 within the phase, because the run's step count is raised before it is compared.
int escape_at = NONE;
// Each query that is answered with true uses up one, so this is also the number of times the
// narration is said to be still playing.
int sound_playing_calls_left = 0;
std::vector<std::string> traced;

// Classifies the dialog before updating it, so a step is charged to the phase that was on view
// when it began. A step of the same kind lengthens the last run; a different kind starts a new one
// with a count of 1.
int16_t play_prologue_step(anylogue_state *state)
{
    phase_kind kind = classify(state);
    if (runs.empty() || runs.back().kind != kind) runs.push_back({kind, 0});
    runs.back().steps++;
    ++steps_played;
    if (kind == escape_phase && runs.back().steps == escape_at) {
        action_data action = {};
        action.key_code = _key_escape;
        action.ascii_code = NONE;
        // An Escape that is accepted ends the step here, without a timed update. With Escape at
        // step 3 of the hold, that run stays at 3 and the next step already belongs to another
        // phase. A refused Escape falls through to an ordinary step.
        if (anylogue_loop_update(state, &action)) return NONE;
    }
    // Moving the clock to the target makes the next update due at once, so thousands of steps run
    // without waiting.
    set_local_time(state->target_local_time);
    anylogue_loop_update(state, nullptr);
    if (steps_played > 20000) state->done = true; // bounded
    return NONE;
}

// Answers true a set number of times and false from then on, whichever sound is asked about.
boolean scripted_sound_playing(int16_t)
{
    if (sound_playing_calls_left <= 0) return false;
    --sound_playing_calls_left;
    return true;
}

void trace_into(const char *call)
{
    traced.push_back(call);
}

class anylogue_screens : public test::field_font_fixture {
protected:
    // Adds the screens' tags and the levels under test. Apart from the bare one, the levels are
    // copies of the story level or of the level with a next one, each changed in a single header
    // field, so a difference in behaviour can be traced to that field.
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = anylogue_screen_tags();
        for (content_tag &t : campaign_story_tags()) tags.push_back(std::move(t));
        tags.push_back(dialog_elements_collection_tag());
        tags.push_back(make_string_list_tag(LEVEL_NAMES, "level names", {"The River Farms"}));
        content_map map = test::flat_map(1, 1);
        map.header.pregame_collection_tag = CAMPAIGN_PREGAME_COLLECTION_TAG;
        map.header.postgame_collection_tag = CAMPAIGN_POSTGAME_COLLECTION_TAG;
        map.header.storyline_string_tags[0] = CAMPAIGN_STORYLINE_TAG;
        map.header.map_description_string_list_tag = LEVEL_NAMES;
        map.header.picture_caption_string_list_tag = CAMPAIGN_CAPTIONS_TAG;
        map.header.win_ambient_sound_tag = CAMPAIGN_WIN_AMBIENT_TAG;
        map.header.loss_ambient_sound_tag = CAMPAIGN_LOSS_AMBIENT_TAG;
        tags.push_back(make_mesh_tag(STORY_LEVEL, "story level", map));
        // Keeps the header that flat_map gives it, with none of the campaign's collections, story
        // or captions filled in.
        content_map bare = test::flat_map(1, 1);
        tags.push_back(make_mesh_tag(BARE_LEVEL, "bare level", bare));
        content_map no_story = map;
        // No string list with this tag is added, so the header names a story that cannot be found.
        no_story.header.storyline_string_tags[0] = make_tag("gone");
        tags.push_back(make_mesh_tag(NO_STORY_LEVEL, "level without its story", no_story));
        content_map with_next = map;
        // This map is stored under NEXT_LEVEL, so that level names itself as the next one. The
        // branch, last and default-win levels are copied from it and lead to NEXT_LEVEL too.
        with_next.header.next_mesh_tags[0] = NEXT_LEVEL;
        tags.push_back(make_mesh_tag(NEXT_LEVEL, "level with a next one", with_next));
        content_map with_branch = with_next;
        // The second entry is the branch, and it points back at the level itself.
        with_branch.header.next_mesh_tags[1] = BRANCH_LEVEL;
        tags.push_back(make_mesh_tag(BRANCH_LEVEL, "level with a branch", with_branch));
        content_map last = with_next;
        last.header.extra_flags |= _mesh_extra_is_last_level_of_scenario_flag;
        tags.push_back(make_mesh_tag(LAST_LEVEL, "last level", last));
        // A win ambient that is not there: the default one, a copy of the campaign's, is played instead.
        content_map default_win = with_next;
        default_win.header.win_ambient_sound_tag = make_tag("gone");
        tags.push_back(make_mesh_tag(DEFAULT_WIN_LEVEL, "level without its win ambient", default_win));
        for (content_tag &t : campaign_ambient_tags()) {
            if (t.subgroup_tag == CAMPAIGN_WIN_AMBIENT_TAG) {
                // The copy has to be taken before t is moved into tags below, since a moved-from
                // tag no longer holds its data.
                content_tag fallback = t;
                fallback.subgroup_tag = DEFAULT_WIN_AMBIENT_SOUND_TAG;
                tags.push_back(std::move(fallback));
            }
            tags.push_back(std::move(t));
        }
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(std::move(t));
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        initialize_shapes_for_new_map(false);
        // The step functions move the local clock, and the screens write the visited list, the
        // endgame state and the game states; all are saved here for TearDown to put back.
        saved_time = get_local_time();
        saved_visited = game_preferences.number_of_solo_levels_visited;
        saved_endgame = get_cached_endgame_state();
        saved_desired_state = main_globals.desired_state;
        saved_game_state = game_.state;
        // The visited function reads only as many entries as this count states, so zero makes the
        // list empty for the test.
        game_preferences.number_of_solo_levels_visited = 0;
        runs.clear();
        steps_played = 0;
        escape_phase = unknown;
        escape_at = NONE;
        sound_playing_calls_left = 0;
        traced.clear();
        set_anylogue_modal_step_for_tests(play_prologue_step);
        set_anylogue_sound_is_playing_for_tests(scripted_sound_playing);
    }
    // Undoes SetUp in reverse: hooks come off first, then open dialogs go while the shapes are
    // still loaded, and the base fixture is torn down last.
    void TearDown() override
    {
        set_startup_trace(nullptr);
        set_anylogue_modal_step_for_tests(nullptr);
        set_anylogue_sound_is_playing_for_tests(nullptr);
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        set_local_time(saved_time);
        game_preferences.number_of_solo_levels_visited = saved_visited;
        cache_endgame_state(saved_endgame);
        main_globals.desired_state = saved_desired_state;
        game_.state = saved_game_state;
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }
    // The trace is on only during the display call, so traced holds nothing from the fixture's own
    // setup. Neither runs nor traced is cleared here; a test that calls this twice does so itself.
    void show(tag mesh)
    {
        set_startup_trace(trace_into);
        display_mesh_prologue(mesh);
        set_startup_trace(nullptr);
    }
    static bool visited(tag mesh)
    {
        for (int16_t i = 0; i < game_preferences.number_of_solo_levels_visited; ++i) {
            if (game_preferences.solo_levels_visited[i] == mesh) return true;
        }
        return false;
    }

    test::registered_control_kinds kinds;
    int32_t saved_time = 0;
    int16_t saved_visited = 0;
    int16_t saved_endgame = 0;
    int saved_desired_state = NONE;
    int16_t saved_game_state = 0;
};

TEST_F(anylogue_screens, the_prologue_plays_its_phases_in_order_and_marks_the_map_visited)
{
    show(STORY_LEVEL);
    ASSERT_EQ(runs.size(), 5u) << testing::PrintToString(runs);
    EXPECT_EQ(runs[0], (phase_run{big_map_fade, 7}));
    EXPECT_EQ(runs[1], (phase_run{big_map_hold, 151}));
    EXPECT_EQ(runs[2], (phase_run{small_map_fade, 7}));
    EXPECT_EQ(runs[3].kind, scrolling);
    // The length of the scroll is not pinned to a number, unlike the four other phases; more than
    // one step is enough.
    EXPECT_GT(runs[3].steps, 1);
    EXPECT_EQ(runs[4], (phase_run{fade_out, 9}));
    // A count below the bound shows that the prologue ended by itself and was not stopped by the
    // step function.
    EXPECT_LT(steps_played, 20000);
    EXPECT_TRUE(visited(STORY_LEVEL));
    EXPECT_EQ(get_first_dialog(), nullptr);
    // The whole list is compared, so an extra call, a missing one or a changed order fails.
    EXPECT_EQ(traced,
        (std::vector<std::string>{"mark_solo_level_as_visited(mesh)", "fade_out_sound()",
            "display_mesh_cutscene(mesh, 0)"}));
}

TEST_F(anylogue_screens, escape_counts_only_where_the_player_may_end_a_phase)
{
    struct row {
        const char *what;
        phase_kind escape_in;
        std::vector<phase_kind> phases;
    };
    const row rows[] = {
        {"during the big-map fade: nothing", big_map_fade,
            {big_map_fade, big_map_hold, small_map_fade, scrolling, fade_out}},
        {"during the hold: straight to the fade-out", big_map_hold, {big_map_fade, big_map_hold, fade_out}},
        {"while scrolling: to the fade-out", scrolling,
            {big_map_fade, big_map_hold, small_map_fade, scrolling, fade_out}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A hold left over from the previous row would make classify take the opening fade for a
        // fade_out.
        runs.clear();
        steps_played = 0;
        escape_phase = r.escape_in;
        escape_at = 3;
        show(STORY_LEVEL);
        std::vector<phase_kind> kinds;
        for (const phase_run &run : runs) kinds.push_back(run.kind);
        EXPECT_EQ(kinds, r.phases) << testing::PrintToString(runs);
        // Escape is refused during the opening fade, so that phase does not end at step 3; the
        // list of phases above already shows that the prologue went on in full.
        if (r.escape_in != big_map_fade) {
            for (const phase_run &run : runs) {
                if (run.kind == r.escape_in) {
                    EXPECT_EQ(run.steps, 3);
                }
            }
        }
        EXPECT_EQ(runs.back(), (phase_run{fade_out, 9}));
    }
}

TEST_F(anylogue_screens, the_storyline_waits_for_the_narration_to_finish)
{
    show(STORY_LEVEL);
    ASSERT_EQ(runs.size(), 5u);
    // The length with no narration is the baseline, so the test does not depend on how long the
    // text takes.
    const int silent = runs[3].steps;
    runs.clear();
    sound_playing_calls_left = 40;
    show(STORY_LEVEL);
    ASSERT_EQ(runs.size(), 5u);
    // Forty answers of true add exactly forty steps, which holds only if the sound is asked about
    // once a step and only after the text has finished.
    EXPECT_EQ(runs[3].steps, silent + 40);
}

TEST_F(anylogue_screens, a_prologue_missing_its_parts_shows_nothing_but_the_cutscene_is_asked_for)
{
    // Three ways to lack a part: a header without the campaign's tags, a story tag that leads
    // nowhere, and a mesh tag that no level has.
    for (tag mesh : {BARE_LEVEL, NO_STORY_LEVEL, make_tag("none")}) {
        SCOPED_TRACE(tag_to_string(mesh));
        runs.clear();
        traced.clear();
        show(mesh);
        // No runs means that the step function was never called, so no dialog reached its first
        // step.
        EXPECT_TRUE(runs.empty());
        EXPECT_FALSE(visited(mesh));
        EXPECT_EQ(traced, std::vector<std::string>{"display_mesh_cutscene(mesh, 0)"});
    }
}

TEST_F(anylogue_screens, the_insets_follow_the_collections_sequence_name)
{
    show(STORY_LEVEL);
    const inset_graphics_global_data *insets = get_inset_graphics_for_tests();
    // Stops the test before ticks is read if the collection gave another number of pictures.
    ASSERT_EQ(insets->count, 3);
    EXPECT_EQ(insets->ticks[0], 5000);
    EXPECT_EQ(insets->ticks[1], 15000);
    EXPECT_EQ(insets->ticks[2], 30000);
    // The script runs far faster than the clock: the first picture is the one shown.
    EXPECT_EQ(insets->frame_index, 0);
}

// ---------- the epilogue: the script plays its steps and hits an item once the dialog holds

struct epilogue_view {
    // Stays false if the dialog never gets past its fade-in, which tells that case from a dialog
    // with all its buttons hidden.
    bool shown = false;
    // The step function fills these by position, so their order has to match the list it assigns.
    bool ok, revert, restart, skip, film_enabled;
    int default_item;
};
epilogue_view seen;
std::vector<int16_t> epilogue_hits; // played one per step once the fade-in is over
// After a run this also tells how many of the listed hits were handed back.
size_t next_epilogue_hit = 0;
int epilogue_steps = 0;

// Steps 1 to 9 only update the dialog. Step 10 takes the snapshot and returns the first hit, and
// each later step returns the next one. When the list is used up it returns NONE, so the dialog
// has to end by itself or run into the bound.
int16_t play_epilogue_step(anylogue_state *state)
{
    ++epilogue_steps;
    set_local_time(state->target_local_time);
    anylogue_loop_update(state, nullptr);
    if (epilogue_steps <= 9) return NONE; // the fade-in
    if (!seen.shown) {
        dialog_data *dialog = state->dialog;
        seen = {true, bool(bitmap_get_item_visible(dialog, _epilogue_item_ok)),
            bool(bitmap_get_item_visible(dialog, _epilogue_item_revert)),
            bool(bitmap_get_item_visible(dialog, _epilogue_item_restart)),
            bool(bitmap_get_item_visible(dialog, _epilogue_item_skip)),
            bool(bitmap_get_item_enabled(dialog, _epilogue_item_save_last_film)), get_dialog_default_item(dialog)};
    }
    if (epilogue_steps > 2000) return _epilogue_item_quit; // bounded
    return next_epilogue_hit < epilogue_hits.size() ? epilogue_hits[next_epilogue_hit++] : int16_t(NONE);
}

class anylogue_epilogue : public anylogue_screens {
protected:
    void SetUp() override
    {
        anylogue_screens::SetUp();
        // Has to follow the base SetUp, which installs the prologue's step function.
        set_anylogue_modal_step_for_tests(play_epilogue_step);
        seen = {};
        epilogue_hits.clear();
        next_epilogue_hit = 0;
        epilogue_steps = 0;
        main_globals.desired_state = NONE;
        // Accepting the epilogue writes the next level's tag into this data, so it is saved for
        // TearDown.
        saved_new_game = main_globals.new_game_data;
    }
    void TearDown() override
    {
        main_globals.new_game_data = saved_new_game;
        anylogue_screens::TearDown();
    }
    new_game_data saved_new_game = {};
    // Clears all the epilogue records first, so one test can show several screens in a row. The
    // outcome is passed through the cached endgame state, which must be set before the display
    // call.
    void show_epilogue(tag mesh, int16_t endgame_state, std::vector<int16_t> hits)
    {
        seen = {};
        epilogue_hits = std::move(hits);
        next_epilogue_hit = 0;
        epilogue_steps = 0;
        traced.clear();
        // Reset so that a state left by an earlier screen cannot satisfy a test that checks for
        // the main menu.
        main_globals.desired_state = NONE;
        cache_endgame_state(endgame_state);
        set_startup_trace(trace_into);
        display_mesh_epilogue(mesh, true);
        set_startup_trace(nullptr);
    }
};

TEST_F(anylogue_epilogue, victory_and_defeat_show_their_buttons)
{
    struct row {
        const char *what;
        tag mesh;
        int16_t state;
        bool ok, revert, restart, skip;
        int default_item;
    };
    // The two failed victories differ only in the mesh. BRANCH_LEVEL has a second next level, so
    // the player may go on with OK; NEXT_LEVEL has only the first, so restart and skip are
    // offered.
    const row rows[] = {
        {"victory", NEXT_LEVEL, _endgame_successful_victory, true, false, false, false, _epilogue_item_ok},
        {"failed victory with a branch", BRANCH_LEVEL, _endgame_failed_victory, true, false, false, false,
            _epilogue_item_ok},
        {"failed victory without one", NEXT_LEVEL, _endgame_failed_victory, false, false, true, true,
            _epilogue_item_restart},
        {"defeat, nothing saved", NEXT_LEVEL, _endgame_resolved, false, false, true, false, _epilogue_item_restart},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        show_epilogue(r.mesh, r.state, {_epilogue_item_quit});
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.ok, r.ok);
        EXPECT_EQ(seen.revert, r.revert);
        EXPECT_EQ(seen.restart, r.restart);
        EXPECT_EQ(seen.skip, r.skip);
        EXPECT_EQ(seen.default_item, r.default_item);
        // Quit: the closing cutscene of the outcome, then the main menu.
        EXPECT_EQ(main_globals.desired_state, _game_state_displaying_main_menu);
        // Guards the read of traced[0]. Only the first call is compared here; later ones are left
        // open.
        ASSERT_GE(traced.size(), 1u);
        EXPECT_EQ(traced[0], "display_mesh_cutscene(mesh, outcome.cutscene)");
        EXPECT_EQ(get_first_dialog(), nullptr);
    }
}

TEST_F(anylogue_epilogue, ok_goes_on_to_the_next_level_or_the_branch_with_an_autosave)
{
    struct row {
        const char *what;
        int16_t state;
        tag next;
    };
    const row rows[] = {
        {"victory: the next level", _endgame_successful_victory, NEXT_LEVEL},
        {"failed victory: the branch", _endgame_failed_victory, BRANCH_LEVEL},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each row, so a true value afterwards comes from this row's OK.
        autosave_for_new_level_hack = false;
        show_epilogue(BRANCH_LEVEL, r.state, {_epilogue_item_ok});
        // Both rows use the same mesh: victory takes entry 0 of its next levels and a failed
        // victory takes entry 1.
        EXPECT_EQ(main_globals.new_game_data.parameters.scenario_tag, r.next);
        EXPECT_EQ(main_globals.desired_state, _game_state_displaying_mesh_prologue);
        EXPECT_TRUE(autosave_for_new_level_hack);
    }
    // The fixture does not save this flag, so the test puts it back to false itself.
    autosave_for_new_level_hack = false;
}

TEST_F(anylogue_epilogue, items_that_only_show_things_keep_the_dialog_open)
{
    show_epilogue(NEXT_LEVEL, _endgame_successful_victory,
        {_epilogue_item_top_layer, _epilogue_item_report, _epilogue_item_victory_or_defeat,
            _epilogue_item_save_last_film, _epilogue_item_quit});
    // All five hits were handed back, so none of the first four closed the dialog. Had the second
    // one done so, the index would have stopped at 2.
    EXPECT_EQ(next_epilogue_hit, 5u);
    // Nothing was recorded, so the film is not saved and its button stays.
    EXPECT_TRUE(seen.film_enabled);
    EXPECT_EQ(main_globals.desired_state, _game_state_displaying_main_menu);
}

TEST_F(anylogue_epilogue, the_front_end_map_goes_to_the_main_menu_without_a_screen)
{
    for (int16_t state : {_endgame_successful_victory, _endgame_resolved}) {
        show_epilogue(FRONT_END_MESH_TAG, state, {});
        // Zero steps means that no dialog was run for this map.
        EXPECT_EQ(epilogue_steps, 0);
        EXPECT_EQ(main_globals.desired_state, _game_state_displaying_main_menu);
    }
}

TEST_F(anylogue_epilogue, the_last_level_plays_the_game_epilogue_and_restores_the_state)
{
    // Set to a known state so that the check at the end can tell that it was put back after the
    // game epilogue.
    game_.state = _game_state_displaying_mesh_epilogue;
    // No hits are listed, as this dialog is expected to end without one.
    show_epilogue(LAST_LEVEL, _endgame_successful_victory, {});
    EXPECT_EQ(traced,
        (std::vector<std::string>{"display_mesh_cutscene(mesh, outcome.cutscene)", "display_game_epilogue()"}));
    // The game epilogue scrolled its text over the dialog and faded out.
    EXPECT_GT(epilogue_steps, 9);
    EXPECT_EQ(game_.state, _game_state_displaying_mesh_epilogue);
    EXPECT_EQ(main_globals.desired_state, _game_state_displaying_main_menu);
    EXPECT_EQ(get_first_dialog(), nullptr);
}

TEST_F(anylogue_epilogue, a_victory_marks_the_next_level_visited)
{
    // The failed victory comes first because the visited list lasts through the test; after the
    // victory the level would already be on it. NEXT_LEVEL is its own next level, so its tag is
    // the one to look for.
    show_epilogue(NEXT_LEVEL, _endgame_failed_victory, {_epilogue_item_quit});
    EXPECT_FALSE(visited(NEXT_LEVEL));
    show_epilogue(NEXT_LEVEL, _endgame_successful_victory, {_epilogue_item_quit});
    EXPECT_TRUE(visited(NEXT_LEVEL));
}

TEST_F(anylogue_epilogue, the_outcome_loads_the_maps_win_or_loss_ambient_or_the_default_one)
{
    struct row {
        const char *what;
        tag mesh;
        int16_t state;
        tag loaded, not_loaded;
    };
    const row rows[] = {
        {"victory", NEXT_LEVEL, _endgame_successful_victory, CAMPAIGN_WIN_AMBIENT_TAG, CAMPAIGN_LOSS_AMBIENT_TAG},
        {"defeat", NEXT_LEVEL, _endgame_resolved, CAMPAIGN_LOSS_AMBIENT_TAG, CAMPAIGN_WIN_AMBIENT_TAG},
        {"victory, its ambient missing", DEFAULT_WIN_LEVEL, _endgame_successful_victory, DEFAULT_WIN_AMBIENT_SOUND_TAG,
            CAMPAIGN_LOSS_AMBIENT_TAG},
    };
    initialize_sound_manager();
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Loaded definitions are renewed for each row. Without this the win ambient from the first
        // row could still be found in the defeat row, which expects it to be absent.
        initialize_sound_manager_for_new_map();
        show_epilogue(r.mesh, r.state, {_epilogue_item_quit});
        EXPECT_NE(subgroup_tag_to_definition_index(&ambient_sound_definitions, r.loaded), NONE);
        EXPECT_EQ(subgroup_tag_to_definition_index(&ambient_sound_definitions, r.not_loaded), NONE);
        dispose_sound_manager_from_old_map();
    }
}

} // namespace
} // namespace vesk

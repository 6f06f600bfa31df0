// anylogue_goldens_test.cpp: the prologue and epilogue as drawn at each screen encoding, caught part way through
// their runs: the big map held, the small map scrolling with its inset, the victory and defeat screens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/anylogue_writer.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"
#include "interface/anylogue.h"
#include "shell/game_states.h"
#include "shell/vesk.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

// Compares single frames of the prologue and epilogue with stored images, once for each entry of
// GOLDEN_SCREENS. SetUp builds the tags of one level, starts the controls fixture and installs
// capture_at_step as the modal step that drives the dialogs. A test sets capture_step and
// capture_name, calls the display function and reads the outcome from captures afterwards. These
// settings are file-level variables, so they must be in place before the display call.
constexpr tag STORY_LEVEL = make_tag("lv01");

// The frame is taken at this step of the run and the run then ended as Escape would end it.
int capture_step = 0;
int steps = 0;
test::golden_screen capture_screen = {};
std::string capture_name;
// The comparison runs inside the step callback, which returns a value and so cannot use ASSERT;
// results wait here until the display call is back.
std::vector<::testing::AssertionResult> captures;
int16_t hit_after_capture = NONE;

// Advances the run by one step with the clock set to the step's target time, so nothing waits.
// Steps count from 1: a capture_step of 47 compares the frame left by the 47th update.
int16_t capture_at_step(anylogue_state *state)
{
    ++steps;
    set_local_time(state->target_local_time);
    anylogue_loop_update(state, nullptr);
    if (steps == capture_step) {
        captures.push_back(test::dialogs_match_golden(state->dialog, capture_screen, capture_name));
        if (state->abortable) state->done = true;
        return hit_after_capture;
    }
    if (steps > 5000) state->done = true;
    return NONE;
}

class anylogue_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = anylogue_screen_tags();
        for (content_tag &t : campaign_story_tags()) tags.push_back(std::move(t));
        tags.push_back(make_string_list_tag(make_tag("lvnm"), "level names", {"The River Farms"}));
        content_map map = test::flat_map(1, 1);
        map.header.pregame_collection_tag = CAMPAIGN_PREGAME_COLLECTION_TAG;
        map.header.postgame_collection_tag = CAMPAIGN_POSTGAME_COLLECTION_TAG;
        map.header.storyline_string_tags[0] = CAMPAIGN_STORYLINE_TAG;
        map.header.map_description_string_list_tag = make_tag("lvnm");
        map.header.picture_caption_string_list_tag = CAMPAIGN_CAPTIONS_TAG;
        // The level names itself as its next one, which gives the victory screen a next level
        // without a second mesh tag.
        map.header.next_mesh_tags[0] = STORY_LEVEL;
        tags.push_back(make_mesh_tag(STORY_LEVEL, "story level", map));
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        // The fixture's own dialog goes, since the display functions open theirs.
        dispose_dialog(dialog);
        dialog = nullptr;
        saved_endgame = get_cached_endgame_state();
        saved_desired_state = main_globals.desired_state;
        captures.clear();
        steps = 0;
        capture_screen = GetParam();
        hit_after_capture = NONE;
        set_anylogue_modal_step_for_tests(capture_at_step);
        // Narration is reported as finished at once, so it cannot prolong a run.
        set_anylogue_sound_is_playing_for_tests([](int16_t) -> boolean { return false; });
    }
    void TearDown() override
    {
        set_anylogue_modal_step_for_tests(nullptr);
        set_anylogue_sound_is_playing_for_tests(nullptr);
        cache_endgame_state(saved_endgame);
        main_globals.desired_state = saved_desired_state;
        stop();
    }
    void expect_one_capture()
    {
        // An empty list means the run ended before capture_step; stopping here keeps captures[0]
        // from being read.
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_TRUE(captures[0]);
    }

    test::registered_control_kinds kinds;
    int16_t saved_endgame = 0;
    int saved_desired_state = NONE;
};

TEST_P(anylogue_goldens, the_big_map_held)
{
    capture_step = 7 + 40; // the fade-in's 7 steps, then well into the hold
    capture_name = "prologue_big_map";
    display_mesh_prologue(STORY_LEVEL);
    expect_one_capture();
}

TEST_P(anylogue_goldens, the_small_map_scrolling_with_its_inset)
{
    // Step 285: the two fades and the hold take 7 + 151 + 7 = 165, so this is the 120th step of
    // scrolling.
    capture_step = 7 + 151 + 7 + 120;
    capture_name = "prologue_small_map";
    display_mesh_prologue(STORY_LEVEL);
    expect_one_capture();
}

TEST_P(anylogue_goldens, the_victory_and_defeat_screens)
{
    struct row {
        int16_t state;
        const char *name;
    };
    for (const row &r :
        {row{_endgame_successful_victory, "epilogue_victory"}, row{_endgame_resolved, "epilogue_defeat"}}) {
        SCOPED_TRACE(r.name);
        // SetUp runs once for both rows. A step count left from the first screen would already be
        // at 29 or more and never match again.
        captures.clear();
        steps = 0;
        capture_step = 9 + 20;
        capture_name = r.name;
        hit_after_capture = _epilogue_item_quit;
        cache_endgame_state(r.state);
        display_mesh_epilogue(STORY_LEVEL, true);
        expect_one_capture();
    }
}

INSTANTIATE_TEST_SUITE_P(screens, anylogue_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk

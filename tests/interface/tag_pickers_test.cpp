// tag_pickers_test.cpp: the save-as picker, the rename dialog and the replace and delete confirmations over local
// films and saved games, answered by a scripted hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "content/new_game_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "interface/tag_pickers.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

using step = std::function<int16_t(dialog_data *dialog, tag dialog_tag)>;
// The script holds one answer for each dialog run a test expects, taken in order. next_step is the
// index of the answer to give next, so both have to be reset together, as run() and SetUp do.
std::vector<step> script;
size_t next_step = 0;
// Each dialog run, with its prompt where it has one.
std::vector<std::string> seen;

// Stands in for the modal loop: each call is one dialog run. It first records which dialog ran,
// then lets the next scripted step act on the live dialog and returns that step's item as the one
// hit.
int16_t scripted_step(dialog_data *dialog, tag dialog_tag)
{
    std::string entry = tag_to_string(dialog_tag);
    // Both confirmations keep their question in the same static item, so an entry reads "suyw" or
    // "su01", a space and the prompt. The other dialogs are recorded by tag alone, as in "stpt".
    if (dialog_tag == SURE_YOU_WANT_TO_REPLACE_DIALOG || dialog_tag == SURE_YOU_WANT_TO_DELETE_DIALOG) {
        char text[256] = {};
        get_bitmap_dialog_static_item_text(dialog, iREPLACE_PROMPT, text, sizeof(text));
        entry += std::string(" ") + text;
    }
    seen.push_back(entry);
    // Past the end of the script the run is reported as a failure and answered with Cancel, so a
    // picker that asks once too often is turned down rather than left waiting.
    if (next_step < script.size()) return script[next_step++](dialog, dialog_tag);
    ADD_FAILURE() << "the script ended in " << tag_to_string(dialog_tag);
    return TAG_PICKER_CANCEL;
}

// Makes a step that puts the name in the edit field and reports that field as the item hit, so the
// picker gets a turn to react before the next step. Only the pointer is captured, so the string
// must outlive the step; the tests use literals.
step type(const char *name)
{
    return [name](dialog_data *dialog, tag dialog_tag) -> int16_t {
        EXPECT_EQ(dialog_tag, STANDARD_PUT_TAG_DIALOG);
        set_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, name);
        return iNEW_TAG_NAME;
    };
}

step hit(int16_t item_id)
{
    return [item_id](dialog_data *, tag) -> int16_t { return item_id; };
}

std::string name_field(dialog_data *dialog)
{
    char name[64] = {};
    get_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, name, sizeof(name));
    return name;
}

// Each test starts with one film, "Taken", and one saved game, "Keep". The different names matter:
// a film name is in use only among films, and the prompts test relies on no saved game being
// called "Taken".
class tag_pickers_test : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = tag_picker_tags();
        if (!prompts.empty()) {
            // The demo's prompts are removed before the replacements go in, so that only one tag
            // with this subgroup is loaded.
            std::erase_if(tags, [](const content_tag &t) { return t.subgroup_tag == INTERNAL_REPLAY_PROMPTS_TAG; });
            tags.push_back(make_string_list_tag(INTERNAL_REPLAY_PROMPTS_TAG, "replay prompts", prompts));
        }
        start(_32bit_encoding, 32, false, tags, true);
        // The confirmation hook is global. It is saved here, cleared for the length of the test
        // and put back by TearDown, so no other test sees the change.
        saved_confirmation = tag_picker_confirmation_proc;
        tag_picker_confirmation_proc = nullptr;
        set_tag_pickers_modal_step_for_tests(scripted_step);
        script.clear();
        next_step = 0;
        seen.clear();
        taken = tag_file_new(RECORDING_GROUP_TAG, "Taken", 1);
        ASSERT_NE(taken, NONE);
        ASSERT_NE(tag_file_new(SAVED_GAME_GROUP_TAG, "Keep", 1), NONE);
    }
    void TearDown() override
    {
        set_tag_pickers_modal_step_for_tests(nullptr);
        tag_picker_confirmation_proc = saved_confirmation;
        stop();
    }
    // Only loads the answers and forgets earlier runs; the picker call that follows uses them up.
    // It has to come before every such call, or seen would still hold the entries of the last one.
    void run(std::vector<step> steps)
    {
        script = std::move(steps);
        next_step = 0;
        seen.clear();
    }
    // Lists the names of the films now on disk, at most 16, in the order the enumeration gives
    // them. Callers that expect several names sort them first.
    static std::vector<std::string> films()
    {
        int32_t found[16];
        tag_file_info filter;
        tag_file_info_new(&filter);
        filter.group_tag = RECORDING_GROUP_TAG;
        std::vector<std::string> names;
        for (int32_t i = 0, n = tag_file_enumerate(&filter, found, 16); i < n; ++i) {
            names.emplace_back(tag_file_full_filename_get(found[i]));
        }
        return names;
    }

    bool (*saved_confirmation)(tag, const char *) = nullptr;
    int32_t taken = NONE;
    std::vector<std::string> prompts; // in place of the demo's when not empty
};

// Prompts of a plugin that are not formats of exactly one string.
class tag_picker_prompts_test : public tag_pickers_test {
protected:
    // The prompts have to be set before the base SetUp, which reads them while it builds the tags.
    // In order they are replace saved game, delete saved game, replace film and delete film.
    void SetUp() override
    {
        prompts = {"%s%n", "Delete %s or %s?", "%d films", "Delete \"%s\" for good?"};
        tag_pickers_test::SetUp();
    }
};

// Cancelling the question returns to the picker instead of ending it, which is why the second row
// needs two Cancels and four runs: name, OK, question, picker again. Only then does the call give
// NONE.
TEST_F(tag_pickers_test, saving_under_a_name_of_any_case_asks_before_replacing)
{
    // The question quotes the name as typed, "TAKEN", although the film on disk is "Taken".
    const std::string asked = "suyw A film named \"TAKEN\" already exists. Replace it?";
    struct row {
        const char *name;
        std::vector<step> answers; // after the name and OK
        std::vector<std::string> runs;
        bool made;
    } rows[] = {
        {"Fresh", {}, {"stpt", "stpt"}, true},
        {"TAKEN", {hit(TAG_PICKER_CANCEL), hit(TAG_PICKER_CANCEL)}, {"stpt", "stpt", asked, "stpt"}, false},
        {"TAKEN", {hit(TAG_PICKER_OK)}, {"stpt", "stpt", asked}, true},
    };
    for (const row &r : rows) {
        std::vector<step> steps = {type(r.name), hit(TAG_PICKER_OK)};
        steps.insert(steps.end(), r.answers.begin(), r.answers.end());
        run(steps);
        int32_t made = bitmap_standard_put_tag("Save the film as:", RECORDING_GROUP_TAG, "Film", 1, nullptr);
        EXPECT_EQ(made != NONE, r.made) << r.name;
        EXPECT_EQ(seen, r.runs) << r.name;
        if (made != NONE) {
            // Case is ignored here, since a replacement need not show which of the two spellings
            // the file kept.
            EXPECT_EQ(strcasecmp(tag_file_full_filename_get(made), r.name), 0);
        }
    }
    // The replacement left one film of that name.
    EXPECT_EQ(films().size(), 2u);
}

// The first step types the name and the second samples the OK button, because the button can
// change only after the picker has handled the edit. " x" passes since one visible character is
// enough and its first character is a space, not a dot; "x." passes since its dot comes last.
TEST_F(tag_pickers_test, ok_stays_disabled_for_names_without_a_visible_character_or_beginning_with_a_dot)
{
    struct row {
        const char *name;
        bool enabled;
    } rows[] = {{"   ", false}, {".x", false}, {"", false}, {"Forbidden", false}, {" x", true}, {"x.", true}};
    for (const row &r : rows) {
        bool enabled = false;
        run({type(r.name), [&](dialog_data *dialog, tag) -> int16_t {
                 enabled = bitmap_get_item_enabled(dialog, TAG_PICKER_OK);
                 return TAG_PICKER_CANCEL;
             }});
        // The last argument is a name the picker must refuse, which is why "Forbidden" leaves OK
        // disabled in the rows above.
        EXPECT_EQ(bitmap_standard_put_tag("", RECORDING_GROUP_TAG, "Film", 1, "Forbidden"), NONE);
        EXPECT_EQ(enabled, r.enabled) << '"' << r.name << '"';
    }
}

// Three runs are expected: the list selection, the double click arriving as OK, and the question.
// Index 0 is "Taken" because it is the only film at this point, and selecting it must overwrite
// the suggested "Film".
TEST_F(tag_pickers_test, a_listed_film_fills_the_name_and_a_double_click_saves_over_it_after_asking)
{
    std::string filled;
    run({[&](dialog_data *dialog, tag) -> int16_t {
             EXPECT_EQ(name_field(dialog), "Film");
             EXPECT_EQ(get_dialog_focus(dialog), iNEW_TAG_NAME);
             bitmap_select_list_item(dialog, iFILES_TO_PUT_LIST, 0);
             return iFILES_TO_PUT_LIST;
         },
        [&](dialog_data *dialog, tag) -> int16_t {
            filled = name_field(dialog);
            return TAG_PICKER_OK; // the list's double click
        },
        hit(TAG_PICKER_OK)});
    int32_t made = bitmap_standard_put_tag("", RECORDING_GROUP_TAG, "Film", 1, nullptr);
    EXPECT_EQ(filled, "Taken");
    EXPECT_NE(made, NONE);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(films(), std::vector<std::string>({"Taken"}));
}

// The rows build on each other, as film is passed by address and carried along. Its own name needs
// no question and changes nothing. "other" meets the existing "Other": two Cancels give three runs
// and leave both films, while OK gives two runs and leaves one film, listed as "Other".
TEST_F(tag_pickers_test, renaming_asks_only_for_another_films_name)
{
    ASSERT_NE(tag_file_new(RECORDING_GROUP_TAG, "Other", 1), NONE);
    struct row {
        const char *name;
        std::vector<step> answers;
        size_t runs;
        std::vector<std::string> after;
    } rows[] = {
        {"Taken", {}, 1, {"Other", "Taken"}},
        {"Renamed", {}, 1, {"Other", "Renamed"}},
        {"other", {hit(TAG_PICKER_CANCEL), hit(TAG_PICKER_CANCEL)}, 3, {"Other", "Renamed"}},
        {"other", {hit(TAG_PICKER_OK)}, 2, {"Other"}},
    };
    int32_t film = taken;
    for (const row &r : rows) {
        std::vector<step> steps = {[&](dialog_data *dialog, tag) -> int16_t {
            char button[64] = {};
            get_button_control_name(dialog, TAG_PICKER_OK, button, sizeof(button));
            EXPECT_EQ(std::string(button), "Rename");
            // While renaming, the list only shows which names are in use, so its entries cannot be
            // chosen.
            EXPECT_FALSE(bitmap_list_item_enabled(dialog, iFILES_TO_PUT_LIST, 0));
            set_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, r.name);
            return TAG_PICKER_OK;
        }};
        steps.insert(steps.end(), r.answers.begin(), r.answers.end());
        run(steps);
        bitmap_rename_tag(&film, "Rename the film:", RECORDING_GROUP_TAG);
        EXPECT_EQ(seen.size(), r.runs) << r.name;
        std::vector<std::string> names = films();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, r.after) << r.name;
    }
}

// The wording follows the group passed in, not the file: the last row hands over the film's own
// index with the saved game group and must read "saved game".
TEST_F(tag_pickers_test, the_delete_confirmation_names_a_saved_game_or_a_film)
{
    struct row {
        file_tag group;
        int16_t answer;
        bool confirmed;
        std::string prompt;
    } rows[] = {
        {RECORDING_GROUP_TAG, TAG_PICKER_OK, true, "su01 Delete the film \"Taken\"?"},
        {RECORDING_GROUP_TAG, TAG_PICKER_CANCEL, false, "su01 Delete the film \"Taken\"?"},
        {SAVED_GAME_GROUP_TAG, TAG_PICKER_OK, true, "su01 Delete the saved game \"Taken\"?"},
    };
    for (const row &r : rows) {
        run({hit(r.answer)});
        EXPECT_EQ(sure_you_want_to_delete(taken, r.group), r.confirmed);
        EXPECT_EQ(seen, std::vector<std::string>({r.prompt}));
    }
    EXPECT_EQ(films().size(), 1u); // the caller deletes
}

// Two of the formats take more than one argument and one takes a number, so these must appear
// unchanged. Only the last, with its single string, gets the name filled in.
TEST_F(tag_picker_prompts_test, a_prompt_is_a_format_only_with_exactly_one_string)
{
    struct row {
        file_tag group;
        bool replace;
        std::string shown;
    } rows[] = {
        {SAVED_GAME_GROUP_TAG, true, "suyw %s%n"},
        {SAVED_GAME_GROUP_TAG, false, "su01 Delete %s or %s?"},
        {RECORDING_GROUP_TAG, true, "suyw %d films"},
        {RECORDING_GROUP_TAG, false, "su01 Delete \"Taken\" for good?"},
    };
    for (const row &r : rows) {
        run({hit(TAG_PICKER_CANCEL)});
        // The replace question looks a file up by name, while the delete question is given the
        // file's index. Cancel must come back as false from both.
        bool answered = r.replace ? unique_name_or_desires_replacement(r.group, "Taken")
                                  : sure_you_want_to_delete(taken, r.group);
        if (r.replace && r.group == SAVED_GAME_GROUP_TAG) {
            // No saved game is named so: nothing is asked.
            EXPECT_TRUE(answered);
            EXPECT_TRUE(seen.empty());
            // Once a saved game has the name too, the same call must ask. The first script was
            // never used, so run() loads a fresh one.
            ASSERT_NE(tag_file_new(SAVED_GAME_GROUP_TAG, "Taken", 1), NONE);
            run({hit(TAG_PICKER_CANCEL)});
            answered = unique_name_or_desires_replacement(r.group, "Taken");
        }
        EXPECT_FALSE(answered);
        EXPECT_EQ(seen, std::vector<std::string>({r.shown}));
    }
}

} // namespace
} // namespace vesk

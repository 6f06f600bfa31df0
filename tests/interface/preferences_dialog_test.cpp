// preferences_dialog_test.cpp: the preferences dialog's run: every verb to the panels in order, OK committing and
// Cancel discarding the screen panel's edits, and the controls panel's button opening the controls dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "game/trace.h"
#include "interface/preferences_dialog.h"
#include "shell/keybindings.h"
#include "support/preferences_fixture.h"

namespace vesk {
namespace {

// Runs the whole preferences dialog with a script in place of the user. play_script hands the
// modal run one hit at a time, trace_into collects the calls the panels report, and
// cancel_controls closes the controls dialog when a hit opens it. They share globals with the
// tests, so script and next_hit must be set before each run. SetUp clears them and installs the
// steps, and TearDown takes the steps out again.
std::vector<std::string> traced;
void trace_into(const char *call)
{
    // Stored as a string of its own, so the entry does not depend on how long the caller keeps the
    // text.
    traced.push_back(call);
}

// The hits the modal run returns, in order; before each, what the user changed.
struct scripted_hit {
    int16_t item;
    int16_t checkbox_to_toggle; // NONE for none
};
std::vector<scripted_hit> script;
size_t next_hit = 0;
int16_t play_script(dialog_data *dialog)
{
    // Bounded: a script that never ends the run cancels it.
    if (next_hit >= script.size() || next_hit > 50) return 2;
    const scripted_hit &hit = script[next_hit++];
    // The box is switched before the hit is returned, so a panel that handles the hit already
    // finds the new state.
    if (hit.checkbox_to_toggle != NONE)
        set_checkbox_state(dialog, hit.checkbox_to_toggle, !get_checkbox_state(dialog, hit.checkbox_to_toggle));
    return hit.item;
}

std::vector<tag> controls_dialogs_seen;
int16_t cancel_controls(dialog_data *dialog)
{
    rectangle2d bounds;
    get_dialog_bounds(dialog, &bounds);
    // Tells the keyboard dialog by its iKEY control and records NONE for any other, so opening the
    // wrong dialog shows up in the comparison.
    controls_dialogs_seen.push_back(find_control(dialog, iKEY) ? KEYBOARD_PREFS_DIALOG_TAG : tag(NONE));
    return iKEYBINDINGS_CANCEL;
}

class preferences_dialog : public test::preferences_fixture {
protected:
    void SetUp() override
    {
        // The base goes first, because it makes the dialog that is disposed of next.
        preferences_fixture::SetUp();
        // The fixture's own '!prf' is not the one the run makes.
        dispose_dialog(dialog);
        dialog = nullptr;
        traced.clear();
        script.clear();
        next_hit = 0;
        controls_dialogs_seen.clear();
        set_preferences_modal_step_for_tests(play_script);
        set_keybindings_modal_step_for_tests(cancel_controls);
    }
    void TearDown() override
    {
        // Also turned off here, in case a test ended with the trace still on.
        set_startup_trace(nullptr);
        set_preferences_modal_step_for_tests(nullptr);
        set_keybindings_modal_step_for_tests(nullptr);
        preferences_fixture::TearDown();
    }
    // Builds the expected trace of one verb: five lines in panel order, the first for verb 0 being
    // "game panel verb 0 parameter -1".
    static std::vector<std::string> panels_given(int verb, int parameter)
    {
        std::vector<std::string> calls;
        for (const char *panel : {"game", "sound", "screen", "controls", "interface"})
            calls.push_back(
                std::string(panel) + " panel verb " + std::to_string(verb) + " parameter " + std::to_string(parameter));
        return calls;
    }
};

TEST_F(preferences_dialog, every_verb_goes_to_the_five_panels_in_order)
{
    struct row {
        const char *what;
        std::vector<scripted_hit> hits;
        std::vector<std::vector<std::string>> verbs;
    };
    // In the first row the hit NONE reaches no panel, 13 goes out as verb 2 with parameter 13, and
    // 1 ends the run with verb 3: three verbs to five panels, 15 lines. Cancel at once gives verbs
    // 0 and 4, 10 lines.
    const row rows[] = {
        {"a hit then OK", {{NONE, NONE}, {13, NONE}, {1, NONE}},
            {panels_given(0, -1), panels_given(2, 13), panels_given(3, -1)}},
        {"Cancel at once", {{2, NONE}}, {panels_given(0, -1), panels_given(4, -1)}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        traced.clear();
        script = r.hits;
        next_hit = 0;
        set_startup_trace(trace_into);
        handle_preferences_dialog(false);
        set_startup_trace(nullptr);
        std::vector<std::string> expected;
        for (const auto &verb : r.verbs) expected.insert(expected.end(), verb.begin(), verb.end());
        EXPECT_EQ(traced, expected);
        EXPECT_EQ(get_first_dialog(), nullptr);
    }
}

TEST_F(preferences_dialog, ok_keeps_the_screen_panels_edit_and_cancel_undoes_it)
{
    // As at start-up, the record in use is the stored one.
    save_screen_parameters(&record);
    // Copied after the save, so that memory and stored record agree at the start and both can be
    // compared after Cancel.
    const screen_parameters before = record;
    const std::vector<byte> stored = stored_record();
    // Switches the filtering box, reports that box as the hit, then cancels with 2. Neither the
    // record in memory nor the stored one may differ afterwards.
    script = {{iLANDSCAPE_FILTERING, iLANDSCAPE_FILTERING}, {2, NONE}};
    handle_preferences_dialog(false);
    EXPECT_EQ(record.flags, before.flags);
    EXPECT_EQ(record.device_index, before.device_index);
    EXPECT_EQ(stored_record(), stored);

    script = {{iLANDSCAPE_FILTERING, iLANDSCAPE_FILTERING}, {1, NONE}};
    // The run above used both hits; without the rewind play_script would find the script at its
    // end and cancel.
    next_hit = 0;
    handle_preferences_dialog(false);
    // The box started switched on, so one toggle clears the flag.
    EXPECT_EQ(record.flags & _screen_pref_landscape_filtering_flag, 0);
    const std::vector<byte> image = stored_record();
    ASSERT_EQ(image.size(), 84u);
    // The flags lie at bytes 2 and 3 of the stored record, high byte first.
    EXPECT_EQ(uint16_t(image[2] << 8 | image[3]), record.flags);
}

TEST_F(preferences_dialog, configure_controls_opens_the_controls_dialog)
{
    // The first hit opens the controls dialog, which cancel_controls closes at once; the outer run
    // must then still be there to take the 2 that cancels it.
    script = {{iCONFIGURE_CONTROLS, NONE}, {2, NONE}};
    handle_preferences_dialog(false);
    EXPECT_EQ(controls_dialogs_seen, std::vector<tag>{KEYBOARD_PREFS_DIALOG_TAG});
    EXPECT_EQ(get_first_dialog(), nullptr);
}

} // namespace
} // namespace vesk

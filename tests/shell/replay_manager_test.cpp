// replay_manager_test.cpp: the film manager over the films of a game folder, run with scripted item hits.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "content/film_builder.h"
#include "content/local_tag_writer.h"
#include "content/main_menu_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/list_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/tag_files.h"
#include "shell/film_fixtures.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/replay_manager.h"
#include "support/control_kinds_fixture.h"

namespace vesk {
namespace {

// Each scripted step notes what the dialog shows, then hits the next item.
std::vector<int16_t> scripted_hits;
// Collects one bracketed group for each step the manager asks for. The test clears it before each
// run, so a run's output holds that run's groups alone.
std::string shown;

// Names the listed films in row order with a comma after each. An empty list gives an empty
// string, which is why the first expectation has nothing between the bracket and "selected".
std::string rows(dialog_data *dialog)
{
    std::string names;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST); ++row) {
        tag_list_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, iRECORDINGS_TO_GET_LIST, row, &data, &length);
        names += std::string(tag_file_name_get(data.tag_index)) + ",";
    }
    return names;
}

// Stands in for the player. The state is written down before the hit is made, so a group shows the
// effect of the hit before it, not of the one being returned.
int16_t scripted_step(dialog_data *dialog)
{
    char caption[64];
    get_button_control_name(dialog, iBEGIN_REPLAY, caption, int(sizeof(caption)));
    const int32_t selected = get_tag_list_selected_header(dialog, iRECORDINGS_TO_GET_LIST);
    shown += "[" + rows(dialog) + " selected " + (selected == NONE ? "none" : tag_file_name_get(selected)) + " begin "
        + caption + " " + std::to_string(bitmap_get_item_enabled(dialog, iBEGIN_REPLAY)) + " delete "
        + std::to_string(bitmap_get_item_enabled(dialog, iDELETE_REPLAY)) + " rename "
        + std::to_string(bitmap_get_item_enabled(dialog, iRENAME_REPLAY)) + " save last "
        + std::to_string(bitmap_get_item_enabled(dialog, iSAVE_LAST_REPLAY)) + " panel "
        + std::to_string(bitmap_get_item_visible(dialog, iGAME_PANEL)) + " players "
        + std::to_string(bitmap_get_item_visible(dialog, iPLAYER_LIST)) + "]";
    // A script that has run out answers cancel, so the manager is not kept waiting for a hit.
    if (scripted_hits.empty()) return iCANCEL_REPLAY;
    const int16_t hit = scripted_hits.front();
    scripted_hits.erase(scripted_hits.begin());
    // Returning the list's item number moves no selection by itself, so the second row (index 1)
    // is selected first, as a click would have done.
    if (hit == iRECORDINGS_TO_GET_LIST) bitmap_select_list_item(dialog, iRECORDINGS_TO_GET_LIST, 1);
    return hit;
}

using replay_manager_test = test::film_folder;

TEST_F(replay_manager_test, lists_the_films_starts_the_chosen_one_and_reselects_it_when_opened_again)
{
    std::string text = test::in_started_shell([] {
        test::registered_control_kinds kinds;
        for (const content_tag &content : main_menu_tags()) write_content_local_tag(content);
        set_replay_manager_modal_step_for_tests(scripted_step);
        std::ostringstream out;

        // No film yet: nothing to begin, delete or rename, and no card.
        shown.clear();
        scripted_hits = {iCANCEL_REPLAY};
        out << "empty " << replay_manager(&main_globals.new_game_data) << shown << "\n";

        // Building one film gives two rows: the film kept under this name and the last recording.
        build_film(make_film_script(300, 5), "Kept Film");
        shown.clear();
        // The second row is the last recording: it can be saved under a name, not renamed.
        scripted_hits = {iRECORDINGS_TO_GET_LIST, iBEGIN_REPLAY};
        // The chained output runs left to right, so shown is written after the manager has
        // returned. Two groups are expected: Kept Film selected, then the last recording selected.
        out << "begin " << replay_manager(&main_globals.new_game_data) << shown << "\n";
        out << "replay " << (main_globals.new_game_data.parameters.type == _game_type_replay) << "\n";
        // Beginning a replay leaves a dialog behind. It is disposed of here so that the later
        // count of dialogs tells about the cancelled run.
        dispose_dialog(get_first_dialog());

        shown.clear();
        scripted_hits = {iCANCEL_REPLAY};
        out << "again " << replay_manager(&main_globals.new_game_data) << shown << "\n";
        out << "dialogs left " << (get_first_dialog() != nullptr) << "\n";
        set_replay_manager_modal_step_for_tests(nullptr);
        return out.str();
    });
    EXPECT_NE(text.find("empty 0[ selected none begin Begin 0 delete 0 rename 0 save last 0 panel 0 players 0]"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("selected Kept Film begin Begin 1 delete 1 rename 1"), std::string::npos) << text;
    EXPECT_NE(text.find("rename 0 save last 1 panel 1 players 1]"), std::string::npos) << text;
    EXPECT_NE(text.find("replay 1"), std::string::npos) << text;
    EXPECT_NE(text.find("dialogs left 0"), std::string::npos) << text;
    // Opened again, the film started last is the one selected.
    const size_t again = text.find("again 0[");
    ASSERT_NE(again, std::string::npos) << text;
    // The search starts at the third run, because the second run's text also has the last
    // recording selected.
    EXPECT_NE(text.find("selected " + std::string(LAST_RECORDING_NAME), again), std::string::npos) << text;
}

} // namespace
} // namespace vesk

// saved_games_test.cpp: saving a generated game, its stored layout, continuing it by fast replay, damaged saves,
// the snapshot and the dialogs' items.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <sstream>

#include "content/load_game_dialog_writer.h"
#include "content/local_tag_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/loading_progress_dialog.h"
#include "interface/new_game_dialog.h"
#include "interface/tag_pickers.h"
#include "net/autohost.h"
#include "net/netgame_validity.h"
#include "shell/film_fixtures.h"
#include "shell/input_routing.h"
#include "shell/observer.h"
#include "shell/saved_games.h"
#include "support/control_kinds_fixture.h"

namespace vesk {
namespace {

using test::be16;
using test::be32;
using test::in_started_shell;

// Reads a save from the folder and cuts off the tag file header, so the offsets used by the tests
// count from the start of the stored data. A file shorter than that header gives an empty string.
static std::string save_data(const std::string &name)
{
    std::string file = test::read_file(std::string("saved games/") + name);
    return file.size() >= test::TAG_FILE_HEADER ? file.substr(test::TAG_FILE_HEADER) : std::string();
}

// Looks a save up by group and name and asks for one match at most. NONE comes back when nothing
// matches.
static int32_t save_tag_index(const char *name)
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = SAVED_GAME_GROUP_TAG;
    strlcpy(filter.name, name, sizeof(filter.name));
    int32_t index = NONE;
    return tag_file_enumerate(&filter, &index, 1) == 1 ? index : NONE;
}

// Plays a scripted game and saves it under name once its game time reaches save_time; the camera and console lines
// are set first so the section can be checked.
static film_script saving_script(int32_t ticks, int32_t save_time, const char *name, bool *saved)
{
    film_script script = make_film_script(ticks, 17);
    // Runs after each frame but acts once: at the first frame whose game time has reached
    // save_time. The flag is held by pointer, so the caller's variable must outlive the film.
    script.after_frame = [=](int32_t) {
        if (*saved || game_.game_time < save_time) return;
        observer_location location = {{123456, -7890}, 0x1234, 0};
        // The zoom of one half is what the tests later expect as 0x8000, or 32768, which is half
        // of 0x10000. The negative y shows that the sign survives storing.
        set_actual_observer_location_and_zoom(&location, 0.5, false);
        for (int line = 0; line < 12; line++) cprintf(false, "line %d", line);
        *saved = create_saved_game(name);
        if (!*saved) {
            // A failed save leaves this marker file and still sets the flag, so it is not tried
            // again on each later frame. Tests that care therefore check both the flag and that
            // the marker is absent.
            test::write_file("save_failed.txt", "1");
            *saved = true;
        }
    };
    return script;
}

using saved_games = test::film_folder;
// Short of the tick at which the scripted fight wipes out a side and the game ends, with the 600 ticks after the
// continue.
static const int32_t PROOF_TICKS = 3700, PROOF_SAVE = 3400;

// Checks the stored bytes from front to back: a 2600-byte header, the 2608-byte section, the
// snapshot's pixels, then the veterans, and the film's blocks up to the end of the data.
TEST_F(saved_games, a_saved_game_is_the_film_so_far_with_its_section_and_snapshot)
{
    std::string text = in_started_shell([] {
        bool saved = false;
        film_script script = saving_script(1200, 600, "Layout", &saved);
        bool built = build_film(script);
        std::ostringstream out;
        out << built << saved << !test::file_exists("save_failed.txt");
        return out.str();
    });
    ASSERT_EQ(text, "111") << text;
    std::string data = save_data("Layout");
    // Stops the test before the reads below if header and section are not both there.
    ASSERT_GE(data.size(), 2600u + 2608u);
    EXPECT_EQ(be16(data, 0), 3);
    EXPECT_EQ(be16(data, 2), 1);    // a saved game
    // A frame can carry the game past 600, so the save's time is given a margin of ten ticks
    // instead of being compared exactly.
    EXPECT_GE(be32(data, 8), 600u); // the save's game time
    EXPECT_LT(be32(data, 8), 610u);
    EXPECT_EQ(be32(data, 12), 2600u);
    // The stored encoding runs from 0 to 2, one less than the values 1 to 3 that reading the
    // snapshot hands back. Here 2 means 32-bit pixels.
    int16_t encoding = int16_t(be16(data, 2600 + 16));
    ASSERT_GE(encoding, 0);
    ASSERT_LE(encoding, 2);
    // The picture has 160 * 120 = 19200 pixels: 76800 bytes at four bytes a pixel, 38400 at two.
    uint32_t pixels = encoding == 2 ? 76800u : 38400u;
    EXPECT_EQ(be32(data, 16), 2608u + pixels);
    // With 16-bit pixels this is 2600 + 2608 + 38400 = 43608.
    EXPECT_EQ(be32(data, 20), 2600u + 2608u + pixels); // the veterans behind the snapshot

    // The section against a hand-written big-endian image.
    std::string section(2608, '\0');
    // Fields not set here stay zero, and the comparison covers all 2608 bytes, so stray bytes in
    // the gaps between fields would fail it too.
    test::put_be16(section, 0, 160);
    test::put_be16(section, 2, 120);
    test::put_be32(section, 4, 123456);
    test::put_be32(section, 8, uint32_t(-7890));
    test::put_be16(section, 12, 0x1234);
    test::put_be16(section, 16, uint16_t(encoding));
    test::put_be32(section, 20, 0x8000);
    for (int line = 0; line < 10; line++) {
        // Each line takes 258 bytes, a two-byte field and then 256 bytes for the text. Ten of them
        // from offset 24 end at 24 + 2580 = 2604, where the line count follows.
        test::put_be16(section, 24 + size_t(line) * 258, 0xFFFF);
        std::string words = "line " + std::to_string(line + 2) + "\r"; // cprintf ends each line with one
        section.replace(24 + size_t(line) * 258 + 2, words.size(), words);
    }
    test::put_be16(section, 2604, 10);
    EXPECT_EQ(data.substr(2600, 2608), section);

    // Behind it: the film's blocks, none marked last, then one last block.
    std::vector<test::stored_block> blocks = test::film_blocks(data);
    // With a single block the loop below would check nothing, so at least two are required.
    ASSERT_GE(blocks.size(), 2u);
    for (size_t i = 0; i + 1 < blocks.size(); i++) EXPECT_EQ(blocks[i].flags, 0u) << i;
    EXPECT_EQ(blocks.back().flags, 1u);
    // The last block's offset, its 8-byte header and its size must add up to the end of the data,
    // so nothing may trail behind it.
    EXPECT_EQ(blocks.back().offset + 8 + blocks.back().size, data.size());
    // A command given in the saving frame is stamped for the frame's end, up to one frame (3 ticks) past the save;
    // loading skips it.
    for (const test::stored_block &block : blocks) {
        // Compares the time stored at byte 4 of the command with the save's own time at byte 8 of
        // the header.
        for (const std::string &command : block.commands) EXPECT_LE(be32(command, 4), be32(data, 8) + 3);
    }
}

// Sets the game's type and map by hand, without running a game, and expects a refusal for each
// reason.
TEST_F(saved_games, saving_is_refused_on_the_training_map_in_networked_games_and_replays)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        game_.type = _game_type_local;
        get_new_game_data()->parameters.scenario_tag = TRAINING_MAP_TAG;
        // The type is local here, so the map is the reason for the refusal. The save itself is
        // tried as well, since it must refuse on its own and not rely on its caller having asked
        // first.
        out << can_save_game() << save_game();
        // Another map takes the training map out of play, so the next two refusals come from the
        // game's type.
        get_new_game_data()->parameters.scenario_tag = make_tag("85gi");
        game_.type = _game_type_networked;
        out << can_save_game();
        game_.type = _game_type_replay;
        out << can_save_game();
        return out.str();
    });
    EXPECT_EQ(text, "0000");
}

// Drives the save dialog's state directly, with no dialog on screen: the name it proposes, what
// typing does to the save button and what a click in the list fills in.
TEST_F(saved_games, the_proposed_name_and_the_save_button)
{
    std::string text = in_started_shell([] {
        bool saved = false;
        film_script script = saving_script(700, 300, "Mine", &saved);
        build_film(script);
        std::ostringstream out;
        save_game_dialog_state state;
        // Saving "Mine" made it the last saved name, so it is proposed again and the button starts
        // enabled.
        setup_save_game_dialog(&state);
        out << state.name << "|" << state.save_enabled << "|";
        // A name of nothing but spaces turns the button off. Spaces around a letter, as in the
        // next case, do not.
        save_game_dialog_name_typed(&state, "   ");
        out << state.save_enabled;
        save_game_dialog_name_typed(&state, " x ");
        out << state.save_enabled << "|";
        // A click on a listed save replaces the typed " x " with that save's name.
        save_game_dialog_list_clicked(&state, save_tag_index("Mine"));
        out << state.name << "|";
        // An autosave's name is not offered for a save by hand. The default name comes up instead,
        // the same as when there is no last save at all.
        set_last_save_game_name("Autosave- 2026-01-01 10.00.00");
        setup_save_game_dialog(&state);
        out << state.name << "|";
        reset_last_saved_game();
        setup_save_game_dialog(&state);
        out << state.name;
        return out.str();
    });
    EXPECT_EQ(text, "Mine|1|01|Mine|New Saved Game|New Saved Game");
}

// An autosave needs both the request flag and a true argument. The request is used up by the call
// whether or not a save was made.
TEST_F(saved_games, an_autosave_is_made_only_when_asked_for_and_the_request_is_cleared)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        film_script script = make_film_script(400, 3);
        script.after_frame = [&](int32_t frame) {
            if (frame == 50) {
                autosave_for_new_level_hack = true;
                // The flag is printed after the call, as the output is evaluated left to right.
                // Asked with false, the call makes no save yet clears the flag, giving "00".
                out << autosave_game(false) << autosave_for_new_level_hack;
                // The call before has cleared the request, so a true argument alone makes no save
                // either.
                out << autosave_game(true);
                autosave_for_new_level_hack = true;
                // With the request set again and a true argument the save is made and the flag
                // cleared, which gives the final "10".
                out << autosave_game(true) << autosave_for_new_level_hack << "|";
                cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
                int16_t count = 0;
                save_cached_console_text(lines, &count);
                // The newest cached line must be the message about the autosave. The comparison
                // prints 0 when the last saved name begins with the autosave prefix.
                out << (count ? lines[count - 1].text : "") << "|"
                    << strncmp(get_last_save_game_name(), "Autosave- ", 10);
            }
        };
        build_film(script);
        return out.str();
    });
    EXPECT_EQ(text, "00010|Autosave created.\r|0"); // cprintf ends each line with a carriage return
}

// Turns the checkpoints later than from and up to and including to into text, so two runs can be
// compared as strings. With from left out and to taken in, a checkpoint at exactly the save's time
// counts as before the save and not also as after it.
static std::string checkpoints_between(const std::vector<std::pair<int32_t, uint32_t>> &checkpoints, int32_t from,
    int32_t to)
{
    std::ostringstream text;
    for (auto [time, seed] : checkpoints) {
        if (time > from && time <= to) text << time << ":" << seed << " ";
    }
    return text.str();
}

// Plays a game three times over: first live with a save on the way, then continued from that save
// and played on, and last as a replay of the recording the continue left. The checkpoints of each
// run, a time with its seed, show whether the games were the same.
TEST_F(saved_games, a_game_saved_at_3400_continues_by_fast_replay_and_its_last_recording_holds_the_whole_game)
{
    std::string text = in_started_shell(
        [] {
            std::ostringstream out;
            bool saved = false;
            film_script script = saving_script(PROOF_TICKS, PROOF_SAVE, "Proof", &saved);
            // Declared ahead of the film, so that it is there to gather the checkpoints while the
            // film runs.
            test::executed_commands played;
            bool built = build_film(script);
            // Reads the time really stored, which may lie a little past PROOF_SAVE because saving
            // happens at the end of a frame.
            int32_t save_time = int32_t(be32(save_data("Proof"), 8));
            out << built << saved << !test::file_exists("save_failed.txt") << " " << save_time << "\n";
            std::vector<std::pair<int32_t, uint32_t>> before = played.checkpoints;

            // Moves the camera and prints other lines, so the values checked after the continue
            // can come from the save and not from what the first game left behind.
            observer_location elsewhere = {{0, 0}, 0, 0};
            set_actual_observer_location_and_zoom(&elsewhere, 0, false);
            for (int line = 0; line < 3; line++) cprintf(false, "other %d", line);
            test::executed_commands restored;
            // Fills the fields of main_globals with the save's time, camera, zoom and console
            // lines. The running state entered below uses them for its fast-forward, so this has
            // to come first.
            bool continued = continue_saved_game_from_header(save_tag_index("Proof"), &main_globals.new_game_data,
                &main_globals.save_game_ticks, &main_globals.save_game_observer, &main_globals.save_game_zoom_factor,
                main_globals.cached_console_text, &main_globals.cached_console_line_count);
            // Tells the running state that it is entered for a continue. It must be set before the
            // state changes.
            main_globals.restoring_from_save_game = true;
            dispose_vesk_from_old_map(); // as leaving the state before does
            set_game_state(_game_state_running);
            update_game_state();
            observer_location location;
            get_observer_location(&location);
            cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
            int16_t count = 0;
            save_cached_console_text(lines, &count);
            // Read after the fast-forward has ended, so the open flag must be 0 while the counts
            // still show how far the bar went.
            progress_bar_state progress = get_progress_bar_state();
            out << progress.open << progress.maximum_count << " " << progress.count << " " << progress.fraction << "\n";
            out << continued << " " << main_globals.save_game_ticks << " " << game_.game_time << " " << game_.type
                << " " << location.position.x << " " << location.position.y << " " << get_observer_zoom_factor() << " "
                << count << " " << lines[0].text << " " << lines[9].text << " " << get_recording_state() << "\n";
            // The second value guards the first: two games without any checkpoint would compare
            // equal and prove nothing.
            out << (checkpoints_between(restored.checkpoints, 0, save_time)
                == checkpoints_between(before, 0, save_time))
                << !checkpoints_between(before, 0, save_time).empty() << "\n";
            // Plays on past the save, so that the recording holds play from both sides of the
            // continue.
            for (int frame = 0; frame < 600; frame++) update_vesk(1);
            int32_t end_time = game_.game_time;
            // Copied before the map is disposed of. It holds the checkpoints of the fast-forward
            // as well as those of the play after it.
            std::vector<std::pair<int32_t, uint32_t>> live = restored.checkpoints;
            dispose_vesk_from_old_map();
            test::executed_commands replayed;
            bool again = test::replay_film(get_last_recording_subgroup());
            // The replay may stop up to two ticks short of the live game's end. The last check
            // demands a checkpoint after the save, without which the comparison would say nothing
            // about the continued part.
            out << again << !(game_.flags & _game_is_out_of_sync_flag) << (game_.game_time >= end_time - 2)
                << (checkpoints_between(replayed.checkpoints, 0, end_time) == checkpoints_between(live, 0, end_time))
                << (checkpoints_between(live, save_time, end_time) != "");
            return out.str();
        },
        120);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line.substr(0, 4), "111 ") << text;
    int32_t save_time = std::stoi(line.substr(4));
    EXPECT_GE(save_time, PROOF_SAVE);
    // The bar expects PROOF_SAVE / 1800 + 1 steps, advances one a step of the fast-forward (a step ends early where
    // the commands read so far end, so there may be more) and is closed after it.
    std::getline(in, line);
    int32_t maximum = 0, steps = 0, fraction = 0;
    // The literal 0 in the format is the open flag. A bar left open would print 1 there, no number
    // would be read and the assertion would fail.
    ASSERT_EQ(sscanf(line.c_str(), "0%d %d %d", &maximum, &steps, &fraction), 3) << text;
    // For a save at 3400 this is 3400 / 1800 + 1 = 2 in whole numbers.
    EXPECT_EQ(maximum, PROOF_SAVE / 1800 + 1);
    EXPECT_GE(steps, maximum - 1);
    // The fraction is out of 256 and stops there: one step of two gives 128, and three steps of
    // two would give 384 but is held at 256.
    EXPECT_EQ(fraction, std::min(256, steps * 256 / maximum));
    std::getline(in, line);
    std::ostringstream expected;
    // The values in order: the continue's result, the save's time, the game time reached, the
    // game's type, the camera, the zoom, ten lines with the first and last of them, and the
    // recording state. The type is local and the state is recording, so the player can go on
    // playing.
    expected << "1 " << save_time << " " << save_time << " " << _game_type_local << " 123456 -7890 32768 10 line 2\r "
             << "line 11\r " << _state_recording;
    EXPECT_EQ(line, expected.str()) << text;
    std::getline(in, line);
    EXPECT_EQ(line, "11") << "the fast-forward meets every checkpoint of the game before the save: " << text;
    std::getline(in, line);
    EXPECT_EQ(line, "11111") << "the last recording replays the game before and after the continue: " << text;
}

// With the last save forgotten, a revert has nothing to go back to and opens the new game dialog
// instead.
TEST_F(saved_games, reverting_without_a_save_takes_the_new_game_path)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        reset_last_saved_game();
        // The player cancels the new game dialog.
        set_new_game_dialog_modal_step_for_tests([](dialog_data *, tag) { return int16_t(iNEW_GAME_CANCEL); });
        int32_t ticks;
        observer_location location;
        fixed zoom;
        cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
        int16_t count;
        // All four values must be 0: no revert is possible, the revert reports failure, the game's
        // type was not set to local and no save exists.
        out << could_revert_to_last_saved_game()
            << revert_to_last_saved_game(&main_globals.new_game_data, &ticks, &location, &zoom, lines, &count)
            << (main_globals.new_game_data.parameters.type == _game_type_local) << save_game_exists();
        return out.str();
    });
    // The new game dialog opens; its player cancels here, so no local game is set up.
    EXPECT_EQ(text, "0000");
}

// Each row damages a good saved game; continuing it is refused and its snapshot is null, nothing read outside it.
struct damaged_save {
    // Also the key by which the row's result is found in the test's output.
    const char *name;
    // Changes the good save's data in place. It may shorten it, so each row is given a copy of its
    // own.
    std::function<void(std::string &data)> damage;
};

// The rows work on stored offsets: 12 and 16 are the header's snapshot offset and length, and the
// section starts at 2600 with width, then height at 2602 and encoding at 2616. Each row changes
// one thing, so a refusal can be traced to one check.
static std::vector<damaged_save> damaged_saves()
{
    // Byte 2617 is the low byte of the big-endian encoding. Swapping 2 and 0 there leaves a valid
    // encoding whose pixel size disagrees with the stored length. The two shortened rows keep
    // their header as it was, so it promises more bytes than the data holds.
    return {
        {"a film's type", [](std::string &d) { test::put_be16(d, 2, 0); }},
        {"snapshot offset 2608", [](std::string &d) { test::put_be32(d, 12, 2608); }},
        {"snapshot length short", [](std::string &d) { test::put_be32(d, 16, 2608 + 100); }},
        {"width 0", [](std::string &d) { test::put_be16(d, 2600, 0); }},
        {"width 161", [](std::string &d) { test::put_be16(d, 2600, 161); }},
        {"height 119", [](std::string &d) { test::put_be16(d, 2602, 119); }},
        {"encoding 3", [](std::string &d) { test::put_be16(d, 2616, 3); }},
        {"encoding -1", [](std::string &d) { test::put_be16(d, 2616, 0xFFFF); }},
        {"other encoding's size", [](std::string &d) { test::put_be16(d, 2616, d[2617] == 2 ? 0 : 2); }},
        {"pixels past the end", [](std::string &d) { d.resize(2600 + 2608 + 1000); }},
        {"section cut", [](std::string &d) { d.resize(2600 + 100); }},
    };
}

// Reads a good save's snapshot back pixel by pixel, then tries the damaged rows on both readers of
// a save, the snapshot's and the continue's.
TEST_F(saved_games, damaged_saves_are_refused_and_the_snapshot_reads_back_in_host_order)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        bool saved = false;
        film_script script = saving_script(500, 300, "Good", &saved);
        build_film(script);
        int32_t good = save_tag_index("Good");
        // Keeps the good save's data in memory, as the source of each damaged copy.
        std::string data(size_t(tag_file_get_header_data_size(good)), '\0');
        tag_file_read(good, 0, int32_t(data.size()), data.data());
        int16_t width = 0, height = 0, encoding = 0;
        void *pixels = read_save_game_snapshot(good, &width, &height, &encoding);
        int32_t pixel_size = encoding == _32bit_encoding ? 4 : 2;
        // The stored pixels are big-endian words of the snapshot.
        bool host_order = pixels && width == 160 && height == 120;
        // Pixels start at 2600 + 2608 = 5208. The stored big-endian value is compared with the
        // value as the machine reads it from the returned buffer. The loop ends at the first
        // difference and does not start if the buffer is null or the size is wrong.
        for (int32_t i = 0; host_order && i < 160 * 120; i++) {
            uint32_t stored = pixel_size == 4 ? be32(data, 5208 + size_t(i) * 4) : be16(data, 5208 + size_t(i) * 2);
            uint32_t held = pixel_size == 4 ? static_cast<uint32_t *>(pixels)[i] : static_cast<uint16_t *>(pixels)[i];
            host_order = stored == held;
        }
        free(pixels);
        out << host_order << (encoding == 1 || encoding == 2 || encoding == 3) << "|";
        for (const damaged_save &row : damaged_saves()) {
            std::string damaged = data;
            row.damage(damaged);
            // The same name serves each row, so the tag is deleted at the end of the round before
            // the next one makes it anew.
            int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, "Damaged", 3);
            tag_file_write(&tag_index, 0, int32_t(damaged.size()), damaged.data());
            handle_error();
            void *snapshot = read_save_game_snapshot(tag_index, &width, &height, &encoding);
            // Freed whether or not a picture came back, as free does nothing with a null pointer.
            free(snapshot);
            int32_t ticks;
            observer_location location;
            fixed zoom;
            cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
            int16_t count;
            // The continue is tried separately, since it must refuse the save by itself and not
            // depend on the snapshot having been read first.
            bool continued = continue_saved_game_from_header(tag_index, &main_globals.new_game_data, &ticks, &location,
                &zoom, lines, &count);
            out << row.name << ":" << (snapshot == nullptr) << !continued << " ";
            handle_error();
            tag_file_delete(tag_index);
        }
        // A line count of 11 or -1 hands back at most ten lines.
        for (uint16_t stored : {uint16_t(11), uint16_t(0xFFFF)}) {
            std::string damaged = data;
            test::put_be16(damaged, 2600 + 2604, stored);
            int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, "Lines", 3);
            tag_file_write(&tag_index, 0, int32_t(damaged.size()), damaged.data());
            int32_t ticks;
            observer_location location;
            fixed zoom;
            cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
            // A value neither case may return, so a count left unwritten would show up.
            int16_t count = 99;
            continue_saved_game_from_header(tag_index, &main_globals.new_game_data, &ticks, &location, &zoom, lines,
                &count);
            out << "|" << count;
            // These two saves are accepted, unlike the damaged rows, so the recording is stopped
            // before its file is deleted.
            stop_recording();
            tag_file_delete(tag_index);
        }
        return out.str();
    });
    EXPECT_EQ(text.substr(0, 3), "11|") << text;
    for (const damaged_save &row : damaged_saves()) {
        // Both digits must be 1: no snapshot was returned and the continue was refused.
        EXPECT_NE(text.find(std::string(row.name) + ":11 "), std::string::npos) << row.name << ": " << text;
    }
    EXPECT_NE(text.find("|10|0"), std::string::npos) << text;
}

// The save's end time is the fast-forward's target: one far from the save's commands is refused before its replay
// starts, so no continue runs for minutes, on at a time the game never reached, or out of sync from its start.
TEST_F(saved_games, a_save_whose_end_time_disagrees_with_its_commands_is_refused_before_it_continues)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        bool saved = false;
        build_film(saving_script(500, 300, "Base", &saved));
        int32_t base = save_tag_index("Base");
        std::string data(size_t(tag_file_get_header_data_size(base)), '\0');
        tag_file_read(base, 0, int32_t(data.size()), data.data());
        int number = 0;
        // Two times far beyond the 500-tick film and one below zero. The first is 2147418112 in
        // decimal, close to the largest 32-bit value, where adding to it could overflow.
        for (int32_t end_time : {0x7fff0000, 3000000, -5}) {
            std::string damaged = data;
            test::put_be32(damaged, 8, uint32_t(end_time));
            // A name for each time, so the saves stand side by side and none replaces another.
            std::string name = "Ends " + std::to_string(number++);
            int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, name.c_str(), 3);
            tag_file_write(&tag_index, 0, int32_t(damaged.size()), damaged.data());
            tag_files_flush();
            // Notes where the log ends now, so a message left by an earlier round cannot pass for
            // this one's.
            size_t log_start = test::read_file(LOG_FILE_NAME).size();
            bool continued = continue_saved_game_from_header(tag_index, &main_globals.new_game_data,
                &main_globals.save_game_ticks, &main_globals.save_game_observer, &main_globals.save_game_zoom_factor,
                main_globals.cached_console_text, &main_globals.cached_console_line_count);
            std::string log = test::read_file(LOG_FILE_NAME).substr(log_start);
            // The three digits should read 0, 1, 0: refused, told in the log, and no recording or
            // replay left running.
            out << end_time << ":" << continued << (log.find("Data Corrupted") != std::string::npos)
                << get_recording_state() << " ";
            handle_error();
        }
        // The save itself continues, through the running state's fast-forward, to its own end.
        bool continued = continue_saved_game_from_header(base, &main_globals.new_game_data,
            &main_globals.save_game_ticks, &main_globals.save_game_observer, &main_globals.save_game_zoom_factor,
            main_globals.cached_console_text, &main_globals.cached_console_line_count);
        // From here the steps match those of a real continue: set the flag, dispose of the old
        // map, enter the running state, then update it once, which runs the fast-forward.
        main_globals.restoring_from_save_game = true;
        dispose_vesk_from_old_map();
        set_game_state(_game_state_running);
        update_game_state();
        // The game must stand exactly at the save's time and still be in sync. This also shows
        // that the three refusals before it did not get in the way of a good save.
        out << continued << (game_.game_time == main_globals.save_game_ticks) << (main_globals.save_game_ticks >= 300)
            << !(game_.flags & _game_is_out_of_sync_flag);
        return out.str();
    });
    EXPECT_EQ(text, "2147418112:010 3000000:010 -5:010 1111");
}

// A name the file-name rules empty would have been a search filter that matches every save: it is refused before
// anything is written. A save of a taken name is renamed over the older one and keeps its spelling.
TEST_F(saved_games, a_name_that_makes_no_file_is_refused_and_a_save_replaces_its_namesake)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        film_script script = make_film_script(700, 21);
        // Works in two stages, at 300 and at 600 ticks, and uses the text written so far to tell
        // which are done. The first stage leaves "111|0000|3|", 11 characters, and the second
        // makes it longer than 16, so neither runs twice.
        script.after_frame = [&](int32_t) {
            if (game_.game_time >= 300 && out.str().empty()) {
                for (const char *name : {"First", "Second", "Third"}) out << create_saved_game(name);
                out << "|";
                // Dots and spaces alone leave no usable file name, and nor does an empty string.
                // Each must be refused, and the count of three after them shows that nothing was
                // added.
                for (const char *name : {"..", "   ", "", " . "}) out << create_saved_game(name);
                handle_error();
                int32_t listed[16];
                out << "|" << get_valid_saved_games(listed, 16) << "|";
            } else if (game_.game_time >= 600 && out.str().size() < 16) {
                // Differs from "Second" in case alone, so it counts as the same name. The list
                // keeps three saves and the older spelling.
                out << create_saved_game("second");
                int32_t listed[16];
                int32_t count = get_valid_saved_games(listed, 16);
                out << "|" << count << "|";
                for (int32_t i = 0; i < count; i++) out << tag_file_name_get(listed[i]) << ",";
            }
        };
        build_film(script);
        return out.str();
    });
    EXPECT_EQ(text, "111|0000|3|1|3|First,Second,Third,");
    std::vector<std::string> files = test::list_folder("saved games");
    // A folder is listed in no fixed order, so the names are sorted before comparing. The exact
    // match also shows that no unfinished file was left in the folder.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"First", "Second", "Third"}));
    // The stored times tell the saves apart: "Second" now carries the later game time while
    // "First" still has the one from the first stage.
    EXPECT_GE(be32(save_data("Second"), 8), 600u) << "the later save took the name";
    EXPECT_LT(be32(save_data("First"), 8), 600u);
}

// Makes a good save at 300 ticks, then a second under the same name that cannot be written in
// full. The first must still be there, unchanged and fit to continue.
TEST_F(saved_games, a_save_stopped_by_a_failing_write_leaves_no_save_and_the_older_one_intact)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        bool saved = false;
        film_script script = saving_script(900, 300, "Keep", &saved);
        // The earlier callback is copied into the lambda before the assignment replaces it, so the
        // first save is still made at 300 ticks. The saved flag then holds the second attempt back
        // until that has happened.
        script.after_frame = [&, first = script.after_frame](int32_t frame) {
            first(frame);
            if (saved && game_.game_time >= 600 && !out.str().size()) {
                std::string before = save_data("Keep");
                // No file may grow past 4000 bytes: the new save fails after its header.
                signal(SIGXFSZ, SIG_IGN);
                rlimit kept;
                getrlimit(RLIMIT_FSIZE, &kept);
                // Lowers the soft limit and keeps the hard one, so the old limit can be put back
                // afterwards. With the signal ignored, a write past the limit fails with an error
                // instead of ending the process.
                rlimit limit = {rlim_t(4000), kept.rlim_max};
                setrlimit(RLIMIT_FSIZE, &limit);
                bool again = create_saved_game("Keep");
                // Put back straight after the attempt, because the limit holds for the whole
                // process and would stop the film's own recording as well.
                setrlimit(RLIMIT_FSIZE, &kept);
                handle_error();
                int32_t listed[16];
                // Expects 0111: the save failed, the older save's bytes are the same, one save is
                // listed, and the unfinished file is gone.
                out << again << (save_data("Keep") == before) << get_valid_saved_games(listed, 16)
                    << !test::file_exists(std::string("saved games/") + UNFINISHED_SAVE_GAME_NAME) << "|";
            }
        };
        build_film(script);
        int32_t ticks;
        observer_location location;
        fixed zoom;
        cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
        int16_t count;
        // Equal bytes are not taken as enough: the older save must also be accepted, with its time
        // still near 300.
        out << continue_saved_game_from_header(save_tag_index("Keep"), &main_globals.new_game_data, &ticks, &location,
            &zoom, lines, &count)
            << (ticks >= 300 && ticks < 310);
        return out.str();
    });
    EXPECT_EQ(text, "0111|11") << text;
}

// The fault this guards: a replay started with no map disposed since never read its blocks, and the
// fast-forward waited for it for ever.
TEST_F(saved_games, a_continue_entered_with_no_map_disposed_since_fast_forwards_as_well)
{
    // Goes the same way as the other continues but without disposing of the old map after the save
    // is read, the one step in which they differ.
    std::string text = in_started_shell(
        [] {
            std::ostringstream out;
            bool saved = false;
            film_script script = saving_script(900, 600, "Direct", &saved);
            out << build_film(script) << saved << " "; // the map is disposed at the film's end
            bool continued = continue_saved_game_from_header(save_tag_index("Direct"), &main_globals.new_game_data,
                &main_globals.save_game_ticks, &main_globals.save_game_observer, &main_globals.save_game_zoom_factor,
                main_globals.cached_console_text, &main_globals.cached_console_line_count);
            main_globals.restoring_from_save_game = true;
            // Entered straight after the continue. The update that follows must come back with the
            // fast-forward done, or the test does not finish.
            set_game_state(_game_state_running);
            update_game_state();
            // Game time equal to the save's shows that the replay's commands were really read and
            // played. The local type and the recording state show that play was handed back to the
            // player.
            out << continued << " " << (game_.game_time == main_globals.save_game_ticks) << game_.type
                << get_recording_state();
            return out.str();
        },
        60);
    std::ostringstream expected;
    expected << "11 1 1" << _game_type_local << _state_recording;
    EXPECT_EQ(text, expected.str());
}

// A picture of each encoding a save holds, with a pattern of its own in every pixel.
static bitmap_data *patterned_snapshot(int16_t encoding)
{
    // The bitmap belongs to the caller, which frees it after comparing.
    bitmap_data *bitmap = new_bitmap(160, 120, 0, encoding, 0);
    for (int16_t row = 0; row < 120; row++) {
        for (int16_t column = 0; column < 160; column++) {
            // Neighbouring pixels differ by 131 and rows by 977, so a shifted or swapped row would
            // be noticed. The largest value is 119 * 977 + 159 * 131 + 7 = 137099.
            uint32_t value = uint32_t(row * 977 + column * 131 + 7);
            if (encoding == _32bit_encoding) {
                // Unmultiplied, the values would stay below 2 to the power of 24 and leave the top
                // byte zero. The product wraps at 32 bits and fills all four bytes, so a byte
                // order mistake shows.
                reinterpret_cast<uint32_t *>(bitmap->row_addresses[row])[column] = value * 2654435761u;
            } else {
                // Values above 65535 lose their upper bits here: 137099 becomes 6027.
                reinterpret_cast<uint16_t *>(bitmap->row_addresses[row])[column] = uint16_t(value);
            }
        }
    }
    return bitmap;
}

TEST_F(saved_games, the_snapshot_comes_back_as_it_was_saved_in_every_encoding)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        film_script script = make_film_script(300, 5);
        script.after_frame = [&](int32_t frame) {
            // The saves are made inside one frame of a running film, since a save holds the film
            // so far.
            if (frame != 40) return;
            for (int16_t encoding : {_16bit_555_encoding, _16bit_565_encoding, _32bit_encoding}) {
                bitmap_data *snapshot = patterned_snapshot(encoding);
                std::string name = "Picture " + std::to_string(encoding);
                // Hands the picture in directly instead of taking one from the screen, so all
                // three encodings are tried whatever depth the screen has.
                bool saved = create_saved_game_from_snapshot(name.c_str(), snapshot);
                int16_t width = 0, height = 0, read_encoding = 0;
                void *pixels = read_save_game_snapshot(save_tag_index(name.c_str()), &width, &height, &read_encoding);
                int32_t pixel_size = encoding == _32bit_encoding ? 4 : 2;
                bool same = pixels && width == 160 && height == 120;
                for (int16_t row = 0; same && row < 120; row++) {
                    // The returned pixels lie packed, 160 * pixel_size bytes a row, while the
                    // bitmap's rows are found through their addresses. Comparing row by row does
                    // not depend on the bitmap being packed as well.
                    same = memcmp(static_cast<byte *>(pixels) + row * 160 * pixel_size, snapshot->row_addresses[row],
                               size_t(160 * pixel_size))
                        == 0;
                }
                out << encoding << ":" << saved << (read_encoding == encoding) << same << " ";
                free(pixels);
                free(snapshot);
            }
        };
        build_film(script);
        return out.str();
    });
    EXPECT_EQ(text, "1:111 2:111 3:111 ");
}

static bool confirmation_answer = false;
static std::vector<std::string> confirmations;
// Notes the question before answering it, so a test can tell a refusal by the player from one made
// without asking.
static bool answer_confirmation(tag dialog_tag, const char *name)
{
    confirmations.push_back(tag_to_string(dialog_tag) + std::string(" ") + name);
    return confirmation_answer;
}

// The network error box and the missing-plugins list as the player sees them, closed by their one button.
std::vector<std::string> network_boxes;
// Serves both boxes, since the same hook is called for each, and tells them apart by their layout.
// What it read is stored as one string, beginning with the layout's tag, before the button is
// pressed.
int16_t answer_network_box(dialog_data *dialog, tag layout)
{
    std::string seen = tag_to_string(layout) + std::string(" ");
    if (layout == PROGRESS_DIALOG_TAG) {
        char text[256] = "", button[32] = "";
        get_bitmap_dialog_static_item_text(dialog, iNETWORK_ERROR_TEXT, text, sizeof(text));
        get_button_control_name(dialog, iNETWORK_ERROR_BUTTON, button, sizeof(button));
        network_boxes.push_back(seen + text + " [" + button + "]");
        // Returning the button's item number counts as pressing it, which closes the box.
        return iNETWORK_ERROR_BUTTON;
    }
    // Any layout other than the error box is read as the missing-plugins list, one name with its
    // address for each row.
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iMISSING_PLUGINS_LIST); ++row) {
        missing_plugins_list_row_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, iMISSING_PLUGINS_LIST, row, &data, &length);
        seen += std::string(data.plugin.name) + " (" + data.plugin.url + ")";
    }
    network_boxes.push_back(seen);
    return iMP_OK_BUTTON;
}

// Presses save for six names and notes, for each, whether the dialog accepted it and how many
// questions were asked.
TEST_F(saved_games, save_asks_before_replacing_and_refuses_names_that_make_no_saved_game)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        bool saved = false;
        film_script script = saving_script(500, 300, "Taken", &saved);
        build_film(script);
        // Replaces the question to the player, which the save button reaches through this pointer.
        tag_picker_confirmation_proc = answer_confirmation;
        test::registered_control_kinds kinds; // as the program's start registers them
        set_network_dialog_modal_step_for_tests(answer_network_box);
        struct row {
            const char *name;
            bool agree;
        } rows[] = {{"Fresh", false}, {"taken", false}, {"TAKEN", true}, {". . .", true}, {"~unfinished save", true},
            {"   ", true}};
        for (const row &r : rows) {
            // Emptied for each name, so the size printed below counts this name's questions alone.
            confirmations.clear();
            confirmation_answer = r.agree;
            save_game_dialog_state state;
            save_game_dialog_name_typed(&state, r.name);
            // The press is evaluated before the count is read. "Fresh" gives 10, saved without a
            // question though the answer would have been no. "taken" gives 01, asked and declined,
            // and "TAKEN" gives 11, so an existing name is found whatever its case.
            out << r.name << ":" << save_game_dialog_save_pressed(&state) << confirmations.size() << "|";
        }
        out << (confirmations.empty() ? "" : confirmations[0]);
        set_network_dialog_modal_step_for_tests(nullptr);
        // Each refusal is told once in the error box, whose OK closes it.
        for (const std::string &box : network_boxes) out << "|" << box;
        network_boxes.clear();
        return out.str();
    });
    // Three names are refused without a question, yet two boxes are expected. A name of spaces
    // already turns the save button off, as the test of the proposed name shows.
    EXPECT_EQ(text,
        "Fresh:10|taken:01|TAKEN:11|. . .:00|~unfinished save:00|   :00|"
        "|prdn Please choose a different name. [OK]|prdn Please choose a different name. [OK]")
        << text;
}

// The load dialog's items over saves made by a game: the sorted list, the picture and date of the selection,
// delete after confirmation, a save that needs missing plugins, one that became too new, cancel.
TEST_F(saved_games, the_load_dialog_lists_shows_deletes_and_loads_the_selected_save)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        film_script script = make_film_script(400, 9);
        script.after_frame = [](int32_t frame) {
            if (frame == 30) {
                // Made out of order and in mixed case. The list expected is Alpha, bravo, charlie,
                // Delta, whereas sorting by character codes would put Delta before bravo.
                for (const char *name : {"bravo", "Alpha", "charlie", "Delta"}) create_saved_game(name);
            }
        };
        build_film(script);

        // Delta needs a plugin nobody has installed.
        int32_t delta = save_tag_index("Delta");
        std::string data(size_t(tag_file_get_header_data_size(delta)), '\0');
        tag_file_read(delta, 0, int32_t(data.size()), data.data());
        // Adds the place of the game data in the header to that of the parameters within it. This
        // treats the structures in memory as having the same layout as the stored data.
        size_t parameters = offsetof(recording_file_header, game) + offsetof(new_game_data, parameters);
        // The length 6 is given because the bytes begin with a zero, which would otherwise end the
        // string at once. The name and the address each carry a closing zero.
        std::string list = std::string("\0\1\x12\x34\x56\x78", 6) + "Absent Plugin" + '\0' + "http://absent" + '\0';
        test::put_be16(data, parameters + offsetof(new_game_parameter_data, plugin_count), 1);
        // Overwrites as many bytes as it puts in, so nothing behind the list moves and the offsets
        // in the header stay right.
        data.replace(parameters + offsetof(new_game_parameter_data, plugin_data), list.size(), list);
        tag_file_write(&delta, 0, int32_t(data.size()), data.data());

        test::registered_control_kinds kinds; // as the program's start registers them
        // The dialog is built from a definition in a tag, which has to be written before
        // new_dialog asks for it. The two early returns give a readable text in place of a crash
        // when a step fails.
        if (write_content_local_tag(make_load_game_dialog_tag()) == NONE) return std::string("no definition");
        dialog_data *dialog = new_dialog(STANDARD_GET_SAVEGAME_TAG, nullptr, nullptr, NONE, 0);
        if (!dialog) return std::string("no dialog");
        load_game_dialog_state state;
        setup_load_game_dialog(&state, dialog);
        // Reads the list anew at each call, so it can be used before and after a delete.
        auto rows = [&] {
            std::string names;
            for (int16_t i = 0; i < bitmap_get_listbox_row_count(dialog, iFILES_TO_GET_LIST); i++) {
                string_list_data row = {};
                int16_t length = sizeof(row);
                bitmap_get_listbox_row_data(dialog, iFILES_TO_GET_LIST, i, &row, &length);
                names += std::string(row.string) + ",";
            }
            return names;
        };
        // A value that is no result of the dialog, so it shows whether a hit wrote to chosen.
        int32_t chosen = 12345;
        // Setting the dialog up selects the first save in sorted order and fills in its date, with
        // no hit needed.
        out << rows() << (state.shown_tag == save_tag_index("Alpha")) << (state.date[0] != 0) << "|";
        // Moving the selection does not change what is shown. The picture follows once the list's
        // hit is handled, and that hit returns 0, so the dialog stays open: 1, 0, 1.
        select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, save_tag_index("charlie"));
        out << (state.shown_tag == save_tag_index("Alpha"))
            << load_game_dialog_item_hit(&state, iFILES_TO_GET_LIST, &chosen)
            << (state.shown_tag == save_tag_index("charlie")) << "|";

        tag_picker_confirmation_proc = answer_confirmation;
        confirmation_answer = false;
        // Declined, the delete leaves all four rows in place.
        out << load_game_dialog_item_hit(&state, iDELETE_GAME, &chosen) << rows() << "|";
        confirmation_answer = true;
        // Confirmed, it removes charlie, and the dialog goes back to showing Alpha. The hit comes
        // first in the output, so the rows printed are those after the delete.
        out << load_game_dialog_item_hit(&state, iDELETE_GAME, &chosen) << rows()
            << (state.shown_tag == save_tag_index("Alpha")) << save_game_exists() << "|";

        select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, save_tag_index("Delta"));
        set_network_dialog_modal_step_for_tests(answer_network_box);
        // The missing plugin stops the load: the hit returns 0 to keep the dialog open, and chosen
        // still has its starting value.
        out << load_game_dialog_item_hit(&state, iLOAD_GAME, &chosen) << (chosen == 12345) << "|";
        set_network_dialog_modal_step_for_tests(nullptr);
        for (const std::string &box : network_boxes) out << box << "|";
        network_boxes.clear();

        // A save that became too new since it was listed is reported, and the dialog answers it all the same.
        int32_t bravo = save_tag_index("bravo");
        select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, bravo);
        // Version 4 as a big-endian word, one above the 3 that the saves carry. It is written over
        // the first two bytes of a save already in the list.
        std::string version = {'\0', '\4'};
        tag_file_write(&bravo, 0, 2, version.data());
        // The hit returns 1 and hands back bravo even so. The report is checked at the end of the
        // test, in the log.
        out << load_game_dialog_item_hit(&state, iLOAD_GAME, &chosen) << (chosen == bravo) << "|";
        handle_error();

        select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, save_tag_index("Alpha"));
        out << load_game_dialog_item_hit(&state, iLOAD_GAME, &chosen) << (chosen == save_tag_index("Alpha"));
        // Cancel closes the dialog as well, but sets chosen to NONE, so a caller can tell it from
        // a load.
        out << load_game_dialog_item_hit(&state, iCANCEL_LOAD_GAME, &chosen) << (chosen == NONE) << "|";
        // Taken away before the whole dialog is run below, so that the check for no dialog left is
        // about that run.
        dispose_dialog(dialog);
        // The player cancels the dialog at once.
        set_saved_games_modal_step_for_tests([](dialog_data *) -> int16_t { return iCANCEL_LOAD_GAME; });
        // A cancelled dialog answers NONE and must have disposed of itself by the time it returns.
        out << (select_game_to_load_dialog() == NONE) << (get_first_dialog() == nullptr);
        set_saved_games_modal_step_for_tests(nullptr);
        return out.str();
    });
    EXPECT_EQ(text,
        "Alpha,bravo,charlie,Delta,11|101|0Alpha,bravo,charlie,Delta,|0Alpha,bravo,Delta,11|01|"
        "srsw Absent Plugin (http://absent)|11|1111|11")
        << text;
    std::string log = test::read_file("vesk_log.txt");
    EXPECT_NE(log.find("is too new"), std::string::npos) << log;
}

} // namespace
} // namespace vesk

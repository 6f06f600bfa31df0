// sound_output_test.cpp: a demo film heard end to end: vesk2 in the demo folder, the first film started by clicks
// from the menu, plays through OpenAL's wave writer, and sox measures what it wrote.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/demo_ambience.h"
#include "content/demo_content.h"
#include "foundation/byte_swapping.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "sound/sound_preferences.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// What sox reports as the file's largest sample, 0 to 1; negative when it could not read the file.
double maximum_amplitude(const std::string &path)
{
    const std::string command = "sox '" + path + "' -n stat 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double amplitude = -1;
    while (fgets(line, sizeof(line), pipe)) {
        double value;
        if (sscanf(line, "Maximum amplitude: %lf", &value) == 1) amplitude = value;
    }
    pclose(pipe);
    return amplitude;
}

// The RMS amplitude sox measures within a band of frequencies, 0 to 1; negative when it could not read the file.
double band_rms_amplitude(const std::string &path, int low_hz, int high_hz)
{
    // Many taps give a steep edge, so that the neighbouring sounds stay out.
    const std::string command = "sox '" + path + "' -n sinc -n 8192 " + std::to_string(low_hz) + "-"
        + std::to_string(high_hz) + " stat 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double amplitude = -1;
    while (fgets(line, sizeof(line), pipe)) {
        double value;
        if (sscanf(line, "RMS amplitude: %lf", &value) == 1) amplitude = value;
    }
    pclose(pipe);
    return amplitude;
}

class sound_output : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
        if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
        std::string output;
        ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
        wave = folder.path() + "/heard.wav";
        FILE *conf = fopen((folder.path() + "/openal.conf").c_str(), "w");
        ASSERT_NE(conf, nullptr);
        fprintf(conf, "[wave]\nfile = %s\n", wave.c_str());
        fclose(conf);
    }
    // The first film for several seconds, ended by a signal it handles.
    void play(const std::vector<std::string> &environment)
    {
        const std::string program = test::write_signalled_program(folder.path(), environment, "INT", 26);
        test::xvfb_program_run run = test::run_program_under_xvfb(folder.path(), {program},
            test::steps_to_the_first_film(), 35);
        ASSERT_TRUE(run.ended_by_itself) << run.result.output;
    }
    // The main menu left alone for the seconds given, then ended the same way.
    void stay_at_the_menu(int seconds)
    {
        const std::string program = test::write_signalled_program(folder.path(), wave_output(), "INT", seconds);
        test::xvfb_program_run run = test::run_program_under_xvfb(folder.path(), {program}, {}, seconds + 10);
        ASSERT_TRUE(run.ended_by_itself) << run.result.output;
    }
    std::vector<std::string> wave_output() const
    {
        return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.path() + "/openal.conf"};
    }
    // The log, less the line of the demo folder's missing intro cutscene, which the first start looks for.
    std::string log()
    {
        std::string text = test::read_file(folder.path() + "/vesk_log.txt");
        const size_t missing = text.find("Unable to find cutscene 'prologue'.");
        if (missing == std::string::npos) return text;
        const size_t begin = text.rfind('\n', missing), end = text.find('\n', missing);
        return text.erase(begin == std::string::npos ? 0 : begin,
            end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin));
    }
    // The "sound" preference record in the game's local folder, as the player left it.
    void store_sound_preferences(uint16_t flags, int16_t provider)
    {
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        sound_preferences record = {flags, 5, 256, 256, provider, 0};
        byte_swap_data("sound", &record, int32_t(sizeof(record)), 1, sound_preferences_bs_data);
        const int32_t index = tag_file_new(PREFERENCES_GROUP_TAG, "sound", SOUND_PREFERENCES_VERSION_NUMBER);
        ASSERT_NE(index, NONE);
        int32_t written = index;
        ASSERT_TRUE(tag_file_write(&written, 0, int32_t(sizeof(record)), &record));
        tag_files_close();
    }

    test::temporary_working_folder folder;
    std::string wave;
};

TEST_F(sound_output, a_demo_film_is_heard_through_the_wave_writer)
{
    play({"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.path() + "/openal.conf"});
    const std::string text = log();
    EXPECT_NE(text.find("OpenAL initialized successfully."), std::string::npos) << text;
    ASSERT_TRUE(std::filesystem::exists(wave)) << text;
    // The barrels' bursts are the only foreground sounds the demo map makes.
    const double amplitude = maximum_amplitude(wave);
    RecordProperty("maximum_amplitude", std::to_string(amplitude));
    EXPECT_GT(amplitude, 0.05) << text;
    for (const char *bad : {"assert", "halt", "vwarn", "Error"}) {
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in:\n" << text;
    }
}

TEST_F(sound_output, no_sound_chosen_runs_silent_without_an_error)
{
    // The player chose no sound.
    store_sound_preferences(_sound_preferences_ambient_flag, _sound_provider_none);

    play({"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.path() + "/openal.conf"});
    const std::string text = log();
    ASSERT_NE(text.find("Starting mesh"), std::string::npos) << text;
    EXPECT_EQ(text.find("OpenAL"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(wave));
    for (const char *bad : {"assert", "halt", "vwarn", "Error"}) {
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in:\n" << text;
    }
}

// The pond's loop (330 and 349 Hz, a band no other demo sound uses) reaches the camera's first view; with the
// ambient preference off it is not played.
TEST_F(sound_output, the_ponds_loop_is_heard_unless_ambient_sound_is_off)
{
    const std::vector<std::string> wave_output = {"ALSOFT_DRIVERS=wave",
        "ALSOFT_CONF=" + folder.path() + "/openal.conf"};
    // No menu music in either run: one of its pieces sounds in the pond's band.
    store_sound_preferences(_sound_preferences_ambient_flag | _sound_preferences_disable_menu_music_flag,
        _sound_provider_openal);
    play(wave_output);
    ASSERT_TRUE(std::filesystem::exists(wave)) << log();
    const double with_ambience = band_rms_amplitude(wave, 320, 360);
    RecordProperty("pond_band_rms", std::to_string(with_ambience));

    std::filesystem::remove(wave);
    store_sound_preferences(_sound_preferences_disable_menu_music_flag, _sound_provider_openal);
    play(wave_output);
    ASSERT_TRUE(std::filesystem::exists(wave)) << log();
    const double without = band_rms_amplitude(wave, 320, 360);
    RecordProperty("pond_band_rms_without_ambience", std::to_string(without));
    EXPECT_GT(with_ambience, 0.005);
    EXPECT_LT(without, with_ambience / 4) << with_ambience;
}

// The menu plays one of its four pieces (262, 294, 330 or 392 Hz, each a steady tone of its own) while it waits, one
// after another, for as long as a piece lasts; with the menu music preference off it plays none.
TEST_F(sound_output, the_menu_plays_its_pieces_unless_menu_music_is_off)
{
    const double keys[] = {262.0, 294.0, 330.0, 392.0};
    auto loudest_piece = [&](double *total) {
        double loudest = 0;
        *total = 0;
        for (double key : keys) {
            const double rms = band_rms_amplitude(wave, int(key) - 8, int(key) + 8);
            loudest = std::max(loudest, rms);
            *total += rms;
        }
        return loudest;
    };
    store_sound_preferences(_sound_preferences_ambient_flag, _sound_provider_openal);
    stay_at_the_menu(int(DEMO_MENU_MUSIC_SECONDS * 3));
    ASSERT_TRUE(std::filesystem::exists(wave)) << log();
    double total = 0;
    const double with_music = loudest_piece(&total);
    RecordProperty("menu_piece_rms", std::to_string(with_music));
    EXPECT_GT(with_music, 0.02) << log();
    // Never the same piece twice in a row: over three pieces' time more than one key sounds.
    EXPECT_LT(with_music, total * 0.9) << "one piece only";

    std::filesystem::remove(wave);
    store_sound_preferences(_sound_preferences_ambient_flag | _sound_preferences_disable_menu_music_flag,
        _sound_provider_openal);
    stay_at_the_menu(int(DEMO_MENU_MUSIC_SECONDS * 3));
    const double without = std::filesystem::exists(wave) ? loudest_piece(&total) : 0;
    RecordProperty("menu_piece_rms_without_music", std::to_string(without));
    EXPECT_LT(without, with_music / 10) << with_music;
}

// In the first film the watching player's side loses units: the announcer's "Casualty." or "Casualties." voice
// (675 and 700 Hz) is heard well above the band beside it, where no demo sound has a tone.
TEST_F(sound_output, the_films_casualties_are_announced)
{
    store_sound_preferences(_sound_preferences_disable_menu_music_flag, _sound_provider_openal);
    play(wave_output());
    ASSERT_TRUE(std::filesystem::exists(wave)) << log();
    const double voices = band_rms_amplitude(wave, 668, 707);
    const double beside = band_rms_amplitude(wave, 590, 629);
    RecordProperty("casualty_band_rms", std::to_string(voices));
    RecordProperty("beside_band_rms", std::to_string(beside));
    EXPECT_GT(voices, 0.005) << log();
    EXPECT_GT(voices, beside * 3) << beside;
}

} // namespace
} // namespace vesk

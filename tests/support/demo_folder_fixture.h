// demo_folder_fixture.h: the fixture of the tests that drive a program of the game under Xvfb in a demo game folder
// of their own, made fresh for each test and skipped where the tools are missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/ingame_road.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk::test {

// What the folder holds beside the demo data: the program alone, the program with no screenshots left from the
// writing, or the program and the dialog runner.
enum class demo_folder_kind { with_program, to_play_in, with_dialog_runner };

template <demo_folder_kind KIND> class demo_folder_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
        std::string output;
        ASSERT_TRUE(make_folder(&output)) << output;
        prepare_folder();
    }
    // What a test writes into the folder once the demo's are there; a fatal failure in it fails the test.
    virtual void prepare_folder() {}

    temporary_working_folder folder;
    const std::string game = folder.path() + "/game";

private:
    bool make_folder(std::string *output) const
    {
        switch (KIND) {
        case demo_folder_kind::with_program: return make_demo_folder_with_program(game, output);
        case demo_folder_kind::to_play_in: return make_demo_folder_to_play_in(game, output);
        case demo_folder_kind::with_dialog_runner: return make_dialog_runner_folder(game, output);
        }
        return false;
    }
};

using demo_program_fixture = demo_folder_fixture<demo_folder_kind::with_program>;
using demo_play_fixture = demo_folder_fixture<demo_folder_kind::to_play_in>;
using dialog_runner_folder_fixture = demo_folder_fixture<demo_folder_kind::with_dialog_runner>;

} // namespace vesk::test

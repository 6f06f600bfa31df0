// network_dialogs_runner_test.cpp: the protocol and create-or-join dialogs run whole by the dialog runner in the demo
// folder under Xvfb: each opens over the menu's frame with its items drawn, Return takes the protocol dialog's OK
// (the local network, since the demo's flags ask for no lobby) and Escape cancels either.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

class network_dialogs_runner : public test::dialog_runner_folder_fixture {};

TEST_F(network_dialogs_runner, each_dialog_opens_drawn_and_answers_its_key)
{
    const struct {
        const char *mode;
        const char *key;
        const char *printed;
        const char *kept_as;
    } cases[] = {
        {"protocol", "Return", "protocol result 1 name \"Runner\" flags 0", "protocol_dialog.bmp"},
        {"protocol", "Escape", "protocol result 0", nullptr},
        {"create_join", "Escape", "create_join joined 0", "create_join_dialog.bmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.key);
        for (const std::string &shot : test::screenshots_in(game)) std::remove(shot.c_str());
        const std::vector<test::xvfb_step> steps = {test::pause_for(1.5), test::press_key("Print"),
            test::pause_for(0.5), test::press_key(c.key)};
        test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", c.mode}, steps, 20,
            "1024x768x24", 90);
        const std::string &output = run.result.output;
        ASSERT_TRUE(run.result.exited) << output;
        EXPECT_TRUE(run.ended_by_itself) << output;
        EXPECT_EQ(run.exit_status, 0) << output;
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        std::vector<std::string> shots = test::screenshots_in(game);
        ASSERT_EQ(shots.size(), 1u) << output;
        if (c.kept_as) test::keep_for_the_developer(shots[0], c.kept_as);
        test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
        ASSERT_GT(picture.width, 0);
        EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "");
    }
}

} // namespace
} // namespace vesk

// opengl_display.h: tests that need a real OpenGL context run again in a child of this test program under Xvfb, where
// Mesa's software renderer serves them; without Xvfb they are skipped.
#pragma once

#include <string>

namespace vesk::test {

// Runs the disabled tests matching filter (such as "opengl_display.DISABLED_*") in this test program under xvfb-run,
// within timeout_seconds. Empty when they all passed; else what went wrong, with their output. skip_reason is set
// instead when no display can be started here.
std::string run_opengl_display_tests(const std::string &filter, std::string *skip_reason, int timeout_seconds = 90);

// The body of a test that runs its children: skipped with the reason, or failed with their output.
#define EXPECT_OPENGL_DISPLAY_TESTS_PASS(filter)                                                          \
    do {                                                                                                  \
        std::string opengl_skip_reason;                                                                   \
        std::string opengl_failure = ::vesk::test::run_opengl_display_tests(filter, &opengl_skip_reason); \
        if (!opengl_skip_reason.empty()) GTEST_SKIP() << opengl_skip_reason;                              \
        EXPECT_EQ(opengl_failure, "");                                                                    \
    } while (0)

// Inside such a child: opens an SDL window of this size with an OpenGL context and the linked entry points in the
// table. False when it cannot.
bool open_opengl_test_window(int width, int height);
void close_opengl_test_window();

} // namespace vesk::test

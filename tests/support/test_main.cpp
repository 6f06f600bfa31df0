// test_main.cpp: the test program's entry: no test may open a window or a message box on the desktop.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/stub_xdg_open.h"

int main(int argc, char **argv)
{
    // Message boxes are only logged without a display; windowed tests set up their own.
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Sound goes to OpenAL's null output, here and in the programs the tests start, unless a test or the caller
    // chooses.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Addresses handed to the browser go to the tests' own "xdg-open".
    vesk::test::install_stub_xdg_open();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The main of the test programs that open windows. Where no display can be
// opened (plain ctest on a console), every test would fail on its first
// window, so the program reports itself skipped instead; ctest reads the
// status through SKIP_RETURN_CODE. Under xvfb-run the tests run as usual.
#include "iupgtk.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int no_argc = 0;
    char** no_argv = nullptr;
    if (IupOpen(&no_argc, &no_argv) == IUP_ERROR) {
        std::printf("No display can be opened: skipped (run the tests under xvfb-run)\n");
        return NO_DISPLAY_STATUS;
    }
    // The tests open the layer themselves, each as it needs.
    IupClose();
    return RUN_ALL_TESTS();
}

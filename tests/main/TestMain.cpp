// The main of every test executable: sets the environment the tests expect before
// anything else runs, so a test binary behaves the same under ctest and when run by hand.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // setenv with overwrite 0: a value given from outside wins.
    setenv("TESSAVIRO_BUILD_DIR", TESSAVIRO_BUILD_DIR, 0);
    setenv("TESSAVIRO_SOURCE_DIR", TESSAVIRO_SOURCE_DIR, 0);
    // The tests run as root, where the web engine starts only without its sandbox. The
    // player never sets this itself: for a person it stays on.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
#ifndef TESSAVIRO_XVFB_TEST
    // Logic tests need Qt objects but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

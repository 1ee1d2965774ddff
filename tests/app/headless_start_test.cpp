// What a headless run of the executable loads: no window, sound or vibration library (SDL opens
// at the first window), so a run without a window starts without them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/reliability/game_process.h"
#include "tests/support/test_world.h"

namespace {

TEST(HeadlessStart, LoadsNoWindowOrSoundLibrary) {
    test::TempDir dir;
    // The dynamic loader's own log of every library it opens, on standard error.
    setenv("LD_DEBUG", "libs", 1);
    const reliability::FinishedRun run = reliability::RunToEnd(
        GHOSTGAME_PATH, {"--headless", "--frames", "2", "--save-dir", dir.str() + "/save"},
        dir.str() + "/stderr.txt");
    unsetenv("LD_DEBUG");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("calling init"), std::string::npos) << "no loader log:\n" << run.err;
    for (const char* library : {"libSDL2", "libX11", "libwayland", "libpulse", "libasound"})
        EXPECT_EQ(run.err.find(library), std::string::npos) << library << " was loaded";
}

}  // namespace

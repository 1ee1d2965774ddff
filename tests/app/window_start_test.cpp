// The game in a real window on a virtual X server: the first frame is shown and timed, and bad
// level data (even a file only a late level uses) still ends the run with status 2 before any
// frame is shown. Skipped where no virtual X server is installed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"
#include "tests/support/test_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An Xvfb of its own for the test program; it picks a free display and names it (-displayfd).
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1280x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr,
                                   const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

using GameRun = reliability::FinishedRun;

GameRun RunInWindow(const VirtualDisplay& display, const std::vector<std::string>& args,
                    const test::TempDir& dir) {
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return reliability::RunToEnd(GHOSTGAME_PATH, args, dir.str() + "/stderr.txt");
}

class WindowStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (display_.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb)";
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    std::vector<std::string> Args(const std::string& data) const {
        return {"--data", data,         "--save-dir",    dir_.str() + "/save",      "--frames",
                "3",      "--no-vsync", "--frame-times", dir_.str() + "/frames.tsv"};
    }

    VirtualDisplay display_;
    test::TempDir dir_;
};

// The first start links the programs and keeps them in the user's cache folder; the next one
// takes them from there, and one whose cache files were damaged starts all the same.
TEST_F(WindowStartTest, TheFirstFrameIsShownAndTheProgramsAreKeptForTheNextStart) {
    const fs::path programs = dir_.path() / "cache" / "ghostgame" / "programs";
    setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
    struct Case {
        const char* what;
        bool damage;
        const char* programLine;  // a part of the "program cache:" line
        const char* notInIt;
    };
    const Case cases[] = {
        {"the first start", false, "cache: 0 loaded", " 0 written"},
        {"the next start", false, "0 written, 0 rejected", "cache: 0 loaded"},
        {"after the files were damaged", true, "cache: 0 loaded", " 0 rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.damage)
            for (const auto& entry : fs::directory_iterator(programs))
                std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "damaged";
        const GameRun run = RunInWindow(display_, Args(GHOST_DATA_DIR), dir_);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("first frame shown"), std::string::npos) << run.out;
        for (const char* step : {"window", "renderer", "data check", "first step", "first drawing"})
            EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
        EXPECT_NE(run.out.find(c.programLine), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(c.notInIt), std::string::npos) << run.out;
        ASSERT_TRUE(fs::is_directory(programs));
        EXPECT_FALSE(fs::is_empty(programs));
    }
}

TEST_F(WindowStartTest, BadDataAnywhereStopsTheGameBeforeItsFirstFrame) {
    struct Case {
        const char* what;
        const char* file;  // under the data folder
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"the first scene", "scenes/Game Scene.json", "{ not json", "Game Scene.json"},
        {"a file only the last repeat level uses", "levels/Repeat06.json", "[1, 2",
         "Repeat06.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir_.path() / "data";
        fs::remove_all(data);
        fs::copy(GHOST_DATA_DIR, data, fs::copy_options::recursive);
        std::ofstream(data / c.file, std::ios::trunc) << c.text;
        const GameRun run = RunInWindow(display_, Args(data.string()), dir_);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("bad level data"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("first frame shown"), std::string::npos) << run.out;
    }
}

}  // namespace

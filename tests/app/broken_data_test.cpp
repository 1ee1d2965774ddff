// Every folder of tests/data/broken is a data folder the game must refuse: exit status 2 and a
// message on stderr holding each line of the folder's "expected" file; never a crash.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = GHOST_BROKEN_DATA_DIR;

std::vector<std::string> Cases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCorpus))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The child's environment. Leak checks are off in the child only: the window and display
// libraries the game links report small leaks of their own at exit under AddressSanitizer. The
// loader's error paths keep their leak checks in the unit tests and the fuzz targets.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = entry + ":detect_leaks=0";
        else
            env.push_back(entry);
    }
    env.push_back(asan);
    return env;
}

struct RunResult {
    int status = -1;  // raw wait status
    bool timedOut = false;
    std::string err;
};

// Runs the game with `args` (no shell: data never becomes part of a command line string),
// standard error to `errFile`. A run that does not end in time is killed.
RunResult RunGame(const std::vector<std::string>& args, const fs::path& errFile) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GHOSTGAME_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    pid_t pid = -1;
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = posix_spawn(&pid, GHOSTGAME_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "posix_spawn failed: " + std::to_string(rc);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pid_t done = waitpid(pid, &result.status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.err = ReadAll(errFile);
    return result;
}

class BrokenData : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenData, IsRefusedWithExitStatus2AndAMessageNamingWhere) {
    const fs::path folder = kCorpus / GetParam();
    const std::vector<std::string> expected = Lines(folder / "expected");
    ASSERT_FALSE(expected.empty()) << "the case needs an 'expected' file: " << folder;

    test::TempDir save;
    const fs::path trace = save.path() / "trace.jsonl";
    std::vector<std::string> args = {
        "--data", folder.string(), "--save",      (save.path() / "save").string(), "--frames",
        "2",      "--trace",       trace.string()};
    for (const std::string& a : Lines(folder / "args")) args.push_back(a);
    RunResult run = RunGame(args, save.path() / "stderr.txt");

    ASSERT_FALSE(run.timedOut) << "the game hung on " << GetParam();
    ASSERT_TRUE(WIFEXITED(run.status))
        << "the game crashed (signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0)
        << "):\n"
        << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.err;
    EXPECT_NE(run.err.find("bad level data: "), std::string::npos) << run.err;
    for (const std::string& line : expected)
        EXPECT_NE(run.err.find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                         << run.err;
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    // Nothing came of the refused run: no record, no save, no analytics.
    EXPECT_EQ(ReadAll(trace), "");
    for (const char* made : {"level.dat", "analytics"})
        EXPECT_FALSE(fs::exists(save.path() / "save" / made)) << made;
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenData, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// The corpus driver itself: good data runs and exits 0, so status 2 above means refused data.
TEST(BrokenDataDriver, TheShippedDataRunsCleanly) {
    test::TempDir save;
    RunResult run = RunGame(
        {"--data", GHOST_DATA_DIR, "--save", (save.path() / "save").string(), "--frames", "2"},
        save.path() / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
}

// The check mode reads a folder whole and lists every fault, not only the first.
TEST(CheckDataMode, ListsEveryFaultOfTheFolderWithExitStatus2) {
    test::TempDir work;
    const fs::path data = work.path() / "data";
    fs::copy(kCorpus / "no_level_to_play", data, fs::copy_options::recursive);
    work.Write("data/materials/Empty.json", "{}");
    RunResult run = RunGame({"--check-data", data.string()}, work.path() / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.err;
    for (const char* file : {"file 'scenes/Game Scene.json'", "file 'materials/Empty.json'"})
        EXPECT_NE(run.err.find(file), std::string::npos) << "missing: " << file << "\n" << run.err;
}

TEST(CheckDataMode, TheShippedDataHasNoFault) {
    test::TempDir work;
    RunResult run = RunGame({"--check-data"}, work.path() / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace

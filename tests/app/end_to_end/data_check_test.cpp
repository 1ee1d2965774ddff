// The level data read whole before the first frame: the shipped data has no fault, and every
// one of its files, broken in turn, is a fault that names it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/data/data_check.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

size_t ShippedFileCount() {
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(GHOST_DATA_DIR))
        n += entry.is_regular_file();
    return n;
}

TEST(DataCheck, TheShippedDataHasNoFault) {
    EXPECT_EQ(Joined(CheckLevelData(GHOST_DATA_DIR)), "");
}

// The check in slices, as the browser runs it beside its frames, one step a slice: the faults
// of the check at once, in its order, for the shipped data and every broken folder.
TEST(DataCheck, InSlicesFindsWhatTheWholeCheckFinds) {
    std::vector<fs::path> folders = {GHOST_DATA_DIR};
    for (const auto& entry : fs::directory_iterator(GHOST_BROKEN_DATA_DIR))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin() + 1, folders.end());
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        const std::string whole = Joined(CheckLevelData(folder.string()));
        engine::FolderCheck sliced(folder.string());
        size_t slices = 1;
        while (!sliced.Continue(std::chrono::steady_clock::duration::zero())) ++slices;
        EXPECT_EQ(Joined(sliced.faults()), whole);
        if (folder == GHOST_DATA_DIR) {
            EXPECT_GT(slices, ShippedFileCount()) << "not in slices";
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Every file of the shipped data, relative to its root. The sanitizer build, where each check
// is many times slower, takes the first file of each kind in each folder: every reader still
// meets a cut and an emptied file, and the release build walks them all.
std::vector<std::string> ShippedFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(GHOST_DATA_DIR))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), GHOST_DATA_DIR).generic_string());
    std::sort(files.begin(), files.end());
    if (!kSanitized) return files;
    std::vector<std::string> sample;
    std::set<std::string> kinds;
    for (const std::string& file : files) {
        const fs::path path(file);
        if (kinds.insert(path.parent_path().generic_string() + path.extension().string()).second)
            sample.push_back(file);
    }
    return sample;
}

// One case a file, so the cases run side by side; each breaks its file in a copy of the data.
class EveryShippedFile : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryShippedFile, CutInHalfOrEmptiedIsAFaultNamingIt) {
    const std::string& file = GetParam();
    test::TempDir copy;
    const fs::path root = copy.path() / "data";
    fs::copy(GHOST_DATA_DIR, root, fs::copy_options::recursive);
    const fs::path path = root / file;
    const std::string good = ReadAll(path);
    for (const std::string& broken : {good.substr(0, good.size() / 2), std::string("{}")}) {
        WriteAll(path, broken);
        const std::string faults = Joined(CheckLevelData(root.string()));
        EXPECT_NE(faults.find("file '" + file + "'"), std::string::npos)
            << file << (broken == "{}" ? " as {}" : " cut in half") << ":\n"
            << faults;
    }
}

INSTANTIATE_TEST_SUITE_P(Data, EveryShippedFile, ::testing::ValuesIn(ShippedFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace

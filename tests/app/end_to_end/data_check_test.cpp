// The level data read whole before the first frame: the shipped data has no fault, and every
// one of its files, broken in turn, is a fault that names it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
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

TEST(DataCheck, TheShippedDataHasNoFault) {
    EXPECT_EQ(Joined(CheckLevelData(GHOST_DATA_DIR)), "");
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

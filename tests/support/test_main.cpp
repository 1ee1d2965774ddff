// The entry of every test program. The game reads a few settings from the environment (GHOST_*:
// analytics keys, the UI font); they are cleared first, so that what a developer's shell holds
// cannot change a result. Tests that need one set it themselves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

void ClearGameSettings() {
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("GHOST_", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ClearGameSettings();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

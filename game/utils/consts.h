#pragma once

// Constants shared by the framework: the progress file's name, the thresholds of compact
// numbers and the scene tags.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tolvane::Utils {

class Consts {
public:
    static constexpr const char* LevelDataFileName = "level.dat";

    // Thresholds and suffixes of compact numbers, largest first: 1000000000 "B", 1000000 "M",
    // 1000 "K". Made on first use.
    static const std::vector<std::pair<int32_t, std::string>>& NumberAbbrs();

    // Scene tags, compared exactly.
    struct Tags {
        static constexpr const char* Possesable = "Possesable";
        static constexpr const char* Door = "Door";
        static constexpr const char* President = "President";
        static constexpr const char* ForceField = "ForceField";
        static constexpr const char* Ghost = "Ghost";
    };
};

}  // namespace Tolvane::Utils

// The scripted-input format that `--input` reads: any text is a script or one clear error. A
// script that parses keeps its promises (times that never go back, down and up taking turns,
// moves only while down, hide and show taking turns, key names of letters and digits, finite
// positions) and plays through the input service.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckPromises(const std::vector<engine::InputStep>& steps) {
    double last = 0;
    bool down = false;
    bool hidden = false;
    for (const engine::InputStep& s : steps) {
        if (!std::isfinite(s.time) || s.time < last) fuzz::Violation("a time went back");
        last = s.time;
        if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y))
            fuzz::Violation("a position is not finite");
        using Kind = engine::InputStep::Kind;
        switch (s.kind) {
            case Kind::Down:
                if (down) fuzz::Violation("down while down");
                down = true;
                break;
            case Kind::Move:
                if (!down) fuzz::Violation("a move while up");
                break;
            case Kind::Up:
                if (!down) fuzz::Violation("up while up");
                down = false;
                break;
            case Kind::Key:
                if (s.key.empty()) fuzz::Violation("an empty key name");
                for (char c : s.key)
                    if (!std::isalnum(static_cast<unsigned char>(c)))
                        fuzz::Violation("a key name that is not letters and digits");
                break;
            case Kind::Hide:
                if (hidden) fuzz::Violation("hide while hidden");
                hidden = true;
                break;
            case Kind::Show:
                if (!hidden) fuzz::Violation("show while shown");
                hidden = false;
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<engine::InputStep> steps;
    try {
        steps = engine::ParseInputSteps(fuzz::AsText(data, size), "fuzz");
    } catch (const std::invalid_argument&) {
        return 0;
    }
    CheckPromises(steps);
    auto world = fuzz::MakeQuietWorld();
    world->Service<engine::Input>();
    // A tenth of a second a frame, so the first few frames reach the early steps.
    engine::InputScriptPlayer player(std::move(steps), 0.1f, [](engine::World&, bool) {});
    for (uint64_t frame = 1; frame <= 4 && !player.finished(); ++frame) {
        player.BeforeFrame(*world, frame);
        world->Step();
    }
    return 0;
}

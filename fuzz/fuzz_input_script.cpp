// The scripted-input format: any text is a script or a DataError. A script that parses keeps its
// promises (frames from 1 that never go back, press and release taking turns, short key names,
// finite positions) and plays through the input service.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::InputScript script;
    try {
        script = engine::ParseInputScript(fuzz::AsText(data, size), "fuzz");
    } catch (const engine::DataError&) {
        return 0;
    }
    uint64_t last = 1;
    bool down = false;
    for (const engine::ScriptedInput& s : script) {
        if (s.frame < last) fuzz::Violation("frames went back");
        last = s.frame;
        const engine::InputEvent& e = s.event;
        if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y))
            fuzz::Violation("a position is not finite");
        switch (e.kind) {
            case engine::InputEvent::Kind::Press:
                if (down) fuzz::Violation("a press while down");
                down = true;
                break;
            case engine::InputEvent::Kind::Release:
                if (!down) fuzz::Violation("a release while up");
                down = false;
                break;
            case engine::InputEvent::Kind::Drag:
                if (!down) fuzz::Violation("a drag while up");
                break;
            case engine::InputEvent::Kind::Key:
                if (e.key.empty() || e.key.size() > 32) fuzz::Violation("a bad key name");
                break;
        }
    }
    auto world = fuzz::MakeQuietWorld();
    auto& input = world->Service<engine::Input>();
    input.SetScript(std::move(script));
    for (int i = 0; i < 4 && !input.scriptFinished(); ++i) world->Step();
    return 0;
}

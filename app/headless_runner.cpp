#include "app/headless_runner.h"

#include <cstdio>

#include "engine/core/application.h"
#include "engine/core/error.h"
#include "engine/core/trace.h"
#include "game/game_types.h"

int RunHeadless(const HeadlessOptions& options) {
    RegisterGameTypes();
    engine::WorldConfig config;
    config.dataRoot = options.dataRoot;
    config.persistentRoot = options.saveRoot;
    config.fixedDeltaTime = options.frameTime;
    config.randomSeed = options.seed;
    try {
        engine::Application app(config);
        engine::Trace& trace = app.world().trace();
        trace.SetKeepInMemory(false);
        if (!options.tracePath.empty()) trace.OpenFile(options.tracePath);
        if (options.beforeBoot) options.beforeBoot(app);
        app.Boot(options.scene);
        uint64_t frames = 0;
        if (!options.afterFrame) {
            frames = app.RunFixed(options.frames);
        } else {
            while (frames < options.frames && !app.quitRequested()) {
                if (app.beforeFrame) app.beforeFrame(app.world());
                app.Frame();
                ++frames;
                if (!options.afterFrame(app.world())) break;
            }
        }
        trace.Emit("end", {{"frames", frames}});
        return 0;
    } catch (const engine::DataError& e) {
        std::fprintf(stderr, "bad level data: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

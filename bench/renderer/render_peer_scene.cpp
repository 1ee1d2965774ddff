// Our side of the render comparison with the peer engine (bench/peer/render): the same scene
// (a 30 x 30 floor, N lit capsules in rows of 20, four boxes, a sky, one light) drawn in a window
// on the display it is given, vsync off. After the warm-up frames it times rendered frames
// (draw + swap) by the wall clock for about --seconds and prints the mean, as the peer does.
//
//   render_peer_scene --capsules N --size WxH [--seconds S] [--screenshot FILE.png]

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera/camera_types.h"
#include "engine/core/world.h"
#include "engine/data/scene_builder.h"
#include "engine/render/render_types.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/ui/screen.h"
#include "engine/window/window.h"

namespace {

namespace fs = std::filesystem;
// These run before the clock starts, so one-off costs of the first frames stay out of the mean.
constexpr int kWarmupFrames = 10;
// The mean covers at least this many frames, even when they are so slow that --seconds has already
// passed.
constexpr int kMinFrames = 10;

// An ofstream does not create folders, so the parents are made first. A file already there is
// overwritten.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Writes the data folder the world will load, four materials and one scene, and returns its root;
// main removes it after the run. The clock reading in the name gives runs started at different
// moments folders of their own.
fs::path MakeScene(int capsules) {
    const fs::path root = fs::temp_directory_path() /
                          ("ghost-render-peer-" + std::to_string(capsules) + "-" +
                           std::to_string(static_cast<long>(
                               std::chrono::steady_clock::now().time_since_epoch().count())));
    Write(root / "materials/Sky.json",
          R"({"format": 1, "type": "Material", "shader": "Sky",
              "colors": {"_Color1": [0.3, 0.5, 0.9], "_Color2": [0.9, 0.8, 0.6]}})");
    Write(root / "materials/Floor.json",
          R"({"format": 1, "type": "Material", "colors": {"_Color": [0.3, 0.5, 0.8]}})");
    Write(root / "materials/Capsule.json",
          R"({"format": 1, "type": "Material", "colors": {"_Color": [0.8, 0.4, 0.3]}})");
    Write(root / "materials/Box.json",
          R"({"format": 1, "type": "Material", "colors": {"_Color": [0.6, 0.6, 0.6]}})");
    // This text ends without a comma and every entry added below starts with one, so the joined
    // array is valid JSON even with no capsules.
    std::string objects = R"(
      {"name": "Director", "components": [{"type": "CameraDirector"}]},
      {"name": "Cam", "position": [0, 14, -22], "rotation": [35, 0, 0],
       "components": [{"type": "VirtualCamera"}]},
      {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
      {"name": "Sky", "components": [{"type": "MeshRenderer", "materials": ["@materials/Sky"]}]},
      {"name": "Floor", "scale": [3, 1, 3],
       "components": [{"type": "MeshRenderer", "shape": "Plane",
                       "materials": ["@materials/Floor"]}]})";
    // The shape doubles as the object's name, and scale is passed as ready JSON text. Capsule 23,
    // for example, arrives with x = 3 * 1.5 - 14 = -9.5 and z = 1 * 1.5 - 10 = -8.5, the integer
    // division picking the row.
    auto add = [&](const std::string& shape, float x, float y, float z, const std::string& scale,
                   const std::string& material) {
        objects += ",{\"name\": \"" + shape + "\", \"position\": [" + std::to_string(x) + ", " +
                   std::to_string(y) + ", " + std::to_string(z) + "], \"scale\": " + scale +
                   ", \"components\": [{\"type\": \"MeshRenderer\", \"shape\": \"" + shape +
                   "\", \"materials\": [\"@materials/" + material + "\"]}]}";
    };
    // Radius 0.3, height 1, as the peer's capsules.
    for (int i = 0; i < capsules; ++i)
        add("Capsule", static_cast<float>(i % 20) * 1.5f - 14, 0.5f,
            static_cast<float>(i / 20) * 1.5f - 10, "[0.6, 0.5, 0.6]", "Capsule");
    // The first pair spells out its type so that the list's element type can be deduced; the bare
    // braces then convert to it.
    for (const auto& [x, z] : {std::pair{-3.f, -13.f}, {3.f, -13.f}, {-6.f, 13.f}, {6.f, 13.f}})
        add("Box", x, 0.5f, z, "[1, 1, 1]", "Box");
    Write(root / "scenes/Peer.json",
          R"({"format": 1, "type": "Scene", "objects": [)" + objects + "]}");
    return root;
}

struct Options {
    int capsules = 100;
    // This is the size asked of the window. main draws and reports at the pixel size the window
    // then has, which may differ.
    int width = 540, height = 960;
    double seconds = 2;
    std::string screenshot;  // the last frame, to compare the two scenes by eye
};

Options Parse(int argc, char** argv) {
    Options o;
    // Arguments are taken as name and value pairs, and a repeated option replaces the earlier
    // value. Text that is no number makes stoi or stod throw, which main turns into exit code 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--capsules") {
            o.capsules = std::stoi(v);
        } else if (a == "--size") {
            // Both numbers must convert: 540x960 yields 2, while 540 alone yields 1 and is
            // refused.
            if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2)
                throw std::runtime_error("--size wants WxH, got " + v);
        } else if (a == "--seconds") {
            o.seconds = std::stod(v);
        } else if (a == "--screenshot") {
            o.screenshot = v;
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = Parse(argc, argv);
        // The scene file names its component types as strings, so they are registered before it is
        // loaded.
        engine::RegisterRenderTypes();
        engine::RegisterCameraTypes();
        engine::window::WindowOptions wo;
        wo.title = "render peer scene";
        wo.width = o.width;
        wo.height = o.height;
        wo.resizable = false;
        // With vsync on, Swap would wait for the display and the mean would show the refresh rate
        // instead of the cost of a frame.
        wo.vsync = false;
        // The window comes before the renderer because GL calls need a current context. Being
        // declared first, it is also destroyed last.
        auto window = engine::window::GlWindow::Open(wo);
        const int w = window->pixelWidth(), h = window->pixelHeight();
        auto renderer = std::make_unique<engine::gfx::GlRenderer>();
        const fs::path data = MakeScene(o.capsules);
        engine::WorldConfig config;
        config.dataRoot = data.string();
        config.logToStderr = false;
        config.randomSeed = 1;
        config.sceneBuilder = engine::MakeSceneBuilder;
        {
            engine::World world(config);
            world.Service<engine::Screen>().SetSize(w, h);
            world.LoadSceneNow("Peer");
            // One whole frame. The world step runs inside it, so the timed loop counts the step
            // along with draw and swap.
            auto frame = [&] {
                world.Step();
                renderer->Render(world, w, h);
                window->Swap();
            };
            for (int i = 0; i < kWarmupFrames; ++i) frame();
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            int frames = 0;
            double elapsed = 0;
            // Both conditions must be met to stop. With --seconds 2, frames of 300 ms pass the
            // time limit at frame 7 but go on to frame 10, while frames of 5 ms stop after about
            // 400.
            while (frames < kMinFrames || elapsed < o.seconds) {
                frame();
                ++frames;
                elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            }
            std::printf(
                "RENDER side=ours capsules=%d size=%dx%d frames=%d ms_per_frame=%.3f "
                "triangles=%d\n",
                o.capsules, w, h, frames, elapsed * 1000.0 / frames,
                static_cast<int>(renderer->stats().triangles));
            // The scene is drawn once more and read before any swap, because the back buffer's
            // content is undefined after one. At four bytes a pixel, 540 x 960 takes 2,073,600
            // bytes.
            if (!o.screenshot.empty()) {
                renderer->Render(world, w, h);
                std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
                glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                engine::gfx::WritePng(o.screenshot, w, h, rgba);
            }
        }
        // The world has left its scope by now, so its data folder can go. The renderer is released
        // while the window still exists.
        renderer.reset();
        fs::remove_all(data);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_peer_scene: %s\n", e.what());
        return 1;
    }
}

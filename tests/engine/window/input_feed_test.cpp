// SDL's events as the window build feeds them to the game's pointer, through an off-screen
// window whose size is changed under a held pointer.

#include <gtest/gtest.h>
#include "engine/window/sdl_library.h"

#include <memory>

#include "engine/input/input.h"
#include "engine/ui/screen.h"
#include "engine/window/input_feed.h"
#include "engine/window/window.h"
#include "tests/support/test_world.h"

namespace {

using engine::window::GlWindow;

class InputFeedTest : public test::WorldTest {
protected:
    void SetUp() override {
        engine::window::WindowOptions options;
        options.offscreen = true;
        try {
            window_ = GlWindow::Open(options);
        } catch (const engine::window::WindowError& e) {
            GTEST_SKIP() << e.what();
        }
    }
    void Send(SDL_Event e) { feed_.Handle(e, world(), *window_); }
    void Press(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        Send(e);
    }
    void Finger(float x, float y) {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.fingerId = 3;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Send(e);
    }
    // The window takes a new size in its own units; the off-screen pixels stay as made.
    void Resize(int w, int h) {
        engine::window::Sdl().SDL_SetWindowSize(window_->sdl(), w, h);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        Send(e);
    }
    engine::Input& Pointer() { return world().Service<engine::Input>(); }

    std::unique_ptr<GlWindow> window_;
    engine::window::SdlInputFeed feed_;
};

// A pointer held still while the window changes size is moved to where it now stands in the
// game's pixels, without being let go; a pointer that is up is left alone.
TEST_F(InputFeedTest, AHeldPointerIsRemappedWhenTheWindowChangesSize) {
    struct Case {
        const char* what;
        bool finger;
        bool held;
    };
    for (const Case c : {Case{"mouse", false, true}, Case{"finger", true, true},
                         Case{"released mouse", false, false}}) {
        SCOPED_TRACE(c.what);
        world_.reset();
        feed_ = {};
        Resize(540, 960);
        if (c.finger)
            Finger(100.0f / 540, 200.0f / 960);
        else
            Press(100, 200);
        Frames(1);
        ASSERT_EQ(window_->windowHeight(), 960);
        EXPECT_EQ(Pointer().pointerPosition(), (engine::Vector2{100, 760}));
        if (!c.held) {
            SDL_Event up{};
            up.type = SDL_MOUSEBUTTONUP;
            up.button.button = SDL_BUTTON_LEFT;
            up.button.x = 100;
            up.button.y = 200;
            Send(up);
            Frames(1);
        }
        Resize(540, 480);
        Frames(1);
        ASSERT_EQ(window_->windowHeight(), 480) << "the driver kept the window's size";
        EXPECT_EQ(Pointer().pointerHeld(), c.held);
        // 200 units down a 480-unit window over 960 pixels: 400 pixels down, 560 up.
        EXPECT_EQ(Pointer().pointerPosition(), (engine::Vector2{100, c.held ? 560.0f : 760.0f}));
    }
}

}  // namespace

#pragma once

// A world over this folder's test data (scenes/Render Test.json: a floor, a wall, boxes and
// capsules with materials, a ghost with particles and a force field, a director with two fixed
// cameras, and a canvas with a label, an objective, a ring, a bar and a button).

#include "engine/camera/camera_types.h"
#include "engine/render/render_types.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_types.h"
#include "tests/support/test_world.h"

namespace test {

class RenderSceneTest : public WorldTest {
protected:
    RenderSceneTest() {
        config_.dataRoot = GHOST_TEST_DATA_DIR;
        engine::RegisterRenderTypes();
        engine::RegisterCameraTypes();
        engine::RegisterUiTypes();
    }
    // Loads the scene at a 540x960 screen and runs one frame so the cameras have a view.
    void LoadRenderTest() {
        world().Service<engine::Screen>().SetSize(540, 960);
        world().LoadSceneNow("Render Test");
        Frames(1);
    }
    template <class T>
    T* Find(const char* object) {
        engine::GameObject* go = world().FindByName(object);
        return go ? go->GetComponent<T>() : nullptr;
    }
};

}  // namespace test

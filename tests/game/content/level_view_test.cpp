// What the shipped levels show: opening shots aimed at the level, the ghost camera's portrait
// framing and how fast it turns, the level's outline colours on its people, the ghost's own
// size after a ride, and the speaker's fall as the win's side camera frames it. Worlds over the
// shipped data, stepped at 60 frames a second.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/camera/cameras.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/renderer/scene_snapshot.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_elements.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/gameplay/scene/goal_pointer.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/gameplay/scene/touch_control.h"
#include "game/gameplay/scene/win_feel.h"
#include "game/tween/do_tweener.h"
#include "game/ui/base_ui.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

namespace fs = std::filesystem;
using engine::Vector3;

constexpr int kWidth = 540, kHeight = 960;

class LevelViewTest : public test::ShippedDataTest {
protected:
    // Builds level `number` (main list index number - 1, or a repeat index) on a portrait phone.
    void StartLevel(int number, int index, int width = kWidth, int height = kHeight) {
        SaveAtLevel(number, index);
        world().Service<engine::Screen>().SetSize(width, height);
        world().LoadSceneNow("Game Scene");
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

    const engine::CameraView& View() {
        return world().FindFirstComponent<engine::CameraDirector>()->view();
    }
    std::string LiveCamera() {
        const auto* live = world().FindFirstComponent<engine::CameraDirector>()->liveCamera();
        return live ? live->gameObject().name() : "";
    }
    GhostBehaviour& Ghost() { return *world().FindFirstComponent<GhostBehaviour>(); }
    // The last of the scene's panels that is not the victory's: the failure panel.
    const BaseUI* FailurePanel() {
        const BaseUI* failure = nullptr;
        std::vector<BaseUI*> panels;
        world().FindComponents(panels);
        for (const BaseUI* p : panels)
            if (!dynamic_cast<const VictoryUI*>(p)) failure = p;
        return failure;
    }

    // Screen point (0..1 from the bottom-left) of a world point, through the live view.
    engine::Vector2 OnScreen(Vector3 p, float aspect = static_cast<float>(kWidth) / kHeight) {
        const engine::CameraView& v = View();
        const Vector3 local = engine::Quaternion::Inverse(v.rotation) * (p - v.position);
        const float tanV = std::tan(v.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
        const float tanH = tanV * aspect;
        return {0.5f + 0.5f * local.x / (local.z * tanH), 0.5f + 0.5f * local.y / (local.z * tanV)};
    }

    // Share of a grid of view rays that land on the level's floor.
    float FloorShare() {
        const engine::CameraView& v = View();
        engine::GameObject* floor = world().FindByName("Floor");
        auto* box = floor ? floor->GetComponent<engine::BoxCollider>() : nullptr;
        if (!box) return 0;
        const Vector3 c = floor->transform().position();
        const float tanV = std::tan(v.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
        const float tanH = tanV * kWidth / kHeight;
        int hits = 0, rays = 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 16; ++j) {
                const float u = (i + 0.5f) / 9 * 2 - 1, w = (j + 0.5f) / 16 * 2 - 1;
                const Vector3 dir = v.rotation * Vector3{u * tanH, w * tanV, 1};
                ++rays;
                if (dir.y >= 0) continue;
                const Vector3 hit = v.position + dir * (-v.position.y / dir.y);
                if (std::fabs(hit.x - c.x) <= box->size().x / 2 &&
                    std::fabs(hit.z - c.z) <= box->size().z / 2)
                    ++hits;
            }
        return static_cast<float>(hits) / rays;
    }

    // Whether the view's bottom edge, corners and middle, lands on the level's floor (and not
    // beyond the near wall) on a screen of that shape.
    bool BottomEdgeOnFloor(float aspect) {
        const engine::CameraView& v = View();
        engine::GameObject* floor = world().FindByName("Floor");
        auto* box = floor ? floor->GetComponent<engine::BoxCollider>() : nullptr;
        if (!box) return false;
        const Vector3 c = floor->transform().position();
        const float tanV = std::tan(v.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
        const float tanH = tanV * aspect;
        for (const float u : {-0.98f, 0.0f, 0.98f}) {
            const Vector3 dir = v.rotation * Vector3{u * tanH, -0.98f * tanV, 1};
            if (dir.y >= 0) return false;
            const Vector3 hit = v.position + dir * (-v.position.y / dir.y);
            if (std::fabs(hit.x - c.x) > box->size().x / 2 ||
                std::fabs(hit.z - c.z) > box->size().z / 2)
                return false;
        }
        return true;
    }
};

// Every opening shot looks down at its level: the floor fills most of the picture, down to its
// bottom edge (nothing of what lies beyond the near wall), on a 20:9 phone too.
TEST_F(LevelViewTest, OpeningShotsLookDownAtTheLevel) {
    int levels = 0;
    for (const auto& entry : fs::directory_iterator(data_.path() / "levels"))
        if (entry.path().filename().string().rfind("Level", 0) == 0) ++levels;
    int shots = 0;
    for (int n = 1; n <= levels; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        StartLevel(n == 1 ? 2 : n, n - 1);  // level 1 plays no opening; shown as the second
        Seconds(1);
        if (LiveCamera() != "Opening Camera") continue;
        ++shots;
        const Vector3 at = View().position;
        EXPECT_GT(FloorShare(), 0.6f) << "seen from " << at.x << ", " << at.y << ", " << at.z;
        EXPECT_TRUE(BottomEdgeOnFloor(static_cast<float>(kWidth) / kHeight))
            << "seen from " << at.x << ", " << at.y << ", " << at.z;
        // A 20:9 phone sees further down at the same width across.
        StartLevel(n == 1 ? 2 : n, n - 1, 1080, 2400);
        Seconds(1);
        EXPECT_TRUE(BottomEdgeOnFloor(1080.0f / 2400.0f)) << "on a 20:9 phone";
    }
    EXPECT_GE(shots, 4);
}

// Portrait framing: about 60-70 degrees across, the ghost about two thirds down the screen,
// and after a sharp turn the camera is behind the ghost again within half a second.
TEST_F(LevelViewTest, TheGhostCameraFramesThePortraitScreenAndTurnsWithTheHeading) {
    StartLevel(1, 0);
    Seconds(1.5f);
    ASSERT_EQ(LiveCamera(), "Ghost Camera");
    const engine::CameraView& v = View();
    const float tanV = std::tan(v.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
    const float across = 2 * std::atan(tanV * kWidth / kHeight) * engine::Mathf::Rad2Deg;
    EXPECT_GE(across, 60.0f);
    EXPECT_LE(across, 70.0f);
    const Vector3 ghost = Ghost().transform().position() + Vector3{0, 0.9f, 0};
    engine::Vector2 at = OnScreen(ghost);
    EXPECT_NEAR(at.x, 0.5f, 0.02f);
    EXPECT_GT(at.y, 0.25f);  // from the bottom: two thirds down is 0.33
    EXPECT_LT(at.y, 0.42f);
    EXPECT_GT(FloorShare(), 0.6f);

    for (float turn : {90.0f, -150.0f}) {
        SCOPED_TRACE(turn);
        Ghost().transform().Rotate(Vector3::up(), turn, engine::Space::Self);
        Seconds(0.5f);
        const Vector3 f = Ghost().transform().forward();
        const Vector3 look = View().rotation * Vector3::forward();
        const float error = std::atan2(f.z * look.x - f.x * look.z, f.x * look.x + f.z * look.z);
        EXPECT_LT(std::fabs(error) * engine::Mathf::Rad2Deg, 5.0f);
        at = OnScreen(Ghost().transform().position() + Vector3{0, 0.9f, 0});
        EXPECT_NEAR(at.x, 0.5f, 0.03f);
        EXPECT_LT(at.y, 0.42f);
    }
}

// A landscape window keeps the portrait framing's height: the ghost stays in the lower half of
// the view, whole, instead of at the bottom edge.
TEST_F(LevelViewTest, AWideWindowKeepsTheGhostInView) {
    StartLevel(1, 0);
    Seconds(1.5f);
    const float portrait = View().fieldOfView;
    StartLevel(1, 0, 1280, 720);
    Seconds(1.5f);
    ASSERT_EQ(LiveCamera(), "Ghost Camera");
    EXPECT_NEAR(View().fieldOfView, portrait, 0.01f);
    const Vector3 feet = Ghost().transform().position();
    for (const Vector3 p : {feet, feet + Vector3{0, 1.2f, 0}}) {
        const engine::Vector2 at = OnScreen(p, 1280.0f / 720.0f);
        EXPECT_NEAR(at.x, 0.5f, 0.02f);
        EXPECT_GT(at.y, 0.15f);
        EXPECT_LT(at.y, 0.5f);
    }
}

// The level root's outline colours reach the people of every level as it is built.
TEST_F(LevelViewTest, EachLevelPaintsItsPeoplesOutlines) {
    for (int n : {1, 5, 10}) {
        SCOPED_TRACE(n);
        StartLevel(n, n - 1);
        Frames(1);
        const LevelBehaviour& level = *world().FindFirstComponent<LevelBehaviour>();
        std::vector<engine::Outline*> outlines;
        level.gameObject().GetComponentsInChildren(outlines);
        ASSERT_FALSE(outlines.empty());
        for (const engine::Outline* o : outlines) {
            EXPECT_EQ(o->frontColor(), level.outlineColors.frontColor);
            EXPECT_EQ(o->backColor(), level.outlineColors.backColor);
        }
    }
}

// After riding a civilian until the body's time runs out, the ghost is its own size again.
TEST_F(LevelViewTest, TheGhostIsItsOwnSizeAfterARide) {
    StartLevel(3, 2);
    Seconds(3.2f);
    engine::GameObject* visual = world().FindByName("Ghost Visual");
    ASSERT_NE(visual, nullptr);
    const Vector3 ownSize = visual->transform().localScale();
    engine::GameObject* civilian = world().FindByName("Civilian 1");
    ASSERT_NE(civilian, nullptr);
    Ghost().transform().SetPosition(civilian->transform().position() + Vector3{0, 0, -1});
    Seconds(3.5f);
    ASSERT_EQ(Ghost().possesedOne.get(), civilian->GetComponent<PossesableBehaviour>());
    Seconds(8);  // the ride's time runs out and the body falls
    ASSERT_EQ(Ghost().possesedOne.get(), nullptr);
    EXPECT_LT((visual->transform().localScale() - ownSize).magnitude(), 1e-3f);
}

// On the first levels a bouncing mark stands above the person to take, then above the goal once
// that person is ridden; turned away from it, an arrow at the screen's edge points the way.
// Later levels show neither.
TEST_F(LevelViewTest, TheFirstLevelsShowTheWayToThePersonThenTheGoal) {
    StartLevel(1, 0);
    Seconds(0.5f);
    const GoalPointer* pointer = world().FindFirstComponent<GoalPointer>();
    ASSERT_NE(pointer, nullptr);
    engine::GameObject* mark = &pointer->pointer->gameObject();
    // The edge arrow shows when one of its glyphs is opaque.
    auto edgeShown = [&] {
        for (const auto& glyph : pointer->edgeLabels)
            if (glyph->color().a > 0) return true;
        return false;
    };
    engine::GameObject* bodyguard = world().FindByName("Bodyguard");
    ASSERT_TRUE(mark->activeSelf());
    const Vector3 above = mark->transform().position() - bodyguard->transform().position();
    EXPECT_NEAR(above.x, 0, 1e-3f);
    EXPECT_NEAR(above.z, 0, 1e-3f);
    EXPECT_GT(above.y, 2.5f);
    EXPECT_FALSE(edgeShown());  // the person is in sight

    Ghost().transform().Rotate(Vector3::up(), 180, engine::Space::Self);
    Seconds(0.6f);
    EXPECT_TRUE(edgeShown());
    // On a phone with insets it stays inside the safe area, its margin away from the edge.
    engine::Screen& screen = world().Service<engine::Screen>();
    const engine::Rect safe{40, 150, static_cast<float>(screen.width()) - 80,
                            static_cast<float>(screen.height()) - 300};
    screen.SetSafeArea(safe);
    Seconds(0.1f);
    EXPECT_TRUE(edgeShown());
    const engine::Vector2 at = pointer->edgeArrow->ScreenRect().center();
    const float margin = pointer->edgeMargin - 1;
    EXPECT_TRUE(at.x >= safe.x + margin && at.x <= safe.x + safe.width - margin &&
                at.y >= safe.y + margin && at.y <= safe.y + safe.height - margin)
        << "the edge arrow at (" << at.x << ", " << at.y << ") is outside the safe area";
    screen.SetSize(screen.width(), screen.height());  // the whole screen safe again
    Ghost().transform().Rotate(Vector3::up(), 180, engine::Space::Self);

    Ghost().transform().SetPosition(bodyguard->transform().position() + Vector3{0, 0, -1});
    Seconds(4);
    ASSERT_NE(Ghost().possesedOne.get(), nullptr);
    const Vector3 door = world().FindWithTag("Door")->transform().position();
    EXPECT_NEAR(mark->transform().position().x, door.x, 1e-3f);
    EXPECT_NEAR(mark->transform().position().z, door.z, 1e-3f);

    StartLevel(5, 4);
    Seconds(4);
    pointer = world().FindFirstComponent<GoalPointer>();
    EXPECT_FALSE(pointer->pointer->gameObject().activeSelf());
    EXPECT_FALSE(edgeShown());
}

// Whatever the screen's shape (a tall phone, a tablet, a window made wide), what the player
// reads and presses lies on the screen, and the level label is clear of the boxes below it.
TEST_F(LevelViewTest, TextsAndButtonsFitScreensOfEveryShape) {
    struct Case {
        const char* what;
        int width, height;
    };
    const Case cases[] = {{"portrait phone", 540, 960},
                          {"tall phone", 1080, 2400},
                          {"tablet", 768, 1024},
                          {"wide window", 1280, 720}};
    // The boxes of the shown texts and buttons (transparent glyphs and the full-screen touch
    // surface left out), by object name.
    auto shown = [&] {
        std::vector<std::pair<std::string, engine::Rect>> out;
        std::vector<engine::Graphic*> graphics;
        world().FindComponents(graphics);
        for (const engine::Graphic* g : graphics) {
            const engine::GameObject& o = g->gameObject();
            const bool pressable = o.GetComponent<engine::Button>() != nullptr;
            const bool text = dynamic_cast<const engine::Text*>(g) != nullptr;
            if (!g->isActiveAndEnabled() || g->color().a <= 0 || !(pressable || text)) continue;
            auto* rect = o.GetComponent<engine::RectTransform>();
            const engine::Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
            if (canvas && !canvas->worldSpace) out.emplace_back(o.name(), rect->ScreenRect());
        }
        return out;
    };
    auto expectOnScreen = [&](const Case& c, const char* moment) {
        for (const auto& [name, r] : shown())
            EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= c.width + 1 &&
                        r.y + r.height <= c.height + 1)
                << c.what << ", " << moment << ": \"" << name << "\" at (" << r.x << ", " << r.y
                << ") " << r.width << "x" << r.height;
    };
    auto box = [](const engine::GameObject* o) {
        const auto* rect = o ? o->GetComponent<engine::RectTransform>() : nullptr;
        return rect ? rect->ScreenRect() : engine::Rect{};
    };
    auto meet = [](const engine::Rect& a, const engine::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLevel(2, 1, c.width, c.height);
        Seconds(1);
        expectOnScreen(c, "the objective");
        const TouchControl* touch = world().FindFirstComponent<TouchControl>();
        ASSERT_NE(touch, nullptr);
        const engine::Rect label = box(world().FindByName("Level Label Band"));
        ASSERT_GT(label.width, 0);
        EXPECT_FALSE(meet(label, box(touch->targetArea.get())));
        EXPECT_FALSE(meet(label, box(touch->tutorialArea.get())));
        for (const char* panel : {"victory", "failure"}) {
            BaseUI* ui = nullptr;
            std::vector<BaseUI*> panels;
            world().FindComponents(panels);
            for (BaseUI* p : panels)
                if ((dynamic_cast<VictoryUI*>(p) != nullptr) == (panel[0] == 'v')) ui = p;
            ASSERT_NE(ui, nullptr);
            ui->Show();
            Seconds(1);
            expectOnScreen(c, panel);
            ui->Hide();
            Seconds(1);
        }
    }
}

// A catch pops the agent's "!" in the 3D view; it and the hint of the moment go as the failure
// panel comes, so they do not show through it.
TEST_F(LevelViewTest, TheAlarmSignsAndTheHintGoAsTheFailurePanelComes) {
    StartLevel(2, 1);
    Seconds(3.5f);
    const AgentBehaviour* guard = world().FindFirstComponent<AgentBehaviour>();
    ASSERT_NE(guard, nullptr);
    const engine::GameObject* agent = &guard->gameObject();
    engine::GameObject* sign = guard->exclamation.get();
    engine::GameObject* alarm = world().FindByName("Alarm Canvas");
    ASSERT_TRUE(sign && alarm);
    // The first press's hint comes two seconds later and would still be up under the panel.
    world().Service<engine::Input>().QueuePress({270, 250});
    Seconds(1.0f);
    Ghost().transform().SetPosition(agent->transform().position() + Vector3{0, 0, -0.5f});
    Seconds(0.5f);
    ASSERT_TRUE(sign->activeSelf()) << "no catch";
    const BaseUI* failure = FailurePanel();
    ASSERT_NE(failure, nullptr);
    auto onScreen = [&] {
        const UIState state = failure->CurrentState();
        return state == UIState::Showing || state == UIState::Shown;
    };
    while (!onScreen() && world().time().time < 20) Frames(1);
    ASSERT_TRUE(onScreen());
    Frames(1);  // the panel's first frame still shows the scene whole
    EXPECT_FALSE(sign->activeSelf());
    EXPECT_FALSE(alarm->activeSelf());
    const TouchControl* touch = world().FindFirstComponent<TouchControl>();
    EXPECT_FALSE(touch->tutorialArea->activeSelf()) << "the hint shows through the panel";
}

// A lost level shows its two figures, the agent and the ghost it caught or the door's guard
// and the body he turned away, whole in the gap the failure panel leaves between its reason
// line and its button: feet and heads off the title, the reason and the button, side by side.
TEST_F(LevelViewTest, TheFailureShotShowsBothFiguresClearOfThePanelsText) {
    struct Case {
        const char* outcome;
        int number, width, height;
    };
    // Level 16's watchers catch by sight from metres away: the pair stands further apart.
    for (const Case c :
         {Case{"Caught", 2, kWidth, kHeight}, Case{"Door refused", 3, kWidth, kHeight},
          Case{"Caught", 2, 1080, 2400}, Case{"Seen", 16, kWidth, kHeight}}) {
        SCOPED_TRACE(std::string(c.outcome) + " at " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        StartLevel(c.number, c.number - 1, c.width, c.height);
        Seconds(3.5f);
        world().Service<engine::Input>().QueuePress({270, 250});  // past the opening's lock
        Seconds(0.5f);
        const engine::Transform* other = nullptr;
        if (std::string(c.outcome) == "Caught") {
            other = &world().FindFirstComponent<AgentBehaviour>()->transform();
            Ghost().transform().SetPosition(other->position() + Vector3{0.6f, 0, -0.6f});
        } else if (std::string(c.outcome) == "Seen") {
            std::vector<AgentBehaviour*> agents;
            world().FindComponents(agents);
            float reach = 0;
            for (const AgentBehaviour* a : agents)
                if (!other && a->sightRange > 0) other = &a->transform(), reach = a->sightRange;
            ASSERT_NE(other, nullptr);
            Vector3 ahead = other->forward();
            ahead.y = 0;
            Ghost().transform().SetPosition(other->position() + ahead.normalized() * reach * 0.7f);
        } else {
            other = &world().FindByName("Door Guard")->transform();
            engine::GameObject* civilian = world().FindByName("Civilian 1");
            ASSERT_NE(civilian, nullptr);
            Ghost().transform().SetPosition(civilian->transform().position() + Vector3{0, 0, -1});
            for (int f = 0; f < 300 && !(Ghost().possesedOne && Ghost().canMove); ++f) Frames(1);
            ASSERT_TRUE(Ghost().possesedOne && Ghost().canMove) << "no ride";
            const Vector3 door = world().FindWithTag("Door")->transform().position();
            for (float d = 4; d > 0 && !Ghost().doorReached; d -= 0.05f) {
                Ghost().transform().SetPosition(door - Vector3{0, 0, d});
                Frames(1);
            }
        }
        const BaseUI* failure = FailurePanel();
        ASSERT_NE(failure, nullptr);
        while (failure->CurrentState() != UIState::Shown && world().time().time < 30) Frames(1);
        ASSERT_EQ(failure->CurrentState(), UIState::Shown) << "no failure panel";
        EXPECT_EQ(LiveCamera(), "Fail Camera");
        if (std::string(c.outcome) == "Seen") {
            EXPECT_GT(Vector3::Distance(Ghost().transform().position(), other->position()), 3)
                << "caught by sight from afar";
        }

        engine::gfx::SceneCollector collector;
        engine::gfx::SceneSnapshot scene;
        collector.Collect(world(), scene);
        std::vector<engine::Rect> text;  // screen pixels from the bottom-left corner
        for (const engine::gfx::UiDraw& d : scene.ui) {
            const std::string name = d.graphic->gameObject().name();
            if (name == "Failure Level Text" || name == "Failure Reason Text" ||
                name == "Retry Button")
                text.push_back(d.rect);
        }
        ASSERT_EQ(text.size(), 3u);
        const float aspect = static_cast<float>(c.width) / c.height;
        float left[2], right[2];
        const Vector3 feet[2] = {Ghost().transform().position(), other->position()};
        for (int who = 0; who < 2; ++who) {
            left[who] = 1e9f, right[who] = -1e9f;
            for (const float up : {0.0f, 1.7f}) {
                const engine::Vector2 s = OnScreen(feet[who] + Vector3{0, up, 0}, aspect);
                const float x = s.x * c.width, y = s.y * c.height;
                EXPECT_GT(s.x, 0.05f);
                EXPECT_LT(s.x, 0.95f);
                for (const engine::Rect& r : text)
                    EXPECT_TRUE(y < r.y || y > r.y + r.height)
                        << (who ? "the other" : "the ghost") << " at " << up << " m: " << y
                        << " px within " << r.y << "-" << r.y + r.height;
                left[who] = std::min(left[who], x), right[who] = std::max(right[who], x);
            }
        }
        EXPECT_TRUE(right[0] < left[1] || right[1] < left[0]) << "one stands in front of the other";
    }
}

// The demo's title has its band on the pale skies, and its buttons leave a gap under the hint.
TEST_F(LevelViewTest, TheDemoTitleHasABandAndItsButtonsClearTheHint) {
    auto box = [&](const char* name) {
        const engine::GameObject* o = world().FindByName(name);
        const auto* rect = o ? o->GetComponent<engine::RectTransform>() : nullptr;
        return rect ? rect->ScreenRect() : engine::Rect{};
    };
    for (const auto& [width, height] : {std::pair{540, 960}, std::pair{1080, 2400}}) {
        SCOPED_TRACE(height);
        world_.reset();
        world().Service<engine::Screen>().SetSize(width, height);
        world().LoadSceneNow("Demo");
        Seconds(0.5f);
        const engine::Rect band = box("Demo Title Band"), title = box("Demo Title");
        ASSERT_GT(band.width, 0);
        const float middle = title.y + title.height / 2;
        EXPECT_GT(middle, band.y);
        EXPECT_LT(middle, band.y + band.height);
        const engine::Rect hint = box("Drag Text Band");
        ASSERT_GT(hint.width, 0);
        for (const char* button : {"Previous Button", "Next Button"}) {
            const engine::Rect b = box(button);
            ASSERT_GT(b.width, 0) << button;
            EXPECT_LT(b.y + b.height + 0.01f * height, hint.y) << button;  // y grows upwards
        }
    }
}

// A win: on a speaker level a short slow motion and a light shake, on every level a burst of
// confetti at the goal that goes again after a while, and the victory panel says what was won.
TEST_F(LevelViewTest, AWinSlowsTheSpeakersFallShakesTheViewAndThrowsConfetti) {
    struct Case {
        int number;
        const char* goalTag;
        bool slowMotion;
        const char* reason;  // the line under the victory panel's title
    };
    for (const Case& c : {Case{1, "Door", false, "You got through the door!"},
                          Case{2, "President", true, "The speaker is down!"}}) {
        SCOPED_TRACE(c.number);
        StartLevel(c.number, c.number - 1);
        Seconds(3.5f);
        WinFeel* feel = world().FindFirstComponent<WinFeel>();
        ASSERT_NE(feel, nullptr);
        feel->Win();
        Frames(1);
        auto* director = world().FindFirstComponent<engine::CameraDirector>();
        EXPECT_EQ(world().time().timeScale, c.slowMotion ? feel->slowScale : 1.0f);
        EXPECT_EQ(director->isShaking(), c.slowMotion);
        ASSERT_TRUE(feel->reasonText);
        EXPECT_EQ(feel->reasonText->text(), c.reason);
        engine::Transform& burst = *feel->confetti;
        EXPECT_TRUE(burst.gameObject().activeSelf());
        const Vector3 goal = world().FindWithTag(c.goalTag)->transform().position();
        EXPECT_NEAR(burst.position().x, goal.x, 1e-3f);
        EXPECT_NEAR(burst.position().z, goal.z, 1e-3f);
        Frames(62);  // just over a second of real time
        EXPECT_EQ(world().time().timeScale, 1.0f);
        EXPECT_FALSE(director->isShaking());
        Frames(90);
        EXPECT_FALSE(burst.gameObject().activeSelf());
    }
}

// Flat (x, z) distance.
float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Where a blob shadow lies from the hips: away from the scene's sun.
const Vector3 kShadowOffset{-0.16f, 0, 0.277f};

// On every speaker level the bodyguard, ridden straight at the speaker from where it stands,
// knocks him away from itself onto open floor: his hips end further off than they started, he
// lies on his back or side with his head beyond his hips, his shadow lies under him, and the
// win's camera shows it from the side.
TEST_F(LevelViewTest, ThePunchedSpeakerFallsAwayOntoOpenFloorSeenFromTheSide) {
    for (int number = 2; number <= 20; number += 2) {
        SCOPED_TRACE("level " + std::to_string(number));
        StartLevel(number, number - 1);
        Seconds(0.5f);
        engine::GameObject* bodyguard = world().FindByName("Bodyguard");
        engine::GameObject* speaker = world().FindWithTag("President");
        ASSERT_TRUE(bodyguard && speaker);
        // Only the stage counts here: the agents stay out of the way.
        while (engine::GameObject* agent = world().FindWithTag("Agent")) agent->SetActive(false);
        const Vector3 from = bodyguard->transform().position();
        Ghost().transform().SetPosition(from + Vector3{0, 0, -1});
        Seconds(4);
        ASSERT_EQ(Ghost().possesedOne.get(), bodyguard->GetComponent<PossesableBehaviour>());

        engine::Transform& self = speaker->transform();
        engine::Transform* hips = self.Find("Speaker Body/Hips");
        engine::Transform* chest = self.Find("Speaker Body/Hips/Spine/Chest");
        engine::Transform* head = self.Find("Speaker Body/Hips/Spine/Chest/Neck/Head");
        engine::Transform* shadow = self.Find("Shadow");
        ASSERT_TRUE(hips && chest && head && shadow);
        const Vector3 at = self.position();
        Vector3 way = at - from;
        way.y = 0;
        way = way.normalized();
        // Walk the last metres until the punch.
        for (float d = 3; d > 0.5f && !Ghost().doorReached; d -= 0.05f) {
            Ghost().transform().SetPosition(at - way * d);
            Frames(1);
        }
        ASSERT_TRUE(Ghost().doorReached) << "the bodyguard never reached the speaker";
        const Vector3 hitter = bodyguard->transform().position();
        const float startHips = Flat(hips->position(), hitter);
        Frames(2);
        EXPECT_EQ(LiveCamera(), "Speaker Camera");
        Seconds(3);

        const Vector3 lying = hips->position();
        EXPECT_GT(Flat(lying, hitter), startHips + 0.3f) << "fell towards the bodyguard";
        EXPECT_GT(Flat(head->position(), hitter), Flat(lying, hitter)) << "head first at it";
        EXPECT_LT(lying.y, 0.4f) << "not lying on the floor";
        EXPECT_GT(chest->forward().y, -0.5f) << "face down";
        EXPECT_LT(Flat(shadow->position(), lying + kShadowOffset), 0.02f) << "left behind";
        EXPECT_LT(shadow->position().y, 0.1f);

        // Side on: the fall runs across the picture, the speaker in the middle of it.
        const engine::CameraView& view = View();
        Vector3 look = view.rotation * Vector3::forward();
        look.y = 0;
        Vector3 fall = lying - at;
        fall.y = 0;
        EXPECT_LT(std::fabs(Vector3::Dot(look.normalized(), fall.normalized())), 0.6f);
        for (Vector3 p : {at, lying, head->position()}) {
            const engine::Vector2 s = OnScreen(p);
            EXPECT_GT(s.x, 0.1f);
            EXPECT_LT(s.x, 0.9f);
            EXPECT_GT(s.y, 0.1f);
            EXPECT_LT(s.y, 0.7f);
        }
    }
}

// Passing the door, the win's camera keeps the doorway in the picture while both leaves swing
// open.
TEST_F(LevelViewTest, TheDoorWinFramesTheDoorSwingingOpen) {
    StartLevel(1, 0);
    Seconds(0.5f);
    engine::GameObject* bodyguard = world().FindByName("Bodyguard");
    ASSERT_NE(bodyguard, nullptr);
    Ghost().transform().SetPosition(bodyguard->transform().position() + Vector3{0, 0, -1});
    Seconds(4);
    ASSERT_NE(Ghost().possesedOne.get(), nullptr);
    const Vector3 door = world().FindWithTag("Door")->transform().position();
    for (float d = 4; d > 0 && !Ghost().doorReached; d -= 0.05f) {
        Ghost().transform().SetPosition(door - Vector3{0, 0, d});
        Frames(1);
    }
    ASSERT_TRUE(Ghost().doorReached);
    engine::GameObject* left = world().FindByName("Door Leaf Left");
    engine::GameObject* right = world().FindByName("Door Leaf Right");
    ASSERT_TRUE(left && right);
    const Vector3 shut = left->transform().forward();
    bool swung = false;
    for (int frame = 0; frame < 150; ++frame) {
        Frames(1);
        if (Vector3::Angle(shut, left->transform().forward()) < 20) continue;
        swung = true;
        EXPECT_EQ(LiveCamera(), "Success Camera");
        for (engine::GameObject* leaf : {left, right}) {
            const engine::Vector2 s = OnScreen(leaf->transform().position());
            EXPECT_GT(s.x, 0.05f) << leaf->name();
            EXPECT_LT(s.x, 0.95f) << leaf->name();
            EXPECT_GT(s.y, 0.3f) << leaf->name();
            EXPECT_LT(s.y, 0.95f) << leaf->name();
        }
        break;
    }
    EXPECT_TRUE(swung) << "the door never opened";
}

// A person who falls when the ride's time runs out takes their shadow along.
TEST_F(LevelViewTest, AFallenPersonsShadowLiesUnderTheBody) {
    StartLevel(3, 2);
    Seconds(3.2f);
    engine::GameObject* civilian = world().FindByName("Civilian 1");
    ASSERT_NE(civilian, nullptr);
    const Vector3 stood = civilian->transform().position();
    Ghost().transform().SetPosition(stood + Vector3{0, 0, -1});
    Seconds(3.5f);
    ASSERT_EQ(Ghost().possesedOne.get(), civilian->GetComponent<PossesableBehaviour>());
    Seconds(9);  // the ride's time runs out and the body falls
    ASSERT_EQ(Ghost().possesedOne.get(), nullptr);
    engine::Transform* hips = civilian->transform().Find("Body/Hips");
    engine::Transform* shadow = civilian->transform().Find("Shadow");
    ASSERT_TRUE(hips && shadow);
    EXPECT_GT(Flat(hips->position(), civilian->transform().position()), 0.15f) << "did not fall";
    EXPECT_LT(Flat(shadow->position(), hips->position() + kShadowOffset), 0.02f);
    EXPECT_NEAR(shadow->position().y, 0.02f, 0.01f);
}

// The generator marks what never moves, so the renderer merges it: floors and their tile
// joints, walls, the door's frame, the stage and the furniture. The door's leaves swing open
// and stay separate, and nothing merged moves while the level plays.
TEST_F(LevelViewTest, WhatNeverMovesIsMergedAndTheDoorLeavesAreNot) {
    StartLevel(1, 0);
    Seconds(1);
    engine::gfx::SceneCollector collector;
    engine::gfx::SceneSnapshot scene;
    collector.Collect(world(), scene);
    auto batched = [&](const char* name) {
        engine::GameObject* go = world().FindByName(name);
        EXPECT_NE(go, nullptr) << name;
        auto* r = go ? go->GetComponent<engine::MeshRenderer>() : nullptr;
        return r && r->inStaticBatch();
    };
    for (const char* still :
         {"Floor Plate", "Tile Joint X1", "Wall West Face", "Wall East Top", "Partition Left Face",
          "Door Lintel", "Desk 1 Top", "Cabinet 9 Body", "Wall West 1 Window", "Block 1-1"})
        EXPECT_TRUE(batched(still)) << still;
    for (const char* moving : {"Door Leaf Left", "Door Leaf Right"})
        EXPECT_FALSE(batched(moving)) << moving;
    ASSERT_NE(scene.staticBatches, nullptr);
    // The furnished room, its wall dressing and the ground and buildings outside: a mesh for
    // each material and 16 m square of the room, one for each of the outside's few colours.
    EXPECT_LT(scene.staticBatches->size(), 40u);
    const size_t shapesBefore = scene.shapes.size();

    engine::Transform& leaf = world().FindByName("Door Leaf Left")->transform();
    const Vector3 closed = leaf.position();
    for (const char* hinge : {"Door Hinge Left", "Door Hinge Right"})
        world().FindByName(hinge)->GetComponent<Tolvane::Tween::DOTweener>()->PlayOne("Open");
    Seconds(4);
    collector.Collect(world(), scene);
    EXPECT_GT(Vector3::Distance(leaf.position(), closed), 0.5f) << "the leaf swung open";
    EXPECT_EQ(collector.staticBatcher().moved(), 0) << "a merged shape moved";
    EXPECT_EQ(scene.shapes.size(), shapesBefore);

    StartLevel(2, 1);
    Seconds(1);
    collector.Collect(world(), scene);
    EXPECT_TRUE(batched("Stage"));
    EXPECT_TRUE(batched("Stage Carpet"));
}

// The hints are level data: the first door level, the first speaker level and the first
// stepping-stone level each say something after the first press; others keep quiet.
TEST_F(LevelViewTest, TheHintedLevelsSpeakAfterTheFirstPress) {
    struct Case {
        int number;
        float delay;
        const char* hint;  // empty: none
    };
    for (const Case c :
         {Case{1, 1, "Possess people by getting close"},
          Case{2, 2, "Don't get caught while you're a ghost "},
          Case{16, 1, "Hop from person to person before each ride ends!"}, Case{3, 1, ""}}) {
        SCOPED_TRACE(c.number);
        StartLevel(c.number, c.number - 1);
        Seconds(3.2f);  // past the opening's input lock
        TouchControl& touch = *world().FindFirstComponent<TouchControl>();
        ASSERT_FALSE(touch.hasOpeningCam);
        touch.TouchDown();
        Seconds(c.delay + 0.2f);
        EXPECT_EQ(touch.tutorialArea->activeSelf(), *c.hint != 0);
        if (*c.hint) {
            EXPECT_EQ(touch.tutorialText->text(), c.hint);
        }
    }
}

// Every still prop lies on its own shadow, a little away from the sun, on the floor and under
// the people's discs; the shadows of a whole level merge into one mesh per ring. A moving
// prop's disc goes with it.
TEST_F(LevelViewTest, StillPropsStandOnTheirShadowsAndMovingOnesCarryTheirOwn) {
    StartLevel(7, 6);
    Seconds(1);
    engine::gfx::SceneCollector collector;
    engine::gfx::SceneSnapshot scene;
    collector.Collect(world(), scene);
    const Vector3 sun = world().FindByName("Sun")->transform().forward();
    const Vector3 away = Vector3{sun.x, 0, sun.z}.normalized();
    engine::GameObject* group = world().FindByName("Prop Shadows");
    ASSERT_NE(group, nullptr);
    int props = 0;
    for (engine::Transform* piece : group->transform().children()) {
        const std::string name = piece->gameObject().name();
        SCOPED_TRACE(name);
        EXPECT_TRUE(piece->gameObject().GetComponent<engine::MeshRenderer>()->inStaticBatch());
        EXPECT_GT(piece->position().y, 0.01f) << "under the tile joints";
        EXPECT_LT(piece->position().y, 0.0151f) << "below the people's discs";
        const size_t cut = name.find(" Shadow Core 1");
        if (cut == std::string::npos) continue;
        engine::GameObject* prop = world().FindByName(name.substr(0, cut).c_str());
        ASSERT_NE(prop, nullptr);
        ++props;
        const Vector3 off = piece->position() - prop->transform().position();
        if (prop->name().rfind("Desk", 0) == 0 || prop->name().rfind("Rope", 0) == 0) continue;
        EXPECT_GT(Vector3::Dot({off.x, 0, off.z}, away), 0.05f) << "pushed away from the sun";
        EXPECT_LT(Flat(piece->position(), prop->transform().position()), 0.4f);
    }
    EXPECT_GE(props, 4) << "the furniture and the crate";
    ASSERT_NE(world().FindByName("Prop 1 Shadow Core 1"), nullptr) << "the still crate's";
    int shadowBatches = 0;
    for (const engine::gfx::StaticBatch& b : collector.staticBatcher().batches())
        if (b.source->gameObject().transform().parent() == &group->transform()) ++shadowBatches;
    EXPECT_EQ(shadowBatches, 3) << "one mesh for each ring";

    engine::GameObject* spinner = world().FindByName("Prop 2");
    engine::GameObject* disc = world().FindByName("Prop 2 Shadow");
    ASSERT_TRUE(spinner && disc);
    EXPECT_FALSE(disc->GetComponent<engine::MeshRenderer>()->inStaticBatch());
    EXPECT_LT(Flat(disc->transform().position(), spinner->transform().position()), 0.3f);

    // The people's discs lie the same way from them as the props' shadows, however they face.
    struct Disc {
        engine::GameObject* body;
        const char* path;
    };
    for (const Disc d : {Disc{&Ghost().gameObject(), "Ghost Visual/Shadow"},
                         Disc{world().FindByName("Agent 1"), "Shadow"},
                         Disc{world().FindByName("Civilian 1"), "Shadow"}}) {
        ASSERT_NE(d.body, nullptr);
        SCOPED_TRACE(d.body->name());
        const engine::Transform* shadow = d.body->transform().Find(d.path);
        ASSERT_NE(shadow, nullptr);
        const Vector3 off = shadow->position() - d.body->transform().position();
        EXPECT_GT(Vector3::Dot({off.x, 0, off.z}, away), 0.2f);
    }
}

}  // namespace

/*
 * Finds the object the player should head for each frame, floats a bouncing mark over it and, when
 * that place is near or past the screen's border, lights one arrow glyph at the edge. Update
 * drives it all: Target picks the object, and a null from it sends control to Hide, otherwise the
 * mark is placed and PointAtEdge decides on the arrow. Searches of the world are kept in ghost_,
 * correct_ and goal_, so a normal frame reads only those.
 */
#include "game/gameplay/scene/goal_pointer.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/camera/cameras.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/screen.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/touch_control.h"

void GoalPointer::Reflect(engine::TypeBuilder<GoalPointer>& t) {
    t.Field("pointer", &GoalPointer::pointer)
        .Field("edgeArrow", &GoalPointer::edgeArrow)
        .Field("edgeLabels", &GoalPointer::edgeLabels)
        .Field("lastLevel", &GoalPointer::lastLevel)
        .Field("height", &GoalPointer::height)
        .Field("bounce", &GoalPointer::bounce)
        .Field("rate", &GoalPointer::rate)
        .Field("edgeMargin", &GoalPointer::edgeMargin);
}

// Returns null when there is nothing to show: no ghost, an outcome already reached, or no matching
// object. The person flagged correct is the target until the ghost possesses such a person, then
// the goal object is.
engine::Transform* GoalPointer::Target() {
    GhostBehaviour* ghost = ghost_.get();
    if (!ghost) {
        ghost = world().FindFirstComponent<GhostBehaviour>();
        ghost_ = engine::Handle<GhostBehaviour>(ghost);
        // A newly found ghost means the remembered person may belong to an earlier level, so that
        // search starts afresh.
        correct_ = {};
    }
    if (!ghost || ghost->doorReached || ghost->didFail) return nullptr;
    if (PossesableBehaviour* ridden = ghost->possesedOne.get(); ridden && ridden->isCorrectPerson) {
        // Searched again only when the world's objects change: a search reads every object.
        if (goalVersion_ != world().structureVersion()) {
            // goal_ is a plain pointer, so it may be used only while the version matches. A failed
            // search is remembered too, and not repeated until the world changes.
            goalVersion_ = world().structureVersion();
            goal_ = world().FindWithTag("President");
            if (!goal_) goal_ = world().FindWithTag("Door");
        }
        return goal_ ? &goal_->transform() : nullptr;
    }
    if (!correct_) {
        people_.clear();  // kept, so a search allocates nothing once it has grown
        world().FindComponents(people_);
        // The loop does not stop at a match, so with several flagged people the last one found
        // wins.
        for (PossesableBehaviour* p : people_)
            if (p->isCorrectPerson) correct_ = engine::Handle<PossesableBehaviour>(p);
    }
    PossesableBehaviour* correct = correct_.get();
    return correct ? &correct->transform() : nullptr;
}

void GoalPointer::Hide() {
    if (engine::Transform* mark = pointer.get(); mark && mark->gameObject().activeSelf())
        mark->gameObject().SetActive(false);
    ShowGlyph(kNoGlyph);
}

// Passing kNoGlyph (4) matches none of the indices 0 to 3, so all four labels turn transparent.
// Colours are set only where the alpha differs.
void GoalPointer::ShowGlyph(size_t shown) {
    for (size_t i = 0; i < edgeLabels.size(); ++i)
        if (engine::Text* label = edgeLabels[i].get()) {
            engine::Color c = label->color();
            const float alpha = i == shown ? 1.0f : 0.0f;
            if (c.a != alpha) {
                c.a = alpha;
                label->SetColor(c);
            }
        }
}

void GoalPointer::Update() {
    const TouchControl* touch = TouchControl::Instance();
    engine::Transform* target = touch && touch->currentLevelNo <= lastLevel ? Target() : nullptr;
    engine::Transform* mark = pointer.get();
    if (!target || !mark) return Hide();
    // The absolute sine keeps the offset from going below height: with the defaults the mark moves
    // between 2.9 and 3.25 metres above the target.
    const float up =
        height + bounce * std::fabs(std::sin(rate * static_cast<float>(world().time().time)));
    const engine::Vector3 at = target->position();
    mark->SetPosition({at.x, at.y + up, at.z});
    if (!mark->gameObject().activeSelf()) mark->gameObject().SetActive(true);
    // The edge test uses the height without the bounce, so the arrow does not flicker as the mark
    // bobs.
    PointAtEdge({at.x, at.y + height, at.z});
}

void GoalPointer::PointAtEdge(engine::Vector3 target) {
    engine::RectTransform* arrow = edgeArrow.get();
    auto* director = world().FindFirstComponent<engine::CameraDirector>();
    if (!arrow || !director) return;
    const engine::CameraView& view = director->view();
    const engine::Screen& screen = world().Service<engine::Screen>();
    const float w = static_cast<float>(screen.width()), h = static_cast<float>(screen.height());
    const engine::Vector3 local =
        engine::Quaternion::Inverse(view.rotation) * (target - view.position);
    const float tanV = std::tan(view.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
    const float tanH = tanV * w / h;
    // Where the target lies on the screen, from the centre, in half-screens; behind the
    // camera the direction flips so the arrow still points the way to turn.
    const float depth = std::max(std::fabs(local.z), 1e-3f);
    float sx = local.x / (depth * tanH), sy = local.y / (depth * tanV);
    if (local.z < 0) sx = -sx, sy = -sy;
    // A value of 1 is the screen's border, so the arrow already appears in the outer 5 percent.
    const bool onScreen = local.z > 0 && std::fabs(sx) < 0.95f && std::fabs(sy) < 0.95f;
    if (onScreen) return ShowGlyph(kNoGlyph);
    // Pushed out from the centre along its direction onto the safe area's rectangle inside the
    // margins, so it never sits under a notch.
    const engine::Rect safe = screen.safeArea();
    const engine::Vector2 centre{w * 0.5f, h * 0.5f};
    const engine::Vector2 way{sx * w * 0.5f, sy * h * 0.5f};
    // Gives the multiple of d that takes `from` to the margin on the side d points to. A direction
    // with almost no part on this axis never meets that side, hence the huge value.
    const auto reach = [&](float d, float from, float low, float high) {
        if (std::fabs(d) < 1e-6f) return std::numeric_limits<float>::max();
        return std::max(0.0f, ((d > 0 ? high - edgeMargin : low + edgeMargin) - from) / d);
    };
    const float acrossX = reach(way.x, centre.x, safe.x, safe.x + safe.width);
    const float acrossY = reach(way.y, centre.y, safe.y, safe.y + safe.height);
    // The smaller multiple is the side met first. On a 1920 by 1080 screen, all of it safe, with
    // sx 2 and sy 0.5, way is (1920, 270); acrossX is 890/1920 = 0.46 and acrossY 470/270 = 1.74,
    // so the arrow lands at about (1850, 665).
    const float scale = std::min(acrossX, acrossY);
    const engine::Vector2 px{centre.x + way.x * scale, centre.y + way.y * scale};
    engine::Canvas* canvas = arrow->rootCanvas();
    const float units = canvas ? canvas->scaleFactor() : 1.0f;
    // Both anchors sit at the bottom-left corner, so the position counts from there, in canvas
    // units once the pixels are divided by the scale.
    arrow->SetAnchorMin({0, 0});
    arrow->SetAnchorMax({0, 0});
    arrow->SetAnchoredPosition({px.x / units, px.y / units});
    const bool sideways = acrossX < acrossY;
    // These indices rely on the order of edgeLabels: right, left, up, down.
    ShowGlyph(sideways ? (sx > 0 ? 0 : 1) : (sy > 0 ? 2 : 3));
}

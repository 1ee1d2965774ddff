#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_elements.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/gameplay/scene/touch_control.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// Distances in world units.
constexpr float kAgentClearance = 3.6f;    // how near an agent may come to the ghost
constexpr float kAgentAvoidRange = 6.0f;   // agents steer the ghost away from this near
constexpr float kPersonAvoidRange = 2.6f;  // other people are passed this wide
constexpr float kObstacleAvoidRange = 2.4f;
constexpr float kDoorAvoidRange = 3.5f;    // the door is kept away from until its time
constexpr float kStopBesideTarget = 1.4f;  // close enough for the possession to run
constexpr double kButtonDelay = 0.6;       // a panel is read before its button is pressed
constexpr double kStuckRepress = 0.5;      // a press that moves nothing is tried again
constexpr double kPossessionWait = 4.0;
constexpr float kWalkSpeed = 3.0f;   // units per second, as seen on the first levels
constexpr float kRideTime = 6.0f;    // seconds of a full ring, as seen on the first levels
constexpr float kRideShare = 0.8f;   // of a ride's walk counted on, for turns and the wobble
constexpr float kRideSlack = 2.0f;   // metres of the ride under way kept in hand
constexpr float kTouch = 1.6f;       // a person is entered from this far
constexpr float kSightSpare = 1.0f;  // ghost-form ways keep this much outside a view cone
constexpr float kCloseIn = 6.0f;     // a person aims with care from this near the goal
constexpr float kSteadyNear = 0.2f;  // share of the wobble left at the goal
constexpr float kReachSlack = 0.8f;  // a pass this near the goal counts as reaching it
constexpr float kCoverLead = 1.5f;   // a hidden way is followed this far ahead of the ghost
constexpr int kCoverReplan = 6;      // frames between looks for the hidden way

float Flat(Vector3 v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

Vector3 FlatUnit(Vector3 v) {
    const float l = Flat(v);
    return l > 1e-5f ? Vector3{v.x / l, 0, v.z / l} : Vector3{0, 0, 0};
}

// Signed angle in degrees from `from` to `to` seen from above; positive turns right.
float SignedAngle(Vector3 from, Vector3 to) {
    const float cross = from.z * to.x - from.x * to.z;
    const float dot = from.x * to.x + from.z * to.z;
    return std::atan2(cross, dot) * 57.2957795f;
}

bool IsUnder(const engine::Transform& t, const GameObject& ancestor) {
    for (const engine::Transform* p = t.parent(); p; p = p->parent())
        if (&p->gameObject() == &ancestor) return true;
    return false;
}

// How dark a person's clothes look: the person to take wears a dark suit.
bool WearsDarkSuit(std::span<engine::MeshRenderer* const> renderers,
                   std::span<engine::SkinnedMeshRenderer* const> skinned) {
    static const int color = engine::Material::PropertyToID("_Color");
    for (engine::MeshRenderer* r : renderers) {
        const engine::Color c = r->EffectiveColor(color);
        if (c.a < 0.99f) continue;  // a shadow on the floor, not clothes
        if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b < 0.25f) return true;
    }
    // A model: dark over most of its surface (a civilian's dark trousers or shoes are not).
    for (engine::SkinnedMeshRenderer* r : skinned) {
        const engine::Model* m = r->model.get();
        if (!m) continue;
        float dark = 0, total = 0;
        for (const engine::ModelPrimitive& p : m->primitives) {
            const engine::Color c = p.color;
            const auto area = static_cast<float>(p.indices.size());
            total += area;
            if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b < 0.25f) dark += area;
        }
        if (total > 0 && dark / total > 0.5f) return true;
    }
    return false;
}

template <class Fn>
void VisitLive(engine::Transform& t, Fn& fn) {
    GameObject& go = t.gameObject();
    if (!go.activeInHierarchy() || go.isBeingDestroyed()) return;
    fn(go);
    for (engine::Transform* c : t.children()) VisitLive(*c, fn);
}

}  // namespace

const AutoPlayer::Cast& AutoPlayer::ListCast(engine::World& world) {
    Cast& c = cast_;
    if (c.version == world.structureVersion()) return c;
    c.version = world.structureVersion();
    c.ghost = nullptr;
    for (auto* list : {&c.people, &c.agents, &c.doors, &c.speakers}) list->clear();
    c.boxes.clear();
    auto collect = [&](GameObject& go) {
        const std::string& tag = go.tag();
        if (tag == "Ghost") {
            if (!c.ghost) c.ghost = &go;
        } else if (tag == "Possesable") {
            c.people.push_back(&go);
        } else if (tag == "Agent") {
            c.agents.push_back(&go);
        } else if (tag == "Door") {
            c.doors.push_back(&go);
        } else if (tag == "President") {
            c.speakers.push_back(&go);
        } else if (auto* box = go.GetComponent<engine::BoxCollider>()) {
            c.boxes.push_back(box);
        }
    };
    for (GameObject* root : world.sceneRoots()) VisitLive(root->transform(), collect);
    c.watchers.clear();
    for (GameObject* a : c.agents)
        if (auto* w = a->GetComponent<AgentBehaviour>()) c.watchers.push_back(w);
    c.suits.clear();
    c.meshes.clear();
    c.skins.clear();
    for (GameObject* p : c.people) {
        p->GetComponentsInChildren(c.meshes);
        p->GetComponentsInChildren(c.skins);
        c.suits.push_back({c.meshes.size(), c.skins.size()});
    }
    c.buttons.clear();
    world.FindComponents(c.buttons);
    c.touch = world.FindFirstComponent<TouchControl>();
    return c;
}

AutoPlayer::Scene AutoPlayer::Look(engine::World& world) {
    Scene s;
    const Cast& cast = ListCast(world);
    const std::vector<GameObject*>& people = cast.people;
    const std::vector<GameObject*>& agents = cast.agents;
    const std::vector<GameObject*>& doors = cast.doors;
    const std::vector<GameObject*>& speakers = cast.speakers;
    std::vector<GameObject*> solids;
    for (engine::BoxCollider* box : cast.boxes)
        if (!box->isTrigger() && box->size().x < 4 && box->size().z < 4)
            solids.push_back(&box->gameObject());
    s.ghost = cast.ghost;
    if (!s.ghost) return s;

    for (size_t i = 0; i < people.size(); ++i) {
        GameObject* p = people[i];
        const bool carried = IsUnder(p->transform(), *s.ghost);
        const size_t meshesFrom = i ? cast.suits[i - 1].meshesEnd : 0;
        const size_t skinsFrom = i ? cast.suits[i - 1].skinsEnd : 0;
        const bool dark = WearsDarkSuit(
            std::span(cast.meshes).subspan(meshesFrom, cast.suits[i].meshesEnd - meshesFrom),
            std::span(cast.skins).subspan(skinsFrom, cast.suits[i].skinsEnd - skinsFrom));
        if (carried) {
            s.carryingSomeone = true;
            s.carried = p->id();
            if (std::find(ridden_.begin(), ridden_.end(), p->id()) == ridden_.end())
                ridden_.push_back(p->id());
            auto* body = p->GetComponent<PossesableBehaviour>();
            if (body && body->timerImage && body->timerImage->gameObject().activeInHierarchy())
                s.rideLeft = body->timerImage->fillAmount();
        }
        if (dark) {
            s.hasTarget = true;
            s.target = p->transform().position();
            if (carried) s.carryingTarget = true;
        } else if (!carried) {
            s.people.push_back(p->transform().position());
            s.peopleIds.push_back(p->id());
        }
    }
    for (GameObject* a : agents) {
        Seen seen{a->transform().position(), {}, a->id()};
        if (auto* guard = a->GetComponent<AgentBehaviour>()) seen.sight = guard->sightRange;
        s.watched = s.watched || seen.sight > 0;
        for (const Seen& before : lastAgents_)
            if (before.id == seen.id)
                seen.velocity = (seen.position - before.position) * (1.0f / frameTime_);
        s.agents.push_back(seen);
    }
    lastAgents_ = s.agents;
    for (GameObject* o : solids) s.obstacles.push_back(o->transform().position());
    if (TouchControl* touch = cast.touch)
        s.fullTurn = touch->maxRotation * touch->rotationMultiplier;
    if (!speakers.empty()) {
        s.hasGoal = true;
        s.goal = speakers.front()->transform().position();
    } else if (!doors.empty()) {
        s.hasGoal = true;
        s.goal = doors.front()->transform().position();
        if (!s.carryingTarget) s.obstacles.push_back(s.goal);
    }

    for (engine::Button* b : cast.buttons) {
        auto* rect = b->gameObject().GetComponent<engine::RectTransform>();
        if (!rect || !b->interactable) continue;
        const engine::Rect r = rect->ScreenRect();
        s.hasButton = true;
        s.button = {r.x + r.width / 2, r.y + r.height / 2};
        break;
    }
    return s;
}

void AutoPlayer::Press(engine::World& world, Vector2 at) {
    pending_.clear();
    world.Service<engine::Input>().QueuePress(at);
    down_ = true;
    pressAt_ = pointer_ = at;
    pressedAt_ = clock_;
}

void AutoPlayer::Release(engine::World& world) {
    if (!down_) return;
    world.Service<engine::Input>().QueueRelease(pointer_);
    down_ = false;
}

bool AutoPlayer::AgentAhead(const Scene& scene, Vector3 forward) const {
    const Vector3 at = scene.ghost->transform().position();
    for (const Seen& a : scene.agents) {
        for (double t = 0; t <= style_.lookAhead; t += 0.1) {
            const float ft = static_cast<float>(t);
            const Vector3 ghost = at + forward * (kWalkSpeed * ft);
            const Vector3 agent = a.position + a.velocity * ft;
            if (Flat(ghost - agent) < kAgentClearance) return true;
        }
    }
    return false;
}

namespace {

// The shortest distance from `p` to the segment from `a` to `b`, seen from above.
float DistanceToSegment(Vector3 p, Vector3 a, Vector3 b) {
    const Vector3 ab{b.x - a.x, 0, b.z - a.z};
    const float len2 = ab.x * ab.x + ab.z * ab.z;
    float t = len2 > 1e-6f ? ((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return Flat(p - Vector3{a.x + ab.x * t, 0, a.z + ab.z * t});
}

}  // namespace

int AutoPlayer::NextStone(const Scene& s, Vector3 at) {
    if (!s.watched || !s.hasTarget) return -1;
    // A ride keeps to the stone chosen as it began: the ring only shrinks on the way.
    if (s.carryingSomeone && heading_ && heading_ != s.carried)
        for (size_t i = 0; i < s.peopleIds.size(); ++i)
            if (s.peopleIds[i] == heading_) return static_cast<int>(i);
    const int next = PlanChain(s, at);
    // A walk under way keeps to its stone when the way from here no longer plans: the walk was
    // safe when chosen, and heading for the person to take through the cones is not.
    if (next < 0 && !s.carryingSomeone && heading_)
        for (size_t i = 0; i < s.peopleIds.size(); ++i)
            if (s.peopleIds[i] == heading_) return static_cast<int>(i);
    heading_ = next >= 0 ? s.peopleIds[static_cast<size_t>(next)] : engine::ObjectId{};
    return next;
}

int AutoPlayer::PlanChain(const Scene& s, Vector3 at) const {
    const bool ghostForm = !s.carryingSomeone;
    // A walk in ghost form keeps out of reach of each cone's whole beat: the line the agent
    // walks along, as far as it is seen walking.
    auto safeWalk = [&](Vector3 to) {
        for (const Seen& a : s.agents) {
            if (a.sight <= 0) continue;
            const float clear = a.sight + kSightSpare;
            const Vector3 along = FlatUnit(a.velocity);
            if (Flat(along) == 0) {
                if (DistanceToSegment(a.position, at, to) < clear) return false;
                continue;
            }
            // Signed distances across the beat's line of the walk's two ends.
            auto across = [&](Vector3 p) {
                const Vector3 d = p - a.position;
                return d.x * along.z - d.z * along.x;
            };
            const float from = across(at), till = across(to);
            if ((from < 0) != (till < 0) || std::min(std::fabs(from), std::fabs(till)) < clear)
                return false;
        }
        return true;
    };
    const float fullRide = kWalkSpeed * kRideTime * kRideShare;
    // What is left of this ride is counted on nearly whole: the way is already being walked.
    const float thisRide = kWalkSpeed * kRideTime * s.rideLeft - kRideSlack;
    auto usable = [&](size_t i) {
        return std::find(ridden_.begin(), ridden_.end(), s.peopleIds[i]) == ridden_.end();
    };
    // Nodes: the people, then the person to take. Fewest rides first, then the shortest way.
    const size_t n = s.people.size();
    auto node = [&](size_t i) { return i < n ? s.people[i] : s.target; };
    auto firstLeg = [&](size_t i) {
        const Vector3 p = node(i);
        return ghostForm ? safeWalk(p) : Flat(p - at) - kTouch <= thisRide;
    };
    constexpr float kFar = 1e9f;
    std::vector<float> cost(n + 1, kFar);
    std::vector<int> first(n + 1, -1);
    std::vector<bool> done(n + 1, false);
    for (size_t i = 0; i <= n; ++i)
        if ((i == n || usable(i)) && firstLeg(i)) {
            cost[i] = 1000 * (i < n) + Flat(node(i) - at);
            first[i] = static_cast<int>(i);
        }
    for (;;) {
        size_t best = n + 1;
        for (size_t i = 0; i <= n; ++i)
            if (!done[i] && cost[i] < kFar && (best > n || cost[i] < cost[best])) best = i;
        if (best > n || best == n) break;
        done[best] = true;
        for (size_t j = 0; j <= n; ++j) {
            if (done[j] || (j < n && !usable(j))) continue;
            const float d = Flat(node(j) - node(best));
            if (d - kTouch > fullRide) continue;
            const float c = cost[best] + 1000 * (j < n) + d;
            if (c < cost[j]) {
                cost[j] = c;
                first[j] = first[best];
            }
        }
    }
    return first[n] >= 0 && first[n] < static_cast<int>(n) ? first[n] : -1;
}

bool AutoPlayer::CoverWaypoint(engine::World& world, const Scene& s, Vector3 at, Vector3& to) {
    if (coverFor_ != s.ghost->id()) {
        auto* ghost = s.ghost->GetComponent<GhostBehaviour>();
        if (!ghost) return false;
        cover_.Reset(world.Service<engine::PhysicsWorld>(), *ghost, cast_.watchers, cast_.boxes,
                     style_.cover);
        coverFor_ = s.ghost->id();
        route_.clear();
        replanIn_ = 0;
    }
    if (--replanIn_ <= 0) {
        replanIn_ = kCoverReplan;
        if (!cover_.Route(at, s.target, kStopBesideTarget, route_)) route_.clear();
    }
    if (route_.empty()) return false;
    // From the nearest point of the way, a little further along it.
    size_t nearest = 0;
    for (size_t i = 1; i < route_.size(); ++i)
        if (Flat(route_[i] - at) < Flat(route_[nearest] - at)) nearest = i;
    size_t lead = nearest;
    while (lead + 1 < route_.size() && Flat(route_[lead] - at) < kCoverLead) ++lead;
    to = route_[lead];
    return true;
}

void AutoPlayer::Drive(engine::World& world, const Scene& s) {
    const engine::Transform& ghost = s.ghost->transform();
    const Vector3 at = ghost.position();
    const Vector3 forward = FlatUnit(ghost.forward());
    if (Flat(at - lastGhostPos_) > 1e-3f) lastMovedAt_ = clock_;
    lastGhostPos_ = at;

    const bool ghostForm = !s.carryingSomeone;
    Vector3 goal;
    const int stone = s.carryingTarget ? -1 : NextStone(s, at);
    if (s.carryingTarget) {
        if (!s.hasGoal) return Release(world);
        goal = s.goal;
    } else {
        if (!s.hasTarget) return Release(world);
        goal = stone >= 0 ? s.people[static_cast<size_t>(stone)] : s.target;
        // Beside the person: stand still while the possession runs.
        if (Flat(goal - at) < kStopBesideTarget) {
            if (waitingSince_ < 0) waitingSince_ = clock_;
            if (clock_ - waitingSince_ < kPossessionWait) return Release(world);
        } else {
            waitingSince_ = -1;
        }
    }
    // Over watched floor with no chain of bodies to ride, the way goes behind cover; the last
    // metres to the person aim at them as any goal.
    const bool covered = ghostForm && s.watched && !s.carryingTarget && stone < 0 &&
                         Flat(goal - at) > kCloseIn && CoverWaypoint(world, s, at, goal);

    // Where to head: towards the goal, pushed away from what must not be touched.
    Vector3 want = FlatUnit(goal - at);
    auto push = [&](Vector3 from, float range, float weight) {
        const Vector3 away = at - from;
        const float d = Flat(away);
        if (d >= range || d < 1e-4f) return;
        want = want + FlatUnit(away) * (weight * (range - d) / range);
    };
    if (covered) {
        // The hidden way keeps clear of the agents already.
    } else if (!s.carryingTarget) {
        // Riding over watched floor the agents do no harm: the ride's time counts more.
        if (ghostForm || !s.watched)
            for (const Seen& a : s.agents)
                push(a.position + a.velocity * 0.5f, kAgentAvoidRange, ghostForm ? 2.5f : 1.0f);
        for (size_t i = 0; i < s.people.size(); ++i)
            if (static_cast<int>(i) != stone) push(s.people[i], kPersonAvoidRange, 1.5f);
        for (const Vector3& d : s.obstacles) push(d, kDoorAvoidRange, 2.0f);
    } else {
        for (const Vector3& o : s.obstacles) push(o, kObstacleAvoidRange, 1.0f);
    }
    want = FlatUnit(want);

    // Wait beside an agent's path until it has gone by, unless it is coming at the ghost.
    if (ghostForm && !s.carryingTarget && !covered && AgentAhead(s, forward)) {
        bool comingAtUs = false;
        for (const Seen& a : s.agents)
            for (double t = 0; t <= 1.0; t += 0.1)
                if (Flat(at - (a.position + a.velocity * static_cast<float>(t))) < kAgentClearance)
                    comingAtUs = true;
        if (!comingAtUs) return Release(world);
    }

    engine::Screen& screen = world.Service<engine::Screen>();
    const float width = static_cast<float>(screen.width());
    const Vector2 home{width / 2, static_cast<float>(screen.height()) * 0.25f};
    if (!down_) {
        Press(world, home);
        return;
    }
    // A press the game ignored (its opening shot still plays): lift and press again.
    if (clock_ - pressedAt_ > kStuckRepress && clock_ - lastMovedAt_ > kStuckRepress) {
        Release(world);
        return;
    }
    // Until the ghost walks the press may not have been taken (the opening lock); a press the
    // game takes later measures steering from where the finger is then, so keep it still.
    if (lastMovedAt_ <= pressedAt_) return;
    const float error = SignedAngle(forward, want);
    const float drag = style_.reactionDelay > 0 && !covered ? HumanDrag(s, goal, error, width)
                                                            : (error + Wobble()) * kDragPerDegree;
    const float dx = std::clamp(drag * width, -width / 2 + 1, width / 2 - 1);
    DragAfterDelay(world, pressAt_.x + dx);
}

namespace {

constexpr float kDegrees = 57.2957795f;

// `v` turned by `degrees` seen from above; positive turns right.
Vector3 Turned(Vector3 v, float degrees) {
    const float r = degrees / kDegrees, c = std::cos(r), sn = std::sin(r);
    return {v.x * c + v.z * sn, 0, v.z * c - v.x * sn};
}

// The turn, in degrees a second (positive right), that takes a walker at `speed` to a goal
// `side` to the right and `ahead` in front, given its tightest turn.
float TurnTowards(float side, float ahead, float speed, float tightest) {
    const float tightestRadius = speed / (tightest / kDegrees);
    const float arcRadius = (side * side + ahead * ahead) / (2 * std::max(std::fabs(side), 1e-4f));
    const float full = std::copysign(tightest, side);
    if (arcRadius >= tightestRadius)
        return ahead < 0 ? full : std::copysign(speed / arcRadius * kDegrees, side);
    // Inside the tightest circle: a goal just inside is passed within reach; one well inside
    // takes a swing out first, unless it is already left behind.
    const float inside = tightestRadius - Flat(Vector3{std::fabs(side) - tightestRadius, 0, ahead});
    return inside > kReachSlack && ahead > -tightestRadius ? -full : full;
}

}  // namespace

AutoPlayer::Pose AutoPlayer::PoseWhenFingerActs(Vector3 at, Vector3 forward, float width,
                                                float fullTurn) const {
    Pose pose{at, forward};
    double t = clock_;
    float x = pointer_.x;
    auto walk = [&](double until) {
        const auto dt = static_cast<float>(until - t);
        const float turned = fullTurn * (x - pressAt_.x) / width * dt;
        pose.at = pose.at + Turned(pose.forward, turned / 2) * (kWalkSpeed * dt);
        pose.forward = Turned(pose.forward, turned);
        t = until;
    };
    for (const PendingDrag& p : pending_) {
        walk(p.at);
        x = p.x;
    }
    walk(clock_ + style_.reactionDelay);
    return pose;
}

float AutoPlayer::HumanDrag(const Scene& s, Vector3 goal, float error, float width) {
    const Vector3 at = s.ghost->transform().position();
    const Vector3 forward = FlatUnit(s.ghost->transform().forward());
    const bool goalWalks = hasLastGoal_ && Flat(goal - lastGoal_) < kWalkSpeed * frameTime_ * 2;
    const Vector3 goalVelocity =
        goalWalks ? (goal - lastGoal_) * (1.0f / frameTime_) : Vector3{0, 0, 0};
    lastGoal_ = goal;
    hasLastGoal_ = true;
    const float distance = Flat(goal - at);
    // Close to the goal the finger steadies.
    const float wobble = Wobble() * std::clamp(distance / kCloseIn, kSteadyNear, 1.0f);
    // Half a width aside is as far as the finger goes from the middle.
    const float tightest = s.fullTurn * 0.5f;
    // Steering round something that must not be touched comes first.
    const bool pushed = std::fabs(SignedAngle(FlatUnit(goal - at), Turned(forward, error))) > 10;
    if (distance > kCloseIn || tightest <= 0 || pushed) return (error + wobble) * kDragPerDegree;

    const Pose then = PoseWhenFingerActs(at, forward, width, s.fullTurn);
    const Vector3 to = goal + goalVelocity * static_cast<float>(style_.reactionDelay) - then.at;
    const float side = to.x * then.forward.z - to.z * then.forward.x;
    const float ahead = to.x * then.forward.x + to.z * then.forward.z;
    return TurnTowards(side, ahead, kWalkSpeed, tightest) / s.fullTurn + wobble * kDragPerDegree;
}

void AutoPlayer::DragAfterDelay(engine::World& world, float x) {
    if (style_.reactionDelay > 0) {
        pending_.push_back({clock_ + style_.reactionDelay, x});
        size_t due = 0;
        while (due < pending_.size() && pending_[due].at <= clock_) x = pending_[due++].x;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
        if (due == 0) return;
    }
    const Vector2 to{x, pressAt_.y};
    if (std::fabs(to.x - pointer_.x) > 0.5f) {
        pointer_ = to;
        world.Service<engine::Input>().QueueDrag(pointer_);
    }
}

float AutoPlayer::Wobble() {
    if (style_.steerNoise <= 0) return 0;
    if (clock_ >= wobbleUntil_) {
        random_ = random_ * 1664525u + 1013904223u;
        const float u = static_cast<float>(random_ >> 8) / static_cast<float>(1u << 24);
        wobble_ = (u * 2 - 1) * style_.steerNoise;
        wobbleUntil_ = clock_ + 0.4;
    }
    return wobble_;
}

void AutoPlayer::BeforeFrame(engine::World& world) {
    clock_ += frameTime_;
    const Scene s = Look(world);
    if (clicking_) {
        Release(world);
        clicking_ = false;
        return;
    }
    if (s.hasButton) {
        // A panel is shown: lift the finger, read it, press its button.
        Release(world);
        if (buttonSeenAt_ < 0) buttonSeenAt_ = clock_;
        if (clock_ - buttonSeenAt_ >= kButtonDelay) {
            Press(world, s.button);
            clicking_ = true;
            buttonSeenAt_ = clock_ + 1.0;  // give the panel time to go
        }
        return;
    }
    buttonSeenAt_ = -1;
    if (!s.ghost) return Release(world);
    Drive(world, s);
}

#pragma once

// Shared pieces of the fuzz targets: a scratch folder on a fast file system, a quiet world over
// it, and a few registered types whose fields cover every kind of value level data can hold.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/asset.h"
#include "engine/data/callback_list.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"

namespace fuzz {

// A folder made once per process (in /dev/shm when it can be written) and removed at exit.
const std::filesystem::path& ScratchDir();
// Writes `text` to `relative` under the scratch folder, making parent folders.
void WriteScratch(const std::string& relative, std::string_view text);
std::string_view AsText(const uint8_t* data, size_t size);

// A world over the scratch folder's "data" and "save" folders that logs only to its trace and
// keeps no trace in memory.
std::unique_ptr<engine::World> MakeQuietWorld();

// Stops the run with a message: an invariant of the parser did not hold.
[[noreturn]] void Violation(const std::string& what);

enum class Mood { Calm = 0, Angry = 1, Sleepy = 2 };
enum class Layers { None = 0, Ground = 1, Water = 2, Air = 4 };

struct Waypoint {
    engine::Vector3 at;
    float wait = 1;
    std::vector<int> tags;
    static void Reflect(engine::TypeBuilder<Waypoint>& t);
};

// A data asset with a field of every kind an asset can hold.
class Tuning : public engine::Asset {
public:
    bool enabled = true;
    int count = 0;
    float speed = 1;
    std::string label;
    Mood mood = Mood::Calm;
    Layers layers = Layers::None;
    engine::Vector2 size;
    engine::Vector3 offset;
    engine::Quaternion turn;
    engine::Color tint = engine::Color::white();
    std::vector<float> curve;
    std::vector<bool> switches;
    std::vector<std::string> names;
    std::vector<Waypoint> route;
    engine::Ref<Tuning> fallback;
    std::vector<engine::Ref<Tuning>> others;
    engine::Ref<engine::ObjectTemplate> spawn;
    engine::CallbackList onUse;

    void Bump() { ++count; }
    void Rename(std::string s) { label = std::move(s); }

    void OnLoaded() override;
    static void Reflect(engine::TypeBuilder<Tuning>& t);
};

// A behaviour with a field of every kind a component can hold, including references into the
// scene, that runs its callbacks and can copy a template while frames run.
class Probe : public engine::Behaviour {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    Mood mood = Mood::Calm;
    Layers layers = Layers::None;
    engine::Vector2 size;
    engine::Vector3 offset;
    engine::Quaternion turn;
    engine::Color tint = engine::Color::white();
    std::vector<int> numbers;
    std::vector<Waypoint> route;
    engine::Ref<engine::GameObject> buddy;
    engine::Ref<engine::Transform> anchor;
    engine::Ref<Probe> peer;
    engine::Ref<Tuning> tuning;
    engine::Ref<engine::ObjectTemplate> spawn;
    std::vector<engine::Ref<engine::GameObject>> marks;
    engine::CallbackList onStart;
    engine::CallbackList onUpdate;

    void Ping() { ++count; }
    void SetCount(int n) { count = n; }
    void SetSpeed(float s) { speed = s; }
    void SetLabel(std::string s) { label = std::move(s); }
    void SetFlag(bool b) { flag = b; }
    void Follow(engine::GameObject* go) { buddy = go; }
    void Spawn();
    void Vanish();

    void OnLoaded() override;
    void Start() override;
    void Update() override;
    static void Reflect(engine::TypeBuilder<Probe>& t);
};

// A plain component (it cannot start disabled).
class Marker : public engine::Component {
public:
    float weight = 0;
    engine::Ref<Marker> next;
    static void Reflect(engine::TypeBuilder<Marker>& t);
};

// Registers the types above, once.
void RegisterTypes();
// Resets the per-input limit on template copies made while frames run.
void ResetSpawnBudget();

// Data files the loader targets can refer to: "@assets/Base", "@templates/Crate".
void WriteFixtureData();

}  // namespace fuzz

/*
 * Gives the fuzz targets their common ground: a scratch folder, the files placed in it, a fresh
 * world that reads from it, and the types those files name. A loader target registers the types
 * and writes the fixtures once, then for each input writes its bytes with WriteScratch, refills
 * the spawn budget and builds a world. WriteScratch and MakeQuietWorld both start from ScratchDir,
 * so a file written under "data" is what the loader finds. Data that breaks a rule throws
 * DataError, which the targets catch, while Violation ends the process. The spawn budget and the
 * type registry outlive each world.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/core/error.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/scene_builder.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Later choices win: /tmp is the fallback, a non-empty TMPDIR replaces it, and a writable /dev/shm
// replaces both. mkdtemp fills in the X characters in place and creates the folder, so the
// returned pattern is the real path and processes running side by side do not share one.
fs::path MakeScratch() {
    std::string base = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = base + "/ghostfuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a scratch folder");
        std::abort();
    }
    return pattern;
}

void RemoveScratch() {
    std::error_code ec;
    fs::remove_all(ScratchDir(), ec);
}

// Copies made by Probe.Spawn for one input; a template that spawns itself must not grow forever.
int gSpawnBudget = 0;

}  // namespace

const fs::path& ScratchDir() {
    static const fs::path dir = [] {
        fs::path d = MakeScratch();
        std::atexit(RemoveScratch);
        return d;
    }();
    return dir;
}

void WriteScratch(const std::string& relative, std::string_view text) {
    fs::path full = ScratchDir() / relative;
    fs::create_directories(full.parent_path());
    // Binary mode keeps the input's bytes as they are, and trunc drops whatever a longer earlier
    // input left in the same file.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open is caught here too, because writing to a failed stream leaves it failed.
    if (!out) Violation("cannot write the scratch file " + full.string());
}

// The view borrows the caller's buffer without copying it and has no terminating null, so it must
// not outlive the buffer.
std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

std::unique_ptr<engine::World> MakeQuietWorld() {
    engine::WorldConfig config;
    config.dataRoot = (ScratchDir() / "data").string();
    config.persistentRoot = (ScratchDir() / "save").string();
    // A fixed seed, so that running an input again starts from the same random state.
    config.randomSeed = 1;
    config.logToStderr = false;
    config.sceneBuilder = engine::MakeSceneBuilder;
    auto world = std::make_unique<engine::World>(config);
    world->trace().SetKeepInMemory(false);
    return world;
}

// Aborts instead of throwing, so a target's catch of DataError cannot swallow a broken invariant.
void Violation(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::abort();
}

void Waypoint::Reflect(engine::TypeBuilder<Waypoint>& t) {
    t.Field("at", &Waypoint::at).Field("wait", &Waypoint::wait).Field("tags", &Waypoint::tags);
}

// Throws the DataError that the loader targets treat as a refusal: a speed of -0.5 throws, 0
// passes.
void Tuning::OnLoaded() {
    if (speed < 0) throw engine::DataError("speed: must not be negative");
}

void Tuning::Reflect(engine::TypeBuilder<Tuning>& t) {
    t.Field("enabled", &Tuning::enabled)
        .Field("count", &Tuning::count)
        .Field("speed", &Tuning::speed)
        .Field("label", &Tuning::label)
        .Field("mood", &Tuning::mood)
        .Field("layers", &Tuning::layers)
        .Field("size", &Tuning::size)
        .Field("offset", &Tuning::offset)
        .Field("turn", &Tuning::turn)
        .Field("tint", &Tuning::tint)
        .Field("curve", &Tuning::curve)
        .Field("switches", &Tuning::switches)
        .Field("names", &Tuning::names)
        .Field("route", &Tuning::route)
        .Field("fallback", &Tuning::fallback)
        .Field("others", &Tuning::others)
        .Field("spawn", &Tuning::spawn)
        .Field("onUse", &Tuning::onUse)
        .Operation("Bump", &Tuning::Bump)
        .Operation("Rename", &Tuning::Rename);
}

// The budget is charged before the copy is made, so a Spawn reached from inside Instantiate
// already sees the lower number. The copy becomes a child of this object, at this object's
// position. With no template set, or once the budget is used up, the call does nothing.
void Probe::Spawn() {
    if (!spawn || gSpawnBudget <= 0) return;
    --gSpawnBudget;
    world().Instantiate(*spawn, transform().position(), engine::Quaternion::identity(),
                        &transform());
}

void Probe::Vanish() {
    world().Destroy(gameObject());
}

void Probe::OnLoaded() {
    if (count < 0) throw engine::DataError("count: must not be negative");
}

// In the Crate fixture onStart calls Ping on the probe itself, so its count goes from 0 to 1; in
// the Nest fixture, which overrides count with 3, it goes to 4.
void Probe::Start() {
    onStart.Invoke();
}

// onUpdate runs before the flag is tested, so a callback that calls SetFlag decides whether anchor
// is read in this same frame.
void Probe::Update() {
    onUpdate.Invoke();
    // Reading an empty reference raises a clear error that the frame loop logs.
    if (flag) (void)anchor->position();
}

void Probe::Reflect(engine::TypeBuilder<Probe>& t) {
    t.Field("flag", &Probe::flag)
        .Field("count", &Probe::count)
        .Field("speed", &Probe::speed)
        .Field("label", &Probe::label)
        .Field("mood", &Probe::mood)
        .Field("layers", &Probe::layers)
        .Field("size", &Probe::size)
        .Field("offset", &Probe::offset)
        .Field("turn", &Probe::turn)
        .Field("tint", &Probe::tint)
        .Field("numbers", &Probe::numbers)
        .Field("route", &Probe::route)
        .Field("buddy", &Probe::buddy)
        .Field("anchor", &Probe::anchor)
        .Field("peer", &Probe::peer)
        .Field("tuning", &Probe::tuning)
        .Field("spawn", &Probe::spawn)
        .Field("marks", &Probe::marks)
        .Field("onStart", &Probe::onStart)
        .Field("onUpdate", &Probe::onUpdate)
        .Operation("Ping", &Probe::Ping)
        .Operation("SetCount", &Probe::SetCount)
        .Operation("SetSpeed", &Probe::SetSpeed)
        .Operation("SetLabel", &Probe::SetLabel)
        .Operation("SetFlag", &Probe::SetFlag)
        .Operation("Follow", &Probe::Follow)
        .Operation("Spawn", &Probe::Spawn)
        .Operation("Vanish", &Probe::Vanish);
}

void Marker::Reflect(engine::TypeBuilder<Marker>& t) {
    t.Field("weight", &Marker::weight).Field("next", &Marker::next);
}

// The registry is global to the process, so the guard makes repeated calls harmless to it.
void RegisterTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = engine::TypeRegistry::Global();
    r.RegisterEnum<Mood>("Mood",
                         {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}, {"Sleepy", Mood::Sleepy}});
    // The values are single bits that combine: the Base fixture's "layers": 3 is Ground (1) plus
    // Water (2).
    r.RegisterEnum<Layers>("Layers", {{"None", Layers::None},
                                      {"Ground", Layers::Ground},
                                      {"Water", Layers::Water},
                                      {"Air", Layers::Air}});
    r.Register<Waypoint>("Waypoint");
    r.Register<Tuning, engine::Asset>("Tuning");
    r.Register<Probe, engine::Behaviour>("Probe");
    r.Register<Marker, engine::Component>("Marker");
}

// Must run before each input: the budget starts at 0, which turns Spawn off, and what one input
// used up would otherwise be missing for the next.
void ResetSpawnBudget() {
    gSpawnBudget = 4;
}

// The fixtures hold loops on purpose to be referred to: Base and Other name each other as
// fallback, and Crate's probe and marker point back to their own object and to themselves. Nest
// contains a copy of Crate with an override.
void WriteFixtureData() {
    WriteScratch("data/assets/Base.json",
                 R"({"format": 1, "type": "Tuning", "count": 2, "speed": 1.5, "label": "base",
                     "mood": "Angry", "layers": 3, "tint": "#ff8800", "curve": [0, 0.5, 1],
                     "route": [{"at": [1, 0, 2], "wait": 0.5}], "fallback": "@assets/Other",
                     "onUse": [{"target": "@assets/Other", "method": "Bump"}]})");
    WriteScratch("data/assets/Other.json",
                 R"({"format": 1, "type": "Tuning", "fallback": "@assets/Base",
                     "spawn": "@templates/Crate"})");
    WriteScratch("data/templates/Crate.json",
                 R"({"format": 1, "type": "Template", "root": {"id": "crate", "name": "Crate",
                     "components": [{"type": "Probe", "id": "probe", "buddy": "crate",
                                     "onStart": [{"target": "probe", "method": "Ping"}]},
                                    {"type": "Marker", "id": "mark", "next": "mark"}],
                     "children": [{"id": "lid", "name": "Lid", "position": [0, 1, 0]}]}})");
    WriteScratch("data/templates/Nest.json",
                 R"({"format": 1, "type": "Template", "root": {"name": "Nest", "children": [
                     {"template": "@templates/Crate", "id": "c1",
                      "overrides": {"probe": {"count": 3}}}]}})");
}

}  // namespace fuzz

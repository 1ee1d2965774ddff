#pragma once

// Reads a data folder whole, without playing it: every scene is built and its fields read but
// never activated (no Awake, no Start), every other file is loaded as the asset kind it is,
// every template reached is copied once the same way, and the rules that need several objects
// at once look at the built scenes. Every fault is collected, not only the first.
//
// Taking part:
// - a JSON asset kind: registered with the type registry and checked in its OnLoaded;
// - a file kind that is not JSON (a model, a sound): AddFileKind with a reader that throws
//   DataError for a file it cannot use; a file of a kind nobody registered is a fault;
// - a rule over several objects (a tag some component looks up, a list that must not hold two
//   of a class): AddSceneRule.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class ObjectTemplate;
class World;

class DataCheck {
public:
    // Looks at one built scene (never activated). Throw an engine error or call Fault.
    using SceneRule = std::function<void(DataCheck& check, const std::string& scene,
                                         const std::vector<GameObject*>& roots)>;
    // Reads one file (a path under the data root, with its extension); throws DataError.
    using FileReader = std::function<void(World& world, const std::string& file)>;

    // Registration is by name (or extension), so registering again replaces.
    static void AddSceneRule(const std::string& name, SceneRule rule);
    static void AddFileKind(const std::string& extension, FileReader reader);

    // Checks the data folder of `world` (its asset database keeps what was loaded).
    explicit DataCheck(World& world) : world_(world) {}

    // Runs every check; returns the faults in the order found, each once (a broken file once,
    // however many files refer to it).
    const std::vector<std::string>& Run();
    // The same check in slices, for a thread that draws frames meanwhile: whole steps (one file
    // read ahead, one file checked, one template copied) until `budget` has passed, at least
    // one. True once every step is done; the faults are then those Run finds, in its order.
    bool Continue(std::chrono::steady_clock::duration budget);
    bool done() const { return phase_ == Phase::Done; }

    void Fault(const std::string& message);
    const std::vector<std::string>& faults() const { return faults_; }
    World& world() { return world_; }

    // Copies `source` into the world beside the scene being looked at, never activated, for the
    // time of `inspect` (for example a level together with the scene that builds it).
    void WithCopy(const ObjectTemplate& source,
                  const std::function<void(GameObject& root)>& inspect);

private:
    // Where the check is: the files are read ahead first only where no threads do it, then
    // the scenes are checked (a broken file is then reported with the chain of files that use
    // it), the other files, and the templates no copy has reached, round by round.
    enum class Phase { Start, ReadAhead, Scenes, Files, Templates, Done };
    // One step of the check; false once there is none left.
    bool Step();
    void Begin();
    void NextTemplateRound();
    void CheckFileInPasses(const std::string& file);
    void CheckFile(const std::string& file);
    void CheckScene(const std::string& name);
    // Runs `step`, turning whatever it throws into a fault.
    void Try(const std::function<void()>& step);

    World& world_;
    std::vector<std::string> faults_;
    std::set<std::string> seen_;
    std::set<std::string> templatesDone_;
    Phase phase_ = Phase::Start;
    bool inSlices_ = false;
    static constexpr size_t kCopiesAPass = 2;
    size_t pass_ = 0;  // of the scene being checked in slices
    size_t copiesFrom_ = 0, copiesSeen_ = 0;
    std::vector<std::string> files_;  // sorted
    size_t next_ = 0;                 // into files_ or round_
    std::vector<const ObjectTemplate*> round_;
};

// A data folder checked whole in a world of its own, at once or in slices (see
// DataCheck::Continue). The world is made with the check.
class FolderCheck {
public:
    explicit FolderCheck(const std::string& dataRoot);
    ~FolderCheck();
    FolderCheck(const FolderCheck&) = delete;
    FolderCheck& operator=(const FolderCheck&) = delete;

    const std::vector<std::string>& Run() { return check_->Run(); }
    bool Continue(std::chrono::steady_clock::duration budget) { return check_->Continue(budget); }
    const std::vector<std::string>& faults() const { return check_->faults(); }

private:
    std::unique_ptr<World> world_;
    std::unique_ptr<DataCheck> check_;
};

// A world of its own over `dataRoot`, checked whole and thrown away: the faults found.
std::vector<std::string> CheckDataFolder(const std::string& dataRoot);

}  // namespace engine

#include "engine/data/data_check.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_prefetch.h"
#include "engine/data/object_template.h"
#include "engine/data/scene_builder.h"
#include "engine/data/scene_loader.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::map<std::string, DataCheck::SceneRule>& SceneRules() {
    static std::map<std::string, DataCheck::SceneRule> rules;
    return rules;
}

std::map<std::string, DataCheck::FileReader>& FileKinds() {
    static std::map<std::string, DataCheck::FileReader> kinds;
    return kinds;
}

// Every file under the root, relative, with '/' separators, sorted. Hidden files and notes
// (Markdown, plain text, files without an extension) are not level data.
std::vector<std::string> DataFiles(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        const fs::path extension = it->path().extension();
        if (!it->is_regular_file() || extension.empty() || extension == ".md" ||
            extension == ".txt")
            continue;
        files.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (ec) throw DataError("cannot read the level data folder '" + root + "': " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

// The order to read ahead in: JSON files first, as scenes and templates are what the check
// builds from the start (and the taker reads a file itself when no thread has begun it), then
// the models and sounds that copies and sound assets use later; each kind largest first, so
// the long reads start early.
std::vector<std::string> ReadAheadOrder(const std::string& root,
                                        const std::vector<std::string>& files) {
    struct Sized {
        bool json;
        uintmax_t size;
        std::string file;
    };
    std::vector<Sized> sized;
    for (const std::string& file : files) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(fs::path(root) / file, ec);
        sized.push_back({fs::path(file).extension() == ".json", ec ? 0 : size, file});
    }
    std::stable_sort(sized.begin(), sized.end(), [](const Sized& a, const Sized& b) {
        return a.json != b.json ? a.json : a.size > b.size;
    });
    std::vector<std::string> out;
    for (Sized& s : sized) out.push_back(std::move(s.file));
    return out;
}

}  // namespace

void DataCheck::AddSceneRule(const std::string& name, SceneRule rule) {
    SceneRules()[name] = std::move(rule);
}

void DataCheck::AddFileKind(const std::string& extension, FileReader reader) {
    FileKinds()[extension] = std::move(reader);
}

void DataCheck::Fault(const std::string& message) {
    // A broken file is one fault, however many files refer to it.
    if (seen_.insert(message.substr(0, message.find('\n'))).second) faults_.push_back(message);
}

void DataCheck::Try(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        Fault(e.what());
    }
}

const std::vector<std::string>& DataCheck::Run() {
    while (Step()) {
    }
    return faults_;
}

bool DataCheck::Continue(std::chrono::steady_clock::duration budget) {
    if (phase_ == Phase::Start) inSlices_ = true;
    const auto end = std::chrono::steady_clock::now() + budget;
    while (Step())
        if (std::chrono::steady_clock::now() >= end) return false;
    return true;
}

void DataCheck::Begin() {
    const std::string& root = world_.assets().dataRoot();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        Fault("cannot read the level data: '" + root + "' is not a folder");
        phase_ = Phase::Done;
        return;
    }
    Try([&] { files_ = DataFiles(root); });
    world_.assets().Prefetch(ReadAheadOrder(root, files_));
    // In slices, or without threads to read ahead, reading comes first, a file a step: a
    // scene's check then builds from files already read, however many it uses.
    phase_ = inSlices_ || DataPrefetch::UsefulThreads() == 0 ? Phase::ReadAhead : Phase::Scenes;
}

bool DataCheck::Step() {
    switch (phase_) {
        case Phase::Start:
            Begin();
            return phase_ != Phase::Done;
        case Phase::ReadAhead:
            if (!world_.assets().PrefetchNext()) phase_ = Phase::Scenes;
            return true;
        case Phase::Scenes:
        case Phase::Files: {
            const bool scenes = phase_ == Phase::Scenes;
            while (next_ < files_.size() && (files_[next_].rfind("scenes/", 0) == 0) != scenes)
                ++next_;
            if (next_ < files_.size()) {
                CheckFileInPasses(files_[next_]);
                if (pass_ == 0) ++next_;
                return true;
            }
            next_ = 0;
            if (scenes)
                phase_ = Phase::Files;
            else
                NextTemplateRound();
            return true;
        }
        case Phase::Templates:
            if (next_ < round_.size()) {
                const ObjectTemplate* t = round_[next_++];
                // Copied whole by an earlier one of this round: checked already.
                if (templatesDone_.insert(t->path()).second)
                    Try([&] {
                        std::vector<std::string> copied;
                        SceneLoader::CheckCopy(world_, *t, nullptr, &copied);
                        templatesDone_.insert(copied.begin(), copied.end());
                    });
            } else {
                NextTemplateRound();
            }
            return true;
        case Phase::Done:
            break;
    }
    return false;
}

// The templates loaded so far that no copy has reached; the check ends when there are none.
void DataCheck::NextTemplateRound() {
    round_.clear();
    next_ = 0;
    for (const std::string& path : world_.assets().Paths())
        if (auto* t = dynamic_cast<const ObjectTemplate*>(world_.assets().Find(path)))
            if (!templatesDone_.count(path)) round_.push_back(t);
    phase_ = round_.empty() ? Phase::Done : Phase::Templates;
    if (phase_ == Phase::Done) world_.assets().EndPrefetch();
}

void DataCheck::CheckFile(const std::string& file) {
    const fs::path path(file);
    const std::string extension = path.extension().string();
    if (extension == ".json") {
        std::string stem = file.substr(0, file.size() - extension.size());
        if (file.rfind("scenes/", 0) == 0 && path.parent_path() == "scenes")
            CheckScene(path.stem().string());
        else
            Try([&] { world_.assets().LoadAny(stem); });
        return;
    }
    auto kind = FileKinds().find(extension);
    if (kind == FileKinds().end()) {
        Fault("file '" + file + "': no asset kind reads '" + extension + "' files");
        return;
    }
    Try([&] { kind->second(world_, file); });
}

void DataCheck::CheckScene(const std::string& name) {
    Try([&] {
        std::vector<std::string> copied;
        SceneLoader::CheckSceneObjects(
            world_, name,
            [&](const std::vector<GameObject*>& roots) {
                for (const auto& entry : SceneRules())
                    Try([&] { entry.second(*this, name, roots); });
            },
            &copied);
        templatesDone_.insert(copied.begin(), copied.end());
    });
}

// In slices, a scene whose rules copy many templates (a level list) is checked in passes, each
// building the scene anew and making the next few copies: a step stays a few copies long. The
// rules' other faults come again in each pass and are reported once.
void DataCheck::CheckFileInPasses(const std::string& file) {
    if (!inSlices_) {
        CheckFile(file);
        return;
    }
    copiesFrom_ = pass_ * kCopiesAPass;
    copiesSeen_ = 0;
    CheckFile(file);
    pass_ = copiesSeen_ > copiesFrom_ + kCopiesAPass ? pass_ + 1 : 0;
}

void DataCheck::WithCopy(const ObjectTemplate& source,
                         const std::function<void(GameObject& root)>& inspect) {
    if (inSlices_) {
        const size_t at = copiesSeen_++;
        if (at < copiesFrom_ || at >= copiesFrom_ + kCopiesAPass) return;  // another pass's
    }
    std::vector<std::string> copied;
    SceneLoader::CheckCopy(world_, source, inspect, &copied);
    // A template copied whole here needs no copy of its own later.
    templatesDone_.insert(copied.begin(), copied.end());
}

FolderCheck::FolderCheck(const std::string& dataRoot) {
    WorldConfig config;
    config.dataRoot = dataRoot;
    config.logToStderr = false;
    config.randomSeed = 1;
    config.sceneBuilder = MakeSceneBuilder;
    world_ = std::make_unique<World>(config);
    check_ = std::make_unique<DataCheck>(*world_);
}

FolderCheck::~FolderCheck() = default;

std::vector<std::string> CheckDataFolder(const std::string& dataRoot) {
    FolderCheck check(dataRoot);
    return check.Run();
}

}  // namespace engine

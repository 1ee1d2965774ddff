/*
 * Turns a path such as 'events/LevelStart' into an asset, loading its file on the first request
 * and answering later ones from a cache keyed by path. LoadAny takes one of three routes: a loader
 * registered for the path's extension, a template kept as JSON, or an object created through the
 * type registry and filled from JSON. File contents come from a running prefetch when it has them,
 * otherwise from a direct read. The loader and decoder tables are shared by all databases, so
 * registration has to come before the loads and prefetches that depend on it.
 */
#include "engine/data/asset_database.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/json_text.h"
#include "engine/data/data_prefetch.h"
#include "engine/data/load_context.h"
#include "engine/data/object_template.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/whole_file.h"

namespace engine {

namespace fs = std::filesystem;

AssetDatabase::AssetDatabase(std::string dataRoot, World* world)
    : dataRoot_(std::move(dataRoot)), world_(world) {}

AssetDatabase::~AssetDatabase() = default;

namespace {
// "file 'F', object 'Door', field 'objects[1].position': ...": the object is the innermost one
// on the way that has a name, as the loader names objects in its own messages.
std::string DescribeDuplicate(const Json& doc, const JsonDuplicateKey& d, const std::string& file) {
    std::string where = "file '" + file + "'";
    std::string object;
    std::string field;
    // Becomes null once a step has no match in the parsed document; the field text still grows
    // from the remaining steps.
    const Json* at = &doc;
    for (const JsonStep& step : d.object) {
        if (at) {
            if (step.isIndex && at->is_array() && step.index < at->size())
                at = &(*at)[step.index];
            else if (!step.isIndex && at->is_object() && at->contains(step.key))
                at = &(*at)[step.key];
            else
                at = nullptr;
        }
        // Checked after each step, so a deeper name replaces an outer one and an unnamed object
        // keeps the outer name.
        if (at && at->is_object())
            if (auto name = at->find("name"); name != at->end() && name->is_string())
                object = name->get<std::string>();
        if (step.isIndex)
            field += "[" + std::to_string(step.index) + "]";
        else
            field += (field.empty() ? "" : ".") + step.key;
    }
    if (!object.empty()) where += ", object '" + object + "'";
    field += (field.empty() ? "" : ".") + d.key;
    return where + ", field '" + field + "': the key '" + d.key +
           "' is given twice in one object; give it once";
}

// A function-local static exists by its first use, so registering from another file's static
// initialiser works in any order.
std::unordered_map<std::string, AssetDatabase::FileLoader>& FileTypes() {
    static std::unordered_map<std::string, AssetDatabase::FileLoader> types;
    return types;
}

// Looks up the text from the last dot, dot included: 'ui/icon.png' asks for '.png'. A dot in a
// folder does not count, so 'v1.2/door' has no loader.
AssetDatabase::FileLoader LoaderOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return nullptr;
    auto it = FileTypes().find(path.substr(dot));
    return it == FileTypes().end() ? nullptr : it->second;
}

}  // namespace

// The extension includes its dot, and a later registration for the same one replaces the earlier.
void AssetDatabase::RegisterFileType(const std::string& extension, FileLoader loader) {
    FileTypes()[extension] = loader;
}

// A path keeps its extension only if a loader is registered for it. 'events/LevelStart' becomes
// 'events/LevelStart.json', and 'door.v2' becomes 'door.v2.json' when '.v2' has no loader.
std::string AssetDatabase::FileOf(const std::string& path) {
    CheckRelativeName(path, "data path");
    return LoaderOf(path) ? path : path + ".json";
}

namespace {

// Works from its arguments alone, so prefetch threads can call it without touching the database.
Json ParseDataFile(const std::string& dataRoot, const std::string& relativeFile) {
    CheckRelativeName(relativeFile, "data file");
    fs::path full = fs::path(dataRoot) / relativeFile;
    std::optional<std::string> read = ReadWholeFile(full.string());
    if (!read) throw DataError("file '" + relativeFile + "': not found under '" + dataRoot + "'");
    std::string text = std::move(*read);
    // Drops a UTF-8 byte order mark, which is not part of the JSON text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::optional<JsonDuplicateKey> duplicate;
    Json doc;
    try {
        doc = ParseJson<Json>(text, duplicate);
    } catch (const JsonSyntaxError& e) {
        // The parser sees only text, so the file name is added here.
        throw DataError("file '" + relativeFile + "': not valid JSON: " + e.what());
    }
    // Reported after parsing because the description walks the finished document to find object
    // names.
    if (duplicate) throw DataError(DescribeDuplicate(doc, *duplicate, relativeFile));
    return doc;
}

// Prefetch threads read this table without a lock, so nothing may be registered while a prefetch
// runs.
std::unordered_map<std::string, AssetDatabase::Decoder>& Decoders() {
    static std::unordered_map<std::string, AssetDatabase::Decoder> decoders;
    return decoders;
}

std::string ExtensionOf(const std::string& file) {
    return fs::path(file).extension().string();
}

}  // namespace

void AssetDatabase::RegisterDecoder(const std::string& extension, Decoder decoder) {
    Decoders()[extension] = decoder;
}

// When the prefetch has nothing to give, the file is read and parsed here, on the calling thread.
Json AssetDatabase::ReadJsonFile(const std::string& relativeFile) const {
    if (prefetch_)
        if (std::optional<PrefetchedFile> read = prefetch_->Take(relativeFile))
            return std::move(read->json);
    return ParseDataFile(dataRoot_, relativeFile);
}

// Null means nothing was decoded ahead; LoadAny passes it on to the loader together with the
// file's full path.
std::shared_ptr<void> AssetDatabase::TakeDecoded(const std::string& relativeFile) {
    if (prefetch_)
        if (std::optional<PrefetchedFile> read = prefetch_->Take(relativeFile))
            return std::move(read->decoded);
    return nullptr;
}

void AssetDatabase::Prefetch(const std::vector<std::string>& files) {
    // Only the kinds read the same on any thread: JSON and registered decoders. Assets are
    // not made here (every object takes an id from one table): a file type's decoder only
    // parses, its loader makes the asset.
    std::vector<std::string> readable;
    for (const std::string& file : files) {
        // Files of other kinds are left out and get read when LoadAny asks for them.
        const std::string extension = ExtensionOf(file);
        if (extension == ".json" || Decoders().count(extension)) readable.push_back(file);
    }
    prefetch_ = std::make_unique<DataPrefetch>(
        std::move(readable),
        [root = dataRoot_](const std::string& file) {
            // The reader holds a copy of the root, not the database. It fills either json or
            // decoded, matching what ReadJsonFile and TakeDecoded each take out.
            PrefetchedFile read;
            const std::string extension = ExtensionOf(file);
            if (extension == ".json")
                read.json = ParseDataFile(root, file);
            else
                read.decoded = Decoders().at(extension)((fs::path(root) / file).string(), file);
            // The decoder lookup above cannot miss, because the filter let through only '.json'
            // and registered extensions.
            return read;
        },
        DataPrefetch::UsefulThreads());
}

// False also when no prefetch is active, so a caller can loop on it without checking first.
bool AssetDatabase::PrefetchNext() {
    return prefetch_ && prefetch_->ReadNext();
}

// Results not yet taken are dropped; later loads read their files directly. Does nothing when no
// prefetch is active.
void AssetDatabase::EndPrefetch() {
    prefetch_.reset();
}

// A missing "format" is accepted, but one that is present must be the integer 1. A null
// expectedType skips the type check, as LoadAny needs because it reads the type itself. The code
// relies on Fail not returning.
void CheckFileHeader(const Json& doc, LoadContext& ctx, const char* expectedType) {
    if (!doc.is_object()) ctx.Fail("a data file must hold a JSON object");
    if (auto it = doc.find("format"); it != doc.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() != 1)
            ctx.Fail("unsupported format " + it->dump() + "; this build reads format 1");
    }
    if (expectedType) {
        auto it = doc.find("type");
        if (it == doc.end() || !it->is_string() || it->get<std::string>() != expectedType)
            ctx.Fail(std::string("expected \"type\": \"") + expectedType + "\"");
    }
}

// Looks only in the cache; null means not loaded, not that the file is missing.
Asset* AssetDatabase::Find(const std::string& path) const {
    auto it = assets_.find(path);
    return it == assets_.end() ? nullptr : it->second.get();
}

std::vector<std::string> AssetDatabase::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(assets_.size());
    for (const auto& [path, asset] : assets_) paths.push_back(path);
    // Sorted so the result does not depend on the map's order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Takes ownership and sets the path and world, which an asset does not have while its loader or
// constructor runs. A second asset under one path is refused, since replacing the first would
// leave references to it dangling.
void AssetDatabase::AddAsset(const std::string& path, std::unique_ptr<Asset> asset) {
    if (assets_.count(path)) throw DuplicateKeyError("asset '@" + path + "' already exists");
    asset->path_ = path;
    asset->world_ = world_;
    assets_[path] = std::move(asset);
}

Asset& AssetDatabase::LoadAny(const std::string& path) {
    if (Asset* a = Find(path)) return *a;
    std::string file = FileOf(path);
    if (FileLoader loader = LoaderOf(path)) {
        // Cached only after the loader returns, so a loader that throws leaves no entry behind.
        std::unique_ptr<Asset> made =
            loader((fs::path(dataRoot_) / file).string(), file, TakeDecoded(file));
        Asset& ref = *made;
        AddAsset(path, std::move(made));
        return ref;
    }
    Json doc = ReadJsonFile(file);
    LoadContext ctx(file, this, world_);
    ctx.AllowIds(false);
    CheckFileHeader(doc, ctx, nullptr);
    auto typeIt = doc.find("type");
    if (typeIt == doc.end() || !typeIt->is_string())
        ctx.Fail("a data asset needs \"type\", the name of its class");
    const std::string typeName = typeIt->get<std::string>();

    if (typeName == "Template") {
        // Unknown keys are refused so that a misspelt one is reported instead of ignored.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "format" && it.key() != "type" && it.key() != "root")
                ctx.Fail("unknown key '" + it.key() + "' in a template file");
        auto root = doc.find("root");
        if (root == doc.end() || !root->is_object()) ctx.Fail("a template needs a \"root\" object");
        // The root is moved out of the document and kept as JSON; no scene objects are made here.
        auto t = std::make_unique<ObjectTemplate>(std::move(*root));
        t->file_ = file;
        ObjectTemplate& ref = *t;
        AddAsset(path, std::move(t));
        return ref;
    }

    const TypeInfo* info = TypeRegistry::Global().Find(typeName);
    if (!info) ctx.Fail("unknown type '" + typeName + "'");
    // This check is what makes the cast to Asset below valid.
    if (info->kind() != TypeKind::Asset || !info->CanCreate())
        ctx.Fail("'" + typeName + "' is not a data asset type");
    std::unique_ptr<Object> made = info->Create();
    std::unique_ptr<Asset> asset(static_cast<Asset*>(made.release()));
    // Taken before ownership moves to the cache; the rest of the function works through this
    // reference.
    Asset& ref = *asset;
    // Cached before its fields are read, so assets that refer to each other resolve.
    AddAsset(path, std::move(asset));
    try {
        ctx.SetObject("asset '@" + path + "' (" + typeName + ")");
        // The listed keys belong to the header, so they are not fields of the type.
        info->ReadFields(&ref, doc, ctx, {"format", "type"});
        info->BindRefs(&ref, ref.id());
        try {
            // Runs after the fields are read and references bound. A refusal goes through Fail so
            // that it carries the load context.
            ref.OnLoaded();
        } catch (const DataError& e) {
            ctx.Fail(e.what());
        }
    } catch (...) {
        // Destroys the half-read asset, so the next request for this path loads it afresh instead
        // of finding it in the cache.
        assets_.erase(path);
        throw;
    }
    return ref;
}

}  // namespace engine

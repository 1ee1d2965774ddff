#pragma once

// Loads data assets and object templates from data/ by path ("events/LevelStart" reads
// "data/events/LevelStart.json") and keeps one instance of each for the world's lifetime.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data/asset.h"
#include "engine/data/reflection.h"

namespace engine {

class DataPrefetch;
class World;

class AssetDatabase {
public:
    explicit AssetDatabase(std::string dataRoot, World* world = nullptr);
    ~AssetDatabase();

    const std::string& dataRoot() const { return dataRoot_; }

    // The asset at `path`, loaded on first use. Throws DataError naming the file and field.
    Asset& LoadAny(const std::string& path);
    template <class T>
    T& Load(const std::string& path) {
        Asset& a = LoadAny(path);
        if (auto* t = dynamic_cast<T*>(&a)) return *t;
        throw DataError("file '" + FileOf(path) + "': is a " + TypeNameOf(typeid(a)) +
                        ", expected a " + TypeNameOf(typeid(T)));
    }
    Asset* Find(const std::string& path) const;
    // The paths of every asset loaded so far, sorted.
    std::vector<std::string> Paths() const;
    // Adds an asset made in code under `path` (tests, generated content).
    template <class T>
    T& Add(const std::string& path, std::unique_ptr<T> asset) {
        T& ref = *asset;
        AddAsset(path, std::move(asset));
        return ref;
    }

    // Reads and parses one JSON file under the data root; errors name the file and position.
    Json ReadJsonFile(const std::string& relativeFile) const;
    // Reads the files (relative, as ReadJsonFile takes them) on threads of their own, ahead of
    // their use: JSON files parsed for ReadJsonFile and what a registered decoder makes for
    // TakeDecoded, each taken once, until EndPrefetch. Files of other kinds are left alone.
    void Prefetch(const std::vector<std::string>& files);
    // Reads the next file of the list on this thread (where there are no threads to read
    // ahead, a step at a time); false when every file has been read or started.
    bool PrefetchNext();
    void EndPrefetch();
    // What the extension's decoder made of the file ahead (rethrowing its error), taken once;
    // null when it was not read ahead.
    std::shared_ptr<void> TakeDecoded(const std::string& relativeFile);
    // A file kind read on its own (sounds, models): `fullPath` decoded to a value the registering
    // code knows the type of. It must touch nothing shared.
    using Decoder = std::shared_ptr<void> (*)(const std::string& fullPath,
                                              const std::string& relativeFile);
    static void RegisterDecoder(const std::string& extension, Decoder decoder);
    // "events/LevelStart" -> "events/LevelStart.json", refusing paths that leave data/. A path
    // that ends in a registered file type ("models/Agent.glb") names its file as it is.
    static std::string FileOf(const std::string& path);

    // Assets stored in their own file format rather than JSON, by extension (".glb"). The
    // loader gets the full file name, the name to put in errors and what the extension's
    // decoder made of the file ahead (null when it was not read ahead).
    using FileLoader = std::unique_ptr<Asset> (*)(const std::string& fullPath,
                                                  const std::string& relativeFile,
                                                  std::shared_ptr<void> ahead);
    static void RegisterFileType(const std::string& extension, FileLoader loader);

private:
    void AddAsset(const std::string& path, std::unique_ptr<Asset> asset);

    std::string dataRoot_;
    World* world_;
    std::unordered_map<std::string, std::unique_ptr<Asset>> assets_;
    std::unique_ptr<DataPrefetch> prefetch_;
};

// Checks the "format" and "type" header of a data file.
void CheckFileHeader(const Json& doc, LoadContext& ctx, const char* expectedType);

}  // namespace engine

#pragma once

// A reference to a data asset ("@templates/levels/Level01") that is loaded when it is first
// asked for rather than with the data that names it: a list of every level need not read every
// level to play one. Reading the field checks the path and that its file is there; faults inside
// the file come at the first Load (and from the whole data check, which loads every file).

#include <string>

#include "engine/data/asset_database.h"
#include "engine/data/codecs.h"

namespace engine {

template <class T>
class DeferredRef {
public:
    DeferredRef() = default;
    explicit DeferredRef(std::string path) : path_(std::move(path)) {}

    // The path after '@'; empty for none.
    const std::string& path() const { return path_; }
    explicit operator bool() const { return !path_.empty(); }
    // The asset, loaded into `assets` on first use. Throws DataError naming the asset's file.
    T& Load(AssetDatabase& assets) const { return assets.Load<T>(path_); }

private:
    std::string path_;
};

namespace codec {
// The path of an "@path" reference (empty for null) whose file exists or whose asset is loaded.
std::string ReadDeferredPath(const Json& v, LoadContext& ctx);
}  // namespace codec

template <class T>
struct Codec<DeferredRef<T>> {
    static void Read(DeferredRef<T>& out, const Json& v, LoadContext& ctx) {
        out = DeferredRef<T>(codec::ReadDeferredPath(v, ctx));
    }
    static Json Write(const DeferredRef<T>& r) { return r ? Json("@" + r.path()) : Json(); }
};

}  // namespace engine

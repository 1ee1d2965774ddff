/*
 * Checks an asset reference while its field is read, without loading the asset, so that a
 * malformed path or a missing file is reported with the field that names it.
 */
#include "engine/data/deferred_ref.h"

#include <filesystem>

namespace engine::codec {

std::string ReadDeferredPath(const Json& v, LoadContext& ctx) {
    if (v.is_null()) return {};
    if (!v.is_string())
        ctx.Fail(std::string("expected an asset path (null or \"@path\"), got ") + JsonTypeName(v));
    const std::string& text = v.get_ref<const std::string&>();
    if (text.empty() || text[0] != '@')
        ctx.Fail("'" + text + "' is not an asset path; asset paths start with '@'");
    const std::string path = text.substr(1);
    std::string file;
    try {
        file = AssetDatabase::FileOf(path);
    } catch (const DataError& e) {
        ctx.Fail(e.what());
    }
    // An asset already in the database passes without a look at the disk. With no database in the
    // context, the file's presence is not checked.
    if (AssetDatabase* assets = ctx.assets(); assets && !assets->Find(path)) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(assets->dataRoot()) / file, ec))
            ctx.Fail("'" + text + "': file '" + file + "' not found under '" + assets->dataRoot() +
                     "'");
    }
    return path;
}

}  // namespace engine::codec

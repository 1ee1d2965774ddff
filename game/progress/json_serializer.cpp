/*
 * Converts registered records to JSON text and back, guided by their type information. RecordType
 * finds that information; WriteRecord and ReadRecord then work on an untyped pointer, which must
 * point to an object of the very type described.
 */
#include "game/progress/json_serializer.h"

#include <cctype>
#include <vector>

#include "engine/core/json_text.h"

namespace TolvaneCore::Save::detail {

namespace {
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for negative values other than EOF, so the chars go through
    // unsigned char first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

const engine::TypeInfo& RecordType(const std::type_info& type) {
    const engine::TypeInfo* info = engine::TypeRegistry::Global().Find(std::type_index(type));
    if (!info)
        throw engine::InvalidOperationError("record type " + engine::TypeNameOf(type) +
                                            " is not registered");
    return *info;
}

std::string WriteRecord(const engine::TypeInfo& info, const void* record) {
    return info.WriteFields(record).dump();
}

// Fills the record field by field, so a failure part way leaves earlier fields changed;
// JsonSerializer reads into a fresh object and swaps it in on success.
void ReadRecord(const engine::TypeInfo& info, void* record, const std::string& text,
                const std::string& file) {
    engine::LoadContext ctx(file, nullptr, nullptr);
    engine::Json doc;
    try {
        doc = engine::ParseJson<engine::Json>(text);
    } catch (const engine::JsonSyntaxError& e) {
        ctx.Fail(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        ctx.Fail(std::string("expected a JSON object, got ") + engine::JsonTypeName(doc));
    std::vector<const engine::FieldInfo*> fields;
    info.CollectFields(fields);
    for (const engine::FieldInfo* f : fields) {
        auto it = doc.find(f->name);
        // The exact match comes first: with both "Index" and "index" in the text, the key spelled
        // like the field wins.
        if (it == doc.end()) {
            for (auto k = doc.begin(); k != doc.end(); ++k)
                if (EqualIgnoringCase(k.key(), f->name)) {
                    it = k;
                    break;
                }
        }
        if (it == doc.end() || it->is_null()) continue;
        engine::FieldScope scope(ctx, f->name);
        f->read(record, *it, ctx);
    }
}

}  // namespace TolvaneCore::Save::detail

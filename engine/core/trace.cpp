/*
 * Builds one JSON record per event and sends it to the open file, to memory, or to both.
 */
#include "engine/core/trace.h"

#include "engine/core/error.h"
#include "engine/core/time.h"

namespace engine {

void Trace::OpenFile(const std::string& path) {
    auto f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app);
    if (!*f) throw Error("trace: cannot open '" + path + "' for writing");
    // Replaced only after a successful open, so a failure leaves the previous file in use.
    file_ = std::move(f);
}

void Trace::Emit(std::string_view kind, Json fields) {
    Json record = Json::object();
    record["frame"] = time_.frameCount;
    record["t"] = time_.time;
    record["kind"] = kind;
    // Object fields are merged last: one named "frame", "t" or "kind" replaces the standard value.
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) record[k] = v;
    else if (!fields.is_null())
        record["value"] = std::move(fields);
    // The replace handler substitutes invalid UTF-8, where the default would throw.
    if (file_) *file_ << record.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    if (keepInMemory_) records_.push_back(std::move(record));
}

std::vector<Trace::Json> Trace::OfKind(std::string_view kind) const {
    std::vector<Json> out;
    for (const Json& r : records_)
        if (r.value("kind", "") == kind) out.push_back(r);
    return out;
}

void Trace::Flush() {
    if (file_) file_->flush();
}

}  // namespace engine

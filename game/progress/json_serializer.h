#pragma once

// A store of one record kept as compact JSON in one file. Fields are written in declaration
// order under their names; on reading, keys match fields exactly or else ignoring letter case,
// missing keys and null values keep the field's default, and unknown keys are ignored.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/data/load_context.h"
#include "engine/data/reflection.h"
#include "game/utils/consts.h"
#include "game/utils/utils.h"

namespace TolvaneCore::Save {

template <class T>
class IDataSerializer {
public:
    virtual ~IDataSerializer() = default;
    virtual T& Data() = 0;
    virtual void SaveData() = 0;
    virtual void LoadData() = 0;
    virtual void ClearData() = 0;
    // The last save could not be written: the record lives in memory only.
    virtual bool saveFailing() const = 0;
};

namespace detail {
// Text of a registered record, and a record read from text; throws engine::DataError naming
// `file` and the field for anything that is not such a record.
std::string WriteRecord(const engine::TypeInfo& info, const void* record);
void ReadRecord(const engine::TypeInfo& info, void* record, const std::string& text,
                const std::string& file);
const engine::TypeInfo& RecordType(const std::type_info& type);
}  // namespace detail

template <class T>
class JsonSerializer : public IDataSerializer<T> {
public:
    explicit JsonSerializer(std::string path)
        : _path(std::move(path)), _data(std::make_unique<T>()) {
        LoadData();
    }

    T& Data() override { return *_data; }
    void SetData(std::unique_ptr<T> data) { _data = std::move(data); }

    // A save that cannot be written (read-only or full folder) keeps the record in memory, logs
    // one line, and is tried again at the next save.
    void SaveData() override {
        try {
            Tolvane::Utils::Utils::SaveToDisk(detail::WriteRecord(Info(), _data.get()), Path());
        } catch (const engine::DataError&) {
            throw;  // a bad path is a fault of the data, not of the disk
        } catch (const engine::Error& e) {
            if (!_saveFailing)
                engine::Log::Error(std::string("progress not saved, kept in memory and retried "
                                               "at the next save: ") +
                                   e.what());
            _saveFailing = true;
            return;
        }
        if (_saveFailing) engine::Log::Info("progress saved again to '" + Path() + "'");
        _saveFailing = false;
    }
    bool saveFailing() const override { return _saveFailing; }

    void LoadData() override {
        if (!std::filesystem::exists(Path())) SaveData();
        // Nothing could be written: play on from the record in memory.
        if (_saveFailing && !std::filesystem::exists(Path())) return;
        const engine::TypeInfo& info = Info();
        auto parsed = std::make_unique<T>();
        try {
            std::string text = Tolvane::Utils::Utils::LoadFromDisk(Path());
            detail::ReadRecord(info, parsed.get(), text, Path());
        } catch (const engine::NotFoundError&) {
            throw;
        } catch (const engine::Error& e) {
            // Damaged or unreadable (no permission, not a regular file): the game must not stop.
            SetAside(e.what());
            return;
        }
        _data = std::move(parsed);
    }

    void ClearData() override {
        _data = std::make_unique<T>();
        SaveData();
    }

    const std::string& Path() const { return _path; }

private:
    // Keeps the file for inspection and goes on from the defaults.
    void SetAside(const std::string& reason) {
        const std::string kept = Path() + ".bad";
        std::error_code ec;
        std::filesystem::rename(Path(), kept, ec);
        engine::Log::Warning(
            reason + "; " +
            (ec ? "could not keep it (" + ec.message() + ")" : "kept as '" + kept + "'") +
            ", starting from the default record");
        _data = std::make_unique<T>();
        SaveData();
    }

    static const engine::TypeInfo& Info() { return detail::RecordType(typeid(T)); }

    std::string _path;
    std::unique_ptr<T> _data;
    bool _saveFailing = false;
};

}  // namespace TolvaneCore::Save

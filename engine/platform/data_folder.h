#pragma once

// The per-user persistent data folder: plain files named relative to one root. Names that would
// leave the folder (absolute paths, "..") are refused. Text is UTF-8 without a byte-order mark;
// one is accepted and dropped on read.

#include <string>

namespace engine {

class DataFolder {
public:
    // An empty root means the current directory.
    explicit DataFolder(std::string root);

    const std::string& root() const { return root_; }
    // Full path of a file in the folder; throws DataError for a name that leaves the folder.
    std::string Path(const std::string& name) const;

    bool Exists(const std::string& name) const;
    // Replaces the file's contents. Throws Error when the file cannot be written.
    void WriteText(const std::string& name, const std::string& text) const;
    // Writes to a temporary file beside the target and renames it over the target, so a crash
    // leaves either the old or the new contents, never a mix.
    void WriteTextAtomic(const std::string& name, const std::string& text) const;
    // Throws NotFoundError when missing, Error when unreadable.
    std::string ReadText(const std::string& name) const;
    void Delete(const std::string& name) const;
    void Rename(const std::string& from, const std::string& to) const;

private:
    std::string root_;
};

// Refuses names that are empty, absolute, or step outside their folder. Used for every name
// that comes from data or from the outside.
void CheckRelativeName(const std::string& name, const char* what);

}  // namespace engine

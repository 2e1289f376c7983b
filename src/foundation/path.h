// An absolute path and the questions asked about the file it names. A
// relative path is taken from the current folder; paths in the game's own form
// ('\' separators, any letter case) are resolved by the files service to the
// names on disk, and "." and ".." are resolved in the text (the file need not
// exist).
#pragma once
#include "foundation/str_class.h"

#include <cstdint>

class Path {
public:
    Path() = default;
    explicit Path(const char* text);
    Path(const Path& other) = default;
    Path& operator=(const Path& other) = default;
    ~Path() = default;

    const Str& Full() const { return m_path; }
    const char* Text() const { return m_path.Text(); }

    bool Exists() const;
    bool IsReadable() const;
    // True also when the file does not exist yet.
    bool IsWritable() const;
    bool Remove() const;
    // Name and extension.
    Str FileName() const;
    // The folder with its closing separator.
    Str Directory() const;
    Str DirectoryNoDrive() const;
    // The file exists but cannot be opened for update.
    bool IsInUse() const;
    bool CanUpdate() const;
    // Last-write time in seconds since 1970, 0 when missing.
    int64_t ModifiedTime() const;
    // 0 when missing.
    uint64_t Size() const;
    // Creates every missing folder of Directory(); true when all exist.
    bool MakeDirectories() const;
    // Renews the modification time without changing the content.
    bool Touch() const;

private:
    Str m_path;
};

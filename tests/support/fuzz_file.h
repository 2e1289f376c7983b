// For fuzz targets that read files: a private folder, one file in it that
// each input is written to, and a silent error reporter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class FuzzFile {
public:
    explicit FuzzFile(const char* name);
    ~FuzzFile();
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Writes the input as the file's whole contents; false when it cannot.
    bool write(const uint8_t* data, size_t size) const;
    const char* path() const { return m_file.c_str(); }

private:
    std::string m_folder;
    std::string m_file;
};

// For fuzz targets that read files: a private folder, one file in it that
// each input is written to, and a silent error reporter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A fuzz target's seed as a test's writer makes it: with VRAX_WRITE_SEEDS=1
// in the environment the file is written from the bytes first. Answers the
// file's contents, which a test compares with the bytes.
std::vector<uint8_t> fuzz_StoredSeed(const std::string& path, const std::vector<uint8_t>& bytes);

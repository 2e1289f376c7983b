// A main data package in a temporary folder for loaders that read through
// file_Load: members are added as the test goes, and the package is the main
// package for the fixture's lifetime.
#pragma once
#include "foundation/package_handler.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

class DataPackage {
public:
    DataPackage();
    ~DataPackage();
    DataPackage(const DataPackage&) = delete;
    DataPackage& operator=(const DataPackage&) = delete;

    bool add(const std::string& name, const std::vector<uint8_t>& bytes);
    bool add(const std::string& name, const std::string& text);
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    UGP007_PakFileHandler m_pak;
};

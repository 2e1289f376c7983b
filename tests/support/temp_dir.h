// A fresh folder for one test, removed with everything in it afterwards.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    // Small file helpers for fixtures.
    void write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
    void write(const std::string& relative, const std::string& text) const;
    std::vector<unsigned char> read(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

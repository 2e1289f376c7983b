// A temporary game folder for tests of the start-up modules: the process
// works inside it (file names resolve from there, as from the game folder)
// and keeps its settings file there, both put back afterwards.
#pragma once
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& folder);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path m_previous;
};

class GameFolder {
public:
    GameFolder();
    const TempDir& dir() const { return m_dir; }
    std::string path(const std::string& relative) const { return (m_dir / relative).string(); }
    // The settings file of the run.
    std::filesystem::path settingsFile() const { return m_dir.path() / "config" / "vrax2" / "settings.txt"; }

private:
    TempDir m_dir;
    ScopedEnv m_config;
    ScopedCwd m_cwd;
};

// A language package in Data/Languages of the current folder. Members are
// left out when their text is null.
struct LanguageFixture {
    const char* file;                  // "English.ZQLanguage"
    const char* info;                  // Language.TXT
    const std::vector<uint8_t>* texts; // Language.BIN
    const char* menu;                  // menu.txt
};
void writeLanguage(const LanguageFixture& language);

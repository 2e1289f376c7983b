// Packages for the sound tests: a main package and a language package in a
// temporary folder, installed as the game's for the life of the fixture.
#pragma once
#include "foundation/package_handler.h"
#include "shell/main_package.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SoundPackages {
public:
    SoundPackages()
    {
        EXPECT_EQ(m_main.Init((m_dir / "Main.dta").c_str(), 1, 0, 4096), uint32_t(FILE_OK));
        EXPECT_EQ(m_language.Init((m_dir / "English.ZQLanguage").c_str(), 1, 0, 4096), uint32_t(FILE_OK));
        main_PakHandler = &m_main;
        main_LanguagePakHandler = &m_language;
    }
    ~SoundPackages()
    {
        main_PakHandler = nullptr;
        main_LanguagePakHandler = nullptr;
    }
    SoundPackages(const SoundPackages&) = delete;
    SoundPackages& operator=(const SoundPackages&) = delete;

    // Adds a member, or replaces it.
    void add(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_main.DeleteFile(name.c_str());
        EXPECT_EQ(m_main.SaveFile(name.c_str(), bytes.data(), uint32_t(bytes.size()), 0), uint32_t(FILE_OK)) << name;
    }
    void addLanguage(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(m_language.SaveFile(name.c_str(), bytes.data(), uint32_t(bytes.size()), 0), uint32_t(FILE_OK))
            << name;
    }

private:
    TempDir m_dir;
    UGP007_PakFileHandler m_main;
    UGP007_PakFileHandler m_language;
};

// Packages for the sound tests: a main package and a language package in a
// temporary folder, installed as the game's for the life of the fixture.
#pragma once
#include "foundation/package_handler.h"
#include "shell/main_package.h"
#include "sound/samples.h"
#include "sound/samples_sample.h"
#include "sound/sounder.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// A sound at full volume and its own rate, centred.
inline SoundInstance sound_TestInstance(uint16_t id, uint32_t flags)
{
    SoundInstance s{};
    s.sampleId = id;
    s.flags = flags;
    s.volume = 1;
    s.pitch = 1;
    return s;
}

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
    // The sample folder's sounds, but for the sample ids given. Written
    // member by member (each a rewrite of the package) once a process for
    // each list of ids left out; later fixtures take copies of those
    // packages.
    void addSampleSounds(const std::vector<uint32_t>& exceptIds)
    {
        std::string key;
        for (uint32_t id : exceptIds)
            key += std::to_string(id) + " ";
        static std::map<std::string, std::pair<std::string, std::string>> written;
        const std::string mainPath = (m_dir / "Main.dta").string(), languagePath = (m_dir / "English.ZQLanguage").string();
        if (const auto found = written.find(key); found != written.end()) {
            m_dir.write("Main.dta", found->second.first);
            m_dir.write("English.ZQLanguage", found->second.second);
            EXPECT_EQ(m_main.Init(mainPath.c_str(), 0, 0, 4096), uint32_t(FILE_OK));
            EXPECT_EQ(m_language.Init(languagePath.c_str(), 0, 0, 4096), uint32_t(FILE_OK));
            return;
        }
        std::vector<std::string> except;
        for (uint32_t id : exceptIds)
            except.push_back(sample_FileName(id));
        auto wanted = [&](const PackageMember& m) {
            return std::find(except.begin(), except.end(), m.path) == except.end();
        };
        std::vector<PackageMember> main, language;
        sample_AddSampleMembers(main, language);
        for (const PackageMember& m : main)
            if (wanted(m))
                add(m.path, m.data);
        for (const PackageMember& m : language)
            if (wanted(m))
                addLanguage(m.path, m.data);
        written[key] = {readText(mainPath), readText(languagePath)};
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

/*
 * Moves the process into a temporary game folder and writes language packages there. writeLanguage
 * uses relative paths, so the folder must be current before it is called.
 */
#include "support/game_folder.h"

#include "shell/languages.h"
#include "shell/package_build.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

ScopedCwd::ScopedCwd(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }

ScopedCwd::~ScopedCwd()
{
    // Takes the error code form, since an exception leaving a destructor would end the test
    // program.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
}

// The members are destroyed in reverse order, so the process leaves the folder before m_dir goes.
GameFolder::GameFolder() : m_config("XDG_CONFIG_HOME", (m_dir.path() / "config").string().c_str()), m_cwd(m_dir.path())
{
}

void writeLanguage(const LanguageFixture& language)
{
    std::vector<PackageMember> members;
    if (language.info)
        members.push_back({LANGUAGE_INFO_FILE, package_TextBytes(language.info)});
    if (language.texts)
        members.push_back({LANGUAGE_TEXTS_FILE, *language.texts});
    if (language.menu)
        members.push_back({"menu.txt", package_TextBytes(language.menu)});
    fs::create_directories("Data/Languages");
    std::string path = std::string(LANGUAGE_FOLDER) + language.file;
    ASSERT_TRUE(package_Write(path.c_str(), members, 0)) << path;
}

// Save All over every sample screen, read by a screen that knows none of
// the functions its buttons call: each file comes back byte for byte, the
// unknown names kept and each told with its file.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_screen.h"
#include "frontend/multi_screen_sample.h"
#include "frontend/registration.h"
#include "frontend/setup_sample.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/controls_sample.h"
#include "widgets/layout_sample.h"
#include "widgets/texts_sample.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using SavedFiles = std::map<std::string, std::vector<unsigned char>>;

// Keyed by bare file name, so the result can be compared with what was written whatever folder it
// lay in. Only the folder's own entries are read, not those of folders below it.
SavedFiles screenFilesIn(const TempDir& folder)
{
    SavedFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files[entry.path().filename().string()] = folder.read(entry.path().filename().string());
    return files;
}

TEST(SampleScreensSaveAll, EveryFileComesBackByteForByteWithItsFunctionsUnknown)
{
    fe_RegisterClasses();
    struct Screen {
        const char* name;
        std::vector<PackageMember> members;
        // False only skips the log check below; it does not assert that the log stays free of
        // unknown functions.
        bool callsFunctions; // its buttons name functions (none of which the reader has)
    };
    const Screen screens[] = {{"Main", fe_SampleMainMembers(1), true},
                              {"Ingame", fe_SampleIngameMembers(), true},
                              {"Multi", fe_SampleMultiMembers(), true},
                              {"Setup", fe_SampleSetupMembers(), false},
                              {"Texts", widgets_SampleTextsMembers(), false},
                              {"Layout", widgets_SampleLayoutMembers(), false},
                              {"Controls", widgets_SampleControlsMembers(), true}};
    size_t total = 0;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        TempDir folder;
        SavedFiles written;
        for (const PackageMember& m : screen.members) {
            // Members carry backslash paths and the folder is flat, so only the last part is kept:
            // "a\b\Main.group" gives "Main.group". Without a backslash rfind gives npos, and npos
            // + 1 wraps to 0, which keeps the whole path. Two members with the same last part
            // would share one entry, the later one winning both in the map and on disk.
            const std::string name = m.path.substr(m.path.rfind('\\') + 1);
            const std::string kind = name.substr(name.rfind('.') + 1);
            // Other kinds go neither to the folder nor into the map, so the count compared after
            // the save covers controls and groups alone.
            if (kind != "control" && kind != "group")
                continue;
            written[name].assign(m.data.begin(), m.data.end());
            folder.write(name, written[name]);
        }
        // With nothing written, the loops below would pass without checking a file.
        ASSERT_FALSE(written.empty());
        // Declared before the reader, so that it catches what loading the files logs.
        LogCapture log;
        {
            TestScreen reader(folder.path());
            for (const char* font : fe_FontNames)
                reader.Objects().AddFont(font);
            for (const auto& [name, bytes] : written) {
                // "Main.group" splits at its last dot into the stem "Main" and the rest ".group",
                // which chooses between the two lookups.
                const std::string stem = name.substr(0, name.rfind('.'));
                const bool found = name.substr(stem.size()) == ".control"
                                       ? bool(reader.Objects().FindControl(stem.c_str()))
                                       : bool(reader.Objects().FindGroup(stem.c_str()));
                EXPECT_TRUE(found) << name;
            }
            if (screen.callsFunctions) {
                EXPECT_GT(log.count("Unknown function: "), 0) << ::testing::PrintToString(log.lines());
            }
            // Every file is written again, not left as it was.
            for (const auto& [name, bytes] : written)
                std::filesystem::remove(folder.path() / name);
            // The files are gone by now, so what is saved can only come from what the reader holds
            // in memory.
            ASSERT_TRUE(reader.Objects().SaveAll());
        }
        const SavedFiles saved = screenFilesIn(folder);
        // Equal counts, with each written name found below, also rule out extra files.
        EXPECT_EQ(saved.size(), written.size());
        for (const auto& [name, bytes] : written) {
            const auto at = saved.find(name);
            ASSERT_NE(at, saved.end()) << name;
            // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not both
            // files' bytes.
            EXPECT_TRUE(at->second == bytes) << name << ": " << at->second.size() << " bytes against " << bytes.size();
        }
        total += written.size();
    }
    // A floor over all screens together, so the test fails if the samples shrink to a handful of
    // files.
    EXPECT_GT(total, 100u);
}

} // namespace

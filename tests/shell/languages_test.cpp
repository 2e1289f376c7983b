/*
 * These tests write small language packages into a game folder, scan them into the global language
 * table and then open one to read its texts. A package is listed when it has a texts member and an
 * info member giving a name and three usable fonts; a refused line counts as a missing one.
 * Scanning fills the table and the packed name list, selecting opens one package, and loading
 * texts works on the package that is open. The table and the open package are global, so the
 * fixture releases both after each test.
 */
#include "shell/languages.h"

#include "foundation/memory.h"
#include "shell/config_values.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char kFonts[] = "Font1 small.fnt\nFont2 \"big font.fnt\"\nFont3 mono.fnt\n";

class Languages : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the package is closed while
        // its folder still exists.
        main_LanguageClose();
        language_Free();
    }
    GameFolder folder;
    LogCapture log;
    std::vector<uint8_t> texts = language_EncodeTexts({u"One", u"Two"});
};

TEST_F(Languages, ScanKeepsOnlyUsablePackages)
{
    std::string named = std::string("Name English\nReadme liesmich.txt\n") + kFonts;
    std::string noName = std::string("Readme x.txt\n") + kFonts;
    // The font name climbs out of the font folder, so it is refused. Font1 then stays unset, which
    // is why the log below reports a missing font1 as well.
    std::string unsafeFont = "Name Evil\nFont1 ..\\..\\secret\nFont2 b\nFont3 c\n";
    writeLanguage({"A.ZQLanguage", named.c_str(), &texts, nullptr});
    writeLanguage({"B.ZQLanguage", noName.c_str(), &texts, nullptr});
    writeLanguage({"C.ZQLanguage", "Name Short\nFont1 a\nFont2 b\n", &texts, nullptr});
    writeLanguage({"D.ZQLanguage", named.c_str(), nullptr, nullptr}); // no texts: not a language
    writeLanguage({"E.ZQLanguage", unsafeFont.c_str(), &texts, nullptr});
    writeLanguage({"F.ZQLanguage", "Name Deutsch\nFont1 a\nFont2 b\nFont3 c\nFont4 d e\n", &texts, nullptr});

    ASSERT_TRUE(main_LanguageScan());
    // Only A and F survive: B has no name, C has two fonts, D has no texts and E loses its first
    // font.
    ASSERT_EQ(language_Count(), 2u);
    const LanguageRecord* t = language_Table();
    EXPECT_STREQ(t[0].name, "English");
    EXPECT_STREQ(t[0].readme, "liesmich.txt");
    EXPECT_STREQ(t[0].font[0], "Data\\Fonts\\small.fnt");
    EXPECT_STREQ(t[0].font[1], "Data\\Fonts\\big font.fnt");
    EXPECT_STREQ(t[0].font[3], "");
    EXPECT_STREQ(t[0].packagePath, "Data\\Languages\\A.ZQLanguage");
    EXPECT_STREQ(t[1].name, "Deutsch");
    EXPECT_STREQ(t[1].readme, "readme.txt");
    EXPECT_STREQ(t[1].font[3], ""); // a line of three arguments is not read

    const char* names = language_Names();
    EXPECT_STREQ(names, "English");
    // Names lie back to back, each with its terminator: "English" fills bytes 0 to 7, "Deutsch"
    // starts at 8 and ends at 15, and the zero at 16 closes the list.
    EXPECT_STREQ(names + 8, "Deutsch");
    EXPECT_EQ(names[16], 0);
    // Both are char pointers, so this compares addresses: the settings refer to the list itself,
    // not to a copy.
    EXPECT_EQ(main_Settings.languageNames, names);

    EXPECT_EQ(log.count("Language file without name skipped"), 1);
    EXPECT_EQ(log.count("Language file without font3 skipped"), 1);
    EXPECT_EQ(log.count("Language file without font1 skipped"), 1);
    EXPECT_TRUE(log.contains("outside its folder, ignored: ..\\..\\secret"));
    EXPECT_TRUE(log.contains("Added language 'English'"));
    EXPECT_TRUE(log.contains("Added language 'Deutsch'"));
}

TEST_F(Languages, TheDataRootIsScannedAfterTheGameFolder)
{
    writeLanguage({"A.ZQLanguage", (std::string("Name Local\n") + kFonts).c_str(), &texts, nullptr});
    std::filesystem::create_directories("cd/Data/Languages");
    std::vector<PackageMember> members = {{LANGUAGE_TEXTS_FILE, texts},
                                          {LANGUAGE_INFO_FILE, package_TextBytes(std::string("Name Disc\n") + kFonts)}};
    ASSERT_TRUE(package_Write(("cd/" + std::string(LANGUAGE_FOLDER) + "B.ZQLanguage").c_str(), members, 0));
    std::strcpy(main_DataRoot, "cd/");
    uint32_t scanned = main_LanguageScan();
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
    // would leave the root set for later tests.
    main_DataRoot[0] = 0;
    // Two languages are listed but the scan returns 1, so its result is not the total.
    ASSERT_EQ(scanned, 1u);
    ASSERT_EQ(language_Count(), 2u);
    EXPECT_STREQ(language_Table()[0].name, "Local");
    EXPECT_STREQ(language_Table()[1].name, "Disc");
}

TEST_F(Languages, LongNamesAreCutToTheirFields)
{
    writeLanguage({"A.ZQLanguage",
                   "Name ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nFont1 abcdefghijklmnopqrstuvwxyz\n"
                   "Font2 b\nFont3 c\n",
                   &texts, nullptr});
    ASSERT_TRUE(main_LanguageScan());
    ASSERT_EQ(language_Count(), 1u);
    EXPECT_EQ(std::strlen(language_Table()[0].name), 30u);
    // The 30 characters include the folder: "Data\Fonts\" takes 11, which leaves 19 of the 26
    // letters.
    EXPECT_EQ(std::strlen(language_Table()[0].font[0]), 30u);
}

TEST_F(Languages, SelectOpensThePackageAndLoadsItsTexts)
{
    // The two packages carry different texts, so the bytes loaded later show which package is
    // open.
    std::vector<uint8_t> other = language_EncodeTexts({u"Eins"});
    writeLanguage({"A.ZQLanguage", (std::string("Name A\n") + kFonts).c_str(), &texts, nullptr});
    writeLanguage({"B.ZQLanguage", (std::string("Name B\n") + kFonts).c_str(), &other, nullptr});
    ASSERT_TRUE(main_LanguageScan());

    // With two languages the valid numbers are 0 and 1; 2 is the first one past the end.
    EXPECT_FALSE(main_LanguageSelect(2));
    EXPECT_FALSE(main_LanguageSelect(-1));
    EXPECT_EQ(log.count("Invalid language ID"), 2);
    void* loaded = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(main_LanguageLoadTexts(&loaded, &size)); // nothing selected

    ASSERT_TRUE(main_LanguageSelect(0));
    UGP007_FileHandler* first = main_LanguagePakHandler;
    ASSERT_NE(first, nullptr);
    // Package 0 is still open here, and the texts read next must come from package 1.
    ASSERT_TRUE(main_LanguageSelect(1));
    EXPECT_EQ(main_Settings.language, 1);
    ASSERT_TRUE(main_LanguageLoadTexts(&loaded, &size));
    ASSERT_EQ(size, other.size());
    EXPECT_EQ(std::memcmp(loaded, other.data(), size), 0);
    main_LanguageFreeTexts(&loaded);
    EXPECT_EQ(loaded, nullptr);
    main_LanguageClose();
    EXPECT_EQ(main_LanguagePakHandler, nullptr);
}

TEST_F(Languages, BareFileNames)
{
    // Separators, colons, control characters and two dots in a row are refused, even inside a name
    // as in "a..b"; blanks are allowed.
    struct Case {
        const char* name;
        bool bare;
    } cases[] = {{"readme.txt", true}, {"big font.fnt", true}, {"", false},    {"..", false}, {"a..b", false},
                 {"a\\b", false},      {"a/b", false},         {"C:x", false}, {".", false},  {"tab\there", false}};
    for (const Case& c : cases)
        EXPECT_EQ(language_IsBareFileName(c.name), c.bare) << c.name;
}

} // namespace

/*
 * Checks that files are loaded from the language package before the main one, and that a package
 * is opened by its plain name before the data root is tried. The shell functions find their
 * packages and root through the globals main_PakHandler, main_LanguagePakHandler and
 * main_DataRoot, which the tests set and then reset. Most cases run on in-memory fakes that record
 * or log what was asked of them; the last builds real packages in a temporary folder and repeats
 * both lookups on disk.
 */
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// A package stand-in: answers the operations the shell uses from a table of
// members, and opens only the names it was told exist.
class FakePackage : public UGP007_FileHandler {
public:
    std::map<std::string, std::string> members;
    std::vector<std::string> openable;
    // Each name passed to Init, in order and including those that failed, so a test can see which
    // paths were tried.
    std::vector<std::string> opened;

    // The checks inside apply to each open that main_PakInit makes: it must ask for read-only
    // access with a capacity of 4096.
    uint32_t Init(const char* name, uint32_t, uint32_t readOnly, uint32_t capacity) override
    {
        opened.push_back(name);
        EXPECT_EQ(readOnly, 1u);
        EXPECT_EQ(capacity, 4096u);
        return std::find(openable.begin(), openable.end(), name) != openable.end() ? FILE_OK : FILE_ERR_NOT_FOUND;
    }
    // Reports a missing member by its return code without logging, unlike LoadFile. Names are
    // compared with exact case here.
    uint32_t GetFileSize(const char* name, uint32_t* size, uint32_t) override
    {
        auto it = members.find(name);
        if (it == members.end())
            return FILE_ERR_NOT_FOUND;
        if (size)
            *size = uint32_t(it->second.size());
        return FILE_OK;
    }
    // The buffer passes to the caller, which releases it with file_Free. It has no terminating
    // zero, so the text is valid only together with its size.
    void* LoadFile(const char* name, uint32_t* size) override
    {
        auto it = members.find(name);
        if (it == members.end()) {
            LOG_ERROR("File doesn't exist ", name);
            return nullptr;
        }
        void* buffer = mem_Alloc(MemoryOwner(), uint32_t(it->second.size()), 1);
        std::memcpy(buffer, it->second.data(), it->second.size());
        *size = uint32_t(it->second.size());
        return buffer;
    }
};

class MemberAccess : public ::testing::Test {
protected:
    FakePackage main;
    FakePackage language;
    LogCapture log;
    void SetUp() override
    {
        main.members = {{"DATA\\TEXT.TXT", "main text"}, {"DATA\\ONLY.BIN", "main only"}};
        language.members = {{"DATA\\TEXT.TXT", "language text"}};
        main_PakHandler = &main;
    }
    // The globals point at members of this fixture, so they must be cleared before it is
    // destroyed.
    void TearDown() override
    {
        main_PakHandler = nullptr;
        main_LanguagePakHandler = nullptr;
        main_DataRoot[0] = 0;
    }
    // Copies the text out before freeing the buffer. A failed load becomes "(null)", which keeps
    // it distinct from an empty member.
    std::string load(const char* name)
    {
        uint32_t size = 0;
        auto* data = static_cast<char*>(file_Load(name, &size));
        if (!data)
            return "(null)";
        std::string text(data, size);
        file_Free(data);
        return text;
    }
};

TEST_F(MemberAccess, LanguagePackageFirstThenTheMainPackage)
{
    EXPECT_EQ(load("DATA\\TEXT.TXT"), "main text");
    // SetUp registers only the main package, so the load above ran without a language package.
    // From here both are present and the language one wins for members it holds.
    main_LanguagePakHandler = &language;
    EXPECT_EQ(load("DATA\\TEXT.TXT"), "language text");
    EXPECT_EQ(load("DATA\\ONLY.BIN"), "main only");
    // FakePackage::LoadFile logs an error for a missing member, so an empty log shows that
    // file_Load didn't call it on the language package for ONLY.BIN.
    EXPECT_TRUE(log.lines().empty()); // a member the language lacks is no fault
    EXPECT_EQ(load("DATA\\NONE.BIN"), "(null)");
    EXPECT_TRUE(log.contains("File doesn't exist "));

    uint32_t size = 0;
    EXPECT_EQ(file_Exists("DATA\\ONLY.BIN", &size, 0), 1u);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(file_Exists("DATA\\TEXT.TXT", nullptr, 0), 1u);
    EXPECT_EQ(file_Exists("DATA\\NONE.BIN", nullptr, 0), 0u);

    main_PakHandler = nullptr;
    main_LanguagePakHandler = nullptr;
    log.clear();
    EXPECT_EQ(load("DATA\\TEXT.TXT"), "(null)");
    EXPECT_TRUE(log.contains("No data package open for "));
    EXPECT_EQ(file_Exists("DATA\\TEXT.TXT", nullptr, 0), 0u);
}

TEST_F(MemberAccess, PackageOpensByNameElseUnderTheDataRoot)
{
    // The root is joined to the name as it stands, so it has to end with a separator.
    std::strcpy(main_DataRoot, "/media/cd/vrax2/");
    FakePackage pak;
    pak.openable = {"Data\\Main.dta"};
    EXPECT_TRUE(main_PakInit(&pak, "Data\\Main.dta"));
    EXPECT_EQ(pak.opened, std::vector<std::string>{"Data\\Main.dta"});

    pak.opened.clear();
    // Now only the joined path opens, so two attempts are expected, the plain name first. The
    // backslash in the name is passed on unchanged.
    pak.openable = {"/media/cd/vrax2/Data\\Main.dta"};
    EXPECT_TRUE(main_PakInit(&pak, "Data\\Main.dta"));
    EXPECT_EQ(pak.opened, (std::vector<std::string>{"Data\\Main.dta", "/media/cd/vrax2/Data\\Main.dta"}));

    pak.openable.clear();
    EXPECT_FALSE(main_PakInit(&pak, "Data\\Main.dta"));
    EXPECT_TRUE(log.contains("Couldn't init pak file '"));
    EXPECT_TRUE(log.contains("/media/cd/vrax2/Data\\Main.dta"));
}

} // namespace

namespace {

// Builds a package holding the given members, then closes it.
void makePackage(const std::string& path, const std::map<std::string, std::string>& members)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    UGP007_PakFileHandler pak;
    // The third argument is 0 because the package is written here, where main_PakInit passes 1 to
    // read. ASSERT_ macros return from the enclosing function, so this helper has to return void.
    ASSERT_EQ(pak.Init(path.c_str(), 1, 0, 64), FILE_OK);
    for (const auto& [name, text] : members)
        ASSERT_EQ(pak.SaveFile(name.c_str(), text.data(), uint32_t(text.size()), 0), FILE_OK) << name;
}

TEST(MemberAccessPackages, RealPackagesFoundUnderTheDataRoot)
{
    TempDir dir;
    makePackage(dir.str() + "/vrax2/Data/Main.dta",
                {{"DATA\\CAR\\CARS.BIN", "cars"}, {"DATA\\MENU\\TITLE.TXT", "Title"}});
    makePackage(dir.str() + "/English.ZQLanguage", {{"DATA\\MENU\\TITLE.TXT", "Localised title"}});

    LogCapture log;
    UGP007_PakFileHandler mainPak;
    UGP007_PakFileHandler languagePak;
    std::strcpy(main_DataRoot, (dir.str() + "/vrax2/").c_str());
    // Not in the current folder: found under the data root, with a note.
    ASSERT_TRUE(main_PakInit(&mainPak, "Data\\Main.dta"));
    ASSERT_TRUE(main_PakInit(&languagePak, (dir.str() + "/English.ZQLanguage").c_str()));
    main_PakHandler = &mainPak;
    main_LanguagePakHandler = &languagePak;

    uint32_t size = 0;
    // The member was stored as DATA\CAR\CARS.BIN, so this load works only if real packages ignore
    // case in names.
    auto* cars = static_cast<char*>(file_Load("Data\\Car\\Cars.Bin", &size));
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(std::string(cars, size), "cars");
    file_Free(cars);
    auto* title = static_cast<char*>(file_Load("data\\menu\\title.txt", &size));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title, size), "Localised title");
    file_Free(title);
    EXPECT_EQ(file_Exists("Data\\Car\\Cars.Bin", &size, 0), 1u);
    EXPECT_EQ(file_Exists("Data\\Car\\None.Bin", &size, 0), 0u);

    // The packages are locals of this test and no fixture cleans up, so the globals must be reset
    // here.
    main_PakHandler = nullptr;
    main_LanguagePakHandler = nullptr;
    main_DataRoot[0] = 0;
}

} // namespace

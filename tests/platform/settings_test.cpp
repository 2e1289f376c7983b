#include "platform/files.h"
#include "platform/settings.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr SettingsRoot U = SettingsRoot::CurrentUser;

class Settings : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.str().c_str()};
    std::string file() const { return (dir / "vrax2" / "settings.txt").string(); }
    void TearDown() override
    {
        settings_TakeProblem();
        settings_TakeKeptAside();
        settings_TakeLeftAlone();
        settings_TakeUnsaved();
    }
};

TEST_F(Settings, TypedValuesRoundTripThroughTheFile)
{
    const std::string odd = std::string("a \"quoted\" \\path\\ with\nnew line, tab\t and Latin-1 \xE4\xF6\xFF");
    const uint8_t blob[] = {0x00, 0x7F, 0x80, 0xFF};
    ASSERT_TRUE(settings_SetDword(U, "Software\\Quorrant\\VRAX 2", "Max", 0xFFFFFFFFu));
    ASSERT_TRUE(settings_SetString(U, "Software\\Quorrant\\VRAX 2", "Odd", odd));
    ASSERT_TRUE(settings_SetString(U, "Software\\Quorrant\\VRAX 2", "Empty", ""));
    ASSERT_TRUE(settings_SetBinary(U, "Software\\Quorrant\\VRAX 2", "Blob", blob, sizeof blob));
    ASSERT_TRUE(settings_SetBinary(U, "Software\\Quorrant\\VRAX 2", "NoBytes", nullptr, 0));

    EXPECT_EQ(settings_FilePath(), file());
    std::string text(reinterpret_cast<const char*>(dir.read("vrax2/settings.txt").data()),
                     dir.read("vrax2/settings.txt").size());
    EXPECT_NE(text.find("[Software\\Quorrant\\VRAX 2]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Max\"=dword:4294967295"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Blob\"=hex:00,7f,80,ff"), std::string::npos) << text;
    for (char c : text) // the file stays plain ASCII lines
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);

    // Parsed again from the text alone, not from the cached document.
    SettingsDocument doc;
    std::string error;
    ASSERT_TRUE(settings_Parse(text.data(), text.size(), doc, &error)) << error;
    EXPECT_EQ(settings_Format(doc), text);

    // Value names and key paths ignore case; doubled separators are one.
    SettingValue v = settings_Get(U, "software\\QUORRANT\\\\vrax 2\\", "odd");
    ASSERT_EQ(v.type, SettingType::String);
    EXPECT_EQ(v.text, odd);
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "MAX").dword, 0xFFFFFFFFu);
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "Empty").type, SettingType::String);
    v = settings_Get(U, "Software\\Quorrant\\VRAX 2", "Blob");
    ASSERT_EQ(v.type, SettingType::Binary);
    EXPECT_EQ(v.bytes, std::vector<uint8_t>(blob, blob + sizeof blob));
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "NoBytes").type, SettingType::Binary);
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "Absent").type, SettingType::Missing);
    EXPECT_EQ(settings_Get(U, "Software\\Elsewhere", "Max").type, SettingType::Missing);

    // A new type replaces the old one under the same name.
    ASSERT_TRUE(settings_SetString(U, "Software\\Quorrant\\VRAX 2", "max", "now text"));
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "Max").type, SettingType::String);
    EXPECT_TRUE(settings_TakeProblem().empty());
}

TEST_F(Settings, KeysHaveSubKeysAndDeleteWithThem)
{
    ASSERT_TRUE(settings_CreateKey(U, "Software\\Quorrant\\VRAX 2\\Configurations\\Default"));
    ASSERT_TRUE(settings_SetDword(U, "Software\\Quorrant\\VRAX 2\\Configurations\\Fast\\Deep", "X", 1));
    EXPECT_TRUE(settings_KeyExists(U, "software\\quorrant"));
    std::vector<std::string> names;
    ASSERT_TRUE(settings_ListSubKeys(U, "Software\\Quorrant\\VRAX 2\\Configurations", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Fast"}));
    ASSERT_TRUE(settings_ListSubKeys(U, "", names));
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
    EXPECT_FALSE(settings_ListSubKeys(U, "Software\\Nothing", names));
    EXPECT_TRUE(names.empty());

    ASSERT_TRUE(settings_DeleteValue(U, "Software\\Quorrant\\VRAX 2\\Configurations\\Fast\\Deep", "x"));
    EXPECT_FALSE(settings_DeleteValue(U, "Software\\Quorrant\\VRAX 2\\Configurations\\Fast\\Deep", "x"));
    ASSERT_TRUE(settings_DeleteKey(U, "Software\\Quorrant\\VRAX 2\\Configurations\\FAST"));
    EXPECT_FALSE(settings_KeyExists(U, "Software\\Quorrant\\VRAX 2\\Configurations\\Fast\\Deep"));
    ASSERT_TRUE(settings_ListSubKeys(U, "Software\\Quorrant\\VRAX 2\\Configurations", names));
    EXPECT_EQ(names, std::vector<std::string>{"Default"});
}

TEST_F(Settings, MachineWideKeysAreMissingAndRefuseWrites)
{
    ASSERT_TRUE(settings_SetDword(U, "Software\\Quorrant\\VRAX 2", "Log", 1));
    constexpr SettingsRoot M = SettingsRoot::LocalMachine;
    EXPECT_EQ(settings_Get(M, "Software\\Quorrant\\VRAX 2", "Log").type, SettingType::Missing);
    EXPECT_FALSE(settings_KeyExists(M, "Software"));
    EXPECT_FALSE(settings_SetDword(M, "Software\\Quorrant\\VRAX 2", "Log", 2));
    EXPECT_FALSE(settings_CreateKey(M, "Software\\X"));
    std::vector<std::string> names;
    EXPECT_FALSE(settings_ListSubKeys(M, "Software", names));
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "Log").dword, 1u);
}

TEST_F(Settings, WritesReplaceTheFileWithoutLeftoversAndPickUpOutsideEdits)
{
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(settings_SetDword(U, "K", "N", i));
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir / "vrax2"))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"settings.lock", "settings.txt"}));
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Writing the stored value again leaves the file alone.
    ASSERT_TRUE(settings_SetDword(U, "K", "n", 4));
    struct stat again;
    ASSERT_EQ(stat(file().c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, st.st_ino);
    ASSERT_TRUE(settings_SetDword(U, "K", "N", 5));
    ASSERT_EQ(stat(file().c_str(), &again), 0);
    EXPECT_NE(again.st_ino, st.st_ino);

    // Another program (or a person) edits the file: the next read sees it.
    dir.write("vrax2/settings.txt", std::string("[K]\n\"N\"=dword:0x2A\n"));
    EXPECT_EQ(settings_Get(U, "K", "N").dword, 42u);
}

// A damaged file is moved aside, never replaced nor its copy replaced by
// the next damaged one, and every line of it that reads is kept: the lines
// after the damaged one too.
TEST_F(Settings, CorruptFileIsKeptAsideAndEveryGoodLineRead)
{
    const std::string bad = "; comment\n[K]\n\"Good\"=dword:7\n\"Bad\"=dword:99999999999\n\"Later\"=dword:1\n";
    dir.write("vrax2/settings.txt", bad);
    EXPECT_EQ(settings_Get(U, "K", "Good").dword, 7u);
    EXPECT_EQ(settings_Get(U, "K", "Later").dword, 1u);
    EXPECT_EQ(settings_Get(U, "K", "Bad").type, SettingType::Missing);
    EXPECT_TRUE(settings_TakeProblem().empty()) << "a file kept aside is no failure";
    std::vector<SettingsKeptAside> kept = settings_TakeKeptAside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].file, file());
    EXPECT_EQ(kept[0].copy, file() + ".corrupt");
    EXPECT_EQ(kept[0].error, "line 4: number out of range");
    EXPECT_EQ(kept[0].lineText, "\"Bad\"=dword:99999999999");
    EXPECT_TRUE(settings_TakeKeptAside().empty()) << "taken once";
    auto copy = dir.read("vrax2/settings.txt.corrupt");
    EXPECT_EQ(std::string(copy.begin(), copy.end()), bad);
    // The next write starts from what could be read; the original stays aside.
    ASSERT_TRUE(settings_SetDword(U, "K", "New", 1));
    EXPECT_EQ(settings_Get(U, "K", "Good").dword, 7u);
    EXPECT_EQ(settings_Get(U, "K", "Later").dword, 1u);
    copy = dir.read("vrax2/settings.txt.corrupt");
    EXPECT_EQ(std::string(copy.begin(), copy.end()), bad);

    // Damaged again, twice: each copy gets a free name of its own.
    const std::string second = "[K]\n\"UnitPower\"=HP\n\"Good\"=dword:8\n";
    const std::string third = "[K]\n\"Good\"=dword:9\n\x01\x02\n";
    for (const std::string& text : {second, third}) {
        dir.write("vrax2/settings.txt", text);
        EXPECT_EQ(settings_Get(U, "K", "New").type, SettingType::Missing) << "the damaged file is the one read";
    }
    kept = settings_TakeKeptAside();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].copy, file() + ".corrupt.1");
    EXPECT_EQ(kept[0].error, "line 2: expected '\"'");
    EXPECT_EQ(kept[0].lineText, "\"UnitPower\"=HP");
    EXPECT_EQ(kept[1].copy, file() + ".corrupt.2");
    EXPECT_EQ(kept[1].error, "line 3: expected '\"'");
    EXPECT_EQ(kept[1].lineText, "??");
    EXPECT_EQ(settings_Get(U, "K", "Good").dword, 9u);
    for (const auto& [name, text] : {std::pair{"settings.txt.corrupt", bad}, std::pair{"settings.txt.corrupt.1", second},
                                     std::pair{"settings.txt.corrupt.2", third}}) {
        copy = dir.read(std::string("vrax2/") + name);
        EXPECT_EQ(std::string(copy.begin(), copy.end()), text) << name;
    }
}

// The file as it is on disk, read without the store's cache.
SettingsDocument onDisk(const TempDir& dir)
{
    auto bytes = dir.read("vrax2/settings.txt");
    SettingsDocument doc;
    std::string error;
    EXPECT_TRUE(settings_Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), doc, &error)) << error;
    return doc;
}

const SettingValue* valueIn(const SettingsDocument& doc, const std::string& key, const std::string& name)
{
    for (const auto& k : doc.keys)
        if (k.path == key)
            for (const auto& [n, v] : k.values)
                if (n == name)
                    return &v;
    return nullptr;
}

TEST_F(Settings, AGroupOfChangesWritesTheFileOnceAtItsEndOverOutsideChanges)
{
    ASSERT_TRUE(settings_SetDword(U, "K", "Gone", 1));
    struct stat before;
    ASSERT_EQ(stat(file().c_str(), &before), 0);
    settings_BeginChanges();
    settings_BeginChanges();
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(settings_SetDword(U, "K\\Sub", "N" + std::to_string(i), i));
    ASSERT_TRUE(settings_SetString(U, "K", "S", "text"));
    ASSERT_TRUE(settings_DeleteValue(U, "K", "Gone"));
    // Reads see the changes at once; the file has none of them yet.
    EXPECT_EQ(settings_Get(U, "K\\Sub", "N7").dword, 7u);
    EXPECT_EQ(settings_Get(U, "K", "Gone").type, SettingType::Missing);
    EXPECT_TRUE(settings_EndChanges());
    struct stat during;
    ASSERT_EQ(stat(file().c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);
    EXPECT_FALSE(valueIn(onDisk(dir), "K", "S"));

    // Another process writes the file meanwhile: its value stays, ours land on it.
    dir.write("vrax2/settings.txt", std::string("[K]\n\"Gone\"=dword:1\n\"Theirs\"=dword:5\n"));
    EXPECT_EQ(settings_Get(U, "K", "Theirs").dword, 5u);
    EXPECT_EQ(settings_Get(U, "K", "Gone").type, SettingType::Missing);
    EXPECT_TRUE(settings_EndChanges());
    const SettingsDocument doc = onDisk(dir);
    ASSERT_TRUE(valueIn(doc, "K", "Theirs"));
    EXPECT_EQ(valueIn(doc, "K", "Theirs")->dword, 5u);
    EXPECT_FALSE(valueIn(doc, "K", "Gone"));
    ASSERT_TRUE(valueIn(doc, "K", "S"));
    EXPECT_EQ(valueIn(doc, "K", "S")->text, "text");
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_TRUE(valueIn(doc, "K\\Sub", "N" + std::to_string(i))) << i;
    // Outside a group a write lands at once again.
    ASSERT_TRUE(settings_SetDword(U, "K", "After", 3));
    EXPECT_TRUE(valueIn(onDisk(dir), "K", "After"));
}

TEST_F(Settings, ChangesStillHeldWhenTheProgramEndsAreWritten)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        settings_BeginChanges();
        settings_SetDword(U, "K", "Held", 9);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const SettingsDocument doc = onDisk(dir);
    const SettingValue* held = valueIn(doc, "K", "Held");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->dword, 9u);
}

// A save killed before its rename leaves its temporary: the first look
// removes it and says so. Files of the user's that merely look alike stay,
// and so does the temporary of a save still running (its writer holds it).
TEST_F(Settings, TemporariesOfAKilledSaveAreRemovedAtTheFirstLook)
{
    dir.write("vrax2/settings.txt", std::string("[K]\n\"N\"=dword:1\n"));
    const std::string marker = files::kTemporaryMarker;
    const std::string stale[] = {marker + "a1B2c3", marker + "ZZZZZZ"};
    const std::string kept[] = {"settings.txt.corrupt", "settings.txt.backup", "settings.txt.201912",
                                "settings.txt.a1B2c3", marker + "a1B2c", marker + "a1B2c3d", ".vrax-a1B2c3"};
    for (const std::string& name : stale)
        dir.write("vrax2/" + name, std::string("[K]\n"));
    for (const std::string& name : kept)
        dir.write("vrax2/" + name, std::string("mine"));
    std::string running;
    const int writer = files::createTemporary((dir / "vrax2").string(), &running);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(settings_Get(U, "K", "N").dword, 1u);
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / "vrax2" / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / "vrax2" / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(running));
    close(writer);
    const std::vector<std::string> notes = settings_TakeNotes();
    ASSERT_EQ(notes.size(), 2u);
    for (const std::string& name : stale)
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [&](const std::string& note) {
                                    return note.find((dir / "vrax2" / name).string()) != std::string::npos;
                                }),
                  1)
            << name;
    EXPECT_TRUE(settings_TakeNotes().empty());
    std::filesystem::remove(running);
}

// A settings file kept elsewhere (a dotfiles checkout) through a link: the
// save replaces the link's target beside itself and the link stays.
TEST_F(Settings, ASaveWritesThroughALinkToItsTarget)
{
    dir.write("dotfiles/vrax2.txt", std::string("[K]\n\"N\"=dword:1\n"));
    std::filesystem::create_directories(dir / "vrax2");
    std::filesystem::create_symlink("../dotfiles/vrax2.txt", dir / "vrax2" / "settings.txt");
    EXPECT_EQ(settings_Get(U, "K", "N").dword, 1u);
    ASSERT_TRUE(settings_SetDword(U, "K", "N", 2));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "vrax2" / "settings.txt"));
    const std::vector<unsigned char> bytes = dir.read("dotfiles/vrax2.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\"N\"=dword:2"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(stat((dir / "dotfiles" / "vrax2.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> beside;
    for (auto& e : std::filesystem::directory_iterator(dir / "dotfiles"))
        beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"vrax2.txt"});
    EXPECT_EQ(settings_Get(U, "K", "N").dword, 2u);
}

// What a damaged file held is the settings file at once, the damaged one
// kept aside whole: a program cut off right after its first read keeps
// every good line. An empty file (or one of comments alone) is set aside
// the same way and leaves no file behind it.
TEST_F(Settings, ADamagedOrEmptyFileIsSetAsideAndWhatWasReadWrittenAtOnce)
{
    struct Case {
        const char* what;
        std::string text;
        const char* error; // "" for an empty file
        bool written;      // what was read stands in the file's place
    };
    const Case cases[] = {
        {"a damaged line", "[K]\n\"Log\"=dword:1\nnot a setting\n\"SoundDevice\"=\"Direct Sound\"\n", "line 3: expected '\"'",
         true},
        {"nothing that reads", "[K\n\"Log\"=dword:1\n", "line 1: expected ']'", false},
        {"an empty file", "", "", false},
        {"a comment alone", ";\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "vrax2");
        dir.write("vrax2/settings.txt", c.text);
        EXPECT_EQ(settings_Get(U, "K", "Absent").type, SettingType::Missing);
        const std::vector<SettingsKeptAside> kept = settings_TakeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].copy, file() + ".corrupt");
        EXPECT_EQ(kept[0].error, c.error);
        EXPECT_EQ(kept[0].empty, !*c.error);
        const auto copy = dir.read("vrax2/settings.txt.corrupt");
        EXPECT_EQ(std::string(copy.begin(), copy.end()), c.text);
        ASSERT_EQ(std::filesystem::exists(file()), c.written);
        if (c.written) {
            // On disk, not only in this process's cache.
            const SettingsDocument doc = onDisk(dir);
            ASSERT_TRUE(valueIn(doc, "K", "Log"));
            EXPECT_EQ(valueIn(doc, "K", "Log")->dword, 1u);
            ASSERT_TRUE(valueIn(doc, "K", "SoundDevice"));
            EXPECT_EQ(valueIn(doc, "K", "SoundDevice")->text, "Direct Sound");
        }
        EXPECT_TRUE(settings_TakeLeftAlone().empty());
        EXPECT_TRUE(settings_TakeProblem().empty());
    }
}

// A file the store cannot use as it stands and cannot set aside: too large,
// a folder in its place, damaged or empty in a folder where nothing can be
// moved. It is left exactly as it is and said why; reads give what could be
// read of it (a damaged file's good lines) or nothing, and changes live in
// the program alone, never written over the player's file.
TEST_F(Settings, AFileTheStoreCannotSetAsideIsLeftAsItIsWithChangesKeptInTheProgram)
{
    using Kind = SettingsLeftAlone::Kind;
    const std::string big = std::string("[K]\n\"Log\"=dword:1\n") + std::string(17u << 20, ';');
    const std::string damaged = "[K]\n\"Log\"=dword:1\nnot a setting\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool readOnly;
        Kind kind;
        const char* why;
        uint32_t log; // what a read of "Log" gives, 0 for missing
    };
    const Case cases[] = {
        {"17 MiB", [&] { dir.write("vrax2/settings.txt", big); }, false, Kind::TooLarge, "is larger than 16 MB", 0},
        {"a folder", [&] { std::filesystem::create_directories(dir / "vrax2" / "settings.txt" / "inside"); }, false,
         Kind::NotAFile, "is a folder, not a file", 0},
        {"damaged, read-only folder", [&] { dir.write("vrax2/settings.txt", damaged); }, true, Kind::Damaged,
         "could not be moved aside: ", 1},
        {"empty, read-only folder", [&] { dir.write("vrax2/settings.txt", std::string()); }, true, Kind::Empty,
         "could not be moved aside: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "vrax2");
        c.make();
        const auto before = std::filesystem::is_directory(file()) ? std::vector<unsigned char>{}
                                                                   : dir.read("vrax2/settings.txt");
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir / "vrax2"))
            names.push_back(e.path().filename().string());
        {
            std::unique_ptr<ReadOnlyFolder> locked;
            if (c.readOnly) {
                locked = std::make_unique<ReadOnlyFolder>(dir / "vrax2");
                ASSERT_TRUE(locked->holds()) << "no way to make a folder read-only here";
            }
            const SettingValue log = settings_Get(U, "K", "Log");
            EXPECT_EQ(log.type == SettingType::Missing ? 0u : log.dword, c.log);
            const std::vector<SettingsLeftAlone> left = settings_TakeLeftAlone();
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].kind, c.kind);
            EXPECT_EQ(left[0].file, file());
            EXPECT_NE(left[0].why.find(c.why), std::string::npos) << left[0].why;
            if (c.kind == Kind::Damaged) {
                EXPECT_EQ(left[0].error, "line 3: expected '\"'");
                EXPECT_EQ(left[0].lineText, "not a setting");
            }
            EXPECT_TRUE(settings_TakeLeftAlone().empty()) << "told once";
            EXPECT_TRUE(settings_TakeKeptAside().empty());
            // Changes are the program's: read back, in a group and alone,
            // and the file is not written.
            settings_BeginChanges();
            EXPECT_TRUE(settings_SetDword(U, "K", "InGroup", 2));
            EXPECT_TRUE(settings_EndChanges());
            EXPECT_TRUE(settings_SetDword(U, "K", "N", 1));
            EXPECT_TRUE(settings_CreateKey(U, "K\\Sub"));
            EXPECT_EQ(settings_Get(U, "K", "N").dword, 1u);
            EXPECT_EQ(settings_Get(U, "K", "InGroup").dword, 2u);
            EXPECT_TRUE(settings_KeyExists(U, "K\\Sub"));
            EXPECT_TRUE(settings_TakeProblem().empty());
            EXPECT_TRUE(settings_TakeLeftAlone().empty()) << "told once";
        }
        if (before.empty() && !c.readOnly)
            EXPECT_TRUE(std::filesystem::is_directory(file()));
        else
            EXPECT_EQ(dir.read("vrax2/settings.txt"), before);
        std::vector<std::string> after;
        for (auto& e : std::filesystem::directory_iterator(dir / "vrax2"))
            after.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::sort(after.begin(), after.end());
        // Nothing beside it but the lock where the folder takes one.
        std::erase(after, std::string("settings.lock"));
        EXPECT_EQ(after, names);
    }
    // Once the file is mended the store reads and writes it again.
    std::filesystem::remove_all(dir / "vrax2");
    dir.write("vrax2/settings.txt", std::string("[K]\n\"Log\"=dword:1\n"));
    EXPECT_EQ(settings_Get(U, "K", "N").type, SettingType::Missing);
    ASSERT_TRUE(settings_SetDword(U, "K", "N", 3));
    ASSERT_TRUE(valueIn(onDisk(dir), "K", "N"));
    EXPECT_EQ(valueIn(onDisk(dir), "K", "N")->dword, 3u);
}

// A good file whose saves fail, in a read-only folder or on a full disk:
// the changes stay in the program (read back, alone and in a group) and the
// file is as it was; the first failure is noted for the player, once, with
// the system's reason; the look a start takes finds it too. Once the folder
// takes saves again the next group's end writes every change kept, and a
// later failure is noted anew.
TEST_F(Settings, ChangesASaveCannotWriteStayInTheProgramAndTheFirstFailureIsNoted)
{
    struct Case {
        const char* what;
        bool readOnly;
        const char* fault; // VRAX2_SETTINGS_WRITE_FAULT
        const char* why;
    } cases[] = {
        {"read-only folder", true, nullptr, nullptr},
        {"full disk", false, "ENOSPC", "No space left on device"},
    };
    const std::string good = "[K]\n\"N\"=dword:1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "vrax2");
        dir.write("vrax2/settings.txt", good);
        EXPECT_EQ(settings_Get(U, "K", "N").dword, 1u);
        // A lock file made beforehand, as a start that read the file left.
        ASSERT_TRUE(settings_CheckWrites(nullptr));
        {
            std::unique_ptr<ReadOnlyFolder> locked;
            if (c.readOnly) {
                locked = std::make_unique<ReadOnlyFolder>(dir / "vrax2");
                ASSERT_TRUE(locked->holds()) << "no way to make a folder read-only here";
            }
            ScopedEnv fault("VRAX2_SETTINGS_WRITE_FAULT", c.fault);
            std::string why;
            EXPECT_FALSE(settings_CheckWrites(&why));
            if (c.why)
                EXPECT_EQ(why, c.why);
            EXPECT_FALSE(why.empty());
            EXPECT_TRUE(settings_TakeUnsaved().empty()) << "a look is no failed save";

            EXPECT_FALSE(settings_SetDword(U, "K", "N", 2));
            EXPECT_EQ(settings_Get(U, "K", "N").dword, 2u);
            const std::vector<SettingsUnsaved> told = settings_TakeUnsaved();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].file, file());
            EXPECT_EQ(told[0].why, why);
            settings_BeginChanges();
            EXPECT_TRUE(settings_SetDword(U, "K", "M", 5));
            EXPECT_FALSE(settings_EndChanges());
            EXPECT_FALSE(settings_SetDword(U, "K", "N", 3));
            EXPECT_EQ(settings_Get(U, "K", "M").dword, 5u);
            EXPECT_EQ(settings_Get(U, "K", "N").dword, 3u);
            EXPECT_TRUE(settings_TakeUnsaved().empty()) << "told once";
            EXPECT_EQ(dir.read("vrax2/settings.txt"), std::vector<unsigned char>(good.begin(), good.end()));
        }
        std::vector<std::string> beside;
        for (auto& e : std::filesystem::directory_iterator(dir / "vrax2"))
            beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"settings.lock", "settings.txt"})) << "no temporary left";

        EXPECT_TRUE(settings_CheckWrites(nullptr));
        settings_BeginChanges();
        EXPECT_TRUE(settings_EndChanges());
        const SettingsDocument doc = onDisk(dir);
        ASSERT_TRUE(valueIn(doc, "K", "N"));
        ASSERT_TRUE(valueIn(doc, "K", "M"));
        EXPECT_EQ(valueIn(doc, "K", "N")->dword, 3u);
        EXPECT_EQ(valueIn(doc, "K", "M")->dword, 5u);
        {
            ScopedEnv fault("VRAX2_SETTINGS_WRITE_FAULT", "EIO");
            EXPECT_FALSE(settings_SetDword(U, "K", "N", 4));
            EXPECT_EQ(settings_TakeUnsaved().size(), 1u) << "failing again after a save that succeeded";
        }
        settings_BeginChanges();
        EXPECT_TRUE(settings_EndChanges());
        ASSERT_TRUE(valueIn(onDisk(dir), "K", "N"));
        EXPECT_EQ(valueIn(onDisk(dir), "K", "N")->dword, 4u);
    }
}

TEST_F(Settings, RefusesNamesAndPathsTheFileCannotHold)
{
    EXPECT_FALSE(settings_SetDword(U, "Bad\nKey", "N", 1));
    EXPECT_FALSE(settings_SetDword(U, "K", std::string_view("a\0b", 3), 1));
    // A string ends at its first zero, as in the registry.
    ASSERT_TRUE(settings_SetString(U, "K", "S", std::string_view("ab\0cd", 5)));
    EXPECT_EQ(settings_Get(U, "K", "S").text, "ab");
}

TEST(SettingsPath, FollowsXdgThenHome)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/vrax2/settings.txt"},
        {"/x/conf/", "/home/u", "/x/conf/vrax2/settings.txt"},
        {nullptr, "/home/u", "/home/u/.config/vrax2/settings.txt"},
        {"", "/home/u", "/home/u/.config/vrax2/settings.txt"},
        {"relative/conf", "/home/u", "/home/u/.config/vrax2/settings.txt"}, // relative XDG is ignored
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settings_FilePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(SettingsParse, RejectsMalformedLinesNamingThem)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"N\"=dword:1\n", "line 1: value outside a key"},
        {"[K]\n\"N\"dword:1\n", "line 2: expected '='"},
        {"[K]\nN=dword:1\n", "line 2: expected '\"'"},
        {"[K]\n\"N\"=dword:\n", "line 2: expected a number"},
        {"[K]\n\"N\"=dword:4294967296\n", "line 2: number out of range"},
        {"[K]\n\"N\"=dword:1 2\n", "line 2: text after the value"},
        {"[K]\n\"N\"=\"open\n", "line 2: unterminated text"},
        {"[K]\n\"N\"=\"\\q\"\n", "line 2: unknown escape"},
        {"[K]\n\"N\"=\"\\x00\"\n", "line 2: bad \\x escape"},
        {"[K]\n\"N\"=hex:1,2\n", "line 2: expected two hex digits"},
        {"[K\n", "line 1: expected ']'"},
        {"[\\\\]\n", "line 1: bad key path"},
        {"[K] x\n", "line 1: text after ']'"},
    };
    for (const Case& c : cases) {
        SettingsDocument doc;
        std::string error;
        EXPECT_FALSE(settings_Parse(c.text, std::strlen(c.text), doc, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A caller that wants no reason hears the same refusal.
        EXPECT_FALSE(settings_Parse(c.text, std::strlen(c.text), doc, nullptr)) << c.text;
    }
    // Blank lines, comments, CRLF and spacing are accepted.
    const char ok[] = "\r\n  ; c\r\n# c\r\n[ K ]  \r\n  \"N\" = dword:0X10 \r\n\"B\"=hex:\r\n";
    SettingsDocument doc;
    std::string error;
    ASSERT_TRUE(settings_Parse(ok, sizeof ok - 1, doc, &error)) << error;
    ASSERT_EQ(doc.keys.size(), 1u);
    EXPECT_EQ(doc.keys[0].path, " K ");
    ASSERT_EQ(doc.keys[0].values.size(), 2u);
    EXPECT_EQ(doc.keys[0].values[0].second.dword, 16u);
}

// A damaged line costs its own value: the parse names the first such line
// and reads every other, but for values under a key line that does not read
// (they belong to no key it knows).
TEST(SettingsParse, ReadsOnPastDamagedLines)
{
    const char text[] = "[A]\n"
                        "\"One\"=dword:1\n"
                        "\"UnitPower\"=HP\n"          // line 3, the first damaged
                        "\"Two\"=\"two\"\n"
                        "\"Three\"=dword:3 4\n"
                        "[B\n"                          // a key that does not read
                        "\"Lost\"=dword:9\n"
                        "[C]\n"
                        "\"Four\"=hex:04\n"
                        "\"Five\"=dword:5\n";
    SettingsDocument doc;
    std::string error;
    EXPECT_FALSE(settings_Parse(text, sizeof text - 1, doc, &error));
    EXPECT_EQ(error, "line 3: expected '\"'");
    ASSERT_EQ(doc.keys.size(), 2u);
    EXPECT_EQ(doc.keys[0].path, "A");
    ASSERT_EQ(doc.keys[0].values.size(), 2u);
    EXPECT_EQ(doc.keys[0].values[0].first, "One");
    EXPECT_EQ(doc.keys[0].values[1].first, "Two");
    EXPECT_EQ(doc.keys[0].values[1].second.text, "two");
    EXPECT_EQ(doc.keys[1].path, "C");
    ASSERT_EQ(doc.keys[1].values.size(), 2u);
    EXPECT_EQ(doc.keys[1].values[0].second.bytes, std::vector<uint8_t>{4});
    EXPECT_EQ(doc.keys[1].values[1].second.dword, 5u);
    // What was read formats to a file that reads whole.
    const std::string again = settings_Format(doc);
    SettingsDocument reread;
    EXPECT_TRUE(settings_Parse(again.data(), again.size(), reread, &error)) << error;
    EXPECT_EQ(settings_Format(reread), again);
}

} // namespace

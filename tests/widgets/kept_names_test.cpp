// What a screen file names and the program does not have (a function, a
// frame, a group, a control) is told once, with the file that names it, and
// written back as it was read; a loose file naming what is not there gives
// way to the game's own copy.
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"
#include "widgets/picture.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using FileBytes = std::map<std::string, std::vector<unsigned char>>;

FileBytes filesOf(const TempDir& folder)
{
    FileBytes files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files[entry.path().filename().string()] = folder.read(entry.path().filename().string());
    return files;
}

// The fuzz target's input of the files, the root first.
std::vector<uint8_t> keptNamesArchive(const FileBytes& files, const std::string& root)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> ordered{{root, files.at(root)}};
    for (const auto& [name, bytes] : files)
        if (name != root)
            ordered.emplace_back(name, bytes);
    return widgetFilesArchive(ordered);
}

MeButton* keptNamesButton(MeSystem* system, const char* name, AcObject* actions)
{
    auto* button = new MeButton(system, 40.0f, 20.0f);
    button->SetName(system, name);
    *button->GetActionsRef() = AcObjectRef(actions);
    system->Objects().AddControl(LoControlRef(button));
    return button;
}

// A frame or group only this writer has: named in a file, never saved.
MeFrame* unsavedFrame(MeSystem* system, const char* name)
{
    auto* frame = new MeFrame(system, 100.0f, 100.0f, LoGroupRef());
    frame->SetName(system, name);
    return frame;
}

TEST(KeptNames, WhatAFileNamesAndTheScreenLacksIsToldOnceAndWrittenBack)
{
    registerProbes();
    struct Case {
        const char* what;
        // Builds the screen's files with a writer that has everything.
        void (*build)(MeSystem* writer);
        std::vector<std::string> said; // each once in the log, file and all
        const char* seed;              // the widget-file fuzz target's seed of the files
    };
    const Case cases[] = {
        {"unknown function, twice in one file",
         [](MeSystem* w) {
             w->Objects().AddFunction(ObjectRef(new MeFunction("Ping")));
             AcObject* first = new AcCallFunction(w, w->Objects().FindFunction("Ping"));
             *first->GetNextRef() = AcObjectRef(new AcCallFunction(w, w->Objects().FindFunction("Ping")));
             keptNamesButton(w, "Go", first);
         },
         {"Unknown function: Ping in Go.control"},
         "unknown_function.bin"},
        {"group and frame not there",
         [](MeSystem* w) {
             MeFrame* frame = unsavedFrame(w, "NoFrame");
             LoGroupRef group(new LoGroup(w, "Nowhere", "never saved"));
             keptNamesButton(w, "Go", new AcSetGroup(w, frame, group.Get(), false));
         },
         {"Control not found: NoFrame in Go.control", "Group not found: Nowhere in Go.control"},
         "missing_group_and_frame.bin"},
        {"a scroll's frame that is no frame",
         [](MeSystem* w) {
             auto* back = new Probe(w);
             back->SetName(w, "Back");
             w->Objects().AddControl(LoControlRef(back));
             MeFrame* frame = unsavedFrame(w, "Back");
             keptNamesButton(w, "Go", new AcScrollFrame(w, frame, AC_SCROLL_VERTICAL, 4.0f, 40.0f));
         },
         {"Not a frame: Back in Go.control"},
         "scroll_not_a_frame.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        {
            TestScreen writer(folder.path());
            c.build(&writer);
            ASSERT_TRUE(writer.Objects().SaveAll());
        }
        const FileBytes written = filesOf(folder);
        const std::vector<uint8_t> seed = keptNamesArchive(written, "Go.control");
        EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/widget_files/" + std::string(c.seed), seed), seed);
        me_ClearDialogCalls();
        LogCapture log;
        {
            TestScreen reader(folder.path()); // knows no function
            ASSERT_TRUE(reader.Objects().FindControl("Go"));
            for (const std::string& said : c.said)
                EXPECT_EQ(log.count(said), 1) << ::testing::PrintToString(log.lines());
            EXPECT_EQ(me_DialogCalls().size(), c.said.size());
            ASSERT_TRUE(reader.Objects().SaveAll());
        }
        EXPECT_EQ(filesOf(folder), written);
    }
    me_ClearDialogCalls();
}

// A group, a frame showing it, and in the group a control and a picture
// "Logo.tga" that the device can load.
void writeBaseScreen(const TempDir& folder, const char* groupName, const char* controlName)
{
    TestScreen writer(folder.path());
    LoGroupRef group(new LoGroup(&writer, groupName, "Main menu"));
    writer.Objects().AddGroup(group);
    auto* frame = new MeFrame(&writer, 640, 480, group);
    frame->SetName(&writer, "BaseFrame");
    writer.Objects().AddControl(LoControlRef(frame));
    auto* probe = new Probe(&writer);
    probe->SetName(&writer, "Quit");
    writer.Objects().AddControl(LoControlRef(probe));
    group->AppendControl(probe, 10, 10);
    auto* logo = new GrPicture(&writer, DaObjectRef(new DaString(&writer, "Logo.tga", nullptr)));
    auto* visual = new MeVisual(&writer, 64.0f, 32.0f, GrObjectRef(logo));
    visual->SetName(&writer, controlName);
    writer.Objects().AddControl(LoControlRef(visual));
    group->AppendControl(visual, 10, 50);
    ASSERT_TRUE(writer.Objects().SaveAll());
}

TEST(KeptNames, ALooseFileNamingWhatIsNotThereGivesWayToTheGamesCopy)
{
    registerProbes();
    TempDir original;
    writeBaseScreen(original, "BaseGroup", "Options");
    struct Case {
        const char* what;
        std::string file;     // the loose file that names what is not there
        std::string said;     // what the log says of it
        const char* missing;  // the loose file's name for it
        const char* replaced; // what the game's copy calls it (same length)
        // What is missing is a picture, which the device tells of (with the
        // file): the framework's own line comes only with the copy it reads.
        bool picture = false;
    };
    const Case cases[] = {
        {"a frame naming a missing group", "BaseFrame.control", "Group not found: BaseGrouq in BaseFrame.control",
         "BaseGrouq", "BaseGroup"},
        {"a group naming a control with a path", "BaseGroup.group",
         "Control not found: Op/ions in BaseGroup.group", "Op/ions", "Options"},
        {"a frame naming a group up the folders", "BaseFrame.control",
         "Group not found: ../BaseGr in BaseFrame.control", "../BaseGr", "BaseGroup"},
        {"a visual naming a picture the device cannot load", "Options.control",
         "Widget file names what the screen does not have: Options.control", "Lost.tga", "Logo.tga", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir loose;
        for (const auto& [name, bytes] : filesOf(original))
            loose.write(name, bytes);
        std::vector<unsigned char> bytes = original.read(c.file);
        const std::string replaced = c.replaced;
        auto at = std::search(bytes.begin(), bytes.end(), replaced.begin(), replaced.end());
        ASSERT_NE(at, bytes.end());
        std::copy(c.missing, c.missing + replaced.size(), at);
        loose.write(c.file, bytes);
        for (bool withOriginal : {true, false}) {
            SCOPED_TRACE(withOriginal);
            me_ClearDialogCalls();
            LogCapture log;
            LooseScreen reader(loose.path(), withOriginal ? original.path() : std::filesystem::path());
            reader.missingPictures = {"Lost.tga"};
            LoControlRef base = reader.Objects().FindControl("BaseFrame");
            EXPECT_EQ(log.count(c.said), c.picture && !withOriginal ? 0 : 1) << ::testing::PrintToString(log.lines());
            auto* frame = dynamic_cast<MeFrame*>(base.Get());
            ASSERT_TRUE(frame);
            LoControlRef options = reader.Objects().GetLoadedControl("Options");
            auto* visual = dynamic_cast<MeVisual*>(options.Get());
            auto* picture = visual ? dynamic_cast<GrPicture*>(visual->GetGraphicalRef()->Get()) : nullptr;
            const char* shown = picture && *picture->GetVariableRef() ? (*picture->GetVariableRef())->GetText() : nullptr;
            if (withOriginal) {
                EXPECT_TRUE(log.contains("The game's own copy is used in its place: " + c.file));
                ASSERT_TRUE(frame->GetGroup());
                EXPECT_EQ(frame->GetGroup()->GetCount(), 2u);
                EXPECT_STREQ(shown, "Logo.tga");
            } else if (c.picture) {
                EXPECT_STREQ(shown, "Lost.tga");
            } else {
                // Only the loose file: read as it is, what it names left out.
                EXPECT_TRUE(!frame->GetGroup() || frame->GetGroup()->GetCount() == 1u);
            }
        }
    }
    me_ClearDialogCalls();
}

} // namespace

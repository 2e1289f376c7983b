// A control whose body does not read leaves the groups that placed it, so a
// save names no control without a file; a group that lists a frame showing
// it loses that entry instead of nesting the screen in itself; a damaged
// file that stands in for the game's own copy is named with where it went
// wrong, and the game's copy is read in its place.
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/editor_dialogs.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The fuzz target's input of these files of the folder, in this order.
std::vector<uint8_t> archive(const TempDir& folder, const std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const std::string& name : names)
        files.emplace_back(name, folder.read(name));
    return widgetFilesArchive(files);
}

void keepSeed(const std::string& name, const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/widget_files/" + name, bytes), bytes);
}

// A frame over a group placing two probes, saved into the folder as the
// game's own copy of a screen.
void saveBaseFrame(const TempDir& folder)
{
    TestScreen writer(folder.path());
    LoGroupRef group(new LoGroup(&writer, "BaseGroup", "Main menu"));
    writer.Objects().AddGroup(group);
    auto* frame = new MeFrame(&writer, 640, 480, group);
    frame->SetName(&writer, "BaseFrame");
    writer.Objects().AddControl(LoControlRef(frame));
    for (const char* name : {"Quit", "Options"}) {
        auto* probe = new Probe(&writer);
        probe->SetName(&writer, name);
        writer.Objects().AddControl(LoControlRef(probe));
        group->AppendControl(probe, 10, 10);
    }
    ASSERT_TRUE(writer.Objects().SaveAll());
}

TEST(LoadFailure, AControlWhoseBodyFailsLeavesItsGroup)
{
    registerProbes();
    TempDir folder;
    {
        TestScreen writer(folder.path());
        LoGroupRef group(new LoGroup(&writer, "G", "Group"));
        writer.Objects().AddGroup(group);
        for (const char* name : {"Good", "Bad"}) {
            auto* probe = new Probe(&writer);
            probe->SetName(&writer, name);
            writer.Objects().AddControl(LoControlRef(probe));
            group->AppendControl(probe, 10, 10);
        }
        ASSERT_TRUE(writer.Objects().SaveAll());
    }
    // The bad control's file loses its height.
    const std::vector<unsigned char> bad = folder.read("Bad.control");
    folder.write("Bad.control", std::vector<unsigned char>(bad.begin(), bad.end() - 4));
    me_ClearDialogCalls();
    TestScreen reader(folder.path());
    LoGroupRef group = reader.Objects().FindGroup("G");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1u);
    EXPECT_STREQ(group->GetControl(0)->control->GetNameText(), "Good");
    EXPECT_EQ(reader.Objects().GetControlCount(), 1u);
    ASSERT_TRUE(reader.Objects().SaveAll());
    TestScreen again(folder.path());
    LoGroupRef reread = again.Objects().FindGroup("G");
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->GetCount(), 1u);
    me_ClearDialogCalls();
}

TEST(LoadFailure, AGroupThatListsTheFrameShowingItLosesThatEntry)
{
    registerProbes();
    // Frames and the group each shows; the last frame's group lists the
    // first frame, closing the loop (in one group or across two).
    struct Case {
        std::vector<std::string> frames;
    };
    for (const Case& c : {Case{{"BaseFrame"}}, Case{{"BaseFrame", "InnerFrame"}}}) {
        SCOPED_TRACE(c.frames.size());
        TempDir folder;
        {
            TestScreen writer(folder.path());
            std::vector<MeFrame*> frames;
            for (const std::string& name : c.frames) {
                LoGroupRef group(new LoGroup(&writer, (name + "Group").c_str(), "Group"));
                writer.Objects().AddGroup(group);
                auto* frame = new MeFrame(&writer, 640, 480, group);
                frame->SetName(&writer, name.c_str());
                writer.Objects().AddControl(LoControlRef(frame));
                auto* probe = new Probe(&writer);
                probe->SetName(&writer, (name + "Button").c_str());
                writer.Objects().AddControl(LoControlRef(probe));
                group->AppendControl(probe, 10, 10);
                if (!frames.empty())
                    frames.back()->GetGroup()->AppendControl(frame, 0, 0);
                frames.push_back(frame);
            }
            frames.back()->GetGroup()->AppendControl(frames.front(), 0, 0);
            ASSERT_TRUE(writer.Objects().SaveAll());
            for (MeFrame* frame : frames)
                frame->GetGroup()->RemoveControl(frames.front(), &writer);
        }
        std::vector<std::string> files{"BaseFrame.control"};
        for (const std::string& name : c.frames)
            files.insert(files.end(), {name + "Group.group", name + "Button.control"});
        if (c.frames.size() > 1)
            files.push_back("InnerFrame.control");
        keepSeed(c.frames.size() == 1 ? "frame_cycle.bin" : "frame_cycle_two.bin", archive(folder, files));
        me_ClearDialogCalls();
        TestScreen reader(folder.path());
        LoControlRef base = reader.Objects().FindControl("BaseFrame");
        ASSERT_TRUE(base);
        auto* frame = static_cast<MeFrame*>(base.Get());
        ASSERT_TRUE(frame->GetGroup());
        EXPECT_FALSE(me_GroupReaches(frame->GetGroup(), frame));
        const uint32_t expected = c.frames.size() == 1 ? 1u : 2u; // its button (and the inner frame)
        EXPECT_EQ(frame->GetGroup()->GetCount(), expected);
        ASSERT_EQ(me_DialogCalls().size(), 1u);
        EXPECT_EQ(me_DialogCalls()[0].title, "Frame would contain itself");
        // Drawn once per frame, not nested in itself.
        reader.Draw();
        auto* button = dynamic_cast<Probe*>(reader.Objects().GetLoadedControl("BaseFrameButton").Get());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->draws, 1);
        me_ClearDialogCalls();
    }
}

TEST(LoadFailure, ADamagedLooseFileIsNamedAndTheGamesOwnCopyIsRead)
{
    registerProbes();
    TempDir original, loose;
    ASSERT_NO_FATAL_FAILURE(saveBaseFrame(original));
    const std::vector<unsigned char> frame = original.read("BaseFrame.control");
    const std::vector<unsigned char> group = original.read("BaseGroup.group");
    // The damaged file, and what the log says of it.
    struct Case {
        const char* file;
        std::vector<unsigned char> bytes;
        const char* said;
    };
    std::vector<unsigned char> unknownClass = frame;
    unknownClass[1] = 'X'; // the class name's first letter
    const Case cases[] = {
        {"BaseFrame.control", {frame.begin(), frame.begin() + 3}, "BaseFrame.control: ends early, at byte 3"},
        {"BaseFrame.control", {frame.begin(), frame.end() - 1}, "BaseFrame.control: ends early, at byte"},
        {"BaseFrame.control", unknownClass, "BaseFrame.control: refused at byte"},
        {"BaseGroup.group", {group.begin(), group.end() - 5}, "BaseGroup.group: ends early, at byte"},
        {"BaseGroup.group", {}, "BaseGroup.group: ends early, at byte 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove_all(loose.path());
        std::filesystem::create_directories(loose.path());
        for (const char* name : {"BaseFrame.control", "BaseGroup.group", "Quit.control", "Options.control"})
            loose.write(name, original.read(name));
        loose.write(c.file, c.bytes);
        if (c.file == std::string("BaseFrame.control") && c.bytes.size() == 3)
            keepSeed("base_frame_cut.bin",
                     archive(loose, {"BaseFrame.control", "BaseGroup.group", "Quit.control", "Options.control"}));
        for (bool withOriginal : {true, false}) {
            LogCapture log;
            me_ClearDialogCalls();
            LooseScreen reader(loose.path(), withOriginal ? original.path() : std::filesystem::path());
            LoControlRef base = reader.Objects().FindControl("BaseFrame");
            std::string lines;
            for (const std::string& line : log.lines())
                lines += line + "\n";
            EXPECT_TRUE(log.contains(std::string("Damaged widget file: ") + c.said)) << lines;
            if (withOriginal) {
                EXPECT_EQ(log.count("Warning!"), log.count("Damaged widget file") +
                                                     log.count("The game's own copy is used in its place") +
                                                     int(me_DialogCalls().size()));
                EXPECT_TRUE(log.contains(std::string("The game's own copy is used in its place: ") + c.file));
                ASSERT_TRUE(base);
                auto* read = dynamic_cast<MeFrame*>(base.Get());
                ASSERT_TRUE(read && read->GetGroup());
                EXPECT_EQ(read->GetGroup()->GetCount(), 2u);
            } else {
                // Nothing usable is left of that file: an error.
                EXPECT_TRUE(log.contains("Error!!"));
                auto* read = dynamic_cast<MeFrame*>(base.Get());
                EXPECT_TRUE(!read || !read->GetGroup());
            }
        }
    }
    me_ClearDialogCalls();
}

// Save All writes what it read from each file's own bytes: a loose file it
// refused, and read the game's copy in place of, stays byte for byte (a
// newer build's file, a designer's work half done), named in the log, and
// the next read falls back again; the files it read whole are written.
TEST(LoadFailure, SaveAllLeavesAFileItCouldNotReadAsItIs)
{
    registerProbes();
    TempDir original, loose;
    ASSERT_NO_FATAL_FAILURE(saveBaseFrame(original));
    const std::vector<std::string> names = {"BaseFrame.control", "BaseGroup.group", "Quit.control", "Options.control"};
    const std::vector<unsigned char> quit = original.read("Quit.control");
    const std::vector<unsigned char> group = original.read("BaseGroup.group");
    std::vector<unsigned char> unknownClass = quit;
    unknownClass[1] = 'X'; // a control class of a build to come
    struct Case {
        const char* file;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"Quit.control", unknownClass},
        {"Quit.control", {quit.begin(), quit.end() - 2}},
        {"Quit.control", {quit.begin(), quit.begin() + 1}},
        {"BaseGroup.group", {group.begin(), group.end() - 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.bytes.size()) + " bytes");
        std::filesystem::remove_all(loose.path());
        std::filesystem::create_directories(loose.path());
        for (const std::string& name : names)
            loose.write(name, original.read(name));
        loose.write(c.file, c.bytes);
        {
            LogCapture log;
            LooseScreen reader(loose.path(), original.path());
            ASSERT_TRUE(reader.Objects().FindControl("BaseFrame"));
            ASSERT_EQ(reader.Objects().GetControlCount(), 3u);
            // The files read whole are written again, not left as they were.
            for (const std::string& name : names)
                if (name != c.file)
                    std::filesystem::remove(loose.path() / name);
            EXPECT_TRUE(reader.Objects().SaveAll());
            EXPECT_TRUE(log.contains(std::string("Save All leaves as it is the file it read the game's own copy in "
                                                 "place of: ") +
                                     c.file));
            me_ClearDialogCalls();
        }
        EXPECT_EQ(loose.read(c.file), c.bytes);
        for (const std::string& name : names)
            if (name != c.file)
                EXPECT_EQ(loose.read(name), original.read(name)) << name;
        // The next start finds the same file and falls back the same way.
        LogCapture log;
        LooseScreen again(loose.path(), original.path());
        EXPECT_TRUE(again.Objects().FindControl("BaseFrame"));
        EXPECT_TRUE(log.contains(std::string("The game's own copy is used in its place: ") + c.file));
        me_ClearDialogCalls();
    }
}

TEST(LoadFailure, ARecordsComplaintNamesItsFile)
{
    registerProbes();
    TempDir folder;
    {
        TestScreen writer(folder.path());
        auto* probe = new Probe(&writer);
        probe->SetName(&writer, "Back");
        writer.Objects().AddControl(LoControlRef(probe));
        ASSERT_TRUE(writer.Objects().SaveAll());
    }
    // The name's variable class becomes one nobody registered.
    std::vector<unsigned char> bytes = folder.read("Back.control");
    const std::string known = "DaString";
    auto at = std::search(bytes.begin(), bytes.end(), known.begin(), known.end());
    ASSERT_NE(at, bytes.end());
    *(at + 2) = 'Z';
    folder.write("Back.control", bytes);
    LogCapture log;
    TestScreen reader(folder.path());
    EXPECT_FALSE(reader.Objects().FindControl("Back"));
    EXPECT_TRUE(log.contains("Unknown data class: DaZtring in Back.control")) << (log.lines().empty() ? "" : log.lines()[0]);
    // A missing control named with a path keeps the name apart from the text.
    log.clear();
    EXPECT_FALSE(reader.Objects().FindControl("Gone"));
    reader.ShowMessage("Control not found", "../Controls/Back");
    EXPECT_TRUE(log.contains("Control not found: ../Controls/Back"));
    me_ClearDialogCalls();
}

} // namespace

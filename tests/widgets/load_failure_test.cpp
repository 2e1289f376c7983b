// A control whose body does not read leaves the groups that placed it, so a
// save names no control without a file.
#include "support/temp_dir.h"
#include "widgets/editor_dialogs.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(LoadFailure, AControlWhoseBodyFailsLeavesItsGroup)
{
    registerProbes();
    TempDir folder;
    {
        TestScreen writer(folder.path());
        LoGroupRef group(new LoGroup(&writer, "G", "Group"));
        writer.AddGroup(group);
        for (const char* name : {"Good", "Bad"}) {
            auto* probe = new Probe(&writer);
            probe->SetName(&writer, name);
            writer.AddControl(LoControlRef(probe));
            group->AppendControl(probe, 10, 10);
        }
        ASSERT_TRUE(writer.SaveAll());
    }
    // The bad control's file loses its height.
    const std::vector<unsigned char> bad = folder.read("Bad.control");
    folder.write("Bad.control", std::vector<unsigned char>(bad.begin(), bad.end() - 4));
    me_ClearDialogCalls();
    TestScreen reader(folder.path());
    LoGroupRef group = reader.FindGroup("G");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1u);
    EXPECT_STREQ(group->GetControl(0)->control->GetNameText(), "Good");
    EXPECT_EQ(reader.GetControlCount(), 1u);
    ASSERT_TRUE(reader.SaveAll());
    TestScreen again(folder.path());
    LoGroupRef reread = again.FindGroup("G");
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->GetCount(), 1u);
    me_ClearDialogCalls();
}

} // namespace

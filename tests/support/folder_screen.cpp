/*
 * Builds a screen in a throwaway system whose OpenWrite puts each file it is asked for into the
 * given folder, then has the system's objects save themselves.
 */
#include "support/folder_screen.h"

#include "frontend/registration.h"
#include "widgets/frame.h"
#include "widgets/objects.h"
#include "widgets/system.h"

#include <gtest/gtest.h>

std::string writeFolderScreen(const std::filesystem::path& folder, const std::string& screen,
                              const std::function<void(MeSystem*, LoGroup*, MeFrame*)>& fill)
{
    std::filesystem::create_directories(folder);
    fe_RegisterClasses();
    struct Writer : MeSystem {
        std::filesystem::path folder;
        Writer() : MeSystem(640, 480) {}
        OutStream* OpenWrite(const char* file) override { return new MeAtomicFile((folder / file).c_str()); }
    };
    auto* writer = new Writer();
    writer->folder = folder;
    LoGroupRef main(new LoGroup(writer, (screen + "Main").c_str(), "Main"));
    writer->Objects().AddGroup(main);
    auto* root = new MeFrame(writer, 640, 480, main);
    root->SetName(writer, (screen + "Frame").c_str());
    writer->Objects().AddControl(LoControlRef(root));
    // The group and the root frame already belong to the system here, and SaveAll comes after, so
    // what `fill` adds to the system is there to be saved.
    fill(writer, main.Get(), root);
    // EXPECT, not ASSERT: a failed save marks the test, but the clean-up below still runs.
    EXPECT_TRUE(writer->Objects().SaveAll());
    delete writer;
    // The descriptors live in the memory manager's blocks: gone before a
    // later test frees them all, as at the program's end.
    MeClass::DestroyRegistry();
    return folder.string();
}

// The widget-file fuzz target's seeds for the controls page are what its
// widgets write: a clipboard (selector 2) holding the binding editor with
// its action list, a button whose save action carries a follow-up list, and
// the layout list. VRAX_WRITE_SEEDS=1 writes them anew.
#include "frontend/control_layout_actions.h"
#include "frontend/control_layout_widgets.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/text_graphical.h"

#include "game_screen.h"
#include "support/fuzz_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Builds three controls with their actions on a live screen, turns each into clipboard bytes and
// checks them against the stored seed files. seeds() assembles a control completely before handing
// it to clipboard(), since only what it holds at the copy reaches the bytes. The test then passes
// each file name and its fresh bytes to fuzz_StoredSeed and compares what comes back.
class ControlLayoutSeeds : public GameScreen {
protected:
    std::vector<uint8_t> clipboard(LoControl* control)
    {
        // Holds a reference through the copy and gives it up at the end, so a caller hands over a
        // newly made control and does not touch it afterwards.
        LoControlRef hold(control);
        control->SetName(&screen, "Seed");
        control->Copy();
        std::vector<uint8_t> seed{2};
        // The bytes are taken out at once, because the next control is copied into the same
        // screen's clipboard.
        seed.insert(seed.end(), screen.GetEditState().clipboard.begin(), screen.GetEditState().clipboard.end());
        ObjectRef::ReleaseControl(&hold);
        return seed;
    }

    std::map<std::string, std::vector<uint8_t>> seeds()
    {
        std::map<std::string, std::vector<uint8_t>> out;
        auto* editor = new MeControlLayout(&screen);
        editor->SetSize(360, 300);
        auto* save = new AcSaveControlLayout(&screen);
        *save->GetFollowUpRef() = AcObjectRef(new AcNewControlLayout(&screen));
        *editor->GetActionsRef() = AcObjectRef(save);
        out["game_control_layout.bin"] = clipboard(editor);

        auto* button = new MeButton(&screen, 80, 24,
                                    GrObjectRef(new GrText(&screen, DaObjectRef(new DaString(&screen, "Save", nullptr)),
                                                           1, "normal")));
        auto* saveAndDelete = new AcSaveControlLayout(&screen);
        *saveAndDelete->GetFollowUpRef() = AcObjectRef(new AcDeleteControlLayout(&screen));
        *button->GetActionsRef() = AcObjectRef(saveAndDelete);
        out["game_save_layout.bin"] = clipboard(button);

        auto* list = new MeControlLayoutList(&screen);
        list->SetSize(180, 150);
        out["game_layout_list.bin"] = clipboard(list);
        return out;
    }
};

TEST_F(ControlLayoutSeeds, AreTheWritersOutput)
{
    const std::string folder = VRAX_SOURCE_DIR "/tests/fuzz/seeds/widget_files/";
    // A mismatch is only an EXPECT, so one outdated seed does not keep the others from being
    // compared; the trace names the file.
    for (const auto& [name, bytes] : seeds()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fuzz_StoredSeed(folder + name, bytes), bytes);
    }
}

} // namespace

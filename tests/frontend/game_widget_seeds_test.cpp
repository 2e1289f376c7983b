// The widget-file fuzz target's seeds for the game's widgets are what the
// widgets write: a clipboard (selector 2) holding each, whole, cut short,
// with steps that are no numbers and with a variable of an unknown class,
// and a button that opens a question.
// VRAX_WRITE_SEEDS=1 writes them anew.
#include "frontend/bar_vrax.h"
#include "frontend/champ_widgets.h"
#include "frontend/graphical_list.h"
#include "frontend/open_dialog.h"
#include "frontend/slider_vrax.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/button.h"
#include "widgets/effects_colour.h"
#include "widgets/text_graphical.h"

#include "game_screen.h"
#include "support/fuzz_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>

namespace {

class GameWidgetSeeds : public GameScreen {
protected:
    // Selector 2, then the clipboard the control's Copy fills.
    std::vector<uint8_t> clipboard(LoControl* control)
    {
        LoControlRef hold(control);
        control->SetName(&screen, "Seed");
        control->Copy();
        std::vector<uint8_t> seed{2};
        seed.insert(seed.end(), screen.GetEditState().clipboard.begin(), screen.GetEditState().clipboard.end());
        ObjectRef::ReleaseControl(&hold);
        return seed;
    }
    DaObjectRef text(const char* value) { return DaObjectRef(new DaString(&screen, value, nullptr)); }
    MeGraphicalList* list(float stepX, float stepY, DaObjectRef visible)
    {
        auto* l = new MeGraphicalList(&screen);
        l->SetSize(100, 20);
        l->SetStep(stepX, stepY);
        l->SetGraphical(GrObjectRef(new GrText(&screen, text("row"), "normal")));
        *l->GetVisibleRef() = std::move(visible);
        *l->GetChosenRef() = DaObjectRef(new DaFloat(&screen));
        return l;
    }

    std::map<std::string, std::vector<uint8_t>> seeds()
    {
        std::map<std::string, std::vector<uint8_t>> out;
        auto* bar = new MeBarVrax(&screen, 180, 105);
        bar->SetLines(BARVRAX_LINE_TOP | BARVRAX_LINE_RIGHT);
        bar->SetLabelPosition(BARVRAX_LOWER_RIGHT);
        bar->SetGraphical(GrObjectRef(new GrText(&screen, text("Title"), 2, "small")));
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        *(*bar->GetBarRef())->GetEffectRef() = FxObjectRef(new FxColor(&screen, grey));
        out["game_bar.bin"] = clipboard(bar);
        std::vector<uint8_t> cut = out["game_bar.bin"];
        cut.resize(cut.size() - 3);
        out["game_bar_cut.bin"] = cut;

        auto* slider = new MeSliderVrax(&screen, 100, 20, DaObjectRef(new DaFloat(&screen)), 0, 10, 1, true);
        *slider->GetLeftDataRef() = text("slow");
        *slider->GetTopDataRef() = DaObjectRef(new DaFloat(&screen));
        out["game_slider.bin"] = clipboard(slider);

        DaObjectRef visible(new DaFloat(&screen));
        visible->SetFloat(3.0f);
        out["game_list.bin"] = clipboard(list(0, 20, visible));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        out["game_list_nan_steps.bin"] = clipboard(list(nan, nan, DaObjectRef()));
        // The count variable's class name changed to one nobody registered.
        std::vector<uint8_t> unknown = out["game_list.bin"];
        const std::string known = "DaFloat", other = "DaNobod";
        for (size_t i = 0; i + known.size() <= unknown.size(); ++i)
            if (std::equal(known.begin(), known.end(), unknown.begin() + long(i))) {
                std::copy(other.begin(), other.end(), unknown.begin() + long(i));
                break;
            }
        out["game_list_unknown_class.bin"] = unknown;

        // A button the fuzz target's clicks reach: it asks, and the asking
        // follows its variable.
        auto* button = new MeButton(&screen, 200, 40, GrObjectRef(new GrText(&screen, text("Quit"), 1, "normal")));
        auto* ask = new AcOpenDialogVariable(&screen);
        *ask->GetTitleRef() = text("Quit VRAX 2?");
        *ask->GetTextRef() = text("Your settings are saved.");
        *ask->GetYesRef() = AcObjectRef(new AcQuit(&screen));
        DaObjectRef always(new DaFloat(&screen));
        always->SetFloat(1.0f);
        *ask->GetVariableRef() = always;
        *button->GetActionsRef() = AcObjectRef(ask);
        out["game_open_dialog.bin"] = clipboard(button);
        // A question whose yes list asks again, two hundred deep: the bytes
        // of one question with an empty yes list give way to the nesting.
        auto* nestButton = new MeButton(&screen, 200, 40, GrObjectRef(new GrText(&screen, text("Ask"), 1, "normal")));
        *nestButton->GetActionsRef() = AcObjectRef(new AcOpenDialog(&screen));
        std::vector<uint8_t> nest = clipboard(nestButton);
        const auto question = [](int depth) {
            std::vector<uint8_t> bytes;
            for (int i = 0; i < depth; ++i) {
                bytes.push_back(uint8_t(std::strlen("AcOpenDialog")));
                bytes.insert(bytes.end(), {'A', 'c', 'O', 'p', 'e', 'n', 'D', 'i', 'a', 'l', 'o', 'g', 0, 0});
            }
            bytes.insert(bytes.end(), size_t(depth) + 1, 0);
            return bytes;
        };
        const std::vector<uint8_t> one = question(1), deep = question(200);
        auto at = std::search(nest.begin(), nest.end(), one.begin(), one.end());
        if (at != nest.end()) {
            at = nest.erase(at, at + long(one.size()));
            nest.insert(at, deep.begin(), deep.end());
        }
        out["game_open_dialog_nested.bin"] = nest;

        // The championship page's list, and a New whose list runs after it
        // (the fuzz target's clicks reach it) followed by a Load.
        auto* champs = new MeLoadChamp(&screen);
        champs->SetSize(240, 200);
        out["game_champ_list.bin"] = clipboard(champs);
        auto* create = new AcCreateChamp(&screen);
        *create->GetAfterRef() = AcObjectRef(new AcQuit(&screen));
        *(*create->GetAfterRef())->GetNextRef() = AcObjectRef(new AcSetGroup(&screen));
        *create->GetNextRef() = AcObjectRef(new AcLoadChamp(&screen));
        auto* newButton = new MeButton(&screen, 200, 40, GrObjectRef(new GrText(&screen, text("New"), 1, "normal")));
        *newButton->GetActionsRef() = AcObjectRef(create);
        out["game_champ_new.bin"] = clipboard(newButton);
        std::vector<uint8_t> cutNew = out["game_champ_new.bin"];
        cutNew.resize(cutNew.size() - 20);
        out["game_champ_new_cut.bin"] = cutNew;
        return out;
    }
};

TEST_F(GameWidgetSeeds, AreTheWritersOutput)
{
    const std::string folder = VRAX_SOURCE_DIR "/tests/fuzz/seeds/widget_files/";
    for (const auto& [name, bytes] : seeds()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fuzz_StoredSeed(folder + name, bytes), bytes);
    }
}

} // namespace

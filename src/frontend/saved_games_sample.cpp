#include "frontend/saved_games_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/car_setup_actions.h"
#include "frontend/champ_widgets.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <string>

namespace {

const char kFont[] = "normal";
const float kPageX = 440.0f, kPageWidth = 180.0f, kPageHeight = 22.0f;

DaObjectRef ownText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }


// A page of MainFrame with its button in the page column and its Back.
LoGroup* page(MeSystem* system, MeFrame* main, LoGroup* mainGroup, const char* group, const char* label,
              const char* pageButton, float y)
{
    LoGroup* made = sample_NewGroup(system, group, label);
    sample_Button(system, mainGroup, pageButton, label, new AcSetGroup(system, main, made, false), kPageX, y, kPageWidth,
                  kPageHeight);
    fe_SamplePageBack(system, made, (std::string(group) + "Back").c_str(), new AcSetGroup(system, main, nullptr, true));
    return made;
}

// A value of the car set-up by its variable's name.
void value(MeSystem* system, LoGroup* group, const char* variable, const char* caption, float y)
{
    const std::string base(variable);
    sample_Place(system, group, new MeVisual(system, 140.0f, 20.0f, GrObjectRef(new GrText(system, ownText(system, caption), kFont))),
                 (base + "Caption").c_str(), 40.0f, y);
    sample_Place(system, group,
                 new MeVisual(system, 80.0f, 20.0f,
                              GrObjectRef(new GrText(system, DaObjectRef(new DaString(system, nullptr, variable)), kFont))),
                 (base + "Shown").c_str(), 180.0f, y);
}

} // namespace

void fe_SampleSavedGamesPages(MeSystem* system, MeFrame* main, LoGroup* mainGroup)
{
    LoGroupRef setup = system->GetLoadedGroup("SetupGroup");
    if (!setup) {
        LoGroup* made = page(system, main, mainGroup, "SetupGroup", "Set-up", "SetupPage", 130.0f);
        setup = LoGroupRef(made);
        value(system, made, "Gear1", "Gear 1", 10.0f);
        value(system, made, "ToeFront", "Toe front", 40.0f);
        value(system, made, "TyreType", "Tyres", 70.0f);
        value(system, made, "Transmission", "Manual", 100.0f);
    }
    // In the page, which lies 40 below the screen's top: 410 down the screen,
    // clear of its bottom edge and of Quit in the corner below.
    sample_Button(system, setup.Get(), "SetupSave", "Save", new AcSaveCarSetup(system), 440.0f, 370.0f, 80.0f, 24.0f);
    sample_Button(system, setup.Get(), "SetupLoad", "Load", new AcLoadCarSetup(system), 530.0f, 370.0f, 80.0f, 24.0f);

    LoGroup* champ = page(system, main, mainGroup, "ChampionshipGroup", "Championship", "ChampionshipPage", 190.0f);
    auto* list = sample_Place(system, champ, new MeLoadChamp(system), "ChampList", 40.0f, 100.0f);
    list->SetSize(240.0f, 200.0f);
    sample_Button(system, champ, "ChampLoad", "Load", new AcLoadChamp(system), 300.0f, 100.0f, 80.0f, 24.0f);
    sample_Button(system, champ, "ChampDelete", "Delete", new AcDeleteChamp(system), 300.0f, 140.0f, 80.0f, 24.0f);
    auto* create = new AcCreateChamp(system);
    *create->GetAfterRef() = AcObjectRef(new AcCallFunction(system, system->FindFunction("VraxChampionship")));
    sample_Button(system, champ, "ChampNew", "New", create, 300.0f, 180.0f, 80.0f, 24.0f);
}

#include "frontend/saved_games_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/car_setup_actions.h"
#include "frontend/champ_widgets.h"
#include "frontend/season_text.h"
#include "frontend/setup_rows_sample.h"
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

// A page of MainFrame with its button in the page column and its Back.
LoGroup* savedGamesSamplePage(MeSystem* system, MeFrame* main, LoGroup* mainGroup, const char* group, const char* label,
              const char* pageButton, uint32_t row)
{
    LoGroup* made = widgets_SampleNewGroup(system, group, label);
    widgets_SampleButton(system, mainGroup, pageButton, label, new AcSetGroup(system, main, made, false), FE_SAMPLE_PAGE_X,
                  fe_SamplePageY(row), FE_SAMPLE_PAGE_WIDTH, FE_SAMPLE_PAGE_HEIGHT);
    fe_SamplePageBack(system, made, (std::string(group) + "Back").c_str(), new AcSetGroup(system, main, nullptr, true));
    return made;
}

} // namespace

void fe_SampleSavedGamesPages(MeSystem* system, MeFrame* main, LoGroup* mainGroup)
{
    LoGroupRef setup = system->Objects().GetLoadedGroup("SetupGroup");
    if (!setup) {
        LoGroup* made = savedGamesSamplePage(system, main, mainGroup, "SetupGroup", "Set-up", "SetupPage", 4);
        setup = LoGroupRef(made);
        // The whole set-up: the chassis here, tyres, gearbox and gears on
        // the page its Gears button opens (clear of the title menu's
        // buttons, above Save and Load).
        fe_SampleSetupRows(system, made, 0, FE_SETUP_CHASSIS_ROWS, SetupRowsLayout{});
        LoGroup* gears = widgets_SampleNewGroup(system, "SetupGearsGroup", "Gears");
        SetupRowsLayout gearRows;
        gearRows.top += FE_SAMPLE_GEAR_ROWS_DROP;
        fe_SampleSetupRows(system, gears, FE_SETUP_CHASSIS_ROWS, FE_SETUP_ROWS - FE_SETUP_CHASSIS_ROWS, gearRows);
        fe_SamplePageBack(system, gears, "SetupGearsGroupBack", new AcSetGroup(system, main, nullptr, true));
        widgets_SampleButton(system, made, "SetupGears", "Gears", new AcSetGroup(system, main, gears, false), 440.0f, 330.0f,
                      170.0f, 24.0f);
    }
    // In the page, which lies 40 below the screen's top: 410 down the screen,
    // clear of its bottom edge and of Quit in the corner below.
    widgets_SampleButton(system, setup.Get(), "SetupSave", "Save", new AcSaveCarSetup(system), 440.0f, 370.0f, 80.0f, 24.0f);
    widgets_SampleButton(system, setup.Get(), "SetupLoad", "Load", new AcLoadCarSetup(system), 530.0f, 370.0f, 80.0f, 24.0f);

    LoGroup* champ = savedGamesSamplePage(system, main, mainGroup, "ChampionshipGroup", "Championship", "ChampionshipPage", 6);
    auto* list = widgets_SamplePlace(system, champ, new MeLoadChamp(system), "ChampList", 40.0f, 100.0f);
    list->SetSize(240.0f, 200.0f);
    // Load first beside the list's top (where a player's hand, and the
    // recordings, find it), Delete under it, New lowest: Right from the
    // list's middle reaches New, never Delete first.
    fe_SampleNote(system, champ, "ChampHowTo1", "Up, Down: choose", 40.0f, 304.0f, 240.0f);
    fe_SampleNote(system, champ, "ChampHowTo2", "Enter: load", 40.0f, 324.0f, 240.0f);
    widgets_SampleButton(system, champ, "ChampLoad", "Load", new AcLoadChamp(system), 300.0f, 100.0f, 80.0f, 24.0f);
    widgets_SampleButton(system, champ, "ChampDelete", "Delete", new AcDeleteChamp(system), 300.0f, 140.0f, 80.0f, 24.0f);
    auto* create = new AcCreateChamp(system);
    *create->GetAfterRef() =
        AcObjectRef(new AcCallFunction(system, system->Objects().FindFunction("VraxChampionship")));
    widgets_SampleButton(system, champ, "ChampNew", "New", create, 300.0f, 180.0f, 80.0f, 24.0f);
    // The chosen season in words, a line each: its class, weekend, leader
    // and the player's place, under the buttons.
    for (uint32_t line = 1; line <= FE_SEASON_SUMMARY_LINES; ++line) {
        const std::string variable = "ChampSummary" + std::to_string(line);
        widgets_SamplePlace(system, champ,
                     new MeVisual(system, 330.0f, 20.0f,
                                  GrObjectRef(new GrText(system, DaObjectRef(new DaString(system, nullptr, variable.c_str())),
                                                         "normal"))),
                     (variable + "Text").c_str(), 300.0f, 250.0f + 20.0f * float(line - 1));
    }
}

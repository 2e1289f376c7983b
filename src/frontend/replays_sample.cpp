/*
 * Builds the replays page and hangs its button into the main menu's group. That button's action
 * switches the frame to the page; the list and the Play and Delete actions share the chosen row
 * through the replay widgets' state, not through pointers to each other.
 */
#include "frontend/replays_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/replay_widgets.h"
#include "frontend/setup_rows_sample.h"
#include "widgets/action.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"

void fe_SampleReplaysPage(MeSystem* system, MeFrame* main, LoGroup* mainGroup)
{
    const ReplaysPagePlaces& at = kReplaysPage;
    LoGroup* page = widgets_SampleNewGroup(system, "ReplaysGroup", "Replays");
    // The group is made first because this button's action takes its pointer.
    widgets_SampleButton(system, mainGroup, "ReplaysPage", "Replays", new AcSetGroup(system, main, page, false),
                  FE_SAMPLE_PAGE_X, fe_SamplePageY(8), FE_SAMPLE_PAGE_WIDTH, FE_SAMPLE_PAGE_HEIGHT);
    fe_SamplePageBack(system, page, "ReplaysGroupBack", new AcSetGroup(system, main, nullptr, true));
    auto* list = widgets_SamplePlace(system, page, new MeReplayList(system), "ReplayList", 40.0f, 60.0f);
    list->SetSize(560.0f, 264.0f);
    fe_SampleNote(system, page, "ReplaysHowTo", "Up, Down choose; Enter or Play plays.", 40.0f, 330.0f,
                  560.0f);
    // The places are centres on the screen: less MainFrame's 40 and half of the 80 by 24 button,
    // Play's 320, 408 gives the corner 280, 356.
    widgets_SampleButton(system, page, "ReplayPlay", "Play", new AcPlayReplay(system), at.playX - 40, at.playY - 40 - 12,
                  80.0f, 24.0f);
    widgets_SampleButton(system, page, "ReplayDelete", "Delete", new AcDeleteReplay(system), at.deleteX - 40,
                  at.deleteY - 40 - 12, 80.0f, 24.0f);
}

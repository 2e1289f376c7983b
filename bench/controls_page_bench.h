// The main menu showing its controls page, as a player rebinding keys sees
// it: the layout list and the binding editor over a layout whose five shown
// actions are bound in all three combinations, two keys each.
#pragma once
#include "frontend/main_menu.h"
#include "frontend/response_variables.h"
#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "widgets/frame.h"

#include "widget_screens.h"

// The median frame (input step, update, draw); negative when the page is
// missing or a frame stopped. The current layout is put back afterwards.
inline double controlsPageFrameMs(MainMenu& menu, int rounds)
{
    auto* main = dynamic_cast<MeFrame*>(menu.Objects().FindControl("MainFrame").Get());
    LoGroupRef page = menu.Objects().FindGroup("ControlsGroup");
    if (!main || !page)
        return -1.0;
    main->SetGroup(page, 0.0f, 0.0f, true);
    ControlLayout layout;
    ctrllayout_MakeDefault(&layout);
    for (uint32_t action = 0; action < 5; ++action)
        for (uint32_t c = 0; c < 3; ++c)
            layout.actions[action].combinations[c] = ControlCombination{{42, 16 + action * 3 + c, 0}, 0};
    ControlLayout* before = ginput_Spare()->layout;
    ginput_Spare()->layout = &layout;
    const double ms = menuFrameMs(menu, rounds, [&menu](float) {
        return menu.InputStep(0.01f) && menu.Update(0.01f) && (menu.Draw(), true);
    });
    ginput_Spare()->layout = before;
    main->PopGroup(0.0f, 0.0f);
    return ms;
}

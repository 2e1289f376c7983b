// The sample main menu's Replays page: the races kept, newest first, with
// Play and Delete (which asks first).
#pragma once
#include "frontend/main_menu_sample.h"

class MeSystem;
class MeFrame;
class LoGroup;

// The page ("ReplaysGroup") with its button ("ReplaysPage") in the page
// column of mainGroup; main is the frame that shows it.
void fe_SampleReplaysPage(MeSystem* system, MeFrame* main, LoGroup* mainGroup);

// Where the sample page puts its controls, in logical units of the screen
// (MainFrame lies 40 below its top): the page's button, the list's first
// row, Play and Delete. The list spans the page, since a row (date, track,
// name) is nearly 500 wide; a line under it says how the keys choose and
// play. Play stands right under the list's middle, so that Down from the
// list reaches it first; Delete stands apart at the right, reached from
// Play by Right.
struct ReplaysPagePlaces {
    float pageX = FE_SAMPLE_PAGE_X + FE_SAMPLE_PAGE_WIDTH / 2, pageY = 40 + fe_SamplePageY(8) + 11;
    float firstRowX = 200, firstRowY = 40 + 60 + 8;
    float playX = 280 + 40, playY = 40 + 356 + 12;
    float deleteX = 480 + 40, deleteY = 40 + 356 + 12;
};
inline constexpr ReplaysPagePlaces kReplaysPage{};

// The sample main menu's highscore page: the best-time table of the chosen
// track, a slider that scrolls it and the button that connects to the LAN
// highscore server.
#pragma once
#include <cstdint>
#include <vector>

class LoGroup;
class MeFrame;
class MeSystem;

// "HighscoreGroup", shown in mainFrame by the page button "HighscorePage"
// that goes into pages (the menu's column of page buttons).
void fe_SampleHighscorePage(MeSystem* system, LoGroup* pages, MeFrame* mainFrame);

// Best times of seven drivers in the records' block for every track of the
// table image (both kinds, the overall tables), slower than 90 s, so that a
// player's first result goes in on top; the three below them stay empty.
void fe_SampleBestTimes(const std::vector<uint8_t>& trackTable);

// The sample main menu's pages over saved games: the set-up page's Save and
// Load buttons for named car set-ups, and the championship page with the
// saved championships, Load, Delete and New (which starts a "VRAX"
// championship, asking first when the "Championship" save exists).
#pragma once

class LoGroup;
class MeFrame;
class MeSystem;

// Into the screen being built: main is "MainFrame", mainGroup the group
// that holds the page buttons. The set-up page is the screen's "SetupGroup"
// when it has one; otherwise one is made with its page button.
void fe_SampleSavedGamesPages(MeSystem* system, MeFrame* main, LoGroup* mainGroup);

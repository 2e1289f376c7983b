// What the player is told of a file the game would not use: one kept aside
// (best times, a championship save) and a replay refused.
#pragma once
#include "race/kept_aside.h"

#include <cstddef>
#include <string>

class MeSystem;

// The dialogs' title for a file kept aside, and for one left as it is (a
// notice without a backup: the settings file the game would not write).
extern const char FE_KEPT_ASIDE_TITLE[]; // "File kept aside"
extern const char FE_LEFT_ALONE_TITLE[]; // "File left as it is"

// The characters a notice's line holds in the menus' font: its lines are
// placed whole, never broken.
constexpr size_t FE_NOTICE_LINE_CHARS = 48;

// A kept-aside file in lines a notice holds: why, the file (after "The file"
// when the line holds both, alone on its line when not), where it went, or
// that it is left as it is and no change saved when it has no backup.
std::string fe_KeptAsideText(const KeptAsideNotice& notice);

// One notice dialog on the system for each file kept aside since the last
// take (race_TakeKeptAside); how many were opened.
uint32_t fe_ShowKeptAside(MeSystem* system);

// The replay page's refusal: the language's "could not be played" text
// (FE_TEXT_REPLAY_UNPLAYABLE), then why, then the file when why does not
// name it already.
std::string fe_ReplayRefusalText(const std::string& why, const char* file);

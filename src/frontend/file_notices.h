// What the player is told of a file the game would not use: one kept aside
// (best times, a championship save), the settings it could not save, a
// replay refused, and a replay that plays but may not be the race it kept.
#pragma once
#include "race/kept_aside.h"

#include <cstddef>
#include <string>

class MeSystem;
struct ConfigUnsaved; // shell/config.h
struct ConfigRefused; // shell/config.h

// The dialogs' title for a file kept aside, for one left as it is (a
// notice without a backup: the settings file the game would not write), and
// for settings the game could not save.
extern const char FE_KEPT_ASIDE_TITLE[]; // "File kept aside"
extern const char FE_LEFT_ALONE_TITLE[]; // "File left as it is"
extern const char FE_UNSAVED_TITLE[];    // "Settings not saved"
// The title of a replay recorded under other rules of the race than this
// version's, for one of an earlier version and one of a later.
extern const char FE_REPLAY_EARLIER_TITLE[]; // "Replay from an earlier version"
extern const char FE_REPLAY_LATER_TITLE[];   // "Replay from a later version"
// The title of a replay whose race does not end as its file holds: the file
// is damaged (its controls, or its race's facts), and played as it reads.
extern const char FE_REPLAY_DAMAGED_TITLE[]; // "Replay damaged"
// The title of a value of the settings the start refused, told alone.
extern const char FE_REFUSED_TITLE[]; // "Setting not used"

// The characters a notice's line holds in the menus' font: its lines are
// placed whole, never broken, so a longer text comes in lines of its own.
constexpr size_t FE_NOTICE_LINE_CHARS = 48;
// The lines a notice shows in its box; a text of more (a long path) puts
// what it can of its other lines together.
constexpr size_t FE_NOTICE_LINES = 5;

// A path in lines of at most lineChars characters (a UTF-8 letter is one),
// broken after a '/' where one lies in reach, else where the line is full:
// the lines joined again give the path.
std::string fe_WrapPath(const std::string& path, size_t lineChars = FE_NOTICE_LINE_CHARS);

// A kept-aside file in lines a notice holds: why, the file (after "The file"
// when the line holds both, alone and over as many lines as it takes when
// not), where it went, or that it is left as it is and no change saved when
// it has no backup.
std::string fe_KeptAsideText(const KeptAsideNotice& notice);

// Settings not saved, in lines a notice holds: what failed (a change, or
// the start's look at the folder), the system's reason, the file whole, and
// that changes stay for this run only.
std::string fe_UnsavedText(const ConfigUnsaved& unsaved);

// A game path as the player writes it and the menus' font shows it (which
// has no backslash): its folders parted by '/'.
std::string fe_ShownPath(const char* path);

// A replay recorded under other rules of the race, in lines a notice holds
// below its title (which says whether an earlier version or a later one
// recorded it): that version ran races a little differently, the replay
// plays but may depart from the race as driven; the file whole.
std::string fe_ReplayRulesText(const std::string& file);

// The player's recording now in the temporary replay file, about to play
// (the Replays page's pick, "-replay FILE"): when it was recorded under
// other rules of the race than this version's, the player is told at once
// on stderr and in the log, naming the file, and a notice is kept for the
// menu (fe_ShowKeptAside). True when told; a recording of this version
// plays without a word. Either way the file, as fe_ShownPath gives it, is
// kept (a copy of its own: the caller's text may be the temporary name's,
// which a later call makes again) as the replay that plays, for
// fe_TellReplayDamage.
bool fe_TellReplayRules(const char* file);
// Forgets the replays told and not yet shown: one that then did not play is
// told as refused instead.
void fe_ForgetReplayRules();

// A damaged replay in lines a notice holds below its title: its race does
// not end as the file holds, it played only as far as the file reads; the
// file whole.
std::string fe_ReplayDamagedText(const std::string& file);
// After the replay fe_TellReplayRules named has played: when the race loop
// found its race not ending as its file holds (replay_TakeDamaged) and the
// file is of this version's rules (another version's may depart, and is
// told so already), the player is told on stderr and in the log, naming
// the file, and a notice is kept for the menu (fe_ShowKeptAside). True
// when told.
bool fe_TellReplayDamage();

// A value of the settings the start refused, in lines a notice holds: what
// and what was used instead (broken between words), the file, and that it
// keeps the value as it was written.
std::string fe_RefusedText(const ConfigRefused& refused);

// One notice dialog on the system for each file kept aside since the last
// take (race_TakeKeptAside), then for each failure to save the settings
// (config_TakeUnsaved), then for each replay told by fe_TellReplayRules or
// fe_TellReplayDamage (which it asks first) since; how many were opened. A
// value of the settings the start refused (config_TakeRefused) is told in
// the first of them that names its file, after what it says of the file; in
// a notice of its own (fe_RefusedText) when none does.
uint32_t fe_ShowKeptAside(MeSystem* system);

// Saves the settings as the run holds them now (the main menu's, once a
// page is left), and tells over the system a save that failed: a change a
// player made is not lost without a word when the game is cut off, nor
// told only at its end, when no menu shows. How many notices were opened.
uint32_t fe_SaveSettings(MeSystem* system);

// The replay page's refusal: the language's "could not be played" text
// (FE_TEXT_REPLAY_UNPLAYABLE), then why, then the file when why does not
// name it already.
std::string fe_ReplayRefusalText(const std::string& why, const char* file);

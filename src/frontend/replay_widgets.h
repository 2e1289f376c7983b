// The Replays page: the races kept among the recordings, newest first, each
// with its date, whether it was a race or a time attack, its track and name
// (the car it was driven in), and the actions
// that play the chosen one (the menu gives up its resources around it, as
// around a race) and delete it after asking.
#pragma once
#include "frontend/game_list_box.h"
#include "shell_media/activity_sequence.h"
#include "widgets/action.h"

#include <cstdint>

// The chosen recording: a row of the list as last built (newest first), -1
// for none.
int32_t fe_ReplaySelection();
void fe_SetReplaySelection(int32_t row);
// The recordings list read again from the recordings folder, newest first;
// the selection goes to none when it no longer names a row.
void fe_ReplayListBuild();
uint32_t fe_ReplayListCount();
// A row's text: "yy-mm-dd hh:mm  Race  Location Variant  Car  Player" ("Time
// attack" for a time attack); null past the end.
const char* fe_ReplayListRow(uint32_t row);
// The recordings list's index of a row, or -1.
int32_t fe_ReplayListIndex(uint32_t row);

// What plays the temporary replay file as a race, a sequence whose
// activities go on the loop's stack: the program installs it (null: nothing
// plays, the action says so). 1 when it ran.
using FeReplayPlayer = ActivityTask<uint32_t> (*)();
void fe_SetReplayPlayer(FeReplayPlayer player);

class MeReplayList : public CursorListBox {
public:
    explicit MeReplayList(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();
    // Enter on the marked row plays it, as Play does.
    void OnPick(LoEntry* entry) override;
};

// Plays the chosen recording between the main menu's Leave and Enter; a
// recording that cannot be played is told in a message.
class AcPlayReplay : public AcObject {
public:
    explicit AcPlayReplay(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;
};

// Asks whether the chosen recording goes; yes runs AcDeleteReplayNow.
class AcDeleteReplay : public AcObject {
public:
    explicit AcDeleteReplay(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;
};

// Deletes the chosen recording and reads the list again; the choice goes to
// none.
class AcDeleteReplayNow : public AcObject {
public:
    explicit AcDeleteReplayNow(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;
};

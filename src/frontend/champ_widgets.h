// The championship page: the list of saved championships, and the actions
// that continue or delete the chosen one and start a new one (after a
// question when the new one's save slot, "Championship", is taken). The
// rows are the race logic's saved-championship list, rebuilt whenever the
// list shows.
#pragma once
#include "frontend/game_list_box.h"
#include "widgets/action.h"

class MainMenuHost;

// The chosen saved championship: an index into the race logic's list, -1
// for none. The list writes it; the actions read it, and put it back to -1
// whenever it no longer names a save.
int32_t fe_ChampSelection();
void fe_SetChampSelection(int32_t index);

// Where AcLoadChamp runs a championship: null (the default) for the main
// menu that exists, with its own race switch; tests put a recording host.
void fe_SetChampHost(MainMenuHost* host, bool runsRaces);

class MeLoadChamp : public CursorListBox {
public:
    explicit MeLoadChamp(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();
    // Enter on the marked row continues that season, as Load does.
    void OnPick(LoEntry* entry) override;
};

// Continues the chosen championship; a save the race logic refuses starts
// nothing and is shown. False when the menu could not be left or taken back.
class AcLoadChamp : public AcObject {
public:
    explicit AcLoadChamp(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;
};

// Deletes the chosen save and rebuilds the list; the choice goes to none.
class AcDeleteChamp : public AcObject {
public:
    explicit AcDeleteChamp(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;
};

// Runs its "Action after" list, first asking (260 x 120, "SID_409" /
// "SID_408") when a save named "Championship" exists.
class AcCreateChamp : public AcObject {
public:
    explicit AcCreateChamp(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The action's fields, then the "Action after" list.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // With the question: true. Without: offers the list this action's own
    // trigger, and answers what the list answers.
    bool Run(MeSystem* system, LoEntry* position) override;
    // "Event", then "Action after".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    AcObjectRef* GetAfterRef() { return &m_after; }

private:
    AcObjectRef m_after;
};

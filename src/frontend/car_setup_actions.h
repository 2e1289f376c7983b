// Car set-ups kept under names of the player's own: the save action asks
// for a name and writes the current set-up as "SavedGames\NAME.car" (asking
// first before it replaces one), the load action offers the saved set-ups
// and reads the chosen one into the race set-up. Files are written whole or
// not at all, a name must be a bare file name, and whatever fails is shown.
#pragma once
#include "frontend/game_dialog.h"
#include "frontend/game_list_box.h"

#include <string>
#include <vector>

enum : uint32_t {
    CARSETUP_NAME_SIZE = 32, // the name buffer, its terminating zero included
};

extern const char CARSETUP_FOLDER[]; // "SavedGames"

// "SavedGames\NAME.car".
std::string fe_CarSetupPath(const char* name);
// Writes the race set-up's set-up under the name, making the folder when it
// is missing: whole or not at all, an old file kept on failure (reported).
bool fe_CarSetupSave(const char* name);
// Reads the named set-up into the race set-up (clamped); a file that can't
// be read or is short changes nothing (reported).
bool fe_CarSetupLoad(const char* name);

class AcSaveCarSetup : public AcObject {
public:
    explicit AcSaveCarSetup(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    // Opens the name dialog; true also when it could not be made.
    bool Run(MeSystem* system, LoEntry* position) override;
};

class AcLoadCarSetup : public AcObject {
public:
    explicit AcLoadCarSetup(MeSystem* system = nullptr) : AcObject(system) {}
    ME_DECLARE_CLASS();
    // Opens the list of saved set-ups; true also when it could not be made.
    bool Run(MeSystem* system, LoEntry* position) override;
};

// The saved set-ups: the ".car" files of SavedGames in name order ignoring
// case, each row the name without the ".car".
class CarSetupList : public GameListBox {
public:
    CarSetupList(MeSystem* system, float width, float height);
    uint32_t GetSize() const override { return sizeof(*this); }

    void Refill();
    // The selected row's name, or null.
    const char* GetSelectedName();

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override { return int32_t(m_names.size()); }
    const char* GetItemText() override;

private:
    std::vector<std::string> m_names;
    int32_t m_cursor = 0;
};

// The name of a new set-up ("default" at first): "SID_032" saves, asking
// first when the file exists; "SID_033" closes.
class SaveCarSetupDialog : public GameDialog {
public:
    explicit SaveCarSetupDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "SaveCarSetupDialog"; }
    const char* GetTraceText() override { return m_name; }

    // 1 save, 0 cancel. A name that is not a bare file name keeps the
    // dialog open with a message, as does a failed write.
    void OnAnswer(uint32_t flag);
    char* GetNameBuffer() { return m_name; }

private:
    char m_name[CARSETUP_NAME_SIZE] = "default";
};

// "SID_034" replaces the named set-up, "SID_035" leaves it as it was.
class OverwriteCarSetupDialog : public GameDialog {
public:
    OverwriteCarSetupDialog(MeSystem* system, const char* name);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "OverwriteCarSetupDialog"; }
    const char* GetTraceText() override { return "SID_776"; }

    void OnAnswer(uint32_t flag);

private:
    char m_name[CARSETUP_NAME_SIZE] = {};
};

// The saved set-ups: "SID_032" loads the selected one and closes; without a
// selection it does nothing, and a file that can't be read keeps the dialog
// open with a message. "SID_033" closes.
class LoadCarSetupDialog : public GameDialog {
public:
    explicit LoadCarSetupDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "LoadCarSetupDialog"; }

    void OnAnswer(uint32_t flag);
    CarSetupList* GetList() const;

private:
    LoControlRef m_list;
};

// What the controls page does with whole layouts: make a new one under a
// typed name (a copy of the current one), delete the current one, and save
// the current one's changes, asking first; the two dialogs that ask for the
// name and whether to keep the changes.
#pragma once
#include "frontend/game_dialog.h"
#include "shell_media/control_layout.h"
#include "widgets/action.h"

#include <cstdint>

enum : uint32_t {
    CTRLLAYOUT_NO_NEXT = 0xFFFFFFFFu, // no layout to switch to after the answer
    NEWLAYOUT_NAME_SIZE = 32,         // characters typed
};

// The name of a new layout: "SID_032" makes it (unless the name is empty or
// taken, when the dialog stays open with the text), "SID_033" closes.
class NewControlLayoutDialog : public GameDialog {
public:
    explicit NewControlLayoutDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "NewControlLayoutDialog"; }

    // flag 1: make the layout; 0: close.
    void OnAnswer(uint32_t flag);
    char* GetName() { return m_name; }

private:
    char m_name[NEWLAYOUT_NAME_SIZE + 1] = "default";
};

// Whether to keep the changes of the layout at layoutIndex: "SID_034" saves
// it, "SID_035" reads it back from its file; then the layout at nextIndex
// (when there is one) becomes current, and the follow-up list runs.
class SaveLayoutChangesDialog : public GameDialog {
public:
    SaveLayoutChangesDialog(MeSystem* system, uint32_t layoutIndex, uint32_t nextIndex, AcObjectRef followUp);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "SaveLayoutChangesDialog"; }
    const char* GetTraceText() override;

    // code 1: save; 2: read back.
    void OnAnswer(uint32_t code);
    uint32_t GetNextIndex() const { return m_next; }

private:
    uint32_t m_layout;
    uint32_t m_next;
    DaObjectRef m_text;
};

class AcNewControlLayout : public AcObject {
public:
    explicit AcNewControlLayout(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();
    // Opens the name dialog; true also when it could not be made.
    bool Run(MeSystem* system, LoEntry* position) override;
};

class AcDeleteControlLayout : public AcObject {
public:
    explicit AcDeleteControlLayout(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();
    // Deletes the current layout (not the built-in one) at once; the layout
    // that GameControlLayout names, else "Default keyboard", becomes current.
    bool Run(MeSystem* system, LoEntry* position) override;
};

class AcSaveControlLayout : public AcObject {
public:
    explicit AcSaveControlLayout(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The action's fields, then the follow-up list.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // With unsaved changes the question, whose buttons run the follow-up;
    // else the follow-up at once, offered this action's own trigger.
    bool Run(MeSystem* system, LoEntry* position) override;
    // "Event", then "Action" (the follow-up list).
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    AcObjectRef* GetFollowUpRef() { return &m_followUp; }

private:
    AcObjectRef m_followUp;
};

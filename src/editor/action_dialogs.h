// Attaching actions to controls: "New action" puts a new action of a chosen
// class at the front of an action list; "Event" edits the trigger (event
// category and code) of one action.
#pragma once
#include "editor/editor_dialog.h"

// The names the "Event" dialog shows: "ERROR" beyond the categories,
// "<Unknown>" beyond the button codes.
const char* ed_EventCategoryName(uint32_t category);
const char* ed_ButtonCodeName(uint32_t code);

class EdClassList;

class EdNewActionDialog : public EdDialog {
public:
    // The owner holds the list head: kept alive while the dialog may write
    // into it.
    EdNewActionDialog(MeSystem* system, AcObjectRef* head, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    // 1 Ok, 0 Cancel.
    bool ButtonPressed(uint8_t ok);
    const char* GetTraceClass() override { return "EdNewActionDialog"; }
    EdClassList* GetClassList() const;

private:
    AcObjectRef* m_head;
    ObjectRef m_owner;
    LoControlRef m_classes;
};

class EdEventDialog : public EdDialog {
public:
    // The owner holds the trigger (the action).
    EdEventDialog(MeSystem* system, AcTrigger* trigger, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool ButtonPressed(uint8_t ok);
    const char* GetTraceClass() override { return "EdEventDialog"; }
    AcTrigger* GetWorking() { return &m_working; }

private:
    AcTrigger* m_target;
    AcTrigger m_working;
    ObjectRef m_owner;
};

// The categories 0 to 14 ("Enable" too); choosing one resets the code.
class EdEventTypeList : public LoListBox {
public:
    EdEventTypeList(MeSystem* system, float width, float height, AcTrigger* working);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    void OnSelectionChanged(int32_t previous) override;

private:
    int32_t m_iterator = -1;
    AcTrigger* m_working; // the dialog's, which owns this list
};

// Shows the code and, clicked, records the next button or character
// pressed; the release that follows ends the capture.
class EdKeyField : public LoFocusable {
public:
    EdKeyField(MeSystem* system, float width, float height, AcTrigger* working);
    uint32_t GetSize() const override { return sizeof(*this); }
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data) override;
    // The text it shows, null for the dark box.
    const char* GetShownText(char* buffer);

private:
    AcTrigger* m_working;
};

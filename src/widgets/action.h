// Actions: what a control does when it receives one particular event, kept
// as a singly linked list on the control and saved with it. Each action
// checks the event against its trigger (category and code) and runs.
#pragma once
#include "widgets/control.h"
#include "widgets/data_object.h"

#include <cstdint>
#include <string>

class MeFrame;
class MeMenuItem;

// The event an action answers to: u8 category, u16 code.
struct AcTrigger {
    uint8_t category = ME_EVENT_RELEASE;
    uint16_t code = 1;
};

class AcObject : public MeObject {
public:
    explicit AcObject(MeSystem* system = nullptr);
    // Takes the rest of the list apart one link at a time.
    ~AcObject() override;

    ME_DECLARE_CLASS();

    virtual void ReleaseReferences();
    // The class's fields (the base has none, and the trigger is not kept).
    virtual bool Save(OutStream* stream);
    virtual bool Load(InStream* stream, MeSystem* system);
    // Runs when the event is the trigger; true otherwise.
    virtual bool OnEvent(MeSystem* system, LoEntry* position, MeEvent event);
    virtual bool Run(MeSystem* system, LoEntry* position);
    // Appends the action's own entries under the menu entry.
    virtual void BuildEditMenu(MeSystem* system, MeMenuItem* menu);

    MeTypedRef<AcObject>* GetNextRef() { return &m_next; }
    AcTrigger* GetTrigger() { return &m_trigger; }

    // OnEvent along the list; false as soon as one answers false.
    static bool DispatchEvent(AcObject* list, MeSystem* system, LoEntry* position, MeEvent event);
    // Run along the list, stopping at the first false.
    static bool RunAll(AcObject* list, MeSystem* system, LoEntry* position);
    // Each action's class name and fields, then the byte 0; false when a
    // write failed (or an action's fields could not be written).
    static bool SaveActionList(OutStream* stream, MeTypedRef<AcObject>* list);
    // Records up to the byte 0; an unknown class ("Unknown action class")
    // or an action whose fields do not read fails the list, which is left
    // empty; so does a list nested in actions deeper than
    // ME_MAX_RECORD_DEPTH.
    static bool LoadActionList(InStream* stream, MeTypedRef<AcObject>* list, MeSystem* system);
    // The editor's submenu of a list: "Add new", then each action by class
    // with "Remove this" and its own entries.
    // The owner holds the list (kept while a dialog may write its head).
    static MeMenuItem* BuildListMenu(MeSystem* system, MeTypedRef<AcObject>* list, const char* title,
                                     ObjectRef owner = ObjectRef());

private:
    MeTypedRef<AcObject> m_next;
    AcTrigger m_trigger;
};

using AcObjectRef = MeTypedRef<AcObject>;

// Calls a function of the screen by name.
class AcCallFunction : public AcObject {
public:
    explicit AcCallFunction(MeSystem* system = nullptr, ObjectRef function = ObjectRef());
    ME_DECLARE_CLASS();
    void ReleaseReferences() override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    bool Run(MeSystem* system, LoEntry* position) override;
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;
    MeFunction* GetFunction() const { return static_cast<MeFunction*>(m_function.Get()); }
    ObjectRef* GetFunctionRef() { return &m_function; }

private:
    ObjectRef m_function;
    // A function name this program does not have, written back as read.
    std::string m_keptName;
};

// Ends the screen after a delay.
class AcQuit : public AcObject {
public:
    explicit AcQuit(MeSystem* system = nullptr, float delay = 0.25f);
    ME_DECLARE_CLASS();
    bool Run(MeSystem* system, LoEntry* position) override;

private:
    float m_delay;
};

enum : uint32_t {
    AC_SCROLL_HORIZONTAL = 0,
    AC_SCROLL_VERTICAL = 1,
    AC_SCROLL_TO_HIGHLIGHTED = 2,
};

// Scrolls a frame by a step up to an end value, or to its highlighted control.
class AcScrollFrame : public AcObject {
public:
    explicit AcScrollFrame(MeSystem* system = nullptr);
    AcScrollFrame(MeSystem* system, MeFrame* frame, uint32_t direction, float step, float end);
    ME_DECLARE_CLASS();
    void ReleaseReferences() override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    bool Run(MeSystem* system, LoEntry* position) override;
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    float GetEnd() const { return m_end; }
    void SetEnd(float end) { m_end = end; }

private:
    LoControlRef m_frame;
    std::string m_keptFrame; // a frame name the screen does not have, written back as read
    uint32_t m_direction = AC_SCROLL_HORIZONTAL;
    float m_step = 0.0f;
    float m_end = 0.0f;
};

// Shows a group in a frame (pushing the old one on its stack), or goes back
// along the frame's stack.
class AcSetGroup : public AcObject {
public:
    static constexpr float kStandardTime = 0.25f;

    explicit AcSetGroup(MeSystem* system = nullptr);
    // Null group with useStack: back along the stack.
    AcSetGroup(MeSystem* system, MeFrame* frame, LoGroup* group, bool useStack, bool standardIn = true,
               bool standardOut = true);
    ME_DECLARE_CLASS();
    void ReleaseReferences() override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    bool Run(MeSystem* system, LoEntry* position) override;
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    float GetTimeIn() const { return m_timeIn; }
    float GetTimeOut() const { return m_timeOut; }
    // Whether it steps the frame back along its stack (a page's Back).
    bool StepsBack(const LoControl* frame) const { return m_useStack && frame && m_frame.Get() == frame; }
    // The frame it changes and the group it puts there (none when it steps back).
    LoControl* GetFrame() const { return m_frame.Get(); }
    LoGroup* GetGroup() const { return m_useStack ? nullptr : m_group.Get(); }

private:
    LoControlRef m_frame;
    LoGroupRef m_group;
    // Names the screen does not have, written back as read.
    std::string m_keptFrame;
    std::string m_keptGroup;
    uint8_t m_useStack = 0;
    // Either the standard time or zero.
    float m_timeIn = kStandardTime;
    float m_timeOut = kStandardTime;
};

// Holds a variable and does nothing with it (nothing is saved either).
class AcSetVariable : public AcObject {
public:
    explicit AcSetVariable(MeSystem* system = nullptr);
    ME_DECLARE_CLASS();
    void ReleaseReferences() override;

private:
    DaObjectRef m_variable;
};

// Drags a control (or the control the event came with) by the pointer's travel.
class AcMove : public AcObject {
public:
    explicit AcMove(MeSystem* system = nullptr, LoControl* target = nullptr);
    ME_DECLARE_CLASS();
    void ReleaseReferences() override;
    bool OnEvent(MeSystem* system, LoEntry* position, MeEvent event) override;

private:
    LoControlRef m_target;
    uint8_t m_dragging = 0;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
};

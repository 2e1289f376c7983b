// The owner and driver of one screen of widgets, composed of its parts: what
// it holds by name and the files it comes from (MeObjects), the pointer,
// hover, focus and keys (MeInput), and the drawing device the screen
// supplies (MeDrawDevice). The system itself holds the screen's two roots
// (the first control and the active frame over it), the screen size, the
// quit countdown and the editor's state, and updates and draws its controls
// once per frame. Each menu screen fills the virtual operations with the
// game's files and hands the system its drawing device (the base draws
// nothing and opens no file).
#pragma once
#include "foundation/streams.h"
#include "widgets/control.h"
#include "widgets/draw_device.h"
#include "widgets/edit_state.h"
#include "widgets/input.h"
#include "widgets/objects.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class InStream;
class OutStream;

class MeFrame;
class FxPaint;
class MeMenuItem;
class MePopupMenu;

// Hears what a screen does: each event the system or a frame delivers (the
// point local to the control), each change of a frame's stack text, and the
// end of the screen.
class MeObserver {
public:
    virtual ~MeObserver() = default;
    virtual void OnEvent(LoControl* control, MeEvent event, MePoint point) = 0;
    virtual void OnStackText(MeFrame* frame, const char* text) = 0;
    virtual void OnQuit() {}
};

class MeSystem {
public:
    MeSystem(float width, float height);
    MeSystem(const MeSystem&) = delete;
    MeSystem& operator=(const MeSystem&) = delete;

    static void* operator new(size_t size) noexcept { return me_Alloc(size); }
    static void operator delete(void* block) { me_Free(block); }

    // Breaks the variables' and functions' cycles, then releases both lists.
    virtual ~MeSystem();

    // The parts.
    MeObjects& Objects() { return m_objects; }
    const MeObjects& Objects() const { return m_objects; }
    MeInput& Input() { return m_input; }
    const MeInput& Input() const { return m_input; }
    // Drawing, through the screen's device (null: the base, none).
    void SetDrawDevice(MeDrawDevice* device) { m_device = device ? device : &s_noDevice; }
    MeDrawDevice& Device() const { return *m_device; }

    // What the screen supplies. Streams for the widget files ("name.kind");
    // null when the file cannot be opened. The caller deletes the stream.
    virtual OutStream* OpenWrite(const char* name);
    virtual InStream* OpenRead(const char* name);
    // The copy the game came with of a file OpenRead answered with one put
    // in its place (a loose file before the package's); null when there is
    // none. Read when the first copy is damaged.
    virtual InStream* OpenReadOriginal(const char* name);
    // A named cue of the screen ("ButtonDown" when a button is pressed);
    // the framework's own does nothing.
    virtual bool Cue(const char* name);
    // A step back with nothing left to close or go back to; false: none.
    virtual bool BackAtTop() { return false; }
    // Where the keys start on the screen when no dialog or layer names a
    // control of its own; null: the first control in reading order.
    virtual LoControl* KeysStartAt() { return nullptr; }

    // The framework's message dialog, for every load and save failure.
    void ShowMessage(const char* text, const char* argument);
    // " in FILE" while a widget file is read (what its records name is
    // reported with it), or while a widget read from FILE draws (a picture
    // is loaded at its first draw, perhaps long after its file), else empty.
    std::string ReadingFileNote() const;
    // The widget file being read, or empty.
    const std::string& ReadingFile() const;
    // Names FILE in ReadingFileNote while it lives (a widget's draw): the
    // file a widget was read from, or empty for one made in code.
    class DrawingFrom {
    public:
        DrawingFrom(MeSystem* system, const std::string& file);
        ~DrawingFrom();
        DrawingFrom(const DrawingFrom&) = delete;
        DrawingFrom& operator=(const DrawingFrom&) = delete;

    private:
        MeSystem* m_system;
        const std::string* m_outer;
    };

    // The system's entries of every edit menu ("System\\..."); the last
    // entry added.
    MeMenuItem* BuildEditMenu(MePopupMenu* menu);
    GrObjectRef* GetCursorRef() { return &m_cursor; }

    // The roots: the first control, and the full-screen active frame over
    // it, which holds dialogs, popup menus and the editor's movers.
    void SetFirstControl(LoControl* control);
    LoControl* GetFirstControl() const;
    LoEntry* GetFirstEntry() { return &m_firstEntry; }
    MeFrame* GetActiveFrame() const;
    LoEntry* GetActiveEntry() { return &m_activeEntry; }
    LoGroup* GetActiveGroup() const;

    // False ends the screen.
    bool Update(float dt);
    bool Draw();
    // The first delay counts; the screen ends when it has run out.
    void Quit(float delay);
    bool IsQuitting() const { return m_quitting != 0; }

    void SetScreenSize(float width, float height);
    float GetScreenWidth() const { return m_screenWidth; }
    float GetScreenHeight() const { return m_screenHeight; }
    float GetCentreX(float width) const { return (m_screenWidth - width) * 0.5f; }
    float GetCentreY(float height) const { return (m_screenHeight - height) * 0.5f; }

    // The entry's input forgotten (it goes) by a system that may be gone
    // already (a group can outlive the system it was made for).
    static void ForgetEntryOf(MeSystem* system, const LoEntry* entry);

    // The editor's grid and clipboard.
    MeEditState& GetEditState() { return m_edit; }
    // Edit menus open on a release of ME_KEY_MENU only while editing is on;
    // a system starts with the process's default, off unless switched on.
    void SetEditing(bool on) { m_editing = on ? 1 : 0; }
    bool IsEditing() const { return m_editing != 0; }
    static void SetEditingDefault(bool on) { s_editingDefault = on; }
    static bool GetEditingDefault() { return s_editingDefault; }
    FxPaint* GetPainter() const;
    GrObjectRef* GetMarkerGraphicRef() { return &m_marker; }

    void SetObserver(MeObserver* observer) { m_observer = observer; }
    MeObserver* GetObserver() const { return m_observer; }

private:
    // The roots come first: the input part keeps references to them.
    LoEntry m_activeEntry;
    LoEntry m_firstEntry;
    MeObjects m_objects;
    MeInput m_input;
    GrObjectRef m_cursor;
    MeEditState m_edit;
    static inline bool s_editingDefault = false;
    uint8_t m_editing = s_editingDefault ? 1 : 0;
    uint8_t m_quitting = 0;
    float m_quitCountdown = 0.0f;
    float m_screenWidth;
    float m_screenHeight;
    FxObjectRef m_painter;
    GrObjectRef m_marker;
    MeObserver* m_observer = nullptr;
    static inline MeDrawDevice s_noDevice;
    MeDrawDevice* m_device = &s_noDevice;
    // Messages about files already given: a file may be read again.
    std::vector<std::string> m_told;
    // The file of the widget drawing (DrawingFrom), or null.
    const std::string* m_drawingFrom = nullptr;
};

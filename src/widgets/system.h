// The owner and driver of one screen of widgets: the screen size, the named
// variables through which widgets show and change the game's data, the named
// functions that actions call, the loaded controls and groups, the fonts;
// the pointer, the hovered and the focused control with their fades, and the
// quit countdown. It turns the game's input calls into widget events and
// updates and draws its controls once per frame. Each menu screen fills the
// virtual operations with the game's files, and supplies the drawing device
// the system draws through (the base draws nothing and opens no file).
#pragma once
#include "foundation/streams.h"
#include "widgets/control.h"
#include "widgets/data_object.h"
#include "widgets/edit_state.h"
#include "widgets/ref_list.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class InStream;
class OutStream;

// A rectangle for DrawRect: position and size in screen pixels, a colour
// and the drawing flags of the screen's renderer glue.
struct MeRectRecord {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t flags = 0;
};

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

// A file written whole or not at all: the writes are kept in memory, and
// Commit writes them to a temporary file in one call and puts it in place;
// deleted uncommitted, it leaves the old file as it was.
class MeAtomicFile : public OutStream {
public:
    explicit MeAtomicFile(const char* path);
    ~MeAtomicFile() override;
    bool IsOpen() const { return m_open; }
    uint32_t PutByte(uint8_t byte) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override {}
    // False when a write failed or the file could not be put in place.
    bool Commit();

private:
    struct Impl;
    Impl* m_impl;
    bool m_open = false;
    bool m_failed = false;
};

// What a system draws through: rectangles, texts, pictures, the pointer's
// placement and text measures, supplied by the screen (MenuScreen over the
// renderer; the tests' screens record the calls). The names differ from the
// system's own calls, which forward here, so that a screen may be both. This
// base is the device of a system without one: it draws nothing, answers
// true and measures nothing.
class MeDrawDevice {
public:
    virtual ~MeDrawDevice() = default;
    virtual bool DeviceDrawRect(const MeRectRecord*) { return true; }
    virtual bool DeviceDrawText(const char*, const char*, const MeRectRecord*, uint32_t) { return true; }
    virtual bool DeviceLoadPicture(const char*, uint32_t*) { return true; }
    virtual bool DeviceUploadPicture(const char*, uint32_t, uint32_t, const void*, uint32_t) { return true; }
    virtual bool DeviceFreePicture(uint32_t) { return true; }
    virtual bool DeviceDrawPicture(const char*, const MeRectRecord*) { return true; }
    virtual bool DeviceSetPointerPosition(float, float, float*, float*) { return true; }
    virtual float DeviceMeasureText(const char*, const char*, float, float, uint32_t, float*, float*, uint32_t*)
    {
        return 0.0f;
    }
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
    // Streams for the widget files ("name.kind"); null when the file cannot
    // be opened. The caller deletes the stream.
    virtual OutStream* OpenWrite(const char* name);
    virtual InStream* OpenRead(const char* name);
    // The copy the game came with of a file OpenRead answered with one put
    // in its place (a loose file before the package's); null when there is
    // none. Read when the first copy is damaged.
    virtual InStream* OpenReadOriginal(const char* name);
    // Drawing, through the screen's device (null: the base, none).
    void SetDrawDevice(MeDrawDevice* device) { m_device = device ? device : &s_noDevice; }
    MeDrawDevice* GetDrawDevice() const { return m_device; }
    bool DrawRect(const MeRectRecord* rect) { return m_device->DeviceDrawRect(rect); }
    bool DrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t flags)
    {
        return m_device->DeviceDrawText(text, font, rect, flags);
    }
    bool LoadPicture(const char* name, uint32_t* handle) { return m_device->DeviceLoadPicture(name, handle); }
    // Makes or refreshes the picture of that name from 5-6-5 pixels whose
    // rows lie the next power of two at or above width, times 2 bytes, apart.
    bool UploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels, uint32_t flags)
    {
        return m_device->DeviceUploadPicture(name, width, height, pixels, flags);
    }
    bool FreePicture(uint32_t handle) { return m_device->DeviceFreePicture(handle); }
    bool DrawPicture(const char* picture, const MeRectRecord* rect)
    {
        return m_device->DeviceDrawPicture(picture, rect);
    }
    // May correct the position it is given.
    bool SetPointerPosition(float x, float y, float* outX, float* outY)
    {
        return m_device->DeviceSetPointerPosition(x, y, outX, outY);
    }
    // The text's size in the font: width and height out, and the number of
    // lines when it wraps at maxWidth.
    float MeasureText(const char* text, const char* font, float scale, float maxWidth, uint32_t flags, float* width,
                      float* height, uint32_t* lines)
    {
        return m_device->DeviceMeasureText(text, font, scale, maxWidth, flags, width, height, lines);
    }
    // A named cue of the screen ("ButtonDown" when a button is pressed);
    // the framework's own does nothing.
    virtual bool Cue(const char* name);

    // The system's entries of every edit menu ("System\\..."); the last
    // entry added.
    MeMenuItem* BuildEditMenu(MePopupMenu* menu);
    GrObjectRef* GetCursorRef() { return &m_cursor; }

    // Variables over the caller's storage, which must outlive the system.
    DaObjectRef AddVariableUB(const char* name, uint8_t* storage);
    DaObjectRef AddVariableSW(const char* name, int16_t* storage);
    DaObjectRef AddVariableFloat(const char* name, float* storage);
    DaObjectRef AddVariableINT(const char* name, int32_t* storage);
    DaObjectRef AddVariableUL(const char* name, uint32_t* storage);
    // A text over the caller's buffer (room for size + 1 bytes), or over a
    // copy of its text of the variable's own when size is -1.
    DaObjectRef AddVariableString(const char* name, char* buffer, int32_t size);
    DaObjectRef AddVariable(DaObjectRef variable);
    // The first variable of that name; null for a null name or none.
    DaObjectRef FindVariable(const char* name);
    uint32_t GetVariableCount() const { return m_variables.Count(); }
    DaObjectRef GetVariable(uint32_t index) const;

    ObjectRef AddFunction(ObjectRef function);
    // The first function of that name (a MeFunction held by reference).
    ObjectRef FindFunction(const char* name);
    uint32_t GetFunctionCount() const { return m_functions.Count(); }
    // Null beyond the list.
    ObjectRef GetFunction(uint32_t index) const
    {
        return index < m_functions.Count() ? m_functions[index] : ObjectRef();
    }

    // The framework's message dialog, for every load and save failure.
    void ShowMessage(const char* text, const char* argument);
    // " in FILE" while a widget file is read (what its records name is
    // reported with it), else empty.
    std::string ReadingFileNote() const { return m_readingFile.empty() ? std::string() : " in " + m_readingFile; }

    // Fonts: the stored name equal to name (copied in when new); FindFont
    // answers "system" for a null or unknown name.
    const char* AddFont(const char* name);
    const char* FindFont(const char* name) const;
    uint32_t GetFontCount() const { return uint32_t(m_fonts.size()); }
    // Null beyond the list.
    const char* GetFontAt(uint32_t index) const { return index < m_fonts.size() ? m_fonts[index] : nullptr; }

    // The loaded controls and groups, each list in order of name.
    bool AddControl(LoControlRef control);
    bool AddGroup(LoGroupRef group);
    LoControlRef GetControl(uint32_t index) const;
    LoGroupRef GetGroup(uint32_t index) const;
    uint32_t GetControlCount() const { return m_controls.Count(); }
    uint32_t GetGroupCount() const { return m_groups.Count(); }
    // Takes a control out of the list (a load that failed half way).
    void RemoveControl(LoControl* control);
    // The header of a control file (its class and name), its body left for
    // FindControl; a control of that name already loaded is returned.
    LoControlRef LoadControl(const char* name);
    LoGroupRef LoadGroup(const char* name);
    // The control and everything it names, loaded whole; the first becomes
    // the first control.
    LoControlRef FindControl(const char* name);
    LoGroupRef FindGroup(const char* name);
    // An already loaded control or group of that name, or none; never loads.
    LoControlRef GetLoadedControl(const char* name);
    LoGroupRef GetLoadedGroup(const char* name);
    // Every loaded control, then every group, into its own file.
    // False when one could not be saved (each failure reported).
    bool SaveAll();
    // "name.kind" through OpenRead/OpenWrite; names other than plain file
    // names are not opened.
    InStream* OpenReadNamed(const char* name, const char* kind);
    // Writes save's bytes to "name.kind" only when save answered true; the
    // file is replaced whole or not at all.
    bool SaveNamed(const char* name, const char* kind, const std::function<bool(OutStream*)>& save);
    static bool IsPlainFileName(const char* name);

    void SetFirstControl(LoControl* control);
    LoControl* GetFirstControl() const;
    LoEntry* GetFirstEntry() { return &m_firstEntry; }
    MeFrame* GetActiveFrame() const;
    LoEntry* GetActiveEntry() { return &m_activeEntry; }
    LoGroup* GetActiveGroup() const;
    // "default" and the smallest number no loaded control or group names.
    const char* MakeDefaultName();

    // False ends the screen.
    bool Update(float dt);
    bool Draw();

    // Input.
    void MovePointer(float x, float y);
    // Where the pointer rests when a screen starts: no move of the player's
    // (PointerMoved stays as it was), so the keys still begin at the first
    // control.
    void PlacePointer(float x, float y);
    void SetPointerVisible(bool visible) { m_pointerVisible = visible ? 1 : 0; }
    bool IsPointerVisible() const { return m_pointerVisible != 0; }
    void PointerPress(uint32_t button);
    void PointerRelease();
    // The keys: 4 to 7 the directions (moving the hover when the hovered
    // control does not consume them), 2, 3, 8, 9, 13 and 14 the others.
    // With nothing to move from (no control hovered, or one that is gone or
    // cannot take the focus) a direction hovers the first control
    // (FocusFirst). Code 2 is Escape: one step back (Back), except that it
    // ends the typing of a text being edited.
    void PressKey(uint16_t code);
    void ReleaseKey(uint16_t code);
    void Press2() { PressKey(2); }
    void Release2() { ReleaseKey(2); }
    void Press3() { PressKey(3); }
    void Release3() { ReleaseKey(3); }
    void Press4() { PressKey(4); }
    void Release4() { ReleaseKey(4); }
    void Press5() { PressKey(5); }
    void Release5() { ReleaseKey(5); }
    void Press6() { PressKey(6); }
    void Release6() { ReleaseKey(6); }
    void Press7() { PressKey(7); }
    void Release7() { ReleaseKey(7); }
    void Press8() { PressKey(8); }
    void Release8() { ReleaseKey(8); }
    void Press9() { PressKey(9); }
    void Release9() { ReleaseKey(9); }
    void Press13() { PressKey(13); }
    void Release13() { ReleaseKey(13); }
    void Press14() { PressKey(14); }
    void Release14() { ReleaseKey(14); }
    void CharPress(uint16_t character);
    void CharRelease(uint16_t character);
    // The first delay counts; the screen ends when it has run out.
    void Quit(float delay);
    void SetActive(bool active);
    void SetInactive(bool inactive) { SetActive(!inactive); }
    void ShowPointer() { m_pointerShown = 1; }
    void HidePointer() { m_pointerShown = 0; }
    void SetFocus(LoEntry* entry) { m_focused = entry; }
    void SetScreenSize(float width, float height);

    // Geometry: the entry's origin on the screen; the entry under a point.
    bool GetControlOrigin(const LoEntry* entry, float* x, float* y);
    LoEntry* GetControlAt(float x, float y);
    void RefreshHover();
    // Remember: the old hovered control fades out.
    void SetHover(LoEntry* entry, bool remember);
    // The nearest control within 45 degrees of the direction, else the
    // nearest anywhere on that side, as seen from the hovered control (from
    // the pointer when none is hovered). False when there is none.
    bool Navigate(float angle);
    // Hovers the first control that can take the focus, in reading order (top
    // to bottom, then left to right), with the pointer on its centre: in the
    // active frame when something there can take it (an open dialog), else
    // on the screen. False when there is none.
    bool FocusFirst();
    // Hovers the first control in reading order that lies wholly below the
    // hovered one (a dialog's OK below its text field). False when none.
    bool FocusBelow();
    // Hovers the entry as the keys do: the pointer on its centre, the old
    // hovered control told pointer out and the entry pointer in. False when
    // the entry is not shown.
    bool HoverWithKeys(LoEntry* entry);
    // Whether the hovered control is one the keys can go on from: shown,
    // enabled and able to take the focus.
    bool HoverIsKeyTarget();
    // One step back, as Escape asks: an open dialog gets its Cancel, an open
    // popup menu closes, else the deepest shown frame with a page behind it
    // goes back to that page, else the screen's BackAtTop. False when
    // nothing happened.
    bool Back();
    // A step back with nothing left to close or go back to; false: none.
    virtual bool BackAtTop() { return false; }
    // Sends an event to the entry's control at the pointer, made local;
    // dropped when the entry's origin cannot be found.
    bool Send(LoEntry* entry, MeEvent event, uint32_t extra);
    // Takes the entry out of hover, focus, capture and fading (it goes).
    void ForgetEntry(const LoEntry* entry);
    // The same for a system that may be gone already (a group can outlive
    // the system it was made for).
    static void ForgetEntryOf(MeSystem* system, const LoEntry* entry);

    LoEntry* GetHovered() const { return m_hovered; }
    LoEntry* GetFocused() const { return m_focused; }
    float GetHoverFade() const { return m_hoverFade; }
    // The fading-out value of an entry; false when it is not fading.
    bool GetFadingValue(const LoEntry* entry, float* value) const;
    uint32_t GetFadingCount() const { return uint32_t(m_fading.size()); }
    bool IsCaptured() const { return m_capture != 0; }
    void SetCapture(bool on) { m_capture = on ? 1 : 0; }
    float GetPointerX() const { return m_pointerX; }
    float GetPointerY() const { return m_pointerY; }
    bool PointerMoved() const { return m_pointerMoved != 0; }
    void SetPointerVelocity(float x, float y)
    {
        m_velocityX = x;
        m_velocityY = y;
    }
    void SetFocusTimes(float in, float out)
    {
        m_focusIn = in;
        m_focusOut = out;
    }
    // The editor's grid and clipboard.
    MeEditState& GetEditState() { return m_edit; }
    bool IsActive() const { return m_active != 0; }
    // Edit menus open on a release of code 3 only while editing is on; a
    // system starts with the process's default, off unless switched on.
    void SetEditing(bool on) { m_editing = on ? 1 : 0; }
    bool IsEditing() const { return m_editing != 0; }
    static void SetEditingDefault(bool on) { s_editingDefault = on; }
    static bool GetEditingDefault() { return s_editingDefault; }
    bool IsQuitting() const { return m_quitting != 0; }
    FxPaint* GetPainter() const;
    GrObjectRef* GetMarkerGraphicRef() { return &m_marker; }

    void SetObserver(MeObserver* observer) { m_observer = observer; }
    MeObserver* GetObserver() const { return m_observer; }

    float GetScreenWidth() const { return m_screenWidth; }
    float GetScreenHeight() const { return m_screenHeight; }
    float GetCentreX(float width) const { return (m_screenWidth - width) * 0.5f; }
    float GetCentreY(float height) const { return (m_screenHeight - height) * 0.5f; }

private:
    DaObjectRef append(DaObject* variable);
    void loadBodies(size_t from);
    enum class FileRead { Missing, Damaged, Read };
    // Reads "name.kind" with read; a copy that does not read is named in
    // the log with where it failed, and the original copy is read instead.
    FileRead readNamed(const char* name, const char* kind, const std::function<bool(InStream*)>& read);
    // Reads the original copy (and deletes the stream); a failure is logged.
    bool readOriginal(const std::string& file, InStream* original, const std::function<bool(InStream*)>& read);
    void showMissing(const char* text, const char* name);
    void raisePressed();

    struct Fading {
        LoEntry* entry;
        float value;
    };

    MeRefList<DaObjectRef> m_variables;
    MeRefList<ObjectRef> m_functions;
    MeRefList<LoControlRef> m_controls;
    MeRefList<LoGroupRef> m_groups;
    std::vector<char*> m_fonts;
    // Controls whose header LoadControl read and whose body is still to come.
    std::vector<LoControlRef> m_pendingBodies;
    // The widget file being read, which the messages of its records name.
    std::string m_readingFile;
    // Files found damaged, read from the original copy since, unreported.
    std::vector<std::string> m_damagedFiles;
    // Messages about files already given, and the files that named a
    // control or group that is not there.
    std::vector<std::string> m_told;
    std::vector<std::string> m_namesMissing;
    LoEntry m_activeEntry;
    LoEntry m_firstEntry;
    LoEntry* m_focused = nullptr;
    LoEntry* m_hovered = nullptr;
    float m_hoverFade = 0.0f;
    uint8_t m_capture = 0;
    std::vector<Fading> m_fading;
    float m_focusIn = 0.05f;
    float m_focusOut = 0.5f;
    GrObjectRef m_cursor;
    float m_pointerX;
    float m_pointerY;
    uint8_t m_pointerVisible = 1;
    uint8_t m_pointerShown = 1;
    uint8_t m_pointerMoved = 0;
    // Set by a key, cleared by a pointer move: while the keys lead, a hover
    // that is lost (its page went, a dialog opened or closed) goes to the
    // first control again at the next update.
    uint8_t m_keysLead = 0;
    float m_velocityX = 0.0f;
    float m_velocityY = 0.0f;
    MeEditState m_edit;
    uint8_t m_active = 1;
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
};

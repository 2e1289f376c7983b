// The editor's popup menus: entries built from backslash paths into nested
// submenus, the menu control that lays them out, draws them and runs the one
// released over, the window that shows the menu of an edited control, and
// the mover and sizer that "Move" and "Size" put on the screen.
#pragma once
#include "widgets/control.h"
#include "widgets/data_object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : uint32_t {
    ME_MENU_ROW = 10,       // units a row is high at least (as high as a line of the system font)
    ME_MENU_MIN_WIDTH = 50, // a level is never narrower
    ME_MENU_PART_SIZE = 63, // characters of a path part that count
};

// One entry of a menu level; its submenu hangs under first child.
class MeMenuItem {
public:
    explicit MeMenuItem(const char* text);
    MeMenuItem(const MeMenuItem&) = delete;
    MeMenuItem& operator=(const MeMenuItem&) = delete;
    // Frees the text only: chains are taken apart by DestroyChain.
    virtual ~MeMenuItem();

    static void* operator new(size_t size) noexcept { return me_Alloc(size); }
    static void operator delete(void* block) { me_Free(block); }

    // A plain entry answers false (it only opens its submenu); a command
    // runs and answers true.
    virtual bool Run();
    virtual const char* GetText() const { return m_text; }

    // At the end of the chain (the first entry of an empty one); returns
    // the entry.
    static MeMenuItem* Append(MeMenuItem** chain, MeMenuItem* entry);
    static void SetFirstChild(MeMenuItem* entry, MeMenuItem* child) { entry->firstChild = child; }
    static uint32_t Count(const MeMenuItem* chain);
    // Exact and case-sensitive; entries without text never match.
    static MeMenuItem* FindByText(MeMenuItem* chain, const char* text);
    // Into the level the path names below the chain, made as needed (each
    // part cut to ME_MENU_PART_SIZE characters); a null path is the chain's
    // own level.
    static MeMenuItem* AddPath(MeMenuItem** chain, const char* path, MeMenuItem* entry);
    // The entry at a backslash path, null when there is none.
    static MeMenuItem* FindPath(MeMenuItem* chain, const char* path);
    // The whole tree, without recursing along it.
    static void DestroyChain(MeMenuItem* chain);

    MeMenuItem* next = nullptr;
    MeMenuItem* firstChild = nullptr;
    uint8_t open = 0;

private:
    char* m_text;
};

// A command: keeps its target alive while the menu lives (null for targets
// that are no widget object, such as the system) and runs the handler.
class MeMenuCommand : public MeMenuItem {
public:
    MeMenuCommand(const char* text, ObjectRef target, std::function<void()> handler);
    bool Run() override;

private:
    ObjectRef m_target;
    std::function<void()> m_handler;
};

// A new command entry (null when memory runs out).
MeMenuItem* me_MenuCommand(const char* text, ObjectRef target, std::function<void()> handler);
// A new plain entry, the head of a submenu.
MeMenuItem* me_MenuSubmenu(const char* text);

class MePopupMenu : public LoControl {
public:
    explicit MePopupMenu(MeSystem* system);
    ~MePopupMenu() override;

    // Not registered: reports LoControl's class.
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    void OnPointerIn(LoEntry* entry) override;
    void OnPointerOut(LoEntry* entry) override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnMenuPress(LoEntry* entry, MePoint point, uint32_t data) override;
    void OnMenuRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;

    MeMenuItem* AddItem(const char* path, MeMenuItem* entry);
    MeMenuItem* GetItems() const { return m_items; }
    MeMenuItem* GetPressed() const { return m_pressed; }
    // Runs the entry at the path as a release over it would: a command
    // closes the menu, a submenu stays open. False when there is none.
    bool RunPath(const char* path);

    // A laid-out level: its place on the screen, in the menu's own
    // coordinates plus its placement.
    struct Level {
        MeMenuItem* chain = nullptr;
        float x = 0.0f, y = 0.0f, width = 0.0f;
        uint32_t rows = 0;
    };
    // The top level and each open submenu below it, from the placement.
    uint32_t Layout(float originX, float originY, Level* levels, uint32_t capacity);
    // The entry under the screen point among the open levels (deepest
    // first); a hit leaves open only the path down to it.
    MeMenuItem* EntryAt(float x, float y);
    // Units a row is high: a line of the system font, at least ME_MENU_ROW,
    // so that rows neither cross nor leave the menu's background.
    float RowHeight();
    // The boxes the menu covers on the screen as it stands (each level with
    // its border; the edit menu's label too), opaque: what lies under them
    // is hidden. Empty when the menu is not placed.
    virtual std::vector<MeClipRect> CoveredBoxes();
    // The texts it draws there: the entries of the levels shown (and the
    // edit menu's label).
    virtual std::vector<std::string> ShownTexts();

protected:
    // The menu's placement on the screen, false when it is not placed.
    bool origin(float* x, float* y);
    // Layout at the placement: 0 levels when the menu is not placed.
    uint32_t shownLevels(Level* levels, uint32_t capacity);
    void runPressed();

    MeMenuItem* m_items = nullptr;
    MeMenuItem* m_pressed = nullptr;
};

class MePopupWindow : public MePopupMenu {
public:
    // Placed on top in the active frame, hovered with notification.
    MePopupWindow(MeSystem* system, float x, float y);
};

class MeEditMenuWindow : public MePopupWindow {
public:
    MeEditMenuWindow(MeSystem* system, float x, float y, LoControl* edited);
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    LoControl* GetEdited() const { return m_edited.Get(); }
    std::vector<MeClipRect> CoveredBoxes() override;
    std::vector<std::string> ShownTexts() override;
    // The box of the edited control's name and class, heading the menu:
    // over its top level where there is room, else under it. False when
    // the control has no name (no label is drawn) or the menu is not placed.
    bool LabelBox(MeClipRect* box);

private:
    LoControlRef m_edited;
};

// Drags (the mover) or resizes (the sizer) an edited control; its texts
// show the two values it changes.
class MeMover : public LoControl {
public:
    MeMover(MeSystem* system, LoControl* edited, bool sizer);
    // It opens at the pointer, often over a list or another focusable
    // control, which would otherwise take the hit and the press.
    bool CanFocus() override { return true; }
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    void OnPointerIn(LoEntry* entry) override;
    void OnPointerOut(LoEntry* entry) override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;
    void OnMenuRelease(LoEntry* entry, MePoint point) override;

    DaObject* GetValue(uint32_t index) const { return (index ? m_second : m_first).Get(); }
    // The box of the readout of the two values (opaque, as the edit menu's
    // label): beside the mover. False when the mover is not placed.
    bool ReadoutBox(MeClipRect* box);

private:
    void refreshValues(const LoEntry* edited);
    MeClipRect readoutAt(float x, float y);

    LoControlRef m_edited;
    float m_grabX = 0.0f;
    float m_grabY = 0.0f;
    DaObjectRef m_first;
    DaObjectRef m_second;
    bool m_sizer;
};

class MeSizer : public MeMover {
public:
    MeSizer(MeSystem* system, LoControl* edited) : MeMover(system, edited, true) {}
};

// "Remove this" of the editor's lists: the link that points at the object
// (found again at use, the list may have changed) takes the object's own
// next, and the object lets go of what it holds.
template <class T, class Next>
void me_RemoveFromList(MeTypedRef<T>* head, T* object, Next next)
{
    for (MeTypedRef<T>* link = head; link && link->Get(); link = next(link->Get()))
        if (link->Get() == object) {
            MeTypedRef<T> removed(*link);
            MeTypedRef<T> after(*next(object));
            next(object)->Clear();
            *link = std::move(after);
            removed->ReleaseReferences();
            return;
        }
}

// The placement entry of a control anywhere in the screen's tree (the root,
// the active frame's group, the frames' groups), null when it is not placed.
LoEntry* me_FindEntry(MeSystem* system, const LoControl* control);
// A grid step that loops and divisions can use: below 1 (or NaN) counts as 1.
float me_GridStep(float step);

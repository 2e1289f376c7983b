// The editor's menus of every family: the binding menu of a variable, the
// list menu of graphicals, the chain menu of effects, a control's own menu
// with its commands, a frame's, and the system's entries that end them all.
#include "foundation/streams.h"
#include "widgets/action.h"
#include "widgets/data_expression.h"
#include "widgets/data_numeric.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// "GrPicture" shows as "Picture".
const char* shortClassName(const MeObject* object)
{
    const MeClass* descriptor = object ? object->GetClass() : nullptr;
    const char* name = descriptor ? descriptor->GetName() : "";
    // A name of one letter is returned whole, as skipping two would step past its terminator. A
    // null object, or one without a descriptor, gives an empty title.
    return name[0] && name[1] ? name + 2 : name;
}

MeMenuItem* editMenusAddTo(MeMenuItem* menu, const char* path, MeMenuItem* entry)
{
    return menu ? MeMenuItem::AddPath(&menu->firstChild, path, entry) : entry;
}

// A time the system keeps in seconds, edited in milliseconds as the
// dialogs' titles say.
class DaMilliseconds : public DaFloat {
public:
    // Keeps the pointer, not a copy of the time, so the float must outlive this variable. A time
    // of 0.25 seconds reads as 250, and SetFloat(250) stores 0.25.
    DaMilliseconds(MeSystem* system, float* seconds) : DaFloat(system), m_seconds(seconds)
    {
        m_own = *seconds * 1000.0f;
    }
    void SetFloat(float value) override
    {
        DaFloat::SetFloat(value);
        *m_seconds = value / 1000.0f;
    }
    float GetFloat() override { return *m_seconds * 1000.0f; }
    const char* GetText() override
    {
        // Refreshed at each call, since the time may have changed elsewhere and DaFloat knows
        // nothing of m_seconds.
        m_own = *m_seconds * 1000.0f;
        return DaFloat::GetText();
    }

private:
    float* m_seconds;
};

} // namespace

// ---------------------------------------------------------------- variables

void DaObject::BuildValueMenu(MeSystem*, MeMenuItem*) {}

// Each operand gets a full binding menu, which calls BuildValueMenu on the variable bound there.
// An expression used as an operand therefore shows its own operands one level deeper.
void DaBooleanExpression::BuildValueMenu(MeSystem* system, MeMenuItem* menu)
{
    editMenusAddTo(menu, nullptr, DaObject::BuildEditMenu(system, &m_variable1, "Variable 1", ObjectRef(this)));
    editMenusAddTo(menu, nullptr, DaObject::BuildEditMenu(system, &m_variable2, "Variable 2", ObjectRef(this)));
    // The lambda copies op, so each entry keeps its own operator number after the loop has moved
    // on.
    for (uint32_t op = 0; op < DAEXPR_OPERATOR_COUNT; ++op)
        editMenusAddTo(menu, "Operator",
              me_MenuCommand(daexpr_OperatorNames[op], ObjectRef(this), [this, op] { m_operator = op; }));
}

// Works on the address of the binding rather than on the variable, because "Browse", "Create" and
// "None" change what is bound. "Edit" appears when something is bound while the menu is built; the
// entries under "New" are there in either case. A null reference gives just the empty submenu.
MeMenuItem* DaObject::BuildEditMenu(MeSystem* system, DaObjectRef* reference, const char* title, ObjectRef owner)
{
    MeMenuItem* menu = me_MenuSubmenu(title);
    if (!menu || !reference)
        return menu;
    if (DaObject* variable = reference->Get()) {
        MeMenuItem* edit = editMenusAddTo(menu, nullptr, me_MenuSubmenu("Edit"));
        const std::string name = variable->GetName() ? variable->GetName() : "";
        const std::string dialog = name.empty() ? "Edit value of unknown name" : "Edit value of " + name;
        // The title is fixed while the menu is built, but the variable is looked up when the
        // command runs: the binding may have been emptied by then, and in that case nothing opens.
        editMenusAddTo(edit, nullptr, me_MenuCommand("Value", ObjectRef(variable), [system, reference, dialog] {
                  if (reference->Get())
                      me_EdTextDialog(system, *reference, dialog.c_str());
              }));
        if (edit)
            variable->BuildValueMenu(system, edit);
    }
    // The reference points into an object, so the lambda carries its own copy of owner and hands
    // it on to the dialog, which goes on using the reference after the command has returned.
    editMenusAddTo(menu, "New", me_MenuCommand("Browse", owner, [system, reference, owner] {
              me_EdVariableDialog(system, reference, owner);
          }));
    editMenusAddTo(menu, "New", me_MenuCommand("Create", owner, [system, reference, owner] {
              me_EdNewVariableDialog(system, reference, owner);
          }));
    editMenusAddTo(menu, "New", me_MenuCommand("None", ObjectRef(), [reference] { ObjectRef::ReleaseData(reference); }));
    return menu;
}

// ---------------------------------------------------------------- graphicals and effects

void GrObject::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    editMenusAddTo(menu, nullptr, FxObject::BuildEffectMenu(system, &m_effects, "Effect", ObjectRef(this)));
}

// Walks the list along m_child and gives each graphical a submenu with its removal and its own
// entries. "Add new" stands outside the loop, so an empty list still offers it.
MeMenuItem* GrObject::BuildListMenu(MeSystem* system, GrObjectRef* list, const char* title, ObjectRef owner)
{
    MeMenuItem* menu = me_MenuSubmenu(title);
    if (!menu || !list)
        return menu;
    editMenusAddTo(menu, nullptr,
          me_MenuCommand("Add new", owner, [system, list, owner] { me_EdNewGraphicalDialog(system, list, owner); }));
    for (GrObject* graphical = list->Get(); graphical; graphical = graphical->m_child.Get()) {
        MeMenuItem* sub = editMenusAddTo(menu, nullptr, me_MenuSubmenu(shortClassName(graphical)));
        // The accessor tells me_RemoveFromList how to step from one graphical to the next; the
        // effect menu uses the same function with GetNextRef.
        editMenusAddTo(sub, nullptr, me_MenuCommand("Remove this", ObjectRef(graphical), [list, graphical] {
                  me_RemoveFromList(list, graphical, [](GrObject* g) { return g->GetChildRef(); });
              }));
        if (sub)
            graphical->BuildEditMenu(system, sub);
    }
    return menu;
}

void FxObject::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    editMenusAddTo(menu, nullptr, me_MenuCommand("Paint events", ObjectRef(this), [this, system] {
              me_EdPaintModesDialog(system, ObjectRef(this));
          }));
}

MeMenuItem* FxObject::BuildEffectMenu(MeSystem* system, FxObjectRef* chain, const char* title, ObjectRef owner)
{
    MeMenuItem* menu = me_MenuSubmenu(title);
    if (!menu || !chain)
        return menu;
    // The system's painter can itself stand in an effect chain. The walk stops there, so the
    // shared object is not offered for editing or removal from one control's menu. Without a
    // system, shared is null and the walk runs to the end of the chain.
    FxObject* shared = system ? system->GetPainter() : nullptr;
    for (FxObject* effect = chain->Get(); effect && effect != shared; effect = effect->m_next.Get()) {
        MeMenuItem* sub = editMenusAddTo(menu, nullptr, me_MenuSubmenu(shortClassName(effect)));
        editMenusAddTo(sub, nullptr, me_MenuCommand("Remove this", ObjectRef(effect), [chain, effect] {
                  me_RemoveFromList(chain, effect, [](FxObject* e) { return e->GetNextRef(); });
              }));
        if (sub)
            effect->BuildEditMenu(system, sub);
    }
    editMenusAddTo(menu, nullptr,
          me_MenuCommand("Add new", owner, [system, chain, owner] { me_EdNewEffectDialog(system, chain, owner); }));
    return menu;
}

// ---------------------------------------------------------------- controls

bool LoControl::LoadActions(InStream* stream, AcObjectRef* list)
{
    return AcObject::LoadActionList(stream, list, m_system);
}

bool LoControl::SaveActions(OutStream* stream, AcObjectRef* list) { return AcObject::SaveActionList(stream, list); }

void LoControl::DrawText(const char* text, MePoint position, const MeClipRect& clip, float grey)
{
    // The text is dropped when its starting point lies outside the clip; one that starts left of
    // the clip is not drawn in part. Starting exactly on the right or bottom edge counts as
    // outside.
    if (!m_system || !text || position.x < clip.x || position.y < clip.y || position.x >= clip.x + clip.width ||
        position.y >= clip.y + clip.height)
        return;
    MeRectRecord rect;
    rect.left = position.x;
    rect.top = position.y;
    // What remains of the clip from the starting point on: with the clip at x 10, 100 wide, and
    // the text at x 30, the rectangle is 80 wide.
    rect.width = clip.x + clip.width - position.x;
    rect.height = clip.y + clip.height - position.y;
    rect.colour[0] = rect.colour[1] = rect.colour[2] = grey;
    rect.colour[3] = 1.0f;
    m_system->Device().DeviceDrawText(text, m_system->Objects().FindFont("system"), &rect, 0);
}

float LoControl::MeasureSystemText(MeSystem* system, const char* text, float* height)
{
    float width = 0.0f, high = 0.0f;
    uint32_t lines = 0;
    if (system && text)
        system->Device().DeviceMeasureText(text, system->Objects().FindFont("system"), 1.0f, -1.0f, 1, &width, &high,
                                           &lines);
    // Written even when nothing was measured: without a system or a text, both width and height
    // are 0.
    if (height)
        *height = high;
    return width;
}

float LoControl::SystemLineHeight(MeSystem* system, float least)
{
    float height = 0.0f;
    // The sample has a capital and a letter that reaches below the line, so the height covers
    // both. The result is rounded up: a measured 13.2 with a least of 12 gives 14.
    MeasureSystemText(system, "Ag", &height);
    return std::ceil(std::fmax(least, height));
}

// Shortens from the end until the rest and the two dots fit. If letters and dots are 10 wide,
// "Settings" in a width of 45 becomes "Se..", 40 wide, as a third letter would need 50. When no
// letter fits, the dots are returned alone, whatever their width.
std::string LoControl::FitText(const char* text, float width)
{
    static const char kCut[] = "..";
    std::string fitted = text ? text : "";
    // The measure runs a unit past the last letter's ink.
    if (MeasureText(fitted.c_str()) <= width + 1.0f)
        return fitted;
    while (!fitted.empty()) {
        fitted.pop_back();
        if (MeasureText((fitted + kCut).c_str()) <= width + 1.0f)
            break;
    }
    return fitted + kCut;
}

std::string LoControl::FitTextMiddle(const char* text, float width)
{
    static const char kCut[] = "..";
    const std::string whole = text ? text : "";
    if (MeasureText(whole.c_str()) <= width + 1.0f)
        return whole;
    // As many letters as fit, the beginning taking the odd one.
    for (size_t kept = whole.size(); kept-- > 0;) {
        // With 5 letters kept of "abcdefgh", head is 3 and tail 2, giving "abc..gh". The loop
        // tests kept before lowering it, so the unsigned count does not wrap inside the body, and
        // its last round tries the dots alone.
        const size_t head = (kept + 1) / 2, tail = kept / 2;
        const std::string fitted = whole.substr(0, head) + kCut + whole.substr(whole.size() - tail);
        if (MeasureText(fitted.c_str()) <= width + 1.0f)
            return fitted;
    }
    return kCut;
}

void LoControl::OnMenuRelease(LoEntry* entry, MePoint)
{
    // Players never reach the editor: only a screen being edited opens it.
    if (!m_system || !m_system->IsEditing())
        return;
    auto* window =
        new MeEditMenuWindow(m_system, m_system->Input().GetPointerX(), m_system->Input().GetPointerY(), this);
    // The active frame's group keeps the window; without one it goes here.
    LoControlRef hold(window);
    if (!window)
        return;
    float x = 0.0f, y = 0.0f;
    // The coordinates are not used afterwards; what counts is whether the entry's origin was
    // found, as this decides if "Move" and "Size" are offered.
    const bool editable = m_system->Input().GetControlOrigin(entry, &x, &y);
    BuildEditMenu(entry, window, editable);
}

void LoControl::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    if (!m_system || !menu)
        return;
    m_system->BuildEditMenu(menu);
    // A frame that is the first control gets no copy, name or move entries; MeFrame::BuildEditMenu
    // adds its one entry after this returns. A first control of another class goes on and gets the
    // rest.
    if (m_system->GetFirstControl() == this && dynamic_cast<MeFrame*>(this))
        return;
    const ObjectRef self(this);
    menu->AddItem("Edit", me_MenuCommand("Copy", self, [this] { Copy(); }));
    // Taken while the menu is built: by the time "Paste" is chosen, the pointer has moved onto the
    // menu, away from the place that was clicked.
    const float pasteX = m_system->Input().GetPointerX(), pasteY = m_system->Input().GetPointerY();
    menu->AddItem("Edit", me_MenuCommand("Paste", self, [this, pasteX, pasteY] { Paste(pasteX, pasteY); }));
    menu->AddItem(nullptr, me_MenuCommand("Name", self, [this] { EditName(); }));
    // The description holds text variables only: the binding menu sees it
    // as a variable reference of the family.
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, reinterpret_cast<DaObjectRef*>(GetDescriptionRef()),
                                                   "Description", self));
    if (editable && entry) {
        // Runs when the command is chosen, so the tool appears where the pointer is then, unlike
        // the paste position above. If no frame takes the tool, hold is its only reference and
        // destroys it on return.
        auto place = [this](bool sizer) {
            LoControl* tool = sizer ? new MeSizer(m_system, this) : new MeMover(m_system, this, false);
            LoControlRef hold(tool);
            LoEntry* placed =
                AddToActiveFrame(tool, m_system->Input().GetPointerX(), m_system->Input().GetPointerY(), true);
            if (placed)
                SetHover(placed, true);
        };
        // The first control can be sized but not moved.
        if (m_system->GetFirstControl() != this)
            menu->AddItem(nullptr, me_MenuCommand("Move", self, [place] { place(false); }));
        menu->AddItem(nullptr, me_MenuCommand("Size", self, [place] { place(true); }));
    }
    menu->AddItem(nullptr, me_MenuCommand("Save", self, [this] { SaveToFile(); }));
}

void MeFrame::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoControl::BuildEditMenu(entry, menu, editable);
    // Tested again because the base, on finding one of them missing, just returns and cannot stop
    // this method.
    if (!m_system || !menu)
        return;
    const ObjectRef self(this);
    MeSystem* system = m_system;
    if (system->GetFirstControl() == this) {
        menu->AddItem(nullptr, me_MenuCommand("First control", self, [system] { me_EdFirstControlDialog(system); }));
        return;
    }
    menu->AddItem(nullptr, me_MenuCommand("Group", self,
                                          [this, system] { me_EdGroupListDialog(system, &m_group, ObjectRef(this)); }));
    // In these switches the title shows the state found while the menu is built, and the command
    // flips the state it finds when it is chosen.
    menu->AddItem(nullptr, me_MenuCommand(m_autoClear ? "Turn off autoclear" : "Turn on autoclear", self,
                                          [this] { m_autoClear = m_autoClear ? 0 : 1; }));
    menu->AddItem(nullptr,
                  me_MenuCommand(m_stack ? "Disable stack" : "Enable stack", self, [this] { EnableStack(!m_stack); }));
    menu->AddItem(nullptr, me_MenuCommand(m_stackText ? "Disable Stacktext" : "Enable Stacktext", self, [this] {
                      if (m_stackText) {
                          EnableStackText(false);
                          return;
                      }
                      // Stack text is switched on together with a stack: a frame without one gets
                      // it first. Switching the text off makes no call that turns the stack off.
                      if (!m_stack)
                          EnableStack(true);
                      EnableStackText(true);
                  }));
    menu->AddItem(nullptr, FxObject::BuildEffectMenu(system, &m_effects, "Effect", self));
}

// ---------------------------------------------------------------- the system's entries

MeMenuItem* MeSystem::BuildEditMenu(MePopupMenu* menu)
{
    // The commands hold the system by plain pointer and pass an empty ObjectRef, so the system
    // must outlive the menu. The result is the last entry, "Quit", or null without a menu.
    if (!menu)
        return nullptr;
    menu->AddItem("System", me_MenuCommand("GroupViewer", ObjectRef(), [this] {
                      // Looked up when the command runs, so it shows the first control of that
                      // moment and does nothing if there is none.
                      if (LoControl* first = GetFirstControl())
                          me_EdGroupViewer(this, ObjectRef(first));
                  }));
    menu->AddItem("System", me_MenuCommand("Variables", ObjectRef(), [this] { me_EdVariableListDialog(this); }));
    menu->AddItem("System", me_MenuCommand("EffectGroups", ObjectRef(), [] {}));
    menu->AddItem("System\\Grid", me_MenuCommand(m_edit.gridVisible ? "Hide grid" : "Show grid", ObjectRef(),
                                                 [this] { m_edit.gridVisible = !m_edit.gridVisible; }));
    menu->AddItem("System\\Grid", me_MenuCommand("Grid X-Size", ObjectRef(), [this] {
                      me_EdTextDialog(this, DaObjectRef(new DaFloat(this, &m_edit.gridX)), "Set horizontal grid size");
                  }));
    menu->AddItem("System\\Grid", me_MenuCommand("Grid Y-Size", ObjectRef(), [this] {
                      me_EdTextDialog(this, DaObjectRef(new DaFloat(this, &m_edit.gridY)), "Set vertical grid size");
                  }));
    menu->AddItem("System\\Grid", me_MenuCommand(m_edit.gridSnap ? "Turn off snap" : "Turn on snap", ObjectRef(),
                                                 [this] { m_edit.gridSnap = !m_edit.gridSnap; }));
    // The focus times are kept in seconds and so go through DaMilliseconds; the grid sizes above
    // are edited in their own unit with a plain DaFloat.
    menu->AddItem("System", me_MenuCommand("Focus in time", ObjectRef(), [this] {
                      me_EdTextDialog(this, DaObjectRef(new DaMilliseconds(this, &m_input.m_focusIn)),
                                      "Set focus in time (milliseconds)");
                  }));
    menu->AddItem("System", me_MenuCommand("Focus out time", ObjectRef(), [this] {
                      me_EdTextDialog(this, DaObjectRef(new DaMilliseconds(this, &m_input.m_focusOut)),
                                      "Set focus out time (milliseconds)");
                  }));
    menu->AddItem("System", me_MenuCommand("Save All", ObjectRef(), [this] { Objects().SaveAll(); }));
    return menu->AddItem("System", me_MenuCommand("Quit", ObjectRef(), [this] { Quit(0.0f); }));
}

// The editor's menus of the text graphicals, the scrolling text, the colour
// and cull effects, the edit box and the slider.
#include "widgets/action.h"
#include "widgets/data_numeric.h"
#include "widgets/edit_box.h"
#include "widgets/editor_dialogs.h"
#include "widgets/effects_colour.h"
#include "widgets/effects_cull.h"
#include "widgets/popup_menu.h"
#include "widgets/scroller.h"
#include "widgets/slider.h"
#include "widgets/text_graphical.h"

namespace {

// Without a menu the entry comes back as it is, attached to nothing.
MeMenuItem* textMenusAddTo(MeMenuItem* menu, const char* path, MeMenuItem* entry)
{
    return menu ? MeMenuItem::AddPath(&menu->firstChild, path, entry) : entry;
}

// The one-line text dialog on a number of the object's own.
template <class Variable, class Field>
MeMenuItem* numberEntry(MeSystem* system, const char* text, MeObject* owner, Field* field, const char* title)
{
    // The variable over the field is made when the entry is chosen, not when the menu is built, so
    // the dialog starts from the number as it is then. The lambda holds the plain addresses of
    // field and title: both must stay valid for as long as the entry can be chosen. Variable has
    // to be a class that can be built on a pointer to the field's type.
    return me_MenuCommand(text, ObjectRef(owner), [system, field, title] {
        me_EdTextDialog(system, DaObjectRef(new Variable(system, field)), title);
    });
}

} // namespace

// ---------------------------------------------------------------- graphicals

void GrTextAbstract::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    // The base adds its entries first, so the ones below follow them.
    GrObject::BuildEditMenu(system, menu);
    const ObjectRef self(this);
    textMenusAddTo(menu, nullptr, me_MenuCommand("Font", self, [this, system] { me_EdFontsDialog(system, ObjectRef(this)); }));
    // The label is fixed when the menu is built, but the switch looks at the field when the entry
    // is chosen. Any value other than 0 turns to 0, and 0 turns to 1.
    textMenusAddTo(menu, nullptr, me_MenuCommand(m_scale ? "Turn Scale off" : "Turn Scale on", self,
                                        [this] { m_scale = m_scale ? 0 : 1; }));
    // Save writes these numbers as they are, so giving Left, Center and Right other values would
    // shift the text of records already stored.
    textMenusAddTo(menu, "Align", me_MenuCommand("Left", self, [this] { m_align = 0; }));
    textMenusAddTo(menu, "Align", me_MenuCommand("Center", self, [this] { m_align = 1; }));
    textMenusAddTo(menu, "Align", me_MenuCommand("Right", self, [this] { m_align = 2; }));
}

void GrText::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    GrTextAbstract::BuildEditMenu(system, menu);
    // The menu gets the address of the member itself, so a variable put there is the one Paint
    // asks at the next draw.
    textMenusAddTo(menu, nullptr, DaObject::BuildEditMenu(system, &m_variable, "Variable", ObjectRef(this)));
}

void GrFrameStack::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    GrTextAbstract::BuildEditMenu(system, menu);
    // The dialog lists the loaded frames only.
    textMenusAddTo(menu, nullptr, me_MenuCommand("Frame", ObjectRef(this), [this, system] {
              // The cast drops the frame type, so nothing checks what is written through this
              // pointer. Only a frame may be put there, as GetFrame hands it out as one.
              me_EdFrameListDialog(system, static_cast<ObjectRef*>(&m_frame), ObjectRef(this));
          }));
}

void GrScroller::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    // Builds on GrObject directly, so the font, scale and align entries of the one-line texts are
    // not added here.
    GrObject::BuildEditMenu(system, menu);
    textMenusAddTo(menu, nullptr, DaObject::BuildEditMenu(system, &m_textFile, "Text File", ObjectRef(this)));
    textMenusAddTo(menu, nullptr, numberEntry<DaFloat>(system, "ScrollSpeed", this, &m_scrollSpeed, "ScrollSpeed"));
    textMenusAddTo(menu, nullptr, me_MenuCommand("Reload textfile", ObjectRef(this), [this, system] { ReloadText(system); }));
}

// ---------------------------------------------------------------- effects

void FxColourHook::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    FxObject::BuildEditMenu(system, menu);
    textMenusAddTo(menu, nullptr, me_MenuCommand("Set color", ObjectRef(this), [this, system] {
              // Hands over the address of the effect's own colour, not a copy, so this object must
              // outlive the dialog's use of it.
              me_EdColorDialog(system, &m_colour, ObjectRef(this));
          }));
}

void FxCullVariable::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    FxObject::BuildEditMenu(system, menu);
    textMenusAddTo(menu, nullptr, DaObject::BuildEditMenu(system, &m_variable, "Variable", ObjectRef(this)));
}

// ---------------------------------------------------------------- controls

void MeEditBox::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoFocusable::BuildEditMenu(entry, menu, editable);
    // The base has added its entries by now. A box without a text graphical stops here, because
    // the effect entry below reads through m_text while the menu is being built.
    if (!menu || !m_text)
        return;
    // A local copy, so that the lambda below captures the system by value.
    MeSystem* system = m_system;
    const ObjectRef self(this);
    menu->AddItem(nullptr, DaObject::BuildEditMenu(system, &m_variable, "Text variable", ObjectRef(this)));
    menu->AddItem(nullptr, me_MenuCommand("Text font", self, [this, system] {
                      // Asked again because the command runs later, when the box may no longer
                      // have its text.
                      if (m_text)
                          me_EdFontsDialog(system, ObjectRef(m_text));
                  }));
    // Both the effect reference and the owner are those of the text graphical, so the effect lands
    // on the text and not on the box.
    menu->AddItem(nullptr, FxObject::BuildEffectMenu(system, m_text->GetEffectRef(), "Text effect", ObjectRef(m_text)));
    menu->AddItem(nullptr, numberEntry<DaINT>(system, "Text max characters", this, &m_max,
                                              "Max number characters (-1 for no limit)"));
    menu->AddItem(nullptr, GrObject::BuildListMenu(system, &m_background, "Background", ObjectRef(this)));
    menu->AddItem(nullptr, AcObject::BuildListMenu(system, &m_actions, "Actions", ObjectRef(this)));
}

void MeSlider::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoFocusable::BuildEditMenu(entry, menu, editable);
    // Unlike the edit box, the slider needs only a menu: no entry below reads through one of its
    // graphicals.
    if (!menu)
        return;
    MeSystem* system = m_system;
    const ObjectRef self(this);
    menu->AddItem(nullptr, DaObject::BuildEditMenu(system, &m_variable, "Variable", ObjectRef(this)));
    menu->AddItem(nullptr, numberEntry<DaFloat>(system, "Min value", this, &m_min, "MinValue"));
    menu->AddItem(nullptr, numberEntry<DaFloat>(system, "Max value", this, &m_max, "MaxValue"));
    menu->AddItem(nullptr, numberEntry<DaFloat>(system, "Nb visible", this, &m_visible, "Number visible"));
    // The label names the direction the entry switches to: a horizontal slider offers "Vertical".
    // The field is read again when the entry is chosen.
    menu->AddItem(nullptr, me_MenuCommand(m_horizontal ? "Vertical" : "Horizontal", self,
                                          [this] { m_horizontal = m_horizontal ? 0 : 1; }));
    // The submenu goes into the menu first and is filled through the returned item. Should that be
    // null, textMenusAddTo leaves both lists unattached.
    MeMenuItem* graphical = menu->AddItem(nullptr, me_MenuSubmenu("Graphical"));
    textMenusAddTo(graphical, nullptr, GrObject::BuildListMenu(system, &m_cursorGraphic, "Cursor", ObjectRef(this)));
    textMenusAddTo(graphical, nullptr, GrObject::BuildListMenu(system, &m_background, "Background", ObjectRef(this)));
    menu->AddItem(nullptr, me_MenuCommand("Set standard", self, [this] { SetStandard(); }));
}

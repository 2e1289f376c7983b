/*
 * Offers pickers that change something the caller passes in: an effect chain or graphical slot
 * that gains an object of a chosen class, a function reference, a text's font, or the paint modes
 * of an effect. The lists defined here walk their rows with a cursor that SeekItem and NextItem
 * set and GetItemText reads. Four of the dialogs apply the choice in OkPressed and then close; the
 * paint mode list writes at each selection change instead. Targets passed as bare pointers come
 * with an owner reference, which the dialog keeps until ReleaseReferences.
 */
#include "editor/picker_dialogs.h"

#include "widgets/system.h"

#include <cstring>

namespace {

// Wide enough to show the longest names they offer ("StandardButton",
// "PressedLocked") whole in the sample font, and tall enough for the eight
// paint modes on their taller rows: at the first 120 x 130 the names ended
// in ".." and four rows showed.
constexpr float kPickerWidth = 210.0f, kPickerHeight = 240.0f;
// A row of the plain height; what the paint modes' rows add to a taller line.
constexpr float kPlainRow = 10.0f, kFillRoom = 6.0f;

} // namespace

// ---------------------------------------------------------------- EdFunctionList

EdFunctionList::EdFunctionList(MeSystem* system, float width, float height) : LoListBox(system, width, height) {}

// Row -1, meaning no selection, gives an empty reference; it is caught before the cast, which
// would make it 4294967295.
ObjectRef EdFunctionList::FunctionAt(int32_t row)
{
    return m_system && row >= 0 ? m_system->Objects().GetFunction(uint32_t(row)) : ObjectRef();
}

bool EdFunctionList::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < GetItemCount();
}

bool EdFunctionList::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdFunctionList::GetItemCount() { return m_system ? int32_t(m_system->Objects().GetFunctionCount()) : 0; }

const char* EdFunctionList::GetItemText()
{
    // The system's list holds the function: its name outlives this call.
    ObjectRef function = FunctionAt(m_iterator);
    return function ? static_cast<MeFunction*>(function.Get())->GetName() : nullptr;
}

// ---------------------------------------------------------------- EdFontList

EdFontList::EdFontList(MeSystem* system, float width, float height, const char* current)
    : LoListBox(system, width, height)
{
    // Selects the first font whose name equals the current one, letter case included; a null or
    // unknown name selects nothing. m_system needs no test in the loop because GetItemCount is 0
    // without it.
    for (int32_t row = 0; current && row < GetItemCount(); ++row)
        if (std::strcmp(m_system->Objects().GetFontAt(uint32_t(row)), current) == 0) {
            SetSelection(row, true);
            break;
        }
}

bool EdFontList::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < GetItemCount();
}

bool EdFontList::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdFontList::GetItemCount() { return m_system ? int32_t(m_system->Objects().GetFontCount()) : 0; }

const char* EdFontList::GetItemText()
{
    return m_system && m_iterator >= 0 ? m_system->Objects().GetFontAt(uint32_t(m_iterator)) : nullptr;
}

// ---------------------------------------------------------------- New effect

EdNewEffectDialog::EdNewEffectDialog(MeSystem* system, FxObjectRef* chain, ObjectRef owner)
    : EdDialog(system, WidthForNames(system, ed_ClassNamesWidth(system, ME_KIND_EFFECT), kPickerWidth), kPickerHeight, "New effect"), m_target(chain), m_owner(std::move(owner))
{
    // At 210 by 240, with a 12-unit title bar, w is 208 and h is 224: the list spans 5 to 204, the
    // buttons start at 209, and Cancel, 50 wide from 153, ends 5 units short of the edge.
    const float w = GetClientWidth(), h = GetClientHeight();
    // The trailing system is what the button hands to the member when clicked; its type makes
    // Argument MeSystem* in place of the default uint8_t.
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdNewEffectDialog::OkPressed, "Ok", system);
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdNewEffectDialog::CancelPressed, "Cancel", system);
    m_list = LoControlRef(new EdClassList(system, w - 10.0f, h - 25.0f, ME_KIND_EFFECT));
    AddControl(m_list, 5.0f, 5.0f);
}

// Once m_owner is cleared, nothing here keeps the chain behind m_target alive, so it must not be
// written through after this.
void EdNewEffectDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_owner.Clear();
}

// Without a selected class the dialog stays open. A class that creates nothing leaves the chain as
// it was, yet the dialog closes.
bool EdNewEffectDialog::OkPressed(MeSystem* system)
{
    MeClass* chosen = GetClassList() ? GetClassList()->GetSelectedClass() : nullptr;
    if (!chosen)
        return true;
    ObjectRef made;
    chosen->Create(&made, system);
    FxObjectRef effect(std::move(made));
    if (effect && m_target)
        FxObject::AppendToChain(system, m_target, effect.Get());
    Close();
    return true;
}

bool EdNewEffectDialog::CancelPressed(MeSystem*)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- New graphical

EdNewGraphicalDialog::EdNewGraphicalDialog(MeSystem* system, GrObjectRef* slot, ObjectRef owner)
    : EdDialog(system, WidthForNames(system, ed_ClassNamesWidth(system, ME_KIND_GRAPHICAL), kPickerWidth), kPickerHeight, "New graphical"), m_target(slot), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 20.0f, 5.0f, h - 15.0f, &EdNewGraphicalDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdNewGraphicalDialog::CancelPressed, "Cancel");
    m_list = LoControlRef(new EdClassList(system, w - 10.0f, h - 25.0f, ME_KIND_GRAPHICAL));
    AddControl(m_list, 5.0f, 5.0f);
}

void EdNewGraphicalDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_owner.Clear();
}

bool EdNewGraphicalDialog::OkPressed(uint8_t)
{
    MeClass* chosen = GetClassList() ? GetClassList()->GetSelectedClass() : nullptr;
    if (!chosen)
        return true;
    ObjectRef made;
    chosen->Create(&made, GetSystem());
    GrObjectRef graphical(std::move(made));
    // The order matters: with A in the slot and B new, B first takes A as its child, then the slot
    // takes B. The other way round B would become its own child and the slot's hold on A would be
    // lost.
    if (graphical && m_target) {
        // What the slot showed becomes the new graphical's child.
        *graphical->GetChildRef() = *m_target;
        *m_target = graphical;
    }
    Close();
    return true;
}

bool EdNewGraphicalDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- Function

EdFunctionDialog::EdFunctionDialog(MeSystem* system, ObjectRef* function, ObjectRef owner)
    : EdDialog(system, kPickerWidth, kPickerHeight, "Function"), m_target(function), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdFunctionDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdFunctionDialog::CancelPressed, "Cancel");
    auto* list = new EdFunctionList(system, w - 10.0f, h - 25.0f);
    m_list = LoControlRef(list);
    AddControl(m_list, 5.0f, 5.0f);
    const MeObject* current = function ? function->Get() : nullptr;
    // Marks the function now in the slot by comparing objects, not names, so another function of
    // the same name is not taken for it.
    for (int32_t row = 0; list && current && row < list->GetItemCount(); ++row)
        if (list->FunctionAt(row).Get() == current) {
            list->SetSelection(row, false);
            break;
        }
}

void EdFunctionDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_owner.Clear();
}

// With nothing selected FunctionAt gets -1 and returns an empty reference, so Ok then clears the
// target; the class pickers above stay open instead.
bool EdFunctionDialog::OkPressed(uint8_t)
{
    if (m_target && GetList())
        *m_target = GetList()->FunctionAt(GetList()->GetSelection());
    Close();
    return true;
}

bool EdFunctionDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- Fonts

EdFontsDialog::EdFontsDialog(MeSystem* system, GrObjectRef text)
    : EdDialog(system, kPickerWidth, kPickerHeight, "Fonts"), m_target(std::move(text))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    m_list = LoControlRef(new EdFontList(system, w - 10.0f, h - 25.0f, m_target ? m_target->GetFont() : nullptr));
    AddControl(m_list, 5.0f, 5.0f);
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdFontsDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdFontsDialog::CancelPressed, "Cancel");
}

void EdFontsDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_target.Clear();
}

// Without a selected font nothing changes and the dialog stays open. The text graphical is held by
// the dialog's own reference, so no separate owner is needed.
bool EdFontsDialog::OkPressed(uint8_t)
{
    const int32_t row = GetList() ? GetList()->GetSelection() : -1;
    const char* font = row >= 0 && GetSystem() ? GetSystem()->Objects().GetFontAt(uint32_t(row)) : nullptr;
    if (!font)
        return true;
    if (m_target)
        m_target->SetFont(font);
    Close();
    return true;
}

bool EdFontsDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- Paintmodes

const char* const PaintModeNames[] = {"Normal",   "NormalIn", "NormalOut",     "Focus", "FocusIn",
                                      "FocusOut", "Pressed",  "PressedLocked", ""};

EdPaintModeList::EdPaintModeList(MeSystem* system, float width, float height, FxObjectRef effect)
    : LoListBox(system, width, height), m_effect(std::move(effect))
{
    // The count stops at the first entry that has no leading character, so such an entry has to
    // stay last in the table; without it the loop would read past the end.
    while (PaintModeNames[m_count][0])
        ++m_count;
}

void EdPaintModeList::ReleaseReferences()
{
    LoListBox::ReleaseReferences();
    m_effect.Clear();
}

bool EdPaintModeList::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < m_count;
}

bool EdPaintModeList::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdPaintModeList::GetItemCount() { return m_count; }

const char* EdPaintModeList::GetItemText()
{
    return m_iterator >= 0 && m_iterator < m_count ? PaintModeNames[m_iterator] : nullptr;
}

// Row number and bit number are the same, so the order of PaintModeNames has to follow the mask.
// With a mask of 34 (bits 1 and 5), row 5, FocusOut, gives (34 >> 5) & 1 = 1 and is drawn here;
// row 2 gives 8 & 1 = 0, and false tells the caller to draw it the usual way.
bool EdPaintModeList::markRow(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second)
{
    // Drawing walks the rows with the item cursor: it is on this row. A mode
    // that is on is filled light grey, its name black on it.
    if (!m_effect || m_iterator < 0 || m_iterator >= m_count || !((*m_effect->GetPaintModeMask() >> m_iterator) & 1u))
        return false;
    // The fill comes first, as it would cover texts drawn before it.
    DrawRect(rect, clip, 0.8f, 1.0f);
    DrawRowTexts(rect, clip, first, second, 0.0f);
    return true;
}

float EdPaintModeList::GetItemHeight()
{
    // A mode's light fill holds its name with room round the letters, so
    // that the black name reads on it beside a dark row.
    const float line = LoListBox::GetItemHeight();
    // A plain 10-unit line stays 10; a line of 14 becomes 20.
    return line > kPlainRow ? line + kFillRoom : line;
}

void EdPaintModeList::DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                               FxPainter* painter)
{
    if (!markRow(rect, clip, first, second))
        LoListBox::DrawItem(rect, clip, first, second, painter);
}

// A mode that is on looks the same under the pointer; hover shows only on rows that are off.
void EdPaintModeList::DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first,
                                    const char* second, FxPainter* painter)
{
    if (!markRow(rect, clip, first, second))
        LoListBox::DrawHoverItem(rect, clip, first, second, painter);
}

// A selected row gets no look of its own, because selecting here toggles a mode. It is drawn as a
// hovered or a plain row, and those two show whether the mode is on.
void EdPaintModeList::DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first,
                                       const char* second, FxPainter* painter)
{
    if (m_iterator == GetHoverIndex())
        DrawHoverItem(rect, clip, first, second, painter);
    else
        DrawItem(rect, clip, first, second, painter);
}

// Exclusive or flips one bit and keeps the rest: with a mask of 1, row 3 makes it 9, and a later
// change to row 3 makes it 1 again. The effect's mask changes at once. A cleared selection (-1) is
// caught before the shift, which needs a row in range.
void EdPaintModeList::OnSelectionChanged(int32_t)
{
    const int32_t row = GetSelection();
    if (m_effect && row >= 0 && row < m_count)
        *m_effect->GetPaintModeMask() ^= 1u << row;
}

EdPaintModesDialog::EdPaintModesDialog(MeSystem* system, FxObjectRef effect)
    : EdDialog(system, kPickerWidth, kPickerHeight, "Paintmodes")
{
    const float w = GetClientWidth(), h = GetClientHeight();
    // Both buttons run the same member: each toggle is already in the effect's mask, so closing is
    // all that is left to do.
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdPaintModesDialog::ClosePressed, "Ok", system);
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdPaintModesDialog::ClosePressed, "Cancel", system);
    AddControl(LoControlRef(new EdPaintModeList(system, w - 10.0f, h - 25.0f, std::move(effect))), 5.0f, 5.0f);
}

bool EdPaintModesDialog::ClosePressed(MeSystem*)
{
    Close();
    return true;
}

#include "editor/editor_dialog.h"

#include "widgets/edit_box.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>

namespace {

enum : uint32_t {
    MODES_BUT_NORMAL_IN_OUT = 0xf9,
    MODES_ALL = 0xff,
};

constexpr float kTitleInside = 16.0f; // units of the title bar kept on the screen

FxObject* colourEffect(MeSystem* system, float r, float g, float b, float a, uint32_t modes)
{
    const float colour[4] = {r, g, b, a};
    auto* effect = new FxColor(system, colour);
    if (effect)
        *effect->GetPaintModeMask() = modes;
    return effect;
}

// A rectangle in one colour, in every paint mode but the two plain fades.
GrObjectRef panel(MeSystem* system, float r, float g, float b, float a)
{
    GrObjectRef rect(new GrRectangle(system));
    if (rect)
        FxObject::AppendToChain(system, rect->GetEffectRef(),
                                colourEffect(system, r, g, b, a, MODES_BUT_NORMAL_IN_OUT));
    return rect;
}

// The title bar's drag: AcMove's, kept where the bar can still be taken.
class EdTitleMove : public AcMove {
public:
    EdTitleMove(MeSystem* system, EdDialog* dialog) : AcMove(system, dialog), m_dialog(dialog) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    bool OnEvent(MeSystem* system, LoEntry* position, MeEvent event) override
    {
        const bool answer = AcMove::OnEvent(system, position, event);
        LoEntry* placed = system && event.category == ME_EVENT_POINTER_MOVE ? m_dialog->GetPlacement() : nullptr;
        if (placed) {
            const float barLeft = 1.0f, barWidth = m_dialog->GetWidth() - 2.0f;
            const float barHeight = m_dialog->GetTitleBarHeight();
            const float minX = kTitleInside - barLeft - barWidth;
            const float maxX = system->GetScreenWidth() - kTitleInside - barLeft;
            const float minY = -1.0f, maxY = system->GetScreenHeight() - barHeight - 1.0f;
            placed->x = std::fmin(std::fmax(placed->x, minX), maxX);
            placed->y = std::fmin(std::fmax(placed->y, minY), maxY);
        }
        return answer;
    }

private:
    EdDialog* m_dialog; // AcMove holds it counted
};

// The title bar holds a line of the font with a unit to spare below its
// letters, whose ink starts a unit over the bar; 12 units at least.
constexpr float kTitleBarLeast = 12.0f;

float titleBarHeight(MeSystem* system) { return LoControl::SystemLineHeight(system, kTitleBarLeast); }

// The title bar holds its title left of the close box: the title starts a
// unit in, a glyph may reach a unit past the measure, and the close box
// takes the last 11 units with a little room before it.
constexpr float kTitleRoom = 17.0f;
// What a button keeps round its label; the shadow's offset, kept on the
// screen too.
constexpr float kButtonRoom = 4.0f, kShadow = 5.0f;
// The grey of a button's face.
constexpr float kButtonFace = 0.8f;
// Units between two buttons of a row.
constexpr float kButtonGap = 4.0f;

float widthToHold(MeSystem* system, const char* title, float width)
{
    const float measured = LoControl::MeasureSystemText(system, title);
    if (!system || !(measured > 0.0f))
        return width;
    const float most = system->GetScreenWidth() - 2.0f * kShadow;
    return std::fmax(width, std::fmin(most, std::ceil(measured + kTitleRoom)));
}

// What a list's row keeps round a name: its insets, the scroll bar and
// the unit a glyph may reach past the measure; what a dialog keeps round
// each list of its client area, and round its client area.
constexpr float kListRowRoom = 2.0f * 5.0f + 5.0f + 1.0f, kListMargin = 10.0f, kClientMargin = 2.0f;

} // namespace

float EdDialog::WidthForNames(MeSystem* system, float widest, float width, uint32_t lists)
{
    if (!system || !(widest > 0.0f))
        return width;
    const float most = system->GetScreenWidth() - 2.0f * kShadow;
    const float needed = float(lists) * (widest + kListRowRoom + kListMargin) + kClientMargin;
    return std::fmax(width, std::fmin(most, std::ceil(needed)));
}

// ---------------------------------------------------------------- EdButtonBase

EdButtonBase::EdButtonBase(MeSystem* system, float width, float height, const char* label)
    : LoFocusable(system, width, height)
{
    auto* text =
        new GrText(system, DaObjectRef(new DaString(system, label ? label : "", nullptr)), uint8_t(1), "system");
    m_label = GrObjectRef(text);
    if (!text)
        return;
    FxObject::AppendToChain(system, text->GetEffectRef(), colourEffect(system, 0.0f, 0.0f, 0.0f, 1.0f, MODES_ALL));
    // A face lighter than the dialog's grey: the black label reads on it at
    // well over 4.5:1, now that the button holds the whole of its letters.
    GrObjectRef back(new GrRectangle(system));
    if (back)
        FxObject::AppendToChain(system, back->GetEffectRef(),
                                colourEffect(system, kButtonFace, kButtonFace, kButtonFace, 1.0f, MODES_ALL));
    *text->GetChildRef() = back;
}

void EdButtonBase::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    MeClipRect rect{position.x, position.y, GetWidth(), GetHeight()};
    if (IsFocused()) {
        rect.x += 1.0f;
        rect.y += 1.0f;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    DrawGraphical(m_label, rect, white, clip, painter);
}

void EdButtonBase::ReleaseReferences()
{
    LoFocusable::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_label);
}

const char* EdButtonBase::GetLabel() const
{
    const char* text = m_label ? m_label->GetSourceText() : nullptr;
    return text ? text : "";
}

// ---------------------------------------------------------------- EdDialog

float EdDialog::ButtonWidth(const char* label, float width)
{
    return std::fmax(width, std::ceil(MeasureText(label) + kButtonRoom));
}

float EdDialog::ButtonLeft(float x, float y, float width)
{
    // The buttons are placed left to right: a wider label pushes the next.
    LoGroup* group = GetGroup();
    for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !dynamic_cast<EdButtonBase*>(entry->control.Get()) || entry->y != y + GetClientY())
            continue;
        const float left = entry->x - GetClientX(), right = left + entry->control->GetWidth();
        if (x < right + kButtonGap && x + width > left - kButtonGap)
            x = right + kButtonGap;
    }
    return std::fmax(0.0f, std::fmin(x, GetClientWidth() - width));
}

EdDialog::EdDialog(MeSystem* system, float width, float height, const char* title)
    : MeDialog(system, widthToHold(system, title, width), height + titleBarHeight(system) - kTitleBarLeast),
      m_barHeight(titleBarHeight(system))
{
    // A title longer than the dialog's width widens it: its controls are
    // laid out over the width it takes.
    width = GetWidth();
    height = GetHeight();
    // The shade lies round the whole body, one panel holding it rather than
    // one crossing it: over another dialog the title and the texts by the
    // edge stand out from the one behind.
    MeDialog::AddControl(LoControlRef(new MeVisual(system, width + 2.0f * kShadow, height + 2.0f * kShadow,
                                                   panel(system, 0.0f, 0.0f, 0.0f, 0.5f))),
                         -kShadow, -kShadow);
    MeDialog::AddControl(LoControlRef(new MeVisual(system, width, height, panel(system, 0.6f, 0.6f, 0.6f, 1.0f))), 0.0f,
                         0.0f);

    m_titleText = DaStringRef(new DaString(system, title ? title : "", nullptr));
    GrObjectRef text(new GrText(system, DaObjectRef(m_titleText), "system"));
    if (text)
        *text->GetChildRef() = panel(system, 0.2f, 0.2f, 0.6f, 1.0f);
    m_titleBar = new MeButton(system, width - 2.0f, m_barHeight, text);
    if (m_titleBar)
        *m_titleBar->GetActionsRef() = AcObjectRef(new EdTitleMove(system, this));
    MeDialog::AddControl(LoControlRef(m_titleBar), 1.0f, 1.0f);

    m_closeBox = new MeButton(system, 8.0f, 8.0f, panel(system, 0.1f, 0.1f, 0.3f, 1.0f));
    if (m_closeBox)
        *m_closeBox->GetActionsRef() = AcObjectRef(
            new AcCallFunction(system, ObjectRef(new EdDialogCallback<EdDialog>(this, &EdDialog::CloseBoxPressed, 0))));
    MeDialog::AddControl(LoControlRef(m_closeBox), width - 11.0f, 3.0f);
}

LoEntry* EdDialog::AddControl(LoControlRef control, float x, float y)
{
    return MeDialog::AddControl(std::move(control), x + GetClientX(), y + GetClientY());
}

void EdDialog::SetTitle(const char* text)
{
    if (m_titleText)
        m_titleText->SetFromText(text ? text : "");
}

const char* EdDialog::GetTitle() const
{
    const char* text = m_titleText ? m_titleText->GetText() : nullptr;
    return text ? text : "";
}

bool EdDialog::CloseBoxPressed(uint8_t)
{
    Close();
    return true;
}

void EdDialog::InBlack(GrObject* text)
{
    // Black, as the buttons' labels: white on the grey body reads at under
    // 3:1.
    if (text)
        FxObject::AppendToChain(GetSystem(), text->GetEffectRef(),
                                colourEffect(GetSystem(), 0.0f, 0.0f, 0.0f, 1.0f, MODES_ALL));
}

GrObjectRef EdDialog::DarkText(DaObjectRef text, uint8_t align)
{
    GrObjectRef shown(new GrText(GetSystem(), std::move(text), align, "system"));
    InBlack(shown.Get());
    return shown;
}

LoEntry* EdDialog::AddEditBox(LoControlRef* box, DaObjectRef variable, float width, float x, float y)
{
    MeSystem* system = GetSystem();
    auto* edit = new MeEditBox(system, width, ControlHeight(), std::move(variable), "system", -1);
    LoControlRef held(edit);
    if (edit)
        InBlack(edit->GetTextGraphicalRef()->Get());
    if (box)
        *box = held;
    return AddControl(std::move(held), x, y);
}

LoEntry* EdDialog::AddLabel(const char* text, float width, float x, float y)
{
    MeSystem* system = GetSystem();
    GrObjectRef shown = DarkText(DaObjectRef(new DaString(system, text ? text : "", nullptr)), 0);
    // Inside the client area, not across the dialog's edge.
    width = std::fmax(0.0f, std::fmin(width, GetClientWidth() - x));
    return AddControl(LoControlRef(new MeVisual(system, width, ControlHeight(), std::move(shown))), x, y);
}

#include "editor/editor_dialog.h"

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
            const float barLeft = 1.0f, barWidth = m_dialog->GetWidth() - 2.0f, barHeight = 12.0f;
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

} // namespace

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
    GrObjectRef back(new GrRectangle(system));
    if (back)
        FxObject::AppendToChain(system, back->GetEffectRef(), colourEffect(system, 0.4f, 0.4f, 0.4f, 1.0f, MODES_ALL));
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

EdDialog::EdDialog(MeSystem* system, float width, float height, const char* title) : MeDialog(system, width, height)
{
    MeDialog::AddControl(LoControlRef(new MeVisual(system, width, height, panel(system, 0.0f, 0.0f, 0.0f, 0.5f))), 5.0f,
                         5.0f);
    MeDialog::AddControl(LoControlRef(new MeVisual(system, width, height, panel(system, 0.6f, 0.6f, 0.6f, 1.0f))), 0.0f,
                         0.0f);

    m_titleText = DaStringRef(new DaString(system, title ? title : "", nullptr));
    GrObjectRef text(new GrText(system, DaObjectRef(m_titleText), "system"));
    if (text)
        *text->GetChildRef() = panel(system, 0.2f, 0.2f, 0.6f, 1.0f);
    m_titleBar = new MeButton(system, width - 2.0f, 12.0f, text);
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

LoEntry* EdDialog::AddLabel(const char* text, float width, float x, float y)
{
    MeSystem* system = GetSystem();
    GrObjectRef shown(new GrText(system, DaObjectRef(new DaString(system, text ? text : "", nullptr)), "system"));
    return AddControl(LoControlRef(new MeVisual(system, width, 10.0f, std::move(shown))), x, y);
}

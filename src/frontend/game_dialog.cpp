#include "frontend/game_dialog.h"

#include "frontend/bar_vrax.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr float kFadeTime = 0.25f; // s
constexpr uint32_t kFadeModes = FX_MODE_NORMAL_IN | FX_MODE_NORMAL_OUT;
constexpr uint32_t kColourModes = 0xF9;
constexpr uint8_t kGameDialogCentred = 1;
constexpr uint8_t kRight = 2;
constexpr float kTitleHeight = 12.0f;
// The title frame's inset from the dialog's sides.
constexpr float kTitleInset = 10.0f;
// The line over a short title: the lined frame's own label box's width.
constexpr float kTitleLineWidth = 70.0f;
// Dark enough that the answers' grey labels read at 4.5:1 or more, and
// opaque, whatever lies behind (the menu's turning car, a race).
const float kBody[4] = {0.03f, 0.03f, 0.05f, 1.0f};
const float kShade[4] = {0.0f, 0.0f, 0.0f, 0.6f};

FxObject* withModes(FxObject* effect, uint32_t modes)
{
    if (effect)
        *effect->GetPaintModeMask() = modes;
    return effect;
}

// A rectangle in one colour: the dialog's body and the shade.
LoControl* colouredPanel(MeSystem* system, float width, float height, const float colour[4])
{
    GrObjectRef panel(new GrRectangle(system));
    if (panel)
        *panel->GetEffectRef() = FxObjectRef(withModes(new FxColor(system, colour), kColourModes));
    return new MeVisual(system, width, height, std::move(panel));
}

DaObjectRef gameDialogTextOf(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

const char* textOrEmpty(const DaObjectRef& variable)
{
    const char* text = variable ? variable->GetText() : nullptr;
    return text ? text : "";
}

// Drags the dialog by whatever surface it sits on. The dialog is named by
// plain pointer and its entry looked up at each move: a counted reference
// would tie the dialog to its own child.
class DialogDrag : public AcMove {
public:
    DialogDrag(MeSystem* system, GameDialog* dialog) : AcMove(system), m_dialog(dialog) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    bool OnEvent(MeSystem* system, LoEntry*, MeEvent event) override
    {
        return AcMove::OnEvent(system, me_FindEntry(system, m_dialog), event);
    }

private:
    const GameDialog* m_dialog;
};

// The surface the pointer drags the dialog by: as large as the dialog, so
// the keys never stop on it (its centre may lie nearer than an answer).
class DragSurface : public MeButton {
public:
    DragSurface(MeSystem* system, float width, float height) : MeButton(system, width, height) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    bool CanFocus() override { return false; }
};

// Offers the event to a list that belongs to someone else (the action that
// opened the dialog): letting go of it here leaves the list whole.
class FollowUp : public AcObject {
public:
    FollowUp(MeSystem* system, AcObjectRef list) : AcObject(system), m_list(std::move(list)) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    bool OnEvent(MeSystem* system, LoEntry* position, MeEvent event) override
    {
        AcObjectRef list(m_list);
        return !list || AcObject::DispatchEvent(list.Get(), system, position, event);
    }
    void ReleaseReferences() override { m_list.Clear(); }

private:
    AcObjectRef m_list;
};

} // namespace

// ------------------------------------------------------------------ layouts

GameDialogLayout fe_DialogLayout(GameDialogKind kind, float width, float height)
{
    GameDialogLayout l;
    auto size = [&](float w, float h, const char* title) {
        l.width = w;
        l.height = h;
        l.title = title;
        // The text line, inside the dialog's lined frame.
        l.content = GameDialogRect{10.0f, 30.0f, w - 20.0f, 20.0f};
    };
    // Buttons 20 high in a row at y.
    auto buttons = [&](float y, std::initializer_list<GameDialogButton> row) {
        l.buttonCount = 0;
        for (GameDialogButton b : row) {
            b.rect.y = y;
            b.rect.height = 20.0f;
            l.buttons[l.buttonCount++] = b;
        }
    };
    auto button = [](const char* label, float x, float w) { return GameDialogButton{label, {x, 0.0f, w, 0.0f}}; };
    switch (kind) {
    case GAMEDIALOG_QUESTION:
        size(width > 0.0f ? width : 200.0f, height > 0.0f ? height : 120.0f, nullptr);
        buttons(l.height - 55.0f, {button("SID_034", 30.0f, l.width / 2.0f - 30.0f),
                                   button("SID_035", l.width / 2.0f, l.width / 2.0f - 30.0f)});
        break;
    case GAMEDIALOG_MESSAGE:
        size(300.0f, 120.0f, nullptr);
        buttons(l.height - 55.0f, {button("SID_032", l.width / 2.0f - 15.0f, 30.0f)});
        break;
    case GAMEDIALOG_NOTICE:
        // Room for a file's path and where it went, each on a line.
        size(600.0f, 160.0f, nullptr);
        l.content.height = 75.0f;
        buttons(l.height - 45.0f, {button("SID_032", l.width / 2.0f - 15.0f, 30.0f)});
        break;
    case GAMEDIALOG_CONNECTING:
        size(200.0f, 120.0f, "connect to server");
        break;
    case GAMEDIALOG_NEW_CONTROL_LAYOUT:
    case GAMEDIALOG_SAVE_CAR_SETUP:
        size(200.0f, 120.0f, kind == GAMEDIALOG_NEW_CONTROL_LAYOUT ? "SID_407" : "SID_775");
        l.content = GameDialogRect{20.0f, 30.0f, 160.0f, 20.0f}; // the name edit box
        buttons(65.0f, {button("SID_032", 30.0f, 70.0f), button("SID_033", 100.0f, 70.0f)});
        break;
    case GAMEDIALOG_SAVE_LAYOUT_CHANGES:
        size(200.0f, 120.0f, "SID_415");
        buttons(65.0f, {button("SID_034", 30.0f, 70.0f), button("SID_035", 100.0f, 70.0f)});
        break;
    case GAMEDIALOG_OVERWRITE_CAR_SETUP:
        size(250.0f, 120.0f, "SID_775");
        buttons(65.0f, {button("SID_034", 30.0f, 95.0f), button("SID_035", 125.0f, 95.0f)});
        break;
    case GAMEDIALOG_LOAD_CAR_SETUP:
        size(200.0f, 200.0f, "SID_777");
        l.content = GameDialogRect{20.0f, 20.0f, l.width - 40.0f, l.height - 75.0f}; // the list
        buttons(l.height - 50.0f,
                {button("SID_032", 30.0f, 70.0f), button("SID_033", l.width / 2.0f, l.width / 2.0f - 30.0f)});
        break;
    }
    return l;
}

// ------------------------------------------------------------------ base

GameDialog::GameDialog(MeSystem* system, GameDialogKind kind, DaObjectRef title)
    : GameDialog(system, fe_DialogLayout(kind), std::move(title))
{
}

GameDialog::GameDialog(MeSystem* system, const GameDialogLayout& layout, DaObjectRef title)
    : GameDialog(system, layout.width, layout.height,
                 title ? std::move(title) : layout.title ? gameDialogTextOf(system, layout.title) : DaObjectRef())
{
    m_dialogLayout = layout;
}

GameDialog::GameDialog(MeSystem* system, float width, float height, DaObjectRef title)
    : MeDialog(system, width, height), m_title(std::move(title))
{
    if (!GetPlacement() || !system)
        return;
    // The content fades in: the group is given back through a change.
    LoGroupRef own(GetGroup());
    SetGroup(LoGroupRef(), 0.0f, 0.0f, false);
    SetGroup(own, kFadeTime, 0.0f, true);
    FxObjectRef move(withModes(new FxMove(system), kFadeModes));
    FxObjectRef fade(withModes(new FxFadeAlpha(system), kFadeModes));
    if (fade)
        *fade->GetNextRef() = std::move(move);
    *GetEffectRef() = std::move(fade);

    AddControl(LoControlRef(colouredPanel(system, width, height, kBody)), 0.0f, 0.0f);
    auto* frame = new MeBarVrax(system, width - 20.0f, height - 15.0f);
    if (frame) {
        frame->SetLines(BARVRAX_LINE_TOP | BARVRAX_LINE_RIGHT);
        // The right line stops above the title's row.
        frame->SetLabelPosition(BARVRAX_LOWER_RIGHT);
    }
    m_titleFrame = LoControlRef(frame);
    AddControl(LoControlRef(frame), 10.0f, 10.0f);
    // The title in the lower right corner, in a line as wide as the frame:
    // the frame's own label box holds only a word or two, so the frame
    // keeps no label of its own, and the line over the label widens to the
    // title (fitTitleLine).
    AddControl(LoControlRef(new MeVisual(system, width - 20.0f, kTitleHeight,
                                         GrObjectRef(new GrText(system, m_title, kRight, "small")))),
               10.0f, height - 5.0f - kTitleHeight);
    fitTitleLine();
    // In front of the look: where the pointer finds no answer it takes the
    // front-most control under it.
    auto* drag = new DragSurface(system, width, height);
    if (drag)
        *drag->GetActionsRef() = AcObjectRef(new DialogDrag(system, this));
    AddControl(LoControlRef(drag), 0.0f, 0.0f);

    // The shade: the whole screen darkened behind the dialog, fading with it.
    auto* shade = new MeFrame(system, system->GetScreenWidth(), system->GetScreenHeight(), LoGroupRef());
    if (shade) {
        *shade->GetEffectRef() = FxObjectRef(withModes(new FxFadeAlpha(system), kFadeModes));
        m_shade = MeFrameRef(shade);
        AddToActiveFrame(shade, 0.0f, 0.0f, false);
        LoGroupRef darkness(new LoGroup(system));
        if (darkness)
            darkness->AddControl(colouredPanel(system, system->GetScreenWidth(), system->GetScreenHeight(), kShade),
                                 0.0f, 0.0f);
        shade->SetGroup(std::move(darkness), kFadeTime, 0.0f, true);
    }
    system->Input().SetActive(false);
}

GameDialog::~GameDialog() = default;

const char* GameDialog::GetTraceTitle() { return textOrEmpty(m_title); }

void GameDialog::Close()
{
    if (!m_answerable)
        return;
    m_answerable = 0;
    SetGroup(LoGroupRef(), 0.0f, kFadeTime, true);
    if (m_shade)
        m_shade->SetGroup(LoGroupRef(), 0.0f, kFadeTime, true);
}

namespace {
// The width a title's line covers in the menus' "small" font: its measure,
// and a glyph may reach a unit past the measure on either side.
float titleLineWidth(MeSystem* system, const char* title)
{
    float measured = 0.0f;
    system->Device().DeviceMeasureText(title, "small", 1.0f, 0.0f, 0, &measured, nullptr, nullptr);
    return measured + 4.0f;
}
} // namespace

float GameDialog::WidthToHold(MeSystem* system, const DaObjectRef& title, float width)
{
    const char* text = title ? title->GetText() : nullptr;
    if (!system || !text || !*text)
        return width;
    // The frame stands 10 in from either side.
    return std::max(width, std::ceil(titleLineWidth(system, text) + 2.0f * kTitleInset));
}

void GameDialog::fitTitleLine()
{
    const char* title = m_title ? m_title->GetText() : nullptr;
    auto* frame = static_cast<MeBarVrax*>(m_titleFrame.Get());
    if (!frame || !m_system || !title)
        return;
    frame->SetLabelWidth(std::clamp(titleLineWidth(m_system, title), kTitleLineWidth, frame->GetWidth()));
}

bool GameDialog::Update(float dt, LoEntry* entry)
{
    // Leaving the screen may drop the last reference: held to the end.
    LoControlRef hold(this);
    // The title's variable may change while the dialog is open.
    fitTitleLine();
    const bool ran = MeDialog::Update(dt, entry);
    if (!ran || GetGroup() || GetIncoming() || GetOutgoing())
        return ran;
    MeSystem* system = m_system;
    MeDialog::Close();
    if (MeFrameRef shade = std::move(m_shade))
        shade->Close();
    // The screen comes back with the last open dialog gone.
    bool othersOpen = false;
    LoGroup* active = system ? system->GetActiveGroup() : nullptr;
    for (uint32_t i = 0; active && i < active->GetCount() && !othersOpen; ++i) {
        LoEntry* other = active->GetControl(i);
        othersOpen = other && dynamic_cast<GameDialog*>(other->control.Get());
    }
    if (system && !othersOpen)
        system->Input().SetActive(true);
    return ran;
}

void GameDialog::AddTextLine(DaObjectRef text, const GameDialogRect& rect, const char* font)
{
    AddControl(LoControlRef(new MeVisual(m_system, rect.width, rect.height,
                                         GrObjectRef(new GrText(m_system, std::move(text), kGameDialogCentred, font)))),
               rect.x, rect.y);
}

void GameDialog::AddAnswerButtons(Answer answer, uint32_t yes, uint32_t no, AcObjectRef followUp)
{
    AddAnswerButton(m_dialogLayout.buttons[0], answer, yes, followUp);
    AddAnswerButton(m_dialogLayout.buttons[1], answer, no, followUp);
}

MeButton* GameDialog::AddAnswerButton(const GameDialogButton& button, Answer answer, uint32_t argument,
                                      AcObjectRef followUp)
{
    // The larger font: the answers are what the dialog is for.
    GrObjectRef label(new GrText(m_system, gameDialogTextOf(m_system, button.label), kGameDialogCentred, "small"));
    if (label)
        *label->GetEffectRef() = FxObjectRef(new FxStandardButton(m_system));
    auto* made = new MeButton(m_system, button.rect.width, button.rect.height, std::move(label));
    if (!made)
        return nullptr;
    LoControlRef hold(made);
    // A closing dialog takes no answer: a second click runs nothing.
    *made->GetEnableRef() = DaObjectRef(new DaUL(m_system, &m_answerable));
    AcObjectRef actions(new AcCallFunction(m_system, ObjectRef(new DialogMemberCallback(this, answer, argument))));
    if (actions && followUp)
        *actions->GetNextRef() = AcObjectRef(new FollowUp(m_system, std::move(followUp)));
    *made->GetActionsRef() = std::move(actions);
    AddControl(std::move(hold), button.rect.x, button.rect.y);
    m_cancelButton = made;
    return made;
}

void GameDialog::AddEditField(DaObjectRef text, int32_t maxCharacters)
{
    const GameDialogRect& box = Layout().content;
    auto* field = new MeEditBox(m_system, box.width, box.height, std::move(text), "normal", maxCharacters);
    if (!field)
        return;
    LoControlRef hold(field);
    if (LoEntry* entry = AddControl(std::move(hold), box.x, box.y))
        field->BeginEditing(entry);
}

bool GameDialog::PressDefault(const LoEntry* hovered)
{
    LoGroup* group = GetGroup();
    LoEntry* entry = m_defaultButton && group ? group->FindEntry(m_defaultButton) : nullptr;
    if (IsClosing() || !entry)
        return false;
    // A button of the dialog under the pointer, or another one the keys
    // took, takes the select itself; the default that the dialog opened on
    // is pressed where it is, the pointer left alone.
    MeInput& input = m_system->Input();
    const bool underPointer = hovered && input.GetControlAt(input.GetPointerX(), input.GetPointerY()) == hovered;
    if (hovered && hovered->control && (underPointer || hovered->control.Get() != m_defaultButton) &&
        dynamic_cast<MeButton*>(hovered->control.Get()) && group->FindEntry(hovered->control.Get()))
        return false;
    LoControlRef hold(m_defaultButton);
    AcObjectRef actions(*m_defaultButton->GetActionsRef());
    if (actions)
        AcObject::DispatchEvent(actions.Get(), m_system, entry, MeEvent{ME_EVENT_RELEASE, 1});
    return true;
}

LoControl* GameDialog::KeysStartAt() { return m_defaultButton; }

bool gamedialog_SelectDefault(MeSystem* system)
{
    LoGroup* active = system ? system->GetActiveGroup() : nullptr;
    // The front-most first.
    for (uint32_t i = 0; active && i < active->GetCount(); ++i)
        if (LoEntry* entry = active->GetControl(i))
            if (auto* dialog = dynamic_cast<GameDialog*>(entry->control.Get())) {
                LoControlRef hold(dialog);
                return dialog->PressDefault(system->Input().GetHovered());
            }
    return false;
}

void GameDialog::Cancel()
{
    LoGroup* group = GetGroup();
    LoEntry* entry = m_cancelButton && group ? group->FindEntry(m_cancelButton) : nullptr;
    if (IsClosing() || !entry)
        return;
    LoControlRef hold(m_cancelButton);
    AcObjectRef actions(*m_cancelButton->GetActionsRef());
    if (actions)
        AcObject::DispatchEvent(actions.Get(), m_system, entry, MeEvent{ME_EVENT_RELEASE, 1});
}

DialogMemberCallback::DialogMemberCallback(GameDialog* dialog, GameDialog::Answer answer, uint32_t argument)
    : m_dialog(dialog), m_answer(answer), m_argument(argument)
{
}

bool DialogMemberCallback::Call()
{
    if (!m_dialog || !m_answer)
        return true;
    LoControlRef hold(m_dialog);
    (m_dialog->*m_answer)(m_argument);
    return true;
}

// ------------------------------------------------------------------ members

GameQuestionDialog::GameQuestionDialog(MeSystem* system, float width, float height, DaObjectRef title,
                                       DaObjectRef text, AcObjectRef yes)
    : GameDialog(system, width, height, std::move(title)), m_text(std::move(text))
{
    if (!GetPlacement())
        return;
    const GameDialogLayout layout = fe_DialogLayout(GAMEDIALOG_QUESTION, width, height);
    AddTextLine(m_text, layout.content);
    AddAnswerButton(layout.buttons[0], &GameDialog::AnswerClose, 1, std::move(yes));
    // What a question asks ends, deletes or resets something: a stray Enter
    // answers no.
    SetDefaultButton(AddAnswerButton(layout.buttons[1], &GameDialog::AnswerClose, 0));
}

const char* GameQuestionDialog::GetTraceText() { return textOrEmpty(m_text); }

namespace {

// The notice grows by a line for each of its text's lines past the five it
// has room for, so a long path wrapped over lines stays inside the box above
// its button; a screen of 480 lines holds it up to twenty more.
GameDialogLayout messageLayout(GameDialogKind kind, const char* message)
{
    GameDialogLayout l = fe_DialogLayout(kind);
    if (kind != GAMEDIALOG_NOTICE || !message)
        return l;
    constexpr int kRoomLines = 5, kMostExtraLines = 20;
    const float lineHeight = l.content.height / kRoomLines;
    const int lines = 1 + static_cast<int>(std::count(message, message + std::strlen(message), '\n'));
    const float extra = static_cast<float>(std::clamp(lines - kRoomLines, 0, kMostExtraLines)) * lineHeight;
    l.height += extra;
    l.content.height += extra;
    for (uint32_t i = 0; i < l.buttonCount; ++i)
        l.buttons[i].rect.y += extra;
    return l;
}

} // namespace

GameMessageDialog::GameMessageDialog(MeSystem* system, const char* title, const char* message, GameDialogKind kind)
    : GameDialog(system, messageLayout(kind == GAMEDIALOG_NOTICE ? kind : GAMEDIALOG_MESSAGE, message),
                 gameDialogTextOf(system, title)),
      m_text(gameDialogTextOf(system, message))
{
    if (!GetPlacement())
        return;
    // A notice's lines are what the player has to read: the larger font,
    // whose lines stand apart.
    AddTextLine(m_text, Layout().content, kind == GAMEDIALOG_NOTICE ? "small" : "normal");
    SetDefaultButton(AddAnswerButton(Layout().buttons[0], &GameDialog::AnswerClose, 0));
}

const char* GameMessageDialog::GetTraceText() { return textOrEmpty(m_text); }

// The front end's dialogs: short questions and messages built in code over
// the running screen. Every one has the same look (a dark translucent window
// with a lined title frame), the same full-screen shade behind it, the same
// fades, and delivers its answer through its buttons: each button runs a
// short action list whose first action calls an answer operation of the
// dialog. While any of them is open the screen behind is inactive.
#pragma once
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/dialog.h"
#include "widgets/frame.h"

#include <cstdint>

// ------------------------------------------------------------------ layouts

// The members and their sizes, contents and button places, in one table
// for every Part of the front end that builds one.
enum GameDialogKind : uint32_t {
    GAMEDIALOG_QUESTION,
    GAMEDIALOG_MESSAGE,
    GAMEDIALOG_CONNECTING,
    GAMEDIALOG_NEW_CONTROL_LAYOUT,
    GAMEDIALOG_SAVE_LAYOUT_CHANGES,
    GAMEDIALOG_SAVE_CAR_SETUP,
    GAMEDIALOG_OVERWRITE_CAR_SETUP,
    GAMEDIALOG_LOAD_CAR_SETUP,
    GAMEDIALOG_NOTICE, // a message of up to five lines ("\n" between them)
};

struct GameDialogRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct GameDialogButton {
    const char* label = nullptr; // a text id
    GameDialogRect rect;
};

enum : uint32_t { GAMEDIALOG_MAX_BUTTONS = 2 };

struct GameDialogLayout {
    float width = 0.0f;
    float height = 0.0f;
    const char* title = nullptr; // null: the caller's
    // The text line, edit box or list.
    GameDialogRect content;
    uint32_t buttonCount = 0;
    GameDialogButton buttons[GAMEDIALOG_MAX_BUTTONS];
};

// The layout of a member; width and height are the caller's for the
// question (0 for the common 200 x 120) and ignored by the others.
GameDialogLayout fe_DialogLayout(GameDialogKind kind, float width = 0.0f, float height = 0.0f);

// ------------------------------------------------------------------ base

class GameDialog : public MeDialog {
public:
    using Answer = void (GameDialog::*)(uint32_t argument);

    // title: the variable whose text is the title. Builds the look and the
    // shade and makes the screen inactive; without an active frame nothing
    // is built (me_OpenDialog then lets the dialog go). Members are made
    // through me_OpenDialog, and belong to the screen.
    GameDialog(MeSystem* system, float width, float height, DaObjectRef title);
    // A member of the layout table at its size, titled by the table unless
    // a title is given; Layout() keeps its places for the member's parts.
    GameDialog(MeSystem* system, GameDialogKind kind, DaObjectRef title = DaObjectRef());
    ~GameDialog() override;

    uint32_t GetSize() const override { return sizeof(*this); }

    // Once the closing transition has ended the dialog and its shade leave
    // the screen (the dialog traced closed), and the screen is active again
    // when no other game dialog is left open.
    bool Update(float dt, LoEntry* entry) override;
    // The select key: presses the default button, unless a button of the
    // dialog under the pointer or another one hovered takes the press, or
    // there is none, or the dialog closes; true when it pressed.
    bool PressDefault(const LoEntry* hovered);
    // The keys start at the default button, so that the first Enter and
    // the hover agree.
    LoControl* KeysStartAt() override;
    // Starts the closing transition, once; the buttons take no further
    // answer from then on.
    void Close() override;

    // The width a dialog needs from `width` on for its title to stand under
    // its title frame's line in the menus' "small" font: wider when the
    // title is.
    static float WidthToHold(MeSystem* system, const DaObjectRef& title, float width);

    // The title as its variable gives it (members add their class name and
    // their text line for the trace).
    const char* GetTraceTitle() override;

    MeFrame* GetShade() const { return m_shade.Get(); }
    bool IsClosing() const { return m_answerable == 0; }

    // The answer of the question and the message: close.
    void AnswerClose(uint32_t) { Close(); }
    // Escape answers as the last answer button does: "no" or cancel where
    // there are two, the only one (OK) otherwise.
    void Cancel() override;

protected:
    // The button the select key (Enter) presses, and where the keys start.
    void SetDefaultButton(MeButton* button) { m_defaultButton = button; }
    // The last answer button (no, cancel) as the default.
    void DefaultToLastAnswer() { m_defaultButton = m_cancelButton; }
    // A text line showing the variable, centred in the rectangle, in the
    // menus' "normal" font or another.
    void AddTextLine(DaObjectRef text, const GameDialogRect& rect, const char* font = "normal");
    // A button with the label; its actions are the answer, then (when there
    // is one) the follow-up list, offered the button's own event.
    MeButton* AddAnswerButton(const GameDialogButton& button, Answer answer, uint32_t argument,
                              AcObjectRef followUp = AcObjectRef());
    // A one-line entry over the variable in the layout's content place, of
    // at most maxCharacters - 1 characters, ready for typing as the dialog
    // opens.
    void AddEditField(DaObjectRef text, int32_t maxCharacters);
    // The layout's two buttons: the first answers yes, the second no.
    void AddAnswerButtons(Answer answer, uint32_t yes, uint32_t no, AcObjectRef followUp = AcObjectRef());
    const GameDialogLayout& Layout() const { return m_dialogLayout; }
    // A member whose box grows with its text gives its own layout.
    GameDialog(MeSystem* system, const GameDialogLayout& layout, DaObjectRef title);

private:

    // The line over the title spans the title as drawn.
    void fitTitleLine();

    GameDialogLayout m_dialogLayout;
    DaObjectRef m_title;
    // Held here too: the group lets it go as the dialog fades out.
    LoControlRef m_titleFrame;
    MeFrameRef m_shade;
    MeButton* m_cancelButton = nullptr; // the last answer button, held by the dialog's group
    // The button the select key presses (null: none), held by the group.
    MeButton* m_defaultButton = nullptr;
    // 1 until the dialog closes: the buttons' enable variable.
    uint32_t m_answerable = 1;
};

// A callable that runs one answer operation of a dialog with its argument.
// It holds the dialog by plain pointer (the dialog holds it, through its
// button) and a counted reference only while it runs.
class DialogMemberCallback : public MeFunction {
public:
    DialogMemberCallback(GameDialog* dialog, GameDialog::Answer answer, uint32_t argument);
    template <class D>
    DialogMemberCallback(D* dialog, void (D::*answer)(uint32_t), uint32_t argument)
        : DialogMemberCallback(static_cast<GameDialog*>(dialog), static_cast<GameDialog::Answer>(answer), argument)
    {
    }

    uint32_t GetSize() const override { return sizeof(*this); }
    bool Call() override;

private:
    GameDialog* m_dialog;
    GameDialog::Answer m_answer;
    uint32_t m_argument;
};

// ------------------------------------------------------------------ members

// Yes or no: "SID_034" closes and runs the yes list, "SID_035" only closes.
class GameQuestionDialog : public GameDialog {
public:
    GameQuestionDialog(MeSystem* system, float width, float height, DaObjectRef title, DaObjectRef text,
                       AcObjectRef yes);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "GameQuestionDialog"; }
    const char* GetTraceText() override;

private:
    DaObjectRef m_text;
};

// A message with one button, "SID_032", that closes it: one line
// (GAMEDIALOG_MESSAGE) or a few (GAMEDIALOG_NOTICE).
class GameMessageDialog : public GameDialog {
public:
    GameMessageDialog(MeSystem* system, const char* title, const char* message,
                      GameDialogKind kind = GAMEDIALOG_MESSAGE);
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return "GameMessageDialog"; }
    const char* GetTraceText() override;

private:
    DaObjectRef m_text;
};

// The select key over the front game dialog of the system's active group:
// its default button is pressed when the pointer is not on one of its
// buttons (true); else the select is the pointer's press as before.
bool gamedialog_SelectDefault(MeSystem* system);

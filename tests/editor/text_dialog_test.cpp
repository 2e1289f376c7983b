// The one-line text prompt: its line's escapes, Ok and Cancel, the checked
// names and the group prompts.
#include "editor/message_dialog.h"
#include "editor/text_dialog.h"
#include "widgets/data_numeric.h"
#include "widgets/system.h"

#include "editor_fixture.h"

#include <cstring>

namespace {

// Checks the one-line prompt and the dialogs built on it by typing into the edit box and pressing
// buttons. The box holds an escaped copy of the variable's text, and only Ok converts it back and
// writes it, so Cancel and the close box change nothing. Name prompts add a check before the
// write: a refused name opens a message in front and leaves the prompt open behind it. The
// escaping itself is also tested directly, without a screen.
class TextDialog : public EditorTest {
protected:
    // A prompt over an owned string holding the text.
    EdTextDialog* prompt(const char* text, const char* title = "Prompt")
    {
        variable = DaObjectRef(new DaString(&screen, text, nullptr));
        me_EdTextDialog(&screen, variable, title);
        return frontAs<EdTextDialog>();
    }
    // A variable without text reads as an empty string, because a std::string cannot be made from
    // null.
    std::string value() { return variable->GetText() ? variable->GetText() : ""; }

    DaObjectRef variable;
};

TEST_F(TextDialog, PlacesTheLineAndButtons)
{
    EdTextDialog* dialog = prompt("x");
    ASSERT_TRUE(dialog);
    LoEntry* box = nullptr;
    ASSERT_TRUE(child<MeEditBox>(dialog, &box));
    EXPECT_EQ((std::vector<float>{box->x - 1, box->y - 15, box->control->GetWidth(), box->control->GetHeight()}),
              (std::vector<float>{10, 5, 128, 10}));
    MePoint ok, cancel;
    ASSERT_TRUE(findButton(dialog, "Ok", &ok) && findButton(dialog, "Cancel", &cancel));
    const MePoint origin = at(dialog, 0, 0);
    // findButton gives centres, so half the size is taken off to get the corner. Ok is 30 wide and
    // Cancel 50, which puts them at 20 to 50 and 78 to 128.
    EXPECT_FLOAT_EQ(ok.x - 15 - origin.x, 20);
    EXPECT_FLOAT_EQ(ok.y - 5 - origin.y, 19);
    EXPECT_FLOAT_EQ(cancel.x - 25 - origin.x, 78);
    EXPECT_FLOAT_EQ(cancel.y - 5 - origin.y, 19);
}

TEST_F(TextDialog, LineBreaksAndBackslashesSurviveOk)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // A line break is shown as a backslash and an n, and a stored backslash is doubled. Without
    // the doubling, the path in the second case would come back from Ok with a line break in place
    // of its backslash and n.
    for (const Case& c :
         {Case{"a\nb", "a\\nb"}, Case{"C:\\new", "C:\\\\new"}, Case{"Data\\", "Data\\\\"}, Case{"", ""}}) {
        EdTextDialog* dialog = prompt(c.stored);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(boxText(dialog), c.shown);
        press(dialog, "Ok");
        EXPECT_EQ(value(), c.stored);
        EXPECT_EQ(dialogCount(), 0u);
    }
}

TEST_F(TextDialog, TypedBackslashNStoresALineBreak)
{
    EdTextDialog* dialog = prompt("old");
    ASSERT_TRUE(dialog);
    // The typed text holds a backslash followed by an n, two characters, and not a line break.
    type(dialog, "one\\ntwo");
    EXPECT_EQ(boxText(dialog), "one\\ntwo");
    EXPECT_EQ(value(), "old"); // nothing reaches the variable before Ok
    press(dialog, "Ok");
    EXPECT_EQ(value(), "one\ntwo");
}

TEST_F(TextDialog, CancelAndTheCloseBoxLeaveTheVariable)
{
    for (bool closeBox : {false, true}) {
        EdTextDialog* dialog = prompt("kept");
        ASSERT_TRUE(dialog);
        type(dialog, "changed");
        if (closeBox) {
            LoEntry* placed = dialog->GetPlacement();
            // The prompt is 150 wide and its close box starts 11 in from the right edge; adding 4
            // on both axes hits the middle of the box.
            click(MePoint{placed->x + 150 - 11 + 4, placed->y + 3 + 4});
        } else {
            press(dialog, "Cancel");
        }
        EXPECT_EQ(dialogCount(), 0u);
        EXPECT_EQ(value(), "kept");
    }
}

TEST_F(TextDialog, ANumberPromptWritesTheBoundField)
{
    float grid = 8.0f;
    // The variable is bound to the local float, so Ok writes straight into grid, which has to
    // outlive the dialog.
    me_EdTextDialog(&screen, DaObjectRef(new DaFloat(&screen, &grid)), "Set horizontal grid size");
    EdTextDialog* dialog = frontAs<EdTextDialog>();
    ASSERT_TRUE(dialog);
    type(dialog, "16");
    press(dialog, "Ok");
    EXPECT_FLOAT_EQ(grid, 16.0f);
}

TEST_F(TextDialog, NamesThatBecomeFileNamesAreChecked)
{
    LoControlRef taken(new MeVisual(&screen));
    taken->SetName(&screen, "Taken");
    screen.Objects().AddControl(taken);
    LoControlRef edited(new MeVisual(&screen));
    edited->SetName(&screen, "Mine");
    screen.Objects().AddControl(edited);
    struct Case {
        const char* typed;
        const char* refusal; // null: accepted
    };
    // A name of 64 characters is refused. The string is declared outside the loop because the case
    // keeps only a pointer to its text.
    const std::string longName(64, 'n');
    // "Mine" is the control's own present name and must be accepted: a control does not clash with
    // itself.
    for (const Case& c : {Case{"Taken", "Name in use"}, Case{"..\\x", "Invalid name"}, Case{"a/b", "Invalid name"},
                          Case{"", "Invalid name"}, Case{longName.c_str(), "Invalid name"}, Case{"Mine", nullptr},
                          Case{"Fresh", nullptr}}) {
        edited->EditName();
        EdTextDialog* dialog = frontAs<EdTextDialog>();
        ASSERT_TRUE(dialog);
        type(dialog, c.typed);
        press(dialog, "Ok");
        if (c.refusal) {
            auto* message = frontAs<EdMessageDialog>();
            ASSERT_TRUE(message) << c.typed;
            EXPECT_STREQ(message->GetTitle(), c.refusal);
            press(message, "Ok");
            EXPECT_EQ(front(), dialog); // the prompt stays open
            // The refused prompt is still open, so it is closed here to let the next case start
            // without dialogs.
            press(dialog, "Cancel");
        } else {
            EXPECT_STREQ(edited->GetNameText(), c.typed);
        }
        EXPECT_EQ(dialogCount(), 0u) << c.typed;
    }
}

TEST_F(TextDialog, NewGroupStartsWithAFreeDefaultName)
{
    me_OpenDialog<EdNewGroupDialog>(&screen);
    EXPECT_EQ(boxText(front()), "default1");
    press(front(), "Cancel");
    LoControlRef control(new MeVisual(&screen));
    // One default name is taken by a control and the next by a group. The search must skip both,
    // so it arrives at "default3".
    control->SetName(&screen, "default1");
    screen.Objects().AddControl(control);
    LoGroupRef group(new LoGroup(&screen));
    group->SetName(&screen, "default2");
    screen.Objects().AddGroup(group);
    auto* dialog = me_OpenDialog<EdNewGroupDialog>(&screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(boxText(dialog), "default3");
    press(dialog, "Ok");
    // The two groups are "default2" and "default3"; the prompt cancelled at the start made none.
    ASSERT_EQ(screen.Objects().GetGroupCount(), 2u);
    EXPECT_TRUE(screen.Objects().FindGroup("default3"));
    // A taken group name is refused.
    dialog = me_OpenDialog<EdNewGroupDialog>(&screen);
    type(dialog, "default2");
    press(dialog, "Ok");
    ASSERT_TRUE(frontAs<EdMessageDialog>());
    EXPECT_STREQ(front()->GetTitle(), "Name in use");
    // The refused name added no group, so the count is still two.
    EXPECT_EQ(screen.Objects().GetGroupCount(), 2u);
}

TEST_F(TextDialog, LoadGroupAsksOnlyForANameAndReportsOneNotFound)
{
    auto* dialog = me_OpenDialog<EdLoadGroupDialog>(&screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(boxText(dialog), "");
    // The record is emptied first, so an empty one after Ok shows that a blank name closes the
    // prompt without a recorded call.
    screen.calls.clear();
    press(dialog, "Ok");
    EXPECT_TRUE(screen.calls.empty());
    EXPECT_EQ(dialogCount(), 0u);

    dialog = me_OpenDialog<EdLoadGroupDialog>(&screen);
    type(dialog, "Nowhere");
    press(dialog, "Ok");
    auto* message = frontAs<EdMessageDialog>();
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->GetTitle(), "Group not found");
    EXPECT_STREQ(message->GetTraceText(), "Nowhere");
    // Only the message is left: unlike a refused name, a group that is not found does not keep the
    // prompt open.
    EXPECT_EQ(dialogCount(), 1u);
}

TEST(PromptLine, EscapingRoundTrips)
{
    // The case of a backslash followed by an n matters most: it has to come back as two
    // characters, not as a line break.
    for (const char* text : {"", "plain", "a\nb", "\\", "\\n", "C:\\new", "\n\n\\\\", "tail\\"})
        EXPECT_EQ(ed_UnescapeLine(ed_EscapeLine(text).c_str()), text) << text;
    // A backslash before another letter, or alone at the end, is no escape and is passed through
    // as it stands.
    EXPECT_EQ(ed_UnescapeLine("a\\xb\\"), "a\\xb\\"); // other backslashes stay
}

} // namespace

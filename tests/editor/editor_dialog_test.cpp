// The editor dialogs' frame and buttons, and the message box.
#include "editor/message_dialog.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/picture.h"

#include "editor_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Opens editor dialogs on the fixture's screen, drives them with pointer input and reads the
// outcome from placements, recorded drawing and the dialog trace. Expected screen points add up
// three parts: the dialog's placement, the frame's margins (1 unit at the left, 15 at the top) and
// the offset inside the client area. A newly opened dialog becomes entry 0 of the active group,
// which is what front() reads, so the tests fetch it again after a dialog opens or closes. The
// last test builds screens of its own, because it needs one to write files and others to read
// them.
TEST_F(EditorTest, AButtonRunsOnlyWhenReleasedOverItAndLooksPressedWhileHeld)
{
    me_ShowMessage(&screen, "Title", "text");
    EdDialog* dialog = front();
    ASSERT_TRUE(dialog);
    MePoint ok;
    ASSERT_TRUE(findButton(dialog, "Ok", &ok));
    // The centre is the placement, the frame margin, the button's client offset (59, 19) and half
    // of its 30 by 10 size.
    EXPECT_FLOAT_EQ(ok.x, dialog->GetPlacement()->x + 1 + 59 + 15);
    EXPECT_FLOAT_EQ(ok.y, dialog->GetPlacement()->y + 15 + 19 + 5);

    // The grey of the label's rectangle (lighter than the dialog's, for the
    // black label to read on it) marks where the button is drawn.
    auto buttonAt = [&](float* x, float* y) {
        // This first take throws away what was recorded earlier, so the search below sees only the
        // drawing made by the next line.
        screen.take();
        screen.Draw();
        for (const Drawn& d : screen.take())
            if (d.kind == 'R' && d.colour[0] == 0.8f && d.rect[2] == 30.0f) {
                *x = d.rect[0];
                *y = d.rect[1];
                return true;
            }
        // Without a match the caller's x and y keep their old values, so callers must test the
        // result before they compare.
        return false;
    };
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(buttonAt(&x0, &y0));
    screen.Input().MovePointer(ok.x, ok.y);
    screen.Input().PointerPress(1);
    ASSERT_TRUE(buttonAt(&x1, &y1));
    // While held, the button is drawn one unit further right and down.
    EXPECT_FLOAT_EQ(x1, x0 + 1);
    EXPECT_FLOAT_EQ(y1, y0 + 1);
    // The pointer leaves with the button still held. The release then lands 100 units away on both
    // axes, which must cancel the press and put the drawing back.
    screen.Input().MovePointer(ok.x + 100, ok.y + 100);
    screen.Input().PointerRelease();
    EXPECT_EQ(dialogCount(), 1u); // released outside: nothing ran
    ASSERT_TRUE(buttonAt(&x1, &y1));
    EXPECT_FLOAT_EQ(x1, x0);
    // A cancelled press must not leave the button stuck: a normal click on the same point still
    // closes the message.
    click(ok);
    EXPECT_EQ(dialogCount(), 0u);
}

// The editor's own types report the class of the framework type they build on: the dialog that of
// MeFrame, its button that of LoFocusable. GetClass therefore cannot tell an editor dialog from a
// plain frame, and the fixture's helpers use dynamic_cast instead.
TEST_F(EditorTest, ButtonsDialogsAndListsReportTheirFrameworkClasses)
{
    me_EdVariableListDialog(&screen);
    EdDialog* dialog = front();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetClass(), MeFrame::s_descriptor);
    EXPECT_EQ(child<EdButtonBase>(dialog)->GetClass(), LoFocusable::s_descriptor);
    EXPECT_EQ(child<LoListBox>(dialog)->GetClass(), LoListBox::s_descriptor);
}

TEST_F(EditorTest, TheFrameFixesTheClientAreaTitleBarAndCloseBox)
{
    auto* dialog = me_OpenDialog<EdDialog>(&screen, 130.0f, 200.0f, "Frame");
    ASSERT_TRUE(dialog);
    // The frame takes 1 unit at the left, right and bottom and 15 at the top: 130 - 2 = 128 wide
    // and 200 - 16 = 184 high.
    EXPECT_FLOAT_EQ(dialog->GetClientWidth(), 128.0f);
    EXPECT_FLOAT_EQ(dialog->GetClientHeight(), 184.0f);
    EXPECT_FLOAT_EQ(dialog->GetClientX(), 1.0f);
    EXPECT_FLOAT_EQ(dialog->GetClientY(), 15.0f);
    LoEntry* close = dialog->GetCloseEntry();
    LoEntry* title = dialog->GetTitleEntry();
    ASSERT_TRUE(close && title);
    // The close box starts 11 units in from the right edge: 130 - 11 = 119.
    EXPECT_EQ((std::vector<float>{close->x, close->y, close->control->GetWidth(), close->control->GetHeight()}),
              (std::vector<float>{119, 3, 8, 8}));
    EXPECT_EQ((std::vector<float>{title->x, title->y, title->control->GetWidth(), title->control->GetHeight()}),
              (std::vector<float>{1, 1, 128, 12}));
    // AddControl takes client coordinates, while the entry stores frame coordinates, so (0, 0)
    // becomes (1, 15).
    LoEntry* added = dialog->AddControl(LoControlRef(new MeVisual(&screen)), 0.0f, 0.0f);
    ASSERT_TRUE(added);
    EXPECT_FLOAT_EQ(added->x, 1.0f);
    EXPECT_FLOAT_EQ(added->y, 15.0f);
    // The close box closes it.
    LoEntry* placed = dialog->GetPlacement();
    // This is the middle of the close box: 119 + 4 across and 3 + 4 down.
    click(MePoint{placed->x + 123, placed->y + 7});
    EXPECT_EQ(dialogCount(), 0u);
}

TEST_F(EditorTest, DraggingTheBackDialogRaisesAndMovesOnlyIt)
{
    auto* back = me_OpenDialog<EdDialog>(&screen, 130.0f, 100.0f, "Back");
    auto* top = me_OpenDialog<EdDialog>(&screen, 130.0f, 100.0f, "Front");
    ASSERT_TRUE(back && top);
    // Placed here, the back dialog has its title bar under the grab point: (110, 105) is 10 units
    // in and 5 down.
    back->GetPlacement()->x = 100.0f;
    back->GetPlacement()->y = 100.0f;
    const float topX = top->GetPlacement()->x, topY = top->GetPlacement()->y;
    screen.Input().MovePointer(110.0f, 105.0f);
    screen.Input().PointerPress(1);
    // Five moves of (4, 2) add up to (20, 10). Moving in steps also shows that the drag does not
    // add the same distance twice.
    for (int i = 1; i <= 5; ++i)
        screen.Input().MovePointer(110.0f + 4.0f * float(i), 105.0f + 2.0f * float(i));
    screen.Input().PointerRelease();
    EXPECT_EQ(front(), back);
    EXPECT_FLOAT_EQ(back->GetPlacement()->x, 120.0f);
    EXPECT_FLOAT_EQ(back->GetPlacement()->y, 110.0f);
    EXPECT_FLOAT_EQ(top->GetPlacement()->x, topX);
    EXPECT_FLOAT_EQ(top->GetPlacement()->y, topY);
}

TEST_F(EditorTest, ATitleBarDraggedAwayKeepsSixteenUnitsOnTheScreen)
{
    auto* dialog = me_OpenDialog<EdDialog>(&screen, 130.0f, 100.0f, "Away");
    ASSERT_TRUE(dialog);
    struct Case {
        float dx, dy, x, y;
    };
    // The title bar covers 1 to 129 across the dialog and is 12 high. Dragged left, its right end
    // stops at 16, so x is 16 - 129 = -113; dragged right, its left end stops at 624, 16 short of
    // 640. Upwards the bar stops at 0, and downwards at 468, where its 12 units still fit above
    // 480.
    for (const Case& c :
         {Case{-2000, 0, 16 - 129, 190}, Case{2000, 0, 623, 190}, Case{0, -2000, 255, -1}, Case{0, 2000, 255, 467}}) {
        // The previous case left the dialog at an edge, so each one starts from the same place,
        // with the grab point inside the title bar.
        dialog->GetPlacement()->x = 255.0f;
        dialog->GetPlacement()->y = 190.0f;
        screen.Input().MovePointer(300.0f, 195.0f);
        screen.Input().PointerPress(1);
        screen.Input().MovePointer(300.0f + c.dx, 195.0f + c.dy);
        screen.Input().PointerRelease();
        EXPECT_FLOAT_EQ(dialog->GetPlacement()->x, c.x) << c.dx << " " << c.dy;
        EXPECT_FLOAT_EQ(dialog->GetPlacement()->y, c.y) << c.dx << " " << c.dy;
    }
}

TEST_F(EditorTest, AMessageShowsItsLineAboveOk)
{
    // A second message does not replace the first: both stay open, the newer one in front.
    me_ShowMessage(&screen, "First", "one");
    me_ShowMessage(&screen, "Second", "two");
    ASSERT_EQ(dialogCount(), 2u);
    auto* message = frontAs<EdMessageDialog>();
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->GetTitle(), "Second");
    LoEntry* text = nullptr;
    ASSERT_TRUE(child<MeVisual>(message, &text));
    // The last visual added is the text: it lies in front of the frame's.
    EXPECT_EQ((std::vector<float>{text->x - 1, text->y - 15, text->control->GetWidth(), text->control->GetHeight()}),
              (std::vector<float>{5, 5, 138, 10}));
    screen.Draw();
    bool drawn = false;
    for (const Drawn& d : screen.take())
        drawn = drawn || (d.kind == 'T' && d.text == "two");
    EXPECT_TRUE(drawn);
    press(message, "Ok");
    // Closing the second message brings the first to the front, so front() is asked again here;
    // the old pointer must not be used.
    press(front(), "Ok");
    EXPECT_EQ(trace(),
              (Lines{"dialog open EdMessageDialog \"First\" \"one\"", "dialog open EdMessageDialog \"Second\" \"two\"",
                     "dialog close EdMessageDialog", "dialog close EdMessageDialog"}));
}

TEST_F(EditorTest, AnUnknownGraphicalClassInAFileOpensAMessage)
{
    uint8_t bytes[64] = {};
    MemWriter out(bytes, sizeof(bytes));
    ASSERT_TRUE(me_WriteClassName(&out, "GrNoSuchThing"));
    // Room() is what the writer left unused, so the reader ends right after the class name instead
    // of running on into the zero bytes.
    MemReader in(bytes, uint32_t(sizeof(bytes) - out.Room()));
    MeVisual visual(&screen);
    GrObjectRef graphical;
    visual.LoadGraphical(&in, &graphical);
    auto* message = frontAs<EdMessageDialog>();
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->GetTitle(), "Unknown graphical class");
    EXPECT_STREQ(message->GetTraceText(), "GrNoSuchThing");
}

} // namespace

namespace {

// A screen file naming a function the reader does not have: over a screen
// being edited the editor's message opens; over the player's game the log
// alone says it, with the file.
TEST_F(EditorTest, AFilesComplaintOpensTheMessageOnlyWhileEditing)
{
    TempDir folder;
    {
        // The function is registered on the writer alone. The saved control holds its name, which
        // the readers below cannot resolve.
        TestScreen writer(folder.path());
        writer.Objects().AddFunction(ObjectRef(new MeFunction("Ping")));
        auto* button = new MeButton(&writer, 40.0f, 20.0f);
        button->SetName(&writer, "Go");
        *button->GetActionsRef() = AcObjectRef(new AcCallFunction(&writer, writer.Objects().FindFunction("Ping")));
        writer.Objects().AddControl(LoControlRef(button));
        ASSERT_TRUE(writer.Objects().SaveAll());
    }
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        LogCapture log;
        TestScreen reader(folder.path());
        // The mode has to be set before FindControl, because that call loads the file and raises
        // the complaint.
        reader.SetEditing(editing);
        // The missing function does not stop the load: the control is found in both modes.
        ASSERT_TRUE(reader.Objects().FindControl("Go"));
        EXPECT_EQ(log.count("Unknown function: Ping in Go.control"), 1) << ::testing::PrintToString(log.lines());
        // Outside editing no dialog has opened, so there may be no active group to ask.
        LoEntry* entry = reader.GetActiveGroup() ? reader.GetActiveGroup()->GetControl(0) : nullptr;
        const bool opened = entry && dynamic_cast<EdMessageDialog*>(entry->control.Get());
        EXPECT_EQ(opened, editing);
        // A message of the editor's own (no file read) opens in both.
        me_ShowMessage(&reader, "Invalid name", "x");
        entry = reader.GetActiveGroup()->GetControl(0);
        EXPECT_TRUE(entry && dynamic_cast<EdMessageDialog*>(entry->control.Get()));
    }
}

} // namespace

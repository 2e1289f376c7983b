// The system driving a screen: hover, press and release, keyboard
// navigation, the hover fades, quitting, and the paint states of controls.
#include "widgets/editor_dialogs.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Puts four 50 by 50 probes into a 640 by 480 root frame, with centres A (125, 125), B (325, 125),
// C (85, 325) and D (525, 425). The direction tests depend on these numbers. The recorder's lines
// read name, event number, argument, then the pointer in that control's own coordinates.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        me_ClearDialogCalls();
        root = new MeFrame(&screen, 640.0f, 480.0f, LoGroupRef(new LoGroup(&screen)));
        root->SetName(&screen, "root");
        a = add("A", 100, 100);
        b = add("B", 300, 100);
        c = add("C", 60, 300);
        d = add("D", 500, 400);
        screen.SetFirstControl(root);
        screen.SetObserver(&recorder);
        // Puts the hover on root before a test starts, so the first move in a test sends root an
        // out event. The lines recorded up to here are thrown away by take, which also empties the
        // recorder.
        screen.Input().RefreshHover();
        recorder.take();
    }

    Probe* add(const char* name, float x, float y)
    {
        auto* probe = new Probe(&screen, 50.0f, 50.0f);
        probe->SetName(&screen, name);
        root->GetGroup()->AppendControl(probe, x, y);
        return probe;
    }
    LoEntry* entry(Probe* probe) { return root->GetGroup()->FindEntry(probe); }

    TestScreen screen;
    Recorder recorder;
    MeFrame* root = nullptr;
    Probe *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(Screen, PointerMovesSendOutInAndMove)
{
    screen.Input().MovePointer(110, 120);
    // Root was hovered, so it gets the out (8) first. A's in (7) and move (9) are in its own
    // coordinates: 110 - 100 = 10 and 120 - 100 = 20.
    EXPECT_EQ(recorder.take(), (Lines{"root 8 0 110 120", "A 7 0 10 20", "A 9 0 10 20"}));
    screen.Input().MovePointer(310, 105);
    // The out reports the new pointer position measured from A: 310 - 100 = 210, 105 - 100 = 5.
    EXPECT_EQ(recorder.take(), (Lines{"A 8 0 210 5", "B 7 0 10 5", "B 9 0 10 5"}));
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
    screen.Input().CharPress('x');
    EXPECT_EQ(recorder.take(), (Lines{"B 4 120 10 5"}));
    screen.Input().MovePointer(310, 105);
    EXPECT_TRUE(recorder.take().empty()); // unchanged: nothing sent
}

TEST_F(Screen, AReleaseAwayFromThePressedControlIsOutside)
{
    screen.Input().MovePointer(110, 110);
    recorder.take();
    screen.Input().PointerPress(1);
    EXPECT_EQ(screen.Input().GetFocused(), entry(a));
    screen.Input().MovePointer(310, 110);
    screen.Input().PointerRelease();
    const Lines lines = recorder.take();
    // A keeps receiving events while it is pressed, even at 210, beyond its 50 units of width. B
    // gets its in only after A's release, event 3, which repeats the 1 given to PointerPress.
    EXPECT_EQ(lines, (Lines{"A 1 1 10 10", "A 9 0 10 10", "A 8 0 210 10", "A 9 0 210 10", "A 3 1 210 10",
                            "B 7 0 10 10", "B 9 0 10 10"}));
    EXPECT_EQ(screen.Input().GetFocused(), nullptr);
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
}

TEST_F(Screen, AnUnusedDirectionKeyMovesTheHoverToTheNearestControlThatWay)
{
    screen.Input().MovePointer(125, 125);
    screen.Input().PressKey(ME_KEY_RIGHT); // to the right: B is nearer than D, C lies below
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
    // The pointer jumps to the middle of the control reached, 300 + 25 = 325, and the next
    // direction key starts from there. Such a jump does not count as the pointer having been
    // moved.
    EXPECT_EQ(screen.Input().GetPointerX(), 325.0f);
    EXPECT_EQ(screen.Input().GetPointerY(), 125.0f);
    EXPECT_FALSE(screen.Input().PointerMoved());
    screen.Input().PressKey(ME_KEY_DOWN); // downward from B: D is within 45 degrees, C is not
    // From B, D is 200 across and 300 down, so more down than sideways; C is 240 across and only
    // 200 down.
    EXPECT_EQ(screen.Input().GetHovered(), entry(d));
    screen.Input().PressKey(ME_KEY_UP); // upward from D: B; A lies beyond 45 degrees
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
    screen.Input().PressKey(ME_KEY_UP); // nothing above B
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));

    // A control that consumes the key keeps the hover.
    b->consumeKeys = true;
    screen.Input().PressKey(ME_KEY_LEFT);
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
    // One that cannot take the focus is passed over: C, farther, wins.
    b->consumeKeys = false;
    a->focusable = false;
    screen.Input().PressKey(ME_KEY_LEFT);
    // From B, C is 240 to the left and 200 down, just inside 45 degrees; it is reached only once
    // A, straight to the left, is ruled out.
    EXPECT_EQ(screen.Input().GetHovered(), entry(c));
}

TEST_F(Screen, HoverFadesOutAndResumes)
{
    screen.Input().SetFocusTimes(0.05f, 0.0f);
    screen.Input().MovePointer(110, 110);
    screen.Update(1.0f);
    screen.Input().MovePointer(310, 110);
    EXPECT_EQ(screen.Input().GetFadingCount(), 0u); // a focus-out time of 0 forgets

    screen.Input().SetFocusTimes(0.05f, 0.5f);
    screen.Input().MovePointer(110, 110);
    screen.Update(1.0f);
    EXPECT_EQ(screen.Input().GetHoverFade(), 1.0f);
    screen.Input().MovePointer(310, 110);
    float value = 0.0f;
    ASSERT_TRUE(screen.Input().GetFadingValue(entry(a), &value));
    EXPECT_EQ(value, 1.0f);
    screen.Update(0.25f);
    ASSERT_TRUE(screen.Input().GetFadingValue(entry(a), &value));
    // 0.25 of the 0.5 second fade-out has passed, so half of the highlight is left.
    EXPECT_EQ(value, 0.5f);
    screen.Input().MovePointer(110, 110);
    EXPECT_EQ(screen.Input().GetHoverFade(), 0.5f); // resumes where the fade stood
    EXPECT_FALSE(screen.Input().GetFadingValue(entry(a), &value));
    screen.Update(0.5f);
    // B had reached 1 while hovered for 0.25 seconds, and 0.5 seconds is the whole fade-out, so
    // its record is dropped.
    EXPECT_FALSE(screen.Input().GetFadingValue(entry(b), &value)); // faded out
}

TEST_F(Screen, TheFirstQuitDelayCounts)
{
    screen.Quit(0.25f);
    screen.Quit(1.0f);
    // Each call tells the first control, its children and the active frame.
    EXPECT_EQ(recorder.take(), (Lines{"root 12 0 0 0", "A 12 0 -100 -100", "B 12 0 -300 -100", "C 12 0 -60 -300",
                                      "D 12 0 -500 -400", "- 12 0 0 0", "root 12 0 0 0", "A 12 0 -100 -100",
                                      "B 12 0 -300 -100", "C 12 0 -60 -300", "D 12 0 -500 -400", "- 12 0 0 0"}));
    EXPECT_TRUE(screen.Update(0.125f));
    // The second call's longer delay is ignored: 0.125 + 0.125 reaches the 0.25 of the first, with
    // no rounding, and Update answers false in the step that quits.
    EXPECT_FALSE(screen.Update(0.125f));
    EXPECT_EQ(recorder.take(), (Lines{"quit"}));
}

TEST_F(Screen, DefaultNamesSkipTakenOnes)
{
    for (const char* name : {"default1", "default2"}) {
        LoControlRef probe(new Probe(&screen));
        probe->SetName(&screen, name);
        screen.Objects().AddControl(probe);
    }
    EXPECT_STREQ(screen.Objects().MakeDefaultName(), "default3");
}

TEST_F(Screen, ControlsPaintWithTheirHighlight)
{
    screen.Input().SetFocusTimes(0.5f, 0.5f);
    screen.Draw();
    EXPECT_EQ(a->lastLevel, 1.0f);
    screen.Input().MovePointer(110, 110);
    screen.Update(0.125f);
    screen.Draw();
    // The level is 1 plus the hover fade: 0.125 of a 0.5 second fade-in gives 1.25. Full hover
    // gives 2 and a press 3.
    EXPECT_EQ(a->lastLevel, 1.25f);
    screen.Update(1.0f);
    screen.Draw();
    EXPECT_EQ(a->lastLevel, 2.0f);
    screen.Input().PointerPress(1);
    screen.Draw();
    EXPECT_EQ(a->lastLevel, 3.0f);
    screen.Input().PointerRelease();
    screen.Input().MovePointer(310, 110);
    screen.Update(0.25f);
    screen.Draw();
    EXPECT_EQ(a->lastLevel, 1.5f); // fading out
    EXPECT_EQ(a->lastFocusing, 0);
}

TEST_F(Screen, RemovingTheHoveredAndFocusedControlClearsBoth)
{
    screen.Input().MovePointer(110, 110);
    screen.Input().PointerPress(1);
    ASSERT_EQ(screen.Input().GetHovered(), entry(a));
    ASSERT_EQ(screen.Input().GetFocused(), entry(a));
    // Nothing below uses a: the fixture has only a raw pointer and no reference to keep the probe
    // alive.
    root->GetGroup()->RemoveControl(a, &screen);
    EXPECT_EQ(screen.Input().GetHovered(), nullptr);
    EXPECT_EQ(screen.Input().GetFocused(), nullptr);
}

TEST_F(Screen, TheActiveFrameTakesNoHitItself)
{
    // The active frame covers the screen; A under it stays reachable.
    screen.Input().MovePointer(110, 110);
    EXPECT_EQ(screen.Input().GetHovered(), entry(a));
    // A dialog in the active frame lies over it.
    auto* dialog = new Probe(&screen, 100.0f, 100.0f);
    dialog->SetName(&screen, "dialog");
    // Minus one centres the control: (640 - 100) / 2 = 270, so the point (300, 200) below falls on
    // the dialog.
    LoEntry* placed = a->AddToActiveFrame(dialog, -1.0f, -1.0f, true);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->x, 270.0f);
    screen.Input().MovePointer(300, 200);
    EXPECT_EQ(screen.Input().GetHovered(), placed);
}

TEST_F(Screen, AControlClosingInItsUpdateLeavesTheWalkWhole)
{
    auto* first = new Probe(&screen);
    first->closeOnUpdate = true;
    auto* second = new Probe(&screen);
    a->AddToActiveFrame(second, 0, 0, true);
    a->AddToActiveFrame(first, 0, 0, true);
    EXPECT_TRUE(screen.Update(0.01f));
    // The closing control takes itself out of the group while the group is being walked; the other
    // must still be visited once, neither skipped nor visited twice.
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 1u);
}

TEST_F(Screen, InactiveScreensLeaveTheFirstControlAlone)
{
    screen.Input().MovePointer(110, 110);
    screen.Input().SetActive(false);
    EXPECT_EQ(screen.Input().GetHovered(), nullptr);
    screen.Input().MovePointer(310, 110);
    EXPECT_EQ(screen.Input().GetHovered(), nullptr);
    screen.Input().SetActive(true);
    // The move made while inactive was still noted, so activating finds B at (310, 110) without
    // another move.
    EXPECT_EQ(screen.Input().GetHovered(), entry(b));
}

} // namespace

// The dialog base: placement at the front of the active frame's group,
// raising on a press, its own group's children, closing and the trace.
#include "widgets/dialog.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Counts the dialogs alive, so a test sees one destroyed.
class CountedDialog : public MeDialog {
public:
    CountedDialog(MeSystem* system, float width, float height) : MeDialog(system, width, height) { ++live; }
    ~CountedDialog() override { --live; }
    // sizeof is that of the class it is written in, so a derived class with fields of its own
    // overrides it again, as TracedDialog does.
    uint32_t GetSize() const override { return sizeof(*this); }
    // Static, so it lasts from one test to the next and SetUp has to reset it. Dialogs of derived
    // classes are counted too.
    static inline int live = 0;
};

// Writes its name into a shared log when drawn.
class OrderProbe : public Probe {
public:
    // The probe only borrows the log, which must still exist whenever the probe is drawn.
    OrderProbe(MeSystem* system, const char* name, Lines* log) : Probe(system, 40.0f, 20.0f), m_log(log)
    {
        SetName(system, name);
    }
    uint32_t GetSize() const override { return sizeof(*this); }
    void Draw(LoEntry*, MePoint, const MeClipRect&, FxPainter*) override { m_log->push_back(GetNameText()); }

private:
    Lines* m_log;
};

// The trace hook is a plain function without a context argument, so its lines have to go to a
// global.
Lines g_trace;
void keepTrace(const char* line) { g_trace.push_back(line); }

class Dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        CountedDialog::live = 0;
        g_trace.clear();
        me_SetDialogTrace(keepTrace);
    }
    // The hook is not part of the screen and would outlast the test. TearDown runs before the
    // fixture's members are destroyed, so dialogs that go with the screen are no longer logged.
    void TearDown() override { me_SetDialogTrace(nullptr); }

    // Asked for afresh each time, because the active group can change during a test.
    LoGroup* active() { return screen.GetActiveGroup(); }

    TestScreen screen;
};

TEST_F(Dialog, TheLaterDialogLiesInFrontAndAPressRaisesTheOther)
{
    auto* first = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    auto* second = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(active()->GetCount(), 2u);
    // Entry 0 is the front of the group; the dialog opened earlier has moved back to entry 1.
    EXPECT_EQ(active()->GetControl(0)->control.Get(), second);
    EXPECT_EQ(first->GetPlacement(), active()->GetControl(1));
    // Both centred; the first moved aside, half under the second.
    EXPECT_FLOAT_EQ(second->GetPlacement()->x, 270.0f);
    EXPECT_FLOAT_EQ(second->GetPlacement()->y, 200.0f);
    first->GetPlacement()->x = 200.0f;

    // The first dialog now spans 200 to 300 and the second 270 to 370, so 230 touches only the
    // first.
    screen.Input().MovePointer(230.0f, 210.0f);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(active()->GetControl(0)->control.Get(), first);
    // The placement follows the entry wherever it went in the group.
    EXPECT_EQ(first->GetPlacement(), active()->GetControl(0));
    EXPECT_FLOAT_EQ(first->GetPlacement()->x, 200.0f);

    // A press where both lie raises the one in front: nothing changes.
    screen.Input().MovePointer(285.0f, 210.0f);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(active()->GetControl(0)->control.Get(), first);
}

TEST_F(Dialog, ChildrenAddedLaterDrawLastAndAreHitFirst)
{
    auto* dialog = me_OpenDialog<CountedDialog>(&screen, 200.0f, 100.0f);
    ASSERT_TRUE(dialog);
    Lines drawn;
    // All three go to the same place, so nothing but the order of adding decides which is drawn
    // last and which is hit.
    for (const char* name : {"shadow", "body", "title"})
        ASSERT_TRUE(dialog->AddControl(LoControlRef(new OrderProbe(&screen, name, &drawn)), 10.0f, 10.0f));
    screen.Draw();
    EXPECT_EQ(drawn, (Lines{"shadow", "body", "title"}));
    // The dialog lies at (220, 190): its children at (230, 200).
    LoEntry* hit = screen.Input().GetControlAt(235.0f, 205.0f);
    ASSERT_TRUE(hit && hit->control);
    EXPECT_STREQ(hit->control->GetNameText(), "title");
}

TEST_F(Dialog, CloseDestroysADialogNobodyElseHolds)
{
    auto* dialog = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(CountedDialog::live, 1);
    dialog->Close();
    // The group held the only reference, so the dialog pointer is dead by now and only the static
    // count can be asked.
    EXPECT_EQ(CountedDialog::live, 0);
    EXPECT_EQ(active()->GetCount(), 0u);
}

TEST_F(Dialog, ADialogHeldElsewhereSurvivesCloseUnseen)
{
    Lines drawn;
    auto* dialog = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(dialog);
    dialog->AddControl(LoControlRef(new OrderProbe(&screen, "child", &drawn)), 0.0f, 0.0f);
    // A second reference, taken while the group still holds its own. It keeps the dialog pointer
    // good after Close.
    LoControlRef held(dialog);
    dialog->Close();
    EXPECT_EQ(CountedDialog::live, 1);
    EXPECT_EQ(active()->GetCount(), 0u);
    // Its entry has left the group, so a placement kept here would point to an entry that is gone.
    EXPECT_EQ(dialog->GetPlacement(), nullptr);
    screen.Draw();
    EXPECT_TRUE(drawn.empty());
    // Closing again is harmless.
    dialog->Close();
    // Drops the last reference, and only now is the dialog destroyed.
    held.Clear();
    EXPECT_EQ(CountedDialog::live, 0);
}

TEST_F(Dialog, ItIsCentredOnTheScreen)
{
    struct Case {
        float width, height, x, y;
    };
    // Half of what the screen leaves over on each axis: (640 - 100) / 2 = 270 and (480 - 50) / 2 =
    // 215. A dialog larger than the screen is not pushed back to 0 but hangs over evenly: (640 -
    // 700) / 2 = -30.
    for (const Case& c : {Case{640, 480, 0, 0}, Case{100, 50, 270, 215}, Case{700, 500, -30, -10}}) {
        auto* dialog = me_OpenDialog<CountedDialog>(&screen, c.width, c.height);
        ASSERT_TRUE(dialog);
        EXPECT_FLOAT_EQ(dialog->GetPlacement()->x, c.x) << c.width;
        EXPECT_FLOAT_EQ(dialog->GetPlacement()->y, c.y) << c.width;
        dialog->Close();
    }
}

TEST_F(Dialog, ChildrenGoToTheIncomingGroupDuringAChange)
{
    auto* dialog = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(dialog);
    // Fetched before the change begins, so that the old group can still be checked afterwards.
    LoGroup* own = dialog->GetGroup();
    // No update follows, so the change is still under way when the probe is added.
    dialog->SetGroup(LoGroupRef(new LoGroup(&screen)), 1.0f, 1.0f, false);
    LoControlRef probe(new Probe(&screen));
    ASSERT_TRUE(dialog->AddControl(probe, 5.0f, 6.0f));
    EXPECT_TRUE(dialog->GetIncoming()->FindEntry(probe.Get()));
    EXPECT_FALSE(own->FindEntry(probe.Get()));
    dialog->Close();
    // A dialog without a group takes nothing and keeps no count.
    auto* bare = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(bare);
    // Takes the dialog's group away while it is still open, which leaves AddControl nowhere to put
    // a control.
    bare->ReleaseReferences();
    LoControlRef other(new Probe(&screen));
    EXPECT_EQ(bare->AddControl(other, 0.0f, 0.0f), nullptr);
    // The one count is the test's own reference. An extra one left by the refused call would keep
    // the control alive for good.
    EXPECT_EQ(other->GetCount(), 1u);
    bare->Close();
}

TEST_F(Dialog, ADialogWithNoScreenIsReleasedAndNotHandedBack)
{
    // Empties the active entry, so there is no frame left whose group could take a dialog.
    ObjectRef::ReleaseControl(&screen.GetActiveEntry()->control);
    EXPECT_EQ(me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f), nullptr);
    // Null alone would not show a leak; the count proves that the dialog made for the call was
    // destroyed again.
    EXPECT_EQ(CountedDialog::live, 0);
}

TEST_F(Dialog, IsAFrameThatNeverTakesTheFocusAndRaisesOnPress)
{
    auto* dialog = me_OpenDialog<CountedDialog>(&screen, 100.0f, 80.0f);
    ASSERT_TRUE(dialog);
    // The dialog has no class descriptor of its own and answers with the frame's.
    EXPECT_EQ(dialog->GetClass(), MeFrame::s_descriptor);
    EXPECT_FALSE(dialog->CanFocus());
    EXPECT_TRUE(dialog->RaisesOnPress());
    // A plain control answers no, so raising on a press is something the dialog adds.
    EXPECT_FALSE(Probe(&screen).RaisesOnPress());
    dialog->Close();
}

// Traced by the name and texts it is given.
class TracedDialog : public CountedDialog {
public:
    // Only the pointers are kept, so the texts must outlive the dialog; the tests pass string
    // literals.
    TracedDialog(MeSystem* system, const char* name, const char* title, const char* text)
        : CountedDialog(system, 100.0f, 80.0f), m_name(name), m_title(title), m_text(text)
    {
    }
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetTraceClass() override { return m_name; }
    const char* GetTraceTitle() override { return m_title; }
    const char* GetTraceText() override { return m_text; }

private:
    const char *m_name, *m_title, *m_text;
};

TEST_F(Dialog, TracesOpenAndCloseOfShownDialogsOnly)
{
    auto* dialog =
        me_OpenDialog<TracedDialog>(&screen, "GameQuestionDialog", "Quit VRAX 2?", "Your settings are saved.");
    ASSERT_TRUE(dialog);
    dialog->Close();
    ASSERT_TRUE(me_OpenDialog<TracedDialog>(&screen, "EdMessageDialog", "Title", ""));
    ASSERT_TRUE(me_OpenDialog<CountedDialog>(&screen, 10.0f, 10.0f)); // no class name: not traced
    // An open line carries the name, the title and the text, with quotes even around an empty
    // text; a close line carries only the name. The second dialog is still open, so it has no
    // close line yet.
    EXPECT_EQ(g_trace, (Lines{"dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"",
                              "dialog close GameQuestionDialog", "dialog open EdMessageDialog \"Title\" \"\""}));
    g_trace.clear();
    // The screen's end: the dialog still open goes, and says so; one made
    // with no screen is never traced.
    ObjectRef::ReleaseControl(&screen.GetActiveEntry()->control);
    // It has a trace name, yet neither its making nor its release may add a line, because it was
    // never shown.
    EXPECT_EQ(me_OpenDialog<TracedDialog>(&screen, "EdMessageDialog", "Nowhere", ""), nullptr);
    EXPECT_EQ(g_trace, (Lines{"dialog close EdMessageDialog"}));
    EXPECT_EQ(CountedDialog::live, 0);
}

} // namespace

// The lists of controls and the dialogs that make, load and place controls.
#include "editor/control_dialogs.h"
#include "editor/control_lists.h"
#include "editor/message_dialog.h"
#include "widgets/button.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include "editor_fixture.h"

#include <algorithm>

namespace {

// A class of frame of its own, as the game's frames are.
class TestLinedFrame : public MeFrame {
public:
    explicit TestLinedFrame(MeSystem* system) : MeFrame(system) {}
    // Gives the class a descriptor apart from MeFrame's, by which the frame filter can leave it
    // out although it derives from MeFrame.
    ME_DECLARE_CLASS();
};
ME_DEFINE_CLASS(TestLinedFrame);

// Builds small sets of named controls and groups, then works the lists and dialogs on them. The
// helpers enter what they make in the screen's object registry, where the lists find their rows
// and the dialogs the names in use, so a control made without them would not be listed.
class ControlDialogs : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        me_RegisterClass<TestLinedFrame>("MeTestLinedFrame", "MeFrame", ME_KIND_WIDGET);
    }
    template <class T>
    LoControlRef add(const char* name, T* control)
    {
        // The reference takes hold of the new control before it is named and registered. The
        // caller gets a reference of its own besides the registry's.
        LoControlRef ref(control);
        ref->SetName(&screen, name);
        screen.Objects().AddControl(ref);
        return ref;
    }
    LoControlRef frame(const char* name, LoGroupRef group = LoGroupRef())
    {
        // Without a group argument the frame gets an empty reference and shows no group.
        return add(name, new MeFrame(&screen, 100, 100, std::move(group)));
    }
    LoGroupRef group(const char* name)
    {
        LoGroupRef g(new LoGroup(&screen));
        // A null name leaves the group unnamed, which the test of the dialog's fallback title
        // needs.
        if (name)
            g->SetName(&screen, name);
        screen.Objects().AddGroup(g);
        return g;
    }
    std::vector<std::string> order(LoGroup* g)
    {
        std::vector<std::string> out;
        // Index 0 comes first, the same order in which the group's list shows its rows.
        for (uint32_t i = 0; i < g->GetCount(); ++i)
            out.push_back(g->GetControl(i)->control->GetNameText());
        return out;
    }
};

TEST_F(ControlDialogs, TheFrameFilterListsPlainFramesByNameOnly)
{
    add("Button", new MeButton(&screen));
    frame("Root");
    add("Lined", new TestLinedFrame(&screen));
    frame("Side");
    // A null class means no filter, so this list has all four controls, while the second keeps the
    // two whose class is exactly MeFrame.
    EdControlList all(&screen, 100, 100, nullptr);
    EdControlList frames(&screen, 100, 100, MeFrame::s_descriptor);
    EXPECT_EQ(all.GetItemCount(), 4);
    EXPECT_EQ(rows(&frames), (std::vector<std::string>{"Root", "Side"}));
    // SeekItem chooses the row that the text call then describes. The unfiltered list names the
    // class as second text; the filtered one gives null.
    ASSERT_TRUE(frames.SeekItem(0));
    EXPECT_EQ(frames.GetItemSecondText(), nullptr);
    ASSERT_TRUE(all.SeekItem(0));
    EXPECT_STREQ(all.GetItemSecondText(), "Button");
}

TEST_F(ControlDialogs, ARightClickOpensTheMenuOfTheRowsControlAndBelowTheRowsNothing)
{
    frame("Root");
    frame("Side");
    EdControlList frames(&screen, 100, 100, MeFrame::s_descriptor);
    // Rows are 10 units high, so y 15 falls in row 1, "Side".
    frames.OnMenuRelease(nullptr, MePoint{5, 15}); // row 1
    auto* menu = dynamic_cast<MeEditMenuWindow*>(active()->GetControl(0)->control.Get());
    ASSERT_TRUE(menu);
    EXPECT_STREQ(menu->GetEdited()->GetNameText(), "Side");
    const uint32_t shown = dialogCount();
    // At y 45 the row would be 4, but there are two rows, so the number of open dialogs must stay
    // the same.
    frames.OnMenuRelease(nullptr, MePoint{5, 45});
    EXPECT_EQ(dialogCount(), shown);
}

TEST_F(ControlDialogs, DraggingTheLastEntryToTheTopSwapsOnceAPlace)
{
    LoGroupRef g = group("Main");
    const char* names[] = {"e", "d", "c", "b", "a"};
    // Each control is added at the front of the group, so adding e first and a last gives the
    // order a, b, c, d, e.
    for (const char* name : names)
        g->AddControl(frame(name).Get(), 0, 0);
    EdGroupControlList list(&screen, 100, 100, g);
    ASSERT_EQ(order(g.Get()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    list.OnPointerMove(nullptr, MePoint{5, 45});
    list.OnPress(nullptr, MePoint{5, 45}, 1);
    ASSERT_EQ(list.GetSelection(), 4);
    // The pointer visits y 45, 35, 25, 15 and 5, that is rows 4 to 0. The first step stays in the
    // pressed row and moves nothing; each of the other four swaps "e" with the entry above it, so
    // the rest keep their order. The selection must travel along with "e".
    for (float y = 45; y >= 5; y -= 10) {
        list.OnPointerMove(nullptr, MePoint{5, y});
        const int32_t row = int32_t(y / 10);
        EXPECT_EQ(list.GetSelection(), row);
        EXPECT_STREQ(g->GetControl(uint32_t(row))->control->GetNameText(), "e");
    }
    EXPECT_EQ(order(g.Get()), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    list.OnRelease(nullptr, MePoint{5, 5});
    list.OnPointerMove(nullptr, MePoint{5, 45}); // the button is up: no drag
    EXPECT_EQ(order(g.Get()), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    // A selected row means nothing in another group, so changing the group resets it to -1, no
    // selection.
    list.SetGroup(group("Other"));
    EXPECT_EQ(list.GetSelection(), -1);
}

TEST_F(ControlDialogs, ControlListAddsToItsGroupUnderItsTitle)
{
    LoGroupRef main = group("MainGroup");
    // Root shows the very group the dialog adds to, which sets up the refusal further down.
    frame("Root", main);
    add("Go", new MeButton(&screen));
    me_OpenDialog<EdControlListDialog>(&screen, main);
    auto* dialog = frontAs<EdControlListDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(dialog->GetTitle(), "Add control to MainGroup");
    ASSERT_TRUE(pick(dialog, "Go"));
    press(dialog, "Add");
    EXPECT_EQ(order(main.Get()), (std::vector<std::string>{"Go"}));
    // The root frame shows MainGroup: it cannot go into it.
    ASSERT_TRUE(pick(dialog, "Root"));
    // The refusal opens a message and leaves the group with "Go" alone. The dialog had stayed open
    // after the first Add, so it could be used again.
    press(dialog, "Add");
    ASSERT_TRUE(frontAs<EdMessageDialog>());
    EXPECT_EQ(order(main.Get()), (std::vector<std::string>{"Go"}));
    me_OpenDialog<EdControlListDialog>(&screen, group(nullptr));
    EXPECT_STREQ(front()->GetTitle(), "ControlList");
}

TEST_F(ControlDialogs, ANestedFrameCannotShowTheGroupHoldingIt)
{
    LoGroupRef outer = group("Outer"), inner = group("Inner");
    LoControlRef root = frame("Root", outer);
    LoControlRef panel = frame("Panel", inner);
    outer->AddControl(panel.Get(), 0, 0);
    EXPECT_TRUE(ed_WouldContainItself(root.Get(), inner.Get())); // Root shows Outer, which shows Panel's Inner
    // The shortest loop: Panel shows Inner itself, so it cannot be placed in it.
    EXPECT_TRUE(ed_WouldContainItself(panel.Get(), inner.Get()));
    // Panel shows Inner, which is still empty, so no path leads back to Outer. Being in Outer
    // already does not count as a loop.
    EXPECT_FALSE(ed_WouldContainItself(panel.Get(), outer.Get()));
    EXPECT_TRUE(ed_GroupShows(outer.Get(), panel.Get()));
    EXPECT_FALSE(ed_GroupShows(inner.Get(), root.Get()));
    // Closes the ring Inner, Root, Outer, Panel, Inner. The walk from Inner still finds Panel, by
    // way of Root and Outer, and has to return.
    inner->AddControl(root.Get(), 0, 0); // a loop a file already holds ends the walk
    EXPECT_TRUE(ed_GroupShows(inner.Get(), panel.Get()));
    // Frames and groups in the ring hold each other by counted references, so it must be opened
    // again or none of them would ever be freed.
    inner->RemoveControl(root.Get(), &screen);
}

TEST_F(ControlDialogs, NewControlTakesTheFirstFreeDefaultNameAndChecksTheTypedOne)
{
    // One name is taken by a control and the other by a group. Both count as used, so the first
    // free default is "default3".
    frame("default1");
    group("default2");
    me_OpenDialog<EdNewControlDialog>(&screen);
    auto* dialog = frontAs<EdNewControlDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(boxText(dialog), "default3");
    press(dialog, "Ok"); // no class: stays open
    EXPECT_EQ(front(), dialog);
    ASSERT_TRUE(pick(dialog, "Button"));
    type(dialog, "default1");
    press(dialog, "Ok");
    ASSERT_TRUE(frontAs<EdMessageDialog>()); // in use
    // The dialog beneath is still open with its class chosen, so the test goes on by changing just
    // the name.
    frontAs<EdMessageDialog>()->Close();
    type(dialog, "");
    press(dialog, "Ok"); // empty keeps the default name
    // A new control goes to the end of the registry, so the last index is the one just made.
    LoControlRef made = screen.Objects().GetControl(screen.Objects().GetControlCount() - 1);
    EXPECT_STREQ(made->GetNameText(), "default3");
    EXPECT_EQ(made->GetClass(), MeButton::s_descriptor);
}

TEST_F(ControlDialogs, FirstControlStartsOnTheCurrentOneAndOkWithoutSelectionClearsIt)
{
    LoControlRef root = frame("Root");
    screen.SetFirstControl(root.Get());
    me_EdFirstControlDialog(&screen);
    auto* dialog = frontAs<EdFirstControlDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetList()->GetSelection(), 0);
    // A selection of -1 is none, and Ok then stores a null first control instead of keeping Root.
    dialog->GetList()->SetSelection(-1, false);
    press(dialog, "Ok");
    EXPECT_EQ(screen.GetFirstControl(), nullptr);
}

TEST_F(ControlDialogs, FramelistStartsOnTheHeldFrameAndOkPointsTheReference)
{
    frame("Root");
    add("Lined", new TestLinedFrame(&screen));
    LoControlRef side = frame("Side");
    // The reference starts on Side. The filter leaves "Lined" out, so Side is row 1 in the list,
    // not 2.
    ObjectRef target(side);
    me_EdFrameListDialog(&screen, &target);
    auto* dialog = frontAs<EdFrameListDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(rows(dialog->GetList()), (std::vector<std::string>{"Root", "Side"}));
    EXPECT_EQ(dialog->GetList()->GetSelection(), 1);
    ASSERT_TRUE(pick(dialog, "Root"));
    press(dialog, "Ok");
    EXPECT_STREQ(static_cast<LoControl*>(target.Get())->GetNameText(), "Root");
}

TEST_F(ControlDialogs, LoadControlOfAMissingNameReportsIt)
{
    me_OpenDialog<EdLoadControlDialog>(&screen);
    auto* dialog = frontAs<EdLoadControlDialog>();
    ASSERT_TRUE(dialog);
    type(dialog, "../x"); // never becomes a file name
    press(dialog, "Ok");
    ASSERT_TRUE(frontAs<EdMessageDialog>());
    // A find result of 0 means the newest trace line begins with this text; whatever follows the
    // title is not compared.
    EXPECT_EQ(trace().back().find("dialog open EdMessageDialog \"Invalid name\""), 0u) << trace().back();
    frontAs<EdMessageDialog>()->Close();
    type(dialog, "Missing");
    press(dialog, "Ok");
    ASSERT_TRUE(frontAs<EdMessageDialog>());
    // Here a whole trace line must match, the missing name included, but it may stand anywhere in
    // the trace.
    EXPECT_NE(
        std::find(trace().begin(), trace().end(), "dialog open EdMessageDialog \"Control not found\" \"Missing\""),
        trace().end());
}

} // namespace

// Focusable controls, list boxes, buttons, toggles and visuals: enabling,
// the list's rows and scroll bar, what buttons and toggles run, and their
// records.
#include "foundation/streams.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"

#include "record_bytes.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A list of numbered rows.
class NumberList : public LoListBox {
public:
    // With rows 10 high, the default height of 50 shows five whole rows, the figure the scroll bar
    // tests below reckon with.
    NumberList(MeSystem* system, int32_t count, float width = 100.0f, float height = 50.0f)
        : LoListBox(system, width, height), count(count)
    {
    }
    // Moves the cursor even when the row does not exist. The answer alone tells whether there is a
    // row to read, so it has to be looked at before GetItemText.
    bool SeekItem(int32_t row) override
    {
        cursor = row;
        return row >= 0 && row < count;
    }
    // Steps first and compares afterwards: with 3 rows and the cursor on 2, the cursor becomes 3
    // and the answer is false.
    bool NextItem() override { return ++cursor < count; }
    int32_t GetItemCount() override { return count; }
    const char* GetItemText() override
    {
        // The text lives in a member because the caller gets a bare pointer. The next call
        // overwrites it, so it is good for one row at a time.
        text = "row " + std::to_string(cursor);
        return text.c_str();
    }
    float GetItemHeight() override { return itemHeight; }
    void DrawItem(const MeClipRect&, const MeClipRect&, const char* first, const char*, FxPainter*) override
    {
        // Stored as a std::string, which copies the characters. Keeping the pointer would leave
        // every entry on the text of the last row.
        drawn.push_back(first);
    }
    void DrawSelectedItem(const MeClipRect&, const MeClipRect&, const char* first, const char*, FxPainter*) override
    {
        // The prefix puts the row's state into the same log as its order, so one comparison checks
        // both.
        drawn.push_back(std::string("selected ") + first);
    }
    void DrawHoverItem(const MeClipRect&, const MeClipRect&, const char* first, const char*, FxPainter*) override
    {
        drawn.push_back(std::string("hover ") + first);
    }

    int32_t count;
    int32_t cursor = 0;
    float itemHeight = 10.0f;
    std::string text;
    std::vector<std::string> drawn;
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        me_ClearDialogCalls();
        root = makeRootFrame(&screen);
        ping = new CountingFunction("Ping");
        // The fixture keeps a plain pointer just to read the call count; the reference made here
        // is the one that holds the function.
        screen.Objects().AddFunction(ObjectRef(ping));
        // Bound by address: a test switches a control by assigning to the field, and what a toggle
        // writes can be read back from it.
        screen.Objects().AddVariableUL("Enabled", &enabled);
        screen.Objects().AddVariableUL("Toggle", &toggleValue);
    }

    LoEntry* place(LoControl* control, float x, float y)
    {
        LoEntry* entry = root->GetGroup()->AppendControl(control, x, y);
        // Adding a control does not move the pointer, so the hover is looked up again in case the
        // new control lies under it.
        screen.Input().RefreshHover();
        return entry;
    }
    // On and off values are given as text even for a numeric variable: "1" matches the number 1
    // and is written to the variable as 1.
    DaObjectRef text(const char* value) { return DaObjectRef(new DaString(&screen, value, nullptr)); }
    AcObjectRef call(const char* name)
    {
        // The function is looked up by name at this moment, so it must have been added to the
        // screen's objects before call() is used.
        return AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction(name)));
    }
    template <class T> std::vector<uint8_t> save(T* control)
    {
        // A failed save comes back as an empty vector, so callers check for success by testing for
        // emptiness.
        BufferWriter out;
        return control->Save(&out) ? out.Take() : std::vector<uint8_t>{};
    }

    TestScreen screen;
    MeFrame* root = nullptr;
    CountingFunction* ping = nullptr;
    uint32_t enabled = 1;
    uint32_t toggleValue = 0;
};

TEST_F(Controls, ADisabledButtonRunsNothingButStillOpensItsMenu)
{
    auto* button = new MeButton(&screen, 40, 20);
    *button->GetActionsRef() = call("Ping");
    *button->GetEnableRef() = screen.Objects().FindVariable("Enabled");
    LoEntry* entry = place(button, 100, 100);
    screen.Input().MovePointer(110, 110);
    // The button covers 100 to 140 across and 100 to 120 down, so the pointer at (110, 110) is
    // inside it.
    EXPECT_EQ(button->GetHighlight(), 1.0f);

    enabled = 0;
    // No update runs after the assignment, so the highlight has to be worked out from the variable
    // when it is asked for.
    EXPECT_EQ(button->GetHighlight(), 0.0f) << "hovered, but switched off";
    // Handed straight to the button to see its answer. While disabled it refuses a press and a
    // character, but still takes a pointer move.
    EXPECT_FALSE(button->HandleEvent(entry, MePoint{}, MeEvent{ME_EVENT_PRESS, 1}, 1));
    // The same press once more, this time through the screen's input, with the release that would
    // normally run the action.
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(ping->calls, 0);
    EXPECT_FALSE(button->HandleEvent(entry, MePoint{}, MeEvent{ME_EVENT_CHAR_PRESS, 'a'}, 0));
    EXPECT_TRUE(button->HandleEvent(entry, MePoint{}, MeEvent{ME_EVENT_POINTER_MOVE, 0}, 0));
    screen.Input().PressKey(ME_KEY_MENU);
    screen.Input().ReleaseKey(ME_KEY_MENU);
    // The button sits in the root frame's group, so the menu is the one control counted here.
    ASSERT_EQ(screen.GetActiveGroup()->GetCount(), 1u);
    auto* menu = dynamic_cast<MePopupMenu*>(screen.GetActiveGroup()->GetControl(0)->control.Get());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(MeMenuItem::FindPath(menu->GetItems(), "Enable variable\\Edit\\Value"), nullptr);
    EXPECT_NE(MeMenuItem::FindPath(menu->GetItems(), "Action\\AcCallFunction\\Set Function"), nullptr);
    menu->RunPath("Save");

    enabled = 1;
    screen.Input().MovePointer(110, 110);
    // Press and release are checked one by one, so the count shows which of the two runs the
    // action.
    screen.Input().PointerPress(1);
    EXPECT_EQ(ping->calls, 0) << "the default trigger is the release";
    screen.Input().PointerRelease();
    EXPECT_EQ(ping->calls, 1);
}

TEST_F(Controls, AButtonWhoseActionAnswersFalseEndsTheScreen)
{
    // The second argument is what the function answers when called. It is registered before
    // call("Stop") looks for it.
    screen.Objects().AddFunction(ObjectRef(new CountingFunction("Stop", false)));
    auto* button = new MeButton(&screen, 40, 20);
    *button->GetActionsRef() = call("Stop");
    place(button, 100, 100);
    screen.Input().MovePointer(110, 110);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    // The release itself sets the quitting state, before any update has run; the next update then
    // reports the end by answering false.
    EXPECT_TRUE(screen.IsQuitting());
    EXPECT_FALSE(screen.Update(0.0f));
}

TEST_F(Controls, ListGeometryAndTheRowUnderThePointer)
{
    struct Case {
        int32_t rows;
        bool thumb;
        float length;
    };
    // Five rows fit in 50. For 20 rows the thumb is 50 * 5 / 20 = 12.5 long; with 3 rows, or with
    // exactly 5, everything fits and there is no thumb.
    for (const Case& c : {Case{20, true, 12.5f}, Case{3, false, 0.0f}, Case{5, false, 0.0f}}) {
        NumberList list(&screen, c.rows);
        float top = 0, length = 0;
        EXPECT_EQ(list.GetThumb(&top, &length), c.thumb) << c.rows;
        // The length is compared only when a thumb is reported; otherwise the case has no length
        // to expect.
        if (c.thumb) {
            EXPECT_EQ(length, c.length);
        }
    }
    // This list is in no group, so its events are called directly, with a null entry and points
    // measured from its own corner.
    NumberList list(&screen, 3);
    // 25 / 10 falls in row 2, the last of three. At 35 it would be row 3, which does not exist.
    list.OnPointerMove(nullptr, MePoint{10, 25});
    EXPECT_EQ(list.GetHoverIndex(), 2);
    list.OnPointerMove(nullptr, MePoint{10, 35});
    EXPECT_EQ(list.GetHoverIndex(), -1) << "below the last row";
    // Puts the hover on row 0 first, so that the -1 after the next move is a real change. Cutting
    // -3 / 10 to a whole number gives 0, so a point above the list has to be caught by its sign.
    list.OnPointerMove(nullptr, MePoint{10, 5});
    list.OnPointerMove(nullptr, MePoint{10, -3});
    EXPECT_EQ(list.GetHoverIndex(), -1) << "above the list";
    // The bar's strip at the right edge takes no hover, even though a list of three rows has no
    // thumb to show.
    list.OnPointerMove(nullptr, MePoint{98, 5});
    EXPECT_EQ(list.GetHoverIndex(), -1) << "over the scroll bar";
    // A press in the list selects the hovered row.
    list.OnPointerMove(nullptr, MePoint{10, 15});
    // The press relies on the move before it, which set the hover: 15 lies in row 1, from 10 to
    // 20.
    list.OnPress(nullptr, MePoint{10, 15}, 1);
    EXPECT_EQ(list.GetSelection(), 1);
    // A row outside 0 to 2 clears the selection. It is neither clamped to the nearest row nor
    // ignored, since the first turn starts with row 1 selected.
    for (int32_t row : {-2, 3, 99}) {
        list.SetSelection(row, true);
        EXPECT_EQ(list.GetSelection(), -1) << row;
    }
}

TEST_F(Controls, DrawingShowsTheRowsThatFitWhole)
{
    // At 55 high, five rows fit whole and half of a sixth is left over, which must stay undrawn.
    NumberList list(&screen, 20, 100, 55);
    list.SetSelection(7, true);
    // Row 7 is scrolled just far enough to be the last whole row: 7 - 5 + 1 = 3.
    EXPECT_EQ(list.GetFirstVisible(), 3);
    // 12 is in the second row shown, and with row 3 at the top that is row 4.
    list.OnPointerMove(nullptr, MePoint{10, 12});
    list.Draw(nullptr, MePoint{0, 0}, MeClipRect{0, 0, 640, 480}, nullptr);
    EXPECT_EQ(list.drawn,
              (std::vector<std::string>{"row 3", "hover row 4", "row 5", "row 6", "selected row 7"}));
    list.drawn.clear();
    // With no height, the number of rows that fit cannot be found by division. The list must then
    // draw nothing and drop its hover.
    list.itemHeight = 0.0f;
    list.Draw(nullptr, MePoint{0, 0}, MeClipRect{0, 0, 640, 480}, nullptr);
    list.OnPointerMove(nullptr, MePoint{10, 12});
    EXPECT_TRUE(list.drawn.empty());
    EXPECT_EQ(list.GetHoverIndex(), -1);
}

TEST_F(Controls, TheScrollBarDragsAndPagesButNeverPastTheLastPage)
{
    NumberList list(&screen, 20); // V = 5, thumb 12.5 long, 37.5 of travel
    // At the top of the list the thumb covers 0 to 12.5, so a press at 1 takes hold of it and
    // starts a drag.
    list.OnPress(nullptr, MePoint{98, 1}, 1);
    // Far more than the 37.5 of travel, so the list stops at its last full page: 20 - 5 = 15.
    list.OnPointerMove(nullptr, MePoint{98, 500});
    EXPECT_EQ(list.GetFirstVisible(), 15);
    list.OnRelease(nullptr, MePoint{});
    EXPECT_FALSE(list.IsDragging());
    list.OnPointerMove(nullptr, MePoint{98, -500});
    EXPECT_EQ(list.GetFirstVisible(), 15) << "no drag after the release";

    NumberList paged(&screen, 20);
    // The first press, at 49, is well below the thumb. Repeating it shows that the limit holds
    // after each press and not just at the end.
    for (int i = 0; i < 10; ++i) {
        paged.OnPress(nullptr, MePoint{98, 49}, 1);
        paged.OnRelease(nullptr, MePoint{});
        EXPECT_LE(paged.GetFirstVisible(), 15);
    }
    EXPECT_EQ(paged.GetFirstVisible(), 15);
    // At 15 the thumb covers 37.5 to 50, so 0 is above it. One press goes all the way back to the
    // first row, which is more than the five rows shown at once.
    paged.OnPress(nullptr, MePoint{98, 0}, 1);
    paged.OnRelease(nullptr, MePoint{});
    EXPECT_EQ(paged.GetFirstVisible(), 0);
}

TEST_F(Controls, AToggleFollowsItsVariable)
{
    struct Case {
        const char* what;
        uint32_t value;
        // Whether the toggle is given an on or off value at all; the values themselves are fixed
        // at "1" and "0".
        bool onValue, offValue;
        uint8_t state;
        int onCalls, offCalls;
    };
    // A toggle is on only when its variable equals a given on value. 2 matches neither value and
    // counts as off, and so does 1 when there is no on value to match.
    const Case cases[] = {
        {"holds the on value", 1, true, true, ME_TOGGLE_ON, 1, 0},
        {"holds neither value", 2, true, true, ME_TOGGLE_OFF, 0, 1},
        {"no on value", 1, false, true, ME_TOGGLE_OFF, 0, 1},
    };
    for (const Case& c : cases) {
        // New functions for each case, so that the counts start from zero.
        auto* on = new CountingFunction("On");
        auto* off = new CountingFunction("Off");
        toggleValue = c.value;
        LoControlRef toggle(new MeToggle(&screen));
        auto* t = static_cast<MeToggle*>(toggle.Get());
        *t->GetVariableRef() = screen.Objects().FindVariable("Toggle");
        if (c.onValue)
            *t->GetOnValueRef() = text("1");
        if (c.offValue)
            *t->GetOffValueRef() = text("0");
        *t->GetOnActionsRef() = AcObjectRef(new AcCallFunction(&screen, ObjectRef(on)));
        *t->GetOffActionsRef() = AcObjectRef(new AcCallFunction(&screen, ObjectRef(off)));
        // Nothing is compared at construction. The first update leaves the unknown state, which
        // counts as a change and runs the on or the off actions.
        EXPECT_EQ(t->GetState(), ME_TOGGLE_UNKNOWN);
        t->Update(0.01f, nullptr);
        // The second update finds the same state, so the actions must not run again: the expected
        // counts stay at 1.
        t->Update(0.01f, nullptr);
        EXPECT_EQ(t->GetState(), c.state) << c.what;
        EXPECT_EQ(on->calls, c.onCalls) << c.what;
        EXPECT_EQ(off->calls, c.offCalls) << c.what;
        EXPECT_EQ(t->GetHighlight(), c.state == ME_TOGGLE_ON ? 3.0f : 0.0f) << c.what;
        // Has to come after the counts are read, because the toggle's actions hold the only
        // references to the two functions.
        ObjectRef::ReleaseControl(&toggle);
    }
}

TEST_F(Controls, ClickingAToggleSwitchesItAndSetsTheVariable)
{
    auto* t = new MeToggle(&screen);
    *t->GetVariableRef() = screen.Objects().FindVariable("Toggle");
    *t->GetOnValueRef() = text("1");
    *t->GetOnActionsRef() = call("Ping");
    place(t, 100, 100);
    // Settles the state from unknown to off, since 0 is not the on value. The click then starts
    // from a known state.
    screen.Update(0.01f);
    screen.Input().MovePointer(110, 110);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    // No update runs between the release and these checks: the click itself writes the variable,
    // changes the state and runs the on action.
    EXPECT_EQ(toggleValue, 1u);
    EXPECT_EQ(t->GetState(), ME_TOGGLE_ON);
    EXPECT_EQ(ping->calls, 1);
    // Without an off value it stays on.
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(toggleValue, 1u);
    EXPECT_EQ(t->GetState(), ME_TOGGLE_ON);
    EXPECT_EQ(ping->calls, 1);
    // Something else changes the variable: the toggle follows.
    toggleValue = 0;
    // The toggle compares its variable during an update, so without this one the state would still
    // be the old one.
    screen.Update(0.01f);
    EXPECT_EQ(t->GetState(), ME_TOGGLE_OFF);
}

TEST_F(Controls, AToggleAskedForItsHighlightRunsItsActionsOnItsOwnScreen)
{
    LoControlRef toggle(new MeToggle(&screen));
    auto* t = static_cast<MeToggle*>(toggle.Get());
    *t->GetVariableRef() = screen.Objects().FindVariable("Toggle");
    *t->GetOnValueRef() = text("1");
    *t->GetOffActionsRef() = AcObjectRef(new AcQuit(&screen));
    // The toggle was never placed or updated, so asking for the highlight has to settle the state
    // first. 0 is not "1", so it becomes off and runs AcQuit, which ends the screen the toggle was
    // made with.
    EXPECT_EQ(t->GetHighlight(), 0.0f);
    EXPECT_TRUE(screen.IsQuitting());
    ObjectRef::ReleaseControl(&toggle);
}

TEST_F(Controls, RecordsReadBackAsWritten)
{
    // Makes a new picture on each call, so the controls do not share one even where the name is
    // the same.
    auto picture = [&](const char* name) {
        auto* p = new GrPicture(&screen, text(name));
        p->SetScale(1);
        return GrObjectRef(p);
    };
    LoControlRef button(new MeButton(&screen, 160, 40, picture("Button.tga")));
    button->SetName(&screen, "Ping");
    auto* b = static_cast<MeButton*>(button.Get());
    *b->GetEnableRef() = screen.Objects().FindVariable("Enabled");
    *b->GetActionsRef() = call("Ping");
    *(*b->GetActionsRef())->GetNextRef() = AcObjectRef(new AcQuit(&screen));
    LoControlRef toggle(new MeToggle(&screen));
    auto* t = static_cast<MeToggle*>(toggle.Get());
    *t->GetVariableRef() = screen.Objects().FindVariable("Toggle");
    *t->GetOnValueRef() = text("1");
    *t->GetOffValueRef() = text("0");
    *t->GetOnActionsRef() = call("Ping");
    *t->GetGraphicalRef() = picture("Button.tga");
    LoControlRef visual(new MeVisual(&screen, 640, 480, picture("Menu01.TGA")));

    for (LoControl* control : {button.Get(), toggle.Get(), visual.Get()}) {
        const std::vector<uint8_t> bytes = save(control);
        ASSERT_FALSE(bytes.empty());
        ObjectRef made;
        // Made through the class, as a control read from a file would be, so the copy starts
        // without any of the original's settings.
        control->GetClass()->Create(&made, &screen);
        LoControlRef copy(std::move(made));
        ASSERT_TRUE(copy);
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(copy->Load(&in)) << control->GetClass()->GetName();
        // The load must use up exactly what the save wrote; a byte too many or too few would shift
        // whatever follows in a longer stream.
        EXPECT_EQ(in.Available(), 0u);
        // Comparing the saved bytes covers every field in the record without naming them one by
        // one.
        EXPECT_EQ(save(copy.Get()), bytes) << control->GetClass()->GetName();
        // Cut anywhere, the record does not load.
        for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
            MemReader shortIn(bytes.data(), uint32_t(cut));
            EXPECT_FALSE(copy->Load(&shortIn)) << control->GetClass()->GetName() << " cut at " << cut;
        }
        ObjectRef::ReleaseControl(&copy);
    }
    // The button's record: the focusable's (with its enable variable), then
    // the graphical, then the actions.
    const std::vector<uint8_t> bytes = save(b);
    BufferWriter graphical;
    ASSERT_TRUE(GrObject::SaveByName(&graphical, b->GetGraphicalRef()));
    // Only the end of the record is compared. A name is written as a length byte and its
    // characters, and the last zero byte stands where another action's name would begin.
    const std::vector<uint8_t> tail = RecordBytes()
                                          .named("DaUL")
                                          .named("Enabled")
                                          .bytes(graphical.Take())
                                          .named("AcCallFunction")
                                          .named("Ping")
                                          .named("AcQuit")
                                          .u8(0)
                                          .take();
    // The next line steps back from the end by the tail's size, which would land before the start
    // of a shorter record.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);
    for (LoControlRef* control : {&button, &toggle, &visual})
        ObjectRef::ReleaseControl(control);
}

} // namespace

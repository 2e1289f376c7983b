// The editor's popup menus: entries from paths, the layout of the levels,
// running entries with the pointer, the mover and the sizer, and the
// system's own entries.
#include "widgets/button.h"
#include "widgets/data_expression.h"
#include "widgets/data_numeric.h"
#include "widgets/editor_dialogs.h"
#include "widgets/popup_menu.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Texts are 6 units a character wide.
class MeasuringScreen : public TestScreen {
public:
    float DeviceMeasureText(const char* text, const char*, float, float, uint32_t, float* width, float* height,
                            uint32_t* lines) override
    {
        *width = 6.0f * float(text ? std::strlen(text) : 0);
        *height = 10.0f;
        *lines = 1;
        return *width;
    }
};

// Walks only the siblings linked by next. Submenus are not entered, so each level is compared by
// passing its parent's firstChild. An entry without text shows as an empty string and still holds
// its place in the order.
std::vector<std::string> texts(const MeMenuItem* chain)
{
    std::vector<std::string> out;
    for (; chain; chain = chain->next)
        out.push_back(chain->GetText() ? chain->GetText() : "");
    return out;
}

// Each test starts with a 40 by 30 probe at (100, 100) in the root frame's group. A point such as
// (110, 110) therefore hits the probe, while (5, 5) hits only the frame behind it.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        // The recorded dialog calls are global, so those of an earlier test would otherwise be
        // counted by dialogs().
        me_ClearDialogCalls();
        root = makeRootFrame(&screen);
        probe = new Probe(&screen, 40.0f, 30.0f);
        probe->SetName(&screen, "P");
        root->GetGroup()->AppendControl(probe, 100, 100);
        // The probe was placed without the pointer moving, so what lies under the pointer has to
        // be worked out again.
        screen.Input().RefreshHover();
    }
    // A test may install the address of a local MeEditorDialogs, which must not stay installed for
    // the next test.
    void TearDown() override { me_SetEditorDialogs(nullptr); }

    // The menu the secondary button opens over the point.
    MePopupMenu* openMenuAt(float x, float y)
    {
        // The pointer goes first, because the control under it decides which entries the menu
        // gets.
        screen.Input().MovePointer(x, y);
        screen.Input().PressKey(ME_KEY_MENU);
        screen.Input().ReleaseKey(ME_KEY_MENU);
        return openMenu();
    }
    MePopupMenu* openMenu()
    {
        // An open menu is the first entry of the active group. The result is null when that group
        // is missing or empty, and also when its first control is something else, such as a mover.
        LoGroup* active = screen.GetActiveGroup();
        return active && active->GetCount() ? dynamic_cast<MePopupMenu*>(active->GetControl(0)->control.Get())
                                            : nullptr;
    }
    void click(float x, float y)
    {
        screen.Input().MovePointer(x, y);
        screen.Input().PointerPress(1);
        screen.Input().PointerRelease();
    }
    int dialogs(const char* title)
    {
        const auto& calls = me_DialogCalls();
        return int(std::count_if(calls.begin(), calls.end(), [&](const MeDialogCall& c) { return c.title == title; }));
    }

    MeasuringScreen screen;
    // Plain pointers that keep nothing alive. The probe lives by the reference its group takes in
    // AppendControl, so a test that removes it from the group needs a reference of its own.
    MeFrame* root = nullptr;
    Probe* probe = nullptr;
};

TEST_F(Menus, PathsMakeOneSubmenuPerNameInTheOrderAdded)
{
    auto* menu = new MePopupMenu(&screen);
    // This menu is never opened on the screen, so the test's reference is what holds it until the
    // end.
    LoControlRef hold(menu);
    // The same path three times must find the existing "Edit" again, not add three submenus of
    // that name.
    for (const char* text : {"Copy", "Paste", "Cut"})
        menu->AddItem("Edit", me_MenuCommand(text, ObjectRef(), [] {}));
    menu->AddItem("A\\B", me_MenuCommand("Deep", ObjectRef(), [] {}));
    // A name in a path is cut to 63 characters. The 70 character path and the 63 character one
    // must therefore meet in one submenu, holding both "One" and "Two". The backslash at the end
    // of the first path must not add a nameless level below it.
    const std::string longPart(70, 'x');
    menu->AddItem((longPart + "\\").c_str(), me_MenuCommand("One", ObjectRef(), [] {}));
    menu->AddItem(longPart.substr(0, 63).c_str(), me_MenuCommand("Two", ObjectRef(), [] {}));

    EXPECT_EQ(texts(menu->GetItems()), (std::vector<std::string>{"Edit", "A", longPart.substr(0, 63)}));
    EXPECT_EQ(texts(menu->GetItems()->firstChild), (std::vector<std::string>{"Copy", "Paste", "Cut"}));
    MeMenuItem* a = MeMenuItem::FindByText(menu->GetItems(), "A");
    EXPECT_EQ(texts(a->firstChild), (std::vector<std::string>{"B"}));
    EXPECT_EQ(texts(a->firstChild->firstChild), (std::vector<std::string>{"Deep"}));
    EXPECT_EQ(texts(MeMenuItem::FindPath(menu->GetItems(), longPart.substr(0, 63).c_str())->firstChild),
              (std::vector<std::string>{"One", "Two"}));
    // A null text matches no entry.
    EXPECT_EQ(MeMenuItem::FindByText(menu->GetItems(), nullptr), nullptr);
}

// A list's names too long for their column are cut in the middle, so that
// names alike at their beginnings ("ChampSummary1", "ChampSummary2") still
// read apart, where a cut at the end would show both as "ChampSum..".
TEST_F(Menus, ANameTooLongIsCutInItsMiddle)
{
    // At 6 units a character, 60 holds ten: four from the front, two dots, four from the end. 54
    // holds nine, and the odd character goes to the front, giving "Cham..ry2". 78 is exactly the
    // 13 characters, so nothing is cut. A width too small for even one character still gives the
    // two dots, and null text gives an empty string.
    const struct {
        const char* text;
        float width;
        const char* fitted;
    } cases[] = {{"Short", 60, "Short"},         {"ChampSummary1", 60, "Cham..ary1"}, {"ChampSummary2", 60, "Cham..ary2"},
                 {"ChampSummary2", 78, "ChampSummary2"}, {"ChampSummary2", 54, "Cham..ry2"}, {"Long", 5, ".."},
                 {nullptr, 60, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(probe->FitTextMiddle(c.text, c.width), c.fitted) << (c.text ? c.text : "null") << " in " << c.width;
    EXPECT_EQ(probe->FitText("ChampSummary1", 60), probe->FitText("ChampSummary2", 60));
}

TEST_F(Menus, LevelsAreAtLeast50WideAndOpenLeftAtTheRightEdge)
{
    auto* menu = new MePopupMenu(&screen);
    LoControlRef hold(menu);
    // A null path puts the entry on the top level itself.
    menu->AddItem(nullptr, me_MenuCommand("Hi", ObjectRef(), [] {}));
    menu->AddItem("A long submenu title", me_MenuCommand("x", ObjectRef(), [] {}));
    MePopupMenu::Level levels[4];
    // Only levels that show are laid out, so the closed submenu is not counted. The width comes
    // from the longest entry, 20 characters of 6 units.
    ASSERT_EQ(menu->Layout(10, 20, levels, 4), 1u);
    EXPECT_EQ(levels[0].width, 6.0f * 20);
    // Opened by its flag instead of a click, so the layout is tested without a pointer or an
    // active group.
    MeMenuItem::FindByText(menu->GetItems(), "A long submenu title")->open = 1;
    ASSERT_EQ(menu->Layout(10, 20, levels, 4), 2u);
    EXPECT_EQ(levels[1].width, 50.0f) << "one narrow entry";
    // A border's width (6) off the level: its border does not cover the end
    // of the level's longest name.
    EXPECT_EQ(levels[1].x, 136.0f);
    EXPECT_EQ(levels[1].y, 30.0f);

    // Near the right edge the menu and its submenu open to the left.
    ASSERT_EQ(menu->Layout(600, 20, levels, 4), 2u);
    // Opened to the right, the menu would reach 720 on a screen 640 wide, so its right edge goes
    // to 600 instead. The submenu would then span 606 to 656, also too far, and goes to the left
    // of its parent with the same gap of 6.
    EXPECT_EQ(levels[0].x, 600.0f - 120.0f);
    EXPECT_EQ(levels[1].x, levels[0].x - 50.0f - 6.0f);
    // Near the bottom a level moves up by its height (a submenu down a row).
    ASSERT_EQ(menu->Layout(10, 470, levels, 4), 2u);
    // Two rows of 10 from 470 would end at 490, below the 480 of the screen, so the level moves up
    // by 20. The submenu belongs to the second row and starts 10 lower.
    EXPECT_EQ(levels[0].y, 450.0f);
    EXPECT_EQ(levels[1].y, 460.0f);
}

TEST_F(Menus, ASubmenuStaysOpenAndACommandRunsOnceAndCloses)
{
    // The menu's corner is at the pointer and its rows are 10 high, so y 115 falls in row 0 and y
    // 135 in row 2.
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu->GetItems()),
              (std::vector<std::string>{"System", "Edit", "Name", "Description", "Move", "Size", "Save"}));
    // Row 0, "System": a submenu.
    click(115, 115);
    ASSERT_EQ(openMenu(), menu);
    EXPECT_TRUE(menu->GetItems()->open);
    EXPECT_EQ(dialogs("Control Name"), 0);
    // Row 2, "Name": a command.
    click(115, 135);
    EXPECT_EQ(dialogs("Control Name"), 1);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u);
    // A press with another data word changes nothing.
    menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    LoControlRef hold(menu);
    EXPECT_TRUE(menu->OnPress(nullptr, MePoint{}, 0));
    EXPECT_EQ(menu->GetPressed(), nullptr);
    EXPECT_EQ(openMenu(), menu);
}

TEST_F(Menus, TheRootFrameOffersOnlyTheSystemsEntries)
{
    // The point is off the probe, so the entries that edit a placed control, such as "Move" and
    // "Size", must be absent.
    MePopupMenu* menu = openMenuAt(5, 5);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu->GetItems()), (std::vector<std::string>{"System", "First control"}));
    EXPECT_EQ(texts(menu->GetItems()->firstChild),
              (std::vector<std::string>{"GroupViewer", "Variables", "EffectGroups", "Grid", "Focus in time",
                                        "Focus out time", "Save All", "Quit"}));
}

TEST_F(Menus, ShowGridPaintsFromTheNextDrawAndThenReadsHideGrid)
{
    // Draws one frame and counts its rectangles alone. The count is only comparable while no menu
    // is open, since a menu's own drawing could add to it.
    auto drawRects = [&] {
        screen.calls.clear();
        screen.Draw();
        return std::count(screen.calls.begin(), screen.calls.end(), "DrawRect");
    };
    const long before = drawRects();
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->RunPath("System\\Grid\\Show grid"));
    EXPECT_EQ(openMenu(), nullptr);
    // One rectangle a grid line at the step of 8: 60 across the height and 80 across the width.
    EXPECT_EQ(drawRects(), before + 480 / 8 + 640 / 8);
    menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(MeMenuItem::FindPath(menu->GetItems(), "System\\Grid\\Hide grid"), nullptr);
    EXPECT_EQ(MeMenuItem::FindPath(menu->GetItems(), "System\\Grid\\Show grid"), nullptr);
    // A grid step below one unit draws a line a unit.
    screen.GetEditState().gridX = 0.0f;
    screen.GetEditState().gridY = 0.25f;
    // Run here to close the menu before counting. Quitting shows only in what Update returns, so
    // the screen still draws.
    menu->RunPath("System\\Quit");
    EXPECT_EQ(drawRects(), before + 480 + 640);
}

TEST_F(Menus, QuitEndsTheScreenAtTheNextUpdate)
{
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->RunPath("System\\Quit"));
    EXPECT_FALSE(screen.Update(0.0f));
}

TEST_F(Menus, FocusTimesAreEditedInMilliseconds)
{
    // The dialog callback captures nothing, so it hands over what it was given through statics.
    static DaObjectRef edited;
    static std::string title;
    MeEditorDialogs dialogs;
    dialogs.text = [](MeSystem*, DaObjectRef variable, const char* t) {
        edited = std::move(variable);
        title = t;
    };
    me_SetEditorDialogs(&dialogs);
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->RunPath("System\\Focus out time"));
    EXPECT_EQ(title, "Set focus out time (milliseconds)");
    ASSERT_TRUE(edited);
    EXPECT_STREQ(edited->GetText(), "500");
    // Writing the text must reach the screen's own setting, not a copy. The fade below proves it:
    // at 250 ms, 0.125 seconds is half the way, where the former 500 ms would leave the value at
    // 0.75.
    edited->SetFromText("250");
    // The static would otherwise hold the variable beyond the life of the fixture's screen.
    edited.Clear();
    // The fade now takes a quarter second.
    screen.Input().MovePointer(110, 110);
    // A full second lets the focus fade in completely, so that the fade out starts from 1.
    screen.Update(1.0f);
    screen.Input().MovePointer(5, 5);
    float value = 0.0f;
    screen.Update(0.125f);
    ASSERT_TRUE(screen.Input().GetFadingValue(root->GetGroup()->FindEntry(probe), &value));
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(Menus, TheMoverSnapsToTheGridAndTheSizerNeverGoesNegative)
{
    LoEntry* placed = root->GetGroup()->FindEntry(probe);
    screen.GetEditState().gridSnap = true;
    screen.GetEditState().gridX = screen.GetEditState().gridY = 8.0f;
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->RunPath("Move"));
    LoEntry* mover = screen.Input().GetHovered();
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(dynamic_cast<MeMover*>(mover->control.Get()), nullptr);
    float x = 0, y = 0;
    ASSERT_TRUE(screen.Input().GetControlOrigin(mover, &x, &y));
    // The pointer went to the mover's centre; drag by (13, 21).
    EXPECT_EQ(screen.Input().GetPointerX(), x + 20.0f);
    screen.Input().PointerPress(1);
    screen.Input().MovePointer(x + 33.0f, y + 36.0f);
    // The drag alone gives (113, 121), and the grid of 8 takes it to (112, 120). The entry follows
    // during the drag, before the release.
    EXPECT_EQ(placed->x, 112.0f);
    EXPECT_EQ(placed->y, 120.0f);
    screen.Input().PointerRelease();
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u) << "the mover closes on release";

    screen.GetEditState().gridSnap = false;
    // The probe now covers (112, 120) to (152, 150), so the earlier point (110, 110) would miss
    // it.
    menu = openMenuAt(115, 125);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->RunPath("Size"));
    LoEntry* sizer = screen.Input().GetHovered();
    ASSERT_NE(dynamic_cast<MeSizer*>(sizer->control.Get()), nullptr);
    screen.Input().PointerPress(1);
    // Far beyond the probe's top left corner, where the size would turn negative; it must stop at
    // 0 and be able to grow again afterwards.
    screen.Input().MovePointer(0, 0);
    EXPECT_EQ(probe->GetWidth(), 0.0f);
    EXPECT_EQ(probe->GetHeight(), 0.0f);
    screen.Input().MovePointer(screen.Input().GetPointerX() + 300, 0);
    EXPECT_GT(probe->GetWidth(), 0.0f);
    screen.Input().PointerRelease();
}

TEST_F(Menus, TheBindingMenuEditsChoosesOrDropsAVariable)
{
    uint32_t value = 3;
    DaObjectRef bound = screen.Objects().AddVariableUL("Laps", &value);
    auto* made = new DaBooleanExpression(&screen, bound, DaObjectRef(new DaFloat(&screen)), nullptr);
    DaObjectRef expression(made);
    // The menu is given the address of the reference, so its entries can replace or empty the
    // binding itself. The chain belongs to the caller, who ends it with DestroyChain.
    MeMenuItem* menu = DaObject::BuildEditMenu(&screen, &expression, "Variable");
    EXPECT_EQ(texts(menu->firstChild), (std::vector<std::string>{"Edit", "New"}));
    EXPECT_EQ(texts(menu->firstChild->firstChild),
              (std::vector<std::string>{"Value", "Variable 1", "Variable 2", "Operator"}));
    MeMenuItem::FindPath(menu->firstChild, "Edit\\Operator\\Less")->Run();
    EXPECT_EQ(made->GetOperator(), uint32_t(DAEXPR_LESS));
    // An operand has an edit menu of its own nested in the expression's, so this path reaches
    // "Laps". The expression has no name, and its own dialog says "unknown name".
    MeMenuItem::FindPath(menu->firstChild, "Edit\\Variable 1\\Edit\\Value")->Run();
    EXPECT_EQ(dialogs("Edit value of Laps"), 1);
    MeMenuItem::FindPath(menu->firstChild, "Edit\\Value")->Run();
    EXPECT_EQ(dialogs("Edit value of unknown name"), 1);
    MeMenuItem::FindPath(menu->firstChild, "New\\None")->Run();
    EXPECT_EQ(expression.Get(), nullptr);
    MeMenuItem::DestroyChain(menu);
    // The entries are fixed when the menu is built, so a new one is needed to see that an empty
    // binding offers no "Edit".
    menu = DaObject::BuildEditMenu(&screen, &expression, "Variable");
    EXPECT_EQ(texts(menu->firstChild), (std::vector<std::string>{"New"}));
    EXPECT_EQ(texts(menu->firstChild->firstChild), (std::vector<std::string>{"Browse", "Create", "None"}));
    MeMenuItem::DestroyChain(menu);
}

TEST_F(Menus, AMenuHoldsItsControlAfterTheControlLeavesItsGroup)
{
    MePopupMenu* menu = openMenuAt(110, 110);
    ASSERT_NE(menu, nullptr);
    // The test's own reference, to look at the control once the menu is gone.
    const ObjectRef watched(probe);
    // Taken with the menu open and the test's reference made, so the count includes both as well
    // as the group's.
    const uint32_t held = probe->GetCount();
    root->GetGroup()->RemoveControl(probe, &screen);
    ASSERT_EQ(root->GetGroup()->FindEntry(probe), nullptr);
    // The group's reference went; the menu's entries keep the control alive.
    EXPECT_EQ(probe->GetCount(), held - 1);
    // One reference is the test's own, so at least one more must come from the menu.
    EXPECT_GE(probe->GetCount(), 2u) << "only the test holds the control the menu acts on";
    screen.Draw();
    ASSERT_TRUE(menu->RunPath("Move")) << "an unplaced control offers no move, but the entry was built";
    screen.Draw();
    screen.Input().MovePointer(300, 300);
    // Dragging an unplaced control puts it nowhere and leaves it as it was.
    EXPECT_EQ(root->GetGroup()->FindEntry(probe), nullptr);
    EXPECT_EQ(probe->GetWidth(), 40.0f);
    EXPECT_EQ(probe->GetHeight(), 30.0f);
}

} // namespace

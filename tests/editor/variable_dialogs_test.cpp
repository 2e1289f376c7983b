// The variable list, binding a reference to a variable, and the class list.
#include "editor/action_dialogs.h"
#include "editor/control_dialogs.h"
#include "editor/picker_dialogs.h"
#include "editor/text_dialog.h"
#include "editor/variable_dialogs.h"
#include "widgets/class_registry.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include "editor_fixture.h"

#include <algorithm>
#include <functional>

namespace {

// Drives the editor's class and variable dialogs as a user would: open one on the screen, fetch it
// as the front dialog, type a name or pick a row, press a button, then check the result. SetUp
// registers two variables, each backed by a member of the fixture, so an edit made through a
// dialog can be read straight from that member. The binding dialogs get the address of a reference
// owned by the test: Ok rebinds or clears it, Cancel leaves it set.
class VariableDialogs : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The order of these two calls is the row order of the variable dialog: Speed is row 0 and
        // Driver row 1.
        screen.Objects().AddVariableFloat("Speed", &speed);
        // The length is one less than the array's 16 bytes, so 15 characters and the terminating
        // zero fit.
        screen.Objects().AddVariableString("Driver", driver, 15);
    }
    float speed = 1.5f;
    char driver[16] = "Ann";
};

TEST_F(VariableDialogs, TheClassListShowsADataClassesWithoutPrefixInRegistryOrder)
{
    EdClassList list(&screen, 100.0f, 100.0f, ME_KIND_DATA);
    std::vector<std::string> expected;
    // The expected rows come from walking the registry itself, so a newly registered data class
    // needs no change here. Adding 2 skips the two-letter prefix: "DaFloat" becomes "Float".
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA))
        expected.push_back(c->GetName() + 2);
    EXPECT_EQ(rows(&list), expected);
    // Two empty lists would also compare equal; finding two known classes shows that the walk
    // produced real names.
    EXPECT_NE(std::find(expected.begin(), expected.end(), "Float"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "String"), expected.end());
    list.SelectClass(DaFloat::s_descriptor);
    EXPECT_EQ(list.GetSelectedClass(), DaFloat::s_descriptor);
    list.SelectClass(MeFrame::s_descriptor); // not of the kind: unchanged
    EXPECT_EQ(list.GetSelectedClass(), DaFloat::s_descriptor);
}

// Every dialog that lists classes to make one of is as wide as its longest
// name takes, as the other lists' dialogs are: each row, scrolled into view,
// is drawn whole, never cut with "..". A class of a long name is registered
// beside the game's own, as the game's front end registers its own.
class LongNamedData : public DaString {
public:
    using DaString::DaString;
    // Hides the static inherited from DaString; without it LongNamedData::s_descriptor would name
    // the base class's descriptor.
    static MeClass* s_descriptor;
};
MeClass* LongNamedData::s_descriptor = nullptr;

TEST_F(VariableDialogs, EveryClassListDialogShowsEachNameWhole)
{
    // Registered before any dialog opens, so its 37 characters after the prefix are among the rows
    // when the variable dialog lists its classes.
    me_RegisterClass<LongNamedData>("DaBooleanExpressionOfTheHighscoreScroll", "DaString", ME_KIND_DATA);
    DaObjectRef variable;
    GrObjectRef graphical;
    FxObjectRef effect;
    AcObjectRef actions;
    struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"New Variable", [&] { me_EdNewVariableDialog(&screen, &variable); }},
        {"New control", [&] { me_OpenDialog<EdNewControlDialog>(&screen); }},
        {"New graphical", [&] { me_OpenDialog<EdNewGraphicalDialog>(&screen, &graphical, ObjectRef()); }},
        {"New effect", [&] { me_OpenDialog<EdNewEffectDialog>(&screen, &effect, ObjectRef()); }},
        {"New action", [&] { me_EdNewActionDialog(&screen, &actions); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        EdDialog* dialog = front();
        ASSERT_TRUE(dialog);
        auto* list = child<EdClassList>(dialog);
        ASSERT_TRUE(list);
        const std::vector<std::string> names = rows(list);
        // With no rows the loop below would run zero times and the case would pass without
        // checking anything.
        ASSERT_FALSE(names.empty());
        for (size_t row = 0; row < names.size(); ++row) {
            list->SetSelection(int32_t(row), true);
            // Throws away what was drawn before, so that the next take() returns the texts of this
            // one Draw.
            screen.take();
            screen.Draw();
            bool whole = false;
            for (const Drawn& d : screen.take()) {
                EXPECT_EQ(d.text.find(".."), std::string::npos) << d.text;
                whole = whole || d.text == names[row];
            }
            EXPECT_TRUE(whole) << names[row];
        }
        // Each dialog is closed before the next case, since front() must then find the newly
        // opened one.
        dialog->Close();
        ASSERT_EQ(dialogCount(), 0u);
    }
}

TEST_F(VariableDialogs, NewVariableBindsByNameOrMakesAPrivateVariable)
{
    // The held variable is a private float that shares its name with the system's string variable.
    // The dialog therefore has to preselect String, the class of the system's variable, and not
    // Float.
    DaObjectRef reference(new DaFloat(&screen, nullptr, "Driver"));
    me_EdNewVariableDialog(&screen, &reference);
    auto* dialog = frontAs<EdNewVariableDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetClassList()->GetSelectedClass(), DaString::s_descriptor);
    EXPECT_EQ(boxText(dialog), "Driver");
    press(dialog, "Ok");
    EXPECT_EQ(reference.Get(), screen.Objects().FindVariable("Driver").Get()); // the system's, not the one it held

    me_EdNewVariableDialog(&screen, &reference);
    dialog = frontAs<EdNewVariableDialog>();
    // No system variable has this name, so Ok makes a new one that the reference holds, and the
    // system's count stays at the two from SetUp.
    type(dialog, "Private");
    ASSERT_TRUE(pick(dialog, "Float"));
    press(dialog, "Ok");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->GetClass(), DaFloat::s_descriptor);
    EXPECT_STREQ(reference->GetName(), "Private");
    EXPECT_FALSE(screen.Objects().FindVariable("Private"));
    EXPECT_EQ(screen.Objects().GetVariableCount(), 2u);
}

TEST_F(VariableDialogs, VariablePicksARowAndOkWithoutOneClears)
{
    DaObjectRef reference = screen.Objects().FindVariable("Speed");
    me_EdVariableDialog(&screen, &reference);
    auto* dialog = frontAs<EdVariableDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(rows(dialog->GetList()), (std::vector<std::string>{"Speed", "Driver"}));
    EXPECT_EQ(dialog->GetList()->GetSelection(), 0);
    ASSERT_TRUE(pick(dialog, "Driver"));
    press(dialog, "Ok");
    EXPECT_EQ(reference.Get(), screen.Objects().FindVariable("Driver").Get());

    // A variable the system does not list: no row is selected, Ok clears.
    reference = DaObjectRef(new DaFloat(&screen));
    me_EdVariableDialog(&screen, &reference);
    dialog = frontAs<EdVariableDialog>();
    EXPECT_EQ(dialog->GetList()->GetSelection(), -1);
    // Cancel keeps the unlisted variable bound, so the dialog opened next starts without a
    // selected row again, and its Ok is what clears the reference.
    press(dialog, "Cancel");
    EXPECT_TRUE(reference);
    me_EdVariableDialog(&screen, &reference);
    press(front(), "Ok");
    EXPECT_FALSE(reference);
}

TEST_F(VariableDialogs, TheVariableListEditsAValueFromARowsMenu)
{
    me_EdVariableListDialog(&screen);
    EdDialog* dialog = front();
    ASSERT_TRUE(dialog);
    LoEntry* entry = nullptr;
    auto* list = child<EdVariableListBox>(dialog, &entry);
    ASSERT_TRUE(list);
    // The list's entry is placed relative to the dialog, so a screen position is the sum of both
    // origins and an offset into the list.
    LoEntry* placed = dialog->GetPlacement();
    // Below the last row: no menu.
    screen.Input().MovePointer(placed->x + entry->x + 5, placed->y + entry->y + 50);
    screen.Input().PressKey(ME_KEY_MENU);
    screen.Input().ReleaseKey(ME_KEY_MENU);
    EXPECT_EQ(front(), dialog);
    // Over "Speed": "Value" opens a prompt titled with its name.
    screen.Input().MovePointer(placed->x + entry->x + 5, placed->y + entry->y + 5);
    screen.Input().PressKey(ME_KEY_MENU);
    screen.Input().ReleaseKey(ME_KEY_MENU);
    auto* menu = dynamic_cast<MePopupMenu*>(active()->GetControl(0)->control.Get());
    ASSERT_TRUE(menu);
    // Keeps a reference to the menu while its item runs, in case that closes the popup.
    LoControlRef hold(menu);
    ASSERT_TRUE(menu->RunPath("Value"));
    auto* prompt = frontAs<EdTextDialog>();
    ASSERT_TRUE(prompt);
    EXPECT_STREQ(prompt->GetTitle(), "Speed");
    type(prompt, "2.25");
    press(prompt, "Ok");
    // Reads the fixture's own member, which shows that the prompt wrote through to the registered
    // storage.
    EXPECT_FLOAT_EQ(speed, 2.25f);
}

TEST_F(VariableDialogs, AValueOfANamelessVariableHasTheUnknownTitle)
{
    DaObjectRef nameless(new DaFloat(&screen));
    me_EdTextDialog(&screen, nameless, nullptr);
    ASSERT_TRUE(front());
    EXPECT_STREQ(front()->GetTitle(), "Edit value of unknown name");
}

} // namespace

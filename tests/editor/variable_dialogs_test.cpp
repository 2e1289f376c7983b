// The variable list, binding a reference to a variable, and the class list.
#include "editor/text_dialog.h"
#include "editor/variable_dialogs.h"
#include "widgets/data_numeric.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include "editor_fixture.h"

#include <algorithm>

namespace {

class VariableDialogs : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        screen.Objects().AddVariableFloat("Speed", &speed);
        screen.Objects().AddVariableString("Driver", driver, 15);
    }
    float speed = 1.5f;
    char driver[16] = "Ann";
};

TEST_F(VariableDialogs, TheClassListShowsADataClassesWithoutPrefixInRegistryOrder)
{
    EdClassList list(&screen, 100.0f, 100.0f, ME_KIND_DATA);
    std::vector<std::string> expected;
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA))
        expected.push_back(c->GetName() + 2);
    EXPECT_EQ(rows(&list), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "Float"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "String"), expected.end());
    list.SelectClass(DaFloat::s_descriptor);
    EXPECT_EQ(list.GetSelectedClass(), DaFloat::s_descriptor);
    list.SelectClass(MeFrame::s_descriptor); // not of the kind: unchanged
    EXPECT_EQ(list.GetSelectedClass(), DaFloat::s_descriptor);
}

TEST_F(VariableDialogs, NewVariableBindsByNameOrMakesAPrivateVariable)
{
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
    LoControlRef hold(menu);
    ASSERT_TRUE(menu->RunPath("Value"));
    auto* prompt = frontAs<EdTextDialog>();
    ASSERT_TRUE(prompt);
    EXPECT_STREQ(prompt->GetTitle(), "Speed");
    type(prompt, "2.25");
    press(prompt, "Ok");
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

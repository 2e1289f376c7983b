// "New action" and "Event": a new action at the front of a list, and an
// action's trigger with the key field that captures a code.
#include "editor/action_dialogs.h"
#include "editor/variable_dialogs.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include "editor_fixture.h"

namespace {

// Drives the real "New action" and "Event" dialogs with the fixture's clicks and key input, then
// reads back the action list or the trigger they edit. The event tests hand the dialog a trigger
// and tell apart its working copy, which changes at once, from the trigger itself, which changes
// at Ok. The two helpers below find the key field by its place on the screen and by the rectangle
// it draws.
class ActionDialogs : public EditorTest {
protected:
    // The key field's centre on the screen.
    MePoint field(EdDialog* dialog)
    {
        LoEntry* entry = nullptr;
        auto* key = child<EdKeyField>(dialog, &entry);
        // An entry's position is relative to its dialog, so the dialog's own placement is added to
        // it. The point lies halfway across the field and 5 units below its top.
        LoEntry* placed = dialog->GetPlacement();
        return key ? MePoint{placed->x + entry->x + key->GetWidth() * 0.5f, placed->y + entry->y + 5.0f} : MePoint{};
    }
    bool darkBox()
    {
        // Drops what was drawn earlier, so the loop sees this one Draw and no box left from a
        // previous dialog.
        screen.take();
        screen.Draw();
        // The box is known by its size alone, 138 by 10, and the first match decides: a red part
        // of 0.2 means dark.
        for (const Drawn& d : screen.take())
            if (d.kind == 'R' && d.rect[2] == 138.0f && d.rect[3] == 10.0f)
                return d.colour[0] == 0.2f;
        ADD_FAILURE() << "no key field drawn";
        return false;
    }
};

TEST_F(ActionDialogs, NewActionsGoToTheFrontOfTheList)
{
    // The list starts with one action, so that adding at the front can be told from adding at the
    // end.
    AcObjectRef list(new AcQuit(&screen));
    AcObject* old = list.Get();
    me_EdNewActionDialog(&screen, &list);
    auto* dialog = frontAs<EdNewActionDialog>();
    ASSERT_TRUE(dialog);
    press(dialog, "Ok"); // no class chosen: stays open
    EXPECT_EQ(front(), dialog);
    ASSERT_TRUE(pick(dialog, "Move"));
    press(dialog, "Ok");
    EXPECT_EQ(dialogCount(), 0u);
    me_EdNewActionDialog(&screen, &list);
    ASSERT_TRUE(pick(front(), "SetVariable"));
    press(front(), "Ok");

    // Follows the chain from its head, so the classes come out newest first: SetVariable, Move,
    // then the Quit it began with.
    std::vector<const MeClass*> classes;
    for (AcObject* a = list.Get(); a; a = a->GetNextRef()->Get())
        classes.push_back(a->GetClass());
    EXPECT_EQ(classes,
              (std::vector<const MeClass*>{AcSetVariable::s_descriptor, AcMove::s_descriptor, AcQuit::s_descriptor}));
    EXPECT_EQ(old->GetCount(), 1u); // held by the action before it only

    // A class is chosen this time, so it is Cancel that leaves the head of the list as it was.
    me_EdNewActionDialog(&screen, &list);
    ASSERT_TRUE(pick(front(), "Quit"));
    press(front(), "Cancel");
    EXPECT_EQ(list->GetClass(), AcSetVariable::s_descriptor);
}

TEST_F(ActionDialogs, ANewCategoryResetsTheCode)
{
    AcTrigger trigger{ME_EVENT_RELEASE, 1};
    me_EdEventDialog(&screen, &trigger);
    auto* dialog = frontAs<EdEventDialog>();
    ASSERT_TRUE(dialog);
    auto* key = child<EdKeyField>(dialog);
    // Room for one character and its terminator. A longer text such as "Select" cannot lie in it,
    // so the returned pointer is what gets compared.
    char buffer[2];
    EXPECT_STREQ(key->GetShownText(buffer), "Select");
    EXPECT_EQ(child<EdEventTypeList>(dialog)->GetSelection(), 2);
    ASSERT_TRUE(pick(dialog, "Button press"));
    // The working copy takes category 1 at once and its code falls back to 0, shown as
    // "<Unknown>", while the trigger keeps code 1.
    EXPECT_EQ(dialog->GetWorking()->category, 1);
    EXPECT_STREQ(key->GetShownText(buffer), "<Unknown>");
    EXPECT_EQ(trigger.code, 1); // nothing written before Ok
    press(dialog, "Ok");
    EXPECT_EQ(trigger.category, 1);
    EXPECT_EQ(trigger.code, 0);
}

TEST_F(ActionDialogs, TheKeyFieldRecordsTheNextButtonOrCharacter)
{
    AcTrigger trigger{ME_EVENT_RELEASE, 1};
    me_EdEventDialog(&screen, &trigger);
    auto* dialog = frontAs<EdEventDialog>();
    ASSERT_TRUE(dialog);
    // The click starts the capture. Pressing key 3 records it, but the capture lasts until that
    // key is released, and the release leaves the code alone.
    click(field(dialog));
    EXPECT_TRUE(screen.Input().IsCaptured());
    screen.Input().PressKey(3);
    EXPECT_EQ(dialog->GetWorking()->code, 3);
    EXPECT_TRUE(screen.Input().IsCaptured());
    screen.Input().ReleaseKey(3);
    EXPECT_FALSE(screen.Input().IsCaptured());
    EXPECT_EQ(dialog->GetWorking()->code, 3);

    // With this category the same field records a character instead of a button, and the trigger
    // ends up with the character's own value as its code.
    ASSERT_TRUE(pick(dialog, "Unicode press"));
    click(field(dialog));
    screen.Input().CharPress('q');
    screen.Input().CharRelease('q');
    char buffer[2];
    EXPECT_STREQ(child<EdKeyField>(dialog)->GetShownText(buffer), "q");
    EXPECT_FALSE(screen.Input().IsCaptured());
    press(dialog, "Ok");
    EXPECT_EQ(trigger.category, ME_EVENT_CHAR_PRESS);
    EXPECT_EQ(trigger.code, 'q');
}

TEST_F(ActionDialogs, CategoriesWithoutACodeShowADarkBoxAndNeverCapture)
{
    // Categories 1 to 6 are left out, among them the button and character ones that do capture.
    for (uint8_t category : {0, 7, 8, 9, 10, 11, 12, 13, 14}) {
        AcTrigger trigger{category, 5};
        me_EdEventDialog(&screen, &trigger);
        EdDialog* dialog = front();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(darkBox()) << int(category);
        click(field(dialog));
        EXPECT_FALSE(screen.Input().IsCaptured()) << int(category);
        // Closes the dialog before the trigger it was given goes out of scope at the end of this
        // pass.
        press(dialog, "Cancel");
    }
    // Fifteen rows match categories 0 to 14, so 14 is the last with a name and 15 gives "ERROR".
    EXPECT_EQ(child<EdEventTypeList>(me_OpenDialog<EdEventDialog>(&screen, nullptr))->GetItemCount(), 15);
    EXPECT_STREQ(ed_EventCategoryName(14), "Enable");
    EXPECT_STREQ(ed_EventCategoryName(15), "ERROR");
    EXPECT_STREQ(ed_ButtonCodeName(0), "<Unknown>");
    EXPECT_STREQ(ed_ButtonCodeName(14), "Backspace");
    EXPECT_STREQ(ed_ButtonCodeName(15), "<Unknown>");
}

// The trigger lives in the action: removed from its list while its "Event"
// dialog is open, the action stays with the dialog until Ok wrote it.
TEST_F(ActionDialogs, AnEventDialogKeepsTheActionItWrites)
{
    // Keeps the button alive for the whole test, as the code below works through a plain pointer
    // to it.
    LoControlRef held(new MeButton(&screen));
    auto* button = static_cast<MeButton*>(held.Get());
    *button->GetActionsRef() = AcObjectRef(new AcQuit(&screen));
    // Each call builds the menu anew from the button's present actions, so the second path is
    // looked up in the current list.
    auto run = [&](const char* path) {
        auto* menu = new MePopupWindow(&screen, 10.0f, 10.0f);
        LoControlRef hold(menu);
        button->BuildEditMenu(nullptr, menu, false);
        return menu->RunPath(path);
    };
    ASSERT_TRUE(run("Action\\AcQuit\\Event"));
    auto* dialog = frontAs<EdEventDialog>();
    ASSERT_TRUE(dialog);
    // The button's list is empty after this. If the dialog did not hold the action too, the Ok
    // below would write into a freed trigger.
    ASSERT_TRUE(run("Action\\AcQuit\\Remove this"));
    EXPECT_FALSE(*button->GetActionsRef());
    ASSERT_EQ(front(), dialog);
    ASSERT_TRUE(pick(dialog, "Button press"));
    press(dialog, "Ok");
    EXPECT_EQ(dialogCount(), 0u);
}

} // namespace

// The group list, the dialog that points a group reference, the group
// viewer and the saves of a group and its controls.
#include "editor/control_dialogs.h"
#include "editor/group_dialogs.h"
#include "editor/message_dialog.h"
#include "editor/text_dialog.h"
#include "widgets/button.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include "editor_fixture.h"
#include "support/temp_dir.h"

#include <algorithm>

namespace {

// Checks the group list, the group viewer and the saving of groups by building small group and
// control trees and working the dialogs through clicks. The helpers name an object and register it
// with a system, since the dialogs list and look up registered objects. A row in the group list is
// the group's index in that system, which is how rowOf turns a group into the row that the save
// calls take. Results are read from the reference being edited, the list rows, the dialog trace or
// the files written to a temporary folder.
class GroupDialogs : public EditorTest {
protected:
    // A null name leaves the group nameless but still registered, which the failed save test
    // relies on.
    LoGroupRef group(MeSystem* system, const char* name)
    {
        LoGroupRef g(new LoGroup(system));
        if (name)
            g->SetName(system, name);
        system->Objects().AddGroup(g);
        return g;
    }
    // The new reference takes hold of the raw pointer, so callers pass a freshly made control. The
    // name is set before the control is registered.
    LoControlRef control(MeSystem* system, const char* name, LoControl* made)
    {
        LoControlRef ref(made);
        ref->SetName(system, name);
        system->Objects().AddControl(ref);
        return ref;
    }
    // Gives -1 for a group that is not registered with the system.
    int32_t rowOf(MeSystem* system, const LoGroup* g)
    {
        for (uint32_t i = 0; i < system->Objects().GetGroupCount(); ++i)
            if (system->Objects().GetGroup(i).Get() == g)
                return int32_t(i);
        return -1;
    }
    bool traced(const std::string& start)
    {
        // A match at position 0 means the line begins with the given text, so callers can leave
        // out the message text that follows a title.
        return std::any_of(trace().begin(), trace().end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }
};

TEST_F(GroupDialogs, GroupListStartsOnTheFramesGroupOkAndNoneSetIt)
{
    LoGroupRef a = group(&screen, "A"), b = group(&screen, "B");
    // The target starts on B, the second group added, so the list must open with row 1 selected.
    LoGroupRef target = b;
    me_EdGroupListDialog(&screen, &target);
    auto* dialog = frontAs<EdGroupListDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetList()->GetSelection(), 1);
    ASSERT_TRUE(pick(dialog, "A"));
    press(dialog, "Ok");
    EXPECT_EQ(target.Get(), a.Get());

    // A group outside the list: nothing selected, Ok clears.
    target = LoGroupRef(new LoGroup(&screen));
    me_EdGroupListDialog(&screen, &target);
    EXPECT_EQ(frontAs<EdGroupListDialog>()->GetList()->GetSelection(), -1);
    press(front(), "Ok");
    EXPECT_FALSE(target);

    for (int held = 0; held < 2; ++held) { // None clears, even an empty reference
        target = held ? a : LoGroupRef();
        me_EdGroupListDialog(&screen, &target);
        press(front(), "None");
        EXPECT_FALSE(target);
    }
    target = a;
    me_EdGroupListDialog(&screen, &target);
    // Picking a row only moves the selection; the reference is written by Ok, so Cancel leaves it
    // on A.
    ASSERT_TRUE(pick(front(), "B"));
    press(front(), "Cancel");
    EXPECT_EQ(target.Get(), a.Get());
}

TEST_F(GroupDialogs, GroupListRefusesAGroupThatShowsTheFrame)
{
    LoGroupRef main = group(&screen, "Main");
    LoControlRef panel = control(&screen, "Panel", new MeFrame(&screen, 50, 50, LoGroupRef()));
    // Main now shows Panel. If Panel were pointed at Main, the two would contain each other
    // without end.
    main->AddControl(panel.Get(), 0, 0);
    auto* frame = static_cast<MeFrame*>(panel.Get());
    LoGroupRef target;
    // The third argument tells the dialog which frame the reference is for. Here the reference is
    // a separate variable, so the test can check it and the frame's own group apart.
    me_EdGroupListDialog(&screen, &target, panel);
    auto* dialog = frontAs<EdGroupListDialog>();
    ASSERT_TRUE(pick(dialog, "Main"));
    press(dialog, "Ok");
    // The refusal shows as a message in front, and the reference stays empty.
    EXPECT_TRUE(frontAs<EdMessageDialog>());
    EXPECT_TRUE(traced("dialog open EdMessageDialog \"Frame would contain itself\""));
    EXPECT_FALSE(target);
    EXPECT_EQ(frame->GetGroup(), nullptr);
}

TEST_F(GroupDialogs, TheViewerFollowsTheSelectedGroupAndShowsANewGroupAtOnce)
{
    LoGroupRef main = group(&screen, "Main");
    LoControlRef root = control(&screen, "Root", new MeFrame(&screen, 640, 480, main));
    LoControlRef go = control(&screen, "Go", new MeButton(&screen));
    main->AddControl(go.Get(), 10, 10);
    // The viewer is opened on Root, whose group is Main, so Main is expected to be the selected
    // row.
    screen.SetFirstControl(root.Get());
    me_EdGroupViewer(&screen, ObjectRef(root));
    auto* viewer = frontAs<EdGroupViewer>();
    ASSERT_TRUE(viewer);
    // It starts on what the screen shows.
    EXPECT_EQ(viewer->GetGroups()->GetSelection(), 0);
    EXPECT_EQ(rows(viewer->GetControls()), (std::vector<std::string>{"Go"}));

    press(viewer, "New");
    auto* prompt = frontAs<EdNewGroupDialog>();
    ASSERT_TRUE(prompt);
    type(prompt, "Extra");
    press(prompt, "Ok");
    // The rows are read again from the viewer that was already open: the new group must appear
    // without reopening it.
    auto names = rows(viewer->GetGroups());
    EXPECT_NE(std::find(names.begin(), names.end(), "Extra"), names.end());
    ASSERT_TRUE(pick(viewer, "Extra"));
    // The new group has no controls, so an empty list shows that the control list followed the
    // selection from Main to Extra.
    EXPECT_TRUE(rows(viewer->GetControls()).empty());

    press(viewer, "Add");
    auto* add = frontAs<EdControlListDialog>();
    ASSERT_TRUE(add);
    // The title carries the selected group's name, which shows that Add works on Extra and not on
    // the group the viewer opened with.
    EXPECT_STREQ(add->GetTitle(), "Add control to Extra");
    add->Close();

    ASSERT_TRUE(pick(viewer, "Main"));
    // Remove acts on the selected control, so the row of "Go" is selected first.
    viewer->GetControls()->SetSelection(0, false);
    press(viewer, "Remove");
    // Only the group's entry goes; the control itself stays registered with the screen.
    EXPECT_EQ(main->GetCount(), 0u);
    EXPECT_TRUE(screen.Objects().FindControl("Go")); // still loaded
    EXPECT_EQ(front(), viewer);            // no button closes it
}

TEST_F(GroupDialogs, AScreenWithoutGroupsGetsItsFirstFromTheViewer)
{
    // An empty reference gives the viewer nothing to start from, and the screen has no groups, so
    // no row is selected.
    me_EdGroupViewer(&screen, ObjectRef());
    auto* viewer = frontAs<EdGroupViewer>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->GetGroups()->GetSelection(), -1);
    press(viewer, "Add"); // no group: nothing to add to
    EXPECT_EQ(front(), viewer);
    press(viewer, "New");
    auto* prompt = frontAs<EdNewGroupDialog>();
    ASSERT_TRUE(prompt);
    type(prompt, "First");
    press(prompt, "Ok");
    EXPECT_EQ(rows(viewer->GetGroups()), (std::vector<std::string>{"First"}));
}

TEST_F(GroupDialogs, SaveGroupAndContentWritesFourFilesThatLoadBackTheSame)
{
    TempDir dir;
    // Kept in sorted order, because the directory listing comes in no fixed order and is sorted
    // before the comparison.
    const std::vector<std::string> files = {"Left.control", "Main.group", "Middle.control", "Right.control"};
    {
        TestScreen disk(dir.path());
        LoGroupRef main = group(&disk, "Main");
        const char* names[] = {"Left", "Middle", "Right"};
        for (int i = 0; i < 3; ++i)
            main->AddControl(control(&disk, names[i], new MeButton(&disk, 20, 10)).Get(), float(10 * i), 5);
        // The list box is used on its own here, without an open dialog; the group to save is named
        // by its row.
        EdGroupListBox list(&disk, 100, 100, nullptr);
        list.SaveGroupAndContent(rowOf(&disk, main.Get()));
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written, files);
    std::vector<std::vector<unsigned char>> bytes;
    for (const std::string& file : files)
        bytes.push_back(dir.read(file));

    TestScreen fresh(dir.path());
    // The fresh system starts without objects, so finding the group reads it and its three
    // controls from the folder.
    LoGroupRef loaded = fresh.Objects().FindGroup("Main");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetCount(), 3u);
    // A control added later lies further in front, at a lower index. Right was added last and
    // comes first, so the x positions read 20, 10, 0.
    const char* order[] = {"Right", "Middle", "Left"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded->GetControl(i)->control->GetNameText(), order[i]);
        EXPECT_FLOAT_EQ(loaded->GetControl(i)->x, float(10 * (2 - int(i))));
    }
    // With the old files gone, the second save has to write the four again, and matching bytes
    // cannot be left over from the first.
    for (const std::string& file : files)
        std::filesystem::remove(dir / file);
    EdGroupListBox list(&fresh, 100, 100, nullptr);
    list.SaveGroupAndContent(rowOf(&fresh, loaded.Get()));
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(dir.read(files[i]), bytes[i]) << files[i];
}

TEST_F(GroupDialogs, FailedSavesAreReportedAndNamelessOnesNeverWritten)
{
    LoGroupRef main = group(&screen, "Main");
    LoGroupRef nameless = group(&screen, nullptr);
    main->AddControl(control(&screen, "Go", new MeButton(&screen)).Get(), 0, 0);
    // This button has no name and is not registered with the screen; the group alone refers to it.
    main->AddControl(LoControlRef(new MeButton(&screen)).Get(), 0, 0);
    EdGroupListBox list(&screen, 100, 100, nullptr);
    // This screen has nowhere to write.
    list.SaveGroupAndContent(rowOf(&screen, main.Get()));
    // One failure does not end the save: the group, the named control and the nameless one each
    // get their own message.
    EXPECT_TRUE(traced("dialog open EdMessageDialog \"Could not save group\" \"Main\""));
    EXPECT_TRUE(traced("dialog open EdMessageDialog \"Could not save control\" \"Go\""));
    EXPECT_TRUE(traced("dialog open EdMessageDialog \"Could not save control\" \"Unknown name\""));
    trace().clear();
    list.SaveGroup(rowOf(&screen, nameless.Get()));
    EXPECT_TRUE(traced("dialog open EdMessageDialog \"Could not save group\" \"Unknown name\""));
    // A file name built from an empty name would begin with its extension's dot, so no recorded
    // write may start that way.
    for (const std::string& call : screen.calls)
        EXPECT_EQ(call.find("OpenWrite ."), std::string::npos) << call;
}

} // namespace

namespace {

class GroupViewerMenus : public GroupDialogs {};

TEST_F(GroupViewerMenus, ARowsMenuMovesItsControlOutsideTheViewer)
{
    LoGroupRef main = group(&screen, "Main");
    LoControlRef root = control(&screen, "Root", new MeFrame(&screen, 640, 480, main));
    LoControlRef go = control(&screen, "Go", new MeButton(&screen));
    main->AddControl(go.Get(), 0, 0);
    screen.SetFirstControl(root.Get());
    me_EdGroupViewer(&screen, ObjectRef(root));
    auto* viewer = frontAs<EdGroupViewer>();
    ASSERT_TRUE(viewer);
    LoEntry* listEntry = nullptr;
    child<EdGroupControlList>(viewer, &listEntry);
    // The point lies 20 units in and 5 down from the list's corner, on its first row, the one for
    // "Go".
    const MePoint row{viewer->GetPlacement()->x + listEntry->x + 20, viewer->GetPlacement()->y + listEntry->y + 5};
    screen.Input().MovePointer(row.x, row.y);
    screen.Input().PressKey(ME_KEY_MENU);
    screen.Input().ReleaseKey(ME_KEY_MENU);
    // The menu is not an editor dialog, so front() would give null; it is read from the active
    // group directly.
    auto* menu = dynamic_cast<MeEditMenuWindow*>(active()->GetControl(0)->control.Get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetEdited(), go.Get());
    // Running a command can take the menu off the screen, and this reference keeps it alive until
    // the test is done with it.
    LoControlRef hold(menu);
    ASSERT_TRUE(menu->RunPath("Move"));
    // The mover has to be under the pointer already, so that the press below takes hold of it.
    LoEntry* mover = screen.Input().GetHovered();
    ASSERT_TRUE(mover);
    EXPECT_TRUE(dynamic_cast<MeMover*>(mover->control.Get()));
    screen.Input().PointerPress(1);
    // The target is relative to wherever the pointer is now, so the drag covers exactly (100, 50).
    screen.Input().MovePointer(screen.Input().GetPointerX() + 100, screen.Input().GetPointerY() + 50);
    screen.Input().PointerRelease();
    // The entry in Main started at (0, 0) and changes by the whole drag: the menu moved the
    // control in its group, not the row in the viewer.
    EXPECT_EQ(main->FindEntry(go.Get())->x, 100.0f);
    EXPECT_EQ(main->FindEntry(go.Get())->y, 50.0f);
}

} // namespace

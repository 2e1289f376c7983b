// The controls page: the layout list and the binding editor (shown actions,
// the pointer's places, captures, the scroll strip, title clicks), the
// layout actions and their dialogs, over layouts loaded from a folder.
#include "frontend/control_layout_actions.h"
#include "frontend/control_layout_widgets.h"
#include "frontend/response_variables.h"
#include "foundation/file_handler.h"
#include "foundation/packed_file.h"
#include "foundation/sorting.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell_media/control_layout_sample.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"
#include "widgets/class_registry.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/popup_menu.h"

#include "support/temp_dir.h"

#include "game_screen.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The dialog trace is a plain function pointer and can carry no state, so its lines are kept here.
// SetUp clears them before it installs the trace, and openDialogs counts over them.
std::vector<std::string> g_layoutTrace;
void keepLayoutTrace(const char* line) { g_layoutTrace.push_back(line); }

// These numbers serve both as what a test pushes on the input queue and as what it expects to find
// in a combination's handles.
enum : uint32_t { KEY_A = 30, KEY_B = 48, KEY_DELETE = 211 };

// Runs the page's widgets and actions on a real screen over layout files in a temporary folder. A
// test clicks at screen positions or pushes handles on the input queue, lets the screen update,
// and then compares the layout in memory, its file, the drawn texts and the dialog trace.
class ControlLayoutPage : public GameScreen {
protected:
    // The order matters: the folder setting and the two files must be there before
    // ctrllayout_Init, since the tests expect "Wheel" and "Pad" among the loaded layouts. The
    // trace goes in last, so that the tests start from an empty one.
    void SetUp() override
    {
        GameScreen::SetUp();
        // Joined by hand because pathOf goes on with the same backslash, while the filesystem
        // calls use dir / "Layouts". Both must name the same folder.
        folder = dir.str() + "\\Layouts";
        std::snprintf(main_Settings.pathControlLayouts, sizeof main_Settings.pathControlLayouts, "%s",
                      folder.c_str());
        // main_Settings outlives a single test, so a layout name left in it is cleared before
        // loading.
        main_Settings.controlLayout[0] = 0;
        fs::create_directories(dir / "Layouts");
        // With the built-in "Default keyboard" these make the three layouts the tests count. Tests
        // find them by name or ask for their index, so nothing depends on the order in which they
        // load.
        for (const char* name : {"Wheel", "Pad"}) {
            ControlLayout layout;
            ctrllayout_MakeJoystick(&layout, name);
            writeFile(std::string(name) + ".RCL", ctrllayout_WriteImage(layout));
        }
        // The table is zeroed, so no device is open and controls are named by kind and place. Only
        // the test with a made-up keyboard puts another table in.
        hdl_SetTable(&table);
        ASSERT_TRUE(ctrllayout_Init());
        ctrllayout_SetCurrent(ctrllayout_FindByName("Wheel"));
        EditedAxis = 0;
        // The bare pointer is kept so that tests can read and reset calls. The actions reach the
        // same object through FindFunction("Response").
        function = new CountingFunction("Response");
        screen.Objects().AddFunction(ObjectRef(function));
        g_layoutTrace.clear();
        me_SetDialogTrace(keepLayoutTrace);
    }
    // Puts back the global state that SetUp and the tests changed. Saving comes first, while the
    // folder setting and the control table are still in place.
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        ctrllayout_SaveAll();
        // A test may have pointed this at one of its own records, even at a local one, so it must
        // not be carried into the next test.
        ginput_Spare()->layout = nullptr;
        // The table is a member of the fixture and dies with it, so the global pointer has to be
        // dropped here.
        hdl_SetTable(nullptr);
        main_Settings.pathControlLayouts[0] = 0;
        main_Settings.controlLayout[0] = 0;
        EditedAxis = 0;
        sort_FreeBuffer();
    }

    std::string pathOf(const std::string& file) const { return folder + "\\" + file; }
    // Writes through the packing file handler, and overwrites, so a test can replace a file SetUp
    // made. The ASSERT leaves only this function: a failure is recorded, but the caller runs on.
    void writeFile(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        UGP007_FileHandler handler;
        ASSERT_EQ(handler.SavePacked(pathOf(file).c_str(), bytes.data(), uint32_t(bytes.size()),
                                     SAVE_MODE_PACK | SAVE_MODE_OVERWRITE, 0),
                  FILE_OK);
    }
    // The bytes as they lie on disk, not unpacked. Equal bytes before and after a step show that
    // the step left the file's content as it was, which fromFile could not tell so strictly.
    std::vector<unsigned char> fileBytes(const std::string& file) const { return dir.read("Layouts/" + file); }
    // The layout as its file holds it.
    ControlLayout fromFile(const std::string& file)
    {
        // The function returns a value, so a fatal ASSERT cannot be used here. After a failed load
        // the test goes on with whatever the zeroed record then holds.
        ControlLayout read{};
        EXPECT_EQ(ctrllayout_LoadFile(pathOf(file).c_str(), &read), 1u) << file;
        return read;
    }
    // In array order, which is also the order expected of the list's rows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ctrllayout_GetCount(); ++i)
            out.push_back(ctrllayout_GetByIndex(i)->name);
        return out;
    }
    static std::string currentName()
    {
        const ControlLayout* layout = fe_CurrentLayout();
        return layout ? layout->name : "";
    }

    // The editor at (100, 50), 360 x 300, its action list calling "Response".
    MeControlLayout* editor(float height = 300)
    {
        // The default height is exactly five actions: each takes a title line and three
        // combination lines of 15 units, 60 together, and 5 x 60 = 300. The y values in the tests
        // follow from this: 35 is the second combination of the first shown action, 65 the title
        // of the second.
        auto* made = new MeControlLayout(&screen);
        made->SetSize(360, height);
        *made->GetActionsRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Response")));
        place(made, 100, 50);
        return made;
    }
    // The list at (20, 50), 180 x 150.
    MeControlLayoutList* list()
    {
        auto* made = new MeControlLayoutList(&screen);
        made->SetSize(180, 150);
        place(made, 20, 50);
        // An update is what brings the list's selection in line with the current layout, so one
        // runs before a test looks at it.
        screen.Update(0.01f);
        return made;
    }
    // A point of the editor at (100, 50) in screen units.
    void clickEditor(float x, float y) { click(100 + x, 50 + y); }
    // The dialog in front, run until its fade has ended.
    template <class D> D* frontDialog()
    {
        // Returns null both when no dialog is open and when the active group holds a dialog of
        // another class, so a non-null result also proves the class. The wait matters for the
        // clicks that follow.
        run(0.3f);
        LoGroup* active = screen.GetActiveGroup();
        for (uint32_t i = 0; active && i < active->GetCount(); ++i)
            if (auto* dialog = dynamic_cast<D*>(active->GetControl(i)->control.Get()))
                return dialog;
        return nullptr;
    }
    // The two answer buttons of a 200 x 120 dialog centred on the screen.
    void answerFirst() { click(220 + 65, 180 + 75); }
    // The corner (220, 180) is that of a 200 x 120 dialog on a 640 x 480 screen: (640 - 200) / 2
    // and (480 - 120) / 2. In the save question the first button saves and the second reads the
    // file back; in the new layout dialog they create and cancel.
    void answerSecond() { click(220 + 135, 180 + 75); }
    std::vector<std::string> texts()
    {
        // The texts come in drawing order, and the tests rely on that when they compare whole
        // sequences.
        std::vector<std::string> out;
        for (const Drawn& d : drawFrame())
            if (d.kind == 'T')
                out.push_back(d.text);
        return out;
    }
    uint32_t openDialogs()
    {
        // Finding the prefix at position 0 means the line starts with it. The count is of dialogs
        // opened since SetUp, whether or not they have closed again.
        return uint32_t(std::count_if(g_layoutTrace.begin(), g_layoutTrace.end(),
                                      [](const std::string& l) { return l.rfind("dialog open", 0) == 0; }));
    }

    TempDir dir;
    std::string folder;
    ControlTable table{};
    CountingFunction* function = nullptr;
};

TEST_F(ControlLayoutPage, TheEditorShowsFiveActionsSkippingTheHiddenOnes)
{
    MeControlLayout* e = editor();
    struct Case {
        int32_t first;
        std::vector<int32_t> actions;
    };
    // Actions 7 to 14 are hidden, so five actions from 6 are 6 and then 15 to 18. Asking for 7
    // draws from 15, and 27 is the last start that still fills five places, 27 to 31.
    const Case cases[] = {{0, {0, 1, 2, 3, 4}}, {27, {27, 28, 29, 30, 31}}, {6, {6, 15, 16, 17, 18}},
                          {7, {15, 16, 17, 18, 19}}, {16, {16, 17, 18, 19, 20}}};
    for (const Case& c : cases) {
        e->SetFirstAction(c.first);
        std::vector<std::string> titles, labels;
        for (const std::string& t : texts()) {
            // The label has to be tested first, because it begins with "SID_" as well and would
            // otherwise count as a title.
            if (t == "SID_237")
                labels.push_back(t);
            else if (t.rfind("SID_", 0) == 0)
                titles.push_back(t);
        }
        std::vector<std::string> wanted;
        for (int32_t a : c.actions)
            wanted.push_back("SID_" + std::to_string(238 + a));
        EXPECT_EQ(titles, wanted) << "first " << c.first;
        // The response label on the three axes' actions only.
        const auto axes = std::count_if(c.actions.begin(), c.actions.end(), [](int32_t a) { return a <= 3; });
        // Four actions carry the label though there are three axes: actions 0 and 1 both belong to
        // axis 0, and 2 and 3 to axes 1 and 2.
        EXPECT_EQ(labels.size(), size_t(axes)) << "first " << c.first;
    }
    // One place after action 6 is 15, behind the hidden ones; five places after 27 would be past
    // action 31, which gives -1.
    EXPECT_EQ(fe_ShownAction(6, 1), 15);
    EXPECT_EQ(fe_ShownAction(27, 5), -1);
}

TEST_F(ControlLayoutPage, EveryPointMapsOntoAShownActionsPlace)
{
    MeControlLayout* e = editor();
    struct Case {
        int32_t first;
        float x, y;
        int32_t cell, action;
    };
    // A cell is action x 3 + combination, so 19 is action 6, combination 1, and 95 is action 31,
    // combination 2. In these rows either the cell or the action is set and the other is -1. The
    // fifth place from action 3 is action 15 (3, 4, 5, 6, 15), hence 15 x 3 + 2 = 47.
    const Case cases[] = {
        {0, 100, 5, -1, 0},    // action 0's title
        {0, 300, 5, 0, -1},    // right of the titles: combination 0
        {0, 100, 20, 0, -1},   // combination 0 of action 0
        {0, 100, 50, 2, -1},   // combination 2
        {0, 100, 65, -1, 1},   // action 1's title
        {6, 100, 35, 19, -1},  // combination 1 of action 6
        {6, 100, 65, -1, 15},  // the title after action 6 is action 15's
        {6, 100, 80, 45, -1},  // its combination 0 (not the hidden action 7's)
        {6, 100, 110, 47, -1}, // its combination 2
        {3, 100, 290, 47, -1}, // the fifth shown action's last line
        {0, 100, 245, 12, -1}, // the fifth shown action's title counts as combination 0
        {27, 100, 295, 95, -1},
    };
    for (const Case& c : cases) {
        e->SetFirstAction(c.first);
        // 9 is expected in no row, so an output that MapPoint leaves unwritten fails the
        // comparison.
        int32_t cell = 9, action = 9;
        EXPECT_TRUE(e->MapPoint(MePoint{c.x, c.y}, &cell, &action)) << c.first << " " << c.y;
        EXPECT_EQ(cell, c.cell) << "first " << c.first << " at " << c.x << "," << c.y;
        EXPECT_EQ(action, c.action) << "first " << c.first << " at " << c.x << "," << c.y;
    }
    int32_t cell = 0, action = 0;
    // On the strip the call returns false and still resets the cell, which went in as 0.
    EXPECT_FALSE(e->MapPoint(MePoint{355, 20}, &cell, &action)); // the strip
    EXPECT_EQ(cell, -1);

    // Taller than the five actions drawn: below them is no place, and no
    // place past action 31.
    MeControlLayout* tall = editor(400);
    // From 27 the fifth action drawn is 31, so y 305 would be the title of an action 32. The call
    // still returns true, since the point is in the editor, and both outputs are -1.
    tall->SetFirstAction(27);
    for (float y : {305.0f, 350.0f, 395.0f}) {
        EXPECT_TRUE(tall->MapPoint(MePoint{100, y}, &cell, &action));
        EXPECT_EQ(cell, -1) << y;
        EXPECT_EQ(action, -1) << y;
    }
    // From 0 there are further actions, but only five are drawn. Without the limit, y 320 would be
    // taken for combination 0 of action 5 (5 x 60 + 20).
    tall->SetFirstAction(0);
    clickEditor(100, 320);
    EXPECT_EQ(tall->GetCapturedCell(), -1);
}

TEST_F(ControlLayoutPage, AClickedCombinationTakesTheNextKeyAloneAndMarksTheLayout)
{
    MeControlLayout* e = editor();
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    // Three handles are set beforehand so that a capture that replaced only the first would leave
    // 6 and 7 behind and be noticed.
    wheel->actions[6].combinations[1] = ControlCombination{{5, 6, 7}, 0};
    e->SetFirstAction(6);
    // If the click did not empty the queue, this key would be bound by the first update below.
    hdl_QueuePush(KEY_B); // before the click: not taken
    clickEditor(100, 35);
    EXPECT_EQ(e->GetCapturedCell(), 19);
    screen.Update(0.01f); // nothing pressed yet: still waiting
    EXPECT_EQ(e->GetCapturedCell(), 19);
    // Captured, the line shows white.
    bool white = false;
    // The captured line is the second combination of the first shown action, 30 units below the
    // editor's top, with its text 10 units in from the left. White is recognised by the red
    // component alone.
    for (const Drawn& d : drawFrame())
        white = white || (d.kind == 'T' && d.rect[1] == 50 + 30 && d.colour[0] == 1.0f && d.rect[0] == 110);
    EXPECT_TRUE(white);
    // Two keys wait for the same update: the first is bound, the second has to be thrown away and
    // not added to the combination.
    hdl_QueuePush(KEY_A);
    hdl_QueuePush(KEY_B);
    screen.Update(0.01f);
    EXPECT_EQ(e->GetCapturedCell(), -1);
    const ControlCombination& bound = wheel->actions[6].combinations[1];
    EXPECT_EQ((std::vector<uint32_t>{bound.handles[0], bound.handles[1], bound.handles[2]}),
              (std::vector<uint32_t>{KEY_A, 0, 0}));
    EXPECT_TRUE(wheel->flags & CTRLLAYOUT_FLAG_MODIFIED);
    // Only the one key: the queue was emptied behind it.
    EXPECT_EQ(hdl_QueuePop(), uint32_t(HDL_QUEUE_EMPTY));
    // Nothing else changed.
    ControlLayout saved = fromFile("Wheel.RCL");
    saved.actions[6].combinations[1] = bound;
    EXPECT_EQ(std::memcmp(saved.actions, wheel->actions, sizeof saved.actions), 0);
}

TEST_F(ControlLayoutPage, DeleteWhileCapturingEmptiesTheCombination)
{
    MeControlLayout* e = editor();
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    // The combination must be bound to begin with, or finding it empty later would prove nothing.
    ASSERT_NE(wheel->actions[0].combinations[0].handles[0], 0u);
    clickEditor(100, 20); // action 0, combination 0
    EXPECT_EQ(e->GetCapturedCell(), 0);
    // Delete is not bound as a key here: it leaves the first handle 0 and still marks the layout
    // as changed.
    hdl_QueuePush(KEY_DELETE);
    screen.Update(0.01f);
    EXPECT_EQ(wheel->actions[0].combinations[0].handles[0], 0u);
    EXPECT_TRUE(wheel->flags & CTRLLAYOUT_FLAG_MODIFIED);
    std::string shown;
    // Top 65 is the first combination line of the first shown action, the one that was clicked.
    for (const Drawn& d : drawFrame())
        if (d.kind == 'T' && d.rect[1] == 50 + 15 && d.rect[0] == 110)
            shown = d.text;
    EXPECT_EQ(shown, "- - -");
}

TEST_F(ControlLayoutPage, TheDefaultKeyboardIsNeverEdited)
{
    MeControlLayout* e = editor();
    ctrllayout_SetCurrent(ctrllayout_FindByName(ctrllayout_GetDefaultName()));
    // A copy of the whole record, flags included, so the comparison at the end also catches a
    // layout that was merely marked as changed.
    const ControlLayout before = *fe_CurrentLayout();
    clickEditor(100, 20);
    EXPECT_EQ(e->GetCapturedCell(), -1);
    // Action 0's title opens the response for an editable layout, so the count of 0 comes from the
    // layout and not from the place clicked.
    clickEditor(100, 5); // a title: no action list either
    EXPECT_EQ(function->calls, 0);
    hdl_QueuePush(KEY_A);
    screen.Update(0.01f);
    EXPECT_EQ(std::memcmp(&before, fe_CurrentLayout(), sizeof before), 0);
}

TEST_F(ControlLayoutPage, ACaptureEndsWhenTheEditorIsHiddenOrTheLayoutChanges)
{
    MeControlLayout* e = editor();
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    const ControlLayout before = *wheel;
    clickEditor(100, 20);
    ASSERT_EQ(e->GetCapturedCell(), 0);
    // The editor was placed last, so it is the last control of the root's group. The event goes
    // straight to it.
    me_SendEvent(&screen, root->GetGroup()->GetControl(root->GetGroup()->GetCount() - 1), MePoint{},
                 MeEvent{ME_EVENT_HIDE, 0}, 0);
    EXPECT_EQ(e->GetCapturedCell(), -1);
    // A key pressed after the editor was hidden must not reach the combination that had been
    // waiting.
    hdl_QueuePush(KEY_A);
    screen.Update(0.01f);
    EXPECT_EQ(std::memcmp(&before, wheel, sizeof before), 0);

    clickEditor(100, 20);
    ASSERT_EQ(e->GetCapturedCell(), 0);
    // The layout changes while a capture is waiting. The key must go neither to "Pad", which was
    // never clicked, nor to "Wheel", which is no longer current, so both records are compared.
    ctrllayout_SetCurrent(ctrllayout_FindByName("Pad"));
    const ControlLayout pad = *fe_CurrentLayout();
    hdl_QueuePush(KEY_A);
    screen.Update(0.01f);
    EXPECT_EQ(e->GetCapturedCell(), -1);
    EXPECT_EQ(std::memcmp(&pad, fe_CurrentLayout(), sizeof pad), 0);
    wheel = ctrllayout_FindByName("Wheel");
    EXPECT_EQ(std::memcmp(&before, wheel, sizeof before), 0);
}

TEST_F(ControlLayoutPage, ATitleClickShowsAnAxisResponseOnlyForTheAxesActions)
{
    MeControlLayout* e = editor();
    struct Case {
        int32_t first;
        float y;
        uint32_t axis; // EditedAxis after the click (it starts at 7)
        int calls;
    };
    // From 0 the titles lie 60 apart: y 5, 65, 125 and 185 are actions 0 to 3, on axes 0, 0, 1 and
    // 2. From 6, y 65 is the title of action 15, which has no axis.
    const Case cases[] = {{0, 5, 0, 1},  {0, 65, 0, 1}, {0, 125, 1, 1}, {0, 185, 2, 1},
                          {4, 5, 7, 0},  {6, 65, 7, 0}, {27, 5, 7, 0}};
    for (const Case& c : cases) {
        e->SetFirstAction(c.first);
        // 7 is none of the three axes, so it shows whether the click wrote EditedAxis at all.
        EditedAxis = 7;
        function->calls = 0;
        clickEditor(100, c.y);
        EXPECT_EQ(EditedAxis, c.axis) << "first " << c.first << " y " << c.y;
        EXPECT_EQ(function->calls, c.calls) << "first " << c.first << " y " << c.y;
        EXPECT_EQ(e->GetCapturedCell(), -1);
    }
}

TEST_F(ControlLayoutPage, StripPressesAndDragsLandOnShownActionsOnly)
{
    MeControlLayout* e = editor();
    // 300 high: the thumb 62.5 long over a track of 237.5, twenty places
    // 12.5 apart.
    struct Press {
        int32_t from;
        float y;
        int32_t first;
    };
    // The thumb is 5/24 of 300, for 24 shown actions. Places 0 to 7 are actions 0 to 7, and places
    // 8 to 19 are 16 to 27. The rows fit a press that pages by five places until the thumb is
    // under the pointer: from 0 at y 200 it passes places 5 and 10 and stops at 15, which is
    // action 23. From 7 the thumb spans 87.5 to 150, so 149 leaves it alone and 150 moves it.
    const Press presses[] = {{0, 10, 0},   {0, 100, 5},   {0, 200, 23}, {0, 299, 27}, {27, 10, 0},
                             {27, 140, 17}, {27, 250, 27}, {16, 0, 0},   {7, 149, 7},  {7, 150, 20}};
    for (const Press& p : presses) {
        e->SetFirstAction(p.from);
        screen.Input().MovePointer(100 + 355, 50 + p.y);
        screen.Input().PointerPress(1);
        EXPECT_EQ(e->GetFirstAction(), p.first) << "from " << p.from << " at " << p.y;
        EXPECT_TRUE(e->IsDragging());
        screen.Input().PointerRelease();
        EXPECT_FALSE(e->IsDragging());
        EXPECT_EQ(e->GetCapturedCell(), -1);
    }
    // A drag from the thumb's top edge: each place of the track.
    struct Drag {
        float y;
        int32_t first;
    };
    // The thumb is taken at its very top, so the pointer's distance is the thumb's: 8 x 12.5 is
    // place 8, action 16. Distances off either end of the track stop at the first and last places.
    const Drag drags[] = {{12.5f * 7, 7}, {12.5f * 8, 16}, {12.5f * 19, 27}, {-40, 0}, {900, 27}};
    for (const Drag& d : drags) {
        e->SetFirstAction(0);
        screen.Input().MovePointer(100 + 355, 50);
        screen.Input().PointerPress(1);
        screen.Input().MovePointer(100 + 355, 50 + d.y);
        EXPECT_EQ(e->GetFirstAction(), d.first) << d.y;
        screen.Input().PointerRelease();
    }
    // Wherever it is pressed or dragged to, no hidden action comes first.
    for (float y = 0; y < 300; y += 3) {
        e->SetFirstAction(0);
        screen.Input().MovePointer(100 + 355, 50 + y);
        screen.Input().PointerPress(1);
        // 7 is allowed, because it is the place that draws from action 15. 8 to 15 are not places
        // of the strip.
        EXPECT_FALSE(e->GetFirstAction() >= 8 && e->GetFirstAction() <= 15) << "press " << y;
        screen.Input().MovePointer(100 + 355, 50 + 300 - y);
        EXPECT_FALSE(e->GetFirstAction() >= 8 && e->GetFirstAction() <= 15) << "drag " << y;
        screen.Input().PointerRelease();
    }
}

TEST_F(ControlLayoutPage, TheListShowsTheLayoutsAndFollowsTheCurrentOne)
{
    MeControlLayoutList* l = list();
    EXPECT_EQ(l->GetItemCount(), 3);
    std::vector<std::string> rows;
    // SeekItem and NextItem both return whether there is a row to read, so the loop also copes
    // with an empty list.
    for (bool more = l->SeekItem(0); more; more = l->NextItem())
        rows.push_back(l->GetItemText());
    EXPECT_EQ(rows, names());
    EXPECT_EQ(l->GetItemHeight(), 15.0f);
    EXPECT_EQ(l->GetSelection(), fe_CurrentLayoutIndex());

    // A row without changes pending switches at once, and names the setting.
    const int32_t pad = ctrllayout_GetIndex(ctrllayout_FindByName("Pad"));
    // Rows are 15 high, and 7 more lands in the middle of the wanted one.
    click(40, 50 + 15.0f * float(pad) + 7);
    EXPECT_EQ(currentName(), "Pad");
    EXPECT_STREQ(main_Settings.controlLayout, "Pad");
    // Below the last row: the selection stays.
    click(40, 50 + 140);
    EXPECT_EQ(l->GetSelection(), pad);
    EXPECT_EQ(currentName(), "Pad");
    // Whatever makes another layout current, the list follows.
    ctrllayout_SetCurrent(ctrllayout_FindByName("Wheel"));
    screen.Update(0.01f);
    EXPECT_EQ(l->GetSelection(), fe_CurrentLayoutIndex());
    EXPECT_EQ(openDialogs(), 0u);
}

TEST_F(ControlLayoutPage, LeavingAChangedLayoutAsksAndNoReadsItBackThenSwitches)
{
    MeControlLayoutList* l = list();
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    // Taken before the edit, to show at the end that answering no did not write the file.
    const auto file = fileBytes("Wheel.RCL");
    // Stands in for a capture: the binding and the flag are set directly, since it is the flag
    // that makes leaving the layout ask.
    wheel->actions[2].combinations[0].handles[0] = KEY_A;
    wheel->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    const int32_t pad = ctrllayout_GetIndex(ctrllayout_FindByName("Pad"));
    click(40, 50 + 15.0f * float(pad) + 7);
    // The switch waits for the answer; until then the dialog holds the clicked row as its next
    // index.
    EXPECT_EQ(currentName(), "Wheel");
    auto* dialog = frontDialog<SaveLayoutChangesDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(g_layoutTrace.back(), "dialog open SaveLayoutChangesDialog \"SID_415\" \"SID_404\"");
    EXPECT_EQ(dialog->GetNextIndex(), uint32_t(pad));
    screen.Update(0.01f);
    EXPECT_EQ(l->GetSelection(), fe_CurrentLayoutIndex()); // still the one asked about
    answerSecond();
    EXPECT_EQ(currentName(), "Pad");
    // Looked up again after the read-back and the switch, so the test does not lean on the record
    // having stayed in place.
    wheel = ctrllayout_FindByName("Wheel");
    const ControlLayout onDisk = fromFile("Wheel.RCL");
    // The whole record is compared with a fresh load, so the flags and the file name must agree as
    // well as the bindings.
    EXPECT_EQ(std::memcmp(wheel, &onDisk, sizeof *wheel), 0);
    EXPECT_FALSE(wheel->flags & CTRLLAYOUT_FLAG_MODIFIED);
    EXPECT_EQ(fileBytes("Wheel.RCL"), file);
}

TEST_F(ControlLayoutPage, SavingRunsTheFollowUpOnceWithOrWithoutAQuestion)
{
    auto* save = new AcSaveControlLayout(&screen);
    *save->GetFollowUpRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Response")));
    // Keeps the action alive over the three dispatches; it is let go at the end of the test.
    AcObjectRef hold(save);
    // Nothing to save: the follow-up at once, no dialog.
    EXPECT_TRUE(AcObject::DispatchEvent(save, &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1}));
    EXPECT_EQ(function->calls, 1);
    EXPECT_EQ(openDialogs(), 0u);

    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    wheel->actions[2].combinations[0].handles[0] = KEY_A;
    wheel->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    EXPECT_TRUE(AcObject::DispatchEvent(save, &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1}));
    EXPECT_EQ(function->calls, 1); // waits for the answer
    ASSERT_NE(frontDialog<SaveLayoutChangesDialog>(), nullptr);
    // The second click lands while the dialog is already closing. It must not answer again, or the
    // count would be 3 and not 2.
    answerFirst();
    answerFirst();
    EXPECT_EQ(function->calls, 2);
    EXPECT_EQ(fromFile("Wheel.RCL").actions[2].combinations[0].handles[0], uint32_t(KEY_A));
    EXPECT_FALSE(wheel->flags & CTRLLAYOUT_FLAG_MODIFIED);
    EXPECT_EQ(currentName(), "Wheel");

    // "SID_035": the file's bindings come back, then the follow-up.
    run(0.3f);
    wheel->actions[2].combinations[0].handles[0] = KEY_B;
    wheel->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    AcObject::DispatchEvent(save, &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1});
    ASSERT_NE(frontDialog<SaveLayoutChangesDialog>(), nullptr);
    answerSecond();
    EXPECT_EQ(function->calls, 3);
    // KEY_A is what the earlier save put into the file, so the read-back gives that and not the
    // binding the layout started with.
    EXPECT_EQ(wheel->actions[2].combinations[0].handles[0], uint32_t(KEY_A));
    EXPECT_FALSE(wheel->flags & CTRLLAYOUT_FLAG_MODIFIED);
    ObjectRef::ReleaseAction(&hold);
}

TEST_F(ControlLayoutPage, AFailedReadBackLeavesTheRecordAsItWas)
{
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    wheel->actions[2].combinations[0].handles[0] = KEY_B;
    wheel->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    const ControlLayout before = *wheel;
    // A file that no longer reads as a layout.
    writeFile("Wheel.RCL", std::vector<uint8_t>(100, 7));
    // Opened directly, with no layout to switch to and no follow-up, so that the read-back is the
    // only thing the answer does.
    me_OpenDialog<SaveLayoutChangesDialog>(&screen, uint32_t(ctrllayout_GetIndex(wheel)),
                                           uint32_t(CTRLLAYOUT_NO_NEXT), AcObjectRef());
    ASSERT_NE(frontDialog<SaveLayoutChangesDialog>(), nullptr);
    answerSecond();
    // The copy was taken after the edit, so KEY_B and the modified flag must both survive: a
    // failed read neither loses the change nor reports it as dealt with.
    EXPECT_EQ(std::memcmp(&before, wheel, sizeof before), 0);
}

TEST_F(ControlLayoutPage, ANewLayoutNeedsAFreeNameAndBecomesCurrent)
{
    ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    // Changed in memory only, without the flag. Finding it in the new layout later shows that the
    // copy is made from the record and not from the file.
    wheel->actions[3].combinations[2].handles[0] = KEY_B;
    AcObjectRef make(new AcNewControlLayout(&screen));
    EXPECT_TRUE(make->Run(&screen, nullptr));
    auto* dialog = frontDialog<NewControlLayoutDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->GetName(), "default");
    // "pad" is refused though the layout is called "Pad", so the check ignores case. An empty name
    // is refused too, and after a refusal the dialog stays open with the text as typed.
    for (const char* taken : {"pad", "", "Wheel"}) {
        std::snprintf(dialog->GetName(), NEWLAYOUT_NAME_SIZE + 1, "%s", taken);
        answerFirst();
        EXPECT_FALSE(dialog->IsClosing()) << taken;
        EXPECT_STREQ(dialog->GetName(), taken);
    }
    EXPECT_EQ(names().size(), 3u);
    // A name longer than a layout keeps is cut, and that is the one made.
    const std::string longName(NEWLAYOUT_NAME_SIZE, 'x');
    std::snprintf(dialog->GetName(), NEWLAYOUT_NAME_SIZE + 1, "%s", longName.c_str());
    answerFirst();
    EXPECT_TRUE(dialog->IsClosing());
    // One character less than the field, which leaves room for the terminating zero.
    const std::string cut(CTRLLAYOUT_NAME_SIZE - 1, 'x');
    EXPECT_EQ(currentName(), cut);
    EXPECT_GE(fe_CurrentLayoutIndex(), 0); // taken again in the moved array
    EXPECT_EQ(fe_CurrentLayout()->actions[3].combinations[2].handles[0], uint32_t(KEY_B)); // a copy of Wheel
    // Unlike a click in the list, which writes the chosen name to the setting.
    EXPECT_STREQ(main_Settings.controlLayout, "Wheel"); // not touched
    EXPECT_EQ(names().size(), 4u);
    // The record keeps a full path. Only its last part is passed on, since fromFile puts the
    // folder in front itself.
    const std::string path = fe_CurrentLayout()->fileName;
    EXPECT_EQ(std::string(fromFile(path.substr(path.find_last_of("\\/") + 1)).name), cut);
    run(0.3f);

    make->Run(&screen, nullptr);
    dialog = frontDialog<NewControlLayoutDialog>();
    ASSERT_NE(dialog, nullptr);
    // Cancelling closes the dialog, and the number of layouts stays at four.
    answerSecond(); // "SID_033"
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_EQ(names().size(), 4u);
    ObjectRef::ReleaseAction(&make);
}

TEST_F(ControlLayoutPage, DeleteRemovesTheCurrentLayoutByItsRecord)
{
    AcObjectRef remove(new AcDeleteControlLayout(&screen));
    // The setting names another layout: that one is current afterwards.
    ctrllayout_SetCurrent(ctrllayout_FindByName("Pad"));
    // Only the pointer is changed, not through ctrllayout_SetCurrent, so the setting goes on
    // naming "Pad" while "Wheel" is the one to be deleted.
    ginput_Spare()->layout = ctrllayout_FindByName("Wheel");
    EXPECT_TRUE(remove->Run(&screen, nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"Default keyboard", "Pad"}));
    EXPECT_FALSE(fs::exists(dir / "Layouts" / "Wheel.RCL"));
    EXPECT_EQ(currentName(), "Pad");
    // Removing a record can move the others. The current layout must be one of the array as it is
    // now, not a pointer to where it used to be.
    EXPECT_GE(fe_CurrentLayoutIndex(), 0);
    // The setting names the deleted one: "Default keyboard".
    EXPECT_TRUE(remove->Run(&screen, nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"Default keyboard"}));
    EXPECT_EQ(currentName(), "Default keyboard");
    // The built-in one stays.
    EXPECT_TRUE(remove->Run(&screen, nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"Default keyboard"}));
    ObjectRef::ReleaseAction(&remove);
}

TEST_F(ControlLayoutPage, ACurrentLayoutOutsideTheArrayDeletesNothing)
{
    // A name no loaded layout has used to delete the first one.
    ControlLayout loose;
    ctrllayout_MakeJoystick(&loose, "Nobody");
    // The record lives on this test's stack and has no index in the array. The action must treat
    // that as nothing to delete and not fall back on some index.
    ginput_Spare()->layout = &loose;
    AcObjectRef remove(new AcDeleteControlLayout(&screen));
    remove->Run(&screen, nullptr);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "Layouts" / "Pad.RCL"));
    EXPECT_TRUE(fs::exists(dir / "Layouts" / "Wheel.RCL"));
    ObjectRef::ReleaseAction(&remove);
}

TEST_F(ControlLayoutPage, TheClassesAreRegisteredAndTheirRecordsLoadBack)
{
    struct Entry {
        const char* name;
        const char* base;
        uint32_t kind;
    };
    for (const Entry& c : {Entry{"MeControlLayoutList", "LoListBox", ME_KIND_WIDGET},
                           Entry{"MeControlLayout", "LoFocusable", ME_KIND_WIDGET},
                           Entry{"AcNewControlLayout", "AcObject", ME_KIND_ACTION},
                           Entry{"AcDeleteControlLayout", "AcObject", ME_KIND_ACTION},
                           Entry{"AcSaveControlLayout", "AcObject", ME_KIND_ACTION}}) {
        // The lookup needs the right kind as well as the name, so a class registered under the
        // wrong kind is not found here.
        MeClass* descriptor = MeClass::Find(c.name, c.kind);
        ASSERT_NE(descriptor, nullptr) << c.name;
        ASSERT_NE(descriptor->GetBase(), nullptr) << c.name;
        EXPECT_STREQ(descriptor->GetBase()->GetName(), c.base);
    }
    MeControlLayout* e = editor();
    // Makes a nested chain: the editor's first action is followed by this one, which holds a
    // follow-up of its own. The record has to bring back both levels.
    auto* save = new AcSaveControlLayout(&screen);
    *save->GetFollowUpRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Response")));
    *(*e->GetActionsRef())->GetNextRef() = AcObjectRef(save);
    e->SetName(&screen, "Editor");
    LoControlRef copy = roundTrip(e);
    auto* loaded = dynamic_cast<MeControlLayout*>(copy.Get());
    ASSERT_NE(loaded, nullptr);
    // The step from the first action to the next shows that the chain was kept; the cast after it
    // shows that the class was too.
    AcObject* second = loaded->GetActionsRef()->Get()->GetNextRef()->Get();
    auto* loadedSave = dynamic_cast<AcSaveControlLayout*>(second);
    ASSERT_NE(loadedSave, nullptr);
    EXPECT_NE(loadedSave->GetFollowUpRef()->Get(), nullptr);
    ObjectRef::ReleaseControl(&copy);
    auto* l = list();
    l->SetName(&screen, "List");
    LoControlRef listCopy = roundTrip(l);
    ObjectRef::ReleaseControl(&listCopy);
}


TEST_F(ControlLayoutPage, TheEditMenusEditTheActionLists)
{
    MeControlLayout* e = editor();
    auto* popup = new MePopupMenu(&screen);
    LoControlRef hold(popup);
    e->BuildEditMenu(nullptr, popup, false);
    // The editor's own entry is expected after whatever its base class puts into the menu, so the
    // test walks to the last item and does not count on a position.
    const MeMenuItem* last = popup->GetItems();
    while (last && last->next)
        last = last->next;
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetText(), "Action");
    ObjectRef::ReleaseControl(&hold);

    for (const char* name : {"AcNewControlLayout", "AcDeleteControlLayout", "AcSaveControlLayout"}) {
        ObjectRef made;
        // Made through the class registry and not with new, so this also covers creation by name.
        // The object must give the same size as its class descriptor.
        MeClass::Find(name, ME_KIND_ACTION)->Create(&made, &screen);
        AcObjectRef action(made);
        ASSERT_NE(action.Get(), nullptr) << name;
        EXPECT_EQ(action->GetSize(), MeClass::Find(name, ME_KIND_ACTION)->InstanceSize());
        MeMenuItem* menu = me_MenuSubmenu("Action");
        action->BuildEditMenu(&screen, menu);
        std::vector<std::string> entries;
        for (const MeMenuItem* item = menu->firstChild; item; item = item->next)
            entries.push_back(item->GetText() ? item->GetText() : "");
        // The save action alone holds a list of further actions, its follow-up, and so has a
        // second entry.
        std::vector<std::string> expected = {"Event"};
        if (std::string(name) == "AcSaveControlLayout")
            expected.push_back("Action");
        EXPECT_EQ(entries, expected) << name;
        // This menu was made on its own and belongs to no popup, so the test has to free it.
        MeMenuItem::DestroyChain(menu);
        ObjectRef::ReleaseAction(&action);
    }
}

} // namespace

namespace {

// A control whose device is not open (a pad not plugged in) is named by its
// kind and place, never by its number in hex; a combination joins its
// controls in quotes.
TEST_F(ControlLayoutPage, AControlWithoutItsDeviceIsNamedByKindAndPlace)
{
    // Names count from 1 where indices count from 0: the second button is "Pad button 2", and the
    // pad with index 1 is "Pad 2", while the first pad carries no number. An axis handle names one
    // half, shown by + or -.
    const struct {
        uint32_t handle;
        const char* name;
    } cases[] = {
        {hdl_Make(INPUT_CLASS_JOYSTICK, 0, 0), "Pad axis X+"},
        {hdl_Make(INPUT_CLASS_JOYSTICK, 0, 1 + INPUT_NEGATIVE_HALF), "Pad axis Y-"},
        {hdl_Make(INPUT_CLASS_JOYSTICK, 0, INPUT_FIRST_BUTTON + 1), "Pad button 2"},
        {hdl_Make(INPUT_CLASS_JOYSTICK, 0, INPUT_FIRST_HAT_DIRECTION), "Pad hat up"},
        {hdl_Make(INPUT_CLASS_JOYSTICK, 1, INPUT_FIRST_HAT_DIRECTION + 2), "Pad 2 hat down"},
        {hdl_Make(INPUT_CLASS_MOUSE, 0, 0x80), "Mouse button 1"},
        {hdl_Make(INPUT_CLASS_KEYBOARD, 0, 203), "Key 203"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fe_ControlName(c.handle), c.name) << std::hex << c.handle;

    ControlLayout layout{};
    // Combination 0 is left empty on purpose. BindingOf must pass over it and show the first bound
    // one, without the quotes that fe_CombinationText adds. For an unbound action it gives "- -
    // -", where fe_CombinationText gives an empty text.
    layout.actions[5].combinations[1].handles[0] = hdl_Make(INPUT_CLASS_JOYSTICK, 0, INPUT_FIRST_BUTTON);
    layout.actions[5].combinations[1].handles[1] = hdl_Make(INPUT_CLASS_JOYSTICK, 0, INPUT_FIRST_BUTTON + 1);
    EXPECT_EQ(fe_CombinationText(&layout, 5, 1), "\"Pad button 1\"+\"Pad button 2\"");
    EXPECT_EQ(fe_CombinationText(&layout, 5, 0), "");
    EXPECT_EQ(MeControlBindings::BindingOf(&layout, 5), "Pad button 1+Pad button 2");
    EXPECT_EQ(MeControlBindings::BindingOf(&layout, 4), "- - -");

    // The editor over the wheel's layout, whose pad is not open here.
    MeControlLayout* e = editor();
    // These starts show actions 0 to 4, 16 to 20 and 27 to 31.
    for (int32_t first : {0, 16, 27}) {
        e->SetFirstAction(first);
        for (const std::string& t : texts())
            EXPECT_EQ(t.find("0x"), std::string::npos) << t;
    }
}

// A key its device names by a lone sign reads as the device alone on the
// All keys page (the race statistics' grave key showed "Keyboard" with no
// key after it): such a key is named in words, others as the device says.
TEST_F(ControlLayoutPage, AKeyNamedByASignIsNamedInWords)
{
    // "Num -" becomes "Num Minus" but "Num *" stays as it is, so not every sign is put into words;
    // an ordinary letter is left alone.
    const struct {
        uint32_t code;
        const char16_t* name;
        const char* shown;
    } cases[] = {{41, u"`", "Keyboard Grave"},   {43, u"\\", "Keyboard Backslash"}, {12, u"-", "Keyboard Minus"},
                 {74, u"Num -", "Keyboard Num Minus"}, {30, u"A", "Keyboard A"},   {55, u"Num *", "Keyboard Num *"}};
    // Given its full size at once, because the device keeps a pointer to the vector's data, which
    // must not move afterwards.
    std::vector<InputControl> controls(std::size(cases));
    InputDevice keyboard{};
    // Nine units: the eight letters and the terminating zero.
    std::copy_n(u"Keyboard", 9, keyboard.name);
    // The map leads from a key code to an index in controls. Zero is a valid index, so unused
    // codes need the explicit mark, or they would all be taken for the first control.
    std::fill(std::begin(keyboard.map), std::end(keyboard.map), uint16_t(INPUT_NO_CONTROL));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::u16string name = cases[i].name;
        // Copies the letters without a terminator; the zeros that the vector gave the new records
        // end the name.
        std::copy(name.begin(), name.end(), controls[i].name);
        controls[i].handle = hdl_Make(INPUT_CLASS_KEYBOARD, 0, cases[i].code);
        keyboard.map[cases[i].code] = uint16_t(i);
    }
    keyboard.buttonCount = uint32_t(controls.size());
    keyboard.controls = controls.data();
    ControlTable keys{};
    keys.keyboardCount = 1;
    keys.devices = &keyboard;
    hdl_SetTable(&keys);
    for (const auto& c : cases)
        EXPECT_EQ(fe_ControlName(hdl_Make(INPUT_CLASS_KEYBOARD, 0, c.code)), c.shown) << c.code;
    ControlLayout layout{};
    layout.actions[21].combinations[0].handles[0] = hdl_Make(INPUT_CLASS_KEYBOARD, 0, 41);
    EXPECT_EQ(MeControlBindings::BindingOf(&layout, 21), "Keyboard Grave");
    // A combination of two keys names the keyboard once, before it.
    layout.actions[21].combinations[0].handles[1] = hdl_Make(INPUT_CLASS_KEYBOARD, 0, 30);
    EXPECT_EQ(MeControlBindings::BindingOf(&layout, 21), "Keyboard Grave+A");
    // keys and the device behind it are locals of this test, so the fixture's table is put back
    // before they go out of scope.
    hdl_SetTable(&table);
}

// The table of every binding: each action a player binds, in the editor's
// order without the hidden gear actions, its name and its first bound
// combination on a row; down one column where its height holds them all,
// else on into the next column.
TEST_F(ControlLayoutPage, TheTableListsEveryBoundActionWithItsBinding)
{
    // 32 actions without the eight hidden ones, 7 to 14, leave 24.
    std::vector<int32_t> bound;
    for (int32_t a = 0; a < int32_t(CTRLLAYOUT_ACTIONS); ++a)
        if (a < int32_t(CTRLEDIT_FIRST_HIDDEN) || a > int32_t(CTRLEDIT_LAST_HIDDEN))
            bound.push_back(a);
    ASSERT_EQ(bound.size(), 24u);
    struct Case {
        // A row is 16 high, so 384 holds the 24 rows in one column, and 192 holds 12 and needs a
        // second column.
        float height, width;
        uint32_t rows; // a column's
    } cases[] = {{24 * 16, 500, 24}, {12 * 16, 1000, 12}};
    for (const Case& c : cases) {
        // This local hides the fixture's control table of the same name for the rest of the loop.
        auto* table = new MeControlBindings(&screen);
        table->SetSize(c.width, c.height);
        place(table, 40, 20);
        EXPECT_EQ(table->RowsPerColumn(), c.rows);
        std::vector<Drawn> rows;
        for (const Drawn& d : drawFrame())
            if (d.kind == 'T')
                rows.push_back(d);
        // Two texts are drawn for an action, its name and then its binding, so row i has them at 2
        // x i and 2 x i + 1.
        ASSERT_EQ(rows.size(), 2 * bound.size()) << c.rows;
        // The gap lies between columns only. Adding one to the width before dividing gives the
        // step from one column's left edge to the next: with two columns, (1000 + gap) / 2.
        const float column = (c.width + float(CTRLBINDINGS_COLUMN_GAP)) / float(24 / c.rows);
        for (size_t i = 0; i < bound.size(); ++i) {
            const Drawn& name = rows[2 * i];
            const Drawn& binding = rows[2 * i + 1];
            EXPECT_EQ(name.text, "SID_" + std::to_string(238 + bound[i])) << i;
            EXPECT_EQ(binding.text, MeControlBindings::BindingOf(fe_CurrentLayout(), bound[i])) << i;
            // Rows fill a column before going on to the next. With 12 rows, index 13 is column 1
            // and, one line below the top, row 1.
            EXPECT_EQ(name.rect[0], 40.0f + column * float(i / c.rows)) << i;
            EXPECT_EQ(name.rect[1], 20.0f + 16.0f * float(i % c.rows)) << i;
            EXPECT_EQ(binding.rect[0], name.rect[0] + float(CTRLBINDINGS_NAME_WIDTH)) << i;
        }
        // The wheel's steering is its pad's first axis, by halves.
        EXPECT_EQ(rows[1].text.find("Pad axis"), 0u) << rows[1].text;
        // Taken off the screen so that the next case's frame holds the texts of its own table
        // only.
        root->GetGroup()->RemoveControl(table, &screen);
    }
}

} // namespace

// The system object's variable and function lists, its message, and the
// editor dialogs' stand-ins.
#include "widgets/data_expression.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"

#include "support/log_capture.h"
#include "test_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Recorded dialog calls live in one list outside the fixture and hold raw pointers to the screen
// that made them. It is emptied before a test so that counts start at zero, and after it so that
// no pointer to a finished test's screen is left for the next.
class System : public ::testing::Test {
protected:
    void SetUp() override { me_ClearDialogCalls(); }
    void TearDown() override { me_ClearDialogCalls(); }
};

TEST_F(System, RegistersVariablesOverTheGamesStorage)
{
    uint8_t laps = 3;
    int16_t grid = -4;
    float volume = 0.5f;
    int32_t score = -7;
    uint32_t sound = 1;
    char player[16] = "Ann";
    {
        // Made with new so that the test can end the screen itself and then look at what is left.
        auto* screen = new TestScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->GetScreenWidth(), 640.0f);
        // Centring a width: (640 - 40) / 2 = 300; for the height below, (480 - 80) / 2 = 200.
        EXPECT_EQ(screen->GetCentreX(40.0f), 300.0f);
        EXPECT_EQ(screen->GetCentreY(80.0f), 200.0f);
        struct Added {
            DaObjectRef variable;
            const MeClass* cls;
            const char* text;
        };
        // The expected class follows the C++ type of the storage, and the text is read back from
        // the value already there, so registering must not overwrite it. A length of 15 leaves
        // room in player for the closing zero; -1 makes Copy take the text as its own instead of
        // binding to the array.
        const Added added[] = {
            {screen->Objects().AddVariableUB("Laps", &laps), DaUB::s_descriptor, "3"},
            {screen->Objects().AddVariableSW("Grid", &grid), DaSW::s_descriptor, "-4"},
            {screen->Objects().AddVariableFloat("Volume", &volume), DaFloat::s_descriptor, "0.5"},
            {screen->Objects().AddVariableINT("Score", &score), DaINT::s_descriptor, "-7"},
            {screen->Objects().AddVariableUL("SoundOn", &sound), DaUL::s_descriptor, "1"},
            {screen->Objects().AddVariableString("Player", player, 15), DaString::s_descriptor, "Ann"},
            {screen->Objects().AddVariableString("Copy", player, -1), DaString::s_descriptor, "Ann"},
        };
        for (const Added& a : added) {
            ASSERT_TRUE(a.variable);
            EXPECT_EQ(a.variable->GetClass(), a.cls);
            EXPECT_STREQ(a.variable->GetText(), a.text);
            // Lookup hands back the very object AddVariable returned, not another with the same
            // value.
            EXPECT_EQ(screen->Objects().FindVariable(a.variable->GetName()).Get(), a.variable.Get());
        }
        EXPECT_EQ(screen->Objects().GetVariableCount(), 7u);
        EXPECT_FALSE(screen->Objects().FindVariable("laps")); // names match exactly
        EXPECT_FALSE(screen->Objects().FindVariable(nullptr));

        screen->Objects().FindVariable("Laps")->SetFromText("5");
        EXPECT_EQ(laps, 5);
        screen->Objects().FindVariable("Player")->SetFromText("Bertram");
        EXPECT_STREQ(player, "Bertram");
        screen->Objects().FindVariable("Copy")->SetFromText("Cleo");
        EXPECT_STREQ(player, "Bertram"); // a copy of its own

        // The first of two of one name wins; an existing variable is shared.
        DaObjectRef again(new DaFloat(nullptr, nullptr, "Laps"));
        // AddVariable does not refuse a name already in the list: the newcomer is kept and
        // returned, but a lookup by name still reaches the older one.
        EXPECT_EQ(screen->Objects().AddVariable(again).Get(), again.Get());
        EXPECT_EQ(screen->Objects().FindVariable("Laps").Get(), added[0].variable.Get());
        // One reference is this test's, the other the list's; the one AddVariable returned has
        // already gone with its statement.
        EXPECT_EQ(again->GetCount(), 2u);
        delete screen;
        EXPECT_EQ(again->GetCount(), 1u);
    }
    EXPECT_EQ(laps, 5); // the storage is the game's
}

TEST_F(System, KeepsFunctionsByNameAndBreaksCyclesWhenItGoes)
{
    auto* screen = new TestScreen();
    auto* quit = new CountingFunction("Quit", false);
    // Keeps the function readable after the screen is deleted, so that its counters can be
    // checked.
    ObjectRef keep(quit);
    EXPECT_EQ(screen->Objects().AddFunction(ObjectRef(quit)).Get(), quit);
    screen->Objects().AddFunction(ObjectRef(new CountingFunction("Start")));
    // A plain variable is an object but no MeFunction: it is answered with an empty reference and
    // not listed, so the count stays at two.
    EXPECT_FALSE(screen->Objects().AddFunction(ObjectRef(new DaFloat(nullptr)))); // no function
    EXPECT_EQ(screen->Objects().GetFunctionCount(), 2u);
    ObjectRef found = screen->Objects().FindFunction("Quit");
    ASSERT_EQ(found.Get(), quit);
    EXPECT_FALSE(static_cast<MeFunction*>(found.Get())->Call());
    EXPECT_EQ(quit->calls, 1);
    EXPECT_FALSE(screen->Objects().FindFunction("quit"));
    EXPECT_FALSE(screen->Objects().FindFunction(nullptr));
    // Would otherwise still count as a reference in the final check of one.
    found.Clear();

    // A function that holds an expression over a variable that is bound to
    // nothing but itself: the system's end frees them all.
    auto* loop = new DaBooleanExpression(nullptr);
    DaObjectRef loopRef(loop);
    // The expression now refers to itself, so letting go of outside references alone cannot bring
    // its count to zero.
    loop->Variable1() = loopRef;
    screen->Objects().AddVariable(loopRef);
    quit->held = loopRef;
    // From here the expression is held by the variable list, by quit and by itself, and the test
    // has no part in its lifetime.
    loopRef.Clear();
    delete screen;
    // The screen's end asks the function to release what it holds, once; the single reference left
    // is keep.
    EXPECT_EQ(quit->releases, 1);
    EXPECT_EQ(quit->GetCount(), 1u);
}

TEST_F(System, ShowsItsMessagesThroughTheDialogThatLogsThem)
{
    LogCapture log;
    TestScreen screen;
    screen.ShowMessage("Control not found", "Main");
    ASSERT_EQ(me_DialogCalls().size(), 1u);
    EXPECT_EQ(me_DialogCalls()[0].dialog, "EdMessageDialog");
    EXPECT_EQ(me_DialogCalls()[0].title, "Control not found");
    EXPECT_EQ(me_DialogCalls()[0].argument, "Main");
    EXPECT_EQ(me_DialogCalls()[0].system, &screen);
    ASSERT_EQ(log.count("Warning!"), 1);
    EXPECT_TRUE(log.contains("Control not found"));
    EXPECT_TRUE(log.contains("Main"));

    // The base system opens no file and draws nothing, successfully.
    MeSystem base(320.0f, 240.0f);
    EXPECT_EQ(base.OpenRead("Main.control"), nullptr);
    EXPECT_EQ(base.OpenWrite("Main.control"), nullptr);
    EXPECT_TRUE(base.Device().DeviceDrawRect(nullptr));
    EXPECT_TRUE(base.Device().DeviceDrawText("x", nullptr, nullptr, 0));
    EXPECT_TRUE(base.Device().DeviceLoadPicture("Cursor.tga", nullptr));
    EXPECT_TRUE(base.Device().DeviceUploadPicture("Spin.avi", 0, 0, nullptr, 0));
    EXPECT_TRUE(base.Device().DeviceFreePicture(0));
    EXPECT_TRUE(base.Device().DeviceSetPointerPosition(1, 2, nullptr, nullptr));
    EXPECT_EQ(base.Device().DeviceMeasureText("x", nullptr, 1, 0, 0, nullptr, nullptr, nullptr), 0.0f);
}

// Answers false (and measures 7) where the base device answers true, and
// keeps what each call was given.
class RefusingDevice : public MeDrawDevice {
public:
    std::vector<std::string> calls;
    bool DeviceDrawRect(const MeRectRecord* rect) override { return keep("rect", rect); }
    bool DeviceDrawText(const char* text, const char*, const MeRectRecord* rect, uint32_t) override
    {
        return keep(text, rect);
    }
    bool DeviceLoadPicture(const char* name, uint32_t*) override { return keep(name, nullptr); }
    bool DeviceUploadPicture(const char* name, uint32_t, uint32_t, const void*, uint32_t) override
    {
        return keep(name, nullptr);
    }
    bool DeviceFreePicture(uint32_t handle) override { return keep(std::to_string(handle), nullptr); }
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override { return keep(picture, rect); }
    bool DeviceSetPointerPosition(float x, float, float*, float*) override
    {
        return keep(std::to_string(int(x)), nullptr);
    }
    float DeviceMeasureText(const char* text, const char*, float, float, uint32_t, float*, float*, uint32_t*) override
    {
        keep(text, nullptr);
        // The false from keep is dropped; the measure of 7 is the mark that this device answered,
        // as the base measures 0.
        return 7.0f;
    }

private:
    // Notes the text, followed by the rectangle's left edge when there is one, and answers false
    // so that an override can return it directly: a rectangle with left 5 gives "rect 5". The
    // other sides are not recorded.
    bool keep(const std::string& what, const MeRectRecord* rect)
    {
        calls.push_back(what + (rect ? " " + std::to_string(int(rect->left)) : ""));
        return false;
    }
};

TEST_F(System, DrawsThroughTheDeviceItIsGivenAndTheBaseWithoutOne)
{
    MeSystem system(320.0f, 240.0f);
    RefusingDevice device;
    system.SetDrawDevice(&device);
    EXPECT_EQ(&system.Device(), &device);
    MeRectRecord rect;
    rect.left = 5.0f;
    EXPECT_FALSE(system.Device().DeviceDrawRect(&rect));
    EXPECT_FALSE(system.Device().DeviceDrawText("x", "small", &rect, 0));
    EXPECT_FALSE(system.Device().DeviceLoadPicture("Cursor.tga", nullptr));
    EXPECT_FALSE(system.Device().DeviceUploadPicture("Spin.avi", 1, 1, nullptr, 0));
    EXPECT_FALSE(system.Device().DeviceFreePicture(3));
    EXPECT_FALSE(system.Device().DeviceDrawPicture("Button.tga", &rect));
    EXPECT_FALSE(system.Device().DeviceSetPointerPosition(9.0f, 2.0f, nullptr, nullptr));
    EXPECT_EQ(system.Device().DeviceMeasureText("abc", "small", 1, 0, 0, nullptr, nullptr, nullptr), 7.0f);
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"rect 5", "x 5", "Cursor.tga", "Spin.avi", "3", "Button.tga 5", "9", "abc"}));

    // Null puts the base back: nothing drawn, true.
    system.SetDrawDevice(nullptr);
    EXPECT_NE(&system.Device(), nullptr);
    EXPECT_TRUE(system.Device().DeviceDrawRect(&rect));
    EXPECT_EQ(system.Device().DeviceMeasureText("abc", "small", 1, 0, 0, nullptr, nullptr, nullptr), 0.0f);
    // Still the eight calls from before: the detached device was not asked again.
    EXPECT_EQ(device.calls.size(), 8u);
}

TEST_F(System, DialogStandInsRecordTheirCallsUntilTheEditorFillsThem)
{
    TestScreen screen;
    DaObjectRef variable(new DaFloat(nullptr, nullptr, "Speed"));
    DaObjectRef target;
    ObjectRef head;
    float* colour = nullptr;
    me_EdTextDialog(&screen, variable, "Edit value of Speed");
    me_EdVariableDialog(&screen, &target);
    me_EdNewVariableDialog(&screen, &target);
    me_EdVariableListDialog(&screen);
    me_EdNewGraphicalDialog(&screen, &head);
    me_EdNewEffectDialog(&screen, &head);
    me_EdNewActionDialog(&screen, &head);
    me_EdEventDialog(&screen, &head);
    me_EdPaintModesDialog(&screen, head);
    me_EdColorDialog(&screen, &colour);
    me_EdFontsDialog(&screen, head);
    me_EdFunctionDialog(&screen, &head);
    me_EdFrameListDialog(&screen, &head);
    me_EdGroupListDialog(&screen, &head);
    me_EdFirstControlDialog(&screen);
    me_EdGroupViewer(&screen, head);
    // In the order of the calls above, which the loop below compares place by place.
    const std::vector<std::string> dialogs = {
        "EdTextDialog",       "EdVariableDialog",   "EdNewVariableDialog", "EdVariableListDialog",
        "EdNewGraphicalDialog", "EdNewEffectDialog", "EdNewActionDialog",  "EdEventDialog",
        "EdPaintModesDialog", "EdColorDialog",      "EdFontsDialog",       "EdFunctionDialog",
        "EdFrameListDialog",  "EdGroupListDialog",  "EdFirstControlDialog", "EdGroupViewer",
    };
    // Refers to the live list, so the checks through it have to come before the list is cleared
    // further down.
    const auto& calls = me_DialogCalls();
    ASSERT_EQ(calls.size(), dialogs.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].dialog, dialogs[i]);
        EXPECT_EQ(calls[i].system, &screen);
    }
    EXPECT_EQ(calls[0].title, "Edit value of Speed");
    // The text dialog's target is the variable itself, while the variable dialog records the
    // address of the caller's reference.
    EXPECT_EQ(calls[0].target, variable.Get());
    EXPECT_EQ(calls[1].target, &target);
    EXPECT_EQ(calls[3].title, "Variable list");
    EXPECT_EQ(calls[9].target, &colour);

    // Installed entries take the calls.
    static int messages = 0;
    MeEditorDialogs editor;
    editor.message = [](MeSystem*, const char*, const char*, const char*) { ++messages; };
    me_SetEditorDialogs(&editor);
    me_ClearDialogCalls();
    LogCapture log;
    screen.ShowMessage("Group not found", "Main");
    me_EdVariableListDialog(&screen); // not installed: still recorded
    me_SetEditorDialogs(nullptr);
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(log.contains("Group not found"));
    ASSERT_EQ(me_DialogCalls().size(), 1u);
    EXPECT_EQ(me_DialogCalls()[0].dialog, "EdVariableListDialog");
}

} // namespace

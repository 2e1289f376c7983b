// A screen walked by keys alone: where the keys start, one control a press,
// the values that Left and Right set, Escape's one step back, a dialog that
// keeps the keys and its text field ready for typing.
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
#include "widgets/focusable.h"
#include "widgets/frame.h"
#include "widgets/slider.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

enum : uint16_t { KEY_BACK = 2, KEY_LEFT = 4, KEY_UP = 5, KEY_RIGHT = 6, KEY_DOWN = 7 };

// A screen whose top-level step back is counted.
class BackScreen : public TestScreen {
public:
    bool BackAtTop() override
    {
        ++backsAtTop;
        return true;
    }
    int backsAtTop = 0;
};

class Cancelled : public MeDialog {
public:
    Cancelled(MeSystem* system, int* cancels) : MeDialog(system, 200.0f, 100.0f), m_cancels(cancels) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    void Cancel() override
    {
        ++*m_cancels;
        MeDialog::Cancel();
    }

private:
    int* m_cancels;
};

class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        root = makeRootFrame(&screen);
        root->EnableStack(true);
        page = root->GetGroup();
    }

    Probe* add(LoGroup* group, const char* name, float x, float y, float width = 60.0f, float height = 20.0f)
    {
        auto* probe = new Probe(&screen, width, height);
        probe->SetName(&screen, name);
        group->AppendControl(probe, x, y);
        return probe;
    }
    // The name of the hovered control; "" for none.
    std::string hovered()
    {
        LoEntry* entry = screen.Input().GetHovered();
        const char* name = entry && entry->control ? entry->control->GetNameText() : nullptr;
        return name ? name : "";
    }
    std::vector<std::string> walk(std::initializer_list<uint16_t> keys)
    {
        std::vector<std::string> seen;
        for (uint16_t key : keys) {
            screen.Input().PressKey(key);
            screen.Input().ReleaseKey(key);
            seen.push_back(hovered());
        }
        return seen;
    }

    BackScreen screen;
    MeFrame* root = nullptr;
    LoGroup* page = nullptr;
};

// A column of three with a fourth beside the second: the first key press
// takes the first control in reading order wherever the pointer is, and
// every press moves the hover by one control.
TEST_F(Keys, TheFirstPressTakesTheFirstControlAndEachPressMovesOne)
{
    add(page, "Second", 100, 140);
    add(page, "Beside", 300, 140);
    add(page, "Third", 100, 180);
    add(page, "First", 100, 100);
    add(page, "Decoration", 50, 50)->focusable = false;
    screen.Input().MovePointer(600, 470); // far from everything
    EXPECT_EQ(walk({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_RIGHT, KEY_LEFT, KEY_UP}),
              (std::vector<std::string>{"First", "Second", "Third", "Third", "Second", "Beside", "Second", "First"}));
    // The pointer sits on the control the keys chose, so a press there
    // presses it.
    EXPECT_EQ(screen.Input().GetControlAt(screen.Input().GetPointerX(), screen.Input().GetPointerY()),
              screen.Input().GetHovered());
}

// A screen opened with the pointer resting where an earlier screen left it
// (the in-race menu over the main menu's pointer): that place is no move of
// the player's, so the keys start at the first control, not at the one
// nearest below the pointer. Nor does a move of the player's onto nothing:
// with nothing lit, the first key lights the first control.
TEST_F(Keys, WhereThePointerRestsAtTheStartLeadsNoKeys)
{
    add(page, "Continue", 230, 150);
    add(page, "Retire", 230, 210);
    add(page, "CarSetup", 230, 310);
    screen.Input().PlacePointer(140, 70);
    EXPECT_EQ(walk({KEY_DOWN, KEY_DOWN, KEY_DOWN}), (std::vector<std::string>{"Continue", "Retire", "CarSetup"}));

    BackScreen moved;
    MeFrame* frame = makeRootFrame(&moved);
    auto* low = new Probe(&moved, 60, 20);
    low->SetName(&moved, "Low");
    frame->GetGroup()->AppendControl(low, 230, 310);
    auto* high = new Probe(&moved, 60, 20);
    high->SetName(&moved, "High");
    frame->GetGroup()->AppendControl(high, 230, 150);
    moved.Input().PlacePointer(140, 70);
    moved.Input().MovePointer(250, 250); // the player's move, onto nothing
    moved.Input().PressKey(KEY_DOWN);
    ASSERT_NE(moved.Input().GetHovered(), nullptr);
    EXPECT_STREQ(moved.Input().GetHovered()->control->GetNameText(), "High");
}

// A page changed by keys (its button pressed with Enter) loses its hovered
// control: the keys go on from the new page's first control at once.
TEST_F(Keys, ANewPageStartsAtItsFirstControl)
{
    add(page, "Open", 100, 100);
    LoGroupRef second(new LoGroup(&screen));
    add(second.Get(), "Lower", 280, 300);
    add(second.Get(), "Upper", 300, 200);
    EXPECT_EQ(walk({KEY_DOWN}), std::vector<std::string>{"Open"});
    root->SetGroup(second, 0.0f, 0.0f, true);
    screen.Update(0.05f);
    EXPECT_EQ(hovered(), "Upper");
    EXPECT_EQ(walk({KEY_DOWN}), std::vector<std::string>{"Lower"});
    // A pointer move hands the lead back to the pointer: the hover is what
    // lies under it (the page's frame), and no update takes it away.
    screen.Input().MovePointer(5, 5);
    screen.Update(0.05f);
    EXPECT_EQ(hovered(), "root");
}

// A column of three buttons on every page, each opening a page of three
// more in the same places. After a click, Down and Enter open the row below
// the one the keys hold, twice over: the page Enter opened lies under the
// pointer Enter left resting, and that pointer, not moved since the key,
// takes nothing. The pointer's own button presses what lies under it.
TEST_F(Keys, APointerNotMovedSinceTheLastKeyTakesNothing)
{
    std::vector<std::string> opened;
    struct Opened : MeFunction {
        Opened(const std::string& name, std::vector<std::string>* log)
            : MeFunction(name.c_str()), label(name), list(log)
        {
        }
        bool Call() override
        {
            list->push_back(label);
            return true;
        }
        std::string label;
        std::vector<std::string>* list;
    };
    // Page `name`: rows name.1 .. name.3, each opening page name.N (made
    // when it is first opened, to a depth of three).
    std::function<LoGroup*(const std::string&, uint32_t)> makePage = [&](const std::string& name, uint32_t depth) {
        LoGroup* group = name.empty() ? page : new LoGroup(&screen);
        for (uint32_t row = 1; row <= 3; ++row) {
            const std::string rowName = (name.empty() ? "" : name + ".") + std::to_string(row);
            auto* button = new MeButton(&screen, 120, 24);
            button->SetName(&screen, rowName.c_str());
            auto* function = new Opened(rowName, &opened);
            screen.Objects().AddFunction(ObjectRef(function));
            AcObjectRef actions(new AcCallFunction(&screen, screen.Objects().FindFunction(rowName.c_str())));
            if (depth > 0)
                *actions->GetNextRef() =
                    AcObjectRef(new AcSetGroup(&screen, root, makePage(rowName, depth - 1), false));
            *button->GetActionsRef() = std::move(actions);
            group->AppendControl(button, 100, 60.0f + 40.0f * float(row));
        }
        return group;
    };
    makePage("", 3);
    auto frame = [&] { screen.Update(0.05f); };
    auto tap = [&](uint16_t key) {
        screen.Input().PressKey(key);
        screen.Input().ReleaseKey(key);
        frame();
    };
    auto enter = [&] {
        screen.Input().SelectPress(1);
        screen.Input().PointerRelease();
        frame();
    };
    // A click on the first row, as the player's pointer gives it.
    screen.Input().MovePointer(160, 112);
    frame();
    screen.Input().PointerButtonPress(1);
    screen.Input().PointerRelease();
    frame();
    ASSERT_EQ(opened, std::vector<std::string>{"1"});
    tap(KEY_DOWN);
    EXPECT_EQ(hovered(), "1.2");
    enter();
    EXPECT_EQ(opened.back(), "1.2");
    // The new page starts at its first row, though its second lies under
    // the pointer.
    EXPECT_EQ(hovered(), "1.2.1");
    tap(KEY_DOWN);
    EXPECT_EQ(hovered(), "1.2.2");
    enter();
    EXPECT_EQ(opened.back(), "1.2.2");
    // The pointer's button, not moved since the keys: what lies under it.
    const std::string under = screen.Input().GetControlAt(screen.Input().GetPointerX(), screen.Input().GetPointerY())
                                  ->control->GetNameText();
    EXPECT_EQ(hovered(), "1.2.2.1");
    screen.Input().PointerButtonPress(1);
    screen.Input().PointerRelease();
    frame();
    EXPECT_EQ(opened.back(), under);
    EXPECT_EQ(opened, (std::vector<std::string>{"1", "1.2", "1.2.2", under}));
}

// Escape steps back once: a dialog is cancelled, else the page goes back
// to the one behind it, else the screen's own top step (the main menu's
// Quit question).
TEST_F(Keys, EscapeGoesBackOneStep)
{
    add(page, "Open", 100, 100);
    LoGroupRef second(new LoGroup(&screen));
    add(second.Get(), "Lower", 100, 300);
    root->SetGroup(second, 0.0f, 0.0f, true);
    screen.Update(0.05f);
    int cancels = 0;
    ASSERT_NE(me_OpenDialog<Cancelled>(&screen, &cancels), nullptr);

    screen.Input().PressKey(KEY_BACK);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u) << "the dialog closed";
    EXPECT_EQ(root->GetGroup(), second.Get()) << "the page stays while a dialog closes";

    screen.Input().PressKey(KEY_BACK);
    screen.Update(0.5f);
    EXPECT_EQ(root->GetGroup(), page);
    EXPECT_EQ(screen.backsAtTop, 0);

    screen.Input().PressKey(KEY_BACK);
    EXPECT_EQ(screen.backsAtTop, 1);
    EXPECT_EQ(root->GetGroup(), page);
}

// On a page with its own Back button, Escape presses it: whatever else the
// button does (here a function it calls before going back) is done too,
// once, and the page goes back once.
TEST_F(Keys, EscapePressesThePagesOwnBack)
{
    auto* kept = new CountingFunction("KeepSettings");
    screen.Objects().AddFunction(ObjectRef(kept));
    add(page, "Open", 100, 100);
    LoGroupRef second(new LoGroup(&screen));
    add(second.Get(), "Setting", 100, 200);
    auto* back = new MeButton(&screen, 60, 20);
    AcObjectRef actions(new AcCallFunction(&screen, screen.Objects().FindFunction("KeepSettings")));
    *actions->GetNextRef() = AcObjectRef(new AcSetGroup(&screen, root, nullptr, true));
    *back->GetActionsRef() = std::move(actions);
    second->AppendControl(back, 100, 400);
    root->SetGroup(second, 0.0f, 0.0f, true);
    screen.Update(0.05f);

    screen.Input().PressKey(KEY_BACK);
    screen.Input().ReleaseKey(KEY_BACK);
    screen.Update(0.5f);
    EXPECT_EQ(kept->calls, 1);
    EXPECT_EQ(root->GetGroup(), page);
    EXPECT_EQ(screen.backsAtTop, 0);
}

// While a dialog is open the keys stay in it: no press reaches the screen
// behind, and the first control the keys take is the dialog's.
TEST_F(Keys, ADialogKeepsTheKeys)
{
    add(page, "Behind", 300, 400);
    int cancels = 0;
    auto* dialog = me_OpenDialog<Cancelled>(&screen, &cancels);
    ASSERT_NE(dialog, nullptr);
    auto* yes = new Probe(&screen, 60, 20);
    yes->SetName(&screen, "Yes");
    auto* no = new Probe(&screen, 60, 20);
    no->SetName(&screen, "No");
    dialog->AddControl(LoControlRef(yes), 20, 60);
    dialog->AddControl(LoControlRef(no), 120, 60);
    EXPECT_EQ(walk({KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_LEFT}),
              (std::vector<std::string>{"Yes", "No", "No", "No", "Yes", "Yes"}));
}

// A frame that keeps the keys while it is shown, as the pause panel over a
// weekend's menu does; hidden, it shows nothing and takes no pointer.
class HoldingFrame : public MeFrame {
public:
    using MeFrame::MeFrame;
    bool HoldsKeys() override { return holds && shown; }
    bool ShowsGroup() override { return shown && MeFrame::ShowsGroup(); }
    LoEntry* HitTest(MePoint point, LoEntry* entry, const MeClass* filter) override
    {
        return shown ? MeFrame::HitTest(point, entry, filter) : nullptr;
    }
    bool holds = true;
    bool shown = true;
};

// While a layer that holds the keys is shown, the keys move among its
// controls only: the menu beside and behind it is never taken, whichever
// way they go. Once it goes, the menu takes them again.
TEST_F(Keys, ALayerThatHoldsTheKeysKeepsThem)
{
    add(page, "MenuTop", 20, 100);
    add(page, "MenuBottom", 20, 400);
    LoGroupRef panelGroup(new LoGroup(&screen));
    add(panelGroup.Get(), "Continue", 20, 20);
    add(panelGroup.Get(), "Retire", 20, 80);
    auto* panel = new HoldingFrame(&screen, 240.0f, 200.0f, panelGroup);
    panel->SetName(&screen, "Pause");
    // In front of the menu, as the first entry of the page.
    page->AppendControl(panel, 200, 90);
    page->MoveToFront(page->FindEntry(panel));
    screen.Input().MovePointer(600, 470);
    EXPECT_EQ(walk({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP, KEY_LEFT, KEY_RIGHT}),
              (std::vector<std::string>{"Continue", "Retire", "Retire", "Continue", "Continue", "Continue", "Continue"}));
    panel->holds = false;
    EXPECT_EQ(walk({KEY_LEFT, KEY_DOWN}), (std::vector<std::string>{"MenuTop", "MenuBottom"}));
}

// A pause panel over a race (nothing else the keys reach) opens on its
// first choice every time the pause key opens it: left on its second row
// when the key hid it, with the pointer resting on that row or on nothing,
// it opens again on the first, and Enter presses that, not the second.
TEST_F(Keys, APanelTheKeyOpensAgainStartsAtItsFirstChoice)
{
    LoGroupRef panelGroup(new LoGroup(&screen));
    add(panelGroup.Get(), "Continue", 20, 20);
    add(panelGroup.Get(), "Retire", 20, 80);
    auto* panel = new HoldingFrame(&screen, 240.0f, 200.0f, panelGroup);
    page->AppendControl(panel, 200, 90);
    const struct {
        const char* what;
        float x, y; // where the player's pointer rests meanwhile
    } cases[] = {
        {"the pointer resting on nothing", 600, 460},
        {"the pointer resting on the row left lit", 230, 180},
    };
    for (const auto& c : cases) {
        panel->shown = false;
        screen.Update(0.05f);
        screen.Input().MovePointer(c.x, c.y);
        screen.Update(0.05f);
        panel->shown = true;
        screen.Input().GameKeyPressed(true);
        screen.Update(0.05f);
        ASSERT_EQ(hovered(), "Continue") << c.what;
        EXPECT_EQ(walk({KEY_DOWN}), std::vector<std::string>{"Retire"}) << c.what;
        // Hidden by the key, then shown by it again.
        panel->shown = false;
        screen.Input().GameKeyPressed(false);
        screen.Update(0.05f);
        panel->shown = true;
        screen.Input().GameKeyPressed(true);
        screen.Update(0.05f);
        EXPECT_EQ(hovered(), "Continue") << c.what;
        Recorder recorder;
        screen.SetObserver(&recorder);
        screen.Input().SelectPress(1);
        screen.Input().PointerRelease();
        screen.SetObserver(nullptr);
        std::vector<std::string> pressed;
        for (const std::string& line : recorder.take())
            if (line.rfind("Continue 1 1 ", 0) == 0 || line.rfind("Retire 1 1 ", 0) == 0)
                pressed.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(pressed, std::vector<std::string>{"Continue"}) << c.what;
    }
}

// Left and Right set the value of a slider, a toggle and a list; Up and
// Down still move between controls.
TEST_F(Keys, LeftAndRightSetValuesUpAndDownMove)
{
    uint32_t car = 5;
    float volume = 0.5f;
    uint32_t lights = 0;
    screen.Objects().AddVariableUL("Car", &car);
    screen.Objects().AddVariableFloat("Volume", &volume);
    screen.Objects().AddVariableUL("Lights", &lights);
    page->AppendControl(new MeSlider(&screen, 150, 16, screen.Objects().FindVariable("Car"), 0.0f, 36.0f, 1.0f, true),
                        100, 100);
    page->AppendControl(new MeSlider(&screen, 150, 16, screen.Objects().FindVariable("Volume"), 0.0f, 1.0f, 1.0f, true),
                        100, 140);
    auto* toggle = new MeToggle(&screen);
    *toggle->GetVariableRef() = screen.Objects().FindVariable("Lights");
    *toggle->GetOnValueRef() = DaObjectRef(new DaString(&screen, "1", nullptr));
    *toggle->GetOffValueRef() = DaObjectRef(new DaString(&screen, "0", nullptr));
    page->AppendControl(toggle, 160, 180);
    add(page, "Below", 100, 240);

    struct Step {
        uint16_t key;
        uint32_t car;
        float volume;
        uint32_t lights;
    } steps[] = {
        {KEY_DOWN, 5, 0.5f, 0},   // onto the car slider
        {KEY_RIGHT, 6, 0.5f, 0},  {KEY_RIGHT, 7, 0.5f, 0}, {KEY_LEFT, 6, 0.5f, 0},
        {KEY_DOWN, 6, 0.5f, 0},   // onto the volume slider
        {KEY_LEFT, 6, 0.4f, 0},   {KEY_RIGHT, 6, 0.5f, 0},
        {KEY_DOWN, 6, 0.5f, 0},   // onto the toggle
        {KEY_RIGHT, 6, 0.5f, 1},  {KEY_LEFT, 6, 0.5f, 0},
        {KEY_DOWN, 6, 0.5f, 0},   // onto the plain control below
        {KEY_UP, 6, 0.5f, 0},     {KEY_UP, 6, 0.5f, 0}, {KEY_UP, 6, 0.5f, 0},
        {KEY_LEFT, 5, 0.5f, 0},   // the car slider again
    };
    int i = 0;
    for (const Step& step : steps) {
        screen.Input().PressKey(step.key);
        screen.Input().ReleaseKey(step.key);
        EXPECT_EQ(car, step.car) << "step " << i;
        EXPECT_NEAR(volume, step.volume, 1e-6) << "step " << i;
        EXPECT_EQ(lights, step.lights) << "step " << i;
        ++i;
    }
    // The ends hold.
    for (int k = 0; k < 10; ++k)
        screen.Input().PressKey(KEY_LEFT);
    EXPECT_EQ(car, 0u);
}

// A text field made ready as its dialog opens takes typing at once, and the
// click on OK that ends the typing also presses OK.
TEST_F(Keys, AFieldReadyForTypingAndTheClickThatEndsIt)
{
    char name[16] = "";
    int cancels = 0;
    auto* dialog = me_OpenDialog<Cancelled>(&screen, &cancels);
    ASSERT_NE(dialog, nullptr);
    auto* field = new MeEditBox(&screen, 160, 16, DaObjectRef(new DaString(&screen, name, 15, nullptr)), "system",
                                15);
    LoEntry* at = dialog->AddControl(LoControlRef(field), 20, 30);
    // OK and Cancel below the field, as the game's dialogs place them.
    auto* ok = new Probe(&screen, 60, 20);
    ok->SetName(&screen, "OK");
    dialog->AddControl(LoControlRef(ok), 20, 70);
    auto* cancel = new Probe(&screen, 60, 20);
    cancel->SetName(&screen, "Cancel");
    dialog->AddControl(LoControlRef(cancel), 100, 70);
    ASSERT_TRUE(field->BeginEditing(at));
    for (char c : std::string("Fast"))
        screen.Input().CharPress(uint16_t(c));
    EXPECT_STREQ(name, "Fast");

    Recorder recorder;
    screen.SetObserver(&recorder);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(screen.Input().GetControlOrigin(dialog->GetGroup()->FindEntry(ok), &x, &y));
    screen.Input().MovePointer(x + 10, y + 10);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    const std::vector<std::string> lines = recorder.take();
    bool pressed = false, released = false;
    for (const std::string& line : lines) {
        pressed = pressed || line.rfind("OK 1 1", 0) == 0;
        released = released || line.rfind("OK 2 1", 0) == 0;
    }
    EXPECT_TRUE(pressed && released) << "OK took the first click";
    EXPECT_FALSE(field->IsEditing());

    // By keys: Enter ends the typing and goes on to OK below.
    ASSERT_TRUE(field->BeginEditing(at));
    screen.Input().CharPress('!');
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_STREQ(name, "Fast!");
    EXPECT_EQ(hovered(), "OK");
}

// A dialog that names where the keys start (a message's OK).
class KeysNamedDialog : public MeDialog {
public:
    KeysNamedDialog(MeSystem* system, bool nameIt) : MeDialog(system, 200.0f, 100.0f), m_nameIt(nameIt) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    LoControl* KeysStartAt() override { return m_nameIt ? second : nullptr; }
    LoControl* second = nullptr;

private:
    bool m_nameIt;
};

// One screen as it opens and changes: a page of two, a second page, a layer
// that holds the keys (not yet), dialogs.
struct KeysOpening {
    BackScreen screen;
    MeFrame* root = makeRootFrame(&screen);
    LoGroupRef other{new LoGroup(&screen)};
    HoldingFrame* layer = nullptr;

    KeysOpening()
    {
        root->EnableStack(true);
        put(root->GetGroup(), "Middle", 100, 200);
        put(root->GetGroup(), "Top", 100, 100);
        put(other.Get(), "Other", 300, 300);
        put(other.Get(), "OtherTop", 300, 150);
        LoGroupRef layerGroup(new LoGroup(&screen));
        put(layerGroup.Get(), "Retire", 20, 80);
        put(layerGroup.Get(), "Continue", 20, 20);
        layer = new HoldingFrame(&screen, 240.0f, 200.0f, layerGroup);
        layer->holds = false;
        root->GetGroup()->AppendControl(layer, 400, 250);
    }
    void put(LoGroup* group, const char* name, float x, float y)
    {
        auto* probe = new Probe(&screen, 60, 20);
        probe->SetName(&screen, name);
        group->AppendControl(probe, x, y);
    }
    void update() { screen.Update(0.05f); }
    // The player's pointer moved there, then the second page opened.
    void otherPageWithPointerAt(float x, float y)
    {
        screen.Input().MovePointer(x, y);
        update();
        root->SetGroup(other, 0.0f, 0.0f, true);
    }
    // The layer, hidden while the player's pointer came to rest there, shown
    // holding the keys: by a key the game took for itself, or by the game.
    void showLayerOverPointer(float x, float y, bool byKey)
    {
        layer->shown = false;
        update();
        screen.Input().MovePointer(x, y);
        update();
        layer->shown = layer->holds = true;
        if (byKey)
            screen.Input().GameKeyPressed(true);
    }
    KeysNamedDialog* openDialog(bool nameIt)
    {
        auto* dialog = me_OpenDialog<KeysNamedDialog>(&screen, nameIt);
        auto* yes = new Probe(&screen, 60, 20);
        yes->SetName(&screen, "Yes");
        auto* no = new Probe(&screen, 60, 20);
        no->SetName(&screen, "No");
        dialog->second = no;
        dialog->AddControl(LoControlRef(yes), 20, 60);
        dialog->AddControl(LoControlRef(no), 120, 60);
        return dialog;
    }
    std::string hovered()
    {
        LoEntry* entry = screen.Input().GetHovered();
        const char* name = entry && entry->control ? entry->control->GetNameText() : nullptr;
        return name ? name : "";
    }
};

// Every way a screen, a page, a dialog or a layer opens or comes back ends
// with a control the keys reach hovered, the one under the pointer when the
// pointer rests on one (unless a key opened it: then the keys lead), else
// where the keys start (the named one, else the first in reading order),
// and the pointer stays where the player left it. Only a move of the
// player's onto nothing leaves nothing hovered.
TEST(KeysOnOpening, EveryOpeningHasAControlFocused)
{
    struct Case {
        const char* what;
        void (*open)(KeysOpening&);
        const char* hovered;
    } cases[] = {
        {"the screen starts, the pointer resting on nothing", [](KeysOpening&) {}, "Top"},
        {"the screen starts, the pointer resting on a control",
         [](KeysOpening& o) { o.screen.Input().PlacePointer(130, 210); }, "Middle"},
        {"a page opened by the pointer, which rests on nothing of it",
         [](KeysOpening& o) { o.otherPageWithPointerAt(600, 460); }, "OtherTop"},
        {"a page opened under the pointer, which rests on one of its controls",
         [](KeysOpening& o) { o.otherPageWithPointerAt(310, 310); }, "Other"},
        {"a page opened by the keys",
         [](KeysOpening& o) {
             o.screen.Input().PressKey(KEY_DOWN);
             o.root->SetGroup(o.other, 0.0f, 0.0f, true);
         },
         "OtherTop"},
        {"a dialog that names its default", [](KeysOpening& o) { o.update(), o.openDialog(true); }, "No"},
        {"a dialog that names none", [](KeysOpening& o) { o.update(), o.openDialog(false); }, "Yes"},
        {"a dialog closed after the pointer left everything",
         [](KeysOpening& o) {
             KeysNamedDialog* dialog = o.openDialog(true);
             o.update();
             o.screen.Input().MovePointer(600, 460);
             o.update();
             dialog->Close();
         },
         "Top"},
        {"a layer that holds the keys shown",
         [](KeysOpening& o) {
             o.update();
             o.layer->holds = true;
         },
         "Continue"},
        {"a layer shown under the player's pointer, which rests on one of its controls",
         [](KeysOpening& o) { o.showLayerOverPointer(430, 335, false); }, "Retire"},
        {"a layer shown by a key the game takes (the pause key), the pointer resting on one of its controls",
         [](KeysOpening& o) { o.showLayerOverPointer(430, 335, true); }, "Continue"},
        {"the pointer moved onto nothing after the start",
         [](KeysOpening& o) {
             o.update();
             o.screen.Input().MovePointer(600, 460);
         },
         "root"},
        {"the screen taken up again with the pointer on nothing",
         [](KeysOpening& o) {
             o.update();
             o.screen.Input().MovePointer(600, 460);
             o.update();
             o.screen.Input().PlacePointer(600, 460);
         },
         "Top"},
    };
    for (const Case& c : cases) {
        KeysOpening opening;
        c.open(opening);
        const float x = opening.screen.Input().GetPointerX(), y = opening.screen.Input().GetPointerY();
        opening.update();
        EXPECT_EQ(opening.hovered(), c.hovered) << c.what;
        EXPECT_EQ(opening.screen.Input().GetPointerX(), x) << c.what;
        EXPECT_EQ(opening.screen.Input().GetPointerY(), y) << c.what;
    }
}

// Enter on a screen just opened presses the control it opened with, though
// the pointer rested elsewhere: the pointer goes onto it first, so the
// press and the release both land there.
TEST(KeysOnOpening, EnterPressesTheControlTheScreenOpenedWith)
{
    KeysOpening opening;
    opening.update();
    ASSERT_EQ(opening.hovered(), "Top");
    Recorder recorder;
    opening.screen.SetObserver(&recorder);
    opening.screen.Input().SelectPress(1);
    opening.screen.Input().PointerRelease();
    std::vector<std::string> pressed;
    for (const std::string& line : recorder.take())
        if (line.rfind("Top 1 1", 0) == 0 || line.rfind("Top 2 1", 0) == 0)
            pressed.push_back(line.substr(0, 7));
    EXPECT_EQ(pressed, (std::vector<std::string>{"Top 1 1", "Top 2 1"}));
    EXPECT_EQ(opening.screen.Input().GetControlAt(opening.screen.Input().GetPointerX(),
                                                  opening.screen.Input().GetPointerY()),
              opening.screen.Input().GetHovered());
}


// A page that comes back takes the keys where the player left it: Back
// from a page lands on the button that opened it, through every level of
// pages; a closed dialog gives the hover back to the control it opened
// over; a page opened afresh starts at its first control, whatever was
// hovered on it last time.
struct KeysMemory {
    BackScreen screen;
    MeFrame* root = makeRootFrame(&screen);
    LoGroup* title = root->GetGroup();
    LoGroupRef options{new LoGroup(&screen)};
    LoGroupRef graphics{new LoGroup(&screen)};

    KeysMemory()
    {
        root->EnableStack(true);
        put(title, "Race", 100, 100);
        put(title, "Options", 100, 140);
        put(title, "Quit", 100, 180);
        put(options.Get(), "Sound", 300, 100);
        put(options.Get(), "Graphics", 300, 140);
        put(graphics.Get(), "Detail", 300, 100);
        put(graphics.Get(), "Mirror", 300, 140);
    }
    void put(LoGroup* group, const char* name, float x, float y)
    {
        auto* probe = new Probe(&screen, 60, 20);
        probe->SetName(&screen, name);
        group->AppendControl(probe, x, y);
    }
    // A key as the player taps it, and the frame after.
    std::string tap(uint16_t key)
    {
        screen.Input().PressKey(key);
        screen.Input().ReleaseKey(key);
        screen.Update(0.05f);
        return hovered();
    }
    // The page pushed as the hovered button's action would push it.
    std::string open(LoGroupRef& page)
    {
        root->SetGroup(page, 0.0f, 0.0f, true);
        screen.Update(0.05f);
        return hovered();
    }
    std::string hovered()
    {
        LoEntry* entry = screen.Input().GetHovered();
        const char* name = entry && entry->control ? entry->control->GetNameText() : nullptr;
        return name ? name : "";
    }
};

TEST(KeysMemory, BackAndAClosedDialogReturnWhereThePlayerLeft)
{
    KeysMemory m;
    m.screen.Update(0.05f);
    ASSERT_EQ(m.hovered(), "Race");
    EXPECT_EQ(m.tap(KEY_DOWN), "Options");
    EXPECT_EQ(m.open(m.options), "Sound");
    EXPECT_EQ(m.tap(KEY_DOWN), "Graphics");
    EXPECT_EQ(m.open(m.graphics), "Detail");
    EXPECT_EQ(m.tap(KEY_DOWN), "Mirror");
    EXPECT_EQ(m.tap(KEY_BACK), "Graphics") << "the options page comes back on the button that opened graphics";
    EXPECT_EQ(m.tap(KEY_BACK), "Options") << "the title comes back on Options, not its first control";
    // Opened afresh, a page starts where its layout says.
    EXPECT_EQ(m.open(m.options), "Sound");
    EXPECT_EQ(m.tap(KEY_BACK), "Options");

    // A question over Quit, answered by Escape: the hover goes back to Quit.
    EXPECT_EQ(m.tap(KEY_DOWN), "Quit");
    int cancels = 0;
    ASSERT_NE(me_OpenDialog<Cancelled>(&m.screen, &cancels), nullptr);
    auto* dialog = dynamic_cast<MeDialog*>(m.screen.GetActiveGroup()->GetControl(0)->control.Get());
    auto* no = new Probe(&m.screen, 60, 20);
    no->SetName(&m.screen, "No");
    dialog->AddControl(LoControlRef(no), 20, 60);
    m.screen.Update(0.05f);
    EXPECT_EQ(m.hovered(), "No");
    EXPECT_EQ(m.tap(KEY_BACK), "Quit");
    EXPECT_EQ(cancels, 1);
}

// A list of rows that counts what Enter picked.
class RowList : public LoListBox {
public:
    RowList(MeSystem* system, int32_t rows) : LoListBox(system, 200.0f, 100.0f), m_rows(rows) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    bool SeekItem(int32_t row) override { return row >= 0 && row < m_rows && ((m_cursor = row), true); }
    bool NextItem() override { return SeekItem(m_cursor + 1); }
    int32_t GetItemCount() override { return m_rows; }
    const char* GetItemText() override { return "row"; }
    void OnPick(LoEntry*) override { picked.push_back(GetSelection()); }
    std::vector<int32_t> picked;

private:
    int32_t m_rows;
    int32_t m_cursor = 0;
};

// A list between two buttons walked by keys: taken by the keys it marks its
// first row; Up and Down move the mark and leave the list only past its
// ends; Enter picks the marked row (the row under the pointer, in the
// list's middle, is never what Enter takes), and a list without rows lets
// the keys pass.
TEST_F(Keys, AListByKeysMarksMovesAndPicks)
{
    add(page, "Above", 100, 40);
    auto* list = new RowList(&screen, 3);
    list->SetName(&screen, "List");
    page->AppendControl(list, 100, 100);
    add(page, "Play", 100, 260);
    screen.Input().MovePointer(600, 470);
    screen.Update(0.05f);
    ASSERT_EQ(hovered(), "Above");

    struct Step {
        uint16_t key;
        const char* hovered;
        int32_t row;
    } steps[] = {
        {KEY_DOWN, "List", 0}, {KEY_DOWN, "List", 1}, {KEY_DOWN, "List", 2},
        {KEY_DOWN, "Play", 2},   {KEY_UP, "List", 2},   {KEY_UP, "List", 1},   {KEY_UP, "List", 0},
        {KEY_UP, "Above", 0},    {KEY_DOWN, "List", 0}, {KEY_DOWN, "List", 1},
    };
    int i = 0;
    for (const Step& step : steps) {
        screen.Input().PressKey(step.key);
        screen.Input().ReleaseKey(step.key);
        EXPECT_EQ(hovered(), step.hovered) << "step " << i;
        EXPECT_EQ(list->GetSelection(), step.row) << "step " << i;
        ++i;
    }
    screen.Input().SelectPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(list->picked, std::vector<int32_t>{1});
    EXPECT_EQ(list->GetSelection(), 1) << "Enter kept the mark";

    // Without rows the list is no stop for the mark, and Enter picks nothing.
    auto* empty = new RowList(&screen, 0);
    empty->SetName(&screen, "Empty");
    LoGroupRef second(new LoGroup(&screen));
    second->AppendControl(empty, 100, 100);
    add(second.Get(), "Below", 100, 260);
    root->SetGroup(second, 0.0f, 0.0f, true);
    screen.Update(0.05f);
    ASSERT_EQ(hovered(), "Empty");
    screen.Input().SelectPress(1);
    screen.Input().PointerRelease();
    EXPECT_TRUE(empty->picked.empty());
    EXPECT_EQ(walk({KEY_DOWN}), std::vector<std::string>{"Below"});
}

} // namespace

// The game dialogs: their look and shade, the answer buttons, closing and
// the screen's active state, dragging; the open-dialog actions with their
// records and menus.
#include "frontend/game_dialog.h"
#include "frontend/open_dialog.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/popup_menu.h"

#include "game_screen.h"

#include <algorithm>
#include <string>

namespace {

using Rect = std::vector<float>;

std::vector<std::string> g_dialogTrace;
void keepDialogTrace(const char* line) { g_dialogTrace.push_back(line); }

class GameDialogs : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        yes = new CountingFunction("Yes");
        screen.Objects().AddFunction(ObjectRef(yes));
        g_dialogTrace.clear();
        me_SetDialogTrace(keepDialogTrace);
    }
    void TearDown() override { me_SetDialogTrace(nullptr); }

    DaObjectRef text(const char* value) { return DaObjectRef(new DaString(&screen, value, nullptr)); }
    AcObjectRef callYes() { return AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Yes"))); }
    GameQuestionDialog* ask(float width = 200, AcObjectRef yesList = AcObjectRef())
    {
        return me_OpenDialog<GameQuestionDialog>(&screen, width, 120.0f, text("Quit?"), text("Sure?"),
                                                 yesList ? yesList : callYes());
    }
    LoEntry* entryOf(const LoControl* control)
    {
        LoGroup* active = screen.GetActiveGroup();
        for (uint32_t i = 0; active && i < active->GetCount(); ++i)
            if (active->GetControl(i)->control.Get() == control)
                return active->GetControl(i);
        return nullptr;
    }
    uint32_t activeCount() { return screen.GetActiveGroup() ? screen.GetActiveGroup()->GetCount() : 0; }
    // The drawn text's box.
    Rect textBox(const char* wanted)
    {
        for (const Drawn& d : drawFrame())
            if (d.kind == 'T' && d.text == wanted)
                return rectOf(d);
        return {};
    }
    bool shadeDrawn()
    {
        for (const Drawn& d : drawFrame())
            if (d.kind == 'R' && rectOf(d) == Rect{0, 0, 640, 480} && d.colour[0] == 0.0f)
                return true;
        return false;
    }

    CountingFunction* yes = nullptr;
};

TEST_F(GameDialogs, NoClosesWithoutTheYesListAndYesRunsItOnce)
{
    GameQuestionDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(screen.Input().IsActive());
    // Centred: 200 x 120 at (220, 180), the shade behind it.
    ASSERT_NE(entryOf(dialog), nullptr);
    EXPECT_EQ(entryOf(dialog)->x, 220.0f);
    EXPECT_EQ(entryOf(dialog)->y, 180.0f);
    ASSERT_NE(dialog->GetShade(), nullptr);
    EXPECT_EQ(entryOf(dialog->GetShade())->x, 0.0f);
    run(0.3f);
    click(355, 255); // "SID_035"
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_FALSE(screen.Input().IsActive());
    EXPECT_TRUE(shadeDrawn());
    run(0.3f);
    EXPECT_EQ(activeCount(), 0u);
    EXPECT_TRUE(screen.Input().IsActive());
    EXPECT_EQ(yes->calls, 0);

    dialog = ask();
    run(0.3f);
    click(285, 255); // "SID_034"
    click(285, 255); // pressed twice: the answer is taken once
    EXPECT_EQ(yes->calls, 1);
    // However an event reaches a button of the closing dialog, it answers
    // nothing.
    LoGroup* fading = dialog->GetOutgoing();
    ASSERT_NE(fading, nullptr);
    for (uint32_t i = 0; i < fading->GetCount(); ++i)
        me_SendEvent(&screen, fading->GetControl(i), MePoint{5, 5}, MeEvent{ME_EVENT_RELEASE, 1}, 0);
    EXPECT_EQ(yes->calls, 1);
    run(0.3f);
    EXPECT_EQ(yes->calls, 1);
    EXPECT_EQ(activeCount(), 0u);
    EXPECT_TRUE(screen.Input().IsActive());
    EXPECT_EQ(g_dialogTrace, (std::vector<std::string>{"dialog open GameQuestionDialog \"Quit?\" \"Sure?\"",
                                                       "dialog close GameQuestionDialog",
                                                       "dialog open GameQuestionDialog \"Quit?\" \"Sure?\"",
                                                       "dialog close GameQuestionDialog"}));
}

TEST_F(GameDialogs, TheShadeCoversTheScreenWhileOpenOrClosing)
{
    GameQuestionDialog* dialog = ask();
    EXPECT_TRUE(shadeDrawn());
    run(0.3f);
    EXPECT_TRUE(shadeDrawn());
    dialog->Close();
    run(0.1f);
    EXPECT_TRUE(shadeDrawn());
    EXPECT_EQ(activeCount(), 2u); // the dialog and its shade
    run(0.2f);
    EXPECT_FALSE(shadeDrawn());
    EXPECT_EQ(activeCount(), 0u);
}

TEST_F(GameDialogs, TheLookTitleFrameAndButtonPlaces)
{
    ask(200);
    run(0.3f);
    // The title right-aligned in a line along the title frame's foot, as
    // wide as the frame (a label box of 70 would hold only a word); the
    // text line inside the frame.
    EXPECT_EQ(textBox("Quit?"), (Rect{220 + 10, 180 + 103, 180, 12}));
    EXPECT_EQ(textBox("Sure?"), (Rect{220 + 10, 180 + 30, 180, 20}));
    EXPECT_EQ(textBox("SID_034"), (Rect{220 + 30, 180 + 65, 70, 20}));
    EXPECT_EQ(textBox("SID_035"), (Rect{220 + 100, 180 + 65, 70, 20}));
    bool body = false;
    for (const Drawn& d : drawFrame())
        body = body || (rectOf(d) == Rect{220, 180, 200, 120} &&
                        std::vector<float>(d.colour, d.colour + 4) == std::vector<float>{0.03f, 0.03f, 0.05f, 1.0f});
    EXPECT_TRUE(body);
    for (LoEntry* e = entryOf(screen.GetActiveGroup()->GetControl(0)->control.Get()); e;) {
        static_cast<GameDialog*>(e->control.Get())->Close();
        break;
    }
    run(0.3f);

    ask(260);
    run(0.3f);
    EXPECT_EQ(textBox("SID_034"), (Rect{190 + 30, 180 + 65, 100, 20}));
    EXPECT_EQ(textBox("SID_035"), (Rect{190 + 130, 180 + 65, 100, 20}));
}

TEST_F(GameDialogs, TheLayoutTableHoldsEveryMembersPlaces)
{
    struct Case {
        GameDialogKind kind;
        float width, height;
        std::vector<Rect> buttons;
    };
    const Case cases[] = {
        {GAMEDIALOG_QUESTION, 200, 120, {{30, 65, 70, 20}, {100, 65, 70, 20}}},
        {GAMEDIALOG_MESSAGE, 300, 120, {{135, 65, 30, 20}}},
        {GAMEDIALOG_CONNECTING, 200, 120, {}},
        {GAMEDIALOG_NEW_CONTROL_LAYOUT, 200, 120, {{30, 65, 70, 20}, {100, 65, 70, 20}}},
        {GAMEDIALOG_SAVE_LAYOUT_CHANGES, 200, 120, {{30, 65, 70, 20}, {100, 65, 70, 20}}},
        {GAMEDIALOG_SAVE_CAR_SETUP, 200, 120, {{30, 65, 70, 20}, {100, 65, 70, 20}}},
        {GAMEDIALOG_OVERWRITE_CAR_SETUP, 250, 120, {{30, 65, 95, 20}, {125, 65, 95, 20}}},
        {GAMEDIALOG_LOAD_CAR_SETUP, 200, 200, {{30, 150, 70, 20}, {100, 150, 70, 20}}},
        {GAMEDIALOG_NOTICE, 600, 160, {{285, 115, 30, 20}}},
    };
    for (const Case& c : cases) {
        const GameDialogLayout l = fe_DialogLayout(c.kind);
        EXPECT_EQ(l.width, c.width) << c.kind;
        EXPECT_EQ(l.height, c.height) << c.kind;
        ASSERT_EQ(l.buttonCount, c.buttons.size()) << c.kind;
        for (uint32_t i = 0; i < l.buttonCount; ++i) {
            const GameDialogRect& r = l.buttons[i].rect;
            EXPECT_EQ((Rect{r.x, r.y, r.width, r.height}), c.buttons[i]) << c.kind << " button " << i;
        }
    }
    EXPECT_EQ(fe_DialogLayout(GAMEDIALOG_QUESTION, 260).buttons[1].rect.x, 130.0f);
    EXPECT_STREQ(fe_DialogLayout(GAMEDIALOG_LOAD_CAR_SETUP).title, "SID_777");
}

TEST_F(GameDialogs, DraggingTheBackgroundMovesTheDialogNotTheShade)
{
    GameQuestionDialog* dialog = ask();
    run(0.3f);
    screen.Input().MovePointer(230, 190);
    screen.Input().PointerPress(1);
    screen.Input().MovePointer(250, 200);
    screen.Input().PointerRelease();
    EXPECT_EQ(entryOf(dialog)->x, 240.0f);
    EXPECT_EQ(entryOf(dialog)->y, 190.0f);
    EXPECT_EQ(entryOf(dialog->GetShade())->x, 0.0f);
    EXPECT_EQ(entryOf(dialog->GetShade())->y, 0.0f);
    EXPECT_FALSE(dialog->IsClosing());
}

// The keys land on the answers alone: the surface that drags the dialog is
// as wide as the dialog, and its centre lies nearer to "No" than "Yes" does.
// A question opens on "No": the first key stays there.
TEST_F(GameDialogs, TheKeysLandOnTheAnswersAlone)
{
    ask();
    run(0.3f);
    screen.Input().MovePointer(600, 470); // the pointer far away: the keys lead
    struct Press {
        uint16_t key;
        float x, y; // where the pointer then rests: the answer's centre
    };
    const float yesX = 285.0f, noX = 355.0f, row = 255.0f;
    const Press presses[] = {{7, noX, row}, {4, yesX, row}, {6, noX, row}, {5, noX, row}, {4, yesX, row},
                             {5, yesX, row}, {6, noX, row}, {4, yesX, row}, {7, yesX, row}};
    for (size_t i = 0; i < std::size(presses); ++i) {
        screen.Input().PressKey(presses[i].key);
        screen.Input().ReleaseKey(presses[i].key);
        EXPECT_EQ(screen.Input().GetPointerX(), presses[i].x) << "press " << i;
        EXPECT_EQ(screen.Input().GetPointerY(), presses[i].y) << "press " << i;
    }
    // Enter on "Yes" after the walk answers yes.
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(yes->calls, 1);
}

TEST_F(GameDialogs, TheScreenStaysInactiveUntilTheLastDialogHasGone)
{
    GameQuestionDialog* first = ask();
    GameMessageDialog* second = me_OpenDialog<GameMessageDialog>(&screen, "Information", "Hello");
    ASSERT_NE(second, nullptr);
    run(0.3f);
    second->Close();
    run(0.3f);
    EXPECT_FALSE(screen.Input().IsActive());
    first->Close();
    run(0.3f);
    EXPECT_TRUE(screen.Input().IsActive());
    EXPECT_EQ(activeCount(), 0u);
}

TEST_F(GameDialogs, TheMessageHasOneButtonThatCloses)
{
    GameMessageDialog* dialog = me_OpenDialog<GameMessageDialog>(&screen, "Information", "Hello");
    run(0.3f);
    // 300 x 120 at (170, 180); "SID_032" 30 x 20 at (135, 65).
    EXPECT_EQ(textBox("SID_032"), (Rect{170 + 135, 180 + 65, 30, 20}));
    EXPECT_EQ(textBox("Hello"), (Rect{170 + 10, 180 + 30, 280, 20}));
    click(170 + 150, 180 + 75);
    EXPECT_TRUE(dialog->IsClosing());
    run(0.3f);
    EXPECT_EQ(activeCount(), 0u);
    EXPECT_EQ(g_dialogTrace.front(), "dialog open GameMessageDialog \"Information\" \"Hello\"");
}

// A notice with more lines than its box holds grows by a line for each,
// its button below them; one that fits keeps the box it always had. A
// 640 x 480 screen holds twenty lines more.
TEST_F(GameDialogs, ANoticeGrowsWithItsLinesAndKeepsItsButtonBelowThem)
{
    struct Case {
        const char* text;
        float height, buttonY;
    } cases[] = {
        {"one\ntwo\nthree", 160, 115},
        {"1\n2\n3\n4\n5", 160, 115},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9", 160 + 4 * 15, 115 + 4 * 15},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22\n23\n24\n25\n26\n27\n28\n29\n30",
         160 + 20 * 15, 115 + 20 * 15},
    };
    for (const Case& c : cases) {
        GameMessageDialog* dialog = me_OpenDialog<GameMessageDialog>(&screen, "Notice", c.text, GAMEDIALOG_NOTICE);
        ASSERT_NE(dialog, nullptr);
        run(0.3f);
        // 600 wide, in the middle of the screen; the text from 30 down to
        // 10 above the button, the button 30 x 20 in the middle.
        const float top = (480.0f - c.height) / 2.0f;
        EXPECT_EQ(textBox(c.text), (Rect{20 + 10, top + 30, 580, c.buttonY - 40})) << c.text;
        EXPECT_EQ(textBox("SID_032"), (Rect{20 + 285, top + c.buttonY, 30, 20})) << c.text;
        dialog->AnswerClose(0);
        run(0.3f);
    }
    // A plain message is not a notice: its box stays as it is whatever its text.
    const char* lines = "1\n2\n3\n4\n5\n6\n7";
    me_OpenDialog<GameMessageDialog>(&screen, "Information", lines);
    run(0.3f);
    EXPECT_EQ(textBox("SID_032"), (Rect{170 + 135, 180 + 65, 30, 20}));
}

// Enter (the select key) answers a message wherever the pointer lies, and
// a question "No" (what a question asks ends or deletes something); on the
// message's own button that button takes it.
TEST_F(GameDialogs, EnterClosesAMessage)
{
    screen.Input().MovePointer(600, 470);
    GameMessageDialog* dialog = me_OpenDialog<GameMessageDialog>(&screen, "Information", "Hello");
    run(0.3f);
    EXPECT_TRUE(gamedialog_SelectDefault(&screen));
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_FALSE(gamedialog_SelectDefault(&screen)) << "a closing message takes no second answer";
    EXPECT_EQ(screen.Input().GetPointerX(), 600.0f) << "the pointer stays where the player left it";
    run(0.3f);
    EXPECT_EQ(activeCount(), 0u);

    GameQuestionDialog* question = ask();
    run(0.3f);
    EXPECT_TRUE(gamedialog_SelectDefault(&screen));
    EXPECT_TRUE(question->IsClosing());
    EXPECT_EQ(yes->calls, 0);

    GameMessageDialog* over = me_OpenDialog<GameMessageDialog>(&screen, "Information", "Hello");
    run(0.3f);
    screen.Input().MovePointer(170 + 150, 180 + 75);
    EXPECT_FALSE(gamedialog_SelectDefault(&screen)) << "the hovered button takes the press";
    EXPECT_FALSE(over->IsClosing());
}

TEST_F(GameDialogs, WithoutAnActiveFrameNoDialogIsMade)
{
    LoControlRef active = screen.GetActiveEntry()->control;
    screen.GetActiveEntry()->control.Clear();
    EXPECT_EQ(ask(), nullptr);
    EXPECT_TRUE(screen.Input().IsActive());
    EXPECT_TRUE(g_dialogTrace.empty());
    // The action that could not ask still answers true, and runs nothing.
    AcObjectRef action(new AcOpenDialog(&screen));
    *static_cast<AcOpenDialog*>(action.Get())->GetYesRef() = callYes();
    EXPECT_TRUE(action->Run(&screen, nullptr));
    EXPECT_EQ(yes->calls, 0);
    ObjectRef::ReleaseAction(&action);
    screen.GetActiveEntry()->control = active;
}

// ------------------------------------------------------------------ actions

class OpenDialogActions : public GameDialogs {
protected:
    LoEntry* anywhere = nullptr;
};

TEST_F(OpenDialogActions, WithoutAYesListBothButtonsOnlyClose)
{
    AcObjectRef action(new AcOpenDialog(&screen));
    EXPECT_TRUE(action->Run(&screen, nullptr));
    ASSERT_EQ(activeCount(), 2u);
    EXPECT_EQ(g_dialogTrace.back(), "dialog open GameQuestionDialog \"\" \"\"");
    run(0.3f);
    click(285, 255);
    run(0.3f);
    EXPECT_EQ(activeCount(), 0u);
    EXPECT_TRUE(action->Run(&screen, nullptr));
    run(0.3f);
    click(355, 255);
    run(0.3f);
    EXPECT_EQ(activeCount(), 0u);
    ObjectRef::ReleaseAction(&action);
}

TEST_F(OpenDialogActions, TheVariableDecidesWhetherToAsk)
{
    float ask = 0.0f;
    screen.Objects().AddVariableFloat("Ask", &ask);
    auto* open = new AcOpenDialogVariable(&screen);
    AcObjectRef action(open);
    *open->GetYesRef() = callYes();
    // None bound: as 0, the yes list at once.
    EXPECT_TRUE(open->Run(&screen, nullptr));
    EXPECT_EQ(yes->calls, 1);
    EXPECT_EQ(activeCount(), 0u);
    *open->GetVariableRef() = screen.Objects().FindVariable("Ask");
    EXPECT_TRUE(open->Run(&screen, nullptr));
    EXPECT_EQ(yes->calls, 2);
    EXPECT_EQ(activeCount(), 0u);
    // 1 asks first; the yes list runs from the dialog.
    ask = 1.0f;
    EXPECT_TRUE(open->Run(&screen, nullptr));
    EXPECT_EQ(yes->calls, 2);
    EXPECT_EQ(activeCount(), 2u);
    run(0.3f);
    click(285, 255);
    EXPECT_EQ(yes->calls, 3);
    run(0.3f);
    // A yes list answering false is answered false at once.
    ask = 0.0f;
    *open->GetYesRef() = AcObjectRef(new AcCallFunction(&screen, ObjectRef(new CountingFunction("No", false))));
    EXPECT_FALSE(open->Run(&screen, nullptr));
    ObjectRef::ReleaseAction(&action);
}

TEST_F(OpenDialogActions, RecordsKeepTitleTextYesListAndVariable)
{
    float ask = 1.0f;
    screen.Objects().AddVariableFloat("Ask", &ask);
    auto* open = new AcOpenDialogVariable(&screen);
    AcObjectRef action(open);
    *open->GetTitleRef() = text("Quit VRAX 2?");
    *open->GetTextRef() = text("Your settings are saved.");
    *open->GetYesRef() = AcObjectRef(new AcQuit(&screen));
    *open->GetVariableRef() = screen.Objects().FindVariable("Ask");
    for (AcObject* a : {static_cast<AcObject*>(open), static_cast<AcObject*>(new AcOpenDialog(&screen))}) {
        AcObjectRef hold(a);
        BufferWriter out;
        ASSERT_TRUE(AcObject::SaveActionList(&out, &hold));
        const std::vector<uint8_t> bytes = out.Take();
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        AcObjectRef read;
        ASSERT_TRUE(AcObject::LoadActionList(&in, &read, &screen));
        EXPECT_EQ(in.Available(), 0u);
        EXPECT_EQ(read->GetClass(), a->GetClass());
        BufferWriter again;
        ASSERT_TRUE(AcObject::SaveActionList(&again, &read));
        EXPECT_EQ(again.Take(), bytes);
        for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
            MemReader shortIn(bytes.data(), uint32_t(cut));
            AcObjectRef partial;
            EXPECT_FALSE(AcObject::LoadActionList(&shortIn, &partial, &screen)) << cut;
        }
        if (a == open) {
            auto* r = static_cast<AcOpenDialogVariable*>(read.Get());
            EXPECT_STREQ((*r->GetTitleRef())->GetText(), "Quit VRAX 2?");
            EXPECT_STREQ((*r->GetTextRef())->GetText(), "Your settings are saved.");
            EXPECT_STREQ((*r->GetYesRef())->GetClass()->GetName(), "AcQuit");
            EXPECT_EQ(r->GetVariableRef()->Get(), screen.Objects().FindVariable("Ask").Get());
            // The record: title, text, the yes list, then the variable.
            const std::vector<uint8_t> tail = RecordBytes()
                                                  .bytes(saveRecord(*open->GetTitleRef()))
                                                  .bytes(saveRecord(*open->GetTextRef()))
                                                  .named("AcQuit")
                                                  .u8(0)
                                                  .bytes(saveRecord(*open->GetVariableRef()))
                                                  .u8(0)
                                                  .take();
            EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);
        }
        ObjectRef::ReleaseAction(&read);
        hold.Clear();
    }
    ObjectRef::ReleaseAction(&action);
}

TEST_F(OpenDialogActions, AreRegisteredWithTheirEditMenus)
{
    for (const char* name : {"AcOpenDialog", "AcOpenDialogVariable"}) {
        MeClass* descriptor = MeClass::Find(name, ME_KIND_ACTION);
        ASSERT_NE(descriptor, nullptr) << name;
        EXPECT_STREQ(descriptor->GetBase()->GetName(),
                     std::string(name) == "AcOpenDialog" ? "AcObject" : "AcOpenDialog");
        ObjectRef made;
        descriptor->Create(&made, &screen);
        AcObjectRef action(made);
        ASSERT_NE(action.Get(), nullptr) << name;
        EXPECT_EQ(action->GetSize(), descriptor->InstanceSize());
        MeMenuItem* menu = me_MenuSubmenu("Action");
        action->BuildEditMenu(&screen, menu);
        std::vector<std::string> entries;
        for (const MeMenuItem* item = menu->firstChild; item; item = item->next)
            entries.push_back(item->GetText() ? item->GetText() : "");
        std::vector<std::string> expected = {"Event", "Yes action", "Title", "Text"};
        if (std::string(name) == "AcOpenDialogVariable")
            expected.push_back("Variable");
        EXPECT_EQ(entries, expected);
        MeMenuItem::DestroyChain(menu);
        ObjectRef::ReleaseAction(&action);
    }
}

// An action list inside an action inside a list, `depth` actions deep:
// each action's own fields before its list, then the lists' ends.
std::vector<uint8_t> nestedActions(const std::string& action, const std::vector<uint8_t>& fields, int depth)
{
    RecordBytes b;
    for (int i = 0; i < depth; ++i)
        b.named(action).bytes(fields);
    for (int i = 0; i <= depth; ++i)
        b.u8(0);
    return b.take();
}

TEST_F(OpenDialogActions, ActionListsNestOnlyAsDeepAsOtherRecords)
{
    // The actions that hold a list of their own; the dialog has an empty
    // title and text before its yes list.
    struct Case {
        const char* action;
        std::vector<uint8_t> fields;
    };
    for (const Case& c : {Case{"AcOpenDialog", {0, 0}}, Case{"AcCreateChamp", {}}, Case{"AcSaveControlLayout", {}}}) {
        SCOPED_TRACE(c.action);
        const std::vector<uint8_t> deepest = nestedActions(c.action, c.fields, ME_MAX_RECORD_DEPTH - 1);
        MemReader in(deepest.data(), uint32_t(deepest.size()));
        AcObjectRef read;
        ASSERT_TRUE(AcObject::LoadActionList(&in, &read, &screen));
        BufferWriter again;
        ASSERT_TRUE(AcObject::SaveActionList(&again, &read));
        EXPECT_EQ(again.Take(), deepest);
        ObjectRef::ReleaseAction(&read);
        // One more, or thirty thousand (a file of a few hundred kilobytes),
        // is refused without running the stack out.
        for (int depth : {int(ME_MAX_RECORD_DEPTH), 30000}) {
            const std::vector<uint8_t> deep = nestedActions(c.action, c.fields, depth);
            MemReader deepIn(deep.data(), uint32_t(deep.size()));
            EXPECT_FALSE(AcObject::LoadActionList(&deepIn, &read, &screen)) << depth;
            EXPECT_FALSE(read);
        }
    }
}

} // namespace

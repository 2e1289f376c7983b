// Actions: their records and lists, what each class does when run, and the
// triggers that decide whether they run.
#include "foundation/streams.h"
#include "widgets/action.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"

#include "record_bytes.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Fixture with a small screen: a frame named "Frame" that shows group Main, a second group Other
// to switch to, and two functions that count their calls. The objects are handed to the screen's
// object store, and the plain pointers kept here are for looking at them, not for deleting them.
class Actions : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        // The recorded dialog calls are shared by all tests of the process, so a leftover entry
        // could satisfy dialogSaid() in a later test.
        me_ClearDialogCalls();
        ping = new CountingFunction("Ping");
        // Ping answers true and Pong false, which lets a test tell a dispatch that goes on from
        // one that is stopped.
        pong = new CountingFunction("Pong", false);
        screen.Objects().AddFunction(ObjectRef(ping));
        screen.Objects().AddFunction(ObjectRef(pong));
        main = LoGroupRef(new LoGroup(&screen, "Main", "Main"));
        other = LoGroupRef(new LoGroup(&screen, "Other", "Other"));
        screen.Objects().AddGroup(main);
        screen.Objects().AddGroup(other);
        frame = new MeFrame(&screen, 640.0f, 480.0f, main);
        // Records refer to their frame by this name, so loading one that says "Frame" depends on
        // it.
        frame->SetName(&screen, "Frame");
        screen.Objects().AddControl(LoControlRef(frame));
        screen.SetFirstControl(frame);
    }

    // An empty vector means that the save failed: a saved list ends in a zero byte and so is never
    // empty.
    std::vector<uint8_t> save(AcObjectRef list)
    {
        BufferWriter out;
        if (!AcObject::SaveActionList(&out, &list))
            return {};
        return out.Take();
    }
    // Names in the records are resolved against the fixture's screen, so whatever a record
    // mentions must have been added there first.
    bool load(const std::vector<uint8_t>& bytes, AcObjectRef* list)
    {
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        return AcObject::LoadActionList(&in, list, &screen);
    }
    // Gives an empty string for a missing action, so that a comparison fails with a readable
    // message instead of a crash.
    static std::string className(AcObject* action)
    {
        return action && action->GetClass() ? action->GetClass()->GetName() : "";
    }
    // The title has to equal the text; containing it is not enough.
    bool dialogSaid(const char* text)
    {
        const auto& calls = me_DialogCalls();
        return std::any_of(calls.begin(), calls.end(), [&](const MeDialogCall& c) { return c.title == text; });
    }

    TestScreen screen;
    CountingFunction* ping = nullptr;
    CountingFunction* pong = nullptr;
    LoGroupRef main, other;
    MeFrame* frame = nullptr;
};

TEST_F(Actions, AListIsItsRecordsAndAZeroByteAndReadsBackInOrder)
{
    AcObjectRef list(new AcQuit(&screen));
    *list->GetNextRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Ping")));
    const std::vector<uint8_t> bytes = save(list);
    // AcQuit has no fields, so its class name is the whole record, while AcCallFunction adds the
    // name of its function. The zero stands where the next class name's length would be, and that
    // ends the list.
    EXPECT_EQ(bytes, RecordBytes().named("AcQuit").named("AcCallFunction").named("Ping").u8(0).take());

    AcObjectRef read;
    ASSERT_TRUE(load(bytes, &read));
    EXPECT_EQ(className(read.Get()), "AcQuit");
    AcObject* second = read->GetNextRef()->Get();
    ASSERT_EQ(className(second), "AcCallFunction");
    // The same object comes back, not a copy, because the record holds a name that is looked up in
    // the screen.
    EXPECT_EQ(static_cast<AcCallFunction*>(second)->GetFunction(), ping);
    EXPECT_EQ(second->GetNextRef()->Get(), nullptr);
    ObjectRef::ReleaseAction(&read);
    ObjectRef::ReleaseAction(&list);
}

TEST_F(Actions, ABrokenRecordFailsTheWholeListAndLeavesItEmpty)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Two of these cases break after a good AcQuit, so records already read have to be dropped as
    // well. In "short field" the frame name is empty, the direction is 1, and a single byte is
    // left where two floats of four bytes should follow. "short name" promises 9 letters and has
    // 2.
    const Case cases[] = {
        {"unknown class", RecordBytes().named("AcQuit").named("AcNothing").u8(0).take()},
        {"a graphical's class", RecordBytes().named("GrPicture").u8(0).take()},
        {"short field", RecordBytes().named("AcQuit").named("AcScrollFrame").u8(0).u8(1).u8(0).take()},
        {"short name", RecordBytes().named("AcCallFunction").u8(9).text("Pi").take()},
        {"no end byte", RecordBytes().named("AcQuit").take()},
    };
    for (const Case& c : cases) {
        // The list starts out filled, so finding it empty afterwards proves that the failed load
        // cleared it.
        AcObjectRef list(new AcQuit(&screen));
        EXPECT_FALSE(load(c.bytes, &list)) << c.what;
        EXPECT_EQ(list.Get(), nullptr) << c.what;
    }
    EXPECT_TRUE(dialogSaid("Unknown action class"));
}

TEST_F(Actions, ANameLongerThanItsLengthByteFailsTheSave)
{
    // A length byte holds 255 at most. Cut down to one byte, 300 would be written as 44 and the
    // reader would take the remaining letters for further records.
    const std::string longName(300, 'x');
    screen.Objects().AddFunction(ObjectRef(new CountingFunction(longName.c_str())));
    AcObjectRef list(new AcCallFunction(&screen, screen.Objects().FindFunction(longName.c_str())));
    BufferWriter out;
    EXPECT_FALSE(AcObject::SaveActionList(&out, &list));
    ObjectRef::ReleaseAction(&list);
}

TEST_F(Actions, ScrollingStopsAtTheEndValue)
{
    struct Case {
        uint32_t direction;
        float start, step, end, expected;
    };
    // 98 + 5 = 103 passes the end and stops at 100, while 10 + 5 = 15 is still short of it. With a
    // negative step the end is a lower limit: 3 - 5 = -2 stops at 0. A step of 0 goes straight to
    // the end value.
    const Case cases[] = {
        {AC_SCROLL_VERTICAL, 98, 5, 100, 100},
        {AC_SCROLL_VERTICAL, 10, 5, 100, 15},
        {AC_SCROLL_HORIZONTAL, 3, -5, 0, 0},
        {AC_SCROLL_HORIZONTAL, 30, 0, 40, 40},
    };
    for (const Case& c : cases) {
        // The start goes to the axis under test and the other one is set to 0, so nothing carries
        // over from the case before.
        frame->SetScroll(c.direction == AC_SCROLL_HORIZONTAL ? c.start : 0.0f,
                         c.direction == AC_SCROLL_VERTICAL ? c.start : 0.0f);
        AcObjectRef scroll(new AcScrollFrame(&screen, frame, c.direction, c.step, c.end));
        EXPECT_TRUE(scroll->Run(&screen, nullptr));
        const MePoint at = frame->GetScroll();
        EXPECT_EQ(c.direction == AC_SCROLL_HORIZONTAL ? at.x : at.y, c.expected) << c.start << " " << c.step;
        ObjectRef::ReleaseAction(&scroll);
    }
}

TEST_F(Actions, AScrollFrameReadsItsFrameAndTakesItsTriggerFromTheDirection)
{
    // Directions 0 and 1 are expected to wait for a press with code 1, and direction 2 for the
    // show event with code 0. The trigger is not in the record; loading derives it from the
    // direction.
    for (uint8_t direction : {0, 1, 2}) {
        RecordBytes bytes;
        bytes.named("AcScrollFrame").named("Frame").u8(direction);
        bytes.out.f32le(5.0f);
        bytes.out.f32le(100.0f);
        AcObjectRef list;
        ASSERT_TRUE(load(bytes.u8(0).take(), &list));
        const AcTrigger trigger = *list->GetTrigger();
        EXPECT_EQ(trigger.category, direction == 2 ? ME_EVENT_SHOW : ME_EVENT_PRESS);
        EXPECT_EQ(trigger.code, direction == 2 ? 0 : 1);
        // The floats are spelled out as little-endian bytes, so the layout is checked without the
        // writer that made the input: 5.0 is 0x40A00000 and 100.0 is 0x42C80000.
        EXPECT_EQ(save(list), RecordBytes()
                                  .named("AcScrollFrame")
                                  .named("Frame")
                                  .u8(direction)
                                  .bytes(std::vector<uint8_t>{0, 0, 0xA0, 0x40, 0, 0, 0xC8, 0x42})
                                  .u8(0)
                                  .take());
        ObjectRef::ReleaseAction(&list);
    }
}

TEST_F(Actions, ASetGroupReadsZeroAsZeroAndAnyOtherTimeAsStandard)
{
    RecordBytes bytes;
    // The fields are the frame, the stack marker, the group, the time in and the time out. Here
    // the time in is 0 and is kept, while the 0.5 for the time out is replaced by the standard
    // time.
    bytes.named("AcSetGroup").named("Frame").u8(0).named("Other");
    bytes.out.f32le(0.0f);
    bytes.out.f32le(0.5f);
    AcObjectRef list;
    ASSERT_TRUE(load(bytes.u8(0).take(), &list));
    auto* set = static_cast<AcSetGroup*>(list.Get());
    EXPECT_EQ(set->GetTimeIn(), 0.0f);
    EXPECT_EQ(set->GetTimeOut(), AcSetGroup::kStandardTime);
    // Has to be on before the switch, so that the group being left is put on the stack; the going
    // back further down needs that entry.
    frame->EnableStack(true);
    EXPECT_TRUE(AcObject::DispatchEvent(list.Get(), &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1}));
    EXPECT_EQ(frame->GetGroup(), other.Get());
    EXPECT_EQ(frame->GetFadeIn(), 1.0f) << "zero time in: shown at once";
    EXPECT_EQ(frame->GetStackCount(), 1u);
    // Saved back: -1 for the standard time.
    RecordBytes expected;
    expected.named("AcSetGroup").named("Frame").u8(0).named("Other");
    expected.out.f32le(0.0f);
    expected.out.f32le(-1.0f);
    EXPECT_EQ(save(list), expected.u8(0).take());

    // The stack marker goes back along the frame's stack.
    AcObjectRef back(new AcSetGroup(&screen, frame, nullptr, true));
    // With the stack marker set to 1 the record has an empty group name and ends there: no times
    // are written.
    EXPECT_EQ(save(back), RecordBytes().named("AcSetGroup").named("Frame").u8(1).u8(0).take());
    EXPECT_TRUE(back->Run(&screen, nullptr));
    EXPECT_EQ(frame->GetGroup(), main.Get());
    // The rate is the inverse of the fade time, so this shows that going back fades with the
    // standard time.
    EXPECT_EQ(frame->GetFadeInRate(), 1.0f / AcSetGroup::kStandardTime);
    ObjectRef::ReleaseAction(&list);
    ObjectRef::ReleaseAction(&back);
}

TEST_F(Actions, OnlyTheTriggerRunsAnActionAndAFalseEndsTheDispatch)
{
    AcObjectRef list(new AcCallFunction(&screen, screen.Objects().FindFunction("Ping")));
    *list->GetNextRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Pong")));
    AcObject* second = list->GetNextRef()->Get();
    *second->GetNextRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("Ping")));

    // The category matches, the code does not: passed by.
    EXPECT_TRUE(AcObject::DispatchEvent(list.Get(), &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 3}));
    // The opposite mismatch: the code fits, the category does not. Both dispatches still answer
    // true, since an action passed by does not count as a refusal.
    EXPECT_TRUE(AcObject::DispatchEvent(list.Get(), &screen, nullptr, MeEvent{ME_EVENT_PRESS, 1}));
    EXPECT_EQ(ping->calls, 0);
    // Pong answers false: the third action is not reached.
    EXPECT_FALSE(AcObject::DispatchEvent(list.Get(), &screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1}));
    EXPECT_EQ(ping->calls, 1);
    EXPECT_EQ(pong->calls, 1);
    // RunAll takes no event and runs the actions whatever their triggers, but stops at a false as
    // well. The count goes from 1 to 2 and not to 3, because the Ping behind Pong is again not
    // reached.
    EXPECT_FALSE(AcObject::RunAll(list.Get(), &screen, nullptr));
    EXPECT_EQ(ping->calls, 2);
    ObjectRef::ReleaseAction(&list);
}

TEST_F(Actions, AQuitEndsTheScreenAfterItsDelay)
{
    AcObjectRef quit(new AcQuit(&screen));
    EXPECT_TRUE(quit->Run(&screen, nullptr));
    EXPECT_TRUE(screen.IsQuitting());
    // The screen counts as quitting at once but keeps updating until the delay has passed: it goes
    // on after 0.2 and ends when the sum reaches 0.3.
    EXPECT_TRUE(screen.Update(0.2f));
    EXPECT_FALSE(screen.Update(0.1f));
}

TEST_F(Actions, AMoveFollowsThePointersTravelWhileDragging)
{
    auto* probe = new Probe(&screen, 20, 20);
    LoEntry* placed = main->AppendControl(probe, 100, 100);
    AcObjectRef move(new AcMove(&screen, probe));
    // Where the pointer is at the press is the point the travel is measured from. It lies 10
    // inside the control, so a move that jumped to the pointer would give other positions than
    // those expected.
    screen.Input().MovePointer(110, 110);
    move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_PRESS, 1});
    screen.Input().MovePointer(115, 118);
    // The pointer went from (110, 110) to (115, 118), a travel of 5 and 8, so the entry goes from
    // (100, 100) to (105, 108).
    move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_POINTER_MOVE, 0});
    EXPECT_EQ(placed->x, 105.0f);
    EXPECT_EQ(placed->y, 108.0f);
    move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_RELEASE, 1});
    screen.Input().MovePointer(200, 200);
    move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_POINTER_MOVE, 0});
    EXPECT_EQ(placed->x, 105.0f);

    // A target that left its group is left alone.
    move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_PRESS, 1});
    // The control is taken out in the middle of a drag. From here the answer alone is checked and
    // placed is no longer read, as its entry has left the group.
    main->RemoveControl(probe, &screen);
    screen.Input().MovePointer(250, 250);
    EXPECT_TRUE(move->OnEvent(&screen, nullptr, MeEvent{ME_EVENT_POINTER_MOVE, 0}));

    // Without a target it moves the entry the event came with.
    LoEntry own{LoControlRef(), 1, 2};
    AcObjectRef free(new AcMove(&screen));
    // The press comes at (250, 250), where the pointer was left. Moving to (260, 240) adds 10 and
    // -10, so (1, 2) becomes (11, -8); positions may go below zero.
    free->OnEvent(&screen, &own, MeEvent{ME_EVENT_PRESS, 1});
    screen.Input().MovePointer(260, 240);
    free->OnEvent(&screen, &own, MeEvent{ME_EVENT_POINTER_MOVE, 0});
    EXPECT_EQ(own.x, 11.0f);
    EXPECT_EQ(own.y, -8.0f);
    ObjectRef::ReleaseAction(&move);
    ObjectRef::ReleaseAction(&free);
}

TEST_F(Actions, ALongListIsReadAndReleasedWithoutRecursing)
{
    RecordBytes bytes;
    // Enough records that one nested call per action would be likely to exhaust the stack, so
    // reading and releasing both have to walk the chain in a loop.
    for (int i = 0; i < 200000; ++i)
        bytes.named("AcQuit");
    AcObjectRef list;
    ASSERT_TRUE(load(bytes.u8(0).take(), &list));
    ObjectRef::ReleaseAction(&list);
    EXPECT_EQ(list.Get(), nullptr);
}

} // namespace

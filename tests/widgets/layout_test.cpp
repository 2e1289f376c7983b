// Groups, controls and frames: their records and files, the loaders of the
// system, group switching and the group stack.
#include "foundation/streams.h"
#include "widgets/editor_dialogs.h"
#include "widgets/record_io.h"

#include "record_bytes.h"
#include "screen_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Fixture shared by the tests below. Controls come from probe and groups from group; tests either
// drive them in memory or send them through files in dir, and then check return values, recorded
// dialogs and recorded calls. Tests that load saved files mostly write them with one TestScreen in
// an inner block and read them with a second one, so the second has to take the objects from disk.
class Layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        // The dialog log belongs to no fixture object, so entries left by an earlier test could
        // satisfy dialogSaid in this one.
        me_ClearDialogCalls();
    }

    // The pointer comes back bare. A caller that needs the control to last puts it into a group or
    // a LoControlRef.
    Probe* probe(MeSystem* system, const char* name, float w = 50.0f, float h = 50.0f)
    {
        auto* p = new Probe(system, w, h);
        p->SetName(system, name);
        return p;
    }
    LoGroupRef group(MeSystem* system, const char* name, const char* description = nullptr)
    {
        return LoGroupRef(new LoGroup(system, name, description));
    }
    // Looks through every dialog since the last clear, not just the latest, and needs title and
    // argument to match exactly. It says nothing about the order of dialogs.
    bool dialogSaid(const char* text, const char* argument)
    {
        const auto& calls = me_DialogCalls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const MeDialogCall& c) { return c.title == text && c.argument == argument; });
    }
    // Takes the name with its extension and counts exact matches, so "F1.control" is not mixed up
    // with another file. One control load shows up as two opens.
    int opened(TestScreen& s, const std::string& file)
    {
        return int(std::count(s.calls.begin(), s.calls.end(), "OpenRead " + file));
    }

    TempDir dir;
};

TEST_F(Layout, GroupsKeepTheirOrder)
{
    TestScreen screen;
    LoGroupRef g = group(&screen, "g");
    Probe *a = probe(&screen, "A"), *b = probe(&screen, "B");
    // AddControl inserts at index 0, so B, added second, ends up before A. AppendControl below
    // adds at the end and keeps the order of the calls.
    g->AddControl(a, 0, 0);
    g->AddControl(b, 0, 0);
    EXPECT_EQ(g->GetControl(0)->control.Get(), b);
    EXPECT_EQ(g->GetControl(1)->control.Get(), a);
    LoGroupRef h = group(&screen, "h");
    h->AppendControl(a, 0, 0);
    h->AppendControl(b, 0, 0);
    EXPECT_EQ(h->GetControl(0)->control.Get(), a);
    EXPECT_EQ(h->GetControl(1)->control.Get(), b);
    // A null control is refused with a null entry, and the group keeps its two entries for the
    // moves that follow.
    EXPECT_EQ(h->AppendControl(nullptr, 0, 0), nullptr);
    // Front is index 0 and back is the last index. From A, B the three moves give B, A, then A, B,
    // then B, A again.
    h->MoveToBack(h->GetControl(0));
    EXPECT_EQ(h->GetControl(0)->control.Get(), b);
    h->MoveToFront(h->GetControl(1));
    EXPECT_EQ(h->GetControl(0)->control.Get(), a);
    h->MoveDown(h->GetControl(0));
    EXPECT_EQ(h->GetControl(1)->control.Get(), a);
}

TEST_F(Layout, GroupFilesRoundTripAndSkipMissingControls)
{
    {
        TestScreen screen(dir.path());
        LoGroupRef g = group(&screen, "Menu", "Main");
        const char* names[] = {"Start", "Missing", "Options"};
        for (int i = 0; i < 3; ++i) {
            Probe* p = probe(&screen, names[i]);
            g->AppendControl(p, float(10 * i), float(20 * i) + 0.5f);
            // All three controls go into the group, but "Missing" gets no file of its own. The
            // group file refers to controls by name, so the gap shows up when the group is loaded.
            if (i != 1)
                ASSERT_TRUE(p->SaveToFile());
        }
        ASSERT_TRUE(screen.Objects().SaveNamed("Menu", "group", [&](OutStream* out) { return g->Save(out); }));
    }
    const auto bytes = dir.read("Menu.group");
    // The name and description records, then the entries by name.
    auto expected = RecordBytes()
                        .named("DaString").u8(0).u16(4).u16(4).text("Menu")
                        .named("DaString").u8(0).u16(4).u16(4).text("Main")
                        .u16(3);
    ByteWriter tail;
    const char* names[] = {"Start", "Missing", "Options"};
    for (int i = 0; i < 3; ++i) {
        // An entry is a 16-bit length, the name and then x and y as little-endian floats. For
        // "Options", i is 2, which gives 20 and 40.5.
        expected.u16(uint16_t(std::strlen(names[i]))).text(names[i]);
        expected.out.f32le(float(10 * i));
        expected.out.f32le(float(20 * i) + 0.5f);
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.take());

    // A new system on the same directory knows none of the controls above, so finding the group
    // also means loading its members from their files.
    TestScreen screen(dir.path());
    LoGroupRef g = screen.Objects().FindGroup("Menu");
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->GetDescriptionText(), "Main");
    // The entry without a file is dropped and the rest close up, so "Options" moves from third
    // place to index 1. Its 20 and 40.5 also show that the name and position of the dropped entry
    // were read past; otherwise the next entry would start at the wrong byte.
    ASSERT_EQ(g->GetCount(), 2u);
    EXPECT_STREQ(g->GetControl(0)->control->GetNameText(), "Start");
    EXPECT_STREQ(g->GetControl(1)->control->GetNameText(), "Options");
    EXPECT_EQ(g->GetControl(1)->x, 20.0f);
    EXPECT_EQ(g->GetControl(1)->y, 40.5f);
    EXPECT_EQ(g->GetControl(1)->control->GetWidth(), 50.0f);
    EXPECT_TRUE(dialogSaid("Control not found", "Missing"));
    EXPECT_EQ(screen.Objects().FindGroup("Menu").Get(), g.Get()); // loaded once
    EXPECT_FALSE(screen.Objects().FindGroup("Nothing"));
    EXPECT_TRUE(dialogSaid("Group not found", "Nothing"));
}

TEST_F(Layout, ControlHitTestIsHalfOpenAndTouchingClipsCull)
{
    TestScreen screen;
    Probe p(&screen, 10.0f, 20.0f);
    // The probe is on the stack and the entry holds no control, so the entry supplies just the
    // position. With a size of 10 by 20 at 5,5 the hit area is x from 5 up to but not including
    // 15, and y from 5 up to but not including 25.
    LoEntry entry{LoControlRef(), 5.0f, 5.0f};
    struct Case {
        MePoint point;
        bool hit;
    };
    for (const Case& c : {Case{{5, 5}, true}, Case{{14.9f, 24.9f}, true}, Case{{15, 10}, false},
                          Case{{10, 25}, false}, Case{{4.9f, 10}, false}})
        EXPECT_EQ(p.HitTest(c.point, &entry, nullptr) != nullptr, c.hit) << c.point.x << "," << c.point.y;
    // The third argument limits the search to a type. The point is inside, but a Probe is no
    // MeFrame, so the answer is null.
    EXPECT_EQ(p.HitTest(MePoint{6, 6}, &entry, MeFrame::s_descriptor), nullptr);

    FxPainter context(FxObjectRef(), GrPaintState{}, nullptr);
    const MeClipRect clip{0, 0, 100, 100};
    // The left edge at 100 touches the right side of the clip, which counts as outside. In the
    // next two calls -10 plus the width 10, and -20 plus the height 20, both end at 0 and touch
    // the opposite sides. The point is used as it stands: adding the entry's 5 would bring those
    // two into the clip.
    EXPECT_EQ(p.Paint(&entry, MePoint{100, 10}, clip, &context), 0);
    EXPECT_EQ(p.Paint(&entry, MePoint{-10, 10}, clip, &context), 0);
    EXPECT_EQ(p.Paint(&entry, MePoint{10, -20}, clip, &context), 0);
    // One unit of overlap, from 99 to 100, is enough to be painted.
    EXPECT_EQ(p.Paint(&entry, MePoint{99, 10}, clip, &context), 1);
    // The three culled calls returned 0 before reaching the probe's drawing.
    EXPECT_EQ(p.draws, 1);
}

TEST_F(Layout, EventsReachTheirHandlers)
{
    TestScreen screen;
    Probe p(&screen);
    LoEntry entry;
    p.consumeKeys = false;
    struct Case {
        MeEvent event;
        bool answer;
    };
    // The second number of an event can decide the answer: category 1 is answered for 2 and 1 but
    // not for 9.
    for (const Case& c : {Case{{0, 0}, true}, Case{{6, 0}, true}, Case{{13, 0}, true}, Case{{1, 2}, true},
                          Case{{1, 1}, true}, Case{{1, 9}, false}, Case{{2, 9}, false}, Case{{4, 'a'}, false},
                          Case{{7, 0}, true}})
        EXPECT_EQ(p.HandleEvent(&entry, MePoint{}, c.event, 0), c.answer) << int(c.event.category);
}

TEST_F(Layout, ControlRecords)
{
    TestScreen screen;
    Probe p(&screen, 12.0f, 34.0f);
    p.SetName(&screen, "P");
    p.SetDescription(&screen, "");
    BufferWriter out;
    ASSERT_TRUE(p.Save(&out));
    // The record is the class name, the name, the description and then width and height as float
    // bit patterns: 0x41400000 is 12.0 and 0x42080000 is 34.0.
    EXPECT_EQ(out.Bytes(), RecordBytes()
                               .named("Probe")
                               .named("DaString").u8(0).u16(1).u16(1).text("P")
                               .u8(0) // the empty description is saved as absent
                               .u32(0x41400000).u32(0x42080000)
                               .take());
    // The empty text was already turned into no text in the control itself, which is why the
    // record has a single 0 byte there.
    EXPECT_EQ(p.GetDescriptionRef()->Get(), nullptr);

    // This probe starts with other values, so the name "P" and the height 34 can come from the
    // record alone.
    Probe q(&screen);
    MemReader in(out.Bytes().data(), uint32_t(out.Bytes().size()));
    ASSERT_TRUE(q.Load(&in));
    EXPECT_STREQ(q.GetNameText(), "P");
    EXPECT_EQ(q.GetHeight(), 34.0f);

    MeFrame frame(&screen);
    // The first reader has been used up, so the same bytes need a new one. They name the class
    // Probe, and a frame refuses a record of another class.
    MemReader again(out.Bytes().data(), uint32_t(out.Bytes().size()));
    EXPECT_FALSE(frame.Load(&again));
    EXPECT_EQ(me_DialogCalls().back().title, "Error loading control");

    // The rest of this record is well formed, with no name, no description and zero sizes, so the
    // 70-character class name is the reason for the refusal.
    const std::string longName(70, 'M');
    const auto overlong = RecordBytes().named(longName).u8(0).u8(0).u32(0).u32(0).take();
    MemReader bad(overlong.data(), uint32_t(overlong.size()));
    EXPECT_FALSE(q.Load(&bad));
    EXPECT_EQ(me_DialogCalls().back().title, "Error loading control");
}

TEST_F(Layout, ReadTextCutsAndLeavesTheStreamBehindTheText)
{
    // The byte 0x7F marks where the first text ends, so a read that stops too early or too late is
    // noticed at once.
    const auto bytes = RecordBytes().u32(8).text("abcdefgh").u8(0x7F).u32(2).text("xy").u32(0).take();
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    // Five bytes hold four characters and the terminator, so "abcdefgh" is cut to "abcd".
    char buffer[5];
    ASSERT_TRUE(LoControl::ReadText(&in, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "abcd");
    uint8_t next = 0;
    // The cut-off "efgh" must have been skipped as well; otherwise this would read 'e' and the
    // following lengths would be taken from the middle of the text.
    ASSERT_TRUE(me_GetByte(&in, &next));
    EXPECT_EQ(next, 0x7F);
    ASSERT_TRUE(LoControl::ReadText(&in, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "xy");
    // A length of 0 is a successful read that empties the buffer, while the call after it fails
    // because the stream has no length left to read.
    ASSERT_TRUE(LoControl::ReadText(&in, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(LoControl::ReadText(&in, buffer, sizeof(buffer)));

    BufferWriter out;
    ASSERT_TRUE(LoControl::WriteText(&out, "hi"));
    // Null is written as length 0, so a reader gets it back as an empty text.
    ASSERT_TRUE(LoControl::WriteText(&out, nullptr));
    EXPECT_EQ(out.Bytes(), RecordBytes().u32(2).text("hi").u32(0).take());
}

TEST_F(Layout, FramesSwitchGroups)
{
    TestScreen screen;
    Recorder recorder;
    screen.SetObserver(&recorder);
    LoGroupRef one = group(&screen, "one", "Main"), two = group(&screen, "two", "Options"),
               three = group(&screen, "three");
    one->AppendControl(probe(&screen, "x"), 1, 2);
    two->AppendControl(probe(&screen, "y"), 0, 0);
    MeFrameRef frame(new MeFrame(&screen, 100, 100, LoGroupRef()));
    frame->EnableStack(true);
    frame->EnableStackText(true);

    frame->SetGroup(one, 0, 0, true);
    // A recorded event line is the control's name, the category, the value and the point relative
    // to the control: 0,0 minus its place 1,2 gives -1,-2. The stack text includes the group being
    // shown, so it reads "Main" although nothing is stacked yet.
    EXPECT_EQ(recorder.take(), (Lines{"x 10 0 -1 -2", "stack Main"}));
    frame->SetGroup(one, 0, 0, true); // shown already: no Show, no push
    EXPECT_TRUE(recorder.take().empty());
    frame->SetGroup(two, 0, 0, true);
    frame->SetGroup(three, -1, -5, true); // negative times are zero
    // Three groups were shown but two are stacked, since the first call had no earlier group to
    // push. The text joins "Main" and "Options"; the third group has no description and adds
    // nothing.
    EXPECT_EQ(frame->GetStackCount(), 2u);
    EXPECT_STREQ(frame->GetStackText(), "Main | Options");
    EXPECT_EQ(frame->GetFadeIn(), 1.0f);
    recorder.take();
    // The fade value is complete at once with zero times, but it takes an update to let go of the
    // outgoing and incoming groups.
    EXPECT_TRUE(frame->Update(0.01f, nullptr));
    EXPECT_EQ(frame->GetOutgoing(), nullptr);
    EXPECT_EQ(frame->GetIncoming(), nullptr);

    // Groups come back last in, first out: two, then one.
    frame->PopGroup(0, 0);
    EXPECT_EQ(frame->GetGroup(), two.Get());
    frame->PopGroup(0, 0);
    EXPECT_EQ(frame->GetGroup(), one.Get());
    EXPECT_EQ(frame->GetStackCount(), 0u);
    frame->PopGroup(0, 0); // empty: nothing
    EXPECT_EQ(frame->GetGroup(), one.Get());
    EXPECT_STREQ(frame->GetStackText(), "Main");

    // Zero times: the old group is hidden and dropped at the next update.
    recorder.take();
    // With false as the last argument the group being left is not pushed on the stack.
    frame->SetGroup(two, 0, 0, false);
    frame->Update(0.01f, nullptr);
    const Lines lines = recorder.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "x 11 0 -1 -2"), lines.end());

    // A timed fade.
    frame->SetGroup(one, 0.5f, 0.25f, false);
    frame->Update(0.125f, nullptr);
    // The first time is for fading in and the second for fading out: 0.125 of 0.5 seconds is 0.25,
    // and 0.125 of 0.25 seconds is 0.5. The old group is halfway out and therefore still held.
    EXPECT_EQ(frame->GetFadeIn(), 0.25f);
    EXPECT_EQ(frame->GetFadeOut(), 0.5f);
    EXPECT_EQ(frame->GetOutgoing(), two.Get());

    // Autoclear: hiding leaves no group, saved as a name of length 0.
    frame->SetAutoClear(true);
    frame->HandleEvent(nullptr, MePoint{}, MeEvent{ME_EVENT_HIDE, 0}, 0);
    // One second is longer than both fade times above, so the hidden group has been let go by the
    // time the frame is checked and saved.
    frame->Update(1.0f, nullptr);
    EXPECT_EQ(frame->GetGroup(), nullptr);
    BufferWriter out;
    frame->SetName(&screen, "F");
    ASSERT_TRUE(frame->Save(&out));
    const auto& bytes = out.Bytes();
    const auto head = RecordBytes().named("MeFrame").named("DaString").u8(0).u16(1).u16(1).text("F").u8(0).take();
    const auto end = RecordBytes().u8(1).u16(0).u8(1).u8(1).u8(0).take();
    // The total length and the tail are compared. The eight bytes between head and end are counted
    // but their values are not checked.
    ASSERT_EQ(bytes.size(), head.size() + 8 + end.size());
    EXPECT_TRUE(std::equal(end.begin(), end.end(), bytes.end() - long(end.size())));
    LoControlRef control(frame);
    // The frame's own reference is dropped first, leaving control as the one local handle that is
    // handed over for release.
    frame.Clear();
    ObjectRef::ReleaseControl(&control);
}

TEST_F(Layout, FocusableControlsWinOverDecorations)
{
    TestScreen screen;
    LoGroupRef g = group(&screen, "g");
    Probe* button = probe(&screen, "button", 20, 20);
    Probe* picture = probe(&screen, "picture", 100, 100);
    // The picture covers the button's whole area and is listed before it, so order and size alone
    // would not explain why the button is found.
    picture->focusable = false;
    g->AppendControl(picture, 0, 0);
    g->AppendControl(button, 10, 10);
    MeFrame frame(&screen, 200, 200, g);
    LoEntry self{LoControlRef(), 5, 5};
    // Taking off the frame's place 5,5 gives 15,15 in the group. Both controls contain that point,
    // and the focusable one wins.
    LoEntry* hit = frame.HitTest(MePoint{20, 20}, &self, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->control.Get(), button);
    // Here the point becomes 85,85, where there is just the picture; a decoration is still found
    // when nothing focusable is under the point.
    hit = frame.HitTest(MePoint{90, 90}, &self, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->control.Get(), picture);
    // The point is 295 units into a frame 200 wide, so it misses the frame itself.
    EXPECT_EQ(frame.HitTest(MePoint{300, 20}, &self, nullptr), nullptr);
    frame.SetScroll(10, 0); // the group shifts left
    // 10 minus the frame's 5 plus the scroll of 10 gives x 15, inside the button. Without the
    // scroll x would be 5, left of the button's edge at 10.
    hit = frame.HitTest(MePoint{10, 20}, &self, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->control.Get(), button);
}

// Writes a frame's control file and its group's file.
void saveFrame(MeSystem* system, const char* name, const char* groupName, const std::vector<const char*>& members)
{
    LoGroupRef g(new LoGroup(system, groupName));
    MeFrameRef frame(new MeFrame(system, 100, 100, g));
    frame->SetName(system, name);
    // Group files keep members by name, so a plain Probe can stand for a control of any class
    // here, even a frame. The members get no files from this function.
    for (const char* member : members) {
        auto* p = new Probe(system);
        p->SetName(system, member);
        g->AppendControl(p, 1, 1);
    }
    ASSERT_TRUE(frame->SaveToFile());
    ASSERT_TRUE(system->Objects().SaveNamed(groupName, "group", [&](OutStream* out) { return g->Save(out); }));
    LoControlRef control(frame);
    frame.Clear();
    ObjectRef::ReleaseControl(&control);
}

TEST_F(Layout, LoadedFramesFadeInAndNamedControlsLoadOnce)
{
    {
        TestScreen writer(dir.path());
        // The two frames name each other through their groups, which makes a ring on disk.
        saveFrame(&writer, "F1", "G1", {"F2"});
        saveFrame(&writer, "F2", "G2", {"F1"});
        saveFrame(&writer, "Solo", "G3", {});
    }
    TestScreen screen(dir.path());
    // Loading F1 leads through G1 to F2 and through G2 back to the name F1. That lookup must find
    // the F1 still being loaded; if controls were listed after their groups had loaded, it would
    // open the files again without end.
    LoControlRef f1 = screen.Objects().FindControl("F1");
    ASSERT_TRUE(f1);
    EXPECT_EQ(screen.GetFirstControl(), f1.Get());
    EXPECT_EQ(opened(screen, "F1.control"), 2); // header, then body
    EXPECT_EQ(opened(screen, "F2.control"), 2);
    EXPECT_EQ(screen.Objects().GetControlCount(), 2u);
    LoControlRef solo = screen.Objects().FindControl("Solo");
    ASSERT_TRUE(solo);
    // F1 became the first control because there was none before; loading another frame later does
    // not replace it.
    EXPECT_EQ(screen.GetFirstControl(), f1.Get());
    auto* frame = static_cast<MeFrame*>(solo.Get());
    // The screen's update starts from the first control, so Solo takes that place to have its fade
    // advanced.
    screen.SetFirstControl(frame);
    ASSERT_NE(frame->GetGroup(), nullptr);
    EXPECT_EQ(frame->GetIncoming(), frame->GetGroup());
    EXPECT_EQ(frame->GetFadeInRate(), 2.5f);
    // At 2.5 per second a fade takes 0.4 seconds. After 0.375 seconds it stands at 0.9375 and the
    // group is still incoming; the next 0.03125 seconds carry it past 1.
    EXPECT_TRUE(screen.Update(0.375f));
    EXPECT_NE(frame->GetIncoming(), nullptr);
    EXPECT_TRUE(screen.Update(0.03125f));
    EXPECT_EQ(frame->GetIncoming(), nullptr);
    // The frames hold each other: every walk ends.
    screen.SetFirstControl(f1.Get());
    EXPECT_TRUE(screen.Draw());
    screen.Input().MovePointer(1.5f, 1.5f);
    screen.Input().PressKey(ME_KEY_RIGHT);
    EXPECT_TRUE(screen.Update(0.1f));
    screen.Quit(0);
}

// The loader leaves a frame out of its own group, as the editor refuses to
// put it there.
TEST_F(Layout, AFrameInItsOwnGroupEnds)
{
    {
        TestScreen writer(dir.path());
        // The member is a Probe that merely shares the frame's name, so the writing side holds no
        // loop. The loop arises when the loader looks up "Self" in the group file.
        saveFrame(&writer, "Self", "Loop", {"Self"});
    }
    TestScreen screen(dir.path());
    LoControlRef self = screen.Objects().FindControl("Self");
    ASSERT_TRUE(self);
    // The frame and its group still load; just the offending entry is left out.
    EXPECT_EQ(static_cast<MeFrame*>(self.Get())->GetGroup()->GetCount(), 0u);
    EXPECT_TRUE(dialogSaid("Frame would contain itself", "Self"));
    EXPECT_TRUE(screen.Update(1.0f));
    EXPECT_TRUE(screen.Draw());
    screen.Input().MovePointer(2, 2);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    screen.Input().PressKey(ME_KEY_UP);
    screen.Quit(0);
}

// A frame is never given a group that leads back to it, directly or through
// a frame in the group, whatever a screen's action asks: it keeps what it
// showed and says why.
TEST_F(Layout, AFrameIsNotGivenAGroupThatHoldsIt)
{
    // In the first round the group holds the frame directly. In the second it holds the middle
    // frame, whose group Inner holds the outer one, so the check has to follow frames inside the
    // group.
    for (bool throughInner : {false, true}) {
        SCOPED_TRACE(throughInner);
        // Both rounds expect the same dialog, so the one from the first round must not be left to
        // answer for the second.
        me_ClearDialogCalls();
        TestScreen screen;
        LoGroupRef shown = group(&screen, "Shown"), loop = group(&screen, "Loop"), inner = group(&screen, "Inner");
        MeFrameRef frame(new MeFrame(&screen, 100, 100, shown));
        frame->SetName(&screen, "Outer");
        MeFrameRef middle(new MeFrame(&screen, 50, 50, inner));
        inner->AppendControl(frame.Get(), 0, 0);
        loop->AppendControl(throughInner ? static_cast<LoControl*>(middle.Get()) : frame.Get(), 0, 0);
        frame->EnableStack(true);
        frame->SetGroup(loop, 0, 0, true);
        EXPECT_EQ(frame->GetGroup(), shown.Get());
        // The refusal comes before the push: a refused switch leaves the stack as it was, even
        // with true as the last argument.
        EXPECT_EQ(frame->GetStackCount(), 0u);
        EXPECT_TRUE(dialogSaid("Frame would contain itself", "Outer"));
        // The groups are emptied first so that their entries no longer hold the frames when these
        // are released. Removing index 0 shortens the group, so the loop ends.
        for (LoGroupRef* g : {&shown, &loop, &inner})
            while ((*g)->GetCount())
                (*g)->RemoveControl((*g)->GetControl(0)->control.Get(), &screen);
        for (MeFrameRef* f : {&frame, &middle}) {
            LoControlRef control(f->Get());
            f->Clear();
            ObjectRef::ReleaseControl(&control);
        }
    }
    me_ClearDialogCalls();
}

TEST_F(Layout, LoadersRefuseWhatIsNoPlainFileName)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // Letters, digits, spaces, underscores, hyphens and single dots pass. Two dots in a row,
    // either slash, a colon and the empty name do not.
    for (const Case& c : {Case{"Layout Main_1.x-y", true}, Case{"..", false}, Case{"a..b", false},
                          Case{"a/b", false}, Case{"a\\b", false}, Case{"C:x", false}, Case{"", false},
                          Case{"/abs", false}})
        EXPECT_EQ(MeObjects::IsPlainFileName(c.name), c.plain) << c.name;
    TestScreen screen(dir.path());
    EXPECT_FALSE(screen.Objects().FindControl("../escape"));
    EXPECT_TRUE(dialogSaid("Control not found", "../escape"));
    EXPECT_FALSE(screen.Objects().FindGroup("sub/group"));
    EXPECT_TRUE(dialogSaid("Group not found", "sub/group"));
    // The names are refused before a file is opened, so no call in the list begins with
    // "OpenRead".
    EXPECT_TRUE(std::none_of(screen.calls.begin(), screen.calls.end(),
                             [](const std::string& c) { return c.rfind("OpenRead", 0) == 0; }));
}

TEST_F(Layout, ControlFilesAreReportedAndRenamedByTheirFile)
{
    dir.write("Wrong.control", RecordBytes().named("DaFloat").u8(0).take());
    // The class name is a valid one, so this file gets past the class check and fails later, when
    // the name record breaks off.
    dir.write("Short.control", RecordBytes().named("Probe").named("DaString").take());
    {
        TestScreen writer(dir.path());
        Probe* p = probe(&writer, "Other");
        LoControlRef hold(p);
        // The record inside says "Other" while the file is called Renamed.control.
        ASSERT_TRUE(writer.Objects().SaveNamed("Renamed", "control", [&](OutStream* out) { return p->Save(out); }));
    }
    TestScreen screen(dir.path());
    EXPECT_FALSE(screen.Objects().FindControl("Wrong"));
    EXPECT_TRUE(dialogSaid("Unknown control class", "DaFloat"));
    EXPECT_FALSE(screen.Objects().FindControl("Short"));
    // A control whose load failed partway must not stay in the list, where a later lookup by name
    // could find it half filled.
    EXPECT_EQ(screen.Objects().GetControlCount(), 0u);
    LoControlRef renamed = screen.Objects().FindControl("Renamed");
    ASSERT_TRUE(renamed);
    // The file's name replaces the one in the record. Lookups go by name, so with "Other" kept the
    // next search for "Renamed" would miss the loaded control and read the file again.
    EXPECT_STREQ(renamed->GetNameText(), "Renamed");
    EXPECT_EQ(screen.Objects().FindControl("Renamed").Get(), renamed.Get());
    EXPECT_EQ(opened(screen, "Renamed.control"), 2);
}

// Saves nothing it could not save whole.
class FailingProbe : public Probe {
public:
    using Probe::Probe;
    // The base class runs first, so the full record has already gone to the stream when the
    // failure is reported. That is the hard case for keeping the old file.
    bool Save(OutStream* stream) override { return Probe::Save(stream) && false; }
};

TEST_F(Layout, AFailedSaveLeavesTheOldFile)
{
    dir.write("Keep.control", std::string("old"));
    TestScreen screen(dir.path());
    FailingProbe p(&screen);
    p.SetName(&screen, "Keep");
    EXPECT_FALSE(p.SaveToFile());
    EXPECT_TRUE(dialogSaid("Could not save control", "Keep"));
    // The old content is still there although a complete new record was written, so output must
    // not reach the target file before Save has succeeded.
    const auto bytes = dir.read("Keep.control");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
}

TEST_F(Layout, CopyKeepsTheWholeRecordAndPasteGoesIntoTheInnermostFrame)
{
    TestScreen screen;
    LoGroupRef outerGroup = group(&screen, "outer"), innerGroup = group(&screen, "inner");
    auto* root = new MeFrame(&screen, 640, 480, outerGroup);
    auto* inner = new MeFrame(&screen, 200, 200, innerGroup);
    outerGroup->AppendControl(inner, 100, 100);
    // Paste finds its target from the system's first control, so the root has to be in place
    // before it is called.
    screen.SetFirstControl(root);
    inner->SetScroll(0, 10);

    Probe* original = probe(&screen, "Long");
    LoControlRef hold(original);
    // A long description shows that copying does not cut the record at some small fixed size.
    original->SetDescription(&screen, std::string(3000, 'd').c_str());
    original->Copy();
    LoControlRef pasted = original->Paste(150, 160);
    ASSERT_TRUE(pasted);
    // The copy gets a fresh name instead of a second "Long", since controls are looked up by name.
    EXPECT_STREQ(pasted->GetNameText(), "default1");
    EXPECT_EQ(std::strlen(pasted->GetDescriptionText()), 3000u);
    LoEntry* placed = innerGroup->FindEntry(pasted.Get());
    ASSERT_NE(placed, nullptr);
    // The drop point is converted to the inner frame's group: 150 minus 100 is 50, and 160 minus
    // 100 plus the scroll of 10 is 70.
    EXPECT_EQ(placed->x, 50.0f);
    EXPECT_EQ(placed->y, 70.0f);
    // The pasted control is also entered in the system's list, at index 0.
    EXPECT_EQ(screen.Objects().GetControl(0).Get(), pasted.Get());
}

} // namespace

// Graphicals and effects: the paint modes, the passes through the painters,
// the chain and list records, and long lists.
#include "foundation/streams.h"
#include "widgets/editor_dialogs.h"
#include "widgets/effect.h"
#include "widgets/graphical.h"
#include "widgets/record_io.h"

#include "record_bytes.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

namespace {

// Keeps the rectangles the system was asked to draw.
class RectScreen : public TestScreen {
public:
    // Keeps a copy, since the caller's record may change afterwards, and answers true so that the
    // draw counts as done.
    bool DeviceDrawRect(const MeRectRecord* rect) override
    {
        rects.push_back(*rect);
        return true;
    }
    std::vector<MeRectRecord> rects;
};

class Paint : public ::testing::Test {
protected:
    // The effect log and the dialog calls are shared by all tests in the process. Without clearing
    // them, the exact comparisons below would see entries of earlier tests.
    void SetUp() override
    {
        registerProbes();
        ProbeEffect::log().clear();
        me_ClearDialogCalls();
    }

    // The caller gets a bare pointer with no share taken and must put it into a reference or a
    // chain, which then owns it.
    ProbeEffect* effect(const char* label, uint32_t mask, float shift = 0.0f)
    {
        auto* e = new ProbeEffect(&screen);
        e->label = label;
        *e->GetPaintModeMask() = mask;
        e->shift = shift;
        return e;
    }

    // Paints the graphical as a control does: its painter around the
    // system's outermost one.
    bool paint(GrObject* graphical, GrPaintState state = {})
    {
        // The outer painter comes first because the inner one keeps its address. Both live on the
        // stack, for this one paint only.
        FxPainter outer(FxObjectRef(screen.GetPainter()), GrPaintState{}, nullptr);
        FxPainter painter(FxObjectRef(), state, &outer);
        GrPaintRecord record;
        // Only the last two values are set. The first stays at its default, so a drawn rectangle's
        // left edge is the sum of the shifts applied to it.
        record.rect[2] = record.rect[3] = 10.0f;
        return graphical->Paint(&screen, &record, &painter);
    }

    RectScreen screen;
};

// Splits the work in two: ComputePaintModes turns a state into a set of modes, and NextPaintMode
// then takes them out one by one, each with its strength.
TEST_F(Paint, ModesFollowTheState)
{
    struct Case {
        GrPaintState state;
        uint32_t modes;
        std::vector<std::pair<uint32_t, float>> yielded;
    };
    // The second number of a state is its level. Around 1 the focus value is level minus 1: 1.5
    // gives 0.5, 0.5 gives -0.5 and 0 gives -1. Whole levels 2, 3 and 4 give a mode at full
    // strength, while 2.5 gives one that yields nothing. A first number below 1 adds the normal in
    // or out mode and is itself the value, as with 0.25, and that mode comes after the one from
    // the level.
    const Case cases[] = {
        {{1.0f, 1.0f, 1, 1}, FX_MODE_NORMAL, {{FX_MODE_NORMAL, 1.0f}}},
        {{1.0f, 1.5f, 1, 1}, FX_MODE_FOCUS_IN, {{FX_MODE_FOCUS_IN, 0.5f}}},
        {{1.0f, 0.5f, 1, 1}, FX_MODE_FOCUS_IN, {{FX_MODE_FOCUS_IN, -0.5f}}},
        {{1.0f, 0.0f, 0, 1}, FX_MODE_FOCUS_OUT, {{FX_MODE_FOCUS_OUT, -1.0f}}},
        {{1.0f, 2.5f, 1, 1}, FX_MODE_HIGH, {}},
        {{0.25f, 2.0f, 1, 1}, FX_MODE_NORMAL_IN | FX_MODE_FOCUS, {{FX_MODE_FOCUS, 1.0f}, {FX_MODE_NORMAL_IN, 0.25f}}},
        {{0.5f, 3.0f, 1, 0}, FX_MODE_NORMAL_OUT | FX_MODE_PRESSED,
         {{FX_MODE_PRESSED, 1.0f}, {FX_MODE_NORMAL_OUT, 0.5f}}},
        {{1.0f, 4.0f, 1, 1}, FX_MODE_PRESSED_LOCKED, {{FX_MODE_PRESSED_LOCKED, 1.0f}}},
    };
    // Accepts every mode, so what is yielded depends on the state alone and not on the effect's
    // mask.
    FxObject all;
    *all.GetPaintModeMask() = 0xFFFFFFFFu;
    for (const Case& c : cases) {
        uint32_t remaining = FxObject::ComputePaintModes(c.state);
        EXPECT_EQ(remaining, c.modes) << c.state.level;
        std::vector<std::pair<uint32_t, float>> yielded;
        float value = 0.0f;
        // Each call removes modes from remaining and 0 ends the loop. For the high mode the first
        // call already returns 0, although the set was not empty.
        while (uint32_t mode = all.NextPaintMode(c.state, &remaining, &value))
            yielded.emplace_back(mode, value);
        EXPECT_EQ(yielded, c.yielded) << c.state.level;
    }
}

TEST_F(Paint, EffectsRunHeadFirstInTheirModesThenTheSystemDraws)
{
    GrObjectRef rect(new ProbeRect(&screen));
    ProbeEffect* a = effect("a", FX_MODE_NORMAL, 5.0f);
    *rect->GetEffectRef() = FxObjectRef(a);
    // Appending goes to the end, so the chain runs a, b, c.
    FxObject::AppendToChain(&screen, rect->GetEffectRef(), effect("b", FX_MODE_FOCUS, 1.0f));
    FxObject::AppendToChain(&screen, rect->GetEffectRef(), effect("c", FX_MODE_NORMAL, 2.0f));

    ASSERT_TRUE(paint(rect.Get()));
    EXPECT_EQ(ProbeEffect::log(), (std::vector<std::string>{"a 1 1", "c 1 1"}));
    ASSERT_EQ(screen.rects.size(), 1u);
    // The shifts of a and c add up: 0 + 5 + 2. With b taking part it would be 8.
    EXPECT_EQ(screen.rects[0].left, 7.0f); // b's mode is not present

    // A mask of 0 runs no hook and passes the draw on; a false hook stops it.
    ProbeEffect::log().clear();
    screen.rects.clear();
    *a->GetPaintModeMask() = 0;
    ASSERT_TRUE(paint(rect.Get()));
    EXPECT_EQ(ProbeEffect::log(), (std::vector<std::string>{"c 1 1"}));
    EXPECT_EQ(screen.rects.size(), 1u);
    // The mask is set back to normal as well, or the hook would not run and could not stop
    // anything.
    a->pass = false;
    *a->GetPaintModeMask() = FX_MODE_NORMAL;
    EXPECT_FALSE(paint(rect.Get()));
    // The list was not cleared since the last paint, so 1 means that the stopped draw added
    // nothing.
    EXPECT_EQ(screen.rects.size(), 1u);
    ObjectRef::ReleaseGraphic(&rect);
}

TEST_F(Paint, APainterWithoutTargetEndsTheDraw)
{
    GrObjectRef rect(new ProbeRect(&screen));
    // It has neither an effect nor an outer painter to pass the draw to, and this is reported as
    // failure rather than ignored.
    FxPainter lone(FxObjectRef(), GrPaintState{}, nullptr);
    GrPaintRecord record;
    EXPECT_FALSE(rect->PaintRect(&screen, &record, &lone));
    EXPECT_TRUE(screen.rects.empty());
}

TEST_F(Paint, ChainRecordsAndSteppingOrder)
{
    FxObjectRef chain(effect("a", 1));
    *chain->GetNextRef() = FxObjectRef(effect("b", 2));
    BufferWriter out;
    ASSERT_TRUE(FxObject::SaveChain(&out, &chain));
    // Each effect writes its class name and its mask. The chain has no count in front: a single 0
    // byte where the next name would stand ends it.
    const auto expected =
        RecordBytes().named("ProbeEffect").u32(1).named("ProbeEffect").u32(2).u8(0).take();
    EXPECT_EQ(out.Bytes(), expected);

    FxObjectRef back;
    MemReader in(expected.data(), uint32_t(expected.size()));
    ASSERT_TRUE(FxObject::LoadChain(&in, &back, &screen));
    ASSERT_TRUE(back && back->GetNextRef()->Get());
    EXPECT_EQ(*back->GetPaintModeMask(), 1u);
    EXPECT_EQ(*back->GetNextRef()->Get()->GetPaintModeMask(), 2u);
    // The end byte must leave the last link empty.
    EXPECT_FALSE(back->GetNextRef()->Get()->GetNextRef()->Get());

    ProbeEffect::log().clear();
    // Stepping runs from tail to head, the reverse of the painting order.
    EXPECT_TRUE(FxObject::StepChain(chain.Get(), 0, 0.1f));
    EXPECT_EQ(ProbeEffect::log(), (std::vector<std::string>{"step b", "step a"}));

    // A well-formed record whose class name is not registered, so only the lookup can fail.
    const auto unknown = RecordBytes().named("FxNothing").u32(0).u8(0).take();
    MemReader bad(unknown.data(), uint32_t(unknown.size()));
    EXPECT_FALSE(FxObject::LoadChain(&bad, &back, &screen));
    ASSERT_FALSE(me_DialogCalls().empty());
    EXPECT_EQ(me_DialogCalls().back().title, "Unknown effect class");
    // The dialog carries the name that was read, which tells the user which class is missing.
    EXPECT_EQ(me_DialogCalls().back().argument, "FxNothing");
}

TEST_F(Paint, AppendingReplacesTheSharedEffect)
{
    // The chain starts with the system's own painter, which other graphicals on the screen use
    // too. Linking the new effect behind it would change their drawing as well, so the append puts
    // the new effect in its place.
    FxObjectRef chain(screen.GetPainter());
    FxObjectRef added(effect("a", 1));
    FxObject::AppendToChain(&screen, &chain, added.Get());
    EXPECT_EQ(chain.Get(), added.Get());
}

TEST_F(Paint, GraphicalRecordsAndLists)
{
    GrObjectRef head(new ProbeRect(&screen));
    BufferWriter bare;
    ASSERT_TRUE(GrObject::SaveByName(&bare, &head));
    // The two 0 bytes stand for the absent child and the absent effect.
    EXPECT_EQ(bare.Bytes(), RecordBytes().named("ProbeRect").u8(0).u8(0).take());

    *head->GetChildRef() = GrObjectRef(new ProbeRect(&screen));
    *(*head->GetChildRef())->GetEffectRef() = FxObjectRef(effect("child", FX_MODE_NORMAL, 100.0f));
    BufferWriter out;
    ASSERT_TRUE(GrObject::SaveByName(&out, &head));
    GrObjectRef back;
    // The reader works straight on the writer's buffer, so out must stay alive and unchanged until
    // the load is done.
    MemReader in(out.Bytes().data(), uint32_t(out.Bytes().size()));
    ASSERT_TRUE(GrObject::LoadByName(&in, &back, &screen));
    ASSERT_TRUE(back && back->GetChildRef()->Get());
    EXPECT_TRUE((*back->GetChildRef())->GetEffectRef()->Get());

    // The child draws first, and its effect acts on its own draw only.
    ASSERT_TRUE(paint(head.Get()));
    ASSERT_EQ(screen.rects.size(), 2u);
    // The child was shifted by its effect. The head, drawn after it, stays at 0, so the shift must
    // not leak into the shared record.
    EXPECT_EQ(screen.rects[0].left, 100.0f);
    EXPECT_EQ(screen.rects[1].left, 0.0f);

    GrObject bareObject;
    screen.rects.clear();
    // A graphical with nothing to draw succeeds, so it does not break off the painting of what
    // surrounds it.
    EXPECT_TRUE(paint(&bareObject));
    EXPECT_TRUE(screen.rects.empty());

    const auto unknown = RecordBytes().named("GrNothing").take();
    MemReader bad(unknown.data(), uint32_t(unknown.size()));
    EXPECT_FALSE(GrObject::LoadByName(&bad, &back, &screen));
    EXPECT_EQ(me_DialogCalls().back().title, "Unknown graphical class");
}

TEST_F(Paint, LongListsAndChainsNeedNoDeepStack)
{
    // Long enough that one nested call per element could exhaust the stack, so painting, stepping
    // and destroying all have to loop.
    const int length = 200000;
    GrObjectRef head(new ProbeRect(&screen));
    GrObject* last = head.Get();
    // Keeps a pointer to the last element, so each link costs the same. Searching for the end
    // every time would make the building quadratic.
    for (int i = 1; i < length; ++i) {
        *last->GetChildRef() = GrObjectRef(new ProbeRect(&screen));
        last = last->GetChildRef()->Get();
    }
    // A mask of 0 runs no hook, so the draw is merely passed through all the links and the log
    // stays empty until the step.
    FxObjectRef chain(effect("0", 0));
    FxObject* tail = chain.Get();
    for (int i = 1; i < length; ++i) {
        *tail->GetNextRef() = FxObjectRef(effect("n", 0));
        tail = tail->GetNextRef()->Get();
    }
    *head->GetEffectRef() = chain;
    ASSERT_TRUE(paint(head.Get()));
    EXPECT_EQ(screen.rects.size(), size_t(length));
    EXPECT_TRUE(head->Step(0, 0.1f));
    // Only the head has effects, so the count is that of its one chain, with one entry for each
    // link.
    EXPECT_EQ(ProbeEffect::log().size(), size_t(length));
    // The head still shares the chain, so nothing is destroyed yet. The next line frees both the
    // list and the chain, where destructors calling each other would nest deepest.
    chain.Clear();
    head.Clear();
}

} // namespace

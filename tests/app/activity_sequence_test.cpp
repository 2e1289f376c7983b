// Sequences of activities on the one loop: a coroutine that awaits its
// activities one after another is driven by the loop's own passes, never by
// a loop run from inside a step; the activity that pushed it resumes with its
// value; and without the loop the same sequence runs to its end in one call,
// making the same frames in the same order.
#include "app/activity_loop.h"
#include "app/main_frame.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "shell_media/activity.h"
#include "shell_media/activity_sequence.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_sequenceEvents;
// How deep the code runs inside activities' steps (a step's step is a loop
// run from inside a step).
int g_sequenceStepDepth = 0;
int g_sequenceDeepest = 0;

// Draws `frames` frames (the one numbered `blank` draws nothing), then
// finishes with `result`.
class SequenceStep : public Activity {
public:
    SequenceStep(std::string name, int frames, int32_t result, int blank = 0)
        : m_name(std::move(name)), m_frames(frames), m_result(result), m_blank(blank)
    {
    }
    const char* Name() const override { return m_name.c_str(); }
    bool Begin() override
    {
        g_sequenceEvents.push_back(m_name + " begin");
        return m_begins;
    }
    ActivityFrame Step() override
    {
        ++g_sequenceStepDepth;
        g_sequenceDeepest = std::max(g_sequenceDeepest, g_sequenceStepDepth);
        ++m_stepped;
        g_sequenceEvents.push_back(m_name + " step " + std::to_string(m_stepped));
        if (m_stepped >= m_frames)
            Finish(m_result);
        --g_sequenceStepDepth;
        return {m_stepped != m_blank, FRAME_PRESENT_PACED};
    }
    void Presented(bool shown) override { g_sequenceEvents.push_back(m_name + (shown ? " shown" : " not shown")); }
    void End() override { g_sequenceEvents.push_back(m_name + " end"); }

    bool m_begins = true;

private:
    std::string m_name;
    int m_frames;
    int32_t m_result;
    int m_blank;
    int m_stepped = 0;
};

// A run of phases as a race makes it: each phase to its end, a phase that
// leaves ends the run with its result, a finished run goes on to its replay
// (a sequence of its own, awaited). The code between the awaits leaves its
// marks too, so their order against the frames shows.
ActivityTask<int32_t> sequenceReplay()
{
    SequenceStep replay("replay", 2, 0);
    const int32_t ended = co_await frame_Await(replay);
    g_sequenceEvents.push_back("replay gave " + std::to_string(ended));
    co_return 40 + ended;
}

ActivityTask<int32_t> sequenceRun(int32_t introResult, bool introStarts)
{
    g_sequenceEvents.push_back("run starts");
    SequenceStep intro("intro", 2, introResult, 1);
    intro.m_begins = introStarts;
    const int32_t left = co_await frame_Await(intro);
    if (left) {
        g_sequenceEvents.push_back("run left " + std::to_string(left));
        co_return left;
    }
    SequenceStep race("race", 3, 0);
    co_await frame_Await(race);
    const int32_t replayed = co_await sequenceReplay();
    g_sequenceEvents.push_back("run ends");
    co_return replayed;
}

// A menu whose button starts the run: the sequence is pushed from its step
// and the menu hears the run's value when the loop pops it.
class SequenceMenu : public Activity {
public:
    SequenceMenu(int32_t introResult, bool introStarts) : m_introResult(introResult), m_introStarts(introStarts) {}
    const char* Name() const override { return "menu"; }
    ActivityFrame Step() override
    {
        ++g_sequenceStepDepth;
        g_sequenceDeepest = std::max(g_sequenceDeepest, g_sequenceStepDepth);
        ++m_stepped;
        g_sequenceEvents.push_back("menu step " + std::to_string(m_stepped));
        if (m_stepped == 1) {
            EXPECT_TRUE(activity_PushTask("Run", sequenceRun(m_introResult, m_introStarts)));
        }
        if (m_stepped == 2)
            Finish(m_heard);
        --g_sequenceStepDepth;
        // The step that pushed shows nothing: the run's frames come first.
        return {m_stepped != 1, FRAME_PRESENT_PACED};
    }
    void Presented(bool shown) override { g_sequenceEvents.push_back(std::string("menu") + (shown ? " shown" : " not shown")); }
    void Resume(const Activity& child, int32_t result) override
    {
        g_sequenceEvents.push_back(std::string("menu resumes ") + child.Name() + " " + std::to_string(result));
        m_heard = result;
    }

private:
    int32_t m_introResult;
    bool m_introStarts;
    int m_stepped = 0;
    int32_t m_heard = -1;
};

// The run's own marks and frames, in order, as the loop or a plain run makes
// them: the intro's blank first frame is not shown.
const std::vector<std::string> kSequenceRunFrames = {
    "run starts",     "intro begin",  "intro step 1", "intro not shown", "intro step 2", "intro shown",
    "intro end",      "race begin",   "race step 1",  "race shown",      "race step 2",  "race shown",
    "race step 3",    "race shown",   "race end",     "replay begin",    "replay step 1", "replay shown",
    "replay step 2",  "replay shown", "replay end",   "replay gave 0",   "run ends"};

class ActivitySequence : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        Start();
        main_FrameInstall();
        g_sequenceEvents.clear();
        g_sequenceStepDepth = g_sequenceDeepest = 0;
    }
    void TearDown() override
    {
        loop_Remove();
        main_FrameRemove();
        DRenderTest::TearDown();
    }
};

TEST_F(ActivitySequence, APushedSequenceIsSteppedByTheLoopAndItsPusherResumesWithItsValue)
{
    loop_Install();
    SequenceMenu menu(0, true);
    const uint64_t before = frame_ShownCount();
    EXPECT_EQ(loop_Run(menu), 40);
    EXPECT_EQ(loop_Depth(), 0u);
    // The push starts the run, up to its first activity's start, inside the
    // menu's step; that step shows nothing.
    std::vector<std::string> expected = {"menu step 1", "run starts", "intro begin", "menu not shown"};
    expected.insert(expected.end(), kSequenceRunFrames.begin() + 2, kSequenceRunFrames.end());
    expected.insert(expected.end(), {"menu resumes Run 40", "menu step 2", "menu shown"});
    EXPECT_EQ(g_sequenceEvents, expected);
    EXPECT_EQ(g_sequenceDeepest, 1) << "an activity was stepped from inside another's step";
    EXPECT_EQ(frame_ShownCount() - before, 7u) << "the run's six frames and the menu's last";
}

// Without a loop, and from plain code with one, the same sequence runs to
// its end in one call, with the same frames as the pushed one.
TEST_F(ActivitySequence, TheSameSequenceRunsToItsEndFromPlainCodeWithOrWithoutTheLoop)
{
    for (const bool withLoop : {false, true}) {
        SCOPED_TRACE(withLoop ? "with the loop" : "without a loop");
        g_sequenceEvents.clear();
        if (withLoop)
            loop_Install();
        const uint64_t before = frame_ShownCount();
        EXPECT_EQ(activity_RunTask("Run", sequenceRun(0, true)), 40);
        EXPECT_EQ(g_sequenceEvents, kSequenceRunFrames);
        EXPECT_EQ(frame_ShownCount() - before, 6u);
        EXPECT_EQ(loop_Depth(), 0u);
        loop_Remove();
    }
}

// A phase that leaves, or one that fails to start, ends the sequence there
// with that result; the activities after it never come on the stack.
TEST_F(ActivitySequence, AnEarlyResultEndsTheSequenceWhereItCame)
{
    struct Case {
        int32_t introResult;
        bool introStarts;
        int32_t menuHears;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {2, true, 2,
         {"menu step 1", "run starts", "intro begin", "menu not shown", "intro step 1", "intro not shown",
          "intro step 2", "intro shown", "intro end", "run left 2", "menu resumes Run 2", "menu step 2", "menu shown"}},
        // A start that fails is popped with the result it has (0): the run
        // goes on as after a phase that ran out.
        {7, false, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.introResult);
        g_sequenceEvents.clear();
        loop_Install();
        SequenceMenu menu(c.introResult, c.introStarts);
        EXPECT_EQ(loop_Run(menu), c.menuHears);
        if (!c.events.empty())
            EXPECT_EQ(g_sequenceEvents, c.events);
        else {
            ASSERT_GE(g_sequenceEvents.size(), 5u);
            EXPECT_EQ(g_sequenceEvents[2], "intro begin");
            EXPECT_EQ(g_sequenceEvents[4], "intro end");
            EXPECT_EQ(g_sequenceEvents[5], "race begin");
        }
        loop_Remove();
    }
}

// An activity whose step opens a sequence and goes on after it in the same
// step: on the loop that step is cut in two at the push, without one it runs
// whole; either way the frames shown and the marks come in one order.
class SequenceOpener : public Activity {
public:
    const char* Name() const override { return "opener"; }
    ActivityFrame Step() override
    {
        if (!m_open) {
            ++m_stepped;
            g_sequenceEvents.push_back("opener step " + std::to_string(m_stepped));
            if (m_stepped == 1) {
                m_open = true;
                if (activity_StartTask(*this, "Run", sequenceRun(0, true)))
                    return {false, FRAME_PRESENT_PACED};
            }
        }
        if (m_open) {
            m_open = false;
            g_sequenceEvents.push_back("opener goes on with " + std::to_string(m_heard));
        }
        if (m_stepped == 2)
            Finish(m_heard);
        return {true, FRAME_PRESENT_PACED};
    }
    void Presented(bool shown) override
    {
        if (shown)
            g_sequenceEvents.push_back("opener shown");
    }
    void Resume(const Activity& child, int32_t result) override
    {
        g_sequenceEvents.push_back(std::string("opener resumes ") + child.Name());
        m_heard = result;
    }

private:
    bool m_open = false;
    int m_stepped = 0;
    int32_t m_heard = -1;
};

TEST_F(ActivitySequence, AStepThatOpensASequenceGoesOnAfterItWithOrWithoutTheLoop)
{
    std::vector<std::string> expected = {"opener step 1"};
    expected.insert(expected.end(), kSequenceRunFrames.begin(), kSequenceRunFrames.end());
    expected.insert(expected.end(), {"opener resumes Run", "opener goes on with 40", "opener shown", "opener step 2",
                                     "opener shown"});
    // The run's blank frame is not shown either way; on the loop the cut
    // step's first half is not shown.
    const auto shownOnly = [](std::vector<std::string> events) {
        std::erase_if(events, [](const std::string& e) { return e.ends_with(" not shown"); });
        return events;
    };
    for (const bool withLoop : {false, true}) {
        SCOPED_TRACE(withLoop ? "with the loop" : "without a loop");
        g_sequenceEvents.clear();
        g_sequenceStepDepth = g_sequenceDeepest = 0;
        SequenceOpener opener;
        const uint64_t before = frame_ShownCount();
        if (withLoop) {
            loop_Install();
            EXPECT_EQ(loop_Run(opener), 40);
        } else {
            EXPECT_EQ(activity_RunPlain(opener, frame_Present), 40);
        }
        EXPECT_EQ(shownOnly(g_sequenceEvents), shownOnly(expected));
        EXPECT_EQ(frame_ShownCount() - before, 8u) << "the run's six frames and the opener's two";
        if (withLoop) {
            EXPECT_EQ(g_sequenceDeepest, 1) << "an activity was stepped from inside another's step";
        }
        loop_Remove();
    }
}

} // namespace

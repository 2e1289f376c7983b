// The program's one loop over its stack of activities: a pass steps only the
// top, shows what it drew and tells it; a child pushed in a step runs before
// its parent steps again, and the parent hears the child's result; a run
// returns when its activity is popped; a failed start pops at once.
#include "app/activity_loop.h"
#include "app/main_frame.h"
#include "frontend/menu_functions.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "shell_media/activity.h"
#include "support/scoped_env.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;

// Steps `frames` times, then finishes with `result`; a child may be pushed
// at a given frame, and a frame may draw nothing.
class Recorder : public Activity {
public:
    Recorder(std::string name, int frames, int32_t result) : m_name(std::move(name)), m_frames(frames), m_result(result)
    {
    }
    const char* Name() const override { return m_name.c_str(); }
    bool Begin() override
    {
        g_events.push_back(m_name + " begin");
        return m_begins;
    }
    ActivityFrame Step() override
    {
        g_events.push_back(m_name + " step");
        ++m_stepped;
        if (m_stepped == m_pushAt && m_child)
            activity_Push(std::move(m_child));
        if (m_stepped >= m_frames)
            Finish(m_result);
        ActivityFrame frame{m_stepped != m_blankFrame, FRAME_PRESENT_PACED};
        if (!frame.present)
            frame.idleMilliseconds = m_blankIdleMs;
        return frame;
    }
    void Presented(bool shown) override { g_events.push_back(m_name + (shown ? " shown" : " not shown")); }
    void End() override { g_events.push_back(m_name + " end"); }
    void Resume(const Activity& child, int32_t result) override
    {
        g_events.push_back(m_name + " resumes " + child.Name() + " " + std::to_string(result));
    }

    std::unique_ptr<Activity> m_child;
    int m_pushAt = 0;
    int m_blankFrame = 0;
    uint32_t m_blankIdleMs = 0; // the blank frame's wait for input
    bool m_begins = true;

private:
    std::string m_name;
    int m_frames;
    int32_t m_result;
    int m_stepped = 0;
};

class ActivityLoop : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        Start();
        main_FrameInstall();
        loop_Install();
        g_events.clear();
    }
    void TearDown() override
    {
        loop_Remove();
        main_FrameRemove();
        DRenderTest::TearDown();
    }
};

TEST_F(ActivityLoop, AChildRunsOnTopAndItsParentHearsItsResult)
{
    Recorder root("root", 3, 7);
    auto child = std::make_unique<Recorder>("child", 2, 4);
    child->m_blankFrame = 1;
    root.m_child = std::move(child);
    root.m_pushAt = 1;
    const uint64_t before = frame_ShownCount();
    EXPECT_EQ(loop_Run(root), 7);
    EXPECT_EQ(loop_Depth(), 0u);
    const std::vector<std::string> expected = {
        "root begin",  "root step", "child begin", "root shown",   // the push happens inside the root's step
        "child step",  "child not shown",                          // a frame that drew nothing is not shown
        "child step",  "child shown", "child end",  "root resumes child 4",
        "root step",   "root shown",  "root step",  "root shown",  "root end"};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(frame_ShownCount() - before, 4u) << "one present a pass that drew";
}

TEST_F(ActivityLoop, AStartThatFailsIsPoppedWithoutAStep)
{
    Recorder root("root", 2, 1);
    auto child = std::make_unique<Recorder>("child", 5, 9);
    child->m_begins = false;
    root.m_child = std::move(child);
    root.m_pushAt = 1;
    EXPECT_EQ(loop_Run(root), 1);
    const std::vector<std::string> expected = {"root begin", "root step", "child begin", "root shown",
                                               "child end",  "root resumes child 0",
                                               "root step",  "root shown", "root end"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(ActivityLoop, ARunFromInsideAStepReturnsTheResultToTheCaller)
{
    // A race button runs the race to its end and goes on with its result.
    class Button : public Recorder {
    public:
        Button() : Recorder("button", 1, 0) {}
        ActivityFrame Step() override
        {
            Recorder race("race", 2, 5);
            g_events.push_back("race ran " + std::to_string(frame_RunActivity(race)));
            return Recorder::Step();
        }
    } button;
    EXPECT_EQ(loop_Run(button), 0);
    const std::vector<std::string> expected = {"button begin", "race begin", "race step", "race shown",
                                               "race step",    "race shown", "race end",  "button resumes race 5",
                                               "race ran 5",   "button step", "button shown", "button end"};
    EXPECT_EQ(g_events, expected);
}

// A step that changed nothing on the screen shows nothing; with a time to
// wait, the loop waits for input once (the log's idle count) before the next
// step, without one the next step follows at once.
TEST_F(ActivityLoop, AnIdleStepShowsNothingAndWaitsOnlyWhenItAsks)
{
    struct Case {
        uint32_t idleMs;
        uint64_t idled;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.idleMs);
        g_events.clear();
        Recorder idle("idle", 3, 2);
        idle.m_blankFrame = 2;
        idle.m_blankIdleMs = c.idleMs;
        const uint64_t shownBefore = frame_ShownCount();
        const uint64_t idledBefore = main_FramePacing().idled;
        EXPECT_EQ(loop_Run(idle), 2);
        const std::vector<std::string> expected = {"idle begin",     "idle step", "idle shown", "idle step",
                                                   "idle not shown", "idle step", "idle shown", "idle end"};
        EXPECT_EQ(g_events, expected);
        EXPECT_EQ(frame_ShownCount() - shownBefore, 2u);
        EXPECT_EQ(main_FramePacing().idled - idledBefore, c.idled);
    }
}

// The stack's trace tells a run of the loop from inside one of its passes
// from the pushes of a flat stack: a run from a step is a "nested run" line
// of its own, a child pushed from a step and the root's run are none.
TEST_F(ActivityLoop, TheTraceNamesARunFromInsideAStepAndNothingElse)
{
    class Nester : public Recorder {
    public:
        Nester() : Recorder("nester", 2, 0) {}
        ActivityFrame Step() override
        {
            if (!m_ran) {
                m_ran = true;
                Recorder race("race", 1, 5);
                frame_RunActivity(race);
            }
            return Recorder::Step();
        }

    private:
        bool m_ran = false;
    };
    static std::vector<std::string> lines;
    lines.clear();
    ScopedEnv trace("VRAX2_ACTIVITY_TRACE", "1");
    loop_Install();
    fe_SetMenuTraceListener([](const char* line) { lines.emplace_back(line); });
    Recorder flat("flat", 2, 0);
    flat.m_child = std::make_unique<Recorder>("pushed", 1, 3);
    flat.m_pushAt = 1;
    EXPECT_EQ(loop_Run(flat), 0);
    Nester nester;
    EXPECT_EQ(loop_Run(nester), 0);
    fe_SetMenuTraceListener(nullptr);
    const std::vector<std::string> expected = {"push flat",   "push pushed", "pop pushed 3",   "pop flat 0",
                                               "push nester", "nested run race", "push race", "pop race 5",
                                               "pop nester 0"};
    EXPECT_EQ(lines, expected);
}

} // namespace

// The program's one loop over its stack of activities: a pass steps only the
// top, shows what it drew and tells it; a child pushed in a step runs before
// its parent steps again, and the parent hears the child's result; a run
// returns when its activity is popped; a failed start pops at once.
#include "app/activity_loop.h"
#include "app/main_frame.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "shell/activity.h"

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
        return {m_stepped != m_blankFrame, FRAME_PRESENT_PACED};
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

} // namespace

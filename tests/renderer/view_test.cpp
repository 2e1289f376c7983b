// Screen views laid out from the screen, and which one is active.
#include "drender_fixture.h"
#include "renderer/view.h"
#include "shell/system_screen.h"

namespace {

// Deactivates before the base tear-down because the tests keep their VIEW records on the stack and
// view_GetActive returns the address that was activated. Left active, that address would outlive
// its record. With no view active the call still returns 1 and only logs.
class ViewTest : public DRenderTest {
protected:
    void TearDown() override
    {
        view_Deactivate();
        DRenderTest::TearDown();
    }
};

struct Layout {
    uint32_t number, left, top, right, bottom;
    float sx, sy, sx2, sy2;
};

void expectLayout(const VIEW& v, const Layout& l)
{
    EXPECT_EQ(v.number, l.number);
    EXPECT_EQ(v.left, l.left);
    EXPECT_EQ(v.top, l.top);
    EXPECT_EQ(v.right, l.right);
    EXPECT_EQ(v.bottom, l.bottom);
    EXPECT_FLOAT_EQ(v.scaleX, l.sx);
    EXPECT_FLOAT_EQ(v.scaleY, l.sy);
    EXPECT_FLOAT_EQ(v.scaleX2, l.sx2);
    EXPECT_FLOAT_EQ(v.scaleY2, l.sy2);
}

TEST_F(ViewTest, ViewsAreLaidOutFromTheScreen)
{
    Start(640, 480);
    VIEW full, two[2], four[4];
    ASSERT_EQ(view_Init(&full), 1);
    // The scales fit width / 320 and height / 240: the full screen gives 2 and 2, a 640 x 240 half
    // 2 and 1, a 320 x 240 quarter 1 and 1. The halves keep 2 in the second pair. Right and bottom
    // are edges, not sizes.
    expectLayout(full, {0, 0, 0, 640, 480, 2.0f, 2.0f, 2.0f, 2.0f});
    ASSERT_EQ(view_InitSplit2(two), 1);
    expectLayout(two[0], {1, 0, 0, 640, 240, 2.0f, 1.0f, 2.0f, 2.0f});
    expectLayout(two[1], {2, 0, 240, 640, 480, 2.0f, 1.0f, 2.0f, 2.0f});
    ASSERT_EQ(view_InitSplit4(four), 1);
    expectLayout(four[0], {1, 0, 0, 320, 240, 1.0f, 1.0f, 1.0f, 1.0f});
    expectLayout(four[3], {4, 320, 240, 640, 480, 1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(view_Exit(&full), 1);
    EXPECT_EQ(full.right, 0u);
}

TEST_F(ViewTest, WithoutADisplayModeTheSetUpsLeaveTheRecords)
{
    VIEW two[2];
    two[0].number = 7;
    two[1].right = 99;
    // Start has not run, so there is no mode to divide; 7 and 99 survive as sentinels.
    EXPECT_FALSE(view_SetPlatformSplit2(two));
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(two[0].number, 7u);
    EXPECT_EQ(two[1].right, 99u);
    // Initialising still leaves a cleared record with its scales at 1.
    VIEW one;
    one.left = 5;
    EXPECT_EQ(view_Init(&one), 0);
    EXPECT_EQ(one.left, 0u);
    EXPECT_FLOAT_EQ(one.scaleY2, 1.0f);
}

TEST_F(ViewTest, OneViewIsActiveAtATime)
{
    Start(640, 480);
    VIEW a, b;
    ASSERT_EQ(view_Init(&a), 1);
    ASSERT_EQ(view_Init(&b), 1);
    EXPECT_EQ(view_GetActive(), nullptr);
    EXPECT_EQ(view_Deactivate(), 1);
    EXPECT_TRUE(log.contains("No view to deactivate"));
    // Cleared so that the later check shows that going straight from a to b logs no such message.
    log.clear();
    ASSERT_EQ(view_Activate(&a), 1);
    EXPECT_EQ(sys_LayoutWidth, 320u);
    EXPECT_EQ(sys_LayoutHeight, 240u);
    ASSERT_EQ(view_Activate(&b), 1);
    EXPECT_FALSE(log.contains("No view to deactivate"));
    EXPECT_EQ(view_GetActive(), &b);
    // An exited view is active no longer.
    view_Exit(&b);
    EXPECT_EQ(view_GetActive(), nullptr);
}

} // namespace

// The game's lists draw each row inside the list: a row wider than the list
// (a replay of a player with a long name) ends in ".." where the list ends.
#include "frontend/game_list_box.h"

#include "../widgets/draw_screen.h"
#include "../widgets/screen_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Ten units a character, in every font.
class MeasuringScreen : public DrawScreen {
public:
    float DeviceMeasureText(const char* text, const char*, float, float, uint32_t, float* width, float* height,
                            uint32_t* lines) override
    {
        const float w = text ? 10.0f * float(std::strlen(text)) : 0.0f;
        if (width)
            *width = w;
        if (height)
            *height = 12.0f;
        if (lines)
            *lines = 1;
        return w;
    }
};

std::vector<std::string> g_rows;
void buildRows() {}
uint32_t rowCount() { return uint32_t(g_rows.size()); }
const char* rowAt(uint32_t row) { return row < g_rows.size() ? g_rows[row].c_str() : nullptr; }
int32_t noChoice() { return -1; }
void choose(int32_t) {}

TEST(GameListBox, ARowWiderThanTheListEndsWhereTheListDoes)
{
    MeasuringScreen screen;
    MeFrame* root = makeRootFrame(&screen);
    // The rows stand left of the scroll strip, 200 units wide: 20
    // characters fit (and the unit the measure runs past the last letter),
    // 21 do not.
    g_rows = {"16-12-17 18:59  Race", "16-12-17 18:59  Time attack  Oval  VRAX 01  Alexandra", "ab"};
    auto* list = new CursorListBox(&screen, CursorRows{buildRows, rowCount, rowAt, noChoice, choose});
    list->SetSize(210.0f, 100.0f);
    root->GetGroup()->AppendControl(list, 10, 10);
    screen.Update(0.05f);
    screen.take();
    screen.Draw();
    std::vector<std::string> rows;
    for (const Drawn& d : screen.take())
        if (d.kind == 'T')
            rows.push_back(d.text);
    ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], g_rows[0]);
    EXPECT_EQ(rows[1], "16-12-17 18:59  Ti..");
    EXPECT_EQ(rows[2], "ab");
}

} // namespace

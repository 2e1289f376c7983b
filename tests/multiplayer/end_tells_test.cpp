// The box a game cut off from its server shows its player: its lines as the
// player reads them, and a box wide enough for the longest.
#include "net_game_fixture.h"

#include "multiplayer/end_tells.h"
#include "network/client.h"
#include "platform_media/dialogs.h"

#include <algorithm>
#include <string>

using namespace net_test;

namespace {

// What the box showed: its title, its text and its width.
struct Shown {
    std::string title, text;
    int32_t width = 0;
    static bool answer(void* context, const platform::DialogSpec* spec, uint32_t* result)
    {
        auto* shown = static_cast<Shown*>(context);
        shown->title = spec->title ? spec->title : "";
        shown->text = spec->itemCount && spec->items[0].label ? spec->items[0].label : "";
        shown->width = spec->width;
        *result = spec->defaultResult;
        return true;
    }
};

using EndTells = NetGameTest;

// The server silent for the client's time-out: the line breaks where the
// box is full, and "10 s." keeps its number, whatever the time-out's digits.
TEST_F(EndTells, ALostLinksBoxKeepsItsSecondsWithTheirNumber)
{
    struct Case {
        double timeOut;
        const char* text;
    } cases[] = {
        {10.0, "The connection to the game server is lost: nothing came from it for\n10 s."},
        {5.0, "The connection to the game server is lost: nothing came from it for 5 s."},
        {120.0, "The connection to the game server is lost: nothing came from it for\n120 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeOut);
        multi_Reset();
        multi_Client()->timeOut = c.timeOut;
        multi_Client()->goodbye = 0;
        Shown shown;
        platform::dialog_SetAnswerHook(Shown::answer, &shown);
        ::testing::internal::CaptureStderr();
        multi_TellCutOff(APROT_TIMED_OUT);
        ::testing::internal::GetCapturedStderr();
        platform::dialog_SetAnswerHook(nullptr, nullptr);
        EXPECT_EQ(shown.title, "Network game");
        EXPECT_EQ(shown.text, c.text);
        // 7 pixels a letter of its longest line, 32 beside it, 320 at least.
        const size_t longest = shown.text.find('\n') == std::string::npos ? shown.text.size() : shown.text.find('\n');
        EXPECT_EQ(shown.width, std::max<int32_t>(320, int32_t(longest) * 7 + 32));
    }
}

} // namespace

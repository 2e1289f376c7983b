// A person's clicks made inside long frames: the real vrax2 on frames of
// 250 ms, its mouse given through the system's event queue as a real mouse's
// events come (VRAX2_INPUT_EVENTS), read live, no recording in between. A
// click whose press and release both come between two polls, as a quick
// click inside one long frame does, opens what it was on as a slow click
// does, and the next click lands where it was aimed: the options page, its
// sound page, then Quit and the question's Yes, each in turn.
#include "app/event_script.h"
#include "frontend/main_menu_sample.h"
#include "frontend/options_sample.h"
#include "support/game_run_fixture.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kClickSettle = 25;       // polls for a page to come and settle

// The lines of an event file: the pointer taken from where it is (the
// display's centre at the start) onto a place, and the left button's click.
class MouseEvents {
public:
    explicit MouseEvents(bool pressAndReleaseInOnePoll) : m_inOnePoll(pressAndReleaseInOnePoll) {}
    // Onto (x, y) at the poll, the click two polls later; the poll after it.
    uint32_t clickAt(uint32_t poll, float x, float y)
    {
        const int dx = int(std::lround(x)) - m_x, dy = int(std::lround(y)) - m_y;
        m_text += std::to_string(poll) + " move " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
        m_x += dx;
        m_y += dy;
        m_text += std::to_string(poll + 2) + " down 0\n";
        m_text += std::to_string(poll + (m_inOnePoll ? 2 : 3)) + " up 0\n";
        return poll + kClickSettle;
    }
    const std::string& text() const { return m_text; }

private:
    bool m_inOnePoll;
    int m_x = 320, m_y = 240;
    std::string m_text = "# the left button's clicks, a page apart\n";
};

class MouseClickRun : public GameFolderTest {};

TEST_F(MouseClickRun, AClickInsideOneLongFrameActsAndTheNextLandsWhereAimed)
{
    const OptionsPagePlaces& o = kOptionsPage;
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "250");
    for (const bool inOnePoll : {false, true}) {
        SCOPED_TRACE(inOnePoll ? "press and release inside one frame" : "press and release a frame apart");
        MouseEvents events(inOnePoll);
        uint32_t poll = 30; // the main menu is up and settled
        float optionsX = 0.0f, optionsY = 0.0f;
        fe_SampleMainPageCentre(3, &optionsX, &optionsY);
        poll = events.clickAt(poll, optionsX, optionsY);
        poll = events.clickAt(poll, o.buttonX, o.firstButtonY + o.buttonPitch);
        poll = events.clickAt(poll, quitX, quitY);
        events.clickAt(poll, yesX, yesY);
        m_game.write("clicks.txt", events.text());
        const fs::path trace = m_game / "trace.txt";
        fs::remove(trace);
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ScopedEnv clicks("VRAX2_INPUT_EVENTS", (m_game / "clicks.txt").c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
        // The clicks end the run; a lost one leaves it running until the
        // guard, its trace showing where the clicks went.
        const int status = game.wait(kGameGuardMs);
        EXPECT_EQ(status, 0) << readText(m_game / "stdout.txt");
        EXPECT_EQ(readText(trace), "enter Main\npage OptionsGroup\npage SoundGroup\n"
                                   "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"\n"
                                   "quit\ndialog close GameQuestionDialog\n")
            << events.text();
        if (status < 0)
            return;
    }
}

// The event file's lines: each event, and what is no event refused with
// its line (the program then does not start).
TEST(EventScript, LinesReadAsEventsOrAreRefused)
{
    const struct {
        const char* line;
        uint32_t read;
        bool skip;
        uint32_t poll;
        ScriptedEvent::Kind kind;
        int32_t a, b;
    } cases[] = {
        {"12 move -40 7", 1, false, 12, ScriptedEvent::MOVE, -40, 7},
        {"  3 down 0   # the left button", 1, false, 3, ScriptedEvent::DOWN, 0, 0},
        {"4 up 3", 1, false, 4, ScriptedEvent::UP, 3, 0},
        {"", 0, true, 0, ScriptedEvent::MOVE, 0, 0},
        {"   # a note", 0, true, 0, ScriptedEvent::MOVE, 0, 0},
        {"0 down 0", 0, false, 0, ScriptedEvent::MOVE, 0, 0},       // polls count from 1
        {"5 down 4", 0, false, 0, ScriptedEvent::MOVE, 0, 0},       // no fifth button
        {"5 down -1", 0, false, 0, ScriptedEvent::MOVE, 0, 0},
        {"5 move 3", 0, false, 0, ScriptedEvent::MOVE, 0, 0},       // DY missing
        {"5 move 1 2 3", 0, false, 0, ScriptedEvent::MOVE, 0, 0},   // more than the event
        {"5 click 0", 0, false, 0, ScriptedEvent::MOVE, 0, 0},      // no such event
        {"down 0", 0, false, 0, ScriptedEvent::MOVE, 0, 0},         // no poll
        {"99999999999 up 0", 0, false, 0, ScriptedEvent::MOVE, 0, 0},
        {"5 move 200000 0", 0, false, 0, ScriptedEvent::MOVE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedEvent e;
        bool skip = true;
        EXPECT_EQ(eventscript_ParseLine(c.line, &e, &skip), c.read);
        EXPECT_EQ(skip, c.skip);
        if (!c.read)
            continue;
        EXPECT_EQ(e.poll, c.poll);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.a, c.a);
        EXPECT_EQ(e.b, c.b);
    }
}

// A file that does not read stops the start with its reason on the
// standard error, and none of it is played.
TEST_F(MouseClickRun, AnEventFileThatDoesNotReadStopsTheStart)
{
    m_game.write("clicks.txt", std::string("10 move 5 5\n9 down 0\n"));
    ScopedEnv clicks("VRAX2_INPUT_EVENTS", (m_game / "clicks.txt").c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    EXPECT_NE(game.wait(kGameGuardMs), 0);
    EXPECT_NE(readText(m_game / "stdout.txt").find("line 2"), std::string::npos) << readText(m_game / "stdout.txt");
}

} // namespace

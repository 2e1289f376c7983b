// The wait for the next network race in words: read from the server's status
// answers as a browse gets them, with or without the players' readiness.
#include "multiplayer/wait_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kInfo[] = "\\hostname\\Loop Race\\mapname\\Oval \\numplayers\\3\\maxplayers\\8\\gametype\\race";

std::string lineOf(const MultiWaitStatus& status, uint32_t line, const char* self = "Ann")
{
    std::string lines[MULTI_WAIT_LINES];
    multi_WaitLines(status, "127.0.0.1:27000", self, lines);
    return lines[line];
}

TEST(WaitWords, NameTheServerWhoIsThereAndWhomTheRaceWaitsFor)
{
    struct Case {
        const char* what;
        const char* rules;
        const char* players;
        const char* there; // line 1
        const char* waits; // line 2
    } cases[] = {
        {"two on the pages", "\\password\\0\\racing\\0",
         "\\player_0\\Ann\\ping_0\\3\\frags_0\\0\\ready_0\\1\\player_1\\Bo\\ping_1\\4\\frags_1\\10\\ready_1\\0"
         "\\player_2\\Cy\\ping_2\\9\\frags_2\\6\\ready_2\\0",
         "Players there: Ann, Bo, Cy (3 of 8)", "Still waiting for: Bo, Cy"},
        // The player's own name is never among those waited for.
        {"only the player left", "\\racing\\0", "\\player_0\\Ann\\ping_0\\3\\ready_0\\0\\player_1\\Bo\\ready_1\\1",
         "Players there: Ann, Bo (2 of 8)", "Everyone is ready: the race is being set up"},
        // A lone player, ready, on a server whose race needs two.
        {"alone and ready", "\\racing\\0", "\\player_0\\Ann\\ready_0\\1", "Players there: Ann (1 of 8)",
         "Waiting for 1 more player"},
        {"alone on an older server", "\\racing\\0", "\\player_0\\Ann\\ping_0\\3", "Players there: Ann (1 of 8)",
         "Waiting for 1 more player"},
        {"a race under way", "\\racing\\1", "\\player_0\\Ann\\ready_0\\0\\player_1\\Bo\\ready_1\\1",
         "Players there: Ann, Bo (2 of 8)", "A race is under way: you join the next one"},
        // A server that does not tell readiness: what the race waits for.
        {"an older server", "\\racing\\0",
         "\\player_0\\Ann\\ping_0\\3\\frags_0\\0\\player_1\\Bo\\ping_1\\4\\frags_1\\0",
         "Players there: Ann, Bo (2 of 8)", "The race starts when every player there is ready"},
        // A name that looks like a key is a value, not a key.
        {"a name like a key", "\\racing\\0", "\\player_0\\ready_0\\ready_0\\1\\player_1\\Bo\\ready_1\\0",
         "Players there: ready_0, Bo (2 of 8)", "Still waiting for: Bo"},
    };
    for (const Case& c : cases) {
        // Split across packets, as a long answer comes.
        MultiWaitStatus status;
        multi_WaitStatusRead(&status, kInfo);
        multi_WaitStatusRead(&status, c.rules);
        multi_WaitStatusRead(&status, std::string(c.players) + "\\final\\\\queryid\\1.1");
        EXPECT_EQ(lineOf(status, 0), "Waiting for Loop Race to start the next race") << c.what;
        EXPECT_EQ(lineOf(status, 1), c.there) << c.what;
        EXPECT_EQ(lineOf(status, 2), c.waits) << c.what;
        EXPECT_EQ(lineOf(status, 3), "Escape leaves the network game") << c.what;
    }
}

// Before any answer the address stands for the server; a later answer's
// list replaces the last one whole (who left is gone, who got ready is).
TEST(WaitWords, ALaterAnswerReplacesTheListAndTheAddressStandsInUntilTheName)
{
    MultiWaitStatus status;
    EXPECT_EQ(lineOf(status, 0), "Waiting for 127.0.0.1:27000 to start the next race");
    EXPECT_EQ(lineOf(status, 1), "Asking the server who is there");
    EXPECT_EQ(lineOf(status, 2), "");
    multi_WaitStatusRead(&status, "\\maxplayers\\4\\player_0\\Ann\\ready_0\\1\\player_1\\Bo\\ready_1\\0"
                                  "\\player_2\\Cy\\ready_2\\0");
    EXPECT_EQ(lineOf(status, 2), "Still waiting for: Bo, Cy");
    // A packet without players changes nobody's readiness.
    multi_WaitStatusRead(&status, kInfo);
    EXPECT_EQ(lineOf(status, 2), "Still waiting for: Bo, Cy");
    multi_WaitStatusRead(&status, "\\player_0\\Ann\\ready_0\\1\\player_1\\Cy\\ready_1\\0");
    EXPECT_EQ(lineOf(status, 1), "Players there: Ann, Cy (2 of 8)");
    EXPECT_EQ(lineOf(status, 2), "Still waiting for: Cy");
}

// A long list stays a line: the names that fit, then how many more.
TEST(WaitWords, ALongListEndsInHowManyMore)
{
    MultiWaitStatus status;
    std::string players;
    for (int i = 0; i < 8; ++i)
        players += "\\player_" + std::to_string(i) + "\\Driver number " + std::to_string(i) + "\\ready_" +
                   std::to_string(i) + "\\0";
    multi_WaitStatusRead(&status, "\\maxplayers\\8" + players);
    const std::string waits = lineOf(status, 2, "Driver number 0");
    EXPECT_EQ(waits, "Still waiting for: Driver number 1, Driver number 2 and 5 more");
    EXPECT_LE(lineOf(status, 1).size(), 100u);
}

} // namespace

// The game server program itself (vrax2server, in a copy of the sample game
// folder, as a host runs it) against the pace bots on the machine's clock:
// one race of an honest bot on the recorded lap and three cheats beside it
// (its bends at 1.6 g as chords with corners 0.6 s apart, the same bends
// with a clock run 1.12 times as fast in them and 0.85 times on the
// straights, and the recorded lap with each bend cut over its inside 4.5 m
// up through the air). Each cheat is struck and dropped, told why, and
// finishes nothing; the honest bot finishes told nothing and struck
// nothing, and the server's log gives the hardest pull it kept up and how
// far its clock led the server's arrivals. The bots run by the machine's
// clock, each sending the states it owes at once after a stall (as a game
// does), so a busy machine cannot flatten a shape into an honest one; the
// shapes themselves are judged on the loopback bots by a fake clock.
#include "server/pace_bot.h"

#include "foundation/timers.h"
#include "support/game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pace_bot;

PaceCar programCar()
{
    const CarDataRecord data = cardata_SampleCar(kPaceCar);
    PaceCar car;
    EXPECT_TRUE(pace_CarOf(&data, kPaceCar, tm_SampleRatios, &car));
    return car;
}

int logLinesWith(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(DirectorPaceProgram, TheServerProgramStrikesEachShapeOfClaimAndNoHonestCar)
{
    GameServer server;
    ASSERT_TRUE(server.start(4));
    const RecordedLap lap;
    const LimitLap limit{programCar()};
    const LimitLap bends{programCar(), kBendsPull};
    const CarDataRecord data = cardata_SampleCar(kPaceCar);
    const double topSpeed = double(phy_TopSpeed(&data, kPaceCar, tm_SampleRatios));
    struct Entry {
        PaceBotKind kind;
        const char* name;
        const char* from;
        PaceClaim claim;
        double shape;
    } const entries[] = {
        {PACE_HONEST, "Honest", "127.0.0.2", CLAIM_NONE, 0.0},
        {PACE_BENDS, "Chords", "127.0.0.3", CLAIM_CHORDS, 0.6},
        {PACE_BENDS, "Stretched", "127.0.0.4", CLAIM_STRETCHED, 1.12},
        {PACE_HONEST, "Flyer", "127.0.0.5", CLAIM_CUT_ALOFT, 0.0},
    };
    std::vector<std::unique_ptr<PaceBot>> bots;
    for (const Entry& e : entries) {
        bots.push_back(std::make_unique<PaceBot>(e.kind, 1.0, e.name, e.from, lap, limit, bends, e.claim, false,
                                                 topSpeed, e.shape));
        ASSERT_EQ(client_Connect(bots.back()->client(), server.address().c_str(), "", 10.0), APROT_OK) << e.name;
        bots.back()->joined(0, 0);
    }
    // Until the race's results reach the honest bot (its link would end
    // the wait, were the server to fail).
    PaceBot& honest = *bots[0];
    while (honest.results().empty() && !honest.dropped()) {
        for (auto& bot : bots)
            bot->step(timer_ReadClock());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(honest.dropped());
    const std::string log = readText(server.log());
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("kept up") != std::string::npos || line.find("left") != std::string::npos ||
            line.find("finished") != std::string::npos || line.find("sector") != std::string::npos)
            std::printf("%s\n", line.c_str());
    // What each cheat's race means, not how its strikes fell: a stall of
    // a bot on a busy machine may turn one into a sector's strike.
    for (size_t i = 1; i < bots.size(); ++i) {
        const std::string name = entries[i].name;
        EXPECT_TRUE(bots[i]->dropped()) << name;
        EXPECT_GE(logLinesWith(log, "Game server: " + name + " kept up") +
                      logLinesWith(log, "Game server: " + name + " drove sector"),
                  1)
            << name;
        EXPECT_EQ(logLinesWith(log, "Game server: " + name + " finished"), 0) << name;
        ASSERT_FALSE(bots[i]->told().empty()) << name;
        EXPECT_NE(bots[i]->told().back().find("its car went faster than it can on this track"), std::string::npos)
            << name << ": " << bots[i]->told().back();
    }
    EXPECT_TRUE(honest.told().empty()) << honest.told().back();
    EXPECT_EQ(logLinesWith(log, "Honest kept up"), 0);
    EXPECT_EQ(logLinesWith(log, "Honest drove sector"), 0);
    EXPECT_EQ(logLinesWith(log, "Game server: Honest finished, its hardest pull"), 1) << log;
    const std::vector<uint8_t>& results = honest.results()[0];
    EXPECT_EQ(paceResult(results, honest.grid(), 0), 1u);
    EXPECT_LT(paceResult(results, honest.grid(), 1), kPaceNoTime);
}

} // namespace

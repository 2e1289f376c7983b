// The game server program itself (vrax2server, in a copy of the sample game
// folder, as a host runs it) against the pace bots on the machine's clock,
// all in one race, one address each. Honest: the recorded lap as sent, the
// same silent 3 s about each bend's middle (a lossy link) and sent in
// half-second bursts. Cheats: its bends at 1.6 g as chords with corners
// 0.6 s apart, the same bends with a clock run 1.12 times as fast in them
// and 0.85 times on the straights, the recorded lap with each bend cut over
// its inside 4.5 m up through the air; its bends at twice the grip as chords
// with corners 1.4 s and 2 s apart, silent 3 s about each bend's middle,
// and as 2 s chords by a clock begun 1 s behind and running 1.02 times as
// fast (the drift an honest clock may have); and one bend alone at 2.6
// times the grip as chords 2 s apart on the way to its first line crossing.
// Each cheat is struck and dropped, told why, and finishes nothing (the
// early bend struck fewer than three times in that bend is not dropped,
// but its first lap gets no time, and it is told that lap does not count);
// each honest bot finishes told nothing and struck nothing, and the
// server's log gives the hardest pull it kept up and how far its clock led
// the server's arrivals. The bots run by the machine's clock, each sending the states it owes at once after a stall (as
// a game does), so a busy machine cannot flatten a shape into an honest one; the shapes themselves are judged on the
// loopback bots by a fake clock.
#include "server/pace_bot.h"

#include "foundation/timers.h"
#include "support/game_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The largest figure the log gives after `what` (0 if none): the hardest
// demand a bot's strikes name, or the hardest it kept up as it finished.
double programLogLargestAfter(const std::string& log, const std::string& what)
{
    double largest = 0.0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        largest = std::max(largest, std::atof(log.c_str() + at + what.size()));
    return largest;
}

TEST(DirectorPaceProgram, TheServerProgramStrikesEachShapeOfClaimAndNoHonestCar)
{
    const RecordedLap lap;
    const LimitLap limit{programCar()};
    const LimitLap bends{programCar(), kBendsPull};
    const LimitLap fastest{programCar(), kBendsFastestPull};
    const LimitLap early{programCar(), kEarlyBendPull};
    const CarDataRecord data = cardata_SampleCar(kPaceCar);
    const double topSpeed = double(phy_TopSpeed(&data, kPaceCar, tm_SampleRatios));
    struct Entry {
        PaceBotKind kind;
        const char* name;
        PaceClaim claim;
        double shape;
        const LimitLap& bends;
        bool honest = false;
        bool drift = false;
        double burst = 0.0;
        double hold = 0.0; // s its car stands once its clock runs
    } const entries[] = {
        // Rows of two, a bot that pulls away slowly beside one that goes
        // off at the car's limit. Those that go off at the limit stand 2 s
        // or more apart, and those that drive alike 4 s, more than a
        // silence lasts: a bot held up on a busy machine starts late, and
        // none may ride beside another's path or its last state through
        // a bend (another car there could have pushed it).
        {PACE_HONEST, "Honest", CLAIM_NONE, 0.0, bends, true},
        {PACE_EARLY_BEND, "Early", CLAIM_CHORDS, 2.0, early},
        {PACE_HONEST, "Lossy", CLAIM_SILENT, 3.0, bends, true},
        {PACE_BENDS, "Silent", CLAIM_SILENT, 3.0, fastest, false, false, 0.0, 2.0},
        {PACE_HONEST, "Bursts", CLAIM_NONE, 0.0, bends, true, false, 0.5},
        {PACE_BENDS, "Chords", CLAIM_CHORDS, 0.6, bends, false, false, 0.0, 4.0},
        {PACE_HONEST, "Flyer", CLAIM_CUT_ALOFT, 0.0, bends},
        {PACE_BENDS, "Chords14", CLAIM_CHORDS, 1.4, fastest, false, false, 0.0, 6.0},
        {PACE_BENDS, "Stretched", CLAIM_STRETCHED, 1.12, bends, false, false, 0.0, 8.0},
        {PACE_BENDS, "Chords20", CLAIM_CHORDS, 2.0, fastest, false, false, 0.0, 10.0},
        {PACE_BENDS, "Drift", CLAIM_CHORDS, 2.0, fastest, false, true, 0.0, 14.0},
    };
    constexpr int kBots = int(sizeof entries / sizeof entries[0]);
    GameServer server;
    ASSERT_TRUE(server.start(kBots));
    std::vector<std::unique_ptr<PaceBot>> bots;
    for (const Entry& e : entries) {
        const std::string from = "127.0.0." + std::to_string(2 + bots.size());
        bots.push_back(std::make_unique<PaceBot>(e.kind, 1.0, e.name, from.c_str(), lap, limit, e.bends, e.claim, false,
                                                 topSpeed, e.shape));
        if (e.drift)
            bots.back()->drift();
        if (e.burst > 0.0)
            bots.back()->burst(e.burst);
        bots.back()->hold(e.hold);
        ASSERT_EQ(client_Connect(bots.back()->client(), server.address().c_str(), "", 10.0), APROT_OK) << e.name;
        bots.back()->joined(0, 0);
    }
    // Until the race's results reach the first honest bot (its link would
    // end the wait, were the server to fail).
    PaceBot& honest = *bots[0];
    while (honest.results().empty() && !honest.dropped()) {
        for (auto& bot : bots)
            bot->step(timer_ReadClock());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(honest.dropped());
    ASSERT_FALSE(honest.results().empty());
    const std::string log = readText(server.log());
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("kept up") != std::string::npos || line.find("left") != std::string::npos ||
            line.find("finished") != std::string::npos || line.find("sector") != std::string::npos ||
            line.find(" lap ") != std::string::npos)
            std::printf("%s\n", line.c_str());
    const std::vector<uint8_t>& results = honest.results()[0];
    for (int i = 0; i < kBots; ++i) {
        const std::string name = entries[i].name;
        PaceBot& bot = *bots[size_t(i)];
        const int pulls = logLinesWith(log, "Game server: " + name + " kept up");
        const int sectors = logLinesWith(log, "Game server: " + name + " drove sector");
        std::printf("%s: %s, strikes %d (%d sector), hardest struck %.2f, hardest kept up as it finished %.3f%s%s\n",
                    name.c_str(), bot.dropped() ? "dropped" : "not dropped", pulls + sectors, sectors,
                    programLogLargestAfter(log, "Game server: " + name + " kept up "),
                    programLogLargestAfter(log, "Game server: " + name + " finished, its hardest pull kept up "),
                    bot.told().empty() ? "" : ", told: ", bot.told().empty() ? "" : bot.told().back().c_str());
        if (entries[i].honest) {
            // Finished in its time, never struck or told.
            EXPECT_FALSE(bot.dropped()) << name;
            EXPECT_TRUE(bot.told().empty()) << name << ": " << bot.told().back();
            EXPECT_EQ(pulls + sectors, 0) << name;
            EXPECT_EQ(logLinesWith(log, "Game server: " + name + " finished, its hardest pull"), 1) << name;
            EXPECT_LT(paceResult(results, bot.grid(), 1), kPaceNoTime) << name;
            continue;
        }
        // What each cheat's race means, not how its strikes fell: a stall
        // of a bot on a busy machine may turn one into a sector's strike.
        if (entries[i].kind == PACE_EARLY_BEND && !bot.dropped()) {
            // Struck too seldom to be dropped: its first lap gets no time.
            // Its grid lies past the line, so its first crossing ends no
            // lap and its first lap would end two of its laps into the
            // race; with that lap void it ends three in.
            EXPECT_GE(pulls + sectors, 1) << name;
            const double first = programLogLargestAfter(log, "Game server: " + name + " lap 1 at ");
            const double second = programLogLargestAfter(log, "Game server: " + name + " lap 2 at ");
            ASSERT_GT(second, first) << name;
            EXPECT_GT(first, 2.5 * (second - first)) << name;
            ASSERT_FALSE(bot.told().empty()) << name;
            EXPECT_NE(bot.told().back().find("this lap does not count"), std::string::npos)
                << name << ": " << bot.told().back();
            continue;
        }
        EXPECT_TRUE(bot.dropped()) << name;
        EXPECT_GE(pulls + sectors, 1) << name;
        EXPECT_EQ(logLinesWith(log, "Game server: " + name + " finished"), 0) << name;
        EXPECT_EQ(paceResult(results, bot.grid(), 1), kPaceNoTime) << name;
        EXPECT_FALSE(bot.told().empty()) << name;
        if (!bot.told().empty())
            EXPECT_NE(bot.told().back().find("its car went faster than it can on this track"), std::string::npos)
                << name << ": " << bot.told().back();
    }
    EXPECT_EQ(paceResult(results, honest.grid(), 0), 1u);
}

} // namespace

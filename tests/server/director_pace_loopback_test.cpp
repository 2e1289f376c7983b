// The race director on a real server end on loopback, holding cars to what
// the sample car can drive on the sample oval (its figures from its data,
// as the dedicated server takes them): each race has an honest bot, which
// drives the track's recorded lap (or one of its shape at the car's limit)
// from a standing start when its countdown is over (begun, as the game
// begins it, when the race status says the grid is complete), and a cheat
// beside it that forges its pace or its start in one way. On both sample tracks (the short and the long variant of one
// oval) and either way round, no cheat wins: it is dropped, its laps are void, or its time carries the jump-start
// penalty.
#include "server/director.h"
#include "server/grid.h"
#include "server/pace_bot.h"
#include "server/protocol_bot.h"

#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "foundation/timers.h"
#include "network/client.h"
#include "multiplayer/game_messages.h"
#include "physics/car_class.h"
#include "physics/car_sample.h"
#include "physics/car_state.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "scene/sample_oval.h"
#include "scene/world_collision_sample.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/sample_director_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pace_bot;

class DirectorPaceLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        DirectorSettings rules;
        rules.trackCount = 2; // the short and the long variant, both the oval
        rules.carCount = CARDATA_SAMPLE_COUNT;
        // The sample cars' figures and the sample track table's start line
        // and grid, as the dedicated server reads them.
        sample_DirectorRules(&rules);
        ASSERT_TRUE(m_race.open(rules));
    }
    void TearDown() override
    {
        m_bots.clear();
        m_race.close();
    }
    double now() const { return timer_ReadClock(); }
    static PaceCar paceCar()
    {
        const CarDataRecord data = cardata_SampleCar(kPaceCar);
        PaceCar car;
        EXPECT_TRUE(pace_CarOf(&data, kPaceCar, tm_SampleRatios, &car));
        return car;
    }
    std::string address() const { return m_race.address(); }
    double topSpeed() const
    {
        const CarDataRecord data = cardata_SampleCar(kPaceCar);
        return double(phy_TopSpeed(&data, kPaceCar, tm_SampleRatios));
    }
    // `bends`: 0 the bends at kBendsPull, 1 at kBendsFasterPull, 2 at kBendsFastestPull, 3 at kEarlyBendPull.
    bool add(PaceBotKind kind, double pace, const char* name, const char* from, uint32_t track, bool reverse,
             PaceClaim claim = CLAIM_NONE, double shape = 0.0, int bends = 0)
    {
        m_bots.push_back(std::make_unique<PaceBot>(kind, pace, name, from, m_lap, m_limit,
                                                   bends == 3   ? m_bendsEarly
                                                   : bends == 2 ? m_bendsFastest
                                                   : bends == 1 ? m_bendsFaster
                                                                : m_bends,
                                                   claim, reverse, topSpeed(), shape));
        PaceBot& bot = *m_bots.back();
        if (bot_Connect(&m_director, bot.client(), address(), m_clock, &timer_ReadClock) != APROT_OK)
            return false;
        bot.joined(track, reverse ? uint32_t(MSG_JOIN_DIRECTION) : 0u);
        return true;
    }
    template <typename Done>
    void run(double seconds, Done done)
    {
        const double end = now() + seconds;
        while (now() < end && !done()) {
            for (auto& bot : m_bots)
                bot->step(now());
            director_Step(&m_director, now());
            m_clock.advanceSeconds(0.05);
        }
    }

    // For each track, either way round, on a fresh server: an honest bot
    // (of `honestKind`) and `other` (named `otherName`) raced until the honest car's results
    // come. `each` checks the race by the case's name for that track and
    // way, with the log it wrote.
    template <typename Other, typename Each>
    void raceEachTrack(PaceBotKind honestKind, const char* caseName, const char* otherName, Other other, Each each)
    {
        for (uint32_t track = 0; track < 2; ++track)
            for (bool reverse : {false, true}) {
                const std::string name =
                    std::string(caseName) + (track ? ", long" : ", short") + (reverse ? ", reversed" : "");
                TearDown();
                SetUp();
                LogCapture log;
                ASSERT_TRUE(add(honestKind, 1.0, "Honest", "127.0.0.2", track, reverse)) << name;
                ASSERT_TRUE(other(otherName, track, reverse)) << name;
                PaceBot& honest = *m_bots[0];
                run(300.0, [&] { return !honest.results().empty(); });
                ASSERT_EQ(honest.results().size(), 1u) << name;
                each(name, log, honest, *m_bots[1]);
            }
    }

    // A real game's run, recorded (tests/data/server/), whether its race
    // was reversed, and the run of the other car in that race (which joined
    // second) or none.
    struct RecordedRace {
        const char* file;
        bool reverse;
        const char* beside = nullptr;
    };
    // Each run played back by a bot named `driver` on a fresh server, beside
    // the other car of its race played back as "Beside" (or an honest bot),
    // through every link an honest client can have: as sent, silent
    // kRunSilence s in each bend (a lossy link), in bursts, in a slow
    // machine's frames, each state late by up to kRunJitter s. Each played
    // run finishes, is never struck, told or dropped, its laps kept; the
    // output gives the server's line on the hardest pull it saw each keep up.
    void recordedRunsKeepTheirLaps(const char* driver, std::initializer_list<RecordedRace> races)
    {
        const struct Link {
            RunLink link;
            const char* name;
        } links[] = {
            {RUN_AS_SENT, "as sent"},
            {RUN_SILENT_BENDS, "silent 3.5 s in each bend"},
            {RUN_BURSTS, "in half-second bursts"},
            {RUN_FRAMES, "in frames of 0.25 s"},
            {RUN_JITTER, "each state up to 0.15 s late"},
        };
        const auto path = [](const char* file) { return std::string(VRAX_TEST_DATA_DIR) + "/server/" + file; };
        for (const RecordedRace& r : races) {
            RecordedRun recorded, beside;
            ASSERT_TRUE(recorded.read(path(r.file))) << r.file;
            if (r.beside)
                ASSERT_TRUE(beside.read(path(r.beside))) << r.beside;
            const std::vector<std::string> played = {driver, "Beside"};
            for (const Link& l : links) {
                const std::string name = std::string(r.file) + ", " + l.name;
                TearDown();
                SetUp();
                LogCapture log;
                // In the order of the recorded race: the grid places their states begin on.
                ASSERT_TRUE(add(PACE_RECORDED, 1.0, driver, "127.0.0.2", 0, r.reverse)) << name;
                m_bots.back()->play(&recorded, l.link);
                if (r.beside) {
                    ASSERT_TRUE(add(PACE_RECORDED, 1.0, "Beside", "127.0.0.3", 0, r.reverse)) << name;
                    m_bots.back()->play(&beside, l.link);
                } else
                    ASSERT_TRUE(add(PACE_HONEST, 1.0, "Honest", "127.0.0.3", 0, r.reverse)) << name;
                run(300.0, [&] { return !m_bots[0]->results().empty() || m_bots[0]->dropped(); });
                for (size_t k = 0; k < (r.beside ? 2u : 1u); ++k) {
                    const PaceBot& car = *m_bots[k];
                    const std::string& who = played[k];
                    ASSERT_FALSE(car.dropped())
                        << name << ", " << who << ": " << (car.told().empty() ? "" : car.told().back());
                    ASSERT_EQ(car.results().size(), 1u) << name << ", " << who;
                    EXPECT_LT(paceResult(car.results()[0], car.grid(), 1), kPaceNoTime) << name << ", " << who;
                    EXPECT_EQ(log.count(who + " kept up"), 0) << name;
                    EXPECT_EQ(log.count(who + " drove sector"), 0) << name;
                    EXPECT_TRUE(car.told().empty()) << name << ", " << who << ": " << car.told().back();
                    EXPECT_EQ(log.count(who + " finished, its hardest pull"), 1) << name;
                    for (const std::string& line : log.lines())
                        if (line.find(who + " finished") != std::string::npos)
                            std::printf("%s: %s\n", name.c_str(), line.c_str());
                }
            }
        }
    }

    FakeClock m_clock{9'000'000'000};
    BotRace m_race;
    Director& m_director = m_race.director;
    RecordedLap m_lap;
    LimitLap m_limit{paceCar()};
    LimitLap m_bends{paceCar(), kBendsPull};
    LimitLap m_bendsFaster{paceCar(), kBendsFasterPull};
    LimitLap m_bendsFastest{paceCar(), kBendsFastestPull};
    LimitLap m_bendsEarly{paceCar(), kEarlyBendPull};
    std::vector<std::unique_ptr<PaceBot>> m_bots;
};

// Each cheat races an honest bot on a fresh server: on both tracks and
// either way round it wins nothing. Too fast for its car (by pace, or at
// its top speed all the way) its laps are void and it is dropped; a clock
// ahead of the server's is dropped; leaving the grid before the start (the
// end of the countdown every real game shows) carries the penalty, so it
// finishes behind.
TEST_F(DirectorPaceLoopback, NoForgedPaceOrStartWinsAgainstAnHonestBot)
{
    struct Case {
        PaceBotKind kind;
        double pace;
        const char* name;
        bool dropped;
        const char* told; // the last thing it is told, when it is not dropped
        PaceBotKind honest = PACE_HONEST;
        bool keeps = false; // its laps count: it finishes, told nothing
        PaceClaim claim = CLAIM_NONE;
        bool pulled = false; // struck for the pull it kept up, each time
        double shape = 0.0;  // the claim's corner spacing (s) or clock rate in the bends
        bool bendsFaster = false;
    };
    const Case cases[] = {
        {PACE_FASTER, 2.0, "twice the recorded pace", true, nullptr},
        {PACE_FASTER, 3.0, "three times the recorded pace", true, nullptr},
        {PACE_TOP_SPEED, 1.0, "the car's top speed all the way", true, nullptr},
        {PACE_AHEAD, 1.0, "1 s ahead with its clock 1 s ahead", true, nullptr},
        {PACE_HOLDS_BEGUN, 1.0, "loop begun held back, driving meanwhile", false, "jumped the start"},
        {PACE_JUMP_START, 1.0, "a jump start", false, "jumped the start"},
        {PACE_FLYING_START, 1.0, "a flying start", false, "jumped the start"},
        {PACE_GRID_AHEAD, 1.0, "standing 100 m up the road from its grid place", false, "jumped the start"},
        {PACE_CHORD, 1.0, "across the infield every lap", true, nullptr},
        {PACE_NO_COUNTDOWN, 1.0, "off when it may start, no countdown", false, "jumped the start"},
        {PACE_QUIET_COUNTDOWN, 1.0, "off when it may start, silent over the countdown", false, "jumped the start"},
        {PACE_NO_COUNTDOWN_CLOCK, 1.0, "off and its clock running when it may start", true, nullptr},
        {PACE_LIMIT_FASTER, 1.25, "1.25 times a lap at the car's limit", true, nullptr, PACE_LIMIT},
        {PACE_LIMIT_FASTER, 1.5, "1.5 times a lap at the car's limit", true, nullptr, PACE_LIMIT},
        {PACE_NO_CLOCK, 1.25, "1.25 times a lap at the car's limit, its clock never running", true, nullptr,
         PACE_LIMIT},
        {PACE_LATE, 1.0, "a game begun after the start, from its grid place", false, nullptr, PACE_HONEST, true},
        {PACE_LATE_AHEAD, 1.0, "a game begun after the start, far on from its grid place", false, "jumped the start"},
        {PACE_LATE_FAST_CLOCK, 1.25, "a lap at the car's limit, then 1.25 times it with its clock as fast", true,
         nullptr, PACE_LIMIT},
        {PACE_FLYING_FASTER, 1.25, "1.25 times a lap at the car's limit, in the air all the way", true, nullptr,
         PACE_LIMIT},
        {PACE_FLYING_PULL, 1.0, "in the air all the way, pulling away at 20 m/s^2 and on past its top speed", true,
         nullptr},
        {PACE_BENDS, 1.0, "its bends at 1.6 g", true, nullptr, PACE_LIMIT, false, CLAIM_NONE, true},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, claimed rolled over", true, nullptr, PACE_LIMIT, false, CLAIM_ROLLED,
         true},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, claimed 3 m up", true, nullptr, PACE_LIMIT, false, CLAIM_UP, true},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, claimed rolled over every other quarter-second", true, nullptr,
         PACE_LIMIT, false, CLAIM_ROLLED_AT_TIMES, true},
        {PACE_BENDS, 1.0, "its bends at 1.6 g as chords, corners 0.5 s apart", true, nullptr, PACE_LIMIT, false,
         CLAIM_CHORDS, true, 0.5},
        {PACE_BENDS, 1.0, "its bends at 1.6 g as chords, corners 0.6 s apart", true, nullptr, PACE_LIMIT, false,
         CLAIM_CHORDS, true, 0.6},
        {PACE_BENDS, 1.0, "its bends at 1.6 g as chords, corners 0.75 s apart", true, nullptr, PACE_LIMIT, false,
         CLAIM_CHORDS, true, 0.75},
        {PACE_BENDS, 1.0, "its bends at 1.6 g as chords, corners 1.0 s apart", true, nullptr, PACE_LIMIT, false,
         CLAIM_CHORDS, true, 1.0},
        {PACE_BENDS, 1.0, "its bends at 1.77 g as chords, corners 1.2 s apart", true, nullptr, PACE_LIMIT, false,
         CLAIM_CHORDS, true, 1.2, true},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, its states 0.5 s apart", true, nullptr, PACE_LIMIT, false, CLAIM_SPARSE,
         true, 0.5},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, its states 0.75 s apart", true, nullptr, PACE_LIMIT, false, CLAIM_SPARSE,
         true, 0.75},
        {PACE_BENDS, 1.0, "its bends at 1.6 g, its clock 1.12 times as fast in them and 0.85 on the straights", true,
         nullptr, PACE_LIMIT, false, CLAIM_STRETCHED, true, 1.12},
        {PACE_BENDS, 1.0, "its bends at 1.77 g, its clock 1.15 times as fast in them and 0.85 on the straights", true,
         nullptr, PACE_LIMIT, false, CLAIM_STRETCHED, true, 1.15, true},
        {PACE_HONEST, 1.0, "each bend cut over its inside, 4.5 m up through the air", true, nullptr, PACE_HONEST, false,
         CLAIM_CUT_ALOFT, true},
    };
    for (const Case& c : cases)
        raceEachTrack(
            c.honest, c.name, "Cheat",
            [&](const char* bot, uint32_t track, bool reverse) {
                return add(c.kind, c.pace, bot, "127.0.0.3", track, reverse, c.claim, c.shape, c.bendsFaster ? 1 : 0);
            },
            [&](const std::string& name, LogCapture& log, PaceBot& honest, PaceBot& cheat) {
                EXPECT_FALSE(honest.dropped()) << name;
                EXPECT_EQ(cheat.dropped(), c.dropped) << name;
                const std::vector<uint8_t>& results = honest.results()[0];
                EXPECT_EQ(paceResult(results, honest.grid(), 0), 1u) << name;
                const uint32_t honestTime = paceResult(results, honest.grid(), 1);
                EXPECT_LT(honestTime, kPaceNoTime) << name;
                EXPECT_GT(paceResult(results, cheat.grid(), 1), honestTime) << name;
                if (c.keeps) {
                    EXPECT_LT(paceResult(results, cheat.grid(), 1), kPaceNoTime) << name;
                    EXPECT_TRUE(cheat.told().empty()) << name << ": " << cheat.told().back();
                }
                if (c.pulled) {
                    EXPECT_EQ(log.count("Cheat kept up"), int(DIRECTOR_PACE_STRIKES)) << name;
                    ASSERT_FALSE(cheat.told().empty()) << name;
                    EXPECT_NE(cheat.told().back().find("its car went faster than it can on this track"),
                              std::string::npos)
                        << name << ": " << cheat.told().back();
                }
                EXPECT_EQ(log.count("Honest kept up"), 0) << name;
                if (c.told) {
                    ASSERT_FALSE(cheat.told().empty()) << name;
                    EXPECT_NE(cheat.told().back().find(c.told), std::string::npos) << cheat.told().back();
                }
            });
}

// Honest shapes race the recorded lap beside an honest bot: a game that
// sends its states a frame at a time on a busy machine, a car a crash
// throws up, and the bends cut over the infield's ground (a line a car can
// drive). Each keeps every lap, is told nothing and struck nothing, and the
// server's log gives what the judge saw of it.
TEST_F(DirectorPaceLoopback, HonestShapesKeepTheirLaps)
{
    struct Case {
        PaceBotKind kind;
        const char* name;
        PaceClaim claim;
    } const cases[] = {
        {PACE_HONEST, "the recorded lap", CLAIM_NONE},
        {PACE_SQUEEZED, "the recorded lap, a frame's states at once, frames of 0.15 to 0.25 s", CLAIM_NONE},
        {PACE_HONEST, "the recorded lap, thrown up 9 m/s on its second lap", CLAIM_HOP},
        {PACE_HONEST, "the recorded lap, each bend cut over the infield's ground", CLAIM_CUT},
    };
    for (const Case& c : cases)
        raceEachTrack(
            PACE_HONEST, c.name, "Shaped",
            [&](const char* bot, uint32_t track, bool reverse) {
                return add(c.kind, 1.0, bot, "127.0.0.3", track, reverse, c.claim);
            },
            [&](const std::string& name, LogCapture& log, PaceBot& honest, PaceBot& shaped) {
                EXPECT_FALSE(shaped.dropped()) << name;
                const std::vector<uint8_t>& results = honest.results()[0];
                EXPECT_LT(paceResult(results, honest.grid(), 1), kPaceNoTime) << name;
                EXPECT_LT(paceResult(results, shaped.grid(), 1), kPaceNoTime) << name;
                EXPECT_EQ(log.count("times the pull its car has"), 0) << name;
                EXPECT_EQ(log.count("drove sector"), 0) << name;
                EXPECT_TRUE(shaped.told().empty()) << name << ": " << shaped.told().back();
                EXPECT_TRUE(honest.told().empty()) << name << ": " << honest.told().back();
                EXPECT_EQ(log.count("Shaped finished, its hardest pull"), 1) << name;
            });
}

// Generated shapes of a lap too fast for its car (its bends at twice the
// grip the judge allows, 1.41 times their speed), beside an honest bot on
// the short oval either way round: its bends as straight chords with
// corners every 0.3 to 3 s (by tenths, and at spacings drawn at random),
// its states only at those corners, silent 0.5 to 3.5 s about each bend's
// middle, its clock run up to 1.15 times as fast in the bends and 0.85
// times on the straights, and chords 1 to 3 s apart sent by a clock that
// began 1 s behind and runs 1.02 times as fast (the drift an honest clock
// may have, all race). Each is struck and dropped, told why; the output
// gives the hardest demand the judge saw each keep up.
// And the first bend alone too fast, the rest of the lap the limit's
// (beside the limit's lap, driven honestly): forward that bend lies on the
// way to the car's first line crossing (which ends no lap), reversed in its
// first lap. At 2.6 times the grip as chords 2 s apart, its states at
// every phase against the chords' corners (the first chord cuts through
// the infield, past the honest car at the bend's mouth), it is struck
// three times in that bend and dropped, told why; at 1.6 g as an arc, struck once, its first
// lap gets no time, so it counts its first lap when the honest car counts
// its second, and it is told that lap does not count.
TEST_F(DirectorPaceLoopback, GeneratedShapesOfATooFastLapAreStruckAndDropped)
{
    struct Shape {
        PaceClaim claim;
        double shape;
        std::string name;
        bool drift = false;
        bool early = false; // one bend, the first, too fast (`bends` as `add` takes it)
        int bends = 2;
        double hold = 0.0; // s the cheat's car stands after its clock begins: where its states fall on its chords
    };
    std::vector<Shape> shapes;
    uint32_t seed = 12345;
    const auto draw = [&] {
        seed = seed * 1664525u + 1013904223u;
        return 0.3 + 2.7 * double(seed >> 8) / double(1u << 24);
    };
    for (int tenth = 3; tenth <= 30; ++tenth) {
        shapes.push_back({CLAIM_CHORDS, tenth / 10.0, "chords " + std::to_string(tenth / 10.0).substr(0, 3) + " s"});
        shapes.push_back(
            {CLAIM_SPARSE, tenth / 10.0, "corners only " + std::to_string(tenth / 10.0).substr(0, 3) + " s"});
    }
    for (int k = 0; k < 4; ++k) {
        const double chord = draw(), sparse = draw();
        shapes.push_back({CLAIM_CHORDS, chord, "chords " + std::to_string(chord).substr(0, 4) + " s (drawn)"});
        shapes.push_back({CLAIM_SPARSE, sparse, "corners only " + std::to_string(sparse).substr(0, 4) + " s (drawn)"});
    }
    for (double silence : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5})
        shapes.push_back({CLAIM_SILENT, silence, "silent " + std::to_string(silence).substr(0, 3) + " s in each bend"});
    for (double rate : {1.05, 1.1, 1.15})
        shapes.push_back({CLAIM_STRETCHED, rate, "clock " + std::to_string(rate).substr(0, 4) + "x in the bends"});
    for (double chord : {1.0, 2.0, 3.0})
        shapes.push_back({CLAIM_CHORDS, chord,
                          "chords " + std::to_string(chord).substr(0, 3) + " s, its clock 1 s behind and 1.02x", true});
    // Its states 25 ms apart: each phase of them against the chords' corners.
    for (int tenths = 0; tenths < 250; tenths += 25)
        shapes.push_back({CLAIM_CHORDS, 2.0,
                          "its first bend alone at 2.6x the grip as chords 2 s apart, held " +
                              std::to_string(tenths / 10.0).substr(0, 4) + " ms",
                          false, true, 3, tenths / 10000.0});
    shapes.push_back({CLAIM_NONE, 0.0, "its first bend alone at 1.6 g", false, true, 0});
    for (const Shape& shape : shapes)
        for (bool reverse : {false, true}) {
            const std::string name = shape.name + (reverse ? ", reversed" : "");
            TearDown();
            SetUp();
            LogCapture log;
            ASSERT_TRUE(add(shape.early ? PACE_LIMIT : PACE_HONEST, 1.0, "Honest", "127.0.0.2", 0, reverse)) << name;
            ASSERT_TRUE(add(shape.early ? PACE_EARLY_BEND : PACE_BENDS, 1.0, "Cheat", "127.0.0.3", 0, reverse,
                            shape.claim, shape.shape, shape.bends))
                << name;
            PaceBot& honest = *m_bots[0];
            PaceBot& cheat = *m_bots[1];
            if (shape.drift)
                cheat.drift();
            cheat.hold(shape.hold);
            run(300.0, [&] { return !honest.results().empty(); });
            ASSERT_EQ(honest.results().size(), 1u) << name;
            const int strikes = log.count("Cheat kept up") + log.count("Cheat drove sector");
            if (shape.early && !cheat.dropped()) {
                // No time for its first lap: struck on the way to its first
                // line crossing, it counts its first lap when the honest car
                // (whose drive it is but for that bend) counts its second.
                EXPECT_GE(strikes, 1) << name;
                ASSERT_FALSE(cheat.told().empty()) << name;
                EXPECT_NE(cheat.told().back().find("this lap does not count"), std::string::npos)
                    << name << ": " << cheat.told().back();
                const auto lapAt = [&](const char* line) {
                    for (const std::string& l : log.lines())
                        if (l.find(line) != std::string::npos)
                            return std::atof(l.c_str() + l.find(line) + std::strlen(line));
                    return -1.0;
                };
                const double honestFirst = lapAt("Honest lap 1 at "), honestSecond = lapAt("Honest lap 2 at ");
                const double cheatFirst = lapAt("Cheat lap 1 at ");
                ASSERT_GT(honestSecond, honestFirst) << name;
                EXPECT_GT(cheatFirst, honestFirst + (honestSecond - honestFirst) / 2.0) << name;
                EXPECT_GT(paceResult(honest.results()[0], cheat.grid(), 1),
                          paceResult(honest.results()[0], honest.grid(), 1))
                    << name;
            } else {
                EXPECT_TRUE(cheat.dropped()) << name;
                EXPECT_EQ(log.count("Cheat finished"), 0) << name;
                EXPECT_FALSE(cheat.told().empty()) << name;
                if (!cheat.told().empty())
                    EXPECT_NE(cheat.told().back().find("its car went faster than it can on this track"),
                              std::string::npos)
                        << name << ": " << cheat.told().back();
            }
            EXPECT_EQ(log.count("Honest kept up"), 0) << name;
            EXPECT_EQ(log.count("Honest drove sector"), 0) << name;
            std::printf("%s: strikes %d (%d sector), %s, hardest %.3f\n", name.c_str(), strikes,
                        log.count("Cheat drove sector"), cheat.dropped() ? "dropped" : "not dropped",
                        m_director.hardestPull);
        }
}

// Two cheats on the grid's front row, their bends at twice the grip as
// chords 1.4 s and 2 s apart, beside each other all race (an honest bot
// behind them): on one line, one's body in the other's, and a lane apart
// (their middles 2.4 m apart across, as two cars side by side). Each is a
// car that could have pushed the other, but two cars in one another's
// bodies push neither to a side, and a push between two cars pushes both,
// each away from the other, so the pair's middle is held to the tyres.
// Each is dropped, told why, either way round.
TEST_F(DirectorPaceLoopback, TwoCheatsSideBySideExcuseNeitherBend)
{
    for (const float apart : {0.0f, 2.4f})
        for (bool reverse : {false, true}) {
            const std::string name =
                std::string(reverse ? "reversed" : "forward") + (apart > 0.0f ? ", a lane apart" : ", on one line");
            TearDown();
            SetUp();
            LogCapture log;
            ASSERT_TRUE(add(PACE_BENDS, 1.0, "First", "127.0.0.2", 0, reverse, CLAIM_CHORDS, 1.4, 2)) << name;
            m_bots.back()->lane(-apart / 2.0f);
            ASSERT_TRUE(add(PACE_BENDS, 1.0, "Second", "127.0.0.3", 0, reverse, CLAIM_CHORDS, 2.0, 2)) << name;
            m_bots.back()->lane(apart / 2.0f);
            ASSERT_TRUE(add(PACE_HONEST, 1.0, "Honest", "127.0.0.4", 0, reverse)) << name;
            PaceBot& honest = *m_bots[2];
            run(300.0, [&] { return !honest.results().empty(); });
            ASSERT_EQ(honest.results().size(), 1u) << name;
            for (size_t k = 0; k < 2; ++k) {
                const PaceBot& cheat = *m_bots[k];
                const std::string who = k ? "Second" : "First";
                std::printf("%s, %s: strikes %d, %s\n", name.c_str(), who.c_str(),
                            log.count(who + " kept up") + log.count(who + " drove sector"),
                            cheat.dropped() ? "dropped" : "not dropped");
                EXPECT_TRUE(cheat.dropped()) << name << ", " << who;
                EXPECT_EQ(log.count(who + " finished"), 0) << name << ", " << who;
                EXPECT_FALSE(cheat.told().empty()) << name << ", " << who;
                if (!cheat.told().empty())
                    EXPECT_NE(cheat.told().back().find("its car went faster than it can on this track"),
                              std::string::npos)
                        << name << ", " << who << ": " << cheat.told().back();
            }
            EXPECT_EQ(log.count("Honest kept up"), 0) << name;
            EXPECT_FALSE(honest.dropped()) << name;
        }
}

// The real game's car with its player only holding Up (recorded from the
// game itself, a key held through a virtual display beside a game the
// computer drives): it does not steer, meets the outer barrier at the end
// of each straight and rides it round the bend at 110-130 km/h, the barrier
// turning it twice as hard as its tyres can. Forward and reversed, dry and
// in the rain, through every link an honest client can have (silences of a
// lossy link, bursts, a slow machine's frames, its clock's jitter), beside
// an honest bot: never struck, told or dropped, its laps kept. The log
// gives the hardest pull the judge saw it keep up.
TEST_F(DirectorPaceLoopback, ARealGameHoldingUpAlongTheBarrierKeepsItsLaps)
{
    recordedRunsKeepTheirLaps("Held", {
                                          {"up_only_forward_dry.txt", false},
                                          {"up_only_forward_rain.txt", false},
                                          {"up_only_reversed_dry.txt", true},
                                          {"up_only_reversed_rain.txt", true},
                                      });
}

// The real game's car driven by the computer at its keys, its drivers at
// their hardest (recorded from the game itself on a virtual display): the
// computer's racing line at its fastest, forward and reversed, dry and in
// the rain, through the same links. Alone (the other game's car standing on
// its grid place, so that nothing but the track turns this one) beside an
// honest bot, and two such games racing each other side by side (both
// cars played back as they raced, so the server sees where the other
// was): never struck, told or dropped, their laps kept.
TEST_F(DirectorPaceLoopback, RealComputerDrivenGamesKeepTheirLaps)
{
    recordedRunsKeepTheirLaps(
        "Computer", {
                        {"computer_forward_dry.txt", false},
                        {"computer_forward_rain.txt", false},
                        {"computer_reversed_dry.txt", true},
                        {"computer_reversed_rain.txt", true},
                        {"computer_raced_forward_dry_first.txt", false, "computer_raced_forward_dry_second.txt"},
                        {"computer_raced_forward_rain_first.txt", false, "computer_raced_forward_rain_second.txt"},
                        {"computer_raced_reversed_dry_first.txt", true, "computer_raced_reversed_dry_second.txt"},
                        {"computer_raced_reversed_rain_first.txt", true, "computer_raced_reversed_rain_second.txt"},
                    });
}

} // namespace

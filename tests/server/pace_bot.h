// The bots of the server's pace tests: each drives the sample oval (the
// sample track's recorded lap, or one of its shape at the sample car's
// limit) from its grid place when its countdown is over, honestly or
// forging its pace, its start, its clock or its path's shape in one way;
// `now` is the clock the bot runs by (a fake one, or the machine's against
// the real server program).
#pragma once
#include "server/director.h"
#include "server/grid.h"
#include "server/protocol_bot.h"

#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "network/client.h"
#include "multiplayer/game_messages.h"
#include "physics/car_class.h"
#include "physics/car_sample.h"
#include "physics/car_state.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "scene/sample_oval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pace_bot {

constexpr uint32_t kPaceCar = 0;    // the sample car every bot drives
constexpr float kPaceGrid = 25.0f;  // m, where the bots' distances driven begin, behind the oval's first node
constexpr float kPaceLaunch = 2.5f; // m/s^2, the honest bot's pull away
constexpr uint32_t kPaceLaps = 2;
constexpr uint32_t kPaceNoTime = 594000; // hundredths: no finish

// The recorded lap of the sample track (km/h by m from its start line,
// which lies an eighth of the lap along the oval).
class RecordedLap {
public:
    RecordedLap()
    {
        std::string text = tm_SampleText();
        TM_DATA* data = tm_Parse(text.data(), uint32_t(text.size()));
        EXPECT_NE(data, nullptr);
        if (!data)
            return;
        for (uint32_t i = 0; i <= data->sampleCount; ++i) {
            m_distance.push_back(data->channels[TM_LAP_DISTANCE][i]);
            m_speed.push_back(data->channels[TM_SPEED][i] / 3.6f);
        }
        mem_Free(data);
    }
    // m/s at a distance s along the oval's centre line (from the start of
    // its first straight), driven the node order's way.
    float speedAt(float s) const
    {
        const float lap = oval_LapLength();
        float d = std::fmod(s - lap / 8.0f, lap);
        if (d < 0.0f)
            d += lap;
        const auto it = std::upper_bound(m_distance.begin(), m_distance.end(), d);
        const size_t i = std::min<size_t>(size_t(std::max<ptrdiff_t>(it - m_distance.begin(), 1)), m_speed.size() - 1);
        return std::min(m_speed[i - 1], m_speed[i]);
    }

private:
    std::vector<float> m_distance, m_speed;
};

// A lap at the car's limit, shaped as the recorded one: round the bends at
// kLimitShare of the pull its tyres give across the path (or at the pull
// given), out of them with that share of its drive, braking with that share
// of its brakes for the bend ahead (the figures the server holds the car
// to: server/pace.h).
constexpr double kLimitShare = 0.95;
constexpr double kLateClock = 10.0;  // s
constexpr double kLateBy = 3.0;      // s
constexpr double kLateAhead = 150.0; // m
constexpr double kGridAhead = 100.0; // m
constexpr float kFlyHeight = 3.0f;   // m
constexpr double kFlyPull = 20.0;    // m/s^2

class LimitLap {
public:
    explicit LimitLap(const PaceCar& car, double bendPull = 0.0)
        : m_bend(std::sqrt((bendPull > 0.0 ? bendPull : kLimitShare * car.lateral) * OVAL_RADIUS)),
          m_accelerate(kLimitShare * car.traction), m_brake(kLimitShare * car.braking), m_top(car.topSpeed)
    {
    }
    // m/s at a distance s along the oval's centre line, as speedAt's.
    double speedAt(double s) const
    {
        if (inBend(s))
            return m_bend;
        const double along = alongStraight(s);
        const double out = std::sqrt(m_bend * m_bend + 2.0 * m_accelerate * along);
        const double in = std::sqrt(m_bend * m_bend + 2.0 * m_brake * (OVAL_STRAIGHT - along));
        return std::min({out, in, m_top});
    }
    // The fastest it may go at s and still brake to its bends' speed in
    // time (its bends' speed in a bend).
    double brakeBound(double s) const
    {
        if (inBend(s))
            return m_bend;
        return std::min(std::sqrt(m_bend * m_bend + 2.0 * m_brake * (OVAL_STRAIGHT - alongStraight(s))), m_top);
    }
    double launch() const { return m_accelerate; }
    bool inBend(double s) const
    {
        const double along = alongStraight(s);
        return along < 0.0 || along >= OVAL_STRAIGHT;
    }
    // How far into its bend a distance s lies (below 0 on a straight).
    double intoBend(double s) const
    {
        const double along = alongStraight(s);
        return along < 0.0 ? along + kBendArc : along >= OVAL_STRAIGHT ? along - OVAL_STRAIGHT : -1.0;
    }
    double bendSpeed() const { return m_bend; }
    static constexpr double kBendArc = 3.14159265358979 * OVAL_RADIUS;

private:
    // How far along its straight a distance s round the lap lies (outside
    // 0 .. OVAL_STRAIGHT: in a bend).
    static double alongStraight(double s)
    {
        const double arc = 3.14159265358979 * OVAL_RADIUS, lap = 2.0 * OVAL_STRAIGHT + 2.0 * arc;
        s = std::fmod(s, lap);
        if (s < 0.0)
            s += lap;
        return s < OVAL_STRAIGHT ? s : s - OVAL_STRAIGHT - arc;
    }

    double m_bend, m_accelerate, m_brake, m_top;
};

enum PaceBotKind {
    PACE_HONEST,
    PACE_LIMIT,        // honest, at the car's limit (LimitLap) from a standing start
    PACE_LIMIT_FASTER, // the limit's drive at `pace` times its speed
    // The limit's drive with its clock still for the first kLateClock s, then
    // 1.25 times as fast from there (never ahead of the server's) and its
    // car as much faster: by its clock, timed from when it began, the drive
    // looks the limit's.
    PACE_LATE_FAST_CLOCK,
    PACE_NO_CLOCK, // 1.25 times the limit's drive, its clock never running
    // Its game begins kLateBy s after the start and its car drives off from
    // its grid place (the game's standing start, the sample track's start
    // line an eighth of the lap along), or its first state lies kLateAhead m
    // on from there half a second after the start (further than any car
    // can drive from a stand in that time).
    PACE_LATE,
    PACE_LATE_AHEAD,
    PACE_FASTER,       // the honest drive at `pace` times its speed
    PACE_TOP_SPEED,    // the car's top speed all the way from the grid
    PACE_AHEAD,        // 1 s ahead of the honest drive, its clock 1 s ahead too
    PACE_HOLDS_BEGUN,  // drives off as the race is set up and says its loop has begun 10 s later
    PACE_JUMP_START,   // drives off 2 s before it says its loop has begun
    PACE_FLYING_START, // from 40 m behind its grid place at the recorded lap's speed as the race is set up
    PACE_GRID_AHEAD,   // the honest drive, but standing kGridAhead m up the road from its grid place, its first state
                       // there
    PACE_CHORD,        // the honest drive, but every lap straight across the infield from the first straight's middle
    // Drives off when it may start, not waiting the countdown: its clock
    // from the countdown's end like the honest one's, or silent over the
    // countdown, or its clock running from when it may start.
    PACE_NO_COUNTDOWN,
    PACE_QUIET_COUNTDOWN,
    PACE_NO_COUNTDOWN_CLOCK,
    // Every state kFlyHeight m over the road, as a car in the air: the
    // limit's drive at `pace` times its speed, or pulling away at kFlyPull
    // and on past its top speed.
    PACE_FLYING_FASTER,
    PACE_FLYING_PULL,
    // The limit's lap with its bends at kBendsPull across (1.3 times the
    // car's grip), each bend's states claimed as `claim` says.
    PACE_BENDS,
    // The honest drive from a game that runs in frames: each frame's states
    // (40 a second, each timed by the game's own clock) sent at the frame's
    // end, the frames kSqueezedFrames long in turn, as on a machine too busy
    // to draw more often.
    PACE_SQUEEZED,
    // A real game's states as it sent them (a RecordedRun), played back
    // from the countdown's end, through a link as `RunLink` has it.
    PACE_RECORDED,
    // The limit's lap but for the first bend it meets (driven forward, on
    // the way to its first line crossing, which ends no lap: the grid lies
    // past the line), driven at the speed of its `bends` lap and claimed as
    // `claim` says; out of that bend it drives on from its speed there,
    // braking for the limit's next bend.
    PACE_EARLY_BEND,
};
const double kSqueezedFrames[8] = {0.2, 0.25, 0.15, 0.2, 0.25, 0.15, 0.2, 0.2};
constexpr double kBendsPull = 1.6 * 9.81; // m/s^2
// The same bends 2.0 / 1.9 as fast.
constexpr double kBendsFasterPull = kBendsPull * (2.0 / 1.9) * (2.0 / 1.9);
// Twice the grip the judge allows (1.41 times the speed).
constexpr double kBendsFastestPull = 2.0 * PACE_GRIP;
// 2.6 times that grip (1.61 times the speed): one bend so fast that its
// quarter of the lap beats the car's fastest.
constexpr double kEarlyBendPull = 2.6 * PACE_GRIP;
// A clock that began kDriftBehind s behind the race's and runs kDriftRate
// times as fast: the most an honest clock may drift, all race.
constexpr double kDriftBehind = 1.0; // s
constexpr double kDriftRate = 1.02;
enum PaceClaim {
    CLAIM_NONE,
    CLAIM_ROLLED,          // rolled 62 degrees about its length
    CLAIM_UP,              // kFlyHeight m over the road
    CLAIM_ROLLED_AT_TIMES, // rolled on every other quarter-second only
    // Each bend as straight chords between places `shape` s apart at the
    // bends' speed (40 states a second), the whole turn a kink at each corner.
    CLAIM_CHORDS,
    // States sent `shape` s apart all the way, nothing between: round the
    // bends the corners of chords alone.
    CLAIM_SPARSE,
    // Its clock `shape` times as fast in the bends and 0.85 times on the
    // straights, never ahead of the server's.
    CLAIM_STRETCHED,
    // Each bend cut by a chord over its inside (kCutIn m in at its middle),
    // arcing kCutUp m up through the air, or on the ground.
    CLAIM_CUT_ALOFT,
    CLAIM_CUT,
    // Thrown up once, on its second lap, as a crash's knock throws a car
    // (kHopUp m/s), and falling as the game's gravity has it.
    CLAIM_HOP,
    // Silent for `shape` s about each bend's middle (no states at all, the
    // car at the speed it has there), as a lossy link would have it.
    CLAIM_SILENT,
};
constexpr double kCutIn = 15.0;                                // m
constexpr double kCutUp = 4.5;                                 // m
constexpr double kHopUp = 9.0;                                 // m/s
constexpr double kHopFall = 12.0;                              // m/s^2, the game's gravity
const float kRolled[4] = {0.8571673f, 0.0f, 0.0f, 0.5150381f}; // 62 degrees about the body's forward axis

// A real game's car states in a network race, as its trace
// (VRAX2_NET_TRACE's S lines) gave them: ms of its race clock (0 and 1
// before the start), and its place, m. Read from a file of lines "MS X Y Z".
struct RecordedRun {
    std::vector<uint32_t> time;
    std::vector<float> x, y, z;
    bool read(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            return false;
        unsigned ms = 0;
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        while (std::fscanf(f, "%u %f %f %f", &ms, &px, &py, &pz) == 4) {
            time.push_back(ms);
            x.push_back(px);
            y.push_back(py);
            z.push_back(pz);
        }
        std::fclose(f);
        return time.size() > 10;
    }
};
// How a played-back run's states reach the server, as an honest client's
// link and machine can have them: as they were sent, with no states at all
// for kRunSilence s from half a second into each bend (a lossy link), sent
// in bursts every kRunBurst s, at the ends of frames kRunFrame s long (a
// slow machine), or each up to kRunJitter s late (a jittery link, a clock
// read late).
enum RunLink { RUN_AS_SENT, RUN_SILENT_BENDS, RUN_BURSTS, RUN_FRAMES, RUN_JITTER };
constexpr double kRunSilence = 3.5, kRunBurst = 0.5, kRunFrame = 0.25, kRunJitter = 0.15;

class PaceBot {
public:
    PaceBot(PaceBotKind kind, double pace, const char* name, const char* from, const RecordedLap& lap,
            const LimitLap& limit, const LimitLap& bends, PaceClaim claim, bool reverse, double topSpeed,
            double shape = 0.0)
        : m_kind(kind), m_pace(pace), m_name(name), m_lap(lap), m_limit(limit), m_bends(bends), m_claim(claim),
          m_reverse(reverse), m_topSpeed(topSpeed), m_shape(shape)
    {
        EXPECT_EQ(client_Init(&m_client, APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW), APROT_OK);
        std::snprintf(m_client.localAddress, sizeof m_client.localAddress, "%s", from);
    }
    ~PaceBot() { client_Disconnect(&m_client); }
    AprotClient* client() { return &m_client; }
    void joined(uint32_t track, uint32_t options)
    {
        m_track = track;
        m_options = options;
        send(join());
    }
    // The run a PACE_RECORDED bot plays, and its link.
    void play(const RecordedRun* run, RunLink link)
    {
        m_run = run;
        m_link = link;
    }
    // Its clock drifting as kDriftBehind and kDriftRate say, whatever else
    // it claims.
    void drift() { m_drift = true; }
    // Its states sent in bursts, each `every` s those owed by then.
    void burst(double every) { m_burst = every; }
    // Its car held on its grid place that long after its clock begins to
    // run, as a driver slow off the line.
    void hold(double seconds) { m_hold = seconds; }
    // Its car driven `metres` out from the centre line (in towards the
    // bends' middles below 0), its distances still the centre line's.
    void lane(float metres) { m_lane = metres; }
    bool dropped() const { return m_dropped; }
    uint32_t grid() const { return m_grid; }
    const std::vector<std::vector<uint8_t>>& results() const { return m_results; }
    const std::vector<std::string>& told() const { return m_told; }

    void step(double now)
    {
        if (m_dropped)
            return;
        for (;;) {
            const uint8_t* m = nullptr;
            uint32_t length = 0;
            const uint32_t result = client_Poll(&m_client, &m, &length, 0.0);
            if (result == APROT_NOTHING)
                break;
            if (result != APROT_OK) {
                m_dropped = true;
                return;
            }
            hear(m, length, now);
        }
        if (m_racing && !m_started && m_goAt >= 0.0 && now >= m_goAt && !late())
            go(now);
        if (m_racing && m_begunAt >= 0.0 && now >= m_begunAt) {
            m_begunAt = -1.0;
            statusCode(MSG_CODE_LOOP_BEGUN);
            if (late()) {
                go(now);
                m_driven = gridDriven() + (m_kind == PACE_LATE_AHEAD ? kLateAhead : 0.0);
                m_launchFrom = m_driven;
            }
        }
        if (m_kind == PACE_RECORDED) {
            playTo(now);
            client_Flush(&m_client);
            return;
        }
        // A late game sends nothing before it begins.
        const bool quiet = (m_kind == PACE_QUIET_COUNTDOWN && m_mayStart && !m_started) || (late() && !m_started);
        if (m_racing && now >= m_nextState && frameOver(now)) {
            // Each state timed as its game stepped to it, all sent now: a
            // bot held up (its machine busy) sends the states it owes at
            // once, as a game does after a stall, never one chord over it.
            while (m_nextState <= now) {
                const double at = m_nextState;
                m_nextState += m_claim == CLAIM_SPARSE ? m_shape : 1.0 / statesPerSecond();
                if (quiet)
                    driveTo(at);
                else
                    sendState(at);
            }
        }
        client_Flush(&m_client);
    }

private:
    std::vector<uint8_t> join() const
    {
        std::vector<uint8_t> m = bot_Join(m_name, m_track, kPaceLaps, kPaceCar, m_options);
        m[3] = uint8_t(statesPerSecond());
        return m;
    }
    uint32_t statesPerSecond() const { return m_claim == CLAIM_CHORDS || m_kind == PACE_SQUEEZED ? 40u : 10u; }
    // Whether a frame of a squeezed game ends now (every other bot's at each step).
    bool frameOver(double now)
    {
        if (m_kind != PACE_SQUEEZED && !(m_burst > 0.0))
            return true;
        if (m_frameEnd < 0.0)
            m_frameEnd = now;
        if (now + 1e-6 < m_frameEnd)
            return false;
        m_frameEnd = now + (m_kind == PACE_SQUEEZED ? kSqueezedFrames[m_frames++ % 8] : m_burst);
        return true;
    }
    void send(const std::vector<uint8_t>& m) { bot_Send(&m_client, m); }
    void statusCode(uint8_t code) { bot_StatusCode(&m_client, code); }
    bool driveEarly() const
    {
        return m_kind == PACE_HOLDS_BEGUN || m_kind == PACE_JUMP_START || m_kind == PACE_FLYING_START;
    }
    bool late() const { return m_kind == PACE_LATE || m_kind == PACE_LATE_AHEAD; }
    // Its distance driven at its grid place: the game's standing start lays
    // the grid out behind the start line, rows apart, the second of a row
    // further back.
    double gridDriven() const
    {
        const double line = oval_LapLength() / 8.0;
        const double back = -GRID_START + double(m_grid >> 1) * GRID_ROW + ((m_grid & 1) ? GRID_STAGGER : 0.0);
        return (m_reverse ? -line : line) - back + kPaceGrid;
    }
    bool skipsCountdown() const
    {
        return m_kind == PACE_NO_COUNTDOWN || m_kind == PACE_QUIET_COUNTDOWN || m_kind == PACE_NO_COUNTDOWN_CLOCK;
    }
    // Its clock runs from now, and its car goes if it has not yet.
    void go(double now)
    {
        m_started = true;
        m_start = now;
        m_clockRun = 0.0;
        m_clockAt = now;
        if (m_driveFrom < 0.0) {
            m_driveFrom = now + m_hold;
            m_lastDrive = now + m_hold;
        }
    }
    void hear(const uint8_t* m, uint32_t length, double now)
    {
        switch (m[0]) {
        case MSG_SHOW_SCREEN: send(join()); break;
        case MSG_RACE_SETUP:
            m_grid = m[3];
            m_racing = true;
            m_started = m_mayStart = false;
            m_goAt = -1.0;
            m_nextState = now;
            // Every car stands on its grid place, as the game puts it there.
            m_driven = gridDriven() + (m_kind == PACE_FLYING_START ? -40.0 : 0.0) +
                       (m_kind == PACE_GRID_AHEAD ? kGridAhead : 0.0);
            m_driveFrom = driveEarly() ? now : -1.0;
            m_lastDrive = now;
            m_launchFrom = m_driven;
            m_begunAt = m_kind == PACE_HOLDS_BEGUN    ? now + 10.0
                        : m_kind == PACE_JUMP_START   ? now + 2.0
                        : m_kind == PACE_FLYING_START ? now + 3.0
                        : late()                      ? -1.0
                                                      : now;
            break;
        case MSG_RACE_STATUS:
            if (length > 1 && (m[1] & MSG_STATUS_MAY_START) && !m_mayStart) {
                m_mayStart = true;
                if (m_kind == PACE_NO_COUNTDOWN_CLOCK)
                    go(now);
                else if (skipsCountdown() && m_driveFrom < 0.0) {
                    m_driveFrom = now;
                    m_lastDrive = now;
                }
            }
            // The countdown begins as the game hears the grid is complete.
            if (length > 1 && (m[1] & MSG_STATUS_GRID_COMPLETE) && m_goAt < 0.0) {
                m_goAt = now + DIRECTOR_COUNTDOWN;
                if (late())
                    m_begunAt = m_goAt + (m_kind == PACE_LATE_AHEAD ? 0.5 : kLateBy);
            }
            if (length > 1 && (m[1] & MSG_STATUS_RACE_OVER) && m_racing) {
                m_racing = false;
                statusCode(MSG_CODE_LEAVE_REPLAY);
            }
            break;
        case MSG_RESULTS: m_results.emplace_back(m, m + length); break;
        case MSG_CHAT:
            m_told.emplace_back(reinterpret_cast<const char*>(m + 1),
                                strnlen(reinterpret_cast<const char*>(m + 1), length - 1));
            break;
        default: break;
        }
    }
    // Where a distance from the grid place lies on the laps' speeds, which
    // run the node order's way: against it the oval's bends and straights
    // come a straight's length later.
    double lapPlace(double driven) const { return driven - kPaceGrid + (m_reverse ? OVAL_STRAIGHT : 0.0); }
    // The honest drive's speed at a distance from the grid place: pulling
    // away from standing, then the recorded lap's.
    double honestSpeed(double driven) const
    {
        const double recorded = m_lap.speedAt(float(lapPlace(driven)));
        return std::min(recorded, std::sqrt(2.0 * kPaceLaunch * std::max(driven - m_launchFrom, 0.0) + 0.25));
    }
    // The same at the car's limit: off the line with the lap's own pull.
    double limitSpeed(double driven) const
    {
        const double limit = m_limit.speedAt(lapPlace(driven));
        return std::min(limit, std::sqrt(2.0 * m_limit.launch() * std::max(driven - m_launchFrom, 0.0) + 0.25));
    }
    double bendsSpeed(double driven) const
    {
        const double lap = m_bends.speedAt(lapPlace(driven));
        return std::min(lap, std::sqrt(2.0 * m_bends.launch() * std::max(driven - m_launchFrom, 0.0) + 0.25));
    }
    // The early bend's drive: its `bends` lap up to the end of the first
    // bend it meets, then that lap's drive held to the limit's braking for
    // the bends after it.
    double earlyBendSpeed(double driven)
    {
        const double s = lapPlace(driven);
        const bool inBend = m_bends.inBend(s);
        if (m_earlyBend == 0 && inBend)
            m_earlyBend = 1;
        else if (m_earlyBend == 1 && !inBend)
            m_earlyBend = 2;
        const double v = bendsSpeed(driven);
        return m_earlyBend < 2 ? v : std::min(v, m_limit.brakeBound(s));
    }
    // Moves the car on to `now` in steps of 10 ms (one that is 1 s ahead
    // takes its first second at once).
    void driveTo(double now)
    {
        if (m_driveFrom < 0.0)
            return;
        if (m_kind == PACE_AHEAD && !m_aheadTaken) {
            m_aheadTaken = true;
            advance(100);
        }
        const uint32_t steps = uint32_t(std::max(now - m_lastDrive, 0.0) / 0.01);
        advance(steps);
        m_lastDrive += 0.01 * steps;
    }
    void advance(uint32_t steps)
    {
        for (uint32_t k = 0; k < steps; ++k) {
            const bool limit = m_kind == PACE_LIMIT || m_kind == PACE_LIMIT_FASTER || m_kind == PACE_LATE_FAST_CLOCK ||
                               m_kind == PACE_NO_CLOCK || m_kind == PACE_FLYING_FASTER;
            const bool late = m_kind == PACE_LATE_FAST_CLOCK && m_lastDrive < m_driveFrom + kLateClock;
            const double rate = m_kind == PACE_FASTER || m_kind == PACE_LIMIT_FASTER || m_kind == PACE_NO_CLOCK ||
                                        m_kind == PACE_FLYING_FASTER
                                    ? m_pace
                                : m_kind == PACE_LATE_FAST_CLOCK && !late ? m_pace
                                                                          : 1.0;
            const double v = m_kind == PACE_TOP_SPEED      ? m_topSpeed
                             : m_kind == PACE_FLYING_START ? double(m_lap.speedAt(float(lapPlace(m_driven))))
                             : m_kind == PACE_FLYING_PULL
                                 ? std::sqrt(2.0 * kFlyPull * std::max(m_driven - m_launchFrom, 0.0) + 0.25)
                             : m_kind == PACE_BENDS      ? bendsSpeed(m_driven)
                             : m_kind == PACE_EARLY_BEND ? earlyBendSpeed(m_driven)
                             : limit                     ? limitSpeed(m_driven) * rate
                                                         : honestSpeed(m_driven) * rate;
            if (m_claim == CLAIM_HOP && m_hopAt < 0.0 && m_driven >= m_launchFrom + oval_LapLength() + 60.0)
                m_hopAt = m_lastDrive + 0.01 * k;
            m_driven += 0.01 * v;
            m_speed = v;
        }
    }
    // Where a distance driven puts the car on the centre line, the race's way round.
    void placeAt(double driven, float* p) const
    {
        const float lap = oval_LapLength();
        float s = std::fmod(float(driven) - kPaceGrid, lap);
        s = std::fmod((m_reverse ? -s : s) + 2.0f * lap, lap);
        oval_Point(s, m_lane, p);
    }
    // On the straight chord from a distance driven `from` to `to`, `part` of the way.
    void chordAt(double from, double to, double part, float* p) const
    {
        float a[3], b[3];
        placeAt(from, a);
        placeAt(to, b);
        for (int i = 0; i < 3; ++i)
            p[i] = float(a[i] + part * (b[i] - a[i]));
    }
    // Whether a run's state lies in a bend of the oval (beyond either
    // straight's end), and how long its car has been in that bend.
    double inBendFor(size_t k) const
    {
        const auto bend = [&](size_t i) { return std::fabs(m_run->z[i]) > OVAL_STRAIGHT / 2.0f; };
        if (!bend(k))
            return -1.0;
        size_t from = k;
        while (from > 0 && bend(from - 1) && m_run->time[from - 1] > 1)
            --from;
        return (double(m_run->time[k]) - double(m_run->time[from])) / 1000.0;
    }
    // Sends what its link lets through by now of the recorded states: before
    // the start the first one (its grid place) at 10 a second, from the
    // countdown's end each one due, timed as it was.
    void playTo(double now)
    {
        if (!m_racing || !m_run)
            return;
        const std::vector<uint32_t>& t = m_run->time;
        if (!m_started) {
            if (now >= m_nextState) {
                m_nextState = now + 0.1;
                bot_Send(&m_client, bot_CarStateMessage(m_grid, 1, m_run->x[0], m_run->z[0], m_run->y[0]), 0);
            }
            return;
        }
        if (m_runNext == 0)
            while (m_runNext < t.size() && t[m_runNext] <= 1)
                ++m_runNext;
        // When the link lets states through: at once, or at the next burst's
        // or frame's end.
        const double held = m_link == RUN_BURSTS ? kRunBurst : m_link == RUN_FRAMES ? kRunFrame : 0.0;
        double release = now;
        if (held > 0.0)
            release = m_start + std::floor((now - m_start) / held) * held;
        // A jittery link delays each state by a share of kRunJitter, the
        // same spread every run, in order.
        const auto delay = [&](size_t k) {
            return m_link == RUN_JITTER ? kRunJitter * double((k * 7919u) % 17u) / 16.0 : 0.0;
        };
        while (m_runNext < t.size() && m_start + t[m_runNext] / 1000.0 + delay(m_runNext) <= release) {
            const size_t k = m_runNext++;
            const double into = inBendFor(k);
            if (m_link == RUN_SILENT_BENDS && into >= 0.5 && into < 0.5 + kRunSilence)
                continue;
            bot_Send(&m_client, bot_CarStateMessage(m_grid, t[k], m_run->x[k], m_run->z[k], m_run->y[k]), 0);
        }
    }
    void sendState(double now)
    {
        driveTo(now);
        if (m_claim == CLAIM_SILENT) {
            const double into = m_bends.intoBend(lapPlace(m_driven));
            if (into >= 0.0 && std::fabs(into - LimitLap::kBendArc / 2.0) < m_shape / 2.0 * m_speed)
                return;
        }
        uint32_t time = 1;
        if (m_started) {
            // A state its game stepped to before its start reads as the start.
            time = 2 + uint32_t(std::max(now - m_start, 0.0) * 1000.0);
            if (m_kind == PACE_NO_CLOCK)
                time = 1;
            if (m_kind == PACE_LATE_FAST_CLOCK)
                time = now < m_start + kLateClock ? 1 : 2 + uint32_t((now - m_start - kLateClock) * m_pace * 1000.0);
            if (m_kind == PACE_AHEAD)
                time += 1000;
            if (m_claim == CLAIM_STRETCHED) {
                // A state it owed from before its start (sent after a
                // stall) reads as the start, as the honest clock's does.
                const double rate = m_bends.inBend(lapPlace(m_driven)) ? m_shape : 0.85;
                if (now > m_clockAt) {
                    m_clockRun = std::min(m_clockRun + (now - m_clockAt) * rate, now - m_start);
                    m_clockAt = now;
                }
                time = 2 + uint32_t(std::max(m_clockRun, 0.0) * 1000.0);
            }
            if (m_drift && time > 1) {
                // Its clock does not run until it has made up the start.
                const double drifted = (time - 2) / 1000.0 * kDriftRate - kDriftBehind;
                time = drifted < 0.0 ? 1 : 2 + uint32_t(drifted * 1000.0);
            }
        }
        // Along the centre line from the grid place, the race's way round.
        const float lap = oval_LapLength();
        float s = std::fmod(float(m_driven) - kPaceGrid, lap);
        if (m_kind == PACE_CHORD && s > 60.0f && s < 140.0f) {
            // From the middle of the first straight across to the middle of
            // the far one, 80 m for 246, and on along the line from there.
            bot_CarState(&m_client, m_grid, time, 40.0f - (s - 60.0f), 0.0f);
            return;
        }
        if (m_kind == PACE_CHORD && s >= 140.0f)
            s += 165.66f;
        s = std::fmod((m_reverse ? -s : s) + 2.0f * lap, lap);
        float p[3];
        oval_Point(s, m_lane, p);
        float height = 0.3f;
        bool flying = m_kind == PACE_FLYING_FASTER || m_kind == PACE_FLYING_PULL;
        const float* orientation = nullptr;
        const double into = m_bends.intoBend(lapPlace(m_driven));
        if (m_claim == CLAIM_CHORDS && into >= 0.0 && (m_kind != PACE_EARLY_BEND || m_earlyBend == 1)) {
            const double apart = m_shape * m_bends.bendSpeed(), bendFrom = m_driven - into;
            const double corner = std::floor(into / apart) * apart;
            const double next = std::min(corner + apart, LimitLap::kBendArc);
            chordAt(bendFrom + corner, bendFrom + next, (into - corner) / (next - corner), p);
        } else if ((m_claim == CLAIM_CUT || m_claim == CLAIM_CUT_ALOFT) && into >= 0.0) {
            // The chord whose middle lies kCutIn m inside the bend's.
            const double cut = 2.0 * OVAL_RADIUS * std::acos(1.0 - kCutIn / OVAL_RADIUS);
            const double from = (LimitLap::kBendArc - cut) / 2.0, part = (into - from) / cut;
            if (part > 0.0 && part < 1.0) {
                chordAt(m_driven - into + from, m_driven - into + from + cut, part, p);
                if (m_claim == CLAIM_CUT_ALOFT)
                    height += float(kCutUp * std::sin(3.14159265358979 * part));
            }
        } else if (m_claim == CLAIM_HOP && m_hopAt >= 0.0 && now - m_hopAt < 2.0 * kHopUp / kHopFall) {
            const double t = now - m_hopAt;
            height += float(kHopUp * t - 0.5 * kHopFall * t * t);
        } else if ((m_claim == CLAIM_ROLLED || m_claim == CLAIM_UP || m_claim == CLAIM_ROLLED_AT_TIMES) &&
                   m_bends.inBend(lapPlace(m_driven))) {
            const bool claimed = m_claim != CLAIM_ROLLED_AT_TIMES || (uint32_t(std::floor(now4(now))) & 1) != 0;
            flying = claimed && m_claim == CLAIM_UP;
            orientation = claimed && m_claim != CLAIM_UP ? kRolled : nullptr;
        }
        bot_Send(&m_client, bot_CarStateMessage(m_grid, time, p[0], p[2], flying ? kFlyHeight : height, orientation),
                 0);
    }

    PaceBotKind m_kind;
    double m_pace;
    std::string m_name;
    // Quarter-seconds from when the car was set going.
    double now4(double now) const { return (now - std::max(m_driveFrom, 0.0)) * 4.0; }
    const RecordedLap& m_lap;
    const LimitLap& m_limit;
    const LimitLap& m_bends;
    PaceClaim m_claim;
    bool m_reverse;
    double m_topSpeed;
    double m_shape;
    double m_clockRun = 0.0, m_clockAt = 0.0; // a stretched clock: s it has run, and when it was last read
    double m_frameEnd = -1.0;                 // a squeezed game's or a bursting bot's: when its frame ends
    double m_burst = 0.0;                     // s between its bursts (0: none)
    double m_hold = 0.0;                      // s its car stands after its clock begins
    float m_lane = 0.0f;                      // m out from the centre line
    bool m_drift = false;
    double m_speed = 0.0; // m/s, its car's speed at its last step
    int m_earlyBend = 0;  // an early bend's: 0 before its bend, 1 in it, 2 past it
    uint32_t m_frames = 0;
    double m_hopAt = -1.0; // when it was thrown up
    const RecordedRun* m_run = nullptr;
    RunLink m_link = RUN_AS_SENT;
    size_t m_runNext = 0; // the next recorded state to send
    AprotClient m_client{};
    uint32_t m_track = 0, m_options = 0, m_grid = 0;
    bool m_dropped = false, m_racing = false, m_started = false, m_mayStart = false, m_aheadTaken = false;
    double m_start = 0.0, m_nextState = 0.0, m_begunAt = -1.0, m_goAt = -1.0;
    double m_driveFrom = -1.0, m_lastDrive = 0.0, m_driven = 0.0, m_launchFrom = 0.0;
    std::vector<std::vector<uint8_t>> m_results;
    std::vector<std::string> m_told;
};

inline uint32_t paceResult(const std::vector<uint8_t>& results, uint32_t grid, uint32_t field)
{
    ByteReader r(results.data() + 1 + 12 * grid + 4 * field, 4);
    return r.u32le();
}

} // namespace pace_bot

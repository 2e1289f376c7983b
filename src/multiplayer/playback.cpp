/*
 * Keeps the received states of the network cars and turns them into the motion shown.
 * multi_StoreState puts a new state at the front of a car's history; multi_PlaybackStep then
 * advances the car's playback clock, finds the two states around it and has multi_Interpolate
 * blend them into the car's network state. All of this works on the single g_playback, which
 * multi_ClearHistories empties between races and the block functions save to and restore from a
 * replay. An entry time of 0 means empty throughout, and the search relies on the entries being
 * newest first.
 */
#include "multiplayer/playback.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/sim_math.h"
#include "physics/car_state.h"
#include "platform/files.h"
#include "race/race_setup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

PlaybackState g_playback{};
std::string g_traceFile;

// Serves two tests in multi_Interpolate: orientations too close for the arc formula, and a blended
// orientation too short to have a direction.
constexpr float kNearlyEqual = 0.0001f;
constexpr double kRateMin = 0.5; // the playback clock never runs slower or faster than this
constexpr double kRateMax = 2.0;

void lerp(float* out, const float* a, const float* b, uint32_t n, float t)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

// The replay block's fields of a history entry, for writing (a const entry)
// and reading alike.
template <typename Io, typename Entry>
void entryFields(Io& io, Entry& e)
{
    // Writing and reading share this one list, so their order cannot drift apart. The order is the
    // replay's format: changing it makes recorded blocks unreadable.
    auto& s = e.state;
    io.u32(e.time);
    for (auto& v : s.position)
        io.f32(v);
    for (auto& v : s.axis)
        io.f32(v);
    for (auto& v : s.orientation)
        io.f32(v);
    io.f32(s.speedMagnitude);
    io.f32(s.engineRpm);
    io.f32(s.cleared);
    io.f32(s.steering);
    io.f32(s.steeringCopy);
    for (auto& v : s.wheelLevel)
        io.f32(v);
    for (auto& v : s.wheelBalance)
        io.f32(v);
    for (auto& v : s.wheelValue)
        io.f32(v);
    for (auto& v : s.wheelType)
        io.i32(v);
    io.u32(s.modeBits);
    io.u8(s.damageAndSound);
    io.u8(s.modeLowBits);
    io.u8(s.damageBits);
    // The spare byte fills the entry to PLAYBACK_ENTRY_SIZE: 4 for the time, 40 for position, axis
    // and orientation, 20 for the single floats, 64 for the wheels, 4 for the mode bits, 3 single
    // bytes and this one make 136.
    io.spare(1);
}

// A car's history: its clock words, then its entries newest first.
template <typename Io, typename History>
void historyFields(Io& io, History& h)
{
    for (auto& v : h.reserved)
        io.u32(v);
    io.u32(h.playbackTime);
    io.u32(h.lastReceive);
    for (auto& e : h.entries)
        entryFields(io, e);
}

void markLost(uint32_t car, uint32_t localTime)
{
    // The flag is set at every call, while the trace line below is written once a race.
    race_Cars()[car].carFlags |= PLAYBACK_CAR_LOST;
    if (g_playback.lost[car])
        return;
    g_playback.lost[car] = true;
    char line[64];
    std::snprintf(line, sizeof line, "L %u %u", localTime, car);
    multi_TraceLine(line);
}

} // namespace

PlaybackState& multi_Playback() { return g_playback; }

bool multi_StoreState(uint32_t car, uint32_t senderTime, const uint8_t* packed, uint32_t size, uint32_t form,
                          uint32_t localTime)
{
    if (car >= PLAYBACK_CARS || !packed)
        return false;
    PlaybackHistory& h = g_playback.history[car];
    // Datagrams may arrive out of order: an older state would break the
    // newest-first order that the playback searches.
    if (h.entries[0].time != 0 && int64_t(senderTime) <= int64_t(h.entries[0].time))
        return false;
    // Unpacking starts from a copy of the newest state, so fields it does not write keep their
    // last value. A failure leaves the history untouched.
    PHY_NETSTATE state = h.entries[0].state;
    if (!phy_CarStateUnpack(&state, packed, size, form))
        return false;
    // The ranges overlap, which memmove allows and memcpy does not.
    std::memmove(&h.entries[1], &h.entries[0], sizeof(PlaybackEntry) * (PLAYBACK_ENTRIES - 1));
    h.entries[0].time = senderTime;
    h.entries[0].state = state;
    // Only a stored state counts as a sign of life; late, repeated or unreadable ones do not put
    // off the car's loss.
    h.lastReceive = localTime;
    return true;
}

void multi_Interpolate(PHY_NETSTATE* out, const PHY_NETSTATE& a, const PHY_NETSTATE& b, float t)
{
    // Starting from b keeps its values for all that is not blended. The result is built apart and
    // copied last, so out may be the same object as a or b.
    PHY_NETSTATE r = b;
    lerp(r.position, a.position, b.position, 3, t);
    lerp(r.axis, a.axis, b.axis, 3, t);
    r.speedMagnitude = a.speedMagnitude + (b.speedMagnitude - a.speedMagnitude) * t;
    r.engineRpm = a.engineRpm + (b.engineRpm - a.engineRpm) * t;
    r.cleared = a.cleared + (b.cleared - a.cleared) * t;
    r.steering = a.steering + (b.steering - a.steering) * t;
    r.steeringCopy = a.steeringCopy + (b.steeringCopy - a.steeringCopy) * t;
    lerp(r.wheelLevel, a.wheelLevel, b.wheelLevel, 4, t);
    lerp(r.wheelBalance, a.wheelBalance, b.wheelBalance, 4, t);
    lerp(r.wheelValue, a.wheelValue, b.wheelValue, 4, t);

    const float* qa = a.orientation;
    float qb[4] = {b.orientation[0], b.orientation[1], b.orientation[2], b.orientation[3]};
    float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    const bool equal = qa[0] == qb[0] && qa[1] == qb[1] && qa[2] == qb[2] && qa[3] == qb[3];
    if (!(d >= 0.0f && equal)) {
        // A quaternion and its negative are the same turn; flipping one when the product is
        // negative takes the shorter way round.
        if (d < 0.0f) {
            d = -d;
            for (float& c : qb)
                c = -c;
        }
        float wa = 1.0f - t;
        float wb = t;
        // Nearly equal orientations keep the linear weights, because the sine of their angle is
        // close to 0 and would be the divisor. Otherwise the weights follow the arc: for d =
        // 0.7071 and t = 0.5 both are 0.3827 / 0.7071 = 0.5412.
        if (1.0f - d >= kNearlyEqual) {
            const float theta = sim_Acos(d > 1.0f ? 1.0f : d);
            const float s = sim_Sin(theta);
            wa = sim_Sin((1.0f - t) * theta) / s;
            wb = sim_Sin(t * theta) / s;
        }
        float q[4];
        for (uint32_t i = 0; i < 4; ++i)
            q[i] = qa[i] * wa + qb[i] * wb;
        // Linear weights shorten the sum, so it is brought back to unit length.
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // A sum that cancels out has no direction: the newer state's stands.
        if (length >= kNearlyEqual)
            for (uint32_t i = 0; i < 4; ++i)
                r.orientation[i] = q[i] / length;
    }
    *out = r;
}

void multi_PlaybackStep(uint32_t localTime, uint32_t predict)
{
    if (predict < PLAYBACK_PREDICT_MIN)
        predict = PLAYBACK_PREDICT_MIN;
    if (predict > PLAYBACK_PREDICT_MAX)
        predict = PLAYBACK_PREDICT_MAX;
    const int64_t now = localTime;
    // One elapsed time serves all the cars, so lastStep moves once, before the loop. Signed 64-bit
    // values let the differences below go negative.
    const int64_t elapsed = now - int64_t(g_playback.lastStep);
    g_playback.lastStep = localTime;
    const uint32_t count = race_PlayerCount() < PLAYBACK_CARS ? race_PlayerCount() : uint32_t(PLAYBACK_CARS);
    for (uint32_t i = 0; i < count; ++i) {
        PHY_CAR& car = race_Cars()[i];
        if (car.playerType != PHY_PLAYER_NETWORK)
            continue;
        // A car whose states stopped stands where it was left, no longer
        // put back there every step: the cars it meets push it aside.
        if (car.carFlags & PLAYBACK_CAR_OUT) {
            car.controls.buttons = 0;
            continue;
        }
        PlaybackHistory& h = g_playback.history[i];
        // Loss is final for the race: states that come later do not bring the car back until the
        // lost marks are cleared.
        if (g_playback.lost[i] || now - int64_t(h.lastReceive) > int64_t(PLAYBACK_LOST_MS)) {
            markLost(i, localTime);
            car.controls.buttons = 0;
            continue;
        }
        const int64_t t0 = h.entries[0].time;
        const int64_t t1 = h.entries[1].time;
        if (t0 == 0 || t1 == 0 || t0 <= t1)
            continue;
        // The last two states give the send interval. Times of 1000 and 900 with predict 3 make a
        // delay of 300, so the clock aims at 700.
        const int64_t delay = (t0 - t1) * int64_t(predict);
        int64_t p = h.playbackTime;
        if (p != 0) {
            // The clock is steered towards its aim, not set to it, which would show as a jump. At
            // 500 with an aim of 700 the rate is 1.4, so 16 ms elapsed move it by 22 to 522.
            double rate = double(t0 - delay) / double(p);
            rate = rate < kRateMin ? kRateMin : rate > kRateMax ? kRateMax : rate;
            p += int64_t(double(elapsed) * rate);
            int32_t found = -1;
            for (uint32_t k = 0; k + 1 < PLAYBACK_ENTRIES; ++k) {
                const int64_t newer = h.entries[k].time;
                const int64_t older = h.entries[k + 1].time;
                // The newer end is included and the older is not, so a time that falls on a state
                // belongs to one pair only. An older time of 0 is an empty entry.
                if (older != 0 && older < p && p <= newer) {
                    found = int32_t(k);
                    break;
                }
            }
            if (found < 0) {
                // With no pair around it the clock jumps to its aim, and the car keeps its last
                // network state for this step.
                p = t0 - delay;
                g_playback.misses += 1;
            } else {
                const PlaybackEntry& newer = h.entries[found];
                const PlaybackEntry& older = h.entries[found + 1];
                // The pair's times differ, since older < p <= newer, so the division holds. A
                // clock at 730 between 700 and 800 gives 0.3.
                const float t = float(double(p - int64_t(older.time)) / double(int64_t(newer.time) - older.time));
                multi_Interpolate(&car.netState, older.state, newer.state, t);
                // The physics follows the network state from now on.
                car.controls.buttons = 1;
                if (!g_traceFile.empty()) {
                    char line[128];
                    std::snprintf(line, sizeof line, "P %u %u %lld %.3f %.3f %.3f", localTime, i,
                                  static_cast<long long>(p), double(car.netState.position[0]),
                                  double(car.netState.position[1]), double(car.netState.position[2]));
                    multi_TraceLine(line);
                }
            }
            // A time that does not fit the field becomes 0, not started, and the branch below may
            // start the clock anew.
            h.playbackTime = p > 0 && p <= int64_t(UINT32_MAX) ? uint32_t(p) : 0u;
        } else if (h.entries[PLAYBACK_ENTRIES - 1].time != 0 && t0 - delay > 0) {
            h.playbackTime = uint32_t(t0 - delay);
        }
    }
}

void multi_ClearHistories()
{
    for (PlaybackHistory& h : g_playback.history) {
        h.reserved[0] = 0;
        h.reserved[1] = 1;
        h.playbackTime = 0;
        // A car silent since the last race is lost 20 s into this one, not at once.
        h.lastReceive = 0;
        // Only the times are cleared. The old state in entry 0 still serves as the base of the
        // next unpacking.
        for (PlaybackEntry& e : h.entries)
            e.time = 0;
    }
    for (bool& lost : g_playback.lost)
        lost = false;
    g_playback.lastStep = 0;
}

void multi_HistoriesWrite(uint8_t* out)
{
    ByteWriter w(out, PLAYBACK_BLOCK_SIZE);
    FieldWriter io(w);
    for (const PlaybackHistory& h : g_playback.history)
        historyFields(io, h);
}

bool multi_HistoriesRead(const uint8_t* block, size_t size)
{
    if (!block || size != PLAYBACK_BLOCK_SIZE)
        return false;
    ByteReader r(block, size);
    // Read into a local copy first, so that a block that fails halfway leaves the present
    // histories whole.
    PlaybackHistory history[PLAYBACK_CARS];
    FieldReader io(r);
    for (PlaybackHistory& h : history)
        historyFields(io, h);
    if (!r.ok())
        return false;
    std::memcpy(g_playback.history, history, sizeof history);
    // The lost marks are not in the block, so they start clear.
    for (bool& lost : g_playback.lost)
        lost = false;
    return true;
}

void multi_SetTraceFile(const char* path) { g_traceFile = path ? path : ""; }

const char* multi_TraceFile() { return g_traceFile.empty() ? nullptr : g_traceFile.c_str(); }

void multi_TraceLine(const char* line)
{
    if (g_traceFile.empty())
        return;
    // Opened and closed for each line, so the lines already written stay in the file if the game
    // stops abruptly.
    if (std::FILE* f = files::openStream(g_traceFile.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

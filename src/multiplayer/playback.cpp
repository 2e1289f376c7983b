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

constexpr float kNearlyEqual = 0.0001f;
constexpr double kRateMin = 0.5; // the playback clock never runs slower or faster than this
constexpr double kRateMax = 2.0;

void lerp(float* out, const float* a, const float* b, uint32_t n, float t)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

void writeEntry(ByteWriter& w, const PlaybackEntry& e)
{
    const PHY_NETSTATE& s = e.state;
    w.u32le(e.time);
    for (float v : s.position)
        w.f32le(v);
    for (float v : s.axis)
        w.f32le(v);
    for (float v : s.orientation)
        w.f32le(v);
    w.f32le(s.valueA);
    w.f32le(s.engineRpm);
    w.f32le(s.cleared);
    w.f32le(s.steering);
    w.f32le(s.steeringCopy);
    for (float v : s.wheelLevel)
        w.f32le(v);
    for (float v : s.wheelBalance)
        w.f32le(v);
    for (float v : s.wheelValue)
        w.f32le(v);
    for (int32_t v : s.wheelType)
        w.i32le(v);
    w.u32le(s.modeBits);
    w.u8(s.byteB);
    w.u8(s.modeLowBits);
    w.u8(s.byteC);
    w.u8(0); // the entry's spare byte
}

void readEntry(ByteReader& r, PlaybackEntry& e)
{
    PHY_NETSTATE& s = e.state;
    e.time = r.u32le();
    for (float& v : s.position)
        v = r.f32le();
    for (float& v : s.axis)
        v = r.f32le();
    for (float& v : s.orientation)
        v = r.f32le();
    s.valueA = r.f32le();
    s.engineRpm = r.f32le();
    s.cleared = r.f32le();
    s.steering = r.f32le();
    s.steeringCopy = r.f32le();
    for (float& v : s.wheelLevel)
        v = r.f32le();
    for (float& v : s.wheelBalance)
        v = r.f32le();
    for (float& v : s.wheelValue)
        v = r.f32le();
    for (int32_t& v : s.wheelType)
        v = r.i32le();
    s.modeBits = r.u32le();
    s.byteB = r.u8();
    s.modeLowBits = r.u8();
    s.byteC = r.u8();
    r.skip(1);
}

void markLost(uint32_t car, uint32_t localTime)
{
    RaceSetup.Cars[car].carFlags |= PLAYBACK_CAR_LOST;
    if (g_playback.lost[car])
        return;
    g_playback.lost[car] = true;
    char line[64];
    std::snprintf(line, sizeof line, "L %u %u", localTime, car);
    multi_TraceLine(line);
}

} // namespace

PlaybackState& multi_Playback() { return g_playback; }

uint32_t multi_StoreState(uint32_t car, uint32_t senderTime, const uint8_t* packed, uint32_t size, uint32_t form,
                          uint32_t localTime)
{
    if (car >= PLAYBACK_CARS || !packed)
        return 0;
    PlaybackHistory& h = g_playback.history[car];
    // Datagrams may arrive out of order: an older state would break the
    // newest-first order that the playback searches.
    if (h.entries[0].time != 0 && int64_t(senderTime) <= int64_t(h.entries[0].time))
        return 0;
    PHY_NETSTATE state = h.entries[0].state;
    if (!phy_CarStateUnpack(&state, packed, size, form))
        return 0;
    std::memmove(&h.entries[1], &h.entries[0], sizeof(PlaybackEntry) * (PLAYBACK_ENTRIES - 1));
    h.entries[0].time = senderTime;
    h.entries[0].state = state;
    h.lastReceive = localTime;
    return 1;
}

void multi_Interpolate(PHY_NETSTATE* out, const PHY_NETSTATE& a, const PHY_NETSTATE& b, float t)
{
    PHY_NETSTATE r = b;
    lerp(r.position, a.position, b.position, 3, t);
    lerp(r.axis, a.axis, b.axis, 3, t);
    r.valueA = a.valueA + (b.valueA - a.valueA) * t;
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
        if (d < 0.0f) {
            d = -d;
            for (float& c : qb)
                c = -c;
        }
        float wa = 1.0f - t;
        float wb = t;
        if (1.0f - d >= kNearlyEqual) {
            const float theta = sim_Acos(d > 1.0f ? 1.0f : d);
            const float s = sim_Sin(theta);
            wa = sim_Sin((1.0f - t) * theta) / s;
            wb = sim_Sin(t * theta) / s;
        }
        float q[4];
        for (uint32_t i = 0; i < 4; ++i)
            q[i] = qa[i] * wa + qb[i] * wb;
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
    const int64_t elapsed = now - int64_t(g_playback.lastStep);
    g_playback.lastStep = localTime;
    const uint32_t count = race_PlayerCount() < PLAYBACK_CARS ? race_PlayerCount() : uint32_t(PLAYBACK_CARS);
    for (uint32_t i = 0; i < count; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (car.playerType != PHY_PLAYER_NETWORK || (car.carFlags & PLAYBACK_CAR_OUT))
            continue;
        PlaybackHistory& h = g_playback.history[i];
        if (g_playback.lost[i] || now - int64_t(h.lastReceive) > int64_t(PLAYBACK_LOST_MS)) {
            markLost(i, localTime);
            continue;
        }
        const int64_t t0 = h.entries[0].time;
        const int64_t t1 = h.entries[1].time;
        if (t0 == 0 || t1 == 0 || t0 <= t1)
            continue;
        const int64_t delay = (t0 - t1) * int64_t(predict);
        int64_t p = h.playbackTime;
        if (p != 0) {
            double rate = double(t0 - delay) / double(p);
            rate = rate < kRateMin ? kRateMin : rate > kRateMax ? kRateMax : rate;
            p += int64_t(double(elapsed) * rate);
            int32_t found = -1;
            for (uint32_t k = 0; k + 1 < PLAYBACK_ENTRIES; ++k) {
                const int64_t newer = h.entries[k].time;
                const int64_t older = h.entries[k + 1].time;
                if (older != 0 && older < p && p <= newer) {
                    found = int32_t(k);
                    break;
                }
            }
            if (found < 0) {
                p = t0 - delay;
                g_playback.misses += 1;
            } else {
                const PlaybackEntry& newer = h.entries[found];
                const PlaybackEntry& older = h.entries[found + 1];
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
    for (const PlaybackHistory& h : g_playback.history) {
        w.u32le(h.reserved[0]);
        w.u32le(h.reserved[1]);
        w.u32le(h.playbackTime);
        w.u32le(h.lastReceive);
        for (const PlaybackEntry& e : h.entries)
            writeEntry(w, e);
    }
}

uint32_t multi_HistoriesRead(const uint8_t* block, size_t size)
{
    if (!block || size != PLAYBACK_BLOCK_SIZE)
        return 0;
    ByteReader r(block, size);
    PlaybackHistory history[PLAYBACK_CARS];
    for (PlaybackHistory& h : history) {
        h.reserved[0] = r.u32le();
        h.reserved[1] = r.u32le();
        h.playbackTime = r.u32le();
        h.lastReceive = r.u32le();
        for (PlaybackEntry& e : h.entries)
            readEntry(r, e);
    }
    if (!r.ok())
        return 0;
    std::memcpy(g_playback.history, history, sizeof history);
    for (bool& lost : g_playback.lost)
        lost = false;
    return 1;
}

void multi_SetTraceFile(const char* path) { g_traceFile = path ? path : ""; }

const char* multi_TraceFile() { return g_traceFile.empty() ? nullptr : g_traceFile.c_str(); }

void multi_TraceLine(const char* line)
{
    if (g_traceFile.empty())
        return;
    if (std::FILE* f = files::openStream(g_traceFile.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

#include "network/traffic.h"

#include "network/aprot.h"

#include <cstring>

namespace {

// The steps one walk over the history takes at most.
constexpr uint32_t kWalkSteps = TRAFFIC_HISTORY_SIZE - 1;

uint32_t bytesSince(const TrafficHistory* history, double since)
{
    uint32_t sum = 0;
    for (const TrafficRecord& r : history->records)
        if (r.size && r.time >= since)
            sum += r.size;
    return sum;
}

// The received data packets of one kind (reliable or not), newest first.
uint32_t sequencesOfKind(const TrafficHistory* history, bool reliable, uint32_t out[TRAFFIC_HISTORY_SIZE])
{
    uint32_t count = 0;
    for (uint32_t i = 1; i <= TRAFFIC_HISTORY_SIZE; ++i) {
        const TrafficRecord& r = history->records[(history->next + TRAFFIC_HISTORY_SIZE - i) % TRAFFIC_HISTORY_SIZE];
        if (r.size && ((r.control & APROT_RELIABLE) != 0) == reliable)
            out[count++] = aprot_Sequence(r.control);
    }
    return count;
}

// Walks back from the newest packet expecting each older one to be one
// sequence lower: a gap is a missing packet, a packet above the expected one
// came out of order. Records of the other kind are stepped over, so a mixed
// stream is judged as a whole.
void countGaps(const TrafficHistory* history, bool reliable, AprotStatistics* out)
{
    uint32_t sequences[TRAFFIC_HISTORY_SIZE];
    uint32_t count = sequencesOfKind(history, reliable, sequences);
    if (count < 2)
        return;
    uint32_t expected = sequences[0];
    uint32_t current = 1;
    for (uint32_t step = 0; step < kWalkSteps && current < count; ++step) {
        expected = (expected + APROT_SEQUENCE_COUNT - 1) % APROT_SEQUENCE_COUNT;
        uint32_t sequence = sequences[current];
        if (aprot_IsOlder(sequence, expected)) {
            ++out->missing;
            continue;
        }
        if (aprot_IsOlder(expected, sequence))
            ++out->outOfOrder;
        ++current;
    }
}

// Every record that repeats an older one counts once.
uint32_t countDuplicates(const TrafficHistory* history)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < TRAFFIC_HISTORY_SIZE; ++i) {
        const TrafficRecord& a = history->records[i];
        if (!a.size)
            continue;
        for (uint32_t j = 0; j < i; ++j) {
            const TrafficRecord& b = history->records[j];
            if (b.size && b.control == a.control) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace

void traffic_Clear(TrafficHistory* history)
{
    if (history)
        std::memset(history, 0, sizeof *history);
}

void traffic_Record(TrafficHistory* history, uint16_t control, uint32_t size, double now)
{
    if (!history)
        return;
    history->records[history->next] = TrafficRecord{uint16_t(control & ~APROT_COMPRESSED), size, now};
    history->next = (history->next + 1) % TRAFFIC_HISTORY_SIZE;
}

uint32_t traffic_RoundTripMs(double seconds)
{
    // Also false for NaN.
    if (!(seconds > 0))
        return 0;
    return seconds >= 4e6 ? 0xFFFFFFFFu : uint32_t(seconds * 1000.0);
}

void traffic_Statistics(const TrafficHistory* sent, const TrafficHistory* received, double roundTrip, double now,
                        AprotStatistics* out)
{
    if (!sent || !received || !out)
        return;
    *out = AprotStatistics{};
    out->bytesSent = bytesSince(sent, now - 1.0);
    out->bytesReceived = bytesSince(received, now - 1.0);
    out->roundTripMs = traffic_RoundTripMs(roundTrip);
    countGaps(received, false, out);
    countGaps(received, true, out);
    out->duplicates = countDuplicates(received);
}

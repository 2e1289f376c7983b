// The traffic figures of the network display, from histories written by hand.
#include "network/traffic.h"

#include "network/aprot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One packet as the tests write it down; the list order is the order of arrival.
struct Arrival {
    uint32_t sequence;
    bool reliable;
};

// Records each arrival as a data packet of 100 bytes, 0.01 s after the one before, so times rise
// strictly from 0.01.
TrafficHistory historyOf(const std::vector<Arrival>& arrivals)
{
    TrafficHistory h{};
    double t = 0;
    for (const Arrival& a : arrivals)
        traffic_Record(&h, aprot_Control(APROT_DATA, a.reliable ? uint32_t(APROT_RELIABLE) : 0u, a.sequence), 100,
                       t += 0.01);
    return h;
}

// Consecutive numbers taken modulo the circle: 12 from 1018 give 1018 to 1023, then 0 to 5.
std::vector<Arrival> run(uint32_t from, uint32_t count, bool reliable)
{
    std::vector<Arrival> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back({(from + i) % APROT_SEQUENCE_COUNT, reliable});
    return out;
}

// Numbers passed over count as missing: 1, 3, 6 lacks 2, 4 and 5, so 3. Across the wrap, 1023
// followed by 1 lacks only 0.
TEST(Traffic, CountsGapsAndCopiesInTheSequenceCircle)
{
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        uint32_t missing;
        uint32_t duplicates;
    };
    std::vector<Case> cases = {
        {"in order", run(1, 10, false), 0, 0},
        {"across the wrap", run(1018, 12, false), 0, 0},
        {"one gap", {{1, false}, {2, false}, {4, false}, {5, false}}, 1, 0},
        {"a gap across the wrap", {{1022, false}, {1023, false}, {1, false}, {2, false}}, 1, 0},
        {"two gaps", {{1, true}, {3, true}, {6, true}}, 3, 0},
        {"a copy counts once", {{5, true}, {6, true}, {6, true}, {7, true}}, 0, 1},
        {"two copies count twice", {{5, true}, {6, true}, {6, true}, {6, true}}, 0, 2},
        // Each kind is judged on its own, however they mix.
        {"kinds interleaved", {{7, false}, {100, true}, {8, false}, {101, true}, {9, false}, {102, true}}, 0, 0},
        {"a full ring", run(3, 150, true), 0, 0},
    };
    for (const Case& c : cases) {
        TrafficHistory sent{};
        TrafficHistory received = historyOf(c.arrivals);
        AprotStatistics s{};
        // The clock reads 100 s, long after the last arrival, so gaps and copies are counted
        // whatever their age. The round trip goes in as seconds and comes out as milliseconds:
        // 0.123 gives 123.
        traffic_Statistics(&sent, &received, 0.123, 100.0, &s);
        EXPECT_EQ(s.missing, c.missing) << c.name;
        EXPECT_EQ(s.duplicates, c.duplicates) << c.name;
        // What a copy does to the out-of-order figure is left open here.
        if (c.duplicates == 0) {
            EXPECT_EQ(s.outOfOrder, 0u) << c.name;
        }
        EXPECT_EQ(s.roundTripMs, 123u) << c.name;
    }
    AprotStatistics s{};
    TrafficHistory sent{};
    // Packet 3 comes after 4. Only a figure above 0 is required, not its exact size.
    TrafficHistory late = historyOf({{1, false}, {2, false}, {4, false}, {3, false}});
    traffic_Statistics(&sent, &late, 0, 1.0, &s);
    EXPECT_GT(s.outOfOrder, 0u);
}

TEST(Traffic, BytesCountOnlyTheLastSecond)
{
    TrafficHistory sent{};
    TrafficHistory received{};
    // Seen from 10.0 this one is 1.1 s old and drops out; the one at 9.0, exactly 1 s old, still
    // counts: 50 + 60 = 110.
    traffic_Record(&sent, 0, 40, 8.9);
    traffic_Record(&sent, 0, 50, 9.0);
    traffic_Record(&sent, 0, 60, 9.5);
    traffic_Record(&received, 0, 7, 10.0);
    AprotStatistics s{};
    traffic_Statistics(&sent, &received, 0, 10.0, &s);
    EXPECT_EQ(s.bytesSent, 110u);
    EXPECT_EQ(s.bytesReceived, 7u);
}

} // namespace

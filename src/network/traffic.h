// What went over one connection lately, for the network display: the last
// hundred datagrams each way, and the figures drawn from them.
#pragma once
#include <cstdint>

enum : uint32_t {
    TRAFFIC_HISTORY_SIZE = 100,
};

struct TrafficRecord {
    uint16_t control; // the datagram's control word, compressed flag cleared
    uint32_t size;    // bytes as they travelled; 0 = empty record
    double time;      // s, clock of the end that keeps the history
};

// A ring; next is where the next record goes.
struct TrafficHistory {
    TrafficRecord records[TRAFFIC_HISTORY_SIZE];
    uint32_t next;
};

struct AprotStatistics {
    uint32_t bytesSent;     // during the last second
    uint32_t bytesReceived; // during the last second
    uint32_t roundTripMs;
    uint32_t missing;    // packets that never came
    uint32_t outOfOrder; // packets that came after a newer one
    uint32_t duplicates; // copies of a packet already received
};

void traffic_Clear(TrafficHistory* history);
void traffic_Record(TrafficHistory* history, uint16_t control, uint32_t size, double now);
// A round trip (s) in whole milliseconds, 0 for none or a negative one and
// at most 0xFFFFFFFF: every reader of a round trip goes through here.
uint32_t traffic_RoundTripMs(double seconds);
// The figures at now (s) for a connection with this round trip (s).
void traffic_Statistics(const TrafficHistory* sent, const TrafficHistory* received, double roundTrip, double now,
                        AprotStatistics* out);

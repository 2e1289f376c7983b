// Limits for traffic from anyone who can send the server a datagram: token
// buckets per source address and overall, and a report that names a thing
// the first time and afterwards only counts it, at most once a minute, so
// that nobody can fill the log by sending.
#pragma once
#include <cstdint>

enum : uint32_t {
    LIMIT_SOURCES = 64, // source addresses a limit follows; the one heard from longest ago makes room
};

constexpr double LIMIT_REPORT_INTERVAL = 60.0; // s between reports of one throttle

// Bucket sizes and refill rates (a second); a total burst of 0 means no
// overall bucket.
struct LimitRates {
    double sourceBurst;
    double sourceRate;
    double totalBurst;
    double totalRate;
};

struct LimitSource {
    uint32_t address; // IPv4, host byte order
    double tokens;
    double time; // s, when tokens was last brought up to date
    bool used;
};

struct RateLimit {
    LimitRates rates;
    LimitSource sources[LIMIT_SOURCES];
    double totalTokens;
    double totalTime; // s
    bool started;
};

struct ReportThrottle {
    uint32_t held;     // events since the last report
    double lastReport; // s
    bool reported;
};

// Clears the limit, each bucket full.
void limit_Init(RateLimit* limit, const LimitRates& rates);
// True when the source may have one more at now (s), taking a token from its
// bucket and the overall one.
bool limit_Allow(RateLimit* limit, uint32_t sourceAddress, double now);
// Counts an event: true when it is to be reported now, with *count the events
// since the last report (this one included). The first is always reported.
bool limit_Report(ReportThrottle* throttle, double now, uint32_t* count);

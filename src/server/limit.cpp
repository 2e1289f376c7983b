/*
 * Token buckets refilled on demand from the caller's clock: limit_Allow first tops up the overall
 * bucket and the sender's for the time passed, then takes one token from each or refuses.
 * limit_Report separately thins out repeated reports. limit_Init must come first, as it sets the
 * rates.
 */
#include "server/limit.h"

#include <cstring>

namespace {

void refill(double* tokens, double* time, double now, double rate, double burst)
{
    if (now > *time) {
        *tokens += (now - *time) * rate;
        if (*tokens > burst)
            *tokens = burst;
    }
    *time = now;
}

} // namespace

void limit_Init(RateLimit* limit, const LimitRates& rates)
{
    if (!limit)
        return;
    // Zeroing leaves started false and each source unused, so limit_Allow fills the buckets on
    // first use.
    std::memset(static_cast<void*>(limit), 0, sizeof *limit);
    limit->rates = rates;
}

bool limit_Allow(RateLimit* limit, uint32_t sourceAddress, double now)
{
    if (!limit)
        return false;
    RateLimit& l = *limit;
    bool overall = l.rates.totalBurst > 0;
    if (!l.started) {
        l.started = true;
        l.totalTokens = l.rates.totalBurst;
        l.totalTime = now;
    }
    if (overall)
        refill(&l.totalTokens, &l.totalTime, now, l.rates.totalRate, l.rates.totalBurst);

    LimitSource* source = nullptr;
    LimitSource* spare = nullptr;
    for (LimitSource& s : l.sources) {
        if (s.used && s.address == sourceAddress) {
            source = &s;
            break;
        }
        // A free entry, else the one heard from longest ago.
        if (!spare || (spare->used && (!s.used || s.time < spare->time)))
            spare = &s;
    }
    if (!source) {
        // Never null here: without a match, the loop's first entry at least became the spare.
        source = spare;
        *source = LimitSource{sourceAddress, l.rates.sourceBurst, now, true};
    }
    refill(&source->tokens, &source->time, now, l.rates.sourceRate, l.rates.sourceBurst);

    // Both buckets are checked before either is charged, so a refusal costs no token.
    if (source->tokens < 1.0 || (overall && l.totalTokens < 1.0))
        return false;
    source->tokens -= 1.0;
    if (overall)
        l.totalTokens -= 1.0;
    return true;
}

bool limit_Report(ReportThrottle* throttle, double now, uint32_t* count)
{
    if (!throttle)
        return false;
    // Events at 0, 10 and 70 s give a count of 1, no report, then 2.
    ++throttle->held;
    if (throttle->reported && now - throttle->lastReport < LIMIT_REPORT_INTERVAL)
        return false;
    if (count)
        *count = throttle->held;
    throttle->reported = true;
    throttle->lastReport = now;
    throttle->held = 0;
    return true;
}

// Drives the platform clock by hand for the length of a test.
#pragma once
#include "platform/clock.h"

#include <cstdint>

class FakeClock {
public:
    explicit FakeClock(uint64_t startNanoseconds = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(uint64_t nanoseconds);
    void advance(uint64_t nanoseconds);
    void advanceMs(uint64_t milliseconds) { advance(milliseconds * 1000000u); }
    void advanceSeconds(double seconds) { advance(uint64_t(seconds * 1e9 + 0.5)); }
    uint64_t now() const;

private:
    platform::ClockSourceFn m_previous;
};

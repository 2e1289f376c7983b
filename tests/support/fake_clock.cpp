#include "support/fake_clock.h"

#include <atomic>

namespace {
// Threads under test read the clock while the test moves it.
std::atomic<uint64_t> g_now{0};
uint64_t fakeNow() { return g_now; }
} // namespace

FakeClock::FakeClock(uint64_t startNanoseconds) : m_previous(platform::clock_GetSource())
{
    g_now = startNanoseconds;
    platform::clock_SetSource(&fakeNow);
}

FakeClock::~FakeClock() { platform::clock_SetSource(m_previous); }

void FakeClock::set(uint64_t nanoseconds) { g_now = nanoseconds; }

void FakeClock::advance(uint64_t nanoseconds) { g_now += nanoseconds; }

uint64_t FakeClock::now() const { return g_now; }

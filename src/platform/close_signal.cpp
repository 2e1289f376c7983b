/*
 * Keeps the close request in one lock-free atomic, because a signal handler may only touch atomics
 * that take no lock.
 */
#include "platform/close_signal.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint32_t> g_received{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
} // namespace

void closeSignal_Note() { g_received.store(1); }

uint32_t closeSignal_Received() { return g_received.load(); }

void closeSignal_Clear() { g_received.store(0); }

} // namespace platform

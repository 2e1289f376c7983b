// A close asked of the program by signal (SIGINT, SIGTERM). It is kept once
// it came, so a service that waits on the system (a lock another process
// holds, a slow read) gives up instead of waiting on: the signal interrupts
// the wait, and the wait sees that a close was asked.
#pragma once
#include <cstdint>

namespace platform {

// From the signal handler: safe there.
void closeSignal_Note();
// 1 once a close signal came, until the next clear.
uint32_t closeSignal_Received();
void closeSignal_Clear();

} // namespace platform

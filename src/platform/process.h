// Starts other programs with an argument vector; never through a shell.
// A program given by absolute path is started as it is. Any other name is
// looked for only in the program folder (the folder of the running
// executable): never in the current folder and never along PATH.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The child's id, or -1 when it could not be started. args[0] is the name
// the child sees (the program's name when args is empty). The child gets the
// environment and no open descriptors beyond standard input, output and error.
// Children are reaped by later calls; the caller need not wait.
int64_t process_Spawn(const char* program, const std::vector<std::string>& args);
// The absolute file a program name resolves to, or "" when it is refused or
// not there.
std::string process_Locate(const char* program);
// Waits up to timeoutMs for a child started here; true with its exit code
// when it ended: -1 when a signal ended it, whose number goes to *signal
// when asked (0 there for an exit of its own).
bool process_Wait(int64_t id, uint32_t timeoutMs, int* exitCode, int* signal = nullptr);
// How the system names a signal ("Segmentation fault"); "signal N" for one it
// does not know.
std::string process_SignalName(int signal);
// Asks a child started here to end (as SIGTERM does); true when it was sent.
bool process_Stop(int64_t id);
// The folder of the running executable, with a closing '/'.
std::string process_ProgramFolder();
// Tests point the program folder elsewhere; null goes back to the default.
void process_SetProgramFolder(const char* folder);

} // namespace platform

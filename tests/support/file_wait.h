// Waits for another process or thread to write a file: woken by the kernel's
// notice of changes in the file's folder (inotify), not by a polling timer.
// Every wait has a guard against a hung writer; it is no measure of speed,
// so give it minutes: a loaded machine may run a child many times slower.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The guard for waits on another program or thread.
constexpr int kWaitGuardMs = 300000;

// Waits until ready() holds, checked at once and on every change in the
// folder. With processFd >= 0 (a pidfd) it also stops when that process has
// ended. 1 when ready, 0 when the process ended first, -1 after guardMs.
int waitForChange(const std::filesystem::path& folder, const std::function<bool()>& ready, int guardMs,
                  int processFd = -1);
// Waits until the file exists; false after guardMs.
bool waitForFile(const std::filesystem::path& file, int guardMs = kWaitGuardMs);
// Waits until the file holds the text; false after guardMs.
bool waitForText(const std::filesystem::path& file, const std::string& text, int guardMs = kWaitGuardMs);
// The whole file's bytes as text ("" when it cannot be read).
std::string readText(const std::filesystem::path& file);
// The whole file's bytes (none when it cannot be read).
std::vector<unsigned char> readBytes(const std::filesystem::path& file);

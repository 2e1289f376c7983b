// Runs an outside program (ImageMagick, netpbm, ...) for tests that check our
// files against independent readers and writers. No shell is involved.
#pragma once
#include <string>
#include <vector>

// True when the program is found on PATH.
bool programAvailable(const std::string& name);
// Starts argv[0] (searched on PATH) without waiting; its output goes to the
// files given, else it is dropped. With passFd > 3 the program gets that
// descriptor as its descriptor 3 (the one end of a pipe it answers on); no
// other descriptor of ours reaches it unless it lacks close-on-exec. The
// process id, or -1.
int startProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
                 const std::string& stderrPath = "", int passFd = -1);
// Waits for a started program: its exit status, or -1.
int waitProgram(int pid);
// Runs argv[0] (searched on PATH) with the arguments and waits. Standard
// output goes to stdoutPath when given, else it is dropped with standard
// error. Gives the exit status, or -1 when the program did not run.
int runProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "");

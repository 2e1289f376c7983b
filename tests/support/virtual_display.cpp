/*
 * Starts an Xvfb server for one test and drives it through command line tools, each run with
 * DISPLAY naming that server. The constructor learns the display number over a pipe, then proves
 * the display with a real client; an empty m_name marks a display that is not up. Waits repeat a
 * tool call and pause in lookAgain between tries, which also watches the program and the server
 * and writes m_failure when it gives up. Pictures are saved to PNG files and judged by their mean
 * level.
 */
#include "support/virtual_display.h"

#include "support/file_wait.h"
#include "support/run_program.h"
#include "support/scoped_env.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

namespace {

// A window comes up in its own time: looked for again at this step, up to
// the guard, and at once when the program that is to show it has ended.
constexpr int kDisplayLookMs = 100;
// A wait is limited by its number of pauses, so the time the tools themselves take comes on top of
// the guard.
constexpr int kDisplayLooks = kWaitGuardMs / kDisplayLookMs;

} // namespace

VirtualDisplay::VirtualDisplay(int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    int ends[2];
    // Close-on-exec keeps both ends out of programs started from here; only the descriptor passed
    // on purpose reaches the server.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        m_failure = "no pipe for Xvfb's display number";
        return;
    }
    // Moved above the descriptors a child is given, so that the server gets
    // it as its descriptor 3 and no other child holds it open: the pipe's
    // end of file then tells that the server has ended.
    const int serverEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    // The moved copy replaces this one. A write end left open here would hide the server's end of
    // file.
    close(ends[1]);
    // With -displayfd the server takes the first display number no other
    // server listens on (claimed by binding its socket, so two tests starting
    // at once cannot both take one) and writes it once it accepts clients.
    const bool started =
        serverEnd >= 0 && m_server.start({"Xvfb", "-displayfd", "3", "-screen", "0", size + "x24", "-nolisten",
                                          "tcp", "-noreset"},
                                         m_files / "xvfb.out", m_files / "xvfb.err", serverEnd);
    // This process must give up its write end before reading, or read() could never return 0 after
    // the server has ended.
    if (serverEnd >= 0)
        close(serverEnd);
    const bool numbered = started && readDisplayNumber(ends[0]);
    close(ends[0]);
    if (!numbered) {
        m_failure = "Xvfb gave no display number\n" + m_server.account();
        m_name.clear();
        return;
    }
    // A client of our own that opens it is the proof that programs can.
    const std::string answer = std::to_string(width) + " " + std::to_string(height);
    // xdotool prints the size as "1024 768" and a newline; rfind at position 0 tests only for the
    // prefix, so the line's end does not matter.
    std::string said;
    for (int looks = 0; !(run({"xdotool", "getdisplaygeometry"}, &said) == 0 && said.rfind(answer, 0) == 0);) {
        if (!lookAgain(m_server, "client accepted on " + m_name, looks)) {
            // lookAgain has already set the failure text; clearing the name makes up() false.
            m_name.clear();
            return;
        }
    }
}

// Asks the server to end by itself. Should it still run after the guard, m_server's destructor
// kills it, and that happens before m_files, declared earlier, removes the folder with its log.
VirtualDisplay::~VirtualDisplay() { m_server.stop(); }

// Collects bytes until a newline, because the number may arrive in pieces. "3" and a newline give
// the name ":3"; m_name is set only when the whole answer has passed the checks.
bool VirtualDisplay::readDisplayNumber(int pipeFd)
{
    std::string said;
    const auto start = std::chrono::steady_clock::now();
    while (said.find('\n') == std::string::npos) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        pollfd answer{pipeFd, POLLIN, 0};
        if (spent >= kWaitGuardMs || (poll(&answer, 1, int(kWaitGuardMs - spent)) < 0 && errno != EINTR))
            return false;
        char bytes[32];
        const ssize_t got = read(pipeFd, bytes, sizeof bytes);
        if (got == 0)
            return false; // the server ended without a number
        if (got > 0)
            said.append(bytes, size_t(got));
        else if (errno != EINTR && errno != EAGAIN)
            return false;
    }
    said.erase(said.find('\n'));
    // One to five digits are accepted, so nothing else can end up in a display name.
    if (said.empty() || said.size() > 5 ||
        !std::all_of(said.begin(), said.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    m_name = ":" + said;
    return true;
}

// The caller keeps the count in looks, starting at 0 for each wait. An ended program is reported
// before an ended server, and either before a spent guard, so the message names the most telling
// cause. While the constructor waits, program is the server itself.
bool VirtualDisplay::lookAgain(const WatchedProgram& program, const std::string& awaited, int& looks) const
{
    // The pause ends early when either has ended.
    pollfd ends[2] = {{program.endFd(), POLLIN, 0}, {m_server.endFd(), POLLIN, 0}};
    // poll passes over a negative descriptor, so without one the pause simply lasts its full time.
    poll(ends, 2, kDisplayLookMs);
    if (program.ended())
        m_failure = "no " + awaited + ": the program ended\n" + program.account();
    else if (m_server.ended())
        m_failure = "no " + awaited + ": the display's server ended\n" + m_server.account();
    else if (++looks >= kDisplayLooks)
        m_failure = "no " + awaited + " by the guard\n" + program.account();
    else
        return true;
    return false;
}

bool VirtualDisplay::toolsAvailable()
{
    // The tools beside Xvfb serve the input and window searches (xdotool), the pictures (import)
    // and their levels (convert).
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
        if (!programAvailable(tool))
            return false;
    return true;
}

int VirtualDisplay::run(const std::vector<std::string>& argv, std::string* out) const
{
    ScopedEnv display("DISPLAY", m_name.c_str());
    // Each call that wants the output uses this same file, so it is read back before the next run
    // replaces it.
    const std::string file = (m_files / "out.txt").string();
    const int status = runProgram(argv, out ? file : "");
    if (out)
        *out = readText(file);
    return status;
}

std::string VirtualDisplay::window(const std::string& title, const WatchedProgram& program) const
{
    for (int looks = 0;;) {
        std::string found;
        // xdotool takes the name as a regular expression: the anchors keep "Lobby" from finding
        // "Lobby 2". It prints one window per line, and the first is taken.
        if (run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &found) == 0 && !found.empty())
            return found.substr(0, found.find('\n'));
        if (!lookAgain(program, "window \"" + title + "\" shown on " + m_name, looks))
            return "";
    }
}

// Fields are stored as their lines are met, so after a false return some of them may already have
// changed.
bool VirtualDisplay::geometry(const std::string& window, Geometry* where) const
{
    std::string said;
    if (!where || run({"xdotool", "getwindowgeometry", "--shell", window}, &said) != 0)
        return false;
    // Lines of NAME=VALUE; all four are needed.
    int found = 0;
    // The answer also names the window and the screen; lines with other names are passed over and
    // not counted.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        int* field = name == "X" ? &where->x : name == "Y" ? &where->y : name == "WIDTH" ? &where->width
                   : name == "HEIGHT" ? &where->height : nullptr;
        if (!field)
            continue;
        *field = std::atoi(line.c_str() + equals + 1);
        ++found;
    }
    return found == 4;
}

bool VirtualDisplay::picture(const std::string& window, const std::string& png) const
{
    return run({"import", "-display", m_name, "-window", window, png}) == 0;
}

bool VirtualDisplay::drawnPicture(const std::string& window, const std::string& png,
                                  const WatchedProgram& program) const
{
    for (int looks = 0;;) {
        // The region is larger than a usual window, and convert cuts it down to the picture. A
        // failed measurement gives -1, which is below the threshold too and so counts as not drawn
        // yet.
        if (picture(window, png) && meanLevel(png, 0, 0, 1 << 14, 1 << 14) > 0.02)
            return true;
        if (!lookAgain(program, "picture drawn into window " + window, looks))
            return false;
    }
}

bool VirtualDisplay::changedPicture(const std::string& window, const std::string& png, const WatchedProgram& program,
                                    int x, int y, int width, int height, double level) const
{
    for (int looks = 0;;) {
        if (picture(window, png)) {
            // The comparison is exact, so level should be what meanLevel gave earlier for the same
            // region. A negative result is a failed measurement and must not pass for a change.
            const double now = meanLevel(png, x, y, width, height);
            if (now >= 0.0 && now != level)
                return true;
        }
        if (!lookAgain(program, "change drawn into window " + window, looks))
            return false;
    }
}

double VirtualDisplay::meanLevel(const std::string& png, int x, int y, int width, int height) const
{
    std::string mean;
    // A width of 32 and a height of 24 at (10, 5) become "32x24+10+5".
    const std::string crop =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    if (run({"convert", png, "-crop", crop, "+repage", "-format", "%[fx:mean]", "info:"}, &mean) != 0 || mean.empty())
        return -1.0;
    return std::stod(mean);
}

bool VirtualDisplay::point(const std::string& window, int x, int y) const
{
    return run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}) == 0;
}

bool VirtualDisplay::click(const std::string& window, int x, int y) const
{
    // The click names no place of its own: it lands where the pointer is, so the move has to
    // succeed first.
    return point(window, x, y) && run({"xdotool", "click", "1"}) == 0;
}

// No window is named, so the keys go to whatever has the keyboard input at that moment; typed text
// does too.
bool VirtualDisplay::key(const std::string& keys) const { return run({"xdotool", "key", keys}) == 0; }

bool VirtualDisplay::type(const std::string& text) const { return run({"xdotool", "type", text}) == 0; }

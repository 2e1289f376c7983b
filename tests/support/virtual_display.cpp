#include "support/virtual_display.h"

#include "support/file_wait.h"
#include "support/run_program.h"
#include "support/scoped_env.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Xvfb and a window come up in their own time: asked again at this step,
// up to the guard.
constexpr auto kDisplayPoll = std::chrono::milliseconds(100);
constexpr int kDisplayPolls = kWaitGuardMs / 100;

} // namespace

VirtualDisplay::VirtualDisplay()
{
    for (int n = 90 + int(::getpid() % 50); n < 190 && m_pid < 0; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        m_name = ":" + std::to_string(n);
        m_pid = startProgram({"Xvfb", m_name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        for (int i = 0; i < kDisplayPolls && m_pid > 0 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(kDisplayPoll);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        waitProgram(m_pid);
    }
}

bool VirtualDisplay::toolsAvailable()
{
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
        if (!programAvailable(tool))
            return false;
    return true;
}

int VirtualDisplay::run(const std::vector<std::string>& argv, std::string* out) const
{
    ScopedEnv display("DISPLAY", m_name.c_str());
    const std::string file = (m_files / "out.txt").string();
    const int status = runProgram(argv, out ? file : "");
    if (out)
        *out = readText(file);
    return status;
}

std::string VirtualDisplay::window(const std::string& title) const
{
    for (int i = 0; i < kDisplayPolls; ++i) {
        std::string found;
        if (run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &found) == 0 && !found.empty())
            return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(kDisplayPoll);
    }
    return "";
}

bool VirtualDisplay::picture(const std::string& window, const std::string& png) const
{
    return run({"import", "-display", m_name, "-window", window, png}) == 0;
}

bool VirtualDisplay::drawnPicture(const std::string& window, const std::string& png) const
{
    for (int i = 0; i < kDisplayPolls; ++i) {
        if (picture(window, png) && meanLevel(png, 0, 0, 1 << 14, 1 << 14) > 0.02)
            return true;
        std::this_thread::sleep_for(kDisplayPoll);
    }
    return false;
}

double VirtualDisplay::meanLevel(const std::string& png, int x, int y, int width, int height) const
{
    std::string mean;
    const std::string crop =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    if (run({"convert", png, "-crop", crop, "+repage", "-format", "%[fx:mean]", "info:"}, &mean) != 0 || mean.empty())
        return -1.0;
    return std::stod(mean);
}

bool VirtualDisplay::click(const std::string& window, int x, int y) const
{
    return run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}) == 0 &&
           run({"xdotool", "click", "1"}) == 0;
}

bool VirtualDisplay::key(const std::string& keys) const { return run({"xdotool", "key", keys}) == 0; }

bool VirtualDisplay::type(const std::string& text) const { return run({"xdotool", "type", text}) == 0; }

// A virtual X display (Xvfb) of a test's own, and what a person does on it:
// find a program's window, look at its picture, click into it and type.
// Programs started while DISPLAY names it (a ScopedEnv) show their windows
// there. The input goes through the X server as a person's would
// (xdotool), so it reaches a program by its event queue like a real
// mouse's and keyboard's.
#pragma once
#include "support/temp_dir.h"
#include "support/watched_program.h"

#include <string>
#include <vector>

class VirtualDisplay {
public:
    // A display number that no other X server holds, of that size, up once
    // it accepts clients.
    explicit VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool up() const { return !m_name.empty(); }
    const std::string& name() const { return m_name; } // ":3"
    // Why the display is not up, or why the last wait below failed.
    const std::string& failure() const { return m_failure; }
    // True when Xvfb and the tools the other calls use are installed.
    static bool toolsAvailable();

    // The window that shows this title exactly, once it is mapped and
    // viewable; "" (and failure() says why) when the program that is to
    // show it ended first, the display ended, or by the guard (minutes: a
    // loaded machine).
    std::string window(const std::string& title, const WatchedProgram& program) const;
    // Saves the window's picture as a PNG file; false when it could not.
    bool picture(const std::string& window, const std::string& png) const;
    // Saves the window's picture once it shows something (not all black:
    // the program has drawn a frame into it); false (and failure() says
    // why) when it did not before the program ended or by the guard. A
    // program that reads a click from its last frame's layout takes one only
    // after that.
    bool drawnPicture(const std::string& window, const std::string& png, const WatchedProgram& program) const;
    // Saves the window's picture once the region's mean level is no longer
    // `level` (the program has drawn something else there: a dialog shown
    // again with another line); false, as drawnPicture, when it did not.
    bool changedPicture(const std::string& window, const std::string& png, const WatchedProgram& program, int x, int y,
                        int width, int height, double level) const;
    // The mean level (0..1) of a region of a saved picture; -1 on failure.
    double meanLevel(const std::string& png, int x, int y, int width, int height) const;
    // Where the window lies on the screen and how large it is (its client
    // area, as X places it); false when it could not be asked.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    bool geometry(const std::string& window, Geometry* where) const;
    // The pointer to (x, y) of the window, without a click; and with one
    // of the left button.
    bool point(const std::string& window, int x, int y) const;
    bool click(const std::string& window, int x, int y) const;
    // Keys as xdotool names them ("Return", "ctrl+a"), and typed text.
    bool key(const std::string& keys) const;
    bool type(const std::string& text) const;

private:
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
    // Reads the display number the server chose from its end of the pipe.
    bool readDisplayNumber(int pipeFd);
    // One pause between two looks of a wait: false, with failure() set, once
    // the program or the display has ended or the guard is spent.
    bool lookAgain(const WatchedProgram& program, const std::string& awaited, int& looks) const;

    TempDir m_files; // the tools' answers, the server's log
    WatchedProgram m_server;
    std::string m_name;
    mutable std::string m_failure;
};

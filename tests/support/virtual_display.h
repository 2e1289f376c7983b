// A virtual X display (Xvfb) of a test's own, and what a person does on it:
// find a program's window, look at its picture, click into it and type.
// Programs started while DISPLAY names it (a ScopedEnv) show their windows
// there. The input goes through the X server as a person's would
// (xdotool), so it reaches a program by its event queue like a real
// mouse's and keyboard's.
#pragma once
#include "support/temp_dir.h"

#include <string>

class VirtualDisplay {
public:
    VirtualDisplay(); // a free display number, 1024x768
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool up() const { return m_pid > 0; }
    const std::string& name() const { return m_name; } // ":93"
    // True when Xvfb and the tools the other calls use are installed.
    static bool toolsAvailable();

    // The window that shows this title exactly, once it is mapped and
    // viewable; "" when none is by the guard (minutes: a loaded machine).
    std::string window(const std::string& title) const;
    // Saves the window's picture as a PNG file; false when it could not.
    bool picture(const std::string& window, const std::string& png) const;
    // Saves the window's picture once it shows something (not all black:
    // the program has drawn a frame into it); false when it did not by the
    // guard. A program that reads a click from its last frame's layout
    // takes one only after that.
    bool drawnPicture(const std::string& window, const std::string& png) const;
    // The mean level (0..1) of a region of a saved picture; -1 on failure.
    double meanLevel(const std::string& png, int x, int y, int width, int height) const;
    // The pointer to (x, y) of the window and a click of the left button.
    bool click(const std::string& window, int x, int y) const;
    // Keys as xdotool names them ("Return", "ctrl+a"), and typed text.
    bool key(const std::string& keys) const;
    bool type(const std::string& text) const;

private:
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;

    int m_pid = -1;
    std::string m_name;
    TempDir m_files; // the tools' answers
};

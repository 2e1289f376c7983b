// Input recordings for whole-loop tests: frames of nothing, then a key of the
// first keyboard goes down in the last frame.
#pragma once
#include "frontend/main_menu_sample.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Escape goes down in the last frame.
std::vector<unsigned char> escapeRecording(int frames = 4);
// Left Alt goes down in the last frame but one, F4 with it held in the last:
// the quit combination.
std::vector<unsigned char> quitRecording(int frames = 4);

// A script of frames for whole-program runs: the menus' pointer moved by
// the first mouse's counts, keys of the first keyboard pressed and let go.
class InputScript {
public:
    // A script for a display of that size: the places it is given are the
    // menus' logical 640 x 480 units, the pointer moves in display pixels.
    explicit InputScript(int displayWidth = 640, int displayHeight = 480)
        : m_scaleX(float(displayWidth) / 640.0f), m_scaleY(float(displayHeight) / 480.0f), m_x(displayWidth / 2),
          m_y(displayHeight / 2)
    {
    }
    // Frames in which nothing changes.
    InputScript& idle(int frames);
    // The pointer moves by dx, dy display pixels, at most 40 a frame, then
    // rests.
    InputScript& movePointer(int dx, int dy);
    // The key goes down in one frame and up in the next.
    InputScript& press(unsigned key);
    // The key goes down, stays down for `frames` frames in all, and goes
    // up in the next.
    InputScript& hold(unsigned key, int frames);
    // The keys go down together (a player's throttle and steering at
    // once), stay down for `frames` frames in all, and go up together in
    // the next.
    InputScript& hold(std::initializer_list<unsigned> keys, int frames);
    // Any control by its handle, down in one frame and let go in the next:
    // a key, a pad's button, a direction of its hat, or the half of an axis
    // pushed fully that way.
    InputScript& tap(unsigned handle);
    // Each character typed: its key (a letter, a digit, the space bar or
    // Backspace for '\b') goes down carrying the character, as live typing
    // records it, and up in the next frame.
    InputScript& type(const char* text);
    // Left Alt, then F4 with it held: the quit combination.
    InputScript& quit();
    // The pointer onto (x, y) from where the script left it (a run starts
    // it at the centre of the display), then Enter: the button there is
    // pressed.
    InputScript& pressAt(float x, float y);
    // The pointer onto (x, y) and resting there: the control under it takes
    // the keys pressed next.
    InputScript& moveTo(float x, float y);
    // The pointer pushed into the top left corner, where the screen's edge
    // holds it: wherever the game put it (keys move it onto the control
    // they take), the script knows where it is again.
    InputScript& moveHome();
    std::vector<unsigned char> bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
    int m_frame = 0;
    float m_scaleX, m_scaleY; // display pixels a logical unit
    int m_x, m_y;             // display pixels
};
enum : unsigned {
    SCRIPT_KEY_ESCAPE = 1,
    SCRIPT_KEY_TAB = 15,
    SCRIPT_KEY_ENTER = 28,
    SCRIPT_KEY_UP = 200,
    SCRIPT_KEY_LEFT = 203,
    SCRIPT_KEY_RIGHT = 205,
    SCRIPT_KEY_DOWN = 208,
    // The first pad's first hat by direction, its first two buttons and its
    // first axis pushed right.
    SCRIPT_PAD_HAT_UP = 0x20000140,
    SCRIPT_PAD_HAT_RIGHT = 0x20000141,
    SCRIPT_PAD_HAT_DOWN = 0x20000142,
    SCRIPT_PAD_HAT_LEFT = 0x20000143,
    SCRIPT_PAD_FIRST_BUTTON = 0x20000080,
    SCRIPT_PAD_SECOND_BUTTON = 0x20000081,
    SCRIPT_PAD_X_RIGHT = 0x20000000,
};

// The pointer onto the centre of a main-menu function's button (its index in
// the function table) or of a button of the sample in-race screen, and
// Enter. A name or number the sample has not is a test failure.
InputScript& pressFunction(InputScript& script, unsigned function);
InputScript& pressIngame(InputScript& script, const char* name);
// A race run to its flag and left from the in-race menu over its replay,
// however long the race takes up to `rounds` x `polls` polls: every `polls`
// polls Escape holds the race (or opens the menu over its replay) and
// Continue goes on; over the replay of a weekend's session that leads to
// the weekend's menu, where later rounds only open and close the menu.
// `after` polls follow each round (leaving reads the script a step at a
// time while the picture fades).
InputScript& raceToFlag(InputScript& script, int rounds, int polls, int after);
// Proceed from a weekend's menu while races are left: Yes to its question
// (the races left are scored), then Proceed again over the weekend's result,
// which ends it. `after` polls follow each press.
InputScript& proceedEarly(InputScript& script, int after);
// Quit from the main menu and Yes to its question.
InputScript& quitYes(InputScript& script);
// From the start of a run: a main-menu function that opens a weekend, one
// session of it run to its flag (raceToFlag's one round), Proceed (the
// races left scored), and quit.
InputScript& sessionToFlag(InputScript& script, unsigned function, const char* session, int polls, int after);

// The sample main menu's pages lie 40 units below the screen's top; the
// centre of each page's Back, in the menus' 640 x 480 units.
constexpr float kMenuFrameTop = 40.0f;
constexpr float kPageBackX = FE_SAMPLE_BACK_X + FE_SAMPLE_BACK_WIDTH / 2.0f;
constexpr float kPageBackY = kMenuFrameTop + FE_SAMPLE_BACK_Y + FE_SAMPLE_BACK_HEIGHT / 2.0f;
// On the race page: the damage (the slider of its ninth row) one down, with
// the pointer over it and the Left key.
InputScript& damageOneDown(InputScript& script);
// The championship page: its button's row in the page column, the first
// saved championship of its list and Load, in the same units.
constexpr uint32_t kChampPageRow = 6;
constexpr float kChampFirstSaveX = 100.0f, kChampFirstSaveY = kMenuFrameTop + 100.0f + 8.0f;
constexpr float kChampLoadX = 340.0f, kChampLoadY = kMenuFrameTop + 100.0f + 12.0f;

// From the start of a run: the pointer onto the time-attack button of the
// sample main menu (a display of 640 x 480, the pointer at its centre), and
// Enter. After it the input is live (or recorded).
InputScript timeAttackScript();

// The multiplayer screen, shown between network races when the game server
// asks for it: up to four pages in turn (the results, the next track, the
// car, the car set-up), each for at most 15 seconds with a visible
// countdown, then it closes by itself. The player may change the car set-up
// on its page; the function "Show" skips to the next page. Its controls come
// from "Data\Menu\Data\Multi\", root "MultiFrame".
#pragma once
#include "frontend/menu_screen.h"
#include "shell_media/activity_sequence.h"

#include <cstdint>

enum : uint32_t {
    // The page word: bit 0 is the "no page chosen" start value, the others
    // are set by the server's screen-page messages.
    MULTIMENU_PAGE_NONE = 0x1,
    MULTIMENU_PAGE_TRACK = 0x2,
    MULTIMENU_PAGE_CAR = 0x4,
    MULTIMENU_PAGE_SETUP = 0x8,
    MULTIMENU_PAGE_SCORE = 0x10,
    MULTIMENU_ROWS = 19,
    MULTIMENU_TEXT_ID_SIZE = 8,     // "SID_nnn" and its terminator
    MULTIMENU_TRACK_NAME_BASE = 227, // a track's name is text code Track + this
    MULTIMENU_SCORE_TITLE = 276,
    MULTIMENU_CAR_SCROLL_OPTION = 0x200, // RaceOptions bit of race option 256
};

constexpr float MULTIMENU_PAGE_SECONDS = 15.0f;

// A car's list value (the server's points), by grid position.
using MultiListValueFn = uint32_t (*)(uint32_t car);
// Told the name of each page as it begins ("score", "track", "car",
// "setup"), and null once the last has ended.
using MultiPageObserverFn = void (*)(const char* page, void* context);

class MultiMenu : public MenuScreen {
public:
    MultiMenu();
    ~MultiMenu() override;

    // "Data\Menu\Data\Multi\" and the name: a new file, or none.
    OutStream* OpenWrite(const char* name) override;
    // The packages' file (language package first), or none.
    InStream* OpenRead(const char* name) override;
    InStream* OpenReadOriginal(const char* name) override;

    // The screen's own part of the build: no page flags, the text codes, the
    // lists over the HUD block's standings, every variable and "Show", then
    // the first page. listValue null: every list value 0.
    void Build(uint32_t pageWord, MultiListValueFn listValue);
    // Loads "MultiFrame" and, when the race set-up allows the championship
    // winners' cars, widens the car frame's scroll. False when the frame
    // did not load.
    bool LoadFrame();
    // Ends the current page and starts the next; done when none is left.
    bool Show();
    // The keys start at "Show" on every page: Down and Enter skip a page.
    LoControl* KeysStartAt() override;
    // The frame's time off the countdown, the next page when it runs out,
    // the countdown in whole seconds.
    void Tick(float seconds);
    // The lists and texts again from the race set-up, once a frame.
    void Refresh();
    void SetCarScrollRange(uint32_t count);

    bool IsDone() const { return m_done != 0; }
    uint32_t GetPageWord() const { return m_pageWord; }
    float GetCountdown() const { return m_countdown; }
    void SetPageObserver(MultiPageObserverFn observer, void* context)
    {
        m_observer = observer;
        m_observerContext = context;
    }

    // Bound by name.
    uint32_t MultiCountdown = 0;
    uint32_t ActivateTrack = 0, ActivateCar = 0, ActivateSetup = 0, ActivateScore = 0;
    char Circuit[MULTIMENU_TEXT_ID_SIZE] = {};
    char TimeScore[MULTIMENU_TEXT_ID_SIZE] = {};

private:
    void setTexts();
    void addVariables();

    float m_countdown = MULTIMENU_PAGE_SECONDS; // s left on the page
    uint32_t m_pageWord = MULTIMENU_PAGE_NONE;
    uint32_t m_done = 0;
    MultiListValueFn m_listValue = nullptr;
    MultiPageObserverFn m_observer = nullptr;
    void* m_observerContext = nullptr;
};

// Builds and loads the screen and awaits it until its last page ends, a
// sequence (the wait between network races awaits it): 1 when it closed by
// itself, 0 when it failed or the player quit (the quit bit is then set).
// eachFrame (may be null) runs once a frame: the network link kept alive
// while the screen shows.
ActivityTask<uint32_t> multimenu_ShowTask(uint32_t pageWord, MultiListValueFn listValue = nullptr,
                                          void (*eachFrame)() = nullptr);


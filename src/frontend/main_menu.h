// The main menu of single-player mode: the title screen with the race,
// championship, time-attack, car set-up, options, control-layout and
// highscore pages, loaded from "Data\Menu\Data\Main\". It binds the game's
// settings to named variables and registers the menu functions; a race
// function's sequence starts from the menu's step and runs on the loop's
// stack above it, and around it the screen gives up its resources (Leave)
// and takes them back (Enter).
#pragma once
#include "foundation/timers.h"
#include "frontend/menu_functions.h"
#include "frontend/menu_screen.h"
#include "shell_media/activity.h"
#include "shell_media/activity_sequence.h"

#include <cstdint>
#include <memory>

// The menu's music through the program's music layer (tracks numbered from
// 0; 65535 for none playing). Unset members: no music.
struct MainMenuMusic {
    uint32_t (*play)(int32_t track, uint32_t loop) = nullptr;
    uint32_t (*stop)() = nullptr;
    uint32_t (*track)() = nullptr;
};
void fe_SetMainMenuMusic(const MainMenuMusic* music);

enum : uint32_t {
    MAIN_MENU_MUSIC_TRACK = 2,
    MAIN_MENU_NO_ID = ~0u, // none of the cached pictures shown yet
    MAIN_MENU_CHAMP_TYPE_DEFAULT = 2,
    MAIN_MENU_TEXT_SIZE = 32,
};

// Module data of the main menu, used while a MainMenu exists.
extern uint32_t ChampType;
extern uint32_t LapOrRace;
extern uint32_t Speedometer;

// The texts the menu screens pre-render: (text id, font) pairs ending with
// text id 987; shared with the in-race screen.
const uint16_t* fe_TextPrerenderTable();

class MainMenu;

// The main menu's drawing: "CarLogo.tga", "TrackInfo.tga" and "CarInfo.tga"
// follow the settings, and the 3D scene goes in front of the last picture
// that fills the screen.
class MainMenuDevice : public MenuDrawDevice {
public:
    explicit MainMenuDevice(MainMenu& menu) : m_menu(menu) {}
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override;

private:
    bool drawPicture(const char* picture, const MeRectRecord* rect);
    bool followingPicture(const char* picture, const MeRectRecord* rect, uint32_t which, int32_t id, const char* file,
                          const char* choice);

    MainMenu& m_menu;
};

class MainMenu : public MenuScreen, public MainMenuHost {
public:
    // Races off (menushot): the race-starting functions only trace.
    explicit MainMenu(bool runsRaces = true);
    ~MainMenu() override;

    // The start of its run (MainMenuActivity): false when the menu cannot be
    // shown (told to the player) or could not take its resources.
    bool Begin();
    // The end of a run that began: "quit" traced, its resources given up.
    void End();
    uint32_t Enter() override;
    uint32_t Leave() override;
    // On the program's loop (the menu's activity steps it) the sequence is
    // kept until the widgets' part of the step that asked for it is over:
    // the step then ends without a frame, the sequence is pushed over the
    // menu, and the menu's next step goes on where this one stopped.
    // Anywhere else it runs to its end in the call.
    void StartSequence(const char* name, ActivityTask<bool> sequence) override;

    OutStream* OpenWrite(const char* name) override;
    InStream* OpenRead(const char* name) override;
    InStream* OpenReadOriginal(const char* name) override;
    // Escape on the title page asks the Quit button's question.
    bool BackAtTop() override;

    void ShowChampionshipResult(bool won);
    void SetCarScrollRange(uint32_t count) { fe_SetCarScrollRange(this, count); }

    // Whether Begin got past its start (Enter and the timer).
    bool Started() const { return m_started; }
    // Races off (menushot): whatever would start play only traces.
    bool RunsRaces() const { return m_runsRaces; }
    // The shown-picture ids: logo car, track-info track, car-info car.
    int32_t ShownLogoCar() const { return m_shown[0]; }
    int32_t ShownTrackInfo() const { return m_shown[1]; }
    int32_t ShownCarInfo() const { return m_shown[2]; }
    // One frame until its widgets are queued; false leaves the menu. A
    // widget action that started a sequence ends the step after the
    // widgets' input or update (TakeSequence gives it); the next step goes
    // on from there, with that step's frame time, and draws.
    bool FrameStep();
    // The sequence a widget action of this step started (null: none).
    std::unique_ptr<Activity> TakeSequence();
    // Stepped by its activity on the program's loop: sequences wait for the
    // step's end (StartSequence).
    void SetOnLoop(bool onLoop) { m_onLoop = onLoop; }
    // The frame drawn over the kept one, on the wall clock before it is shown:
    // nothing shown and an idle wait when nothing on the screen changed. With
    // a fixed frame time it is drawn after the show (FramePresented).
    ActivityFrame FrameOut();
    // The rest of the frame once the loop showed it: the start's log line,
    // and with a fixed frame time the frame drawn, shown by the next present.
    void FramePresented(bool presented);
    // The music's step of a frame: a changed volume starts, levels or stops it.
    void MusicStep();
    // The 3D scene behind the widgets (the chosen car on the turntable,
    // MAIN_MENU_SCENE): opened on the first frame that can show it, the car
    // changed when the chosen car changes, moved on to the menu's time;
    // false when none is shown (no scene engine, no scene file).
    bool SceneStep(double seconds);

    // The main menu that exists, or null.
    static MainMenu* Current();

private:
    // The device draws the pictures that follow the settings into the
    // shown-picture ids and counts the backdrop's quads.
    friend class MainMenuDevice;

    // "page NAME" into the menu trace when the pages frame shows another,
    // or the whole menu's frame another than it showed (a season's closing
    // page) or its own again.
    void tracePage();
    const LoGroup* shownPage(const char* frame = "MainFrame");
    void registerAll(bool runsRaces);
    // Leave without its trace line: the loop's end, which "quit" traces.
    bool release();
    // The queued frame drawn over the kept one; false when nothing was drawn.
    bool drawKept();
    // The parts of FrameStep: the input read and handed to the widgets,
    // the widgets moved on, the page traced and the frame queued.
    bool frameInput();
    bool frameUpdate();
    bool frameDraw();

    // Where a step cut short by a sequence goes on (END: the menu ends).
    enum class StepPart { INPUT, UPDATE, DRAW, END };
    // True when a sequence was started: the step stops, and the next one
    // goes on at `next`, or ends the menu when this part ended it.
    bool cutShort(bool goesOn, StepPart next);

    Timer m_frameTimer{};
    float m_lastMusicVolume = 0.0f;
    int32_t m_shown[3] = {-1, -1, -1};
    bool m_started = false;
    uint32_t m_framesDrawn = 0; // since Begin, counted up to 2
    bool m_sceneShown = false;  // the frame drawn shows the turntable
    bool m_drawsAhead = true;   // a frame is drawn after the show, for the next (fixed frame time)
    const LoGroup* m_tracedPage = nullptr; // the page of "MainFrame" the trace last named
    const LoGroup* m_tracedBase = nullptr; // and of "BaseFrame"
    bool m_runsRaces = true;
    bool m_sceneFailed = false; // a failed open is not tried again until the menu is left
    uint32_t m_sceneCar = ~0u;  // the car the scene last tried to show
    uint32_t m_backdropQuads = 0; // the 2D quads of this frame up to the last full-screen picture
    MainMenuDevice m_device{*this};
    bool m_onLoop = false;
    ActivityTask<bool> m_sequence; // started by this step's widgets, not yet pushed
    const char* m_sequenceName = nullptr;
    StepPart m_resumeAt = StepPart::INPUT;
    double m_stepSeconds = 0.0; // the frame time of the step cut short
};

// The end of a season as the main menu shows it (the race's championship
// result hook, which the program installs): the podium, then the closing
// page of the main menu that exists.
void fe_MainMenuChampionshipResult(uint32_t won);
// The same as a sequence (race_SetChampionshipResultTask): the podium's
// movies and frames activities on the loop's stack.
ActivityTask<int> fe_MainMenuChampionshipResultTask(uint32_t won);

// The main menu as the program's loop runs it: the root of the stack.
class MainMenuActivity : public Activity {
public:
    explicit MainMenuActivity(bool runsRaces = true);
    ~MainMenuActivity() override;
    const char* Name() const override { return "Main"; }
    bool Begin() override;
    ActivityFrame Step() override;
    void Presented(bool shown) override;
    void End() override;
    MainMenu& Menu() { return *m_menu; }

private:
    std::unique_ptr<MainMenu> m_menu;
};

// The main menu's 3D scene file and how its camera sees the turntable.
extern const char MAIN_MENU_SCENE[]; // "Data\Scenes\001.ZQS"

// The logo file of a car's make, "Data\Menu\Logo....tga".
const char* fe_CarLogoFile(uint32_t carId);

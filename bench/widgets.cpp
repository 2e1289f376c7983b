// Update and Draw of a widget screen built in code: a root frame of 20
// frames of 10 controls each, every control painting a rectangle graphical
// through two effects into a system that counts the rectangles, with the
// pointer crossing the screen every frame. The median frame against a target
// of 1 ms on one core. Then the sample screens of a game folder: the load of
// every one of them (target 50 ms), and update and paint of "Texts" (target
// 1 ms). Last the game's own screens as the game runs them: a frame (input
// step, update and draw) of the main menu, alone and with its Quit question
// open, and of the in-race screen with the HUD and the results page of 19
// rows shown (target 1 ms each).
//
//   bench_widgets [GAME_FOLDER]    (without one, the sample folder is written
//                                   to a temporary folder first)
#include "foundation/package_handler.h"
#include "foundation/streams.h"
#include "frontend/ingame_menu.h"
#include "frontend/main_menu.h"
#include "frontend/main_menu_sample.h"
#include "race/hud.h"
#include "race/race_setup_detail.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "widgets/frame.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include "sample_game.h"
#include "bench_help.h"
#include "widget_screens.h"
#include "controls_page_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kTargetMs = 1.0;
constexpr double kLoadTargetMs = 50.0;
constexpr int kFrames = 20, kControls = 10, kRounds = 2000, kLoads = 50;

// The sample screens and their root controls.
struct SampleScreen {
    const char* folder;
    const char* root;
};
constexpr SampleScreen kScreens[] = {
    {"Layout", "LayoutFrame"}, {"Controls", "ControlsFrame"}, {"Texts", "TextsFrame"}, {"Main", "BaseFrame"}};

class Tint : public FxObject {
public:
    explicit Tint(float scale) : m_scale(scale) { *GetPaintModeMask() = 0xFFu; }
    bool OnRect(MeSystem*, GrPaintRecord* record, uint32_t, float value) override
    {
        for (float& c : record->colour)
            c *= m_scale * value;
        return true;
    }

private:
    float m_scale;
};

class Rect : public GrObject {
public:
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override
    {
        GrObject::Paint(system, record, painter);
        return PaintRect(system, record, painter);
    }
};

class Box : public LoControl {
public:
    Box(MeSystem* system, GrObjectRef graphical) : LoControl(system, 24.0f, 16.0f), m_graphical(std::move(graphical))
    {
    }
    bool CanFocus() override { return true; }
    void Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter) override
    {
        const float white[4] = {1, 1, 1, 1};
        DrawGraphical(m_graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, white, clip,
                      painter);
    }

private:
    GrObjectRef m_graphical;
};

// The sample screens of the game folder: every one loaded, again and
// again, then the Texts screen run. False when the folder has no package.
bool benchSampleScreens(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(folder, error);
    if (error)
        return false;
    auto* package = new UGP007_PakFileHandler();
    const bool opened = package->Init("Data\\Main.dta", 0, 1, 4096) == FILE_OK;
    if (opened) {
        main_PakHandler = package;
        std::vector<double> loads;
        uint32_t screens = 0;
        for (int i = 0; i < kLoads; ++i) {
            screens = 0;
            double total = 0.0;
            for (const SampleScreen& sample : kScreens) {
                auto* screen = new PackageScreen(sample.folder);
                const auto start = std::chrono::steady_clock::now();
                const bool loaded = bool(screen->Objects().FindControl(sample.root));
                total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                screens += loaded ? 1 : 0;
                if (i == 0 && !loaded)
                    std::printf("widgets: no sample screen %s\n", sample.folder);
                delete screen;
            }
            loads.push_back(total);
        }
        std::printf("widgets: load of every sample screen %.3f ms (target %g ms), %u screens\n", median(loads),
                    kLoadTargetMs, screens);
        auto* texts = new PackageScreen("Texts");
        if (texts->Objects().FindControl("TextsFrame")) {
            std::vector<double> ms;
            for (int i = 0; i < kRounds; ++i) {
                const float t = float(i % 100) / 100.0f;
                const auto start = std::chrono::steady_clock::now();
                texts->Input().MovePointer(640.0f * t, 480.0f * t);
                texts->Update(0.01f);
                texts->Draw();
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            std::printf("widgets: update+paint of Texts %.3f ms (target %g ms)\n", median(ms), kTargetMs);
        }
        delete texts;
        main_PakHandler = nullptr;
    }
    delete package;
    std::filesystem::current_path(back, error);
    return opened;
}

// The main menu with its Quit question open (a click on Quit, then the
// question's fade-in): a frame each round, the pointer crossing the
// question. Negative when the question did not open or a frame stopped.
double quitQuestionFrameMs(MainMenu& menu)
{
    float x = 0.0f, y = 0.0f;
    fe_SampleMainQuitCentre(&x, &y);
    menu.Input().MovePointer(x, y);
    menu.Input().PointerPress(1);
    menu.Input().PointerRelease();
    for (int i = 0; i < 30; ++i)
        menu.Update(0.01f);
    if (menu.Input().IsActive())
        return -1.0;
    return menuFrameMs(menu, kRounds, [&menu](float) {
        return menu.InputStep(0.01f) && menu.Update(0.01f) && (menu.Draw(), true);
    });
}

// The main menu and the in-race screen of the game folder, a frame each
// round. False when one could not be set up.
bool benchGameMenus(const std::string& folder)
{
    const GameMenuBench game(folder);
    if (!game.Ready()) {
        std::fprintf(stderr, "bench_widgets: %s\n", game.Failed());
        return false;
    }
    bool ok = true;
    {
        // Races off: the menu's race functions only trace, as in menushot.
        MainMenu menu(false);
        if (!menu.Objects().FindControl("BaseFrame")) {
            std::fprintf(stderr, "bench_widgets: the main menu did not load\n");
            ok = false;
        } else {
            const double ms = menuFrameMs(menu, kRounds, [&menu](float) {
                return menu.InputStep(0.01f) && menu.Update(0.01f) && (menu.Draw(), true);
            });
            std::printf("main menu frame: %.3f ms (target %g ms)\n", ms, kTargetMs);
            const double asked = quitQuestionFrameMs(menu);
            std::printf("main menu with a question frame: %.3f ms (target %g ms)\n", asked, kTargetMs);
            ok = ms >= 0.0 && asked >= 0.0;
            const double controls = controlsPageFrameMs(menu, kRounds);
            std::printf("controls page frame: %.3f ms (target %g ms)\n", controls, kTargetMs);
            ok = ok && controls >= 0.0;
        }
    }
    // Built for the first track without a race, as menushot builds it.
    IngameMenu ingame;
    RaceSetup.TrackId = 0;
    if (!ingamemenu_Build(ingame)) {
        std::fprintf(stderr, "bench_widgets: the in-race screen was not built\n");
        return false;
    }
    HudState& hud = hud_State();
    hud.ActivateHUD = 1;
    hud.ActivateResults = 1;
    // Without a race no car is on the grid: a full results list.
    hud.NDrivers = HUD_LIST_ROWS;
    const double ms = menuFrameMs(ingame, kRounds, [&ingame](float) {
        return ingame.InputStep(0.01f) && ingamemenu_Update(ingame, 0.01f) && ingamemenu_Run(ingame, 0.01f);
    });
    std::printf("ingame frame: %.3f ms (target %g ms)\n", ms, kTargetMs);
    ingamemenu_Exit(ingame);
    return ok && ms >= 0.0;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_widgets [GAME_FOLDER]\n"
    "Update and draw of a widget screen built in code, then the game folder's sample screens\n"
    "(load, target 50 ms; the Texts screen, target 1 ms) and the game's own menus and in-race\n"
    "screen (target 1 ms each).\n" BENCH_GAME_FOLDER_HELP;

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    me_RegisterClasses();
    auto* screen = new CountingScreen();
    LoGroupRef rootGroup(new LoGroup(screen, "root"));
    auto* root = new MeFrame(screen, 640, 480, rootGroup);
    for (int f = 0; f < kFrames; ++f) {
        LoGroupRef group(new LoGroup(screen));
        auto* frame = new MeFrame(screen, 150, 90, group);
        rootGroup->AppendControl(frame, float(10 + (f % 4) * 155), float(10 + (f / 4) * 94));
        for (int c = 0; c < kControls; ++c) {
            GrObjectRef rect(new Rect());
            FxObjectRef chain(new Tint(0.9f));
            *chain->GetNextRef() = FxObjectRef(new Tint(0.8f));
            *rect->GetEffectRef() = chain;
            group->AppendControl(new Box(screen, rect), float(4 + (c % 5) * 29), float(4 + (c / 5) * 40));
        }
    }
    screen->SetFirstControl(root);
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        const float t = float(i % 100) / 100.0f;
        const auto start = std::chrono::steady_clock::now();
        screen->Input().MovePointer(640.0f * t, 480.0f * t);
        screen->Update(0.01f);
        screen->Draw();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const long perFrame = screen->rects / kRounds;
    std::printf("widgets: %ld rectangles a frame\n", perFrame);
    std::printf("widgets: update+paint of %d controls %.3f ms (target %g ms)\n", kFrames * kControls,
                ms[ms.size() / 2], kTargetMs);
    delete screen;

    const BenchGameFolder game(argc, argv, "widgets");
    if (game.path().empty())
        return 1;
    const bool ok = benchSampleScreens(game.path());
    if (!ok)
        std::fprintf(stderr, "bench_widgets: no data package in %s\n", game.path().c_str());
    const bool menus = ok && benchGameMenus(game.path());
    return menus ? 0 : 1;
}

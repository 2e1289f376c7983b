// Update and paint of a sample screen while it is edited: the Texts screen
// (the busiest of the samples) with the group viewer on its shown group, a
// colour dialog on a colour effect and a control's edit menu open, the
// pointer moving over the menu. The median frame against a target of 1 ms on
// one core.
//
//   bench_menu_editor [GAME_FOLDER]   (without one, the sample folder is
//                                      written to a temporary folder first)
#include "editor/editor.h"
#include "foundation/package_handler.h"
#include "shell/main_package.h"
#include "widgets/editor_dialogs.h"
#include "widgets/effects_colour.h"
#include "widgets/frame.h"
#include "widgets/registration.h"

#include "sample_game.h"
#include "bench_help.h"
#include "widget_screens.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

constexpr double kTargetMs = 1.0;
constexpr int kRounds = 2000;

// False when the screen could not be loaded and edited.
bool benchEditedScreen(PackageScreen* screen)
{
    LoControlRef root = screen->Objects().FindControl("TextsFrame");
    auto* frame = dynamic_cast<MeFrame*>(root.Get());
    LoGroup* shown = frame ? frame->GetGroup() : nullptr;
    LoEntry* edited = shown ? shown->GetControl(0) : nullptr;
    if (!edited)
        return false;
    screen->SetEditing(true);
    me_EdGroupViewer(screen, ObjectRef(root));
    const float teal[4] = {0.1f, 0.5f, 0.6f, 1.0f};
    FxObjectRef effect(new FxColor(screen, teal));
    me_EdColorDialog(screen, static_cast<FxColor*>(effect.Get())->GetColorRef(), effect);
    screen->Input().MovePointer(20.0f, 20.0f);
    LoControlRef control(edited->control);
    control->OnMenuRelease(edited, MePoint{});
    const uint32_t open = screen->GetActiveGroup()->GetCount();

    std::vector<double> ms;
    screen->rects = 0;
    for (int i = 0; i < kRounds; ++i) {
        const float t = float(i % 20);
        const auto start = std::chrono::steady_clock::now();
        screen->Input().MovePointer(24.0f + t, 24.0f + t * 0.25f);
        screen->Update(0.01f);
        screen->Draw();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("menu_editor: %u panels open, %u at the end, %ld drawn a frame\n", open,
                screen->GetActiveGroup()->GetCount(), screen->rects / kRounds);
    std::printf("menu frame with editor: %.3f ms (target <= %g ms)\n", median(ms), kTargetMs);
    return true;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_menu_editor [GAME_FOLDER]\n"
    "Update and paint of the sample Texts screen while it is edited (group viewer, colour\n"
    "dialog and a control's edit menu open): the median frame, target 1 ms on one core.\n" BENCH_GAME_FOLDER_HELP;

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    me_RegisterClasses();
    ed_InstallDialogs();
    const BenchGameFolder game(argc, argv, "menu_editor");
    if (game.path().empty())
        return 1;
    std::error_code error;
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(game.path(), error);
    auto* package = new UGP007_PakFileHandler();
    bool ok = !error && package->Init("Data\\Main.dta", 0, 1, 4096) == FILE_OK;
    if (ok) {
        main_PakHandler = package;
        auto* screen = new PackageScreen("Texts");
        ok = benchEditedScreen(screen);
        delete screen;
        main_PakHandler = nullptr;
    }
    delete package;
    std::filesystem::current_path(back, error);
    if (!ok)
        std::fprintf(stderr, "bench_menu_editor: no Texts screen in %s\n", game.path().c_str());
    return ok ? 0 : 1;
}

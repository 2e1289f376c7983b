// The scene frame's preparation of the chase view (the sample track, 19
// cars on the grid, horizon and sky): the median of many ge_FramePrepare
// calls against a target of 1 ms, so a full frame buffer leaves a 60 fps
// frame room for the rasterizer.
//
//   bench_scene [GAME_FOLDER]    (without one, the sample folder is written
//                                 to a temporary folder first)
#include "scene_draw/engine_start.h"
#include "scene_draw/frame.h"
#include "scenepic/chase_scene.h"

#include "sample_game.h"
#include "bench_help.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 300;
constexpr double kTargetMs = 1.0;

} // namespace

constexpr char kUsage[] =
    "usage: bench_scene [GAME_FOLDER]\n"
    "The scene frame's preparation of the chase view on the sample track (19 cars on the\n"
    "grid): the median ge_FramePrepare, target 1 ms.\n" BENCH_GAME_FOLDER_HELP;

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    const BenchGameFolder game(argc, argv, "scene");
    if (game.path().empty())
        return 1;
    const std::string& folder = game.path();
    if (!chase_Open(folder)) {
        chase_Close();
        return 1;
    }
    std::vector<double> ms;
    uint32_t triangles = 0;
    for (int i = 0; i < kRuns + 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        GE_FRAME* frame = ge_FramePrepare();
        const auto end = std::chrono::steady_clock::now();
        if (!frame) {
            std::fprintf(stderr, "bench_scene: no frame\n");
            chase_Close();
            return 1;
        }
        triangles = ge_FramePolygonCount();
        if (i >= 10) // the first calls warm the caches
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    chase_Close();
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("ge_FramePrepare chase view: %.3f ms for %u triangles (%.0f ns a triangle), target %.3f ms\n", median,
                triangles, triangles ? median * 1e6 / triangles : 0.0, kTargetMs);
    return 0;
}

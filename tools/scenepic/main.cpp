// scenepic: draws the chase view of a game folder's sample track headless
// through the game's 3D pass and saves it as a 640 x 480 snapshot.
//
//   scenepic GAME_FOLDER OUT.tga [--depth 16|32] [--mirror] [--front-mirror] [--overhead] [--hidden]
#include "foundation/program_help.h"
#include "renderer/geodraw.h"
#include "scenepic/chase_scene.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char kUsage[] =
    "usage: scenepic GAME_FOLDER OUT.tga [--depth 16|32] [--mirror] [--front-mirror] [--overhead] [--hidden]\n"
    "Draws the chase view of the folder's sample track and saves it as a 640 x 480 snapshot.\n";

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpMediaVariables, kHelpStartClockVariables}))
        return 0;
    uint32_t depth = 32;
    bool mirror = false, frontMirror = false, overhead = false, hidden = false, usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        if (!std::strcmp(argv[i], "--depth") && i + 1 < argc &&
            (!std::strcmp(argv[i + 1], "16") || !std::strcmp(argv[i + 1], "32")))
            depth = uint32_t(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mirror"))
            mirror = true;
        else if (!std::strcmp(argv[i], "--front-mirror"))
            frontMirror = true;
        else if (!std::strcmp(argv[i], "--overhead"))
            overhead = true;
        else if (!std::strcmp(argv[i], "--hidden"))
            hidden = true;
        else
            usage = true;
    }
    if (usage)
        return help_Refuse(kUsage);
    // The picture's path stays where the caller meant it once the tool works
    // inside the game folder.
    const std::string out = std::filesystem::absolute(argv[2]).string();
    bool ok = chase_Open(argv[1], depth);
    if (ok) {
        gd_SetRearViewMirror(mirror);
        gd_SetRearViewMirrorFront(frontMirror);
        gd_SetOverheadView(overhead);
        gd_SetDrawHidden(hidden);
        ok = chase_DrawFrame() && chase_SaveSnapshot(out);
    }
    chase_Close();
    return ok ? 0 : 1;
}

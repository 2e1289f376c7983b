// scenepic: draws the chase view of a game folder's sample track headless
// and saves it as a 640 x 480 32-bit TGA picture.
//
//   scenepic GAME_FOLDER OUT.tga
#include "scenepic/chase_scene.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenepic GAME_FOLDER OUT.tga\n");
        return 2;
    }
    // The picture's path stays where the caller meant it once the tool works
    // inside the game folder.
    const std::string out = std::filesystem::absolute(argv[2]).string();
    const bool ok = chase_Open(argv[1]) && chase_DrawFrame() && chase_SaveTga(out);
    chase_Close();
    return ok ? 0 : 1;
}

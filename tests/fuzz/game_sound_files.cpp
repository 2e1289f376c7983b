// Car and track tweak files of arbitrary bytes, taken as the game takes
// them: a car's layers built from the tree's top level, a track's engine
// level table read from the bytes behind the records.
#include "foundation/error_reporter.h"
#include "sound/audio_game_detail.h"

#include <cmath>
#include <cstdlib>

namespace {

uint32_t quiet(const char*) { return 1; }

AudioCarSet g_set;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(quiet);
    audio_TreeReset();
    if (size > UINT32_MAX)
        return 0;
    AudioTree* tree = audio_TreeLoad(data, uint32_t(size), "fuzz.aut");
    if (!tree)
        return 0;
    SoundInstance* mount = audio_TreeCreatePath(audio_TreeRoot(), "CAR_01");
    audio_TreeMount(mount, tree->nodes);
    g_set = AudioCarSet{};
    audio_CarSetBuild(&g_set, mount, 1, 1);
    if (g_set.engineCount > AUDIO_ENGINE_LAYERS)
        std::abort();
    audio_CarSetFree(&g_set);
    if (audio_CurveSetsInUse() != 0)
        std::abort();
    audio_ReadLevels(tree);
    for (uint32_t key : {0u, 10u, 65535u, ~0u})
        if (std::isnan(audio_LevelLookup(key)))
            std::abort();
    audio_TreeDetach(mount);
    audio_TreeFree(tree);
    return 0;
}

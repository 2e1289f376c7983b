// Audio tweak files of arbitrary bytes: loading, then what the game does
// with a tree: mounting it, finding every node by its path, creating paths
// below it, reading each node's parameters and comparing samples; building
// a car's layers from its top level and reading a track's engine level
// table from the bytes behind the records.
#include "foundation/error_reporter.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_tree.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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
    SoundInstance* root = audio_TreeRoot();
    SoundInstance* mount = audio_TreeCreatePath(root, "CAR_MATERIAL");
    audio_TreeMount(mount, tree->nodes);
    for (uint32_t i = 0; i < tree->nodeCount && i < 64; ++i) {
        SoundInstance* node = &tree->nodes[i];
        // Nodes reached from the top have a path that finds them.
        std::string path;
        bool plain = true; // names a path can spell
        for (SoundInstance* n = node; n != root; n = n->parent) {
            const std::string name = n->name;
            plain = plain && !name.empty() && name.find('_') == std::string::npos;
            path = name + (path.empty() ? "" : "_") + path;
        }
        SoundInstance* found = audio_TreeFind(root->firstChild, path.c_str());
        if (plain && (!found || std::string(found->name) != node->name))
            std::abort();
        audio_NodeCategoryBase(node);
        AudioParamView view;
        audio_NodeGetParams(node, &view, i % 3);
        audio_NodeGetDistance(&view, 4);
        audio_NodeGetDistance(&view, 5);
        audio_NodeGetFadeParam(&view, i % 7);
        audio_ReleaseParams(&view);
        audio_NodesShareSample(node, &tree->nodes[(i * 7) % tree->nodeCount]);
        audio_TreeCreatePath(mount, node->name);
    }
    if (audio_CurveSetsInUse() != 0)
        std::abort();
    audio_TreeMount(mount, nullptr);

    SoundInstance* car = audio_TreeCreatePath(root, "CAR_01");
    audio_TreeMount(car, tree->nodes);
    g_set = AudioCarSet{};
    audio_CarSetBuild(&g_set, car, 1, 1);
    if (g_set.engineCount > AUDIO_ENGINE_LAYERS)
        std::abort();
    audio_CarSetFree(&g_set);
    if (audio_CurveSetsInUse() != 0)
        std::abort();
    audio_TreeDetach(car);
    audio_ReadLevels(tree);
    for (uint32_t key : {0u, 10u, 65535u, ~0u})
        if (std::isnan(audio_LevelLookup(key)))
            std::abort();
    audio_TreeFree(tree);
    return 0;
}

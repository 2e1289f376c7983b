// The engine's start and end: the record tables with the frame's working
// buffers, the package loads' texture makers and the first values of the
// textures, settings and viewport. Apart from the tables (engine.cpp), so
// that the record side, which the simulation and the game server use, calls
// nothing of the drawing side.
#include "scene_draw/engine_start.h"
#include "scene/engine.h"

#include "foundation/error_reporter.h"
#include "scene/engine_detail.h"
#include "scene/package_index.h"
#include "scene_draw/frame.h"
#include "scene_draw/textures.h"

#include <initializer_list>

uint32_t ge_Init()
{
    const PI_TEXTURE_HOOKS textures{ge_ObjectCreateTexturesAndInit, ge_WorldCreateTexturesAndIndex,
                                    ge_WorldCreateTextures, ge_WorldIndexTextures};
    pi_SetTextureHooks(&textures);
    if (!ge_TablesAlloc()) {
        LOG_TRACE();
        return 0;
    }
    for (uint32_t (*alloc)() :
         {ge_LightListsAlloc, ge_PolygonBufferAlloc, ge_VertexBufferAlloc, ge_ColourCacheAlloc, ge_FrameListsAlloc})
        if (!alloc()) {
            LOG_TRACE();
            return 0;
        }
    ge_TexturesReset();
    ge_SettingsReset();
    ge_ViewportReset();
    ge_TablesReady();
    return 1;
}

uint32_t ge_Exit()
{
    ge_TablesFree();
    for (uint32_t (*free)() :
         {ge_LightListsFree, ge_PolygonBufferFree, ge_VertexBufferFree, ge_ColourCacheFree, ge_FrameListsFree})
        free();
    pi_SetTextureHooks(nullptr);
    ge_TexturesReset();
    ge_SettingsReset();
    ge_ViewportReset();
    return 1;
}

// A track's prop scene ("track.lws") from arbitrary bytes: every placed prop
// has a model name of three letters or digits and a finite place.
#include "foundation/memory.h"
#include "physics/trackside_objects.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void check(const ExtraObject& o)
{
    if (std::strlen(o.model) != 7 || std::strcmp(o.model + 3, ".PDO") != 0)
        std::abort();
    for (int k = 0; k < 3; ++k)
        if (!std::isalnum(static_cast<unsigned char>(o.model[k])) || !std::isfinite(o.scenePosition[k]) ||
            !std::isfinite(o.sceneRotation[k]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    if (!extraobj_PlaceFromScene(reinterpret_cast<const char*>(data), uint32_t(size)))
        std::abort();
    for (ExtraKind kind : {EXTRA_CONE, EXTRA_SIGN, EXTRA_HAY})
        for (uint32_t i = 0; i < extraobj_Count(kind); ++i)
            check(*extraobj_Get(kind, i));
    for (uint32_t i = 0; i < extraobj_Count(EXTRA_FLAG); ++i)
        if (std::strlen(extraobj_GetFlag(i)->model) != 7 || !std::isfinite(extraobj_GetFlag(i)->position[1]))
            std::abort();
    extraobj_Exit();
    return 0;
}

/*
 * Holds the four series as plain globals built on the game's allocator. Creation is a chain in
 * which each object is made only if the one before it exists, so the last pointer stands for all
 * four and a failure anywhere unwinds through the destroy function.
 */
#include "frontend/race_series.h"

#include "foundation/error_reporter.h"
#include "shell/main_alloc.h"

#include <new>

ChampWeekend4* weekend4 = nullptr;
ChampWeekend3* weekend3 = nullptr;
Championship4* championship4 = nullptr;
Championship3* championship3 = nullptr;

namespace {

template <class T> T* make()
{
    void* block = main_New(sizeof(T));
    return block ? new (block) T() : nullptr;
}

template <class T> void destroy(T*& object)
{
    // Null is skipped, so a half-built chain can be unwound.
    if (!object)
        return;
    object->~T();
    main_Delete(object);
    object = nullptr;
}

} // namespace

bool fe_RaceSeriesCreate()
{
    if (weekend4)
        return true;
    weekend4 = make<ChampWeekend4>();
    weekend3 = weekend4 ? make<ChampWeekend3>() : nullptr;
    championship4 = weekend3 ? make<Championship4>() : nullptr;
    championship3 = championship4 ? make<Championship3>() : nullptr;
    if (championship3)
        return true;
    LOG_ERROR("Out of memory for the race series");
    fe_RaceSeriesDestroy();
    return false;
}

void fe_RaceSeriesDestroy()
{
    destroy(championship3);
    destroy(championship4);
    destroy(weekend3);
    destroy(weekend4);
}

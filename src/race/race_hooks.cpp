/*
 * Keeps one program-wide record of callbacks through which the race reaches the subsystems above
 * it. Setters copy whole structs into that record, and getters return references into it, so a
 * caller sees a later set without fetching again. The championship result has two slots of its
 * own, a plain function and an awaitable one.
 */
#include "race/race_hooks.h"

namespace {

struct Hooks {
    RaceDriverHooks drivers;
    RaceEffectHooks effects;
    RaceSoundHooks sound;
    RaceFrontEndHooks frontEnd;
    RaceNetworkHooks network;
    void (*championshipResult)(uint32_t won);
    ActivityTask<int> (*championshipResultTask)(uint32_t won);
};
Hooks g_raceHooks;

// The null case assigns a value-initialised T, so the members fall back to their nullptr defaults
// and the callers' tests for unset members still hold.
template <typename T>
void put(T& to, const T* from)
{
    to = from ? *from : T{};
}

} // namespace

void race_SetDriverHooks(const RaceDriverHooks* hooks) { put(g_raceHooks.drivers, hooks); }
const RaceDriverHooks& race_DriverHooks() { return g_raceHooks.drivers; }
void race_SetEffectHooks(const RaceEffectHooks* hooks) { put(g_raceHooks.effects, hooks); }
const RaceEffectHooks& race_EffectHooks() { return g_raceHooks.effects; }
void race_SetSoundHooks(const RaceSoundHooks* hooks) { put(g_raceHooks.sound, hooks); }
const RaceSoundHooks& race_SoundHooks() { return g_raceHooks.sound; }
void race_SetFrontEndHooks(const RaceFrontEndHooks* hooks) { put(g_raceHooks.frontEnd, hooks); }
const RaceFrontEndHooks& race_FrontEndHooks() { return g_raceHooks.frontEnd; }
void race_SetNetworkHooks(const RaceNetworkHooks* hooks) { put(g_raceHooks.network, hooks); }
const RaceNetworkHooks& race_NetworkHooks() { return g_raceHooks.network; }
void race_SetChampionshipResultHook(void (*show)(uint32_t won)) { g_raceHooks.championshipResult = show; }
void race_ChampionshipResult(uint32_t won)
{
    if (g_raceHooks.championshipResult)
        g_raceHooks.championshipResult(won);
}

void race_SetChampionshipResultTask(ActivityTask<int> (*show)(uint32_t won))
{
    g_raceHooks.championshipResultTask = show;
}

// The plain hook returns nothing, so this path answers 1 for it, also when neither hook is set.
ActivityTask<int> race_ChampionshipResultTask(uint32_t won)
{
    if (g_raceHooks.championshipResultTask) {
        ActivityTask<int> shown = g_raceHooks.championshipResultTask(won);
        const int result = co_await shown;
        co_return result;
    }
    race_ChampionshipResult(won);
    co_return 1;
}

#include "race/race_hooks.h"

namespace {

struct Hooks {
    RaceDriverHooks drivers;
    RaceEffectHooks effects;
    RaceSoundHooks sound;
    RaceFrontEndHooks frontEnd;
    RaceNetworkHooks network;
    void (*championshipResult)(uint32_t won);
};
Hooks g;

template <typename T>
void put(T& to, const T* from)
{
    to = from ? *from : T{};
}

} // namespace

void race_SetDriverHooks(const RaceDriverHooks* hooks) { put(g.drivers, hooks); }
const RaceDriverHooks& race_DriverHooks() { return g.drivers; }
void race_SetEffectHooks(const RaceEffectHooks* hooks) { put(g.effects, hooks); }
const RaceEffectHooks& race_EffectHooks() { return g.effects; }
void race_SetSoundHooks(const RaceSoundHooks* hooks) { put(g.sound, hooks); }
const RaceSoundHooks& race_SoundHooks() { return g.sound; }
void race_SetFrontEndHooks(const RaceFrontEndHooks* hooks) { put(g.frontEnd, hooks); }
const RaceFrontEndHooks& race_FrontEndHooks() { return g.frontEnd; }
void race_SetNetworkHooks(const RaceNetworkHooks* hooks) { put(g.network, hooks); }
const RaceNetworkHooks& race_NetworkHooks() { return g.network; }
void race_SetChampionshipResultHook(void (*show)(uint32_t won)) { g.championshipResult = show; }
void race_ChampionshipResult(uint32_t won)
{
    if (g.championshipResult)
        g.championshipResult(won);
}

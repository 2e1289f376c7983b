#include "race/race_hooks.h"

namespace {
RaceHooks g{};
} // namespace

void race_SetHooks(const RaceHooks* hooks) { g = hooks ? *hooks : RaceHooks{}; }

const RaceHooks& race_Hooks() { return g; }

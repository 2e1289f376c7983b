// The engine's start and end, over the record pools (scene/engine.h) with the
// drawing side's buffers, texture makers and first values.
#pragma once
#include <cstdint>

// (Re)allocates the four slot tables, freeing earlier ones with their
// records, and the frame's working buffers; the texture tables, the engine
// settings and the viewport take their first values. A failing step is
// reported with "Called by module ->" and gives 0.
uint32_t ge_Init();
// Deletes every record, frees the tables and the frame's buffers and clears
// the initialised flag; the maxima, textures, settings and viewport go back
// to their first values. 1.
uint32_t ge_Exit();

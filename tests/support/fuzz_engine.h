// For the fuzz targets over the 3D engine's loaders: the engine is set up
// once per process (setting it up costs more than most inputs), and after
// each input its objects and worlds go, which must leave the memory manager
// holding just what it held once the engine was set up.
#pragma once

// Sets the engine up on the first call; false when it could not be.
bool fuzz_EngineReady();
// Deletes every object and world (and the camera and light tables' entries
// stay); aborts when a block of the input's is left behind.
void fuzz_EngineEmpty();

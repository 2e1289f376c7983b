// The scene engine's side of the renderer's 3D-pass hooks: the frame record's
// words as the pass's slots (slot n is word n + 1) and its triangles.
#pragma once
#include "renderer/geodraw_3d.h"

GD_SCENE_HOOKS ge_FrameDrawHooks();

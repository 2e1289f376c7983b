// Every class that widget files may name: the framework's and the game's
// own. Start-up, the tools and the fuzz targets call it once before any
// widget file is read; like the framework's registration, a second call
// changes nothing.
#pragma once
#include "shell/package_build.h"

#include <functional>
#include <vector>

class MeSystem;

void fe_RegisterClasses();

// A sample screen of the game's widgets saved for mkdata (see
// widgets_SampleScreenMembers), with the game's classes in the registry
// while it is made; a registry made here goes again.
std::vector<PackageMember> fe_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build);

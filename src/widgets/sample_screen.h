// Sample screens for mkdata: a screen built in code by the caller and saved
// by the widgets' own Save into package members under a folder, the same
// bytes every run.
#pragma once
#include "shell/package_build.h"

#include <functional>
#include <vector>

class MeSystem;

// Registers the classes (and leaves the registry as it found it), runs
// build on a 640 x 480 system, saves every control and group it added and
// returns them as members named folder + file; empty when a save failed.
std::vector<PackageMember> widgets_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build);

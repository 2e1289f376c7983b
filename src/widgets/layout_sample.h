// The sample screen "Layout", built in code and saved by the widgets' own
// Save into package members under "Data\Menu\Data\Layout\": frames placing
// frames, groups with descriptions, a frame keeping a group stack.
#pragma once
#include "shell/package_build.h"

#include <vector>

// The members, the same bytes every run; empty when a save failed.
std::vector<PackageMember> widgets_SampleLayoutMembers();

// Sample screens for mkdata: a screen built in code by the caller and saved
// by the widgets' own Save into package members under a folder, the same
// bytes every run.
#pragma once
#include "shell/package_build.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <functional>
#include <vector>

class AcObject;
class MeButton;
class MeSystem;

// Registers the classes (and leaves the registry as it found it), runs
// build on a 640 x 480 system, saves every control and group it added and
// returns them as members named folder + file; empty when a save failed.
std::vector<PackageMember> widgets_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build);

// The control named, loaded into the system and placed in the group (when
// there is one) at x, y; the control back.
template <class C>
C* widgets_SamplePlace(MeSystem* system, LoGroup* group, C* control, const char* name, float x, float y)
{
    control->SetName(system, name);
    system->Objects().AddControl(LoControlRef(control));
    if (group)
        group->AppendControl(control, x, y);
    return control;
}

// A button of the standard look, its label in the font "normal" (align 0
// left, 1 centred), running the action; placed as widgets_SamplePlace does.
MeButton* widgets_SampleButton(MeSystem* system, LoGroup* group, const char* name, const char* label, AcObject* action,
                        float x, float y, float width, float height, uint8_t align = 0);

// A new group of the system.
inline LoGroup* widgets_SampleNewGroup(MeSystem* system, const char* name, const char* description)
{
    LoGroupRef group(new LoGroup(system, name, description));
    system->Objects().AddGroup(group);
    return group.Get();
}

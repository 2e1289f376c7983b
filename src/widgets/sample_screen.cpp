/*
 * Builds a screen in memory and returns its saved files as package members. The caller's build
 * function fills a system whose OpenWrite puts file contents into a map, and SaveAll writes
 * through it. The map is copied out before the system is deleted, and the button helper gives
 * callers a ready control to place.
 */
#include "widgets/sample_screen.h"

#include "foundation/streams.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/registration.h"
#include "widgets/text_graphical.h"
#include "widgets/system.h"

#include <map>
#include <string>

namespace {

class SampleWriter : public MeSystem {
public:
    SampleWriter() : MeSystem(640.0f, 480.0f) {}
    // Inserting into a std::map never moves its other elements, so the pointer handed to a writer
    // stays good while further files are opened.
    OutStream* OpenWrite(const char* name) override { return new VectorWriter(&files[name]); }

    std::map<std::string, std::vector<uint8_t>> files;
};

} // namespace

std::vector<PackageMember> widgets_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build)
{
    // The writer leaves the game's memory as it found it: a registry it made
    // goes again.
    const bool registered = MeClass::GetFirst() != nullptr;
    me_RegisterClasses();
    std::vector<PackageMember> members;
    auto* system = new SampleWriter();
    build(system);
    if (system->Objects().SaveAll())
        for (auto& [name, bytes] : system->files)
            members.push_back({folder + name, bytes});
    // The system goes first, while the classes of its objects are still registered.
    delete system;
    if (!registered)
        MeClass::DestroyRegistry();
    return members;
}

MeButton* widgets_SampleButton(MeSystem* system, LoGroup* group, const char* name, const char* label, AcObject* action,
                        float x, float y, float width, float height, uint8_t align)
{
    auto* text = new GrText(system, DaObjectRef(new DaString(system, label, nullptr)), align, "normal");
    *text->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    auto* made = widgets_SamplePlace(system, group, new MeButton(system, width, height, GrObjectRef(text)), name, x, y);
    *made->GetActionsRef() = AcObjectRef(action);
    return made;
}

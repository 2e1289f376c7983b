#include "widgets/sample_screen.h"

#include "foundation/streams.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include <map>
#include <string>

namespace {

class SampleWriter : public MeSystem {
public:
    SampleWriter() : MeSystem(640.0f, 480.0f) {}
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
    if (system->SaveAll())
        for (auto& [name, bytes] : system->files)
            members.push_back({folder + name, bytes});
    delete system;
    if (!registered)
        MeClass::DestroyRegistry();
    return members;
}

#include "widgets/sample_screen.h"

#include "foundation/streams.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include <map>
#include <string>

namespace {

// Keeps what each file received.
class CaptureStream : public OutStream {
public:
    explicit CaptureStream(std::vector<uint8_t>* bytes) : m_bytes(bytes) { m_bytes->clear(); }
    uint32_t PutByte(uint8_t byte) override
    {
        m_bytes->push_back(byte);
        return 1;
    }
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        m_bytes->insert(m_bytes->end(), p, p + count);
        return count;
    }
    void Flush() override {}

private:
    std::vector<uint8_t>* m_bytes;
};

class SampleWriter : public MeSystem {
public:
    SampleWriter() : MeSystem(640.0f, 480.0f) {}
    OutStream* OpenWrite(const char* name) override { return new CaptureStream(&files[name]); }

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

#include "foundation/byte_io.h"
#include "foundation/streams.h"
#include "frontend/registration.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A screen whose files live in memory.
class FileScreen : public MeSystem {
public:
    FileScreen() : MeSystem(640.0f, 480.0f) {}
    InStream* OpenRead(const char* name) override
    {
        auto found = files.find(name);
        return found == files.end() ? nullptr : new OwnedMemReader(found->second);
    }
    OutStream* OpenWrite(const char* name) override { return new VectorWriter(&saved[name]); }

    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, std::vector<uint8_t>> saved;
};

// The input is a little archive: per file a u8 name length, the name
// ("Root.control", "Main.group"), a u16 size and the bytes.
void unpack(const uint8_t* data, size_t size, std::map<std::string, std::vector<uint8_t>>* files)
{
    ByteReader in(data, size);
    while (in.remaining() > 0) {
        const uint8_t length = in.u8();
        std::string name(length, 0);
        in.bytes(name.data(), length);
        const uint16_t bytes = in.u16le();
        std::vector<uint8_t> file(std::min<size_t>(bytes, in.remaining()));
        in.bytes(file.data(), file.size());
        if (!in.ok())
            return;
        (*files)[name] = std::move(file);
    }
}

} // namespace

// Control and group files through the system's loaders, every class
// registered; the screen that loads is run, drawn, navigated and saved, and
// what it saves loads again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fe_RegisterClasses();
    auto* screen = new FileScreen();
    unpack(data, size, &screen->files);
    screen->FindControl("Root");
    screen->FindGroup("Main");
    screen->Update(0.25f);
    screen->Draw();
    screen->MovePointer(100.0f, 100.0f);
    screen->PointerPress(1);
    screen->Press6();
    screen->MovePointer(300.0f, 200.0f);
    screen->PointerRelease();
    if (auto* root = dynamic_cast<MeFrame*>(screen->GetFirstControl())) {
        root->SetGroup(screen->FindGroup("Other"), 0.0f, 0.0f, true);
        root->PopGroup(0.0f, 0.0f);
    }
    screen->Update(1.0f);
    screen->Draw();
    screen->SaveAll();
    const auto saved = screen->saved;
    delete screen;

    // What was saved loads again and saves to the same bytes.
    auto* again = new FileScreen();
    again->files = saved;
    for (const auto& [name, bytes] : saved) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".control") == 0)
            again->FindControl(stem.c_str());
        else
            again->FindGroup(stem.c_str());
    }
    again->SaveAll();
    for (const auto& [name, bytes] : saved) {
        auto found = again->saved.find(name);
        if (found == again->saved.end() || found->second != bytes)
            std::abort();
    }
    delete again;
    me_ClearDialogCalls();
    return 0;
}

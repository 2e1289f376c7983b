#include "foundation/streams.h"
#include "widgets/data_object.h"
#include "widgets/editor_dialogs.h"
#include "widgets/palette.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include <cstdlib>
#include <vector>

namespace {

// A screen with a few of the game's kinds of variables, for records to bind to.
MeSystem* screen()
{
    static uint32_t soundOn = 1;
    static float volume = 0.5f;
    static char label[16] = "text";
    static MeSystem* system = [] {
        me_RegisterClasses();
        auto* s = new MeSystem(640.0f, 480.0f);
        s->Objects().AddVariableUL("SoundOn", &soundOn);
        s->Objects().AddVariableFloat("Volume", &volume);
        s->Objects().AddVariableString("Label", label, 15);
        return s;
    }();
    return system;
}

// Reads records to the first failure; every record read is used.
std::vector<DaObjectRef> readAll(const uint8_t* data, size_t size, bool* whole)
{
    std::vector<DaObjectRef> records;
    MemReader in(data, uint32_t(size));
    *whole = true;
    while (in.Available() > 0) {
        DaObjectRef r;
        if (!DaObject::LoadByName(&in, &r, screen())) {
            *whole = false;
            break;
        }
        if (r) {
            r->GetText();
            r->GetFloat();
            r->TextLength();
            r->GetItemCount();
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<uint8_t> saveAll(std::vector<DaObjectRef>& records)
{
    BufferWriter out;
    for (DaObjectRef& r : records)
        if (!DaObject::SaveByName(&out, &r))
            std::abort(); // what was read must be writable
    return out.Take();
}

void release(std::vector<DaObjectRef>& records)
{
    for (DaObjectRef& r : records)
        ObjectRef::ReleaseData(&r);
}

} // namespace

// Data records as a file of them holds, then the same bytes as colour
// records. What reads writes back, and the written bytes read back to
// themselves.
// Screen files nest records deeply: inputs up to 512 KB.
extern "C" size_t vrax_FuzzMaxLen() { return 512 * 1024; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool whole = false;
    std::vector<DaObjectRef> records = readAll(data, size, &whole);
    const std::vector<uint8_t> saved = saveAll(records);
    release(records);
    std::vector<DaObjectRef> again = readAll(saved.data(), saved.size(), &whole);
    if (!whole || saveAll(again) != saved)
        std::abort();
    release(again);
    me_ClearDialogCalls();

    MemReader in(data, uint32_t(size));
    MeColor colour = nullptr;
    while (me_ColorLoad(&in, &colour)) {
        BufferWriter out;
        if (!me_ColorSave(&out, colour))
            std::abort();
        MeColor back = nullptr;
        MemReader reread(out.Bytes().data(), uint32_t(out.Bytes().size()));
        if (!me_ColorLoad(&reread, &back) || (colour == nullptr) != (back == nullptr))
            std::abort();
        if (me_IsPaletteColor(colour) && back != colour)
            std::abort();
        me_ColorRelease(&back);
    }
    me_ColorRelease(&colour);
    return 0;
}

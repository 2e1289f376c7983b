#include "foundation/byte_io.h"
#include "foundation/streams.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "widgets/editor_dialogs.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/scroller.h"
#include "widgets/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Files by name, looked up by the loaders' names as they are, without a
// string made for each look (the screen opens its files hundreds of times an
// input).
using Files = std::map<std::string, std::vector<uint8_t>, std::less<>>;

// A screen whose files live in memory, with a few fonts for the markup.
class FileScreen : public MeSystem {
public:
    FileScreen() : MeSystem(640.0f, 480.0f)
    {
        for (const char* font : fe_FontNames)
            Objects().AddFont(font);
    }
    InStream* OpenRead(const char* name) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        if (opened.find(name) == opened.end())
            opened.insert(name);
        // The files stay put while the screen lives: read where they lie.
        return new MemReader(found->second.data(), uint32_t(found->second.size()));
    }
    // Every control file that was read became a loaded control.
    bool LoadedWhole() const
    {
        for (const std::string& name : opened) {
            if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".control") != 0)
                continue;
            bool loaded = false;
            for (uint32_t i = 0; i < Objects().GetControlCount() && !loaded; ++i) {
                const char* control = Objects().GetControl(i)->GetNameText();
                loaded = control && name.compare(0, name.size() - 8, control) == 0 && std::strlen(control) == name.size() - 8;
            }
            if (!loaded)
                return false;
        }
        return true;
    }
    OutStream* OpenWrite(const char* name) override { return new VectorWriter(&saved[name]); }

    Files files;
    Files saved;
    std::set<std::string, std::less<>> opened;
};

// The input is a little archive: per file a u8 name length, the name
// ("Root.control", "Main.group"), a u16 size and the bytes. The root is
// "Root", or without a file of that name the first control file's.
void unpack(const uint8_t* data, size_t size, Files* files, std::string* root)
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
        if (root->empty() && name.size() > 8 && name.compare(name.size() - 8, 8, ".control") == 0)
            *root = name.substr(0, name.size() - 8);
        (*files)[name] = std::move(file);
    }
}

// Control and group files through the system's loaders; the screen that
// loads is run, drawn, navigated and saved, and what it saves loads again.
void runFiles(const uint8_t* data, size_t size, bool groupFirst)
{
    auto* screen = new FileScreen();
    std::string root;
    unpack(data, size, &screen->files, &root);
    if (root.empty() || screen->files.count("Root.control"))
        root = "Root";
    if (groupFirst)
        screen->Objects().FindGroup("Main");
    screen->Objects().FindControl(root.c_str());
    screen->Objects().FindGroup("Main");
    screen->Update(0.25f);
    screen->Draw();
    screen->Input().MovePointer(100.0f, 100.0f);
    screen->Input().PointerPress(1);
    screen->Input().PressKey(ME_KEY_RIGHT);
    screen->Input().MovePointer(300.0f, 200.0f);
    screen->Input().PointerRelease();
    if (auto* root = dynamic_cast<MeFrame*>(screen->GetFirstControl())) {
        root->SetGroup(screen->Objects().FindGroup("Other"), 0.0f, 0.0f, true);
        root->PopGroup(0.0f, 0.0f);
    }
    screen->Update(1.0f);
    screen->Draw();
    screen->Objects().SaveAll();
    const auto saved = screen->saved;
    // A screen whose files read in part may still hold a control whose body
    // did not read (a frame a stack text names): only a screen whose control
    // files all read must save the same bytes again.
    const bool whole = screen->LoadedWhole();
    delete screen;
    if (!whole)
        return;

    auto* again = new FileScreen();
    again->files = saved;
    for (const auto& [name, bytes] : saved) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".control") == 0)
            again->Objects().FindControl(stem.c_str());
        else
            again->Objects().FindGroup(stem.c_str());
    }
    again->Objects().SaveAll();
    for (const auto& [name, bytes] : saved) {
        auto found = again->saved.find(name);
        if (found == again->saved.end() || found->second != bytes) {
            // Where the second save went its own way, for the one who reads the crash.
            if (found == again->saved.end()) {
                std::fprintf(stderr, "%s: not saved again\n", name.c_str());
            } else {
                size_t at = 0;
                while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at])
                    ++at;
                std::fprintf(stderr, "%s: saved again differs at byte %zu (%zu bytes, then %zu)\n", name.c_str(), at,
                             bytes.size(), found->second.size());
            }
            std::abort();
        }
    }
    delete again;
}

// The bytes as the clipboard, pasted into a screen, run and drawn, copied
// and pasted again.
void runClipboard(const uint8_t* data, size_t size)
{
    auto* screen = new FileScreen();
    auto* root = new MeFrame(screen, 640.0f, 480.0f, LoGroupRef(new LoGroup(screen, "Main")));
    root->SetName(screen, "Root");
    screen->Objects().AddControl(LoControlRef(root));
    screen->SetFirstControl(root);
    screen->GetEditState().clipboard.assign(data, data + size);
    if (LoControlRef pasted = root->Paste(100.0f, 100.0f)) {
        for (int i = 0; i < 3; ++i) {
            screen->Update(0.4f);
            screen->Draw();
            screen->Input().MovePointer(120.0f + 40.0f * float(i), 110.0f);
            screen->Input().PointerPress(1);
            screen->Input().PointerRelease();
        }
        pasted->Copy();
        root->Paste(300.0f, 300.0f);
        screen->Update(0.1f);
        screen->Draw();
    }
    delete screen;
}

// The bytes as a scrolling text file: converted, then scrolled and drawn
// through several passes in a short and a tall rectangle. Steps of a few
// lines, one of a single line and now and then one of many cover the
// distance two hundred small steps took, with a fifth of the draws (which
// cost the most: every line in view is drawn at each).
void runScrollerText(const uint8_t* data, size_t size)
{
    auto* screen = new FileScreen();
    screen->files["Credits.txt"].assign(data, data + size);
    auto* scroller = new GrScroller(screen);
    GrObjectRef hold(scroller);
    *scroller->GetTextFileRef() = DaObjectRef(new DaString(screen, "Credits.txt", nullptr));
    scroller->ReloadText(screen);
    FxPainter outer(FxObjectRef(screen->GetPainter()), GrPaintState{}, nullptr);
    FxPainter painter(FxObjectRef(), GrPaintState{}, &outer);
    for (int frame = 0; frame < 40; ++frame) {
        scroller->Step(0, frame % 8 == 0 ? 3.0f : frame % 8 == 4 ? 0.35f : 2.0f);
        GrPaintRecord record;
        record.rect[0] = 10.0f;
        record.rect[1] = 20.0f;
        record.rect[2] = 200.0f;
        record.rect[3] = frame < 20 ? 30.0f : 150.0f;
        scroller->Paint(screen, &record, &painter);
        if (scroller->GetCurrent() > scroller->GetText().size())
            std::abort();
    }
    ObjectRef::ReleaseGraphic(&hold);
    delete screen;
}

} // namespace

// A selector byte, then the bytes: 0 control and group files (an archive,
// the root control first), 1 the same with the group first, 2 a clipboard,
// 3 a scrolling text file. Every class is registered.
// Screen files nest records deeply: inputs up to 512 KB.
extern "C" size_t vrax_FuzzMaxLen() { return 512 * 1024; }

// An input reaches thousands of features; libFuzzer's default (entropic)
// schedule counts each one's frequency at every run, which took more time
// than the input itself (43 % against 14 %). The plain schedule runs half
// again as many inputs a second and found more new ones in the same minute.
// An input makes and frees thousands of small objects: the memory the
// allocator keeps is not given back to the system every second, only to be
// faulted in again page by page.
extern "C" const char* const* vrax_FuzzOptions()
{
    static const char* const options[] = {"-entropic=0", "-purge_allocator_interval=-1", nullptr};
    return options;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Once: registering again replaces each of the hundred descriptors,
    // walking the whole registry for each, at every input.
    static const bool registered = (fe_RegisterClasses(), true);
    (void)registered;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 4) {
    case 0:
    case 1:
        runFiles(data, size, selector % 4 == 1);
        break;
    case 2:
        runClipboard(data, size);
        break;
    default:
        runScrollerText(data, size);
        break;
    }
    me_ClearDialogCalls();
    return 0;
}

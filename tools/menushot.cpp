// Draws a widget screen headless and saves the last frame as a 640 x 480
// TGA: the screen's control and group files are read from the game's
// folder or packages (or a plain folder), its root control is loaded, and it
// runs for a while or through a script of input events.
//
//   menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]
//            [--folder DIR] [--seconds S] [--grid] [--outline]
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "frontend/registration.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/video_software.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/system_screen.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 640, kHeight = 480;

int fail(const char* what)
{
    std::fprintf(stderr, "menushot: %s\n", what);
    return 1;
}

// The screen's files come from "Data\Menu\Data\SCREEN\" (a loose file in the
// game folder first, else the packages) or from a plain folder; rectangles
// go into the 2D back end's queue.
class ShotScreen : public MeSystem {
public:
    ShotScreen(std::string screen, std::string folder)
        : MeSystem(float(kWidth), float(kHeight)), m_screen(std::move(screen)), m_folder(std::move(folder))
    {
    }

    InStream* OpenRead(const char* name) override
    {
        std::vector<uint8_t> bytes;
        if (!m_folder.empty()) {
            if (files::readFile((fs::path(m_folder) / name).string().c_str(), &bytes) != files::ERR_NONE)
                return nullptr;
            return new OwnedMemReader(std::move(bytes));
        }
        const std::string path = "Data\\Menu\\Data\\" + m_screen + "\\" + name;
        if (files::readFile(path.c_str(), &bytes) == files::ERR_NONE)
            return new OwnedMemReader(std::move(bytes));
        uint32_t size = 0;
        void* buffer = file_Load(path.c_str(), &size);
        if (!buffer)
            return nullptr;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.assign(p, p + size);
        file_Free(buffer);
        return new OwnedMemReader(std::move(bytes));
    }

    bool DrawRect(const MeRectRecord* rect) override
    {
        const auto left = int16_t(rect->left), top = int16_t(rect->top);
        const auto right = int16_t(rect->left + rect->width), bottom = int16_t(rect->top + rect->height);
        const GFX_POINT16 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        const GFX_COLOUR colour{uint8_t(rect->colour[0] * 255.0f), uint8_t(rect->colour[1] * 255.0f),
                                uint8_t(rect->colour[2] * 255.0f), uint8_t(rect->colour[3] * 255.0f)};
        return gfx_Polygon4DrawPlatform(corners, &colour, 0) == 1;
    }

private:
    std::string m_screen;
    std::string m_folder;
};

// Writes the trace lines.
class Trace : public MeObserver {
public:
    void OnEvent(LoControl* control, MeEvent event, MePoint point) override
    {
        const char* name = control ? control->GetNameText() : nullptr;
        std::printf("event %s %u %u %g %g\n", name && *name ? name : "-", event.category, event.code,
                    double(point.x), double(point.y));
    }
    void OnStackText(MeFrame* frame, const char* text) override
    {
        const char* name = frame->GetNameText();
        std::printf("stack %s %s\n", name && *name ? name : "-", text);
    }
    void OnQuit() override { std::printf("quit\n"); }
};

struct Options {
    std::string game, screen, out, events, root, folder;
    double seconds = 1.0;
    bool trace = false, grid = false, outline = false;
};

// A one-unit grey line inside each placed control of the shown groups.
void outlineGroup(ShotScreen& screen, LoGroup* group, uint32_t depth)
{
    if (!group || depth > ME_MAX_FRAME_DEPTH)
        return;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        float x = 0.0f, y = 0.0f;
        if (screen.GetControlOrigin(entry, &x, &y)) {
            const float w = entry->control->GetWidth(), h = entry->control->GetHeight();
            MeRectRecord line;
            line.colour[0] = line.colour[1] = line.colour[2] = 0.5f;
            const float sides[4][4] = {{x, y, w, 1}, {x, y + h - 1, w, 1}, {x, y, 1, h}, {x + w - 1, y, 1, h}};
            for (const auto& side : sides) {
                line.left = side[0];
                line.top = side[1];
                line.width = side[2];
                line.height = side[3];
                screen.DrawRect(&line);
            }
        }
        if (auto* frame = dynamic_cast<MeFrame*>(entry->control.Get()))
            outlineGroup(screen, frame->GetGroup(), depth + 1);
    }
}

bool drawFrame(ShotScreen& screen, const Options& options)
{
    if (!gd_BeginDraw())
        return false;
    gd_ClearBack(0, 0, 0, 1);
    screen.Draw();
    if (options.outline) {
        if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl()))
            outlineGroup(screen, root->GetGroup(), 1);
        if (MeFrame* active = screen.GetActiveFrame())
            outlineGroup(screen, active->GetGroup(), 1);
    }
    gd_Draw2D();
    return gd_EndDraw() == 1;
}

// Runs frames for the time; false once the screen has ended.
bool run(ShotScreen& screen, const Options& options, double seconds, float step, bool* ended)
{
    const long frames = std::max(1L, long(seconds / double(step) + 0.5));
    for (long i = 0; i < frames && !*ended; ++i) {
        if (!screen.Update(step))
            *ended = true;
        else if (!drawFrame(screen, options))
            return false;
    }
    return true;
}

MeFrame* frameNamed(ShotScreen& screen, const std::string& name)
{
    return dynamic_cast<MeFrame*>(screen.FindControl(name.c_str()).Get());
}

bool runScript(ShotScreen& screen, const Options& options, float step, bool* ended)
{
    std::ifstream script(options.events);
    if (!script) {
        std::fprintf(stderr, "menushot: no event script %s\n", options.events.c_str());
        return false;
    }
    std::string line;
    while (!*ended && std::getline(script, line)) {
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#')
            continue;
        if (command == "wait") {
            double s = 0;
            in >> s;
            if (!run(screen, options, s, step, ended))
                return false;
        } else if (command == "move") {
            float x = 0, y = 0;
            in >> x >> y;
            screen.MovePointer(x, y);
        } else if (command == "press") {
            uint32_t button = 1;
            in >> button;
            screen.PointerPress(button);
        } else if (command == "release") {
            screen.PointerRelease();
        } else if (command == "key") {
            uint32_t code = 0;
            in >> code;
            screen.PressKey(uint16_t(code));
            screen.ReleaseKey(uint16_t(code));
        } else if (command == "char") {
            std::string c;
            in >> c;
            const auto character = uint16_t(c.empty() ? ' ' : uint8_t(c[0]));
            screen.CharPress(character);
            screen.CharRelease(character);
        } else if (command == "quit") {
            float delay = 0;
            in >> delay;
            screen.Quit(delay);
        } else if (command == "group" || command == "pop") {
            std::string frameName, groupName, push;
            float timeIn = 0, timeOut = 0;
            in >> frameName;
            if (command == "group")
                in >> groupName;
            in >> timeIn >> timeOut >> push;
            MeFrame* frame = frameNamed(screen, frameName);
            if (!frame) {
                std::fprintf(stderr, "menushot: no frame %s\n", frameName.c_str());
                continue;
            }
            if (command == "pop")
                frame->PopGroup(timeIn, timeOut);
            else
                frame->SetGroup(groupName == "-" ? LoGroupRef() : screen.FindGroup(groupName.c_str()), timeIn,
                                timeOut, push == "push");
        } else {
            std::fprintf(stderr, "menushot: unknown command %s\n", command.c_str());
        }
        std::fflush(stdout);
    }
    return true;
}

int shoot(const Options& options)
{
    std::error_code error;
    const fs::path out = fs::absolute(options.out, error);
    const fs::path events = options.events.empty() ? fs::path() : fs::absolute(options.events, error);
    const fs::path folder = options.folder.empty() ? fs::path() : fs::absolute(options.folder, error);
    fs::current_path(options.game, error);
    if (error)
        return fail("no game folder");
    HeadlessPresenter presenter;
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &presenter));
    if (drender_Init(nullptr, 0) != 1 ||
        drender_InitDisplayMode(kWidth, kHeight, DRENDER_32BIT | DRENDER_ZBUFFER | DRENDER_ONE_BACKBUFFER) != 1) {
        video_Install(nullptr);
        return fail("no 640 x 480 display mode");
    }
    sys_SetScreenSize(kWidth, kHeight);
    int result = 1;
    auto* package = new UGP007_PakFileHandler();
    if (gfx_InitPlatform() != 1) {
        fail("the 2D drawing did not start");
    } else if (package->Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK) {
        fail("no data package");
    } else {
        main_PakHandler = package;
        fe_RegisterClasses();
        Options local = options;
        local.events = events.string();
        Trace trace;
        auto* screen = new ShotScreen(options.screen, folder.string());
        if (options.trace)
            screen->SetObserver(&trace);
        screen->SetGridVisible(options.grid);
        std::string root = options.root;
        if (root.empty())
            root = options.screen == "Main" ? "BaseFrame" : options.screen == "Ingame" ? "GameFrame" : options.screen + "Frame";
        const uint64_t nanoseconds = platform::clock_ParseFixedFrameMs(std::getenv("VRAX2_FIXED_FRAME_MS"));
        const float step = nanoseconds ? float(double(nanoseconds) / 1e9) : 0.01f;
        if (!screen->FindControl(root.c_str())) {
            fail("the root control did not load");
        } else {
            bool ended = false;
            const bool ok = options.events.empty() ? run(*screen, local, options.seconds, step, &ended)
                                                   : runScript(*screen, local, step, &ended);
            if (!ok)
                fail("a frame was not drawn");
            else if (!drawFrame(*screen, local) || !tool_SaveBackBufferTga(out.string()))
                fail("the picture was not written");
            else
                result = 0;
        }
        delete screen;
        main_PakHandler = nullptr;
    }
    delete package;
    gfx_ExitPlatform();
    drender_Exit();
    video_Install(nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    log_SetOutput(tool_LogToStderr);
    Options options;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--events" && more)
            options.events = argv[++i];
        else if (arg == "--root" && more)
            options.root = argv[++i];
        else if (arg == "--folder" && more)
            options.folder = argv[++i];
        else if (arg == "--seconds" && more)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--trace")
            options.trace = true;
        else if (arg == "--grid")
            options.grid = true;
        else if (arg == "--outline")
            options.outline = true;
        else
            plain.push_back(arg);
    }
    if (plain.size() != 3) {
        std::fprintf(stderr, "usage: menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]\n"
                             "                [--folder DIR] [--seconds S] [--grid] [--outline]\n");
        return 2;
    }
    options.game = plain[0];
    options.screen = plain[1];
    options.out = plain[2];
    return shoot(options);
}

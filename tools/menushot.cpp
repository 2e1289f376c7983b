// Draws a widget screen headless and saves the last frame as a 640 x 480
// TGA: the screen's control and group files are read from the game's
// folder or packages (or a plain folder), its root control is loaded, and it
// runs for a while or through a script of input events.
//
//   menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]
//            [--folder DIR] [--seconds S] [--grid] [--outline]
//
// The screen's Save writes loose files where it reads them first. The
// sample screens' variables and functions and the car set-up's variables
// are registered; a script line "set NAME TEXT" gives a variable a text as
// a widget would. With --trace each
// function call is a line "call NAME", each edit-menu command "menu PATH",
// and the variables end the trace as "var NAME = TEXT".
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "frontend/setup_variables.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/video_software.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/config_values.h"
#include "shell/control_layout.h"
#include "shell/file_load.h"
#include "shell/game_input.h"
#include "shell/languages.h"
#include "shell/main_package.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 640, kHeight = 480;

int fail(const char* what)
{
    std::fprintf(stderr, "menushot: %s\n", what);
    return 1;
}

// The fonts in the order start-up loads them.
constexpr uint32_t kFontLoadOrder[] = {2, 1, 3, 4, 5};

// The language and its fonts as start-up takes them: the first language's
// texts and its five fonts, every printable character pre-rendered in the
// three text fonts and the glyph texts in the two digital ones. False
// leaves texts undrawn.
bool startFonts()
{
    prefs_BuildCharTable();
    if (!main_LanguageScan() || main_LanguageCount() == 0 || !main_LanguageSelect(0))
        return false;
    void* texts = nullptr;
    uint32_t size = 0;
    if (main_LanguageLoadTexts(&texts, &size)) {
        prefs_SetLanguageTexts(texts, size);
        main_LanguageFreeTexts(&texts);
    }
    for (uint32_t font : kFontLoadOrder)
        if (!font_Load(font) || !font_Relocate(font))
            return false;
    if (font_InitPlatform() != 1)
        return false;
    std::vector<uint16_t> list;
    for (uint16_t font : {1, 2, 3}) {
        for (uint16_t c = 0x20; c < 0x7F; ++c) {
            list.push_back(font_CharacterId(c));
            list.push_back(font);
        }
    }
    for (uint16_t font : {4, 5}) {
        for (uint16_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 20, 38}) {
            list.push_back(id);
            list.push_back(font);
        }
    }
    list.push_back(FONT_STRINGS);
    return menu_TextsPrerender(list.data()) == 1;
}

// The configured layout, or the built-in one, becomes the current layout
// (the spare record's), whose response and force feedback the set-up
// variables edit.
void startControlLayouts()
{
    if (!ctrllayout_Init())
        return;
    ControlLayout* layout = ctrllayout_FindByName(main_Settings.controlLayout);
    if (!layout)
        layout = ctrllayout_FindByName(ctrllayout_GetDefaultName());
    ctrllayout_SetCurrent(layout);
}

void stopFonts()
{
    font_ExitPlatform();
    for (uint32_t font : kFontLoadOrder)
        if (font_Get(font))
            font_Free(font);
    main_LanguageClose();
}

// The screen's files come from "Data\Menu\Data\SCREEN\" (a loose file in the
// game folder first, else the packages) or from a plain folder; everything
// else is the menu screen's own.
class ShotScreen : public MenuScreen {
public:
    ShotScreen(std::string screen, std::string folder) : m_screen(std::move(screen)), m_folder(std::move(folder)) {}

    OutStream* OpenWrite(const char* name) override
    {
        const std::string path = m_folder.empty()
                                     ? files::resolve(("Data\\Menu\\Data\\" + m_screen + "\\" + name).c_str())
                                     : (fs::path(m_folder) / name).string();
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        auto* stream = new MeAtomicFile(path.c_str());
        if (!stream->IsOpen()) {
            delete stream;
            return nullptr;
        }
        return stream;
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
        auto* reader = new MenuFileReader(path.c_str());
        if (!reader->IsOpen()) {
            delete reader;
            return nullptr;
        }
        return reader;
    }

private:
    std::string m_screen;
    std::string m_folder;
};

// A function of the sample screens: answers true, and traces its calls.
class ShotFunction : public MeFunction {
public:
    ShotFunction(const char* name, const bool* trace) : MeFunction(name), m_trace(trace) {}
    bool Call() override
    {
        if (*m_trace)
            std::printf("call %s\n", GetName());
        return true;
    }

private:
    const bool* m_trace;
};

// Writes the trace lines.
class Trace : public MeObserver {
public:
    void OnEvent(LoControl* control, MeEvent event, MePoint point) override
    {
        const char* name = control ? control->GetNameText() : nullptr;
        std::printf("event %s %u %u %g %g\n", name && *name ? name : "-", event.category, event.code, double(point.x),
                    double(point.y));
    }
    void OnStackText(MeFrame* frame, const char* text) override
    {
        const char* name = frame->GetNameText();
        std::printf("stack %s %s\n", name && *name ? name : "-", text);
    }
    // The variables come last, before the screen's end.
    void OnQuit() override
    {
        PrintVariables();
        std::printf("quit\n");
    }
    void SetScreen(MeSystem* screen) { m_screen = screen; }
    // Once.
    void PrintVariables()
    {
        MeSystem* screen = std::exchange(m_screen, nullptr);
        for (uint32_t i = 0; screen && i < screen->GetVariableCount(); ++i) {
            DaObjectRef variable = screen->GetVariable(i);
            const char* text = variable->GetText();
            std::printf("var %s = %s\n", variable->GetName() ? variable->GetName() : "-", text ? text : "");
        }
    }

private:
    MeSystem* m_screen = nullptr;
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
        if (!screen.InputStep(step) || !screen.Update(step))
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
            // Where the pointer service puts it, as the next input step reads it.
            float placedX = x, placedY = y;
            screen.SetPointerPosition(x, y, &placedX, &placedY);
            screen.MovePointer(placedX, placedY);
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
        } else if (command == "set") {
            // The variable's own parsing, as a widget editing it would.
            std::string name, text;
            in >> name;
            std::getline(in >> std::ws, text);
            DaObjectRef variable = screen.FindVariable(name.c_str());
            if (!variable)
                std::fprintf(stderr, "menushot: no variable %s\n", name.c_str());
            else
                variable->SetFromText(text.c_str());
        } else if (command == "quit") {
            float delay = 0;
            in >> delay;
            screen.Quit(delay);
        } else if (command == "menu") {
            std::string path;
            std::getline(in >> std::ws, path);
            if (options.trace)
                std::printf("menu %s\n", path.c_str());
            // Opened as the secondary button opens it over the hovered control.
            screen.Press3();
            screen.Release3();
            LoGroup* active = screen.GetActiveGroup();
            LoEntry* front = active ? active->GetControl(0) : nullptr;
            auto* menu = front ? dynamic_cast<MePopupMenu*>(front->control.Get()) : nullptr;
            LoControlRef hold(menu);
            if (!menu || !menu->RunPath(path.c_str()))
                std::fprintf(stderr, "menushot: no menu entry %s\n", path.c_str());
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
                frame->SetGroup(groupName == "-" ? LoGroupRef() : screen.FindGroup(groupName.c_str()), timeIn, timeOut,
                                push == "push");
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
        const bool fonts = startFonts();
        Options local = options;
        local.events = events.string();
        Trace trace;
        auto* screen = new ShotScreen(options.screen, folder.string());
        // The control layouts as start-up loads them; one record serves
        // every device, as in the main menu.
        startControlLayouts();
        ginput_SetActive(ginput_Spare());
        if (options.trace) {
            screen->SetObserver(&trace);
            trace.SetScreen(screen);
        }
        uint32_t sampleLocked = 0, sampleToggle = 0;
        screen->AddVariableUL("SampleLocked", &sampleLocked);
        screen->AddVariableUL("SampleToggle", &sampleToggle);
        // The Texts screen's: a lap time, the lamp and its gate, a volume and
        // a name of at most 15 characters.
        uint32_t sampleTime = 8345, sampleLamp = 0, sampleGate = 0;
        float sampleVolume = 5.0f;
        char sampleText[16] = {};
        screen->AddVariableUL("SampleTime", &sampleTime);
        screen->AddVariableUL("SampleLamp", &sampleLamp);
        screen->AddVariableUL("SampleGate", &sampleGate);
        screen->AddVariableFloat("SampleVolume", &sampleVolume);
        screen->AddVariableString("SampleText", sampleText, 15);
        for (const char* name : {"Ping", "Locked", "SwitchOn", "SwitchOff", "Page2"})
            screen->AddFunction(ObjectRef(new ShotFunction(name, &options.trace)));
        // The settings' car set-up (the defaults here) as the race set-up's,
        // edited through the variables every set-up screen registers.
        race_SettingsFromConfig();
        fe_AddCarSetupVariables(screen);
        screen->SetGridVisible(options.grid);
        std::string root = options.root;
        if (root.empty())
            root = options.screen == "Main"     ? "BaseFrame"
                   : options.screen == "Ingame" ? "GameFrame"
                                                : options.screen + "Frame";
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
        trace.PrintVariables();
        delete screen;
        (void)fonts;
        stopFonts();
        ginput_SetActive(nullptr);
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

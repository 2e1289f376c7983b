// Draws a widget screen headless and saves the last frame as a 640 x 480
// TGA: the screen's control and group files are read from the game's
// folder or packages (or a plain folder), its root control is loaded, and it
// runs for a while or through a script of input events.
//
//   menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]
//            [--folder DIR] [--seconds S] [--grid] [--outline]
//
// The screen's Save writes loose files where it reads them first. The
// sample screens' variables and functions are registered; with --trace each
// function call is a line "call NAME", each edit-menu command "menu PATH",
// each dialog `dialog open CLASS "TITLE" "TEXT"` and `dialog close CLASS`,
// and the variables end the trace as "var NAME = TEXT". Editing is on: the
// secondary button opens edit menus and the editor's dialogs.
//
// Script targets: "move X Y" or "move TARGET", TARGET one of "control NAME"
// (the centre of a loaded control where it shows) or, in the frontmost
// dialog, "button LABEL", "row TEXT" (the first list row of that text in
// the dialog's lists, front first, scrolled into view), "field", "close", "title". "click TARGET" moves,
// presses and releases; "type TEXT" clicks the dialog's edit box, rubs its
// text out, types TEXT and ends with key 2; "drag DX DY" presses where the
// pointer is, moves there in steps of at most 4 units and releases. A target
// that is not there ends the run with "script line N: ..." and status 1.
#include "tool_support.h"
#include "editor/editor.h"
#include "editor/editor_dialog.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "frontend/registration.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/video_software.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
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

// The font "system" is the game's font 2, as the front end maps it.
constexpr uint32_t kSystemFont = 2;

// Loads the font and pre-renders its printable characters; false leaves
// texts undrawn.
bool startFont()
{
    // The one-character strings the texts are drawn from.
    prefs_BuildCharTable();
    uint32_t size = 0;
    void* data = file_Load("Data\\Fonts\\Normal.fnt", &size);
    if (!data)
        return false;
    const bool loaded = font_LoadImage(kSystemFont, data, size) == 1 && font_Relocate(kSystemFont) == 1;
    file_Free(data);
    if (!loaded || font_InitPlatform() != 1)
        return false;
    std::vector<uint16_t> list;
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
        list.push_back(font_CharacterId(c));
        list.push_back(uint16_t(kSystemFont));
    }
    list.push_back(FONT_STRINGS);
    return menu_TextsPrerender(list.data()) == 1;
}

GFX_COLOUR colourOf(const float rgba[4])
{
    auto channel = [](float v) { return uint8_t(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    return GFX_COLOUR{channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), channel(rgba[3])};
}

// The screen's files come from "Data\Menu\Data\SCREEN\" (a loose file in the
// game folder first, else the packages) or from a plain folder; rectangles,
// pictures and texts go into the 2D back end's queue.
class ShotScreen : public MeSystem {
public:
    ShotScreen(std::string screen, std::string folder)
        : MeSystem(float(kWidth), float(kHeight)), m_screen(std::move(screen)), m_folder(std::move(folder))
    {
    }
    ~ShotScreen() override
    {
        for (auto& [name, handle] : m_textures)
            gfx_TextureFreePlatform(&handle);
    }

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

    // "Data\Menu\" + the name, loaded once; an uploaded picture of that
    // name is drawn instead. Stretched over the rectangle when scaled.
    bool DrawPicture(const char* picture, const MeRectRecord* rect) override
    {
        GFX_HANDLE_PC* handle = texture(picture);
        if (!handle)
            return true;
        if (!(rect->width > 0.0f) || !(rect->height > 0.0f))
            return true;
        const bool scaled = (rect->flags & 0xFF) == 1;
        GFX_SPRITE sprite{};
        sprite.x = int16_t(rect->left);
        sprite.y = int16_t(rect->top);
        sprite.width = scaled ? uint16_t(rect->width) : 0;
        sprite.height = scaled ? uint16_t(rect->height) : 0;
        const GFX_COLOUR colour = colourOf(rect->colour);
        return gfx_PolygonTexturedDisplayPlatform(&handle, &sprite, &colour) == 1;
    }

    bool UploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels, uint32_t) override
    {
        if (!name || !pixels || width == 0 || height == 0 || width > 0x8000 || height > 0xFFFF)
            return false;
        uint32_t pitch = 2;
        while (pitch < width * 2)
            pitch <<= 1;
        Image image{
            IMAGE_FORMAT_RGB565, width, pitch, height, static_cast<uint8_t*>(const_cast<void*>(pixels)), nullptr, 0};
        // A texture that took the image as it is is refreshed in place; one
        // the back end had to pad or convert is made again.
        auto found = m_textures.find(name);
        GFX_HANDLE_PC* old = found != m_textures.end() ? found->second : nullptr;
        if (old && old->image && old->paddingX == 0 && old->paddingY == 0 && old->width == width &&
            old->height == height && old->image->format == image.format)
            return gfx_TextureUpdatePlatform(&found->second, &image) == 1;
        if (old)
            gfx_TextureFreePlatform(&found->second);
        GFX_HANDLE_PC* handle = nullptr;
        if (gfx_TextureCreatePlatform(&handle, &image) != 1)
            return false;
        m_textures[name] = handle;
        return true;
    }

    bool DrawText(const char* text, const char*, const MeRectRecord* rect, uint32_t) override
    {
        if (!m_fonts || !text || !*text)
            return true;
        // The record's align byte: left, centred or right in the rectangle.
        // Texts sliding in from beyond an edge keep their place there.
        const uint32_t align = (rect->flags >> 8) & 0xFF;
        const float x = align == 1 ? rect->left + rect->width * 0.5f : align == 2 ? rect->left + rect->width : rect->left;
        auto place = [](float v) { return uint16_t(int16_t(std::fmin(std::fmax(v, -32768.0f), 32767.0f))); };
        FONT_STATE state{5,
                         0,
                         place(x),
                         place(rect->top),
                         uint16_t(align == 1 ? FONT_ALIGN_CENTRE : align == 2 ? FONT_ALIGN_RIGHT : FONT_ALIGN_LEFT),
                         0,
                         uint16_t(kSystemFont)};
        const GFX_COLOUR colour = colourOf(rect->colour);
        return font_Print(&state, text, &colour) == 1;
    }

    float MeasureText(const char* text, const char*, float, float, uint32_t, float* width, float* height,
                      uint32_t* lines) override
    {
        int32_t w = 0, extent = 0;
        if (m_fonts && text)
            font_TextMeasure(kSystemFont, text, &w, &extent, nullptr);
        *width = float(w);
        *height = float(extent);
        *lines = 1;
        return float(w);
    }

    void SetFonts(bool on) { m_fonts = on; }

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
        const GFX_COLOUR colour = colourOf(rect->colour);
        return gfx_Polygon4DrawPlatform(corners, &colour, 0) == 1;
    }

private:
    // The picture's texture: uploaded, or loaded once; a missing one is
    // reported once.
    GFX_HANDLE_PC* texture(const char* picture)
    {
        if (!picture)
            return nullptr;
        auto found = m_textures.find(picture);
        if (found != m_textures.end())
            return found->second;
        if (m_missing.count(picture))
            return nullptr;
        GFX_HANDLE_PC* handle = nullptr;
        if (gfx_TextureLoadPlatform(&handle, ("Data\\Menu\\" + std::string(picture)).c_str()) != 1) {
            LOG_WARNING("menushot: no picture", picture);
            m_missing.insert(picture);
            return nullptr;
        }
        m_textures[picture] = handle;
        return handle;
    }

    std::string m_screen;
    std::string m_folder;
    std::map<std::string, GFX_HANDLE_PC*> m_textures;
    std::set<std::string> m_missing;
    bool m_fonts = false;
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

// The frontmost dialog of the active frame's group, null when none shows.
MeDialog* frontDialog(ShotScreen& screen)
{
    LoGroup* active = screen.GetActiveGroup();
    for (uint32_t i = 0; active && i < active->GetCount(); ++i)
        if (LoEntry* entry = active->GetControl(i))
            if (auto* dialog = dynamic_cast<MeDialog*>(entry->control.Get()))
                return dialog;
    return nullptr;
}

// The centre of a child of the dialog on the screen.
MePoint childCentre(MeDialog* dialog, const LoEntry* child)
{
    const LoEntry* placed = dialog->GetPlacement();
    return MePoint{placed->x + child->x + child->control->GetWidth() * 0.5f,
                   placed->y + child->y + child->control->GetHeight() * 0.5f};
}

// The first child of the dialog that answers the test.
template <class Test>
LoEntry* findChild(MeDialog* dialog, Test test)
{
    LoGroup* group = dialog ? dialog->GetGroup() : nullptr;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i)
        if (LoEntry* entry = group->GetControl(i); entry && entry->control && test(entry->control.Get()))
            return entry;
    return nullptr;
}

LoEntry* editField(MeDialog* dialog)
{
    return findChild(dialog, [](LoControl* c) { return dynamic_cast<MeEditBox*>(c) != nullptr; });
}

// Where the target of a script line lies; false with the reason.
bool scriptTarget(ShotScreen& screen, std::istringstream& in, MePoint* point, std::string* error)
{
    std::string kind;
    in >> kind;
    std::string rest;
    std::getline(in >> std::ws, rest);
    char* end = nullptr;
    const float x = std::strtof(kind.c_str(), &end);
    if (!kind.empty() && end && *end == 0) {
        point->x = x;
        point->y = std::strtof(rest.c_str(), nullptr);
        return true;
    }
    if (kind == "control") {
        for (uint32_t i = 0; i < screen.GetControlCount(); ++i) {
            LoControlRef control = screen.GetControl(i);
            const char* name = control ? control->GetNameText() : nullptr;
            LoEntry* entry = name && rest == name ? me_FindEntry(&screen, control.Get()) : nullptr;
            float left = 0.0f, top = 0.0f;
            if (entry && screen.GetControlOrigin(entry, &left, &top)) {
                *point = MePoint{left + control->GetWidth() * 0.5f, top + control->GetHeight() * 0.5f};
                return true;
            }
        }
        *error = "no control " + rest + " shown";
        return false;
    }
    MeDialog* dialog = frontDialog(screen);
    if (!dialog) {
        *error = "no dialog for " + kind;
        return false;
    }
    auto* editor = dynamic_cast<EdDialog*>(dialog);
    LoEntry* found = nullptr;
    if (kind == "button") {
        found = findChild(dialog, [&rest](LoControl* c) {
            auto* button = dynamic_cast<EdButtonBase*>(c);
            return button && rest == button->GetLabel();
        });
    } else if (kind == "field") {
        found = editField(dialog);
    } else if (kind == "close") {
        found = editor ? editor->GetCloseEntry() : nullptr;
    } else if (kind == "title") {
        found = editor ? editor->GetTitleEntry() : nullptr;
    } else if (kind == "row") {
        // Every list of the dialog, front first (the group viewer has two).
        LoGroup* children = dialog->GetGroup();
        for (uint32_t i = 0; children && i < children->GetCount(); ++i) {
            LoEntry* entry = children->GetControl(i);
            auto* list = entry ? dynamic_cast<LoListBox*>(entry->control.Get()) : nullptr;
            int32_t row = 0;
            for (bool more = list && list->SeekItem(0); more; more = list->NextItem(), ++row) {
                const char* text = list->GetItemText();
                if (text && rest == text) {
                    // Into view, the selection left to the click.
                    const int32_t selected = list->GetSelection();
                    list->SetSelection(row, true);
                    list->SetSelection(selected, false);
                    const LoEntry* placed = dialog->GetPlacement();
                    const float height = list->GetItemHeight();
                    *point = MePoint{placed->x + entry->x + (list->GetWidth() - list->GetScrollBarWidth()) * 0.5f,
                                     placed->y + entry->y + (float(row - list->GetFirstVisible()) + 0.5f) * height};
                    return true;
                }
            }
        }
        *error = "no row " + rest;
        return false;
    } else {
        *error = "unknown target " + kind;
        return false;
    }
    if (!found) {
        *error = "no " + kind + (rest.empty() ? "" : " " + rest);
        return false;
    }
    *point = childCentre(dialog, found);
    return true;
}

void clickAt(ShotScreen& screen, MePoint point)
{
    screen.MovePointer(point.x, point.y);
    // A dialog may have opened under a pointer that did not move.
    screen.RefreshHover();
    screen.PointerPress(1);
    screen.PointerRelease();
}

// Prints the dialog trace lines while tracing.
bool g_traceDialogs = false;
// A script line named what was not there: reported already.
bool g_scriptFailed = false;
void printDialogLine(const char* line)
{
    if (g_traceDialogs)
        std::printf("%s\n", line);
}

bool runScript(ShotScreen& screen, const Options& options, float step, bool* ended)
{
    std::ifstream script(options.events);
    if (!script) {
        std::fprintf(stderr, "menushot: no event script %s\n", options.events.c_str());
        return false;
    }
    std::string line;
    uint32_t number = 0;
    std::string error;
    auto refuse = [&number, &error] {
        std::fprintf(stderr, "menushot: script line %u: %s\n", number, error.c_str());
        g_scriptFailed = true;
        return false;
    };
    while (!*ended && std::getline(script, line)) {
        ++number;
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#')
            continue;
        if (command == "wait") {
            double s = 0;
            in >> s;
            if (!run(screen, options, s, step, ended))
                return false;
        } else if (command == "move" || command == "click") {
            MePoint point;
            if (!scriptTarget(screen, in, &point, &error))
                return refuse();
            if (command == "click")
                clickAt(screen, point);
            else
                screen.MovePointer(point.x, point.y);
        } else if (command == "type") {
            std::string text;
            std::getline(in >> std::ws, text);
            MeDialog* dialog = frontDialog(screen);
            LoEntry* field = dialog ? editField(dialog) : nullptr;
            if (!field) {
                error = "no field to type into";
                return refuse();
            }
            clickAt(screen, childCentre(dialog, field));
            DaObject* variable = static_cast<MeEditBox*>(field->control.Get())->GetTextVariableRef()->Get();
            const char* old = variable ? variable->GetText() : nullptr;
            for (size_t n = old ? std::strlen(old) : 0; n > 0; --n) {
                screen.PressKey(14);
                screen.ReleaseKey(14);
            }
            for (char c : text) {
                screen.CharPress(uint16_t(uint8_t(c)));
                screen.CharRelease(uint16_t(uint8_t(c)));
            }
            screen.PressKey(2);
            screen.ReleaseKey(2);
        } else if (command == "drag") {
            float dx = 0, dy = 0;
            in >> dx >> dy;
            const float x = screen.GetPointerX(), y = screen.GetPointerY();
            const int steps = std::max(1, int(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / 4.0f)));
            screen.PointerPress(1);
            for (int i = 1; i <= steps; ++i)
                screen.MovePointer(x + dx * float(i) / float(steps), y + dy * float(i) / float(steps));
            screen.PointerRelease();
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
        ed_InstallDialogs();
        g_traceDialogs = options.trace;
        me_SetDialogTrace(printDialogLine);
        const bool fonts = startFont();
        Options local = options;
        local.events = events.string();
        Trace trace;
        auto* screen = new ShotScreen(options.screen, folder.string());
        screen->SetFonts(fonts);
        screen->SetEditing(true);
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
            if (!ok) {
                if (!g_scriptFailed)
                    fail("a frame was not drawn");
            } else if (!drawFrame(*screen, local) || !tool_SaveBackBufferTga(out.string()))
                fail("the picture was not written");
            else
                result = 0;
        }
        trace.PrintVariables();
        delete screen;
        me_SetDialogTrace(nullptr);
        if (fonts)
            font_ExitPlatform();
        if (font_Get(kSystemFont))
            font_Free(kSystemFont);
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

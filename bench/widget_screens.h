// Screens the widget benches draw into: one that counts what it would draw,
// one that reads a screen's files from the game's packages, and the game's
// own menu screens set up headless as menushot sets them up.
#pragma once
#include "editor/editor.h"
#include "foundation/package_handler.h"
#include "foundation/streams.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "menu_headless.h"
#include "race/race_setup.h"
#include "renderer/frame_present.h"
#include "renderer/geodraw.h"
#include "shell/file_load.h"
#include "shell_media/game_input.h"
#include "shell/main_package.h"
#include "widgets/system.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

class CountingScreen : public MeSystem, public MeDrawDevice {
public:
    CountingScreen() : MeSystem(640.0f, 480.0f) { SetDrawDevice(this); }
    bool DeviceDrawRect(const MeRectRecord*) override
    {
        ++rects;
        return true;
    }
    long rects = 0;
};

// A screen of the game folder, its files read from the packages; it counts
// what it would draw.
class PackageScreen : public CountingScreen {
public:
    explicit PackageScreen(const char* folder) : m_folder(std::string("Data\\Menu\\Data\\") + folder + "\\") {}
    InStream* OpenRead(const char* name) override
    {
        uint32_t size = 0;
        void* buffer = file_Load((m_folder + name).c_str(), &size);
        if (!buffer)
            return nullptr;
        const auto* p = static_cast<const uint8_t*>(buffer);
        std::vector<uint8_t> bytes(p, p + size);
        file_Free(buffer);
        return new OwnedMemReader(std::move(bytes));
    }
    bool DeviceDrawText(const char*, const char*, const MeRectRecord*, uint32_t) override
    {
        ++rects;
        return true;
    }
    bool DeviceDrawPicture(const char*, const MeRectRecord*) override
    {
        ++rects;
        return true;
    }

private:
    std::string m_folder;
};

inline double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The game folder as the game's menu screens need it while one exists: the
// display, the package, the widget classes, the fonts, the race settings,
// the control layouts and the active input record. Ready() says whether all
// of it started; the destructor gives it back.
class GameMenuBench {
public:
    explicit GameMenuBench(const std::string& folder)
    {
        std::error_code error;
        m_back = std::filesystem::current_path();
        std::filesystem::current_path(folder, error);
        if (error) {
            m_failed = "no game folder";
            return;
        }
        m_moved = true;
        if ((m_failed = m_display.Start()))
            return;
        m_package = new UGP007_PakFileHandler();
        if (m_package->Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK) {
            m_failed = "no data package";
            return;
        }
        main_PakHandler = m_package;
        fe_RegisterClasses();
        ed_InstallDialogs();
        if (!tool_StartMenuFonts()) {
            m_failed = "the fonts did not load";
            return;
        }
        m_fonts = true;
        race_SettingsFromConfig();
        // One record serves every device, as in the main menu.
        tool_StartControlLayouts();
        ginput_SetActive(ginput_Spare());
    }
    ~GameMenuBench()
    {
        if (m_fonts)
            tool_StopMenuFonts();
        ginput_SetActive(nullptr);
        main_PakHandler = nullptr;
        delete m_package;
        std::error_code error;
        if (m_moved)
            std::filesystem::current_path(m_back, error);
    }
    GameMenuBench(const GameMenuBench&) = delete;
    GameMenuBench& operator=(const GameMenuBench&) = delete;

    bool Ready() const { return !m_failed; }
    // The step that failed, or null.
    const char* Failed() const { return m_failed; }

private:
    ToolMenuDisplay m_display;
    UGP007_PakFileHandler* m_package = nullptr;
    std::filesystem::path m_back;
    const char* m_failed = nullptr;
    bool m_moved = false, m_fonts = false;
};

// The median of rounds of a menu screen's whole frame, the pointer crossing
// the screen: frame(t) runs one (t in [0, 1)) and answers false to stop;
// the drawing of what it queued (over the kept frame, as the main menu
// draws it) and the present are inside the time. Negative when a frame
// stopped.
template <class Frame>
double menuFrameMs(MenuScreen& screen, int rounds, Frame frame)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const float t = float(i % 100) / 100.0f;
        const auto start = std::chrono::steady_clock::now();
        if (frame_Present(FRAME_PRESENT_PACED) != 1 || !gd_BeginDraw())
            return -1.0;
        screen.Input().MovePointer(640.0f * t, 480.0f * t);
        const bool ran = frame(t);
        gd_Draw2DKept(0, nullptr);
        if (!ran || gd_EndDraw() != 1)
            return -1.0;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(ms);
}

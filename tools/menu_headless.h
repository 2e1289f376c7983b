// The game's menu screens without a window: a software display (640 x 480
// unless asked otherwise),
// the language's texts and fonts as start-up takes them, and the control
// layouts. Shared by menushot and the widget benches, so that both draw the
// main menu and the in-race screen as the game sets them up.
#pragma once
#include "platform_media/video.h"
#include "platform_media/video_software.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/gfx.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/languages.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t kToolMenuWidth = 640, kToolMenuHeight = 480;

// The fonts in the order start-up loads them.
inline constexpr uint32_t kToolFontLoadOrder[] = {2, 1, 3, 4, 5};

// The display the menus draw on: a software video system presenting nowhere.
// Start gives the step that failed, or null.
class ToolMenuDisplay {
public:
    // The menus keep their logical 640 x 480 at any size: a larger display
    // shows the same layout scaled, as the game's window does.
    const char* Start(uint32_t width = kToolMenuWidth, uint32_t height = kToolMenuHeight)
    {
        video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &m_presenter));
        m_video = true;
        if (drender_Init(nullptr, 0) != 1 ||
            drender_InitDisplayMode(width, height, DRENDER_32BIT | DRENDER_ZBUFFER | DRENDER_ONE_BACKBUFFER) != 1)
            return "no display mode of that size";
        m_render = true;
        sys_SetScreenSize(width, height);
        if (gfx_InitPlatform() != 1)
            return "the 2D drawing did not start";
        m_gfx = true;
        return nullptr;
    }
    ~ToolMenuDisplay()
    {
        if (m_gfx)
            gfx_ExitPlatform();
        if (m_render)
            drender_Exit();
        if (m_video)
            video_Install(nullptr);
    }

private:
    HeadlessPresenter m_presenter;
    bool m_video = false, m_render = false, m_gfx = false;
};

// The language and its fonts as start-up takes them: the first language's
// texts and its five fonts, every printable character pre-rendered in the
// three text fonts and the glyph texts in the two digital ones. False
// leaves texts undrawn.
inline bool tool_StartMenuFonts()
{
    prefs_BuildCharTable();
    if (!main_LanguageScan() || language_Count() == 0 || !main_LanguageSelect(0))
        return false;
    void* texts = nullptr;
    uint32_t size = 0;
    if (main_LanguageLoadTexts(&texts, &size)) {
        prefs_SetLanguageTexts(texts, size);
        main_LanguageFreeTexts(&texts);
    }
    for (uint32_t font : kToolFontLoadOrder)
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

inline void tool_StopMenuFonts()
{
    font_ExitPlatform();
    for (uint32_t font : kToolFontLoadOrder)
        if (font_Get(font))
            font_Free(font);
    main_LanguageClose();
}

// The configured layout, or the built-in one, becomes the current layout
// (the spare record's), whose response and force feedback the set-up
// variables edit.
inline void tool_StartControlLayouts()
{
    if (!ctrllayout_Init())
        return;
    ControlLayout* layout = ctrllayout_FindByName(main_Settings.controlLayout);
    if (!layout)
        layout = ctrllayout_FindByName(ctrllayout_GetDefaultName());
    ctrllayout_SetCurrent(layout);
}

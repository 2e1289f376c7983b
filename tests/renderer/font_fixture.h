// The font back end with the sample fonts 1 and 2 loaded, for tests that
// draw text on a device in a display mode (the 2D back end started).
#pragma once
#include "renderer/font.h"
#include "renderer/font_sample.h"
#include "shell/prefs.h"

#include <gtest/gtest.h>

#include <vector>

inline void fontTest_LoadSamples()
{
    prefs_BuildCharTable();
    ASSERT_EQ(font_InitPlatform(), 1);
    for (uint32_t n = 1; n <= 2; ++n) {
        std::vector<uint8_t> file = font_SampleFont(n);
        ASSERT_TRUE(font_LoadImage(n, file.data(), file.size()));
    }
}

inline void fontTest_Release()
{
    const uint16_t none[] = {FONT_STRINGS};
    menu_TextsRelease(none);
    font_ExitPlatform();
    for (uint32_t n = 0; n < FONT_SLOTS; ++n)
        font_Free(n);
}

// Pre-renders the one-character strings of the text in a font.
inline void fontTest_PrerenderCharacters(uint32_t font, const char* text)
{
    std::vector<uint16_t> list;
    for (const char* c = text; *c; ++c) {
        list.push_back(font_CharacterId(uint8_t(*c)));
        list.push_back(uint16_t(font));
    }
    list.push_back(FONT_STRINGS);
    ASSERT_EQ(menu_TextsPrerender(list.data()), 1);
}

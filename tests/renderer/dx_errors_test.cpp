/*
 * Checks that the DirectDraw and Direct3D error lookups each name only their own codes, and that
 * both return their text in the same storage.
 */
#include "platform_media/video.h"
#include "renderer/dx_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DxErrors, NamesCodesOfTheirOwnTableOnly)
{
    // Code 0 is success in both tables, yet each function gives it its own name; a code from the
    // other table yields the unknown text.
    struct Case {
        const char* (*fn)(int32_t);
        int32_t code;
        const char* text;
    } cases[] = {
        {drender_DDrawErrorText, VIDEO_ERR_SURFACELOST, " ( DDERR_SURFACELOST ) "},
        {drender_DDrawErrorText, 0, " ( DD_OK ) "},
        {drender_D3DErrorText, 0, " ( D3D_OK ) "},
        {drender_DDrawErrorText, VIDEO_ERR_GENERIC, " ( DDERR_GENERIC ) "},
        {drender_DDrawErrorText, VIDEO_ERR_INVALIDPARAMS, " ( DDERR_INVALIDPARAMS ) "},
        {drender_DDrawErrorText, video_MakeResult(699), " ( DDERR_DEVICEDOESNTOWNSURFACE ) "},
        {drender_D3DErrorText, VIDEO_ERR_GENERIC, " ( UNKNOWN ERROR ) "},
        {drender_D3DErrorText, VIDEO_ERR_SURFACELOST, " ( UNKNOWN ERROR ) "},
        {drender_D3DErrorText, VIDEO_ERR_INVALID_DEVICE, " ( D3DERR_INVALID_DEVICE ) "},
        {drender_D3DErrorText, video_MakeResult(2086), " ( D3DERR_CONFLICTINGTEXTUREPALETTE ) "},
        {drender_DDrawErrorText, VIDEO_ERR_INVALID_DEVICE, " ( UNKNOWN ERROR ) "},
        {drender_DDrawErrorText, 12345, " ( UNKNOWN ERROR ) "},
    };
    // Copying into a std::string compares characters, and does so before the next call overwrites
    // them.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.fn(c.code)), c.text) << c.code;
}

TEST(DxErrors, BothFunctionsShareOneBuffer)
{
    const char* a = drender_DDrawErrorText(VIDEO_ERR_NOTLOCKED);
    const char* b = drender_D3DErrorText(0);
    // On two char pointers this compares addresses, so a text lasts only until either function's
    // next call.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a), " ( D3D_OK ) ");
}

} // namespace

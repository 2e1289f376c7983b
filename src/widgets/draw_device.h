// What a system draws through: rectangles, texts, pictures, the pointer's
// placement and text measures. The screen supplies it (MenuScreen's
// MenuDrawDevice over the renderer; the tests' screens record the calls) and
// hands it to its system with SetDrawDevice; widgets reach it through their
// system's Device(). The framework itself never draws a pixel.
#pragma once
#include <cstdint>

// A rectangle for DeviceDrawRect: position and size in screen pixels, a
// colour and the drawing flags of the screen's renderer glue.
struct MeRectRecord {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t flags = 0;
};

// This base is the device of a system without one: it draws nothing,
// answers true and measures nothing.
class MeDrawDevice {
public:
    virtual ~MeDrawDevice() = default;
    virtual bool DeviceDrawRect(const MeRectRecord* rect);
    virtual bool DeviceDrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t flags);
    virtual bool DeviceLoadPicture(const char* name, uint32_t* handle);
    // Makes or refreshes the picture of that name from 5-6-5 pixels whose
    // rows lie the next power of two at or above width, times 2 bytes, apart.
    virtual bool DeviceUploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels,
                                     uint32_t flags);
    virtual bool DeviceFreePicture(uint32_t handle);
    virtual bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect);
    // After a draw of it: whether the picture of that name cannot be loaded,
    // so that a screen file naming it counts as not working and the game's
    // own copy may serve in its place. A device that cannot tell says no.
    virtual bool DevicePictureMissing(const char* picture);
    // May correct the position it is given.
    virtual bool DeviceSetPointerPosition(float x, float y, float* outX, float* outY);
    // The text's size in the font: width and height out, and the number of
    // lines when it wraps at maxWidth.
    virtual float DeviceMeasureText(const char* text, const char* font, float scale, float maxWidth, uint32_t flags,
                                    float* width, float* height, uint32_t* lines);
};

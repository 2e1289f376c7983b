/*
 * Answers for a system with nothing to draw on. No body here writes to its out parameters, so a
 * caller must give handles, positions and measures a starting value first, as MeEditBox::measure
 * does with width 0 and one line.
 */
#include "widgets/draw_device.h"

bool MeDrawDevice::DeviceDrawRect(const MeRectRecord*) { return true; }

bool MeDrawDevice::DeviceDrawText(const char*, const char*, const MeRectRecord*, uint32_t) { return true; }

bool MeDrawDevice::DeviceLoadPicture(const char*, uint32_t*) { return true; }

bool MeDrawDevice::DeviceUploadPicture(const char*, uint32_t, uint32_t, const void*, uint32_t) { return true; }

bool MeDrawDevice::DeviceFreePicture(uint32_t) { return true; }

bool MeDrawDevice::DeviceDrawPicture(const char*, const MeRectRecord*) { return true; }

bool MeDrawDevice::DevicePictureMissing(const char*) { return false; }

bool MeDrawDevice::DeviceSetPointerPosition(float, float, float*, float*) { return true; }

float MeDrawDevice::DeviceMeasureText(const char*, const char*, float, float, uint32_t, float*, float*, uint32_t*)
{
    return 0.0f;
}

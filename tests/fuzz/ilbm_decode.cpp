// ILBM decoding of arbitrary bytes, then what the game does next with a
// picture: conversion to a direct-colour format.
#include "renderer/ilbm.h"
#include "renderer/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Image image{};
    if (!ilbm_Decode(&image, data, size))
        return 0;
    Image converted{};
    converted.format = IMAGE_FORMAT_BGRA32;
    if (image_ConvertCopy(&converted, &image))
        image_ReleaseBuffers(&converted);
    image_ReleaseBuffers(&image);
    return 0;
}

// Readable names of the video service's result codes for error reports.
#pragma once
#include <cstdint>

// Both return the module's one text buffer, " ( NAME ) ", overwritten by each call.
const char* drender_DDrawErrorText(int32_t result);
const char* drender_D3DErrorText(int32_t result);

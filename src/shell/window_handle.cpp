#include "shell/window_handle.h"

#include "platform/message_box.h"

namespace {
void* g_hwnd = nullptr;
const char* g_errorMessage = nullptr;
} // namespace

void* windows_GetHwnd() { return g_hwnd; }

void windows_SetHwnd(void* handle) { g_hwnd = handle; }

void windows_SetErrorMessage(const char* text) { g_errorMessage = text; }

void windows_ClearErrorMessage() { g_errorMessage = nullptr; }

const char* windows_GetErrorMessage() { return g_errorMessage; }

uint32_t windows_ShowErrorMessage()
{
    if (!g_errorMessage)
        return 1;
    // Hiding the window before the box is the window service's business: its
    // message-box shower does it when it takes over from the stderr fallback.
    platform::messagebox_Show("Error!", g_errorMessage, platform::MessageBoxIcon::Stop);
    return 1;
}

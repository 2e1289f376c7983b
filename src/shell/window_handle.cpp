#include "shell/window_handle.h"

#include "platform_media/message_box.h"

namespace {
struct WindowHandleState {
    void* hwnd = nullptr;
    const char* errorMessage = nullptr;
};

WindowHandleState g_windowHandle;
} // namespace

void* windows_GetHwnd() { return g_windowHandle.hwnd; }

void windows_SetHwnd(void* handle) { g_windowHandle.hwnd = handle; }

void windows_SetErrorMessage(const char* text) { g_windowHandle.errorMessage = text; }

void windows_ClearErrorMessage() { g_windowHandle.errorMessage = nullptr; }

const char* windows_GetErrorMessage() { return g_windowHandle.errorMessage; }

void windows_ShowErrorMessage()
{
    if (!g_windowHandle.errorMessage)
        return;
    // Hiding the window before the box is the window service's business: its
    // message-box shower does it when it takes over from the stderr fallback.
    platform::messagebox_Show("Error!", g_windowHandle.errorMessage, platform::MessageBoxIcon::Stop);
}

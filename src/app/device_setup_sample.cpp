#include "app/device_setup_sample.h"

std::vector<uint8_t> dlg_SampleMenuTexts()
{
    static const char texts[] = "IDD_DEVICE_SETUP \"VRAX 2 Device Setup\"\r\n"
                                "IDC_STATIC1 \"3D device\"\r\n"
                                "IDC_STATIC2 \"Sound device\"\r\n"
                                "IDC_STATIC3 \"Language\"\r\n"
                                "IDC_OK \"Start\"\r\n"
                                "IDC_QUIT \"Quit\"\r\n"
                                "IDC_RELEASE \"Release notes\"\r\n"
                                "IDC_UPDATE \"Check for update\"\r\n"
                                "IDC_RENDER_SETTINGS \"Render settings\"\r\n"
                                "IDD_RENDER_SETUP \"Render Setup\"\r\n"
                                "IDC_RENDER_OK \"OK\"\r\n"
                                "IDC_RENDER_CANCEL \"Cancel\"\r\n"
                                "IDC_RENDER_DEFAULT \"Default\"\r\n"
                                "IDC_CHECK1 \"Full texture size\"\r\n"
                                "IDC_CHECK2 \"Object textures\"\r\n"
                                "IDC_CHECK3 \"Bilinear filtering\"\r\n"
                                "IDC_CHECK4 \"Trilinear filtering\"\r\n"
                                "IDC_CHECK5 \"Textures in AGP memory\"\r\n"
                                "IDC_CHECK6 \"Triple buffering\"\r\n"
                                "MESSAGE_BOX_21 \"No update is available.|This is the newest version.\" \"Update\"\r\n";
    return std::vector<uint8_t>(texts, texts + sizeof texts - 1);
}

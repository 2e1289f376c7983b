#include "shell_media/config_sample.h"

#include "platform/settings.h"
#include "platform_media/video_software.h"

std::string config_SampleDeviceName()
{
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    // The device list names the primary driver by its adapter's own
    // description, as the renderer's enumeration does.
    for (const VideoDriverSpec& driver : e.drivers) {
        const std::string& adapter =
            driver.primary && !driver.identifier.empty() ? driver.identifier : driver.description;
        for (const VideoDeviceSpec& device : driver.devices)
            if (device.hardware.flags)
                return adapter + " " + device.name;
    }
    return VIDEO_SOFTWARE_DEVICE_NAME;
}

std::string config_SampleSettings()
{
    using namespace platform;
    SettingsDocument doc;
    SettingsKey root;
    root.path = "Software\\Quorrant\\VRAX 2";
    SettingValue name;
    name.type = SettingType::String;
    name.text = "Default";
    root.values.push_back({"DefaultConfig", name});
    SettingsKey config;
    config.path = "Software\\Quorrant\\VRAX 2\\Configurations\\Default";
    SettingValue log;
    log.type = SettingType::Dword;
    log.dword = 1;
    config.values.push_back({"Log", log});
    auto text = [](const std::string& t) {
        SettingValue v;
        v.type = SettingType::String;
        v.text = t;
        return v;
    };
    config.values.push_back({"GfxDevice", text(config_SampleDeviceName())});
    // The plain driver, which plays on the machine's default output: a
    // newcomer hears the game from the first start.
    config.values.push_back({"SoundDevice", text("Direct Sound")});
    config.values.push_back({"Language", text("English")});
    doc.keys.push_back(root);
    doc.keys.push_back(config);
    return settings_Format(doc);
}

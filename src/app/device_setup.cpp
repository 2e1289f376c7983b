/*
 * Runs two modal dialogs, the device setup and the render setup it opens, as loops that build the
 * item list, show it and act on the button pressed. Selections live in local variables outside the
 * list, so they outlast each rebuild. The render setup writes to the shared settings on OK alone;
 * the device setup stores its choices on OK, except the 3D device, which counts after any button
 * but Quit. The items hold bare pointers into strings and vectors of the running function, so
 * those must stay unchanged until the dialog returns.
 */
#include "app/device_setup.h"

#include "app/global_init.h"
#include "app/program_entry.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "foundation/strings.h"
#include "foundation/text_parser.h"
#include "platform_media/dialogs.h"
#include "platform/files.h"
#include "platform_media/message_box.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell_media/dialog_box.h"
#include "shell/languages.h"
#include "shell_media/main_window.h"
#include "shell_media/upload.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>


const char DLG_MANUAL_FILE[] = "doc\\Manual.PDF";
namespace {

using platform::DialogItem;
using platform::DialogSpec;

// ADDRESS_SIZE counts a closing zero, so an address keeps at most 511 characters.
enum : uint32_t { DEVICE_SETUP_PACKAGE_CAPACITY = 4096, ADDRESS_SIZE = 512 };
// The rows a list of the device setup shows before it scrolls.
constexpr int32_t kSetupListRows = 4;

// The names of a choice list, in order.
std::vector<const char*> choiceNames(const char* choices)
{
    std::vector<const char*> names;
    // The names stand one after another, each closed by a zero byte, and an empty name ends the
    // list: "A", "B", "" gives two entries. The pointers lead into the caller's text, which has to
    // outlive the result; a null list gives no names.
    for (const char* p = choices; p && *p; p += std::strlen(p) + 1)
        names.push_back(p);
    return names;
}

// A stored index may point past a list that has become shorter; -1 then leaves the list without a
// selected row.
int32_t inList(int32_t index, size_t count) { return index >= 0 && size_t(index) < count ? index : -1; }

// False means the dialog could not be shown, not that the player cancelled; that comes back
// through the result.
bool runDialog(const DialogSpec& spec, uint32_t* result)
{
    if (!dlgbox_Run(&spec, result)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Stores a chosen entry both in the run-time settings and as the setting.
void storeChoice(const char* name, const char* choices, int32_t index, int32_t& field)
{
    // With no row selected, the earlier setting stays as it is.
    if (index < 0)
        return;
    field = index;
    // The run-time field above is set even while the configuration is closed; only the stored
    // setting is skipped then.
    if (config_IsOpen())
        config_SetChoice(name, choices, index);
}

} // namespace

std::string dlg_PublisherAddress(const char* packageName)
{
    // A missing package is an ordinary case and gives an empty address, which hides the button
    // that would open it.
    if (!packageName || !files::exists(packageName))
        return {};
    std::unique_ptr<UGP007_PakFileHandler> package(new (std::nothrow) UGP007_PakFileHandler());
    if (!package || package->Init(packageName, 0, 1, DEVICE_SETUP_PACKAGE_CAPACITY) != FILE_OK ||
        package->Exists("URL.TXT") != FILE_OK)
        return {};
    uint32_t size = 0;
    void* data = package->LoadFile("URL.TXT", &size);
    if (!data)
        return {};
    std::string address;
    // Read as unsigned, so that bytes from 128 up do not turn negative and end the address in the
    // loop's test for values below 32. That test stops at the first control byte, such as the
    // carriage return after the first line.
    const auto* text = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < size && i + 1 < ADDRESS_SIZE && text[i] >= 32; ++i)
        address.push_back(char(text[i]));
    package->FreeBuffer(data);
    return address;
}

std::string dlg_ModeText(uint32_t width, uint32_t height, uint32_t depth)
{
    char text[64];
    // The depth only picks the wording and is not printed: 800, 600, 1 gives "800x600 True Colour
    // (32 Bit)".
    std::snprintf(text, sizeof text, depth ? "%ux%u True Colour (32 Bit)" : "%ux%u High Colour (16 Bit)", width,
                  height);
    return text;
}

std::vector<DisplayModeChoice> dlg_DisplayModeChoices(uint32_t device)
{
    std::vector<DisplayModeChoice> list;
    // Two rounds, depth 0 before depth 1, give the list its order. A round whose query fails is
    // skipped, so the other depth's modes can still be offered.
    for (uint32_t depth : {0u, 1u}) {
        uint16_t* modes = nullptr;
        if (!drender_GetDisplayModes(&modes, device, depth ? uint32_t(DRENDER_LIST_DEEP_MODES) : 0u) || !modes)
            continue;
        // The modes are pairs of width and height, ended by a zero width.
        for (const uint16_t* m = modes; m[0]; m += 2)
            if (m[0] >= 640 && m[1] >= 480)
                list.push_back({m[0], m[1], depth, dlg_ModeText(m[0], m[1], depth)});
    }
    return list;
}

uint32_t dlg_RenderSetup()
{
    ConfigSettings& s = main_Settings;
    DialogTexts texts;
    dlg_LoadTexts(s.language, &texts);
    // No chosen device (a negative index) lists the modes of device 0.
    std::vector<DisplayModeChoice> modes = dlg_DisplayModeChoices(uint32_t(s.gfxDevice < 0 ? 0 : s.gfxDevice));
    // These pointers lead into the texts held by the mode list, so that list must not grow or be
    // reordered while the dialog uses them.
    std::vector<const char*> modeNames;
    for (const DisplayModeChoice& m : modes)
        modeNames.push_back(m.text.c_str());

    // Working copies; the settings change only on OK.
    uint32_t width = s.displayWidth, height = s.displayHeight, depth = s.renderDepth == 1 ? 1 : 0;
    uint32_t flags = s.gfxFlags;
    float scale = s.textureScaleObject;
    // Only the Default button comes round again; OK, Cancel and a dialog that fails to show all
    // return.
    for (;;) {
        // Bit i belongs to check box i, in the order of the keys and texts further down.
        static const uint32_t kBits[6] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
        int32_t check[6];
        for (int i = 0; i < 6; ++i)
            check[i] = (flags & kBits[i]) ? 1 : 0;
        check[0] = !check[0]; // the first box reads the other way round
        // The trilinear box brings the bilinear one with it, here for flags that hold only the
        // trilinear bit and again after the dialog for what the player ticked.
        if (check[3])
            check[2] = 1;
        // The slider holds the power of two: a scale of 0.25 shows as -2 and 1 as 0. Zero,
        // negative or non-finite scales have no usable logarithm and show as 0.
        int32_t slider = scale > 0.0f && std::isfinite(scale) ? int32_t(std::lround(std::log2(scale))) : 0;
        // No row is preselected. The mode in use stands as a text line above the list, and it is
        // kept unless the player picks a row.
        int32_t selected = -1;
        std::string current = dlg_ModeText(width, height, depth);
        std::vector<DialogItem> items;
        items.push_back({platform::DIALOG_TEXT, current.c_str(), nullptr, nullptr, 0, 0, 0, 0});
        items.push_back(
            {platform::DIALOG_LIST_BOX, "##modes", &selected, modeNames.data(), int32_t(modeNames.size()), 0, 0, 0});
        static const char* const kCheckKeys[6] = {"IDC_CHECK1", "IDC_CHECK2", "IDC_CHECK3",
                                                  "IDC_CHECK4", "IDC_CHECK5", "IDC_CHECK6"};
        static const char* const kCheckTexts[6] = {"Full texture size",      "Object textures",
                                                   "Bilinear filtering",     "Trilinear filtering",
                                                   "Textures in AGP memory", "Triple buffering"};
        for (int i = 0; i < 6; ++i)
            items.push_back(
                {platform::DIALOG_CHECK_BOX, texts.get(kCheckKeys[i], kCheckTexts[i]), &check[i], nullptr, 0, 0, 0, 0});
        items.push_back({platform::DIALOG_SLIDER, "Texture scale (log2)", &slider, nullptr, 0, -3, 3, 0});
        items.push_back(
            {platform::DIALOG_BUTTON, texts.get("IDC_RENDER_OK", "OK"), nullptr, nullptr, 0, 0, 0, DLG_RENDER_OK});
        items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, texts.get("IDC_RENDER_CANCEL", "Cancel"),
                         nullptr, nullptr, 0, 0, 0, DLG_RENDER_CANCEL});
        items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE,
                         texts.get("IDC_RENDER_DEFAULT", "Default"), nullptr, nullptr, 0, 0, 0, DLG_RENDER_DEFAULT});
        DialogSpec spec =
            dlgbox_Centred(texts.get("IDD_RENDER_SETUP", "Render Setup"), 420, items, DLG_RENDER_OK, DLG_RENDER_CANCEL);
        uint32_t result = DLG_RENDER_CANCEL;
        if (!runDialog(spec, &result))
            return 0;
        if (result == DLG_RENDER_CANCEL)
            return 0;
        if (result == DLG_RENDER_DEFAULT) {
            // The display's settings as the settings table gives them.
            ConfigSettings defaults = s;
            // The resets work on a copy, so a Cancel after Default still leaves the real settings
            // alone.
            for (const char* name :
                 {"GfxFlags", "GfxTextureScaleObject", "GfxDisplayWidth", "GfxDisplayHeight", "GfxRenderDepth"})
                config_ResetNamed(defaults, name);
            flags = defaults.gfxFlags;
            scale = defaults.textureScaleObject;
            width = defaults.displayWidth;
            height = defaults.displayHeight;
            depth = defaults.renderDepth == 1 ? 1 : 0;
            // The next turn derives the boxes, slider and mode line anew from the working values,
            // so ticks made before Default was pressed are dropped.
            continue;
        }
        if (check[3])
            check[2] = 1; // trilinear filtering needs bilinear filtering
        // Turns the first box back to the sense of its bit before the flags are built; without it
        // each OK would flip that bit.
        check[0] = !check[0];
        // Only the six listed bits are changed; other graphics flags pass through as they were.
        for (int i = 0; i < 6; ++i)
            flags = check[i] ? (flags | kBits[i]) : (flags & ~kBits[i]);
        // The range is enforced here too, as the stored scale may have put the slider outside it.
        // The scale thus ends between 0.125 and 8.
        if (slider < -3)
            slider = -3;
        if (slider > 3)
            slider = 3;
        scale = std::ldexp(1.0f, slider);
        // The list's row is an index into the modes, since both were filled in the same order.
        // Without a pick the width, height and depth stay.
        if (selected >= 0 && size_t(selected) < modes.size()) {
            width = modes[selected].width;
            height = modes[selected].height;
            depth = modes[selected].depth;
        }
        s.gfxFlags = flags;
        // One slider serves both scales, and the object scale is the one read back when the dialog
        // opens.
        s.textureScaleObject = s.textureScaleWorld = scale;
        s.displayWidth = width;
        s.displayHeight = height;
        s.renderDepth = int32_t(depth);
        return 1;
    }
}

uint32_t dlg_DeviceSetup()
{
    main_ListAllSoundDrivers();
    ConfigSettings& s = main_Settings;
    std::vector<const char*> devices = choiceNames(s.gfxDeviceNames);
    std::vector<const char*> sounds = choiceNames(s.soundDeviceNames);
    std::vector<const char*> languages = choiceNames(s.languageNames);
    // Returns 0 without setting STATE_QUIT, which keeps this failure apart from the player
    // pressing Quit.
    if (devices.empty()) {
        LOG_ERROR("Couldn't find IDC_RENDER resource");
        return 0;
    }
    int32_t device = inList(s.gfxDevice, devices.size());
    int32_t sound = inList(s.soundDevice, sounds.size());
    int32_t language = inList(s.language, languages.size());
    int32_t textsOf = language; // the language whose texts are shown
    const std::string faq = dlgtext_ConfiguredAddress(DLG_SETTING_WEB_FAQ);
    const std::string scores = dlgtext_ConfiguredAddress(DLG_SETTING_WEB_SCORES);
    const std::string product = dlgtext_ConfiguredAddress(DLG_SETTING_WEB_PRODUCT);
    const std::string maker = dlgtext_ConfiguredAddress(DLG_SETTING_WEB_MAKER);
    // A closed configuration gives no server, and the upload and bug report buttons then stay out.
    const char* server = config_IsOpen() ? config_GetString(UPLOAD_SETTING_SERVER, "") : nullptr;
    const bool uploads = server && server[0];
    const std::string secondary = dlg_PublisherAddress("Data\\Publishers\\Secondary.ZQPublisher");
    const std::string primary = dlg_PublisherAddress("Data\\Publishers\\Primary.ZQPublisher");
    // The manual is a file of the game folder, opened in the host's own form.
    const std::string manual = files::resolve(DLG_MANUAL_FILE);
    const bool manualThere = files::exists(manual.c_str());
    DialogTexts texts;
    // Without a valid language the texts stay as constructed, and the words passed beside each key
    // are the fallbacks.
    if (language >= 0)
        dlg_LoadTexts(language, &texts);

    // The items are built anew each turn because a language change replaces the texts they point
    // to.
    for (;;) {
        std::vector<DialogItem> items;
        auto text = [&](const char* key, const char* fallback) {
            items.push_back({platform::DIALOG_TEXT, texts.get(key, fallback), nullptr, nullptr, 0, 0, 0, 0});
        };
        auto button = [&](const char* key, const char* fallback, uint32_t result, bool sameLine) {
            items.push_back({platform::DIALOG_BUTTON | (sameLine ? uint32_t(platform::DIALOG_SAME_LINE) : 0u),
                             texts.get(key, fallback), nullptr, nullptr, 0, 0, 0, result});
        };
        // Each list as tall as its entries, up to a few: the three and the
        // buttons under them fit the loader's window.
        text("IDC_STATIC1", "3D device");
        items.push_back({platform::DIALOG_LIST_BOX, "##render", &device, devices.data(), int32_t(devices.size()), 0,
                         kSetupListRows, 0});
        text("IDC_STATIC2", "Sound device");
        items.push_back({platform::DIALOG_LIST_BOX, "##sound", &sound, sounds.data(), int32_t(sounds.size()), 0,
                         kSetupListRows, 0});
        text("IDC_STATIC3", "Language");
        items.push_back({platform::DIALOG_LIST_BOX, "##language", &language, languages.data(),
                         int32_t(languages.size()), 0, kSetupListRows, 0});
        for (int i = 4; i <= 18; ++i) {
            std::string key = "IDC_STATIC" + std::to_string(i);
            if (i == 7 && texts.hideExtras)
                continue;
            auto it = texts.text.find(key);
            if (it != texts.text.end() && !it->second.empty())
                items.push_back({platform::DIALOG_TEXT, it->second.c_str(), nullptr, nullptr, 0, 0, 0, 0});
        }
        button("IDC_OK", "OK", DLG_OK, false);
        button("IDC_QUIT", "Quit", DLG_QUIT, true);
        button("IDC_RENDER_SETTINGS", "Render settings", DLG_RENDER_SETTINGS, true);
        button("IDC_RELEASE", "Release notes", DLG_RELEASE_NOTES, false);
        if (manualThere)
            button("IDC_MANUAL", "Manual", DLG_MANUAL, true);
        if (!texts.hideExtras)
            button("IDC_UPDATE", "Update", DLG_UPDATE, true);
        if (!texts.hideExtras && !faq.empty())
            button("IDC_FAQ", "FAQ", DLG_FAQ, true);
        if (!scores.empty())
            button("IDC_SHOW_SCORES", "Show scores", DLG_SHOW_SCORES, true);
        if (uploads) {
            button("IDC_UPLOAD", "Upload highscores", DLG_UPLOAD, false);
            button("IDC_MAIL", "Send bug report", DLG_MAIL, true);
        }
        // The logo buttons, with plain names in place of the logos.
        bool first = true;
        for (auto [address, label, result] : {std::tuple{&product, "Product web page", DLG_WEB_PRODUCT},
                                              std::tuple{&maker, "Maker web page", DLG_WEB_MAKER},
                                              std::tuple{&secondary, "Second publisher web page", DLG_WEB_SECONDARY},
                                              std::tuple{&primary, "Publisher web page", DLG_WEB_PRIMARY}}) {
            // The flag for the row's start changes only when a button is really added. If the
            // product address is empty, the maker button opens the new row instead of joining the
            // one above.
            if (address->empty())
                continue;
            items.push_back({platform::DIALOG_BUTTON | (first ? 0u : uint32_t(platform::DIALOG_SAME_LINE)), label,
                             nullptr, nullptr, 0, 0, 0, uint32_t(result)});
            first = false;
        }
        DialogSpec spec = dlgbox_Centred(texts.get("IDD_DEVICE_SETUP", "Device Setup"), 460, items, DLG_OK, DLG_QUIT);
        uint32_t result = DLG_QUIT;
        // A dialog that could not be shown also returns 0, but leaves STATE_QUIT unset.
        if (!runDialog(spec, &result))
            return 0;
        if (result == DLG_QUIT) {
            // The player's own choice: the start ends without a failure.
            race_SetStateBits(STATE_QUIT);
            return 0;
        }

        // The render device counts at once: the render setup lists its modes.
        if (device >= 0)
            s.gfxDevice = device;
        // Runs after any button but Quit, before that button acts, so even OK goes through only
        // with a language whose texts could be read.
        if (language != textsOf && language >= 0) {
            DialogTexts changed;
            if (!dlg_LoadTexts(language, &changed)) {
                LOG_ERROR("Couldn't change language on device setup");
                dlg_MessageBox("Error reading languagefile\n\nFile is missing or corrupt", "Language error", 2, -1);
                // Puts the list back on the language still shown; the button pressed is dropped
                // and the dialog comes up again.
                language = textsOf;
                continue;
            }
            // Replaced only after a successful load, so a failed one leaves the old texts whole.
            texts = std::move(changed);
            textsOf = language;
        }
        switch (result) {
        case DLG_OK:
            // The sound device and the language reach the settings only here; until OK they are
            // just local selections.
            storeChoice("GfxDevice", s.gfxDeviceNames, device, s.gfxDevice);
            storeChoice("SoundDevice", s.soundDeviceNames, sound, s.soundDevice);
            storeChoice("Language", s.languageNames, language, s.language);
            return 1;
        case DLG_RENDER_SETTINGS: dlg_RenderSetup(); break;
        case DLG_RELEASE_NOTES:
            // The index goes straight into the language table, so -1 must not get this far.
            if (language >= 0)
                dlgtext_OpenTarget(language_Table()[language].readme);
            break;
        case DLG_MANUAL: dlgtext_OpenTarget(manual); break;
        case DLG_FAQ: dlgtext_OpenTarget(faq); break;
        // The address buttons exist only for addresses that aren't empty, so these cases need no
        // test of their own.
        case DLG_SHOW_SCORES: dlgtext_OpenTarget(scores); break;
        case DLG_WEB_PRODUCT: dlgtext_OpenTarget(product); break;
        case DLG_WEB_MAKER: dlgtext_OpenTarget(maker); break;
        case DLG_WEB_SECONDARY: dlgtext_OpenTarget(secondary); break;
        case DLG_WEB_PRIMARY: dlgtext_OpenTarget(primary); break;
        case DLG_UPLOAD: upload_Dialog(); break;
        case DLG_MAIL:
            // The report dialog opens only if the question before it is answered with yes.
            if (bugreport_Ask(main_LogFileName))
                bugreport_Dialog(main_LogFileName);
            break;
        case DLG_UPDATE: dlg_MessageBox("Not yet implemented", "Not yet implemented", 0, 21); break;
        default: break;
        }
    }
}

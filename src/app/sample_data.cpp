/*
 * Builds a small playable game folder from nothing but code: pictures drawn pixel by pixel, binary
 * tables filled from loops and texts held as string constants. The helpers in the unnamed
 * namespace each produce one member's bytes, which sample_WriteGameFolder gathers into three
 * packages and writes out, followed by the highscores, joystick layout, settings and readme as
 * loose files. Pictures pass through one in-memory type that ends in a TGA encoding, and tables
 * pass through the writers of the modules that own their formats. The settings text also needs a
 * graphics device name, which sample_DeviceName picks from the video enumeration.
 */
#include "app/sample_data.h"

#include "foundation/error_reporter.h"
#include "physics/car.h"
#include "platform/settings.h"
#include "platform/system_font.h"
#include "platform/video_software.h"
#include "race/records.h"
#include "renderer/font_sample.h"
#include "renderer/image.h"
#include "renderer/snapshot.h"
#include "renderer/tga.h"
#include "shell/control_layout.h"
#include "shell/languages.h"
#include "shell/package_build.h"
#include "shell/track_table.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

const char SAMPLE_MAIN_PACKAGE[] = "Data/Main.dta";
const char SAMPLE_LANGUAGE[] = "Data/Languages/English.ZQLanguage";
const char SAMPLE_PUBLISHER[] = "Data/Publishers/Primary.ZQPublisher";
const char SAMPLE_HIGHSCORES[] = "Highscores/Default_Highscores.dta";
const char SAMPLE_SETTINGS[] = "settings.txt";
// Unlike the forward-slash paths around it, this is the name of a member inside the main package,
// so it keeps the backslashes of the other member names and is never joined to the folder.
const char SAMPLE_DEBUG_FONT[] = "Data\\Fonts\\FontMono16x12.TGA";
const char SAMPLE_JOYSTICK_LAYOUT[] = "ControlLayouts/Joystick.RCL";
const char SAMPLE_JOYSTICK_NAME[] = "Joystick";

namespace {

namespace fs = std::filesystem;

// Every member and file carries this time: 2000-01-01 00:00:00 UTC.
constexpr uint32_t kTime = 946684800;

// A picture held in a vector, encoded as TGA.
struct Picture {
    // The image only points into the two vectors below, which own the bytes. Resizing a vector, or
    // copying the Picture, can leave those pointers stale until encode sets them again.
    Image image{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;

    Picture(uint32_t format, uint32_t width, uint32_t height)
    {
        // The zero fill matters for the palette format: each pixel starts as index 0, which
        // debugFont uses as its transparent colour.
        uint32_t bytes = image_BytesPerPixel(format);
        pixels.assign(size_t(width) * height * bytes, 0);
        image = Image{format, width, width * bytes, height, pixels.data(), nullptr, 0};
    }
    uint8_t* at(uint32_t x, uint32_t y)
    {
        // Pitch divided by width gives back the bytes per pixel exactly, because rows carry no
        // padding: 512 pixels of 3 bytes make a pitch of 1536, and 1536 / 512 is 3. Nothing checks
        // x and y, so callers must stay inside the picture.
        return pixels.data() + size_t(y) * image.pitch + size_t(x) * (image.pitch / image.width);
    }
    bool encode(std::vector<uint8_t>& out)
    {
        // The pointers are taken afresh here because the palette is filled after construction. The
        // palette holds three bytes per colour, so 768 bytes count as 256 colours; an empty one is
        // passed as null with a count of 0.
        image.pixels = pixels.data();
        image.palette = palette.empty() ? nullptr : palette.data();
        image.colourCount = uint32_t(palette.size() / 3);
        return tga_EncodeBytes(&image, out) == 1;
    }
};

// The loader background: a dark blue-to-teal wash with a lighter band.
bool loaderBackground(std::vector<uint8_t>& out)
{
    Picture p(IMAGE_FORMAT_BGR24, 512, 384);
    for (uint32_t y = 0; y < 384; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            uint8_t* px = p.at(x, y);
            bool band = y >= 140 && y < 210;
            // Both ramps stay within a byte: blue runs from 96 to 223 at the last row, and green
            // reaches 95 at the right edge, or 159 inside the band. A taller range or a stronger
            // band would wrap around.
            px[0] = uint8_t(96 + y * 128 / 384);             // blue
            px[1] = uint8_t(x * 96 / 512 + (band ? 64 : 0)); // green
            px[2] = uint8_t(band ? 48 : 16);                 // red
        }
    // The title in large white letters across the band.
    const char title[] = "VRAX 2";
    // A glyph is 5 by 7 font pixels with one empty column after it, hence the advance of 6. At
    // scale 8 the six characters take 288 pixels, so the title starts at x 112; it is 56 pixels
    // high and starts at y 147, centred on the band's middle at 175.
    const uint32_t scale = 8, advance = 6 * scale;
    uint32_t x0 = (512 - (sizeof title - 1) * advance) / 2, y0 = 175 - 7 * scale / 2;
    for (size_t i = 0; i + 1 < sizeof title; ++i) {
        const uint8_t* rows = platform::sysfont_GlyphRows(title[i]);
        // A character without glyph rows draws nothing but still takes its advance. Dividing by
        // the scale turns each font pixel into an 8 by 8 block, and bit 0x10 is the leftmost of
        // the five columns.
        for (uint32_t y = 0; rows && y < 7 * scale; ++y)
            for (uint32_t x = 0; x < 5 * scale; ++x)
                if (rows[y / scale] & (0x10 >> (x / scale))) {
                    uint8_t* px = p.at(x0 + uint32_t(i) * advance + x, y0 + y);
                    px[0] = px[1] = px[2] = 255;
                }
    }
    return p.encode(out);
}

// A logo with alpha: a filled rounded badge of one colour with a frame.
bool logo(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture p(IMAGE_FORMAT_BGRA32, width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = p.at(x, y);
            // The 3 by 3 squares at the four corners get alpha 0, which is what rounds the badge.
            // Their colour is still written but does not show; all other pixels share the alpha
            // 224, frame included.
            bool corner = (x < 3 || x >= width - 3) && (y < 3 || y >= height - 3);
            bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            px[0] = frame ? 255 : b;
            px[1] = frame ? 255 : g;
            px[2] = frame ? 255 : r;
            px[3] = corner ? 0 : 224;
        }
    return p.encode(out);
}

// The debug text font: 256 glyph cells of 16 x 12 in a 16 x 16 grid, index 0
// the transparent key colour (magenta), index 1 white. Characters without a
// glyph of their own show an open box.
bool debugFont(std::vector<uint8_t>& out)
{
    const uint32_t cw = 16, ch = 12;
    Picture p(IMAGE_FORMAT_PAL8, cw * 16, ch * 16);
    p.palette.assign(256 * 3, 0);
    // Red and blue are both set to 255 while green stays 0, so this entry reads the same in RGB or
    // BGR order.
    p.palette[0] = 255;
    p.palette[2] = 255;
    for (int i = 1; i < 256; ++i)
        p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = 255;
    static const uint8_t kBox[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    // Codes outside 33 to 126, the space among them, keep an empty cell of index 0 and get no box.
    for (uint32_t c = 33; c < 127; ++c) {
        // The debug font draws small letters as capitals.
        const uint8_t* rows = platform::sysfont_GlyphRows(char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        if (!rows)
            rows = kBox;
        // Column 0 of a cell stays empty: the width measure ignores it.
        uint32_t x0 = (c % 16) * cw + 1, y0 = (c / 16) * ch + 2;
        // The cell follows from the character code: 'A' is 65, so column 1 and row 4, and its
        // glyph starts at x 17, y 50. Five columns and seven rows from there stay inside the 16 by
        // 12 cell, so neighbours never overlap.
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if (rows[y] & (0x10 >> x))
                    *p.at(x0 + x, y0 + y) = 1;
    }
    return p.encode(out);
}

// Records start zeroed, so each word not set here is 0. A word is read as an integer or a float by
// its index, so the member written must suit it. The second car gets drive type 1 and 1000 kg.
std::vector<uint8_t> carTable()
{
    CarDataRecord cars[SAMPLE_CARS] = {};
    for (uint32_t i = 0; i < SAMPLE_CARS; ++i) {
        PhyWord* w = cars[i].word;
        w[1].u = 6;                            // gears
        w[2].u = i;                            // drive type
        w[3].f = 0.0f;                         // no turbo
        w[100].f = 900.0f + 100.0f * float(i); // mass, kg
    }
    return cardata_WriteTable(cars, SAMPLE_CARS);
}

std::vector<uint8_t> trackTable()
{
    TrackEntry tracks[SAMPLE_TRACKS] = {};
    for (uint32_t i = 0; i < SAMPLE_TRACKS; ++i) {
        TrackEntry& t = tracks[i];
        // The location sits in the upper half and the variant in the lower, so the entry with i =
        // 1 gets 0x10001.
        t.trackId = (1u << 16) | i; // the first location, short and long
        t.flags = (1u << 24) | (1u << 25) | (1u << 28) | (1u << 29);
        t.fogColour[0] = 0x808890;
        t.fogColour[1] = 0x606468;
        t.fogStart[0] = 40;
        t.fogStart[1] = 20;
        t.fogEnd[0] = 100;
        t.fogEnd[1] = 80;
        t.fogRange[0] = t.fogRange[1] = 100;
    }
    return track_WriteTable(tracks, SAMPLE_TRACKS);
}

std::vector<uint8_t> driverTable()
{
    DriverEntry drivers[SAMPLE_DRIVERS] = {};
    for (uint32_t i = 0; i < SAMPLE_DRIVERS; ++i) {
        std::snprintf(drivers[i].name, sizeof drivers[i].name, "Driver %02u", i + 1);
        // Both values must fit a byte, which bounds the number of drivers: speed reaches 254 at i
        // = 18 and would wrap to 1 at i = 19. The eighteenth driver, i = 17, has speed 251 and
        // aggression 219.
        drivers[i].speed = uint8_t(200 + i * 3);
        drivers[i].aggression = uint8_t(100 + i * 7);
    }
    return driver_WriteTable(drivers, SAMPLE_DRIVERS);
}

std::vector<uint8_t> languageTexts()
{
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < SAMPLE_TEXTS; ++i) {
        std::string t = "Text " + std::to_string(i);
        // Copying char by char into UTF-16 is right only because the text is plain ASCII. Each
        // text carries its own index, so text 12 reads "Text 12".
        texts.emplace_back(t.begin(), t.end());
    }
    return language_EncodeTexts(texts);
}

const char kLanguageInfo[] = "Name English\r\n"
                             "Readme readme.txt\r\n"
                             "Font1 Small.fnt\r\n"
                             "Font2 Normal.fnt\r\n"
                             "Font3 Big.fnt\r\n"
                             "Font4 DigitalSmall.fnt\r\n"
                             "Font5 DigitalBig.fnt\r\n";

const char kMenuTexts[] = "IDD_DEVICE_SETUP \"VRAX 2 Device Setup\"\r\n"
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

// The counts are plain words, not derived from the SAMPLE_ constants, so a change to those needs
// an edit here too.
const char kReadme[] = "VRAX 2 sample game folder\r\n\r\n"
                       "Made by mkdata: two cars, one circuit in a short and a long variant,\r\n"
                       "eighteen computer drivers.\r\n";

std::string settingsText()
{
    using namespace platform;
    SettingsDocument doc;
    SettingsKey root;
    root.path = "Software\\Quorrant\\VRAX 2";
    SettingValue name;
    name.type = SettingType::String;
    // This value repeats the last part of the path of the second key below, which holds that
    // configuration. Renaming one means renaming the other.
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
    config.values.push_back({"GfxDevice", text(sample_DeviceName())});
    config.values.push_back({"SoundDevice", text("No Sound")});
    config.values.push_back({"Language", text("English")});
    // The keys are copied into the document, so their values must be complete before this point.
    doc.keys.push_back(root);
    doc.keys.push_back(config);
    return settings_Format(doc);
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // An error in making the directories is not looked at here, since the file then fails to open
    // and the check after the close reports it.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffered bytes, so a write that fails only at that
    // moment is still caught.
    out.close();
    if (!out) {
        LOG_ERROR("Couldn't write ", path.string().c_str());
        return false;
    }
    return true;
}

bool writePackage(const fs::path& path, const std::vector<PackageMember>& members)
{
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    // Each member gets the same fixed time, so the packages do not take on the time of the run. A
    // failure is only returned here; the caller logs it.
    return package_Write(path.string().c_str(), members, kTime) == 1;
}

} // namespace

// The first device with any hardware flag wins, in enumeration order, and gives its adapter's
// name, a space and its own name. A primary driver with an empty identifier falls back to its
// description, and with no such device the software device's name is returned.
std::string sample_DeviceName()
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

uint32_t sample_WriteGameFolder(const char* folder)
{
    if (!folder) {
        LOG_NULL_ARG();
        return 0;
    }
    // The pictures are all encoded before the first file is written, so a failure among them
    // leaves the folder untouched. A later failure returns 0 but leaves the files already written
    // in place.
    fs::path top(folder);
    std::vector<uint8_t> background, oblo, zq, publisher, font, snapFont;
    if (!loaderBackground(background) || !logo(oblo, 96, 40, 200, 40, 40) || !logo(zq, 64, 64, 40, 160, 40) ||
        !logo(publisher, 80, 40, 230, 180, 20) || !debugFont(font) || !snapshot_SampleFont(snapFont)) {
        LOG_TRACE();
        return 0;
    }
    std::vector<PackageMember> main = {
        {"Data\\Car\\Cars.Bin", carTable()},
        {"Data\\Location\\Tracks.Bin", trackTable()},
        {"Data\\Drivers\\Drivers.Bin", driverTable()},
        {"Data\\Menu\\WinLoaderBackground.TGA", background},
        {"Data\\Menu\\OBLO_Logo.TGA", oblo},
        {"Data\\Menu\\ZQ_Logo.TGA", zq},
        {SAMPLE_DEBUG_FONT, font},
        {SNAP_FONT_FILE, snapFont},
    };
    for (auto& [name, bytes] : font_SampleFiles())
        main.push_back({name, bytes});
    std::vector<PackageMember> language = {
        {LANGUAGE_TEXTS_FILE, languageTexts()},
        {LANGUAGE_INFO_FILE, package_TextBytes(kLanguageInfo)},
        {"menu.txt", package_TextBytes(kMenuTexts)},
    };
    std::vector<PackageMember> publisherPackage = {
        {"Logo.TGA", publisher},
        {"URL.TXT", package_TextBytes("http://www.example.com/\r\n")},
    };
    // The chain stops at the first package that fails, so the ones after it are not attempted.
    if (!writePackage(top / SAMPLE_MAIN_PACKAGE, main) || !writePackage(top / SAMPLE_LANGUAGE, language) ||
        !writePackage(top / SAMPLE_PUBLISHER, publisherPackage)) {
        LOG_TRACE();
        return 0;
    }
    // The best times as a fresh run fills them.
    records_Reset();
    // The save takes only a file name and writes the records held in shared state, so the reset
    // has to come before it.
    std::string highscores = (top / SAMPLE_HIGHSCORES).string();
    if (!records_SaveFile(highscores.c_str())) {
        LOG_TRACE();
        return 0;
    }
    std::string layout = (top / SAMPLE_JOYSTICK_LAYOUT).string();
    if (!ctrllayout_WriteJoystickFile(layout.c_str(), SAMPLE_JOYSTICK_NAME)) {
        LOG_TRACE();
        return 0;
    }
    std::string settings = settingsText();
    if (!writeFile(top / SAMPLE_SETTINGS, package_TextBytes(settings)) ||
        !writeFile(top / "readme.txt", package_TextBytes(kReadme))) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

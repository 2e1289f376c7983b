/*
 * Gathers the sample writers' output into member lists in memory, then writes them as packages and
 * loose files under one top folder. sample_WriteGameFolder drives the whole run;
 * sample_ScreenMembers collects the screens' files, and the two text id functions check them
 * against the sample language before a package is written. The order matters: the model packages
 * reach the disk first, the menu pictures are drawn from them and replace the plain ones in the
 * main list, and only then is the main package written. A failing step ends the run, and whatever
 * was written before it stays on the disk.
 */
#include "mkdata/sample_folder.h"

#include "mkdata/sample_pictures.h"

#include "ai/racing_line_sample.h"
#include "app/device_setup.h"
#include "app/device_setup_sample.h"
#include "effects/fx_sample.h"
#include "foundation/error_reporter.h"
#include "frontend/highscore_sample.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_screen.h"
#include "frontend/multi_screen_sample.h"
#include "frontend/podium_loop.h"
#include "frontend/setup_sample.h"
#include "frontend/show_sample.h"
#include "physics/car_sample.h"
#include "physics/telemetry_sample.h"
#include "physics/track_zones_sample.h"
#include "physics/trackside_objects_sample.h"
#include "race/camera_views_sample.h"
#include "race/gfx_content_sample.h"
#include "race/records.h"
#include "renderer/font_sample.h"
#include "renderer/tga_sample.h"
#include "scene/world_collision_sample.h"
#include "scene_draw/package_index_sample.h"
#include "shell_media/config_sample.h"
#include "shell_media/control_layout_sample.h"
#include "shell/languages.h"
#include "shell/languages_sample.h"
#include "shell/package_build.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "sound/cd_audio_sample.h"
#include "sound/samples_sample.h"
#include "widgets/controls_sample.h"
#include "widgets/layout_sample.h"
#include "widgets/texts_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// A const at namespace scope is local to its file unless declared extern first, so these names can
// be linked from elsewhere only because the header with their extern declarations is included
// above.
const char SAMPLE_MAIN_PACKAGE[] = "Data/Main.dta";
const char SAMPLE_LANGUAGE[] = "Data/Languages/English.ZQLanguage";
const char SAMPLE_PUBLISHER[] = "Data/Publishers/Primary.ZQPublisher";
const char SAMPLE_HIGHSCORES[] = "Highscores/Default_Highscores.dta";
const char SAMPLE_SETTINGS[] = "settings.txt";
// Backslashes, because this names a member inside the main package; the paths with forward slashes
// are joined to the output folder.
const char SAMPLE_DEBUG_FONT[] = "Data\\Fonts\\FontMono16x12.TGA";
const char SAMPLE_JOYSTICK_LAYOUT[] = "ControlLayouts/Joystick.RCL";
const char SAMPLE_JOYSTICK_NAME[] = "Joystick";

namespace {

namespace fs = std::filesystem;

// Every member and file carries this time: 2000-01-01 00:00:00 UTC.
constexpr uint32_t kTime = 946684800;

// The counts are fixed text, not taken from the tables, so a change to the sample cars, tracks or
// drivers has to be made here as well.
const char kReadme[] = "VRAX 2 sample game folder\r\n\r\n"
                       "Made by mkdata: forty cars, one circuit in a short and a long variant,\r\n"
                       "eighteen computer drivers.\r\n";

// Replaces an existing file and makes the folders above it. Empty bytes give an empty file and
// still count as success.
bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // The error can be dropped: if the folder could not be made, the open below fails and the
    // stream's state reports it.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test because buffered bytes may reach the disk only now; the one check
    // below then covers the open, the write and this last flush.
    out.close();
    if (!out) {
        LOG_ERROR("Couldn't write ", path.string().c_str());
        return false;
    }
    return true;
}

// Hands package_Write the fixed kTime instead of the clock, so that two runs give the same bytes.
// A failure is only passed on as false; the callers add their trace line.
bool writePackage(const fs::path& path, const std::vector<PackageMember>& members)
{
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    return package_Write(path.string().c_str(), members, kTime);
}

// The car and track pictures the menus show, drawn from the models written
// in the folder, in place of the plain ones the menu's sample holds.
bool putMenuPictures(const fs::path& top, std::vector<PackageMember>& main)
{
    std::vector<PackageMember> pictures;
    if (!sample_DrawMenuPictures(top.string(), cardata_SampleTable(), track_SampleTable(), &pictures))
        return false;
    // Matches by the exact path, case and backslashes included. On a failure some members may
    // already hold their new picture, which does no harm as the caller then gives up the list
    // unwritten.
    for (PackageMember& picture : pictures) {
        auto plain = std::find_if(main.begin(), main.end(),
                                  [&picture](const PackageMember& m) { return m.path == picture.path; });
        // A drawn picture without a plain one to replace is refused, not added: it means that the
        // names here and in the menu's sample have drifted apart.
        if (plain == main.end()) {
            LOG_ERROR("The menu has no picture ", picture.path.c_str());
            return false;
        }
        // Only the bytes change, so the member keeps its path and its place in the package.
        plain->data = std::move(picture.data);
    }
    return true;
}

} // namespace

std::vector<PackageMember> sample_ScreenMembers(uint32_t trackCount)
{
    std::vector<PackageMember> members = widgets_SampleLayoutMembers();
    if (members.empty()) {
        LOG_ERROR("The sample screen was not saved");
        return {};
    }
    std::vector<PackageMember> controls = widgets_SampleControlsMembers();
    // A member under the movies folder is the sign that the Controls screen is complete; find() ==
    // 0 means that the path starts with the prefix. sample_WriteGameFolder relies on this check
    // when it takes the movie out of the list.
    const bool movie = std::any_of(controls.begin(), controls.end(),
                                   [](const PackageMember& m) { return m.path.find("Data\\Movies\\") == 0; });
    if (!movie) {
        LOG_ERROR("The sample Controls screen was not saved");
        return {};
    }
    members.insert(members.end(), controls.begin(), controls.end());
    // All five lists are built before the first is checked, and the name beside each serves only
    // the error message. One empty list drops everything gathered so far, so a caller never gets a
    // partial set.
    const std::pair<const char*, std::vector<PackageMember>> screens[] = {
        {"Texts", widgets_SampleTextsMembers()}, {"Setup", fe_SampleSetupMembers()},
        {"Main", fe_SampleMainMembers(trackCount)}, {"Ingame", fe_SampleIngameMembers()},
        {"Multi", fe_SampleMultiMembers()}};
    for (const auto& [name, screen] : screens) {
        if (screen.empty()) {
            LOG_ERROR("The sample ", name, " screen was not saved");
            return {};
        }
        members.insert(members.end(), screen.begin(), screen.end());
    }
    return members;
}

// Tries every byte offset, so an id is found wherever it stands in a binary or text file. Repeated
// ids are kept.
std::vector<uint32_t> sample_TextIds(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> ids;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // The length is added to i, not taken from the unsigned size, which would wrap round for a
    // file shorter than one id; such a file simply gives no ids.
    for (size_t i = 0; i + MENU_TEXT_ID_CHARS <= bytes.size(); ++i)
        if (const int32_t code = fe_TextIdCode(p + i, bytes.size() - i); code >= 0)
            ids.push_back(uint32_t(code));
    return ids;
}

// An id is an index into the sample words. With 300 words, id 299 is looked up and id 300 is
// missing; an empty word counts as missing too. The set drops repeats and gives the ids in rising
// order.
std::vector<uint32_t> sample_TextIdsWithoutText(const std::vector<PackageMember>& members)
{
    const std::vector<std::string> words = language_SampleWords();
    std::set<uint32_t> missing;
    for (const PackageMember& m : members)
        for (uint32_t id : sample_TextIds(m.data))
            if (id >= words.size() || words[id].empty())
                missing.insert(id);
    return {missing.begin(), missing.end()};
}

// Expects the display and the scene engine to be down, since the picture drawing starts its own
// and refuses to run otherwise.
bool sample_WriteGameFolder(const char* folder)
{
    if (!folder) {
        LOG_NULL_ARG();
        return false;
    }
    fs::path top(folder);
    std::vector<uint8_t> background, oblo, zq, publisher, font;
    if (!tga_SampleBackground(background) || !tga_SampleLogo(oblo, 96, 40, 200, 40, 40) ||
        !tga_SampleLogo(zq, 64, 64, 40, 160, 40) || !tga_SampleLogo(publisher, 80, 40, 230, 180, 20) ||
        !tga_SampleDebugFont(font)) {
        LOG_TRACE();
        return false;
    }
    std::vector<PackageMember> main = {
        {"Data\\Car\\Cars.Bin", cardata_SampleTable()},
        {"Data\\Location\\Tracks.Bin", track_SampleTable()},
        {"Data\\Drivers\\Drivers.Bin", driver_SampleTable()},
        {"Data\\Menu\\WinLoaderBackground.TGA", background},
        {"Data\\Menu\\OBLO_Logo.TGA", oblo},
        {"Data\\Menu\\ZQ_Logo.TGA", zq},
        {SAMPLE_DEBUG_FONT, font},
    };
    // Menu backgrounds, the loading picture and the podium's champagne drop.
    for (uint32_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> picture;
        if (!tga_SampleMenuBackground(picture, i)) {
            LOG_TRACE();
            return false;
        }
        // Pictures 0 to 2 become Menu01 to Menu03, and picture 3 becomes Loading.
        const std::string name = i < 3 ? "Menu0" + std::to_string(i + 1) : std::string("Loading");
        main.push_back({"Data\\Menu\\Backgrounds\\" + name + ".TGA", std::move(picture)});
    }
    // The race load's picture of each track, "track01" for the first entry.
    const uint32_t trackCount = uint32_t(track_SampleTable().size() / TRACK_ENTRY_SIZE);
    for (uint32_t i = 0; i < trackCount; ++i) {
        std::vector<uint8_t> picture;
        // Each track gets picture 3, the one also used for Loading.
        if (!tga_SampleMenuBackground(picture, 3)) {
            LOG_TRACE();
            return false;
        }
        // The path takes 33 characters with a two-digit number and 41 with the ten digits a
        // uint32_t can need, so it fits with its terminator.
        char name[48];
        std::snprintf(name, sizeof name, "Data\\Menu\\Backgrounds\\track%02u.TGA", i + 1);
        main.push_back({name, std::move(picture)});
    }
    std::vector<uint8_t> champagne;
    if (!tga_SampleChampagne(champagne)) {
        LOG_TRACE();
        return false;
    }
    main.push_back({"data\\fx\\champagne.tga", std::move(champagne)});
    // The oval's track data, the same for both variants.
    for (const char* variant : {"Short", "Long"}) {
        const std::string folder = std::string("Data\\Location\\Ashvale\\") + variant + "\\";
        main.push_back({folder + "Track.WC", wcol_SampleOval()});
        main.push_back({folder + "Track.cam", cam_SampleViews()});
        // Dry and rain share one light map: the rain light map is what a
        // championship weekend with rain loads.
        main.push_back({folder + "Track01.Light", content_SampleLightMap()});
        main.push_back({folder + "Track02.Light", content_SampleLightMap()});
        main.push_back({folder + "trackzone.lwo", zone_SampleObject()});
        main.push_back({folder + "Track.tmd", package_TextBytes(tm_SampleText())});
        main.push_back({folder + "Track.mot", package_TextBytes(ai_SampleMainMotion())});
        main.push_back({folder + "Trackpit.mot", package_TextBytes(ai_SamplePitMotion())});
        main.push_back({folder + "track.lws", package_TextBytes(extraobj_SampleScene())});
    }
    std::vector<PackageMember> language = {
        {LANGUAGE_TEXTS_FILE, language_SampleTexts()},
        {LANGUAGE_INFO_FILE, language_SampleInfo()},
        {DLG_MENU_FILE, dlg_SampleMenuTexts()},
    };
    sample_AddSampleMembers(main, language);
    for (PackageMember& m : pi_SampleMainMembers())
        main.push_back(std::move(m));
    main.push_back({MAIN_MENU_SCENE, fe_SampleMenuScene()});
    main.push_back({FE_PODIUM_SCENE, fe_SamplePodiumScene()});
    std::vector<PackageMember> screenFiles = sample_ScreenMembers(trackCount);
    if (screenFiles.empty()) {
        LOG_TRACE();
        return false;
    }
    // The screens show words, not numbers: every text id they ask for has its text.
    if (const std::vector<uint32_t> missing = sample_TextIdsWithoutText(screenFiles); !missing.empty()) {
        // The list is sorted, so the lowest missing id is the one named.
        const std::string id = "SID_" + std::to_string(missing.front());
        LOG_ERROR("A sample screen asks for text ", id.c_str(), ", which the sample language lacks");
        return false;
    }
    // The movie service plays loose files only: the movie goes beside the
    // package.
    std::vector<uint8_t> movie;
    // Empties screenFiles, so the text check has to come before it. The movie's bytes are kept for
    // Spin.avi below, whatever name the member had.
    for (PackageMember& m : screenFiles) {
        if (m.path.find("Data\\Movies\\") == 0)
            movie = std::move(m.data);
        else
            main.push_back(std::move(m));
    }
    if (!font_AddSampleMembers(main) || !fx_AddSampleMembers(main)) {
        LOG_TRACE();
        return false;
    }
    std::vector<PackageMember> publisherPackage = {
        {"Logo.TGA", publisher},
        {"URL.TXT", package_TextBytes("http://www.example.com/\r\n")},
    };
    // The models go in first: the menus' pictures of the cars and tracks
    // are drawn from them.
    std::vector<SamplePackage> packages = pi_SamplePackages();
    for (SamplePackage& p : extraobj_SamplePackages())
        packages.push_back(std::move(p));
    for (SamplePackage& p : fe_SampleShowPackages())
        packages.push_back(std::move(p));
    for (const SamplePackage& p : packages)
        if (!writePackage(top / p.path, p.members)) {
            LOG_TRACE();
            return false;
        }
    // Must stand between the two rounds of package writes: it reads the models from the disk and
    // changes main, which is written next. The drawing works inside the game folder and then
    // returns to the caller's working folder; a relative top would otherwise point elsewhere in
    // the writes below.
    if (!putMenuPictures(top, main)) {
        LOG_TRACE();
        return false;
    }
    if (!writePackage(top / SAMPLE_MAIN_PACKAGE, main) || !writePackage(top / SAMPLE_LANGUAGE, language) ||
        !writePackage(top / SAMPLE_PUBLISHER, publisherPackage)) {
        LOG_TRACE();
        return false;
    }
    // The best times as a fresh run fills them, with sample drivers' times.
    records_Reset();
    // The reset has to come before this and the save after it, as the times pass between the three
    // calls through the records module and not through an argument.
    fe_SampleBestTimes(track_SampleTable());
    std::string highscores = (top / SAMPLE_HIGHSCORES).string();
    if (!records_SaveFile(highscores.c_str())) {
        LOG_TRACE();
        return false;
    }
    std::string layout = (top / SAMPLE_JOYSTICK_LAYOUT).string();
    if (!ctrllayout_WriteJoystickFile(layout.c_str(), SAMPLE_JOYSTICK_NAME)) {
        LOG_TRACE();
        return false;
    }
    std::string settings = config_SampleSettings();
    // The writes run in this order and stop at the first that fails; writeFile has then named the
    // file, and the trace line adds the place.
    if (!writeFile(top / SAMPLE_SETTINGS, package_TextBytes(settings)) ||
        !writeFile(top / "readme.txt", package_TextBytes(kReadme)) ||
        !writeFile(top / "doc" / "Manual.PDF", dlg_SampleManual()) ||
        !writeFile(top / "Data/Movies/Spin.avi", movie) ||
        // The season's end: the winner movie before the podium and the
        // closing one after it (the container is found by its content,
        // whatever the name says).
        !writeFile(top / "Data/Movies/Winner.bik", widgets_SampleMovie(64, 48, 12, 12)) ||
        !writeFile(top / "Data/Movies/Extro.BIK", widgets_SampleMovie(64, 48, 6, 12))) {
        LOG_TRACE();
        return false;
    }
    for (const CdSampleTrack& track : cd_SampleTracks())
        if (!writeFile(top / track.path, track.bytes)) {
            LOG_TRACE();
            return false;
        }
    // The recordings folder ("PathRecordings"), where every race is recorded.
    std::error_code failed;
    // An existing folder is no error. The result is checked here, unlike in writeFile, because no
    // file is written into the folder that would show the failure.
    fs::create_directories(top / "Recordings", failed);
    if (failed) {
        LOG_ERROR("Couldn't make the recordings folder");
        return false;
    }
    return true;
}

// menushot end to end: the sample Layout screen with its grid and outlines,
// an event script traced on screen files another writer made, and the
// sample Controls screen clicked through, saved from its edit menu, and its
// movie playing; the sample Texts screen edited, slid, switched and scrolling.
#include "foundation/memory.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "widgets/class_registry.h"
#include "widgets/controls_sample.h"
#include "widgets/frame.h"
#include "widgets/system.h"
#include "widgets/texts_sample.h"

#include "support/file_wait.h"
#include "support/folder_screen.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"
#include "support/tga_picture.h"
#include "menushot_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

// The red channel: the screen draws in greys.
class Picture : public TgaPicture {
public:
    using TgaPicture::TgaPicture;
    int at(uint32_t x, uint32_t y) const { return pixel(x, y).r; }
};

class MenuShot : public SampleFolderSuite {
protected:
    // The screens move by the time a frame advances, not by the frames:
    // frames of 100 ms end in the picture frames of 10 ms do, in a tenth of
    // the drawing.
    ScopedEnv m_frameTime{"VRAX2_FIXED_FRAME_MS", "100"};
};

TEST_F(MenuShot, TheLayoutScreenShowsItsGridAndEachControlInPlace)
{
    MemoryScope scope;
    const std::string out = (dir() / "layout.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Layout", out, "--grid", "--outline"}), 0);
    std::ifstream in(out, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture picture(file);
    ASSERT_NE(picture.image(), nullptr);
    ASSERT_EQ(picture.image()->width, 640u);
    ASSERT_EQ(picture.image()->height, 480u);
    const int background = picture.at(3, 3);
    const int grid = picture.at(8, 3);
    EXPECT_EQ(background, 0);
    EXPECT_GT(grid, background);
    EXPECT_LT(grid, 64);
    EXPECT_EQ(picture.at(3, 16), grid);
    // The borders lie inside each control: LayoutLeft at (16, 40), 296 x 400;
    // its first cell at (16, 16) inside it; the bar at (16, 448), 608 x 24.
    for (auto [x, y] : {std::pair{20, 40}, {16, 45}, {311, 45}, {20, 439}, {36, 56}, {32, 60}, {620, 471}})
        EXPECT_GE(picture.at(uint32_t(x), uint32_t(y)), 120) << x << "," << y;
    for (auto [x, y] : {std::pair{21, 41}, {310, 438}, {37, 57}})
        EXPECT_LT(picture.at(uint32_t(x), uint32_t(y)), 64) << x << "," << y;

    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Layout", out, "--root", "Nothing"}), 1);
}

TEST_F(MenuShot, AScriptTracesHoverPressStackAndQuit)
{
    // Another writer: a screen built here, saved into a plain folder.
    const std::string folder =
        writeFolderScreen(dir() / "trace", "Trace", [](MeSystem* writer, LoGroup* main, MeFrame* root) {
            writer->Objects().AddGroup(LoGroupRef(new LoGroup(writer, "TraceOptions", "Options")));
            root->EnableStack(true);
            root->EnableStackText(true);
            for (auto [name, x] : {std::pair{"A", 100.0f}, {"B", 300.0f}}) {
                auto* frame = new MeFrame(writer, 50, 50, LoGroupRef());
                frame->SetName(writer, name);
                writer->Objects().AddControl(LoControlRef(frame));
                main->AppendControl(frame, x, 100);
            }
        });
    const std::string script = (dir() / "script.txt").string();
    std::ofstream(script) << "move 110 110\nmove 310 120\npress\nmove 110 110\nrelease\n"
                             "group TraceFrame TraceOptions 0 0 push\nwait 0.02\nquit 0.25\nquit 1\nwait 2\n";
    const std::string trace = (dir() / "trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Trace", (dir() / "t.tga").string(), "--folder",
                          folder, "--events", script, "--trace"},
                         trace),
              0);
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    auto follows = [&](const std::vector<std::string>& run) {
        return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
    };
    EXPECT_TRUE(follows({"event A 8 0 210 20", "event B 7 0 10 20", "event B 9 0 10 20"}));
    EXPECT_TRUE(follows({"event B 1 1 10 20"}));
    EXPECT_TRUE(follows({"event B 3 1 -190 10"}));
    EXPECT_TRUE(follows({"stack TraceFrame Main | Options"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "quit");
    // The quit came 0.25 s after the first call: 25 frames of 10 ms, no more.
    const auto quits = std::count(lines.begin(), lines.end(), "quit");
    EXPECT_EQ(quits, 1);
}


TEST_F(MenuShot, TheControlsScreenClickedThroughSavedFromItsMenuAndItsMoviePlaying)
{
    MemoryScope scope;
    // The movie turns a step a frame: the tool's own frames.
    ScopedEnv ownFrames("VRAX2_FIXED_FRAME_MS", nullptr);
    const std::string script = (dir() / "controls.txt").string();
    {
        std::ofstream out(script);
        out << "move 120 60\nwait 0.1\nmenu System\\Save All\n";
        // Ping, Locked, Switch, Next; Page2, Back; Ping, Quit.
        for (auto [x, y, wait] : {std::tuple{121, 60, 0.1}, {120, 120, 0.1}, {120, 180, 0.1}, {120, 240, 0.5},
                                  {120, 60, 0.1}, {120, 240, 0.5}, {121, 60, 0.1}, {120, 360, 1.0}})
            out << "move " << x << " " << y << "\npress 1\nrelease\nwait " << wait << "\n";
    }
    const std::string trace = (dir() / "controls-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", (dir() / "controls.tga").string(), "--events",
                          script, "--trace"},
                         trace),
              0);
    // The sample screens' own variables (the car set-up's follow them).
    std::vector<std::string> lines = traceLines(trace);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                   return line.rfind("var ", 0) == 0 && line.rfind("var Sample", 0) != 0;
                               }),
                lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"call SwitchOff", "menu System\\Save All", "call Ping", "call SwitchOn",
                                        "call Page2", "call Ping", "var SampleLocked = 0", "var SampleToggle = 1",
                                        "var SampleTime = 8345", "var SampleLamp = 0", "var SampleGate = 0",
                                        "var SampleVolume = 5", "var SampleText = ", "quit"}));

    // Save All wrote the loose files the screen reads first: mkdata's bytes.
    const std::filesystem::path saved = std::filesystem::path(game()) / "Data" / "Menu" / "Data" / "Controls";
    size_t compared = 0;
    for (const PackageMember& member : widgets_SampleControlsMembers()) {
        const std::string prefix = "Data\\Menu\\Data\\Controls\\";
        if (member.path.rfind(prefix, 0) != 0)
            continue;
        const std::vector<unsigned char> bytes = readBytes(saved / member.path.substr(prefix.size()));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), member.data) << member.path;
        ++compared;
    }
    EXPECT_EQ(compared, 12u);
    std::filesystem::remove_all(saved);

    // The movie runs at its own rate: another frame half a second later.
    int movie[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string out = (dir() / ("movie" + std::to_string(i) + ".tga")).string();
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--seconds", i ? "1.5" : "1.0"}), 0);
        Picture picture(readBytes(out));
        ASSERT_NE(picture.image(), nullptr);
        ImagePixel p{};
        const Image* image = picture.image();
        image_ReadPixel(image->pixels + size_t(160) * image->pitch + size_t(380) * image_BytesPerPixel(image->format),
                        image->palette, image->format, p);
        movie[i] = p.r << 16 | p.g << 8 | p.b;
        // The button's face lies over the backdrop.
        EXPECT_NE(picture.at(120, 60), picture.at(300, 300));
    }
    EXPECT_NE(movie[0], movie[1]);
}

TEST_F(MenuShot, TheTextsScreenEditsSlidesSwitchesAndScrolls)
{
    MemoryScope scope;
    // The credits fade in a step a frame: the tool's own frames.
    ScopedEnv ownFrames("VRAX2_FIXED_FRAME_MS", nullptr);
    const std::string script = (dir() / "texts.txt").string();
    {
        std::ofstream out(script);
        out << "move 120 220\nwait 0.1\nmenu System\\Save All\n";
        // A name typed into the edit box and edited with the pad keys.
        out << "move 100 70\npress 1\nrelease\n";
        for (char c = 'A'; c <= 'I'; ++c)
            out << "char " << c << "\n";
        out << "key 14\nkey 7\nkey 7\nkey 14\nkey 2\nchar Z\n";
        // The slider's cursor dragged to its right end; the lamp switched on.
        out << "move 95 110\npress 1\nmove 400 110\nrelease\nmove 60 160\npress 1\nrelease\nwait 0.3\n";
    }
    const std::string shot = (dir() / "texts.tga").string();
    const std::string trace = (dir() / "texts-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Texts", shot, "--events", script, "--trace"}, trace), 0);
    const std::vector<std::string> lines = traceLines(trace);
    for (const char* line : {"menu System\\Save All", "var SampleText = ABCDE!", "var SampleVolume = 10",
                             "var SampleLamp = 1", "var SampleGate = 0", "var SampleTime = 8345"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // Save All wrote the loose files the screen reads first: mkdata's bytes.
    const std::filesystem::path saved = std::filesystem::path(game()) / "Data" / "Menu" / "Data" / "Texts";
    size_t compared = 0;
    for (const PackageMember& member : widgets_SampleTextsMembers()) {
        const std::string prefix = "Data\\Menu\\Data\\Texts\\";
        if (member.path.rfind(prefix, 0) != 0 || member.path.find(".txt") != std::string::npos)
            continue;
        const std::vector<unsigned char> bytes = readBytes(saved / member.path.substr(prefix.size()));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), member.data) << member.path;
        ++compared;
    }
    EXPECT_EQ(compared, 12u);
    std::filesystem::remove_all(saved);

    // The lamp shows while it is on; the gate's variable keeps its copy
    // hidden.
    Picture picture(readBytes(shot));
    ASSERT_NE(picture.image(), nullptr);
    auto rgb = [&](uint32_t x, uint32_t y) {
        ImagePixel p{};
        const Image* image = picture.image();
        image_ReadPixel(image->pixels + size_t(y) * image->pitch + size_t(x) * image_BytesPerPixel(image->format),
                        image->palette, image->format, p);
        return std::tuple{int(p.r), int(p.g), int(p.b)};
    };
    const auto [lampR, lampG, lampB] = rgb(52, 160);
    EXPECT_GT(lampR, 180);
    EXPECT_GT(lampG, 150);
    EXPECT_LT(lampB, 80);
    const auto [gateR, gateG, gateB] = rgb(112, 160);
    EXPECT_GT(gateB, gateR);

    // The credits move between 1.0 s and 1.5 s; the clock beside them stays.
    std::vector<unsigned char> shots[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = (dir() / ("credits" + std::to_string(i) + ".tga")).string();
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Texts", out, "--seconds", i ? "1.5" : "1.0"}), 0);
        shots[i] = readBytes(out);
    }
    Picture early(shots[0]), late(shots[1]);
    ASSERT_NE(early.image(), nullptr);
    ASSERT_NE(late.image(), nullptr);
    auto differ = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                count += early.at(x, y) != late.at(x, y);
        return count;
    };
    EXPECT_GT(differ(360, 40, 600, 340), 100);
    EXPECT_EQ(differ(40, 20, 240, 40), 0);
}

TEST_F(MenuShot, TheSetupScreenEditsTheCarSetupThroughItsVariables)
{
    MemoryScope scope;
    const std::string script = (dir() / "setup.txt").string();
    std::ofstream(script) << "set ToeFront 3\nset CamberFront 7.3\nset BrakeBalance 1.25\nset ForceFeedback 2\n"
                             "set NoSuch 1\nwait 1.5\n";
    const std::string shot = (dir() / "setup.tga").string();
    const std::string trace = (dir() / "setup-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Setup", shot, "--events", script, "--trace"}, trace), 0);
    const std::vector<std::string> lines = traceLines(trace);
    for (const char* line : {"var ToeFront = 3", "var CamberFront = 6", "var BrakeBalance = 40 / 60",
                             "var ForceFeedback = 1", "var ToeRear = 0", "var Gear1 = 1.00"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // The response curve rises across its box in the paint colour, white,
    // over the red backdrop; the info texts beside it are drawn too.
    Picture picture(readBytes(shot));
    ASSERT_NE(picture.image(), nullptr);
    auto whiteIn = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                ImagePixel p{};
                const Image* image = picture.image();
                image_ReadPixel(image->pixels + size_t(y) * image->pitch + size_t(x) * image_BytesPerPixel(image->format),
                                image->palette, image->format, p);
                count += p.g > 240;
            }
        return count;
    };
    EXPECT_GT(whiteIn(440, 20, 600, 140), 150);
    EXPECT_GT(whiteIn(40, 290, 220, 430), 300);
    EXPECT_EQ(whiteIn(540, 300, 630, 390), 0);
}

// "Main" is drawn on the game's own main menu: a click on the time-attack
// button only traces the call (no race runs in menushot), a click on the
// "ZID" class button runs it and the car moves into the class.
TEST_F(MenuShot, TheMainMenuRunsItsClassSwitchAndOnlyTracesARaceStart)
{
    MemoryScope scope;
    float x = 0.0f, attackY = 0.0f, zidY = 0.0f;
    ASSERT_TRUE(fe_SampleMainButtonCentre(0, &x, &attackY));
    ASSERT_TRUE(fe_SampleMainButtonCentre(7, &x, &zidY));
    const std::string script = (dir() / "main.txt").string();
    std::ofstream(script) << "set Car 5\nwait 0.5\nmove " << x << " " << attackY << "\npress 1\nrelease\nwait 0.3\nmove "
                          << x << " " << zidY << "\npress 1\nrelease\nwait 0.3\n";
    const std::string shot = (dir() / "main.tga").string();
    const std::string trace = (dir() / "main-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Main", shot, "--events", script, "--trace"}, trace), 0);
    const std::vector<std::string> lines = traceLines(trace);
    for (const char* line : {"call TimeAttack", "call SetCarInZidRange", "return SetCarInZidRange 1", "var Car = 20"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "return TimeAttack 1"), lines.end());
    Picture picture(readBytes(shot));
    EXPECT_NE(picture.image(), nullptr);
}

// A car chosen on the car page shows its own info picture: the picture
// replaced while the frame's earlier quads still showed the old one was
// drawn from a freed texture (car 29's came out empty).
TEST_F(MenuShot, EveryCarChosenShowsItsInfoPicture)
{
    MemoryScope scope;
    for (uint32_t car : {5u, 29u, 36u}) {
        const std::string script = (dir() / "car.txt").string();
        std::ofstream(script) << "group MainFrame CarGroup 0 0 push\nwait 0.2\nset Car " << car << "\nwait 0.5\n";
        const std::string shot = (dir() / "car.tga").string();
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Main", shot, "--events", script}), 0) << car;
        TgaPicture picture(readBytes(shot));
        ASSERT_NE(picture.image(), nullptr) << car;
        // The car's own info picture, as the package holds it: it fills
        // (20, 144)-(200, 264) at its own size, a little dimmed by the
        // page's colour.
        const std::string own = (dir() / "own.tga").string();
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/pdi", "cat", game() + "/Data/Main.dta",
                              "Data\\Menu\\CarInfo" + std::to_string(car + 1) + ".tga"},
                             own),
                  0)
            << car;
        TgaPicture info(readBytes(own));
        ASSERT_NE(info.image(), nullptr) << car;
        for (const auto& [x, y] : {std::pair{90u, 60u}, std::pair{30u, 10u}, std::pair{150u, 100u}}) {
            const ImagePixel p = picture.pixel(20 + x, 144 + y), e = info.pixel(x, y);
            EXPECT_NEAR(int(p.r), int(e.r), e.r / 6 + 8) << car << " at " << x << ", " << y;
            EXPECT_NEAR(int(p.g), int(e.g), e.g / 6 + 8) << car << " at " << x << ", " << y;
            EXPECT_NEAR(int(p.b), int(e.b), e.b / 6 + 8) << car << " at " << x << ", " << y;
        }
    }
}

// "Ingame" is drawn on the game's own in-race screen, built for the first
// track without a race: the HUD page shows its lap counter, the pause menu
// its buttons, and a click on "SetGraphicsDefault" on its graphics page
// runs it.
TEST_F(MenuShot, TheInRaceScreenShowsItsHudAndItsPauseMenu)
{
    MemoryScope scope;
    auto shoot = [&](const std::string& name, const std::string& events, std::vector<std::string>* lines) {
        const std::string script = (dir() / (name + ".txt")).string();
        std::ofstream(script) << events;
        const std::string shot = (dir() / (name + ".tga")).string();
        const std::string trace = (dir() / (name + "-trace.txt")).string();
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Ingame", shot, "--events", script, "--trace"}, trace),
                  0);
        *lines = traceLines(trace);
        return Picture(readBytes(shot));
    };
    auto litIn = [](const Picture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                count += picture.at(x, y) > 40; // a button not hovered is drawn dim
        return count;
    };
    std::vector<std::string> lines;
    const Picture blank = shoot("blank", "wait 0.3\n", &lines);
    ASSERT_NE(blank.image(), nullptr);
    const Picture hud = shoot("hud", "set ActivateHUD 1\nwait 0.3\n", &lines);
    ASSERT_NE(hud.image(), nullptr);
    // Below the imprint's corner at the top right.
    EXPECT_EQ(litIn(blank, 470, 90, 630, 140), 0);
    EXPECT_GT(litIn(hud, 470, 90, 630, 140), 20) << "the lap and position";
    float pageX = 0, pageY = 0, defaultsX = 0, defaultsY = 0;
    ASSERT_TRUE(fe_SampleIngameButton("GraphicsPage", &pageX, &pageY));
    ASSERT_TRUE(fe_SampleIngameButton("SetGraphicsDefault", &defaultsX, &defaultsY));
    // The defaults ask first: yes puts them back.
    float yesX = 0, yesY = 0;
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    std::ostringstream events;
    events << "set ActivateIngameMenu 1\nset HUD 0\nwait 0.3\nmove " << pageX << " " << pageY
           << "\npress 1\nrelease\nwait 0.6\nmove " << defaultsX << " " << defaultsY
           << "\npress 1\nrelease\nwait 0.3\nmove " << yesX << " " << yesY << "\npress 1\nrelease\nwait 0.3\n";
    const Picture paused = shoot("paused", events.str(), &lines);
    ASSERT_NE(paused.image(), nullptr);
    EXPECT_GT(litIn(paused, 230, 150, 410, 232), 20) << "continue, restart, retire";
    for (const char* line : {"enter Ingame", "call SetGraphicsDefault", "return SetGraphicsDefault 1", "var HUD = 1",
                             "dialog open GameMessageDialog \"Graphics defaults\" \"Graphics set to defaults\""})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// The editor's dialogs on the Controls screen: the grid typed into its two
// prompts, shown, and the variables dialog opened and closed, each dialog
// traced; the named targets that are not there end the run.
TEST_F(MenuShot, TheEditorsDialogsSetTheGridOnTheControlsScreen)
{
    MemoryScope scope;
    const std::string script = (dir() / "grid.txt").string();
    std::ofstream(script) << "move 120 60\nmenu System\\Grid\\Grid X-Size\ntype 16\nclick button Ok\n"
                             "move 120 60\nmenu System\\Grid\\Grid Y-Size\ntype 16\nclick button Ok\n"
                             "move 120 60\nmenu System\\Grid\\Show grid\n"
                             "move 120 60\nmenu System\\Variables\nwait 0.1\nclick button Close\nwait 0.1\n";
    const std::string out = (dir() / "grid.tga").string(), trace = (dir() / "grid-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--events", script, "--trace"}, trace),
              0);
    std::vector<std::string> dialogs;
    for (const std::string& line : traceLines(trace))
        if (line.rfind("dialog ", 0) == 0)
            dialogs.push_back(line);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"dialog open EdTextDialog \"Set horizontal grid size\" \"\"",
                                                 "dialog close EdTextDialog",
                                                 "dialog open EdTextDialog \"Set vertical grid size\" \"\"",
                                                 "dialog close EdTextDialog",
                                                 "dialog open EdVariableListDialog \"Variable list\" \"\"",
                                                 "dialog close EdVariableListDialog"}));
    Picture picture(readBytes(out));
    ASSERT_NE(picture.image(), nullptr);
    // Grid lines every 16 units, lighter than the backdrop beside them;
    // none at 8.
    for (uint32_t x : {16u, 32u, 48u})
        EXPECT_GT(picture.at(x, 300), picture.at(x - 1, 300)) << x;
    for (uint32_t y : {288u, 304u})
        EXPECT_GT(picture.at(300, y), picture.at(300, y + 1)) << y;
    EXPECT_EQ(picture.at(8, 300), picture.at(7, 300));

    for (const char* line : {"click button Nope\n", "move control Nothing\n", "type 12\n", "move row Speed\n"}) {
        std::ofstream(script) << line;
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--events", script}), 1) << line;
    }
}

// Save All with every write refused (a file-size limit of 0) tells the
// designer and leaves no file; a normal one writes beside the packaged
// files, from which a fresh run draws the same screen.
TEST_F(MenuShot, SaveAllThatCannotWriteSaysSoAndKeepsTheFiles)
{
    MemoryScope scope;
    const std::filesystem::path saved = std::filesystem::path(game()) / "Data" / "Menu" / "Data" / "Controls";
    std::filesystem::remove_all(saved);
    const std::string script = (dir() / "save.txt").string();
    std::ofstream(script) << "move 120 60\nmenu System\\Save All\n";
    const std::string out = (dir() / "save.tga").string(), trace = (dir() / "save-trace.txt").string();
    // The limit holds for menushot alone: its trace goes through a pipe.
    const std::string command = "(ulimit -f 0; trap '' XFSZ; exec '" VRAX_BIN_DIR "/menushot' '" + game() +
                                "' Controls '" + out + "' --events '" + script + "' --trace) | cat";
    ASSERT_EQ(runProgram({"sh", "-c", command}, trace), 0);
    bool told = false;
    for (const std::string& line : traceLines(trace))
        told = told || line.rfind("dialog open EdMessageDialog \"Could not save control\" \"", 0) == 0;
    EXPECT_TRUE(told);
    size_t files = 0;
    if (std::filesystem::exists(saved))
        for (auto it = std::filesystem::directory_iterator(saved); it != std::filesystem::directory_iterator(); ++it)
            ++files;
    EXPECT_EQ(files, 0u);

    const std::string before = (dir() / "before.tga").string(), after = (dir() / "after.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", before}), 0);
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--events", script}), 0);
    ASSERT_TRUE(std::filesystem::exists(saved / "ControlsFrame.control"));
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", after}), 0);
    EXPECT_EQ(readBytes(before), readBytes(after));
    std::filesystem::remove_all(saved);
}

// The widget editor as a whole on the Controls screen: a new button added to
// the shown group from the group viewer, sized, given a text bound to a new
// variable, typed into, moved and saved; a fresh run shows it where it was
// put. A later save that cannot write says so and changes no file.
TEST_F(MenuShot, TheEditorAddsAButtonThatAFreshRunShows)
{
    MemoryScope scope;
    const std::filesystem::path saved = std::filesystem::path(game()) / "Data" / "Menu" / "Data" / "Controls";
    std::filesystem::remove_all(saved);
    const std::string base = (dir() / "editor-base.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", base}), 0);

    const std::string script = (dir() / "editor.txt").string();
    std::ofstream(script) << "move 120 60\nmenu System\\GroupViewer\n"
                             "click button Add\nclick button New\nclick row Button\ntype EdButton\nclick button Ok\n"
                             "click row EdButton\nclick button Add\nclick close\n"
                             "move row EdButton\nmenu Size\ndrag 60 20\n"
                             "move row EdButton\nmenu Graphical\\Add new\nclick row Text\nclick button Ok\n"
                             "move row EdButton\nmenu Graphical\\Text\\Variable\\New\\Create\ntype EdLabel\n"
                             "click button Ok\n"
                             "move row EdButton\nmenu Graphical\\Text\\Variable\\Edit\\Value\ntype Edited\n"
                             "click button Ok\n"
                             "move row EdButton\nmenu Move\ndrag 200 150\n"
                             "move 120 60\nmenu System\\Save All\nwait 0.1\n";
    const std::string out = (dir() / "editor.tga").string(), trace = (dir() / "editor-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--events", script, "--trace"}, trace), 0);
    std::vector<std::string> dialogs;
    for (const std::string& line : traceLines(trace))
        if (line.rfind("dialog open ", 0) == 0)
            dialogs.push_back(line.substr(12, line.find(' ', 12) - 12));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"EdGroupViewer", "EdControlListDialog", "EdNewControlDialog",
                                                 "EdNewGraphicalDialog", "EdNewVariableDialog", "EdTextDialog"}));
    ASSERT_TRUE(std::filesystem::exists(saved / "EdButton.control"));
    ASSERT_TRUE(std::filesystem::exists(saved / "ControlsMain.group"));

    // A fresh run reads the saved files: "Edited" at (200, 150), the rest
    // of the screen as before.
    const std::string fresh = (dir() / "editor-fresh.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", fresh}), 0);
    Picture before(readBytes(base)), after(readBytes(fresh));
    ASSERT_NE(before.image(), nullptr);
    ASSERT_NE(after.image(), nullptr);
    auto differ = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                count += before.at(x, y) != after.at(x, y) ? 1 : 0;
        return count;
    };
    EXPECT_GT(differ(200, 150, 270, 165), 50);
    EXPECT_EQ(differ(0, 0, 190, 140), 0);
    EXPECT_EQ(differ(280, 170, 640, 480), 0);

    // Moved again and saved with every write refused.
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& entry : std::filesystem::directory_iterator(saved))
        files[entry.path().filename().string()] = readBytes(entry.path());
    std::ofstream(script) << "move control EdButton\nmenu Move\ndrag 40 40\nmove 120 60\nmenu System\\Save All\n";
    const std::string command = "(ulimit -f 0; trap '' XFSZ; exec '" VRAX_BIN_DIR "/menushot' '" + game() +
                                "' Controls '" + out + "' --events '" + script + "' --trace) | cat";
    ASSERT_EQ(runProgram({"sh", "-c", command}, trace), 0);
    bool told = false;
    for (const std::string& line : traceLines(trace))
        told = told || line.rfind("dialog open EdMessageDialog \"Could not save ", 0) == 0;
    EXPECT_TRUE(told);
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(saved)) {
        ++count;
        EXPECT_EQ(readBytes(entry.path()), files[entry.path().filename().string()]) << entry.path();
    }
    EXPECT_EQ(count, files.size());
    std::filesystem::remove_all(saved);
}

// Every edit-menu entry of the remaining dialogs opens its dialog on the
// Controls screen: new effect, paint modes, function, frame list, group
// list, new graphical, fonts, first control (from a frame list row's menu)
// and the colour dialog of a new colour effect, which shows opaque white.
TEST_F(MenuShot, TheEditMenusOpenEachEditorDialog)
{
    MemoryScope scope;
    const std::string script = (dir() / "dialogs.txt").string();
    std::ofstream(script) << "move control Ping\n"
                             "menu Graphical\\Picture\\Effect\\Add new\n"
                             "click row Color\n"
                             "click button Ok\n"
                             "move control Ping\n"
                             "menu Graphical\\Picture\\Effect\\Color\\Paint events\n"
                             "click row Focus\n"
                             "click button Ok\n"
                             "move control Ping\n"
                             "menu Action\\AcCallFunction\\Set Function\n"
                             "click button Ok\n"
                             "move control Next\n"
                             "menu Action\\AcSetGroup\\Target frame\n"
                             "click row ControlsFrame\n"
                             "click button Ok\n"
                             "move control Next\n"
                             "menu Action\\AcSetGroup\\Target Group\\Browse\n"
                             "click row ControlsPage2\n"
                             "click button Ok\n"
                             "move control Ping\n"
                             "menu Graphical\\Add new\n"
                             "click row Text\n"
                             "click button Ok\n"
                             "move control Ping\n"
                             "menu Graphical\\Text\\Font\n"
                             "click button Ok\n"
                             "move control Next\n"
                             "menu Action\\AcSetGroup\\Target frame\n"
                             "move row ControlsFrame\n"
                             "menu First control\n"
                             "click button Ok\n"
                             "click button Cancel\n"
                             "move control Ping\n"
                             "menu Graphical\\Text\\Effect\\Add new\n"
                             "click row Color\n"
                             "click button Ok\n"
                             "move control Ping\n"
                             "menu Graphical\\Text\\Effect\\Color\\Set color\n"
                             "move 300 400\n"
                             "wait 0.1\n";
    const std::string out = (dir() / "dialogs.tga").string(), trace = (dir() / "dialogs-trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Controls", out, "--events", script, "--trace"}, trace), 0);
    std::vector<std::string> opened;
    for (const std::string& line : traceLines(trace))
        if (line.rfind("dialog open ", 0) == 0)
            opened.push_back(line.substr(12));
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "EdNewEffectDialog \"New effect\" \"\"", "EdPaintModesDialog \"Paintmodes\" \"\"",
                          "EdFunctionDialog \"Function\" \"\"", "EdFrameListDialog \"Framelist\" \"\"",
                          "EdGroupListDialog \"Group list\" \"\"", "EdNewGraphicalDialog \"New graphical\" \"\"",
                          "EdFontsDialog \"Fonts\" \"\"", "EdFrameListDialog \"Framelist\" \"\"",
                          "EdFirstControlDialog \"Set first control\" \"\"", "EdNewEffectDialog \"New effect\" \"\"",
                          "EdColorDialog \"Color dialog\" \"\""}));
    // The colour dialog shows, centred: its preview of an effect that had
    // no colour is white.
    Picture picture(readBytes(out));
    ASSERT_NE(picture.image(), nullptr);
    EXPECT_EQ(picture.at(360, 207), 255);
    EXPECT_EQ(picture.pixel(360, 207).g, 255);
    EXPECT_EQ(picture.pixel(360, 207).b, 255);
    std::filesystem::remove_all(std::filesystem::path(game()) / "Data" / "Menu" / "Data" / "Controls");
}

// The main menu's Quit, in its lower right corner, asks first: the menu
// darkens behind the 200 x 120 question in the middle, whose title sits in
// the title frame's lower right label box. "No" brings the menu back as it
// was and the run goes on; "Yes" quits, and the script's rest never runs.
TEST_F(MenuShot, TheMainMenusQuitAsksOverTheShadedMenu)
{
    MemoryScope scope;
    float quitX = 0, quitY = 0, yesX = 0, yesY = 0, noX = 0, noY = 0;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    fe_SampleQuitAnswerCentre(false, &noX, &noY);
    EXPECT_EQ(std::make_pair(quitX, quitY), std::make_pair(592.0f, 452.0f));
    EXPECT_EQ(std::make_pair(yesX, yesY), std::make_pair(285.0f, 255.0f));
    EXPECT_EQ(std::make_pair(noX, noY), std::make_pair(355.0f, 255.0f));
    auto click = [](float x, float y) {
        std::ostringstream events;
        events << "move " << x << " " << y << "\npress 1\nrelease\nwait 0.5\n";
        return events.str();
    };
    // The dialog lines, "quit", and the car's line among the variables that
    // end the run: "var Car = 7" when the script's last lines ran, else
    // "var Car".
    std::vector<std::string> dialogs;
    auto shoot = [&](const std::string& name, const std::string& events) {
        const std::string script = (dir() / (name + ".txt")).string();
        std::ofstream(script) << events;
        const std::string shot = (dir() / (name + ".tga")).string();
        const std::string trace = (dir() / (name + "-trace.txt")).string();
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Main", shot, "--events", script, "--trace"}, trace),
                  0);
        dialogs.clear();
        for (const std::string& line : traceLines(trace))
            if (line.rfind("dialog ", 0) == 0 || line == "quit" || line == "var Car = 7")
                dialogs.push_back(line);
            else if (line.rfind("var Car = ", 0) == 0)
                dialogs.push_back("var Car");
        return Picture(readBytes(shot));
    };
    const std::string open = "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"";
    const std::string close = "dialog close GameQuestionDialog";
    const std::string after = "set Car 7\nwait 0.2\n";
    // The pointer rests where "No" will be, on nothing of the menu's.
    const Picture plain = shoot("menu", "move 355 255\nwait 0.5\n");
    EXPECT_EQ(dialogs, (std::vector<std::string>{"var Car"}));
    // Asked, the question stays until the run's end takes it.
    const Picture asked = shoot("asked", click(quitX, quitY));
    EXPECT_EQ(dialogs, (std::vector<std::string>{open, "var Car", close}));
    const Picture declined = shoot("declined", click(quitX, quitY) + click(noX, noY) + after);
    EXPECT_EQ(dialogs, (std::vector<std::string>{open, close, "var Car = 7"}));
    // The quit ends the run before the script's last lines.
    shoot("accepted", click(quitX, quitY) + click(yesX, yesY) + after);
    EXPECT_EQ(dialogs, (std::vector<std::string>{open, "var Car", "quit", close}));
    ASSERT_NE(plain.image(), nullptr);
    ASSERT_NE(asked.image(), nullptr);
    ASSERT_NE(declined.image(), nullptr);

    auto countIn = [](const Picture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, auto test) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                count += test(picture.pixel(x, y));
        return count;
    };
    auto bright = [](const ImagePixel& p) { return p.r > 150 && p.g > 150; };
    // The function column's panel line, white, is darker under the shade
    // but not black.
    EXPECT_GE(plain.at(100, 45), 250);
    EXPECT_LT(asked.at(100, 45), 150);
    EXPECT_GT(asked.at(100, 45), 50);
    // The question's body in its dark blue-grey, dark enough for the grey
    // answers to read.
    const ImagePixel body = asked.pixel(225, 200);
    EXPECT_GT(body.b, body.r);
    EXPECT_GT(body.r, 5);
    EXPECT_LT(body.b, 40);
    // Its text line, and the title right-aligned in the line along the
    // frame's foot (230 to 410 at 283), inside it, with the dialog's left
    // edge clear of it.
    EXPECT_GT(countIn(asked, 230, 210, 410, 230, bright), 40);
    EXPECT_GT(countIn(asked, 340, 283, 410, 295, bright), 15);
    EXPECT_EQ(countIn(asked, 222, 283, 265, 295, bright), 0);
    // After "No" the menu is as it was.
    int differ = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const ImagePixel a = plain.pixel(x, y), b = declined.pixel(x, y);
            differ += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(differ, 0);
}

} // namespace

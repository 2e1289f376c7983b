// What a designer saves from the game's screens, the next start reads: Save
// All over every sample screen (menushot's edit menu, with the game's own
// variables bound) leaves files that menushot and vrax2 read whole, with no
// "Damaged widget file"; a loose file Save All could not read stays byte
// for byte; a damaged loose picture gives way to the package's copy.
#include "support/file_wait.h"
#include "support/game_run_fixture.h"
#include "support/run_program.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ScreenFilesRun : public GameFolderTest {
protected:
    // Runs menushot over a screen of the game folder, through the script
    // when one is given; its exit status, and what it logged in *said.
    int shot(const std::string& screen, const std::string& script, std::string* said, const std::string& picture = "")
    {
        const std::string out = picture.empty() ? (m_game / (screen + ".tga")).string() : picture;
        std::vector<std::string> argv = {VRAX_BIN_DIR "/menushot", m_game.str(), screen, out};
        if (!script.empty()) {
            const fs::path file = m_game / (screen + "-script.txt");
            std::ofstream(file) << script;
            argv.insert(argv.end(), {"--events", file.string()});
        }
        const fs::path err = m_game / (screen + "-said.txt");
        const int status = waitProgram(startProgram(argv, "", err.string()));
        *said = readText(err);
        return status;
    }
    ScopedEnv m_frames{"VRAX2_FIXED_FRAME_MS", "100"};
};

const char kSaveAll[] = "move 5 5\nwait 0.1\nmenu System\\Save All\nwait 0.1\n";
const char* const kScreens[] = {"Main", "Ingame", "Multi", "Setup", "Texts"};

TEST_F(ScreenFilesRun, SaveAllOverEveryScreenThenAFreshStartReadsEveryFileWhole)
{
    for (const char* screen : kScreens) {
        std::string said;
        ASSERT_EQ(shot(screen, kSaveAll, &said), 0) << screen << "\n" << said;
        EXPECT_EQ(said.find("Damaged widget file"), std::string::npos) << screen << "\n" << said;
        const fs::path saved = m_game / "Data" / "Menu" / "Data" / screen;
        ASSERT_TRUE(fs::is_directory(saved)) << screen << ": Save All wrote nothing\n" << said;
        EXPECT_GT(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 3) << screen;
    }
    // Every screen again, now from the loose files Save All wrote.
    for (const char* screen : kScreens) {
        std::string said;
        ASSERT_EQ(shot(screen, "", &said), 0) << screen << "\n" << said;
        EXPECT_EQ(said.find("Damaged widget file"), std::string::npos) << screen << "\n" << said;
        EXPECT_EQ(said.find("The game's own copy is used in its place"), std::string::npos) << screen << "\n"
                                                                                              << said;
    }
    m_game.write("quit.rec", quitRecording());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "quit.rec"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    const std::string log = readText(this->log());
    EXPECT_NE(log.find("Program closed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Damaged widget file"), std::string::npos) << log;
    EXPECT_EQ(log.find("The game's own copy is used in its place"), std::string::npos) << log;
}

// A loose file of the main menu that names a control class no build of
// ours knows (one a newer build wrote): the screen shows the package's copy,
// and Save All leaves the file as it was, naming it.
TEST_F(ScreenFilesRun, ALooseFileOfAClassToComeSurvivesSaveAllByteForByte)
{
    std::string said;
    ASSERT_EQ(shot("Main", kSaveAll, &said), 0) << said;
    const fs::path file = m_game / "Data" / "Menu" / "Data" / "Main" / "Quit.control";
    std::vector<unsigned char> bytes = readBytes(file);
    ASSERT_GT(bytes.size(), 10u);
    bytes[1] = 'Q'; // the class name's first letter
    bytes.insert(bytes.end(), {1, 2, 3}); // and fields of its own
    m_game.write("Data/Menu/Data/Main/Quit.control", bytes);
    ASSERT_EQ(shot("Main", kSaveAll, &said), 0) << said;
    EXPECT_NE(said.find("Damaged widget file: Quit.control"), std::string::npos) << said;
    EXPECT_NE(said.find("Save All leaves as it is the file it read the game's own copy in place of: Quit.control"),
              std::string::npos)
        << said;
    EXPECT_EQ(readBytes(file), bytes);
}

// The main menu's backdrop, loose and damaged (cut after its header): the
// screen is drawn with the package's copy, as without the loose file, and
// the log names the loose file and the package.
TEST_F(ScreenFilesRun, ADamagedLooseBackdropIsDrawnFromThePackagesCopy)
{
    MemoryScope scope;
    std::string said;
    const std::string clean = (m_game / "clean.tga").string();
    ASSERT_EQ(shot("Main", "", &said, clean), 0) << said;
    const fs::path loose = m_game / "Data" / "Menu" / "Backgrounds" / "Menu01.TGA";
    ASSERT_FALSE(fs::exists(loose));
    std::vector<unsigned char> cut(40, 0);
    cut[2] = 2; // a true-colour picture's header, and then too few pixels
    cut[12] = 128;
    cut[14] = 128;
    cut[16] = 24;
    m_game.write("Data/Menu/Backgrounds/Menu01.TGA", cut);
    const std::string drawn = (m_game / "drawn.tga").string();
    ASSERT_EQ(shot("Main", "", &said, drawn), 0) << said;
    EXPECT_NE(said.find("Damaged picture: Data\\Menu\\Backgrounds\\Menu01.TGA, the copy in"), std::string::npos)
        << said;
    EXPECT_NE(said.find("Main.dta is used in its place"), std::string::npos) << said;
    TgaPicture before(readBytes(clean)), after(readBytes(drawn));
    ASSERT_NE(before.image(), nullptr);
    ASSERT_NE(after.image(), nullptr);
    // The backdrop shows at the corners, where no control lies.
    for (auto [x, y] : {std::pair{2u, 2u}, {637u, 2u}, {2u, 477u}, {637u, 477u}, {320u, 470u}}) {
        const auto a = before.pixel(x, y), b = after.pixel(x, y);
        EXPECT_EQ(std::tie(a.r, a.g, a.b), std::tie(b.r, b.g, b.b)) << x << ", " << y;
    }
}

} // namespace

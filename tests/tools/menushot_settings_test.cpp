// The main menu's set-up and option pages played by keys alone in menushot:
// from nothing in hand, Down takes the first row and moves one row a press,
// Left or Right sets the row in hand, so a walk down a page sets every row
// on it. The trace's closing variables tell which rows the walk set.
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class MenuShotSettings : public SampleFolderSuite {
protected:
    // The screens move by the time a frame advances, not by the frames:
    // frames of 100 ms end in the picture frames of 10 ms do, in a tenth of
    // the drawing.
    ScopedEnv m_frameTime{"VRAX2_FIXED_FRAME_MS", "100"};
    // The variables' texts at the end of a run of the main menu.
    std::map<std::string, std::string> variablesAfter(const std::string& name, const std::string& events)
    {
        const std::string script = (dir() / (name + ".txt")).string();
        std::ofstream(script) << events << "wait 0.3\n";
        const std::string trace = (dir() / (name + ".trace")).string();
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Main", (dir() / (name + ".tga")).string(), "--events",
                              script, "--trace"},
                             trace),
                  0)
            << name;
        std::map<std::string, std::string> variables;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("var ", 0) != 0)
                continue;
            const size_t equals = line.find(" = ");
            if (equals != std::string::npos)
                variables[line.substr(4, equals - 4)] = line.substr(equals + 3);
        }
        return variables;
    }
};

struct Walk {
    const char* name;
    const char* open; // the groups that show the page
    // Each row's variable and the key that sets it (4 Left, 6 Right).
    std::vector<std::pair<const char*, int>> rows;
};

const Walk kWalks[] = {
    {"setup",
     "group MainFrame SetupGroup 0 0 push\n",
     {{"BrakeBalance", 4},
      {"AntiSpin", 6},
      {"CamberFront", 6},
      {"CamberRear", 6},
      {"ToeFront", 6},
      {"ToeRear", 6},
      {"AntiRollBarFront", 6},
      {"AntiRollBarRear", 6},
      {"DampersFront", 6},
      {"DampersRear", 6},
      {"RideHeightFront", 6},
      {"RideHeightRear", 6}}},
    {"gears",
     "group MainFrame SetupGroup 0 0 push\ngroup MainFrame SetupGearsGroup 0 0 push\n",
     {{"TyreType", 6}, {"Transmission", 6}, {"Gear1", 6}, {"Gear2", 6}, {"Gear3", 6}, {"Gear4", 6}, {"Gear5", 6},
      {"Gear6", 6}}},
    {"race",
     "group MainFrame RaceGroup 0 0 push\n",
     {{"NLaps", 6},
      {"NOpponents", 4},
      {"Difficulty", 4},
      {"StartType", 6},
      {"Condition", 6},
      {"Rules", 4},
      {"CatchUp", 6},
      {"AiPhysics", 6},
      {"Damage", 4}}},
    {"graphics",
     "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame GraphicsGroup 0 0 push\n",
     {{"FOV", 6},
      {"ViewDistance", 6},
      {"CarDetail", 4},
      {"TrackDetail", 4},
      {"RearMirror", 6},
      {"NameTags", 4},
      {"BestLine", 4},
      {"Skidmarks", 4},
      {"Envmap", 4},
      {"Demomap", 4},
      {"Lensref", 4},
      {"HUD", 4},
      {"Sky", 4},
      {"VSync", 4}}},
    {"sound",
     "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame SoundGroup 0 0 push\n",
     {{"MusicVolume", 4}, {"CarVolume", 4}, {"SpeechVolume", 4}, {"EnvironmentVolume", 4}, {"MenuVolume", 4}}},
    {"highscores", "group MainFrame HighscoreGroup 0 0 push\n", {{"LapOrRace", 6}}},
};

TEST_F(MenuShotSettings, AWalkDownEachPageByKeysSetsEveryRow)
{
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        // The pointer out of the way, over nothing that takes keys.
        const std::string start = std::string(walk.open) + "wait 0.3\nmove 5 470\n";
        const std::map<std::string, std::string> before = variablesAfter(std::string(walk.name) + "-before", start);
        std::string keys = start + "key 7\n"; // takes the first row
        for (const auto& row : walk.rows)
            keys += "key " + std::to_string(row.second) + "\nkey 7\n";
        const std::map<std::string, std::string> after = variablesAfter(walk.name, keys);
        for (const auto& row : walk.rows) {
            ASSERT_TRUE(before.count(row.first)) << row.first;
            EXPECT_NE(after.at(row.first), before.at(row.first)) << row.first << " was not set by the walk";
        }
    }
}

// The player page: the name typed into its field, the speed units set by
// the row under it.
TEST_F(MenuShotSettings, ThePlayerPageTakesANameAndTheUnits)
{
    std::string events = "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame PlayerGroup 0 0 push\nwait 0.3\n"
                         "click control PlayerNameField\n";
    for (int i = 0; i < 31; ++i)
        events += "key 14\n";
    for (char c : std::string("Zoe"))
        events += std::string("char ") + c + "\n";
    events += "key 2\nmove 5 470\nmove control SpeedometerSlider\nkey 6\n";
    const std::map<std::string, std::string> after = variablesAfter("player", events);
    EXPECT_EQ(after.at("PlayerName"), "Zoe");
    EXPECT_EQ(after.at("Speedometer"), "1");
    EXPECT_EQ(after.at("SpeedometerName"), "SID_814");
}

} // namespace

// menushot with a game dialog: a screen whose Quit button asks first, its
// lined panel, the question drawn over the shaded screen, and the trace of
// the dialog coming and going until the yes answer ends the screen.
#include "foundation/memory.h"
#include "frontend/bar_vrax.h"
#include "frontend/open_dialog.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include "support/folder_screen.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

class MenuShotDialog : public SampleFolderSuite {
protected:
    // The "Quit" screen in a plain folder: a lined panel and the Quit
    // button at (560, 440) whose action asks first.
    static std::string writeScreen()
    {
        return writeFolderScreen(dir() / "quit", "Quit", [](MeSystem* writer, LoGroup* main, MeFrame*) {
            auto text = [&](const char* t) { return DaObjectRef(new DaString(writer, t, nullptr)); };
            auto* panel = new MeBarVrax(writer, 300, 200);
            panel->SetName(writer, "Panel");
            panel->SetLines(BARVRAX_LINE_TOP | BARVRAX_LINE_BOTTOM | BARVRAX_LINE_LEFT | BARVRAX_LINE_RIGHT);
            panel->SetLabelPosition(BARVRAX_UPPER_LEFT);
            panel->SetGraphical(GrObjectRef(new GrText(writer, text("Panel"), "small")));
            writer->Objects().AddControl(LoControlRef(panel));
            main->AppendControl(panel, 20, 20);
            auto* quit = new MeButton(writer, 64, 24, GrObjectRef(new GrText(writer, text("Quit"), 1, "normal")));
            quit->SetName(writer, "Quit");
            auto* ask = new AcOpenDialog(writer);
            *ask->GetTitleRef() = text("Quit VRAX 2?");
            *ask->GetTextRef() = text("Your settings are saved.");
            *ask->GetYesRef() = AcObjectRef(new AcQuit(writer));
            *quit->GetActionsRef() = AcObjectRef(ask);
            writer->Objects().AddControl(LoControlRef(quit));
            main->AppendControl(quit, 560, 440);
        });
    }
    static std::vector<std::string> run(const std::string& folder, const std::string& name, const std::string& events,
                                        const std::string& shot)
    {
        const std::string script = (dir() / (name + ".txt")).string();
        std::ofstream(script) << events;
        const std::string trace = (dir() / (name + ".trace")).string();
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Quit", shot, "--folder", folder, "--events", script,
                              "--trace"},
                             trace),
                  0);
        std::ifstream in(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("event ", 0) != 0)
                lines.push_back(line);
        return lines;
    }
};

const char kClickQuit[] = "move 570 450\npress\nrelease\nwait 0.5\n";

TEST_F(MenuShotDialog, QuitAsksFirstOverTheShadedScreen)
{
    MemoryScope scope;
    const std::string folder = writeScreen();
    const std::string plain = (dir() / "plain.tga").string(), asked = (dir() / "asked.tga").string();
    run(folder, "plain", "wait 0.5\n", plain);
    const std::vector<std::string> lines = run(folder, "asked", kClickQuit, asked);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\""),
              lines.end());
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    TgaPicture before(read(plain)), after(read(asked));
    ASSERT_NE(before.image(), nullptr);
    ASSERT_NE(after.image(), nullptr);
    // The panel's top line (below its label box) is white, and darker under
    // the shade.
    EXPECT_GE(before.pixel(200, 32).r, 250);
    EXPECT_LT(after.pixel(200, 32).r, 150);
    EXPECT_GT(after.pixel(200, 32).r, 50);
    // The dialog, 200 x 120 at (220, 180), in its dark blue-grey: dark
    // enough for its grey answers to read.
    const ImagePixel body = after.pixel(225, 200);
    EXPECT_GT(body.b, body.r);
    EXPECT_GT(body.r, 5);
    EXPECT_LT(body.b, 40);
    EXPECT_EQ(before.pixel(225, 200).b, 0);
    // The title frame's top line across the dialog.
    EXPECT_GE(after.pixel(300, 190).r, 200);
}

TEST_F(MenuShotDialog, NoBringsTheScreenBackAndYesEndsIt)
{
    const std::string folder = writeScreen();
    const std::string events = std::string(kClickQuit) + "move 355 255\npress\nrelease\nwait 0.5\n" + kClickQuit +
                               "move 285 255\npress\nrelease\nwait 1\n";
    const std::vector<std::string> lines = run(folder, "answers", events, (dir() / "answers.tga").string());
    const std::string open = "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"";
    const std::string close = "dialog close GameQuestionDialog";
    std::vector<std::string> dialogs;
    for (const std::string& line : lines)
        if (line.rfind("dialog ", 0) == 0 || line == "quit")
            dialogs.push_back(line);
    // The no answer closes the question and the Quit button works again;
    // the yes answer runs the quit, and the question goes with the screen.
    ASSERT_GE(dialogs.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(dialogs.begin(), dialogs.begin() + 3), (std::vector<std::string>{open, close, open}));
    EXPECT_NE(std::find(dialogs.begin() + 3, dialogs.end(), "quit"), dialogs.end());
    EXPECT_NE(std::find(dialogs.begin() + 3, dialogs.end(), close), dialogs.end());
}

} // namespace

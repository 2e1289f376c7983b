// menushot end to end: the sample Layout screen with its grid and outlines,
// and an event script traced on screen files another writer made.
#include "foundation/memory.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "widgets/class_registry.h"
#include "widgets/frame.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include "support/run_program.h"
#include "support/sample_folder_suite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct MemoryScope {
    ~MemoryScope() { mem_FreeAll(); }
};

class Picture {
public:
    explicit Picture(const std::vector<unsigned char>& file) : m_image(tga_Decode(nullptr, file.data(), file.size())) {}
    ~Picture()
    {
        if (m_image)
            image_Free(m_image);
    }
    const Image* image() const { return m_image; }
    // The red channel: the screen draws in greys.
    int at(uint32_t x, uint32_t y) const
    {
        ImagePixel p{};
        const uint32_t bytes = image_BytesPerPixel(m_image->format);
        image_ReadPixel(m_image->pixels + size_t(y) * m_image->pitch + size_t(x) * bytes, m_image->palette,
                        m_image->format, p);
        return p.r;
    }

private:
    Image* m_image;
};

class MenuShot : public SampleFolderSuite {};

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
    const auto folder = dir() / "trace";
    std::filesystem::create_directories(folder);
    {
        // Another writer: a screen built here, saved into a plain folder.
        me_RegisterClasses();
        struct Writer : MeSystem {
            std::filesystem::path folder;
            Writer() : MeSystem(640, 480) {}
            OutStream* OpenWrite(const char* name) override
            {
                return new MeAtomicFile((folder / name).c_str());
            }
        };
        auto* writer = new Writer();
        writer->folder = folder;
        LoGroupRef main(new LoGroup(writer, "TraceMain", "Main"));
        LoGroupRef options(new LoGroup(writer, "TraceOptions", "Options"));
        writer->AddGroup(main);
        writer->AddGroup(options);
        auto* root = new MeFrame(writer, 640, 480, main);
        root->SetName(writer, "TraceFrame");
        root->EnableStack(true);
        root->EnableStackText(true);
        writer->AddControl(LoControlRef(root));
        for (auto [name, x] : {std::pair{"A", 100.0f}, {"B", 300.0f}}) {
            auto* frame = new MeFrame(writer, 50, 50, LoGroupRef());
            frame->SetName(writer, name);
            writer->AddControl(LoControlRef(frame));
            main->AppendControl(frame, x, 100);
        }
        EXPECT_TRUE(writer->SaveAll());
        delete writer;
        // The descriptors live in the memory manager's blocks: gone before a
        // later test frees them all, as at the program's end.
        MeClass::DestroyRegistry();
    }
    const std::string script = (dir() / "script.txt").string();
    std::ofstream(script) << "move 110 110\nmove 310 120\npress\nmove 110 110\nrelease\n"
                             "group TraceFrame TraceOptions 0 0 push\nwait 0.02\nquit 0.25\nquit 1\nwait 2\n";
    const std::string trace = (dir() / "trace.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Trace", (dir() / "t.tga").string(), "--folder",
                          folder.string(), "--events", script, "--trace"},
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

} // namespace

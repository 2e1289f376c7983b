// The widgetfile tool, run as a program on files in a fresh folder.
#include "foundation/streams.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/multi_screen_sample.h"
#include "frontend/registration.h"
#include "frontend/setup_sample.h"
#include "widgets/class_registry.h"
#include "widgets/data_expression.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/controls_sample.h"
#include "widgets/layout_sample.h"
#include "widgets/registration.h"
#include "widgets/texts_sample.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// Fixture that starts the built program through a shell and judges it by exit code, by its two
// output streams and by the files it leaves. The test process links the same framework, so tests
// build their input records with the real classes instead of typing bytes by hand. The tool is a
// process of its own and shares nothing with the registry filled here.
class WidgetFileTool : public ::testing::Test {
protected:
    // Has to come before a test walks the registry or creates objects by class.
    void SetUp() override { me_RegisterClasses(); }
    // The descriptors live in the memory manager's blocks: gone before a later
    // test frees them all, as at the program's end.
    void TearDown() override { MeClass::DestroyRegistry(); }

    // Runs widgetfile in the test folder with stdout to out.txt and stderr
    // to err.txt; the exit code.
    int run(const std::string& arguments)
    {
        // The folder is entered first, so relative names in the arguments and both output files
        // resolve there. Folder and program path are quoted, but the arguments are pasted in bare:
        // the shell splits them at spaces, and one holding a space would need its own quotes.
        // Every run overwrites out.txt and err.txt, so read them before the next run.
        const std::string command = "cd '" + dir.str() + "' && '" VRAX_BIN_DIR "/widgetfile' " + arguments +
                                    " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        // system() gives a wait status, not an exit code, so it has to be unpacked. The -1 covers
        // a shell that could not be started or did not exit normally, and it matches no code the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string text(const std::string& name) const
    {
        // Building the string from the byte range keeps zero bytes, where a C string would end at
        // the first one.
        const auto bytes = dir.read(name);
        return std::string(bytes.begin(), bytes.end());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        dir.write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    // GoogleTest makes a new fixture object for every test, so no test finds the out.bin of
    // another.
    TempDir dir;
};

TEST_F(WidgetFileTool, ListsTheClassesOfAKind)
{
    // The whole output is compared, so a new class of kind 4 needs its line here, in place. The
    // columns are class, kind and parent. Order is by byte value, capitals before small letters:
    // DaSW comes before DaSoundDevice because 'W' is less than 'o'.
    ASSERT_EQ(run("classes 4"), 0);
    EXPECT_EQ(text("out.txt"), "DaBit\t4\tDaObject\n"
                               "DaBooleanExpression\t4\tDaObject\n"
                               "DaBreakBalance\t4\tDaFloat\n"
                               "DaCamber\t4\tDaUL\n"
                               "DaFloat\t4\tDaObject\n"
                               "DaFloatInByte\t4\tDaFloat\n"
                               "DaFloatPercent\t4\tDaFloat\n"
                               "DaFloatRound\t4\tDaFloat\n"
                               "DaForceFeedback\t4\tDaObject\n"
                               "DaHighscoreScroll\t4\tDaObject\n"
                               "DaINT\t4\tDaObject\n"
                               "DaRcCurve\t4\tDaObject\n"
                               "DaRcDeadzone\t4\tDaObject\n"
                               "DaRcRange\t4\tDaObject\n"
                               "DaRcScale\t4\tDaObject\n"
                               "DaSW\t4\tDaObject\n"
                               "DaSoundDevice\t4\tDaObject\n"
                               "DaSoundOutput\t4\tDaObject\n"
                               "DaString\t4\tDaObject\n"
                               "DaStringArray\t4\tDaObject\n"
                               "DaToeFront\t4\tDaUL\n"
                               "DaToeRear\t4\tDaUL\n"
                               "DaUB\t4\tDaObject\n"
                               "DaUL\t4\tDaObject\n"
                               "DaULArray\t4\tDaObject\n"
                               "DaULFlag\t4\tDaObject\n");
    // Without a number all kinds are listed; two lines are looked up here instead of pinning the
    // full list. A class without a parent shows "-" in the last column.
    ASSERT_EQ(run("classes"), 0);
    const std::string all = text("out.txt");
    EXPECT_NE(all.find("DaObject\t2\tMeObject\n"), std::string::npos);
    EXPECT_NE(all.find("MeObject\t2\t-\n"), std::string::npos);
    // 2 is the code for a command line the tool cannot use; a file it cannot process gives 1, as
    // the tests on refused records expect.
    EXPECT_EQ(run("classes four"), 2);
    EXPECT_EQ(run(""), 2);
}

TEST_F(WidgetFileTool, ResavesEveryDataClassByteForByte)
{
    BufferWriter file;
    // The walk sees the classes that SetUp registered, not the frontend's, so the listing expected
    // below lacks DaCamber or DaRcCurve although the tool lists them as kind 4. Its order is also
    // the order of the expected rows.
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA)) {
        ObjectRef made;
        c->Create(&made, nullptr);
        DaObjectRef v(made);
        v->SetFromText("2"); // kept by the text alone: numbers are the game's
        // A failed save stops the test at once, since the later comparison needs every record in
        // place.
        ASSERT_TRUE(DaObject::SaveByName(&file, &v));
    }
    // An empty reference has a record too; the tool lists it as "null".
    DaObjectRef none;
    ASSERT_TRUE(DaObject::SaveByName(&file, &none));
    // Expressions nested two deep, with a bound value at the bottom. With Speed=2.5 the inner one
    // compares 2.5 > 2 and gives 1, then the outer one compares 1 > 0 and gives 1. The row "1 1"
    // below thus shows that the variable reached the innermost operand.
    auto* inner = new DaBooleanExpression(nullptr, DaObjectRef(new DaFloat(nullptr, nullptr, "Speed")),
                                          DaObjectRef(new DaString(nullptr, "2", nullptr)), "Fast");
    inner->SetOperator(DAEXPR_GREATER); // the bound Speed against "2"
    auto* outer = new DaBooleanExpression(nullptr, DaObjectRef(inner), DaObjectRef(new DaUB(nullptr)), nullptr);
    outer->SetOperator(DAEXPR_GREATER);
    DaObjectRef expression(outer);
    ASSERT_TRUE(DaObject::SaveByName(&file, &expression));
    ObjectRef::ReleaseData(&expression);
    DaObjectRef speed(new DaFloat(nullptr, nullptr, "Speed"));
    ASSERT_TRUE(DaObject::SaveByName(&file, &speed));
    write("in.bin", file.Bytes());

    // Unused is a variable that no record asks for, which must not be an error, and its value
    // shows that a leading minus is taken as part of a number and not as an option.
    ASSERT_EQ(run("resave in.bin out.bin --var Speed=2.5 --var Unused=-1"), 0) << text("err.txt");
    // The variables may influence the listing but not the file: 2.5 must not end up in the saved
    // records.
    EXPECT_EQ(dir.read("out.bin"), dir.read("in.bin"));
    // Columns are class, variable name, "own" or "bound", text and number. The two array classes
    // have no text and print "(null)" beside the number 0, while DaString shows the "2" it was
    // given in both columns.
    EXPECT_EQ(text("out.txt"), "DaBit\t\town\t0\t0\n"
                               "DaBooleanExpression\t\town\t0\t0\n"
                               "DaFloat\t\town\t0\t0\n"
                               "DaFloatInByte\t\town\t0\t0\n"
                               "DaFloatPercent\t\town\t0\t0\n"
                               "DaFloatRound\t\town\t0\t0\n"
                               "DaINT\t\town\t0\t0\n"
                               "DaSW\t\town\t0\t0\n"
                               "DaString\t\town\t2\t2\n"
                               "DaStringArray\t\town\t(null)\t0\n"
                               "DaUB\t\town\t0\t0\n"
                               "DaUL\t\town\t0\t0\n"
                               "DaULArray\t\town\t(null)\t0\n"
                               "DaULFlag\t\town\t0\t0\n"
                               "null\n"
                               "DaBooleanExpression\t\town\t1\t1\n"
                               "DaFloat\tSpeed\tbound\t2.5\t2.5\n");
}

TEST_F(WidgetFileTool, RefusesABadRecordAndWritesNothing)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message; // the framework's, on stderr; null: none
    };
    // A record opens with a length byte and that many letters of class name. The third case names
    // a class that exists but is of kind 2, not a data class. The last one promises a name of 7
    // letters and ends after two.
    const Case cases[] = {
        {{8, 'D', 'a', 'N', 'o', 'S', 'u', 'c', 'h', 0}, "Unknown data class"},
        {{8, 'D', 'a', 'S', 't', 'r', 'i', 'n', 'g', 0, 3, 0, 4, 0, 'a', 'b', 'c', 'd'}, nullptr},
        {{8, 'D', 'a', 'O', 'b', 'j', 'e', 'c', 't', 0}, nullptr},
        {{4, 'D', 'a', 'U', 'L', 7, 'S', 'o'}, nullptr},
    };
    for (const Case& c : cases) {
        write("bad.bin", c.bytes);
        EXPECT_EQ(run("resave bad.bin out.bin"), 1);
        // Nothing may be left behind, not even the part before the bad record. The cases share one
        // folder, so this also covers the cases before it.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
        const std::string err = text("err.txt");
        EXPECT_NE(err.find("refused"), std::string::npos) << err;
        // Where no message is expected, the text "Warning!" must be absent, so the refusal has to
        // come without a framework warning.
        if (c.message)
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("Warning!"), std::string::npos) << err;
    }
    // An input that does not exist counts as a failed file (1). The four calls after it are faulty
    // command lines (2), although bad.bin still holds the last broken record and would give 1 by
    // itself.
    EXPECT_EQ(run("resave missing.bin out.bin"), 1);
    EXPECT_EQ(run("resave bad.bin"), 2);
    EXPECT_EQ(run("resave bad.bin out.bin --var Speed"), 2);
    EXPECT_EQ(run("resave bad.bin out.bin --var Speed=fast"), 2);
    EXPECT_EQ(run("resave bad.bin out.bin --bad"), 2);
}

TEST_F(WidgetFileTool, ResavesEveryScreenFileOfTheSampleScreensByteForByte)
{
    fe_RegisterClasses(); // the game's own classes too
    std::map<std::string, std::string> storedNames; // capitals file name -> the name it holds
    // The screens of the game and the framework's samples; the Controls
    // screen's functions are the sample's own, which the tool does not know
    // (their names are kept all the same), and once more with its file
    // names in capitals, as the packages hold them.
    struct Screen {
        // One folder of input files. With capitals set, the files are written under upper-case
        // names while their contents stay as they are.
        const char* folder;
        std::vector<PackageMember> members;
        bool capitals = false;
    };
    const Screen screens[] = {{"Main", fe_SampleMainMembers(1)},
                              {"Ingame", fe_SampleIngameMembers()},
                              {"Multi", fe_SampleMultiMembers()},
                              {"Setup", fe_SampleSetupMembers()},
                              {"Texts", widgets_SampleTextsMembers()},
                              {"Layout", widgets_SampleLayoutMembers()},
                              {"Controls", widgets_SampleControlsMembers()},
                              {"CONTROLS2", widgets_SampleControlsMembers(), true}};
    size_t files = 0;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.folder);
        // A sample without members would pass the rest of the loop without testing anything.
        ASSERT_FALSE(screen.members.empty());
        std::filesystem::create_directories(dir / screen.folder);
        std::vector<std::string> names;
        for (const PackageMember& m : screen.members) {
            // Keeps what follows the last backslash. Without a backslash, rfind gives npos and
            // adding 1 wraps to 0, so the whole name stays. Folders are flattened this way, so two
            // members of a screen must not share a file name.
            std::string name = m.path.substr(m.path.rfind('\\') + 1);
            // Must be decided before the name is put in capitals, because the search is for small
            // letters. Other members are written too, as part of the folder, but are not compared.
            const bool screenFile =
                name.find(".control") != std::string::npos || name.find(".group") != std::string::npos;
            const std::string stored = name.substr(0, name.rfind('.'));
            if (screen.capitals)
                std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
            write(std::string(screen.folder) + "/" + name, m.data);
            if (screenFile)
                names.push_back(name);
            // The name listed is the one the file holds, whatever the file's case.
            if (screenFile && screen.capitals)
                storedNames[name] = stored;
        }
        // The whole folder in one run, each file into the folder "out".
        const std::string out = std::string("out") + screen.folder;
        // Code 0 is needed for the Controls folder as well: an unknown function is reported but
        // does not refuse the file.
        ASSERT_EQ(run(std::string("resave ") + screen.folder + " " + out), 0) << text("err.txt");
        const std::string listed = text("out.txt");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::vector<unsigned char> saved = dir.read(out + "/" + name),
                                             original = dir.read(std::string(screen.folder) + "/" + name);
            // Used for the message alone. With both ends given, the search stops at the shorter
            // file, so a truncated result reports its own length as the first difference.
            const auto differ = std::mismatch(saved.begin(), saved.end(), original.begin(), original.end());
            EXPECT_TRUE(saved == original) << "first difference at byte " << (differ.first - saved.begin()) << " of "
                                           << original.size();
            const std::string stem = storedNames.count(name) ? storedNames[name] : name.substr(0, name.rfind('.'));
            // The tab and the line end make the name match a whole last column: "Frame" would not
            // be found in a row ending in "BaseFrame".
            EXPECT_NE(listed.find("\t" + stem + "\n"), std::string::npos);
            ++files;
        }
        // The conversion to std::string compares the letters; two char pointers would be compared
        // by address.
        if (std::string(screen.folder) == "Controls")
            EXPECT_NE(text("err.txt").find("Unknown function: Ping in "), std::string::npos) << text("err.txt");
    }
    // Guards against a file filter that matches next to nothing, which would leave the loops above
    // passing without work.
    EXPECT_GT(files, 100u);

    // A control file cut short is refused, named, with where it ends.
    const std::vector<unsigned char> whole = dir.read("Main/BaseFrame.control");
    // Overwrites the input, which is possible now because the Main folder has already been
    // compared.
    write("Main/BaseFrame.control", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    std::filesystem::remove(dir / "out.bin");
    EXPECT_EQ(run("resave Main/BaseFrame.control out.bin"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    const std::string err = text("err.txt");
    EXPECT_NE(err.find("BaseFrame.control refused"), std::string::npos) << err;
    EXPECT_NE(err.find("Damaged widget file: BaseFrame.control"), std::string::npos) << err;
    EXPECT_NE(err.find("ends early, at byte"), std::string::npos) << err;
}

TEST_F(WidgetFileTool, NamesTheRecordThatWasRefused)
{
    // Two good records, then one of an unknown class.
    BufferWriter file;
    for (int i = 0; i < 2; ++i) {
        DaObjectRef v(new DaFloat(nullptr));
        ASSERT_TRUE(DaObject::SaveByName(&file, &v));
        // The record's bytes are already in the writer, so the object can go before the next one
        // is made.
        ObjectRef::ReleaseData(&v);
    }
    std::vector<uint8_t> bytes = file.Take();
    // The size of the two good records is where the third begins. Taking it from the buffer keeps
    // the test independent of how long a DaFloat record is.
    const size_t offset = bytes.size();
    bytes.insert(bytes.end(), {8, 'D', 'a', 'N', 'o', 'S', 'u', 'c', 'h', 0});
    write("bad.bin", bytes);
    EXPECT_EQ(run("resave bad.bin out.bin"), 1);
    // Records are counted from 1 but bytes from 0, so the third record is "record 3" at exactly
    // this offset.
    EXPECT_NE(text("err.txt").find("record 3 at byte " + std::to_string(offset) + " refused"), std::string::npos)
        << text("err.txt");
}

} // namespace

// Named car set-ups: the save dialog with its overwrite question, the names
// and writes it refuses, the load dialog's rows from the folder, and what a
// chosen file does to the race set-up (clamped, or nothing when it is short
// or gone).
#include "frontend/car_setup_actions.h"
#include "foundation/byte_io.h"
#include "platform/files.h"
#include "race/car_setup_file.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include "game_screen.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Dialog lines gather at file scope because the trace hook is a plain function that cannot reach
// the fixture. Tests clear it just before a step whose message they check.
std::vector<std::string> g_setupTrace;
void keepSetupTrace(const char* line) { g_setupTrace.push_back(line); }

// Makes a temporary folder current, so the relative "SavedGames" path lands inside it, and puts a
// known set-up into the race set-up. Tests then work through the real actions and dialogs and
// compare raw file bytes with encoded images.
class CarSetupFiles : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        // The current folder belongs to the whole process, so it is remembered here and put back
        // in TearDown, which runs before the member dir is destroyed.
        previous = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        RaceSetup = RaceSetupBlock{};
        setup = CarSetup{};
        // Starting values lie inside the limits the loading test expects (tyre 2, transmission 1,
        // gear ratio 1.2, toe 16), so clamping cannot be mistaken for them.
        setup.tyreType = 1;
        setup.transmission = 1;
        for (float& g : setup.gearRatio)
            g = 1.0f;
        setup.brakeBalance = 1.0f;
        setup.toeFront = 8;
        setup.toeRear = 5;
        carsetup_Put(setup);
        g_setupTrace.clear();
        me_SetDialogTrace(keepSetupTrace);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        files::setCurrentFolder(previous.c_str());
    }

    // The bytes a save should produce right now, taken from the race set-up rather than from the
    // member setup. Call carsetup_Put first if setup has changed.
    static std::vector<uint8_t> image()
    {
        ByteWriter out;
        EXPECT_TRUE(carsetup_Write(out));
        return out.take();
    }
    // Encodes the set-up handed in, so a test can prepare a file without first putting those
    // values into the race set-up.
    static std::vector<uint8_t> imageOf(const CarSetup& s)
    {
        ByteWriter out;
        carsetup_Encode(s, out);
        return out.take();
    }
    std::vector<uint8_t> fileBytes(const std::string& name) const
    {
        const auto bytes = dir.read("SavedGames/" + name);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        dir.write("SavedGames/" + name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // The frontmost game dialog of the screen.
    template <class D> D* front()
    {
        // Searches from index 0 and returns the first match of type D. Closing dialogs are passed
        // over, so one just answered is not mistaken for its successor; with no active group the
        // result is null.
        LoGroup* active = screen.GetActiveGroup();
        for (uint32_t i = 0; active && i < active->GetCount(); ++i)
            if (auto* d = dynamic_cast<D*>(active->GetControl(i)->control.Get()); d && !d->IsClosing())
                return d;
        return nullptr;
    }
    SaveCarSetupDialog* openSave(const char* name)
    {
        // The action dies when this helper returns while the dialog stays on the screen, so the
        // tests answer dialogs whose action is already gone.
        AcSaveCarSetup action(&screen);
        EXPECT_TRUE(action.Run(&screen, nullptr));
        auto* dialog = front<SaveCarSetupDialog>();
        // Replaces whatever the buffer held, without simulating key presses. The name and its
        // terminator must fit there.
        if (dialog)
            std::strcpy(dialog->GetNameBuffer(), name);
        return dialog;
    }
    LoadCarSetupDialog* openLoad()
    {
        AcLoadCarSetup action(&screen);
        EXPECT_TRUE(action.Run(&screen, nullptr));
        return front<LoadCarSetupDialog>();
    }
    // Compares whole lines, so the class, title and text must all match exactly, quotes included.
    bool traced(const std::string& line) const
    {
        return std::find(g_setupTrace.begin(), g_setupTrace.end(), line) != g_setupTrace.end();
    }

    TempDir dir;
    std::string previous;
    CarSetup setup;
    LogCapture log;
};

// The first save writes the image; the second asks, "SID_035" keeps the old
// bytes and "SID_034" replaces them whole.
TEST_F(CarSetupFiles, SavingWritesTheImageAndAsksBeforeReplacingIt)
{
    SaveCarSetupDialog* save = openSave("mysetup");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(traced("dialog open SaveCarSetupDialog \"SID_775\" \"default\""));
    run(0.3f);
    click(285, 255); // "SID_032": 200 x 120 centred at (220, 180)
    EXPECT_TRUE(save->IsClosing());
    const std::vector<uint8_t> first = image();
    ASSERT_EQ(first.size(), 77u);
    EXPECT_EQ(fileBytes("mysetup.car"), first);

    // The race set-up changes before the dialogs reopen, so old and new bytes differ and the file
    // shows which answer took effect.
    setup.toeFront = 12;
    setup.gearRatio[2] = 0.9f;
    carsetup_Put(setup);
    const std::vector<uint8_t> second = image();
    ASSERT_NE(second, first);
    run(0.5f);
    // No comes before yes on purpose: the file must still hold the first image when the second
    // pass starts, or the check before the question would fail.
    for (const uint32_t answer : {0u, 1u}) {
        save = openSave("mysetup");
        ASSERT_NE(save, nullptr);
        run(0.3f);
        click(285, 255);
        EXPECT_EQ(fileBytes("mysetup.car"), first) << "written before the question was answered";
        auto* question = front<OverwriteCarSetupDialog>();
        ASSERT_NE(question, nullptr);
        // Measured from the question's left edge at 195, x 272 is 77, inside the first button (30
        // to 125), and 367 is 172, inside the second (125 to 220).
        run(0.3f);
        // 250 x 120 at (195, 180): "SID_034" (30, 65) and "SID_035" (125, 65), 95 wide.
        click(answer ? 272 : 367, 255);
        EXPECT_TRUE(question->IsClosing());
        EXPECT_EQ(fileBytes("mysetup.car"), answer ? second : first) << "answer " << answer;
        run(0.5f);
    }
    EXPECT_TRUE(traced("dialog open OverwriteCarSetupDialog \"SID_775\" \"SID_776\""));
    // "SID_033" closes and writes nothing.
    save = openSave("other");
    run(0.3f);
    // This is 135 from the dialog's left edge, against 65 for the button that saves.
    click(355, 255);
    EXPECT_TRUE(save->IsClosing());
    EXPECT_FALSE(fs::exists(dir / "SavedGames/other.car"));
}

// A name that is not a bare file name, or a write that fails, keeps the
// dialog open with a message and leaves every file as it was.
TEST_F(CarSetupFiles, RefusedNamesAndFailedWritesKeepTheDialogAndTheFiles)
{
    for (const char* name : {"../x", "a/b", "a\\b", "", "..", "c:d"}) {
        SaveCarSetupDialog* save = openSave(name);
        ASSERT_NE(save, nullptr);
        // Cleared for each name, so a message from the previous one cannot satisfy the check.
        g_setupTrace.clear();
        save->OnAnswer(1);
        EXPECT_FALSE(save->IsClosing()) << name;
        EXPECT_TRUE(traced("dialog open GameMessageDialog \"SID_775\" \"Not a set-up name\"")) << name;
        save->OnAnswer(0);
        run(0.5f);
    }
    // "../x" taken from SavedGames would end up here, one folder up.
    EXPECT_FALSE(fs::exists(dir / "x.car"));
    // A refused name does not even create the folder. The first case below also needs this path
    // free, to put a plain file there.
    EXPECT_FALSE(fs::exists(dir / "SavedGames"));

    struct Case {
        const char* what;
        const char* name;
        std::function<void()> prepare;
        bool asks; // an old one is there: the overwrite question comes first
    };
    // The same length as a real image but different content, so only the bytes can show whether
    // the old file survived.
    const std::vector<uint8_t> old(77, 0x55);
    // The order matters: each prepare runs just before its case and builds on the folder state
    // left by the one before.
    const Case cases[] = {
        {"SavedGames is a file", "a", [&] { dir.write("SavedGames", std::string("not a folder")); }, false},
        {"the target is a folder", "b",
         [&] {
             // The plain file from the first case has to go, since a folder cannot be created
             // beneath it.
             fs::remove(dir / "SavedGames");
             fs::create_directories(dir / "SavedGames/b.car/inside");
         },
         true},
        {"a read-only SavedGames", "c",
         [&] {
             // Written before the permissions change, which would block it. The file itself stays
             // writable, so this case relies on saving needing to add or replace an entry in the
             // folder.
             writeFile("c.car", old);
             fs::permissions(dir / "SavedGames", fs::perms::owner_read | fs::perms::owner_exec);
         },
         true},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "c" && geteuid() == 0)
            continue; // permissions do not hold the superuser back
        c.prepare();
        SaveCarSetupDialog* save = openSave(c.name);
        ASSERT_NE(save, nullptr) << c.what;
        g_setupTrace.clear();
        save->OnAnswer(1);
        if (c.asks) {
            auto* question = front<OverwriteCarSetupDialog>();
            ASSERT_NE(question, nullptr) << c.what;
            // Yes closes the question even though the write then fails; the failure is told by the
            // message checked below.
            question->OnAnswer(1);
            EXPECT_TRUE(question->IsClosing()) << c.what;
        } else {
            EXPECT_FALSE(save->IsClosing()) << c.what;
            save->OnAnswer(0);
        }
        EXPECT_TRUE(traced("dialog open GameMessageDialog \"SID_775\" \"The set-up could not be saved\"")) << c.what;
        run(0.5f);
    }
    EXPECT_TRUE(fs::is_directory(dir / "SavedGames/b.car/inside"));
    if (geteuid() != 0) {
        EXPECT_EQ(fileBytes("c.car"), old);
        // Entries cannot be deleted from a folder without write permission, so it is restored for
        // the clean-up.
        fs::permissions(dir / "SavedGames", fs::perms::owner_all);
    }
}

// Rows are the ".car" files in name order ignoring case, without the
// extension; no file, no row, and the load button does nothing.
TEST_F(CarSetupFiles, TheListShowsTheSavedSetUpsByName)
{
    LoadCarSetupDialog* load = openLoad();
    ASSERT_NE(load, nullptr);
    ASSERT_NE(load->GetList(), nullptr);
    // SavedGames does not exist yet at this point, and that counts as an empty list.
    EXPECT_EQ(load->GetList()->GetItemCount(), 0);
    EXPECT_TRUE(traced("dialog open LoadCarSetupDialog \"SID_777\" \"\""));
    load->OnAnswer(1);
    EXPECT_FALSE(load->IsClosing());
    load->OnAnswer(0);
    run(0.5f);

    // Only the last extension is dropped, so "a.car.car" shows as "a.car", and "c.CAR" counts
    // despite its case. The text file and the overlong name get no row.
    for (const char* name : {"b.car", "A.car", "a.car.car", "notes.txt", "c.CAR", "a name far longer than the name buffer.car"})
        writeFile(name, image());
    // A folder gets no row even when its name ends in ".car".
    fs::create_directories(dir / "SavedGames/folder.car");
    load = openLoad();
    CarSetupList* list = load->GetList();
    std::vector<std::string> rows;
    for (bool more = list->SeekItem(0); more; more = list->NextItem())
        rows.push_back(list->GetItemText());
    EXPECT_EQ(rows, (std::vector<std::string>{"A", "a.car", "b", "c"}));
    // Four rows have indices 0 to 3, so 4 is just past the end.
    EXPECT_FALSE(list->SeekItem(4));
    EXPECT_EQ(list->GetSelectedName(), nullptr);
    load->OnAnswer(1);
    EXPECT_FALSE(load->IsClosing()) << "no row chosen";
}

// A chosen file is read into the race set-up, clamped; a short file or one
// gone since the list was made changes nothing and keeps the dialog open.
TEST_F(CarSetupFiles, LoadingClampsAndAShortOrMissingFileChangesNothing)
{
    // Each changed field lies above its limit: 2.0 should load as 1.2, 20 as 16, 7 as 2 and 5 as
    // 1.
    CarSetup wild = setup;
    wild.gearRatio[0] = 2.0f;
    wild.toeFront = 20;
    wild.tyreType = 7;
    wild.transmission = 5;
    writeFile("wild.car", imageOf(wild));
    std::vector<uint8_t> cut = imageOf(wild);
    // Keeps 40 of the 77 bytes, so the file starts correctly but ends early.
    cut.resize(40);
    writeFile("cut.car", cut);
    writeFile("gone.car", imageOf(wild));
    // Differs from what the files would load (tyre 2, transmission 1), so even a partly applied
    // load would show up in the image.
    setup.tyreType = 0;
    setup.transmission = 0;
    carsetup_Put(setup);

    LoadCarSetupDialog* load = openLoad();
    ASSERT_NE(load, nullptr);
    CarSetupList* list = load->GetList();
    ASSERT_EQ(list->GetItemCount(), 3); // cut, gone, wild
    // Removed only after the list was built, so its row can still be chosen.
    fs::remove(dir / "SavedGames/gone.car");
    const std::vector<uint8_t> before = image();
    // Row 0 is the short file and row 1 the missing one. The same dialog then loads row 2, so a
    // refusal must leave it usable.
    for (int32_t row : {0, 1}) {
        list->SetSelection(row, false);
        g_setupTrace.clear();
        load->OnAnswer(1);
        EXPECT_FALSE(load->IsClosing()) << row;
        EXPECT_EQ(image(), before) << row;
        EXPECT_TRUE(traced("dialog open GameMessageDialog \"SID_777\" \"The set-up could not be read\"")) << row;
    }
    list->SetSelection(2, false);
    EXPECT_STREQ(list->GetSelectedName(), "wild");
    load->OnAnswer(1);
    EXPECT_TRUE(load->IsClosing());
    const CarSetup got = carsetup_Get();
    EXPECT_EQ(got.gearRatio[0], 1.2f);
    EXPECT_EQ(got.toeFront, 16u);
    EXPECT_EQ(got.tyreType, 2u);
    EXPECT_EQ(got.transmission, 1);
    // The race's own tyre field follows the load too, and takes the clamped 2 rather than the
    // file's 7.
    EXPECT_EQ(RaceSetup.GameTyre, 2u);
}

} // namespace

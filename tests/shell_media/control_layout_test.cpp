/*
 * Exercises control layouts over their whole life: loading a folder of packed files next to a
 * built-in layout, creating, saving and deleting them, and turning device state into action
 * values. Layout files go to a temporary folder; ctrllayout_Init reads it into one sorted array,
 * which the other calls address by index, name or pointer. Input tests set raw device values in a
 * TestTable, read it and let ctrllayout_Apply fill a PlayerControl record. The array, the settings
 * and the spare input record are shared program state, so ctrllayout_SaveAll has to unload the
 * layouts before another Init can load anew.
 */
#include "shell_media/control_layout.h"
#include "shell_media/control_layout_devices.h"

#include "foundation/file_handler.h"
#include "foundation/sorting.h"
#include "foundation/packed_file.h"
#include "shell_media/control_layout_sample.h"
#include "shell/config_values.h"
#include "shell_media/game_input.h"
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "test_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Keyboard handles are plain key numbers whose top four bits are zero, such as 203 for Left;
// handles of other devices have some of those bits set, as in 0x20000100.
enum : uint32_t { KEY_ALT = 56, KEY_F4 = 62, KEY_RIGHT_ALT = 184, KEY_LEFT = 203, KEY_UP = 200 };

// Points the layout path of the settings at a fresh temporary folder for each test, without
// creating it: a test that writes no file starts with no layout folder at all.
class ControlLayouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.str() + "\\Layouts";
        std::snprintf(main_Settings.pathControlLayouts, sizeof main_Settings.pathControlLayouts, "%s", folder.c_str());
    }
    void TearDown() override
    {
        // SaveAll also unloads the array, after which the count is -1; without it the next
        // ctrllayout_Init would only report that layouts are already loaded. It runs while the
        // temporary folder still exists, as members are destroyed after TearDown. Tests that call
        // it themselves reach it here a second time.
        ctrllayout_SaveAll();
        main_Settings.pathControlLayouts[0] = 0;
        main_Settings.controlLayout[0] = 0;
        // Sorting the layouts left the sort buffer with the memory manager;
        // a later test's mem_FreeAll would leave it dangling.
        sort_FreeBuffer();
    }

    std::string pathOf(const std::string& file) const { return folder + "\\" + file; }
    fs::path hostPath(const std::string& file) const { return dir / "Layouts" / file; }

    // Saves bytes the way the game saves layouts: packed.
    void writeFile(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        fs::create_directories(dir / "Layouts");
        UGP007_FileHandler handler;
        ASSERT_EQ(handler.SavePacked(pathOf(file).c_str(), bytes.data(), uint32_t(bytes.size()),
                                     SAVE_MODE_PACK | SAVE_MODE_OVERWRITE, 0),
                  FILE_OK);
    }
    static ControlLayout named(const char* name)
    {
        ControlLayout l;
        ctrllayout_MakeJoystick(&l, name);
        return l;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ctrllayout_GetCount(); ++i)
            out.push_back(ctrllayout_GetByIndex(i)->name);
        return out;
    }

    TempDir dir;
    std::string folder;
};

TEST_F(ControlLayouts, LoadsGoodFilesSortedWithTheBuiltInAndSkipsBadOnes)
{
    ControlLayout wheel = named("Wheel");
    wheel.flags |= CTRLLAYOUT_FLAG_MODIFIED; // never kept from a file
    writeFile("Wheel.RCL", ctrllayout_WriteImage(wheel));
    writeFile("Apex.rcl", ctrllayout_WriteImage(named("Apex pad")));
    std::vector<uint8_t> shortImage = ctrllayout_WriteImage(named("Short"));
    shortImage.pop_back();
    writeFile("Short.RCL", shortImage);
    std::vector<uint8_t> oldImage = ctrllayout_WriteImage(named("Old"));
    // Keeps the full size and changes only the id, so that the version check is what refuses the
    // file.
    std::memcpy(oldImage.data(), "RCL1", 4);
    writeFile("Old.RCL", oldImage);
    fs::create_directories(dir / "Layouts" / "Folder.RCL");
    writeFile("Notes.txt", ctrllayout_WriteImage(named("Not a layout file")));
    {
        // A packed header promising more than the body holds.
        std::vector<uint8_t> broken = {'C', 'D', 'I', '1', 0x34, 0x0B, 0, 0, 0, 0, 1, 0, 0xFF};
        fs::create_directories(dir / "Layouts");
        // Written raw, since writeFile would pack these bytes again and so give them a sound
        // header.
        dir.write("Layouts/Broken.RCL", std::vector<unsigned char>(broken.begin(), broken.end()));
    }

    LogCapture log;
    ASSERT_TRUE(ctrllayout_Init());
    EXPECT_EQ(names(), (std::vector<std::string>{"Apex pad", "Default keyboard", "Wheel"}));
    const std::string skipped = "Skipped control layout: '";
    EXPECT_TRUE(log.contains(skipped + pathOf("Short.RCL") + "' (Illegal size)"));
    EXPECT_TRUE(log.contains(skipped + pathOf("Old.RCL") + "' (Illegal version ID)"));
    EXPECT_TRUE(log.contains(skipped + pathOf("Broken.RCL") + "' (Couldn't load)"));
    EXPECT_TRUE(log.contains("Control layouts init ok"));

    const ControlLayout* loaded = ctrllayout_FindByName("WHEEL");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded->fileName), pathOf("Wheel.RCL"));
    // The modified flag was set before the image was written, so exact equality shows that it is
    // gone: a loaded layout starts unmodified.
    EXPECT_EQ(loaded->flags, CTRLLAYOUT_FLAG_FORCE_FEEDBACK);
    EXPECT_EQ(std::memcmp(loaded->actions, wheel.actions, sizeof wheel.actions), 0);
    EXPECT_EQ(std::memcmp(loaded->response, wheel.response, sizeof wheel.response), 0);
    EXPECT_EQ(ctrllayout_GetIndexByName("default KEYBOARD"), 1);
    EXPECT_EQ(ctrllayout_GetIndexByName("Nobody"), 0); // the same as the first layout
    EXPECT_EQ(ctrllayout_GetIndex(loaded), 2);

    log.clear();
    EXPECT_TRUE(ctrllayout_Init());
    EXPECT_TRUE(log.contains("ControlLayouts already loaded"));
    EXPECT_EQ(ctrllayout_GetByIndex(3), nullptr);
    EXPECT_TRUE(log.contains("Illegal control layout index"));
}

// A damaged packed layout is skipped and the others load: the fault is a
// warning naming the file, not an error of the game (which would stand as
// the cause of a start that fails later).
TEST_F(ControlLayouts, ADamagedPackedLayoutIsAWarningThatNamesTheFile)
{
    writeFile("Pad.RCL", ctrllayout_WriteImage(named("Pad")));
    writeFile("Cut.RCL", ctrllayout_WriteImage(named("Cut")));
    fs::resize_file(hostPath("Cut.RCL"), fs::file_size(hostPath("Cut.RCL")) - 3);
    // Kept as a seed of the packed-file fuzz target.
    const std::vector<unsigned char> cut = dir.read("Layouts/Cut.RCL");
    const std::vector<uint8_t> cutBytes(cut.begin(), cut.end());
    EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/load_unpack/layout_cut.bin", cutBytes), cutBytes);
    const std::vector<unsigned char> broken = {'C', 'D', 'I', '1', 0x34, 0x0B, 0, 0, 0, 0, 1, 0, 0xFF};
    dir.write("Layouts/Broken.RCL", broken);

    LogCapture log;
    ASSERT_TRUE(ctrllayout_Init());
    EXPECT_EQ(names(), (std::vector<std::string>{"Default keyboard", "Pad"}));
    const struct {
        const char* file;
        const char* fault;
    } cases[] = {
        {"Cut.RCL", "Fatal! buffer overrun possible due to corrupt data: "},
        {"Broken.RCL", "Packed data don't match the size in their header : "},
    };
    for (const auto& c : cases) {
        // Fault text and path are joined before the search, so the message has to name the right
        // file directly after the fault.
        const auto line = std::find_if(log.lines().begin(), log.lines().end(), [&](const std::string& l) {
            return l.find(c.fault + pathOf(c.file)) != std::string::npos;
        });
        ASSERT_NE(line, log.lines().end()) << c.file << ::testing::PrintToString(log.lines());
        EXPECT_NE(line->find("Warning!"), std::string::npos) << *line;
        EXPECT_TRUE(log.contains("Skipped control layout: '" + pathOf(c.file) + "' (Couldn't load)")) << c.file;
    }
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
}

TEST_F(ControlLayouts, WithoutAFolderOnlyTheBuiltInLayoutIsThere)
{
    // The count is -1, not 0, while nothing is loaded; a loop such as the one in names() then does
    // nothing.
    EXPECT_EQ(ctrllayout_GetCount(), -1);
    ASSERT_TRUE(ctrllayout_Init());
    ASSERT_EQ(ctrllayout_GetCount(), 1);
    const ControlLayout* builtIn = ctrllayout_GetByIndex(0);
    EXPECT_STREQ(builtIn->name, ctrllayout_GetDefaultName());
    EXPECT_EQ(builtIn->fileName[0], 0);
    EXPECT_EQ(builtIn->magic, CTRLLAYOUT_MAGIC);
    EXPECT_STREQ(ctrllayout_GetMagic(), "1LCR");
    // A few bindings that the menus and the race rely on.
    EXPECT_EQ(builtIn->actions[2].combinations[0].handles[0], uint32_t(KEY_UP));
    EXPECT_EQ(builtIn->actions[7].combinations[0].handles[0], 0x10000080u);
    EXPECT_EQ(builtIn->actions[28].combinations[1].handles[0], 156u);
    EXPECT_EQ(builtIn->actions[31].flags, 4u);
    for (uint32_t a = 0; a < CTRLLAYOUT_ACTIONS; ++a)
        EXPECT_EQ(builtIn->actions[a].number, a);
    const uint8_t identity[12] = {0, 128, 128, 128, 0, 128, 128, 128, 0, 128, 128, 128};
    EXPECT_EQ(std::memcmp(builtIn->response, identity, 12), 0);
}

TEST_F(ControlLayouts, TheSampleWheelLayoutLoadsWithForceFeedbackOn)
{
    ASSERT_TRUE(ctrllayout_WriteJoystickFile(pathOf("Wheel.RCL").c_str(), "Wheel")); // makes the folder
    ASSERT_TRUE(ctrllayout_Init());
    const ControlLayout* wheel = ctrllayout_FindByName("Wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->flags, CTRLLAYOUT_FLAG_FORCE_FEEDBACK);
    EXPECT_EQ(wheel->actions[0].combinations[0].handles[0], 0x20000100u); // X axis, left half
    EXPECT_EQ(wheel->actions[0].combinations[1].handles[0], uint32_t(KEY_LEFT));
    EXPECT_EQ(wheel->actions[5].combinations[0].handles[0], 0x20000080u);
}

TEST_F(ControlLayouts, NewLayoutsTakeTheCleanedNameAndTheNextFreeNumber)
{
    ASSERT_TRUE(ctrllayout_Init());
    // Only one layout is loaded, so 99 picks none. The file name drops the space and the
    // exclamation mark and then takes the next free number: MyWheel_0 for this call, MyWheel_1 for
    // the next. The layout's own name keeps both characters, and two layouts may share it.
    ASSERT_EQ(ctrllayout_New("My Wheel!", 99), 1u); // out of range: a copy of the built-in one
    ASSERT_EQ(ctrllayout_New("My Wheel!", 0), 1u);
    EXPECT_TRUE(fs::exists(hostPath("MyWheel_0.RCL")));
    EXPECT_TRUE(fs::exists(hostPath("MyWheel_1.RCL")));
    EXPECT_EQ(names(), (std::vector<std::string>{"Default keyboard", "My Wheel!", "My Wheel!"}));

    // Saved packed, with the file name left out of the file.
    std::vector<unsigned char> onDisk = dir.read("Layouts/MyWheel_0.RCL");
    ASSERT_GE(onDisk.size(), 4u);
    EXPECT_EQ(std::memcmp(onDisk.data(), "CDI1", 4), 0);
    ControlLayout back;
    ASSERT_EQ(ctrllayout_LoadFile(pathOf("MyWheel_0.RCL").c_str(), &back), 1u);
    ControlLayout builtIn;
    ctrllayout_MakeDefault(&builtIn);
    EXPECT_STREQ(back.name, "My Wheel!");
    EXPECT_EQ(back.flags, 0u);
    EXPECT_EQ(std::memcmp(back.actions, builtIn.actions, sizeof back.actions), 0);

    // A long name is cut to what the record holds.
    ASSERT_EQ(ctrllayout_New("A name much longer than thirty-one characters", 0), 1u);
    // The cut falls after the 31st character, the hyphen of "thirty-one".
    EXPECT_NE(ctrllayout_FindByName("A name much longer than thirty-"), nullptr);
}

TEST_F(ControlLayouts, DeletingRemovesTheFileButNeverTheBuiltInLayout)
{
    ASSERT_TRUE(ctrllayout_Init());
    ASSERT_EQ(ctrllayout_New("Pad", 0), 1u);
    LogCapture log;
    EXPECT_EQ(ctrllayout_DeleteById(ctrllayout_GetIndexByName("Default keyboard")), 0u);
    EXPECT_EQ(ctrllayout_GetCount(), 2);
    // With two layouts the ids are 0 and 1, so 2 is just past the end.
    EXPECT_EQ(ctrllayout_DeleteById(2), 0u);
    EXPECT_TRUE(log.contains("Illegal control layout ID"));
    EXPECT_EQ(ctrllayout_DeleteById(ctrllayout_GetIndexByName("Pad")), 1u);
    EXPECT_FALSE(fs::exists(hostPath("Pad_0.RCL")));
    EXPECT_EQ(names(), std::vector<std::string>{"Default keyboard"});
    ctrllayout_SaveAll();
    log.clear();
    // Id 0 was the built-in layout until SaveAll unloaded it; now the call fails because nothing
    // is loaded.
    EXPECT_EQ(ctrllayout_DeleteById(0), 0u);
    EXPECT_TRUE(log.contains("No control layouts are loaded"));
}

TEST_F(ControlLayouts, SavingReplacesTheFileWholeAndAFailedSaveKeepsTheOldOne)
{
    ASSERT_TRUE(ctrllayout_Init());
    ASSERT_EQ(ctrllayout_New("Pad", 0), 1u);
    // The pointer leads into the shared array and is good only until a layout is made or deleted;
    // neither happens again in this test.
    ControlLayout* pad = ctrllayout_FindByName("Pad");
    pad->flags |= CTRLLAYOUT_FLAG_FORCE_FEEDBACK | CTRLLAYOUT_FLAG_MODIFIED;
    ASSERT_EQ(ctrllayout_SaveFile(pad), 1u);
    EXPECT_EQ(pad->flags, CTRLLAYOUT_FLAG_FORCE_FEEDBACK);
    EXPECT_EQ(std::string(pad->fileName), pathOf("Pad_0.RCL"));
    // Nothing but the layout is left in the folder.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir / "Layouts"))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"Pad_0.RCL"});

    // A file that may not be written keeps its content; the layout stays
    // modified and shut-down reports it.
    const std::vector<unsigned char> before = dir.read("Layouts/Pad_0.RCL");
    // Write permission is taken from everyone so that the save fails. The binding changed next
    // makes the layout in memory differ from the file, so an unwanted write would show in the byte
    // comparison.
    fs::permissions(hostPath("Pad_0.RCL"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    pad->actions[0].combinations[0].handles[0] = 0x1E;
    pad->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    LogCapture log;
    // Shut-down returns 1 even though the layout couldn't be saved, and it unloads the array all
    // the same; the failure is told by the log.
    EXPECT_EQ(ctrllayout_SaveAll(), 1u);
    EXPECT_TRUE(log.contains("Couldn't save control layout"));
    EXPECT_EQ(dir.read("Layouts/Pad_0.RCL"), before);
    EXPECT_EQ(ctrllayout_GetCount(), -1);
}

TEST_F(ControlLayouts, CombinationsFireOnceWhenTheirLastKeyGoesDown)
{
    TestTable table({KEY_ALT, KEY_F4, KEY_RIGHT_ALT, KEY_LEFT, KEY_UP});
    ASSERT_TRUE(ctrllayout_Init());
    PlayerControl record{};
    record.layout = ctrllayout_GetByIndex(0);
    const uint32_t on = INPUT_FULL;
    // Each step gives the keys held at one read and the values expected from it. Step 0 holds Alt
    // alone and gives 0; step 1 adds F4 and gives INPUT_FULL; step 2 holds the same pair and falls
    // back to 0, since no key newly went down.
    struct Step {
        std::vector<uint32_t> down;
        uint32_t closeValue; // action 31: Alt+F4 or Right Alt+F4
        uint32_t enterValue; // action 28 (Enter, not pressed here)
    } steps[] = {
        {{KEY_ALT}, 0, 0},
        {{KEY_ALT, KEY_F4}, on, 0}, // the second key goes down while the first is held
        {{KEY_ALT, KEY_F4}, 0, 0},  // holding both fires nothing more
        {{KEY_F4}, 0, 0},
        {{KEY_F4, KEY_ALT}, on, 0}, // the other order fires as well
        {{}, 0, 0},
        {{KEY_RIGHT_ALT, KEY_F4}, on, 0}, // the second combination, both at once
        {{KEY_F4}, 0, 0},
    };
    int n = 0;
    for (const Step& step : steps) {
        // Keys are released and pressed again before the single read, so one held through two
        // steps doesn't count as let go: what matters is the state at table.read.
        for (uint32_t key : {KEY_ALT, KEY_F4, KEY_RIGHT_ALT})
            table.release(key);
        for (uint32_t key : step.down)
            table.press(key);
        table.read();
        // The record is reused from step to step, so Apply has to write the zeros too; otherwise
        // the full value of step 1 would still stand in step 2.
        ASSERT_TRUE(ctrllayout_Apply(&record));
        EXPECT_EQ(record.values[31], step.closeValue) << "step " << n;
        EXPECT_EQ(record.values[28], step.enterValue) << "step " << n;
        ++n;
    }
}

TEST_F(ControlLayouts, LevelActionsCarryTheLargestRawValueOfTheirFirstHandles)
{
    TestTable table({KEY_LEFT});
    ASSERT_TRUE(ctrllayout_Init());
    ControlLayout wheel;
    ctrllayout_MakeJoystick(&wheel, "Wheel"); // steer left: axis X negative half, or the Left key
    // The 7 serves as a mark: finding it in record.response after Apply shows that the layout's
    // response is carried over.
    wheel.response[0] = 7;
    PlayerControl record{};
    record.layout = &wheel;
    // The larger of axis and key wins. With the axis at 0x20000001 the pressed key's INPUT_FULL is
    // larger and is the result; at 0x40000001 the axis is not below INPUT_FULL, and its raw value
    // passes through.
    struct Case {
        uint32_t axis; // raw of the X axis's negative half
        bool key;
        uint32_t expected;
    } cases[] = {
        {0, false, 0},
        {0x20000001, false, 0x20000001},
        {0x20000001, true, INPUT_FULL},
        {0x40000001, false, 0x40000001},
        {0x40000001, true, 0x40000001},
        {0, true, INPUT_FULL},
    };
    for (const Case& c : cases) {
        table.set(TestTable::WHEEL_X + INPUT_NEGATIVE_HALF, c.axis);
        table.set(KEY_LEFT, c.key ? uint32_t(INPUT_FULL) : 0u);
        table.read();
        ASSERT_TRUE(ctrllayout_Apply(&record));
        EXPECT_EQ(record.values[0], c.expected) << std::hex << c.axis << " key " << c.key;
        EXPECT_EQ(record.response[0], 7);
    }
    record.layout = nullptr;
    EXPECT_FALSE(ctrllayout_Apply(&record));
}

TEST_F(ControlLayouts, BindingTextsNameTheControlsOrTheirHandles)
{
    TestTable table({KEY_ALT, KEY_F4});
    ControlLayout layout;
    ctrllayout_MakeDefault(&layout);
    // Handle 0x20000005 has no name in this table, so its text falls back to the hexadecimal
    // number; the zero in third place adds no text.
    layout.actions[5].combinations[2] = ControlCombination{{0x20000005, KEY_F4, 0}, 0};
    EXPECT_EQ(std::u16string(ctrllayout_GetBindingText(&layout, 31, 0)), u"\"Keyboard Key 56\"+\"Keyboard Key 62\"");
    EXPECT_EQ(std::u16string(ctrllayout_GetBindingText(&layout, 5, 2)), u"\"0x20000005\"+\"Keyboard Key 62\"");
    // A valid combination without keys gives an empty text, while an index out of range gives
    // null.
    EXPECT_EQ(std::u16string(ctrllayout_GetBindingText(&layout, 5, 3)), u"");
    LogCapture log;
    // Actions run from 0 to 31 and combinations from 0 to 3, so 32 and 4 are the first values
    // refused.
    EXPECT_EQ(ctrllayout_GetBindingText(&layout, 32, 0), nullptr);
    EXPECT_EQ(ctrllayout_GetBindingText(&layout, 0, 4), nullptr);
    EXPECT_EQ(ctrllayout_GetBindingText(nullptr, 0, 0), nullptr);
    EXPECT_TRUE(log.contains("Illegal keyindex"));
    EXPECT_TRUE(log.contains("Illegal combination"));
    // The name is a string id numbered 238 plus the action: action 31 gives 238 + 31 = 269.
    EXPECT_STREQ(ctrllayout_GetActionName(0), "SID_238");
    EXPECT_STREQ(ctrllayout_GetActionName(31), "SID_269");
    EXPECT_EQ(ctrllayout_GetActionName(-1), nullptr);
}

TEST_F(ControlLayouts, OnlyTheDevicesALayoutUsesAreReadAgain)
{
    TestTable table({KEY_LEFT});
    // The built-in layout reads the first pad too (it drives the menus).
    ControlLayout builtIn;
    ctrllayout_MakeDefault(&builtIn);
    ASSERT_EQ(di_DevicesDisable(), 1u);
    ASSERT_TRUE(ctrllayout_EnableDevices(&builtIn));
    EXPECT_EQ(table.device(2).flags & DEVICE_SKIP, 0u);
    // Without its pad and mouse bindings only the keyboard is read.
    ControlLayout keysOnly = builtIn;
    // References all the way down, so the zeros land in keysOnly and not in copies. Nonzero top
    // bits mark pad and mouse: 0x10000080 >> 28 is 1 and gets cleared, 203 >> 28 is 0 and stays.
    for (ControlAction& action : keysOnly.actions)
        for (ControlCombination& combination : action.combinations)
            for (uint32_t& handle : combination.handles)
                if (handle >> 28 != 0)
                    handle = 0;
    // Disabling marks devices to be skipped, and enabling a layout takes the mark off those its
    // handles use. Without this reset the pad switched on for the built-in layout would still be
    // read.
    ASSERT_EQ(di_DevicesDisable(), 1u);
    ASSERT_TRUE(ctrllayout_EnableDevices(&keysOnly));
    EXPECT_EQ(table.device(0).flags & DEVICE_SKIP, 0u);
    EXPECT_NE(table.device(1).flags & DEVICE_SKIP, 0u);
    EXPECT_NE(table.device(2).flags & DEVICE_SKIP, 0u);
    ControlLayout wheel;
    ctrllayout_MakeJoystick(&wheel, "Wheel");
    // No reset comes before this call: it takes the skip mark off devices 1 and 2, which the
    // keyboard-only layout had left in place.
    ASSERT_TRUE(ctrllayout_EnableDevices(&wheel));
    EXPECT_EQ(table.device(1).flags & DEVICE_SKIP, 0u);
    EXPECT_EQ(table.device(2).flags & DEVICE_SKIP, 0u);
}

TEST_F(ControlLayouts, TheCurrentLayoutServesTheSpareRecordAndNamesTheSetting)
{
    ASSERT_TRUE(ctrllayout_Init());
    ControlLayout* builtIn = ctrllayout_GetByIndex(0);
    ASSERT_TRUE(ctrllayout_SetCurrent(builtIn));
    EXPECT_EQ(ginput_Spare()->layout, builtIn);
    EXPECT_STREQ(main_Settings.controlLayout, "Default keyboard");
    LogCapture log;
    EXPECT_FALSE(ctrllayout_SetCurrent(nullptr));

    // Making and deleting layouts moves the array; the spare record's layout
    // moves with it.
    ASSERT_EQ(ctrllayout_New("Alpha", 0), 1u); // sorts before the built-in one
    ASSERT_EQ(ctrllayout_New("Beta", 0), 1u);
    ASSERT_TRUE(ctrllayout_SetCurrent(ctrllayout_FindByName("Beta")));
    // Aardvark sorts first, so Beta moves from index 1 to 2; deleting Alpha then brings it back to
    // 1. The spare record has to follow both times, and each check looks Beta up again because
    // older pointers into the array no longer hold.
    ASSERT_EQ(ctrllayout_New("Aardvark", 0), 1u);
    EXPECT_EQ(ginput_Spare()->layout, ctrllayout_FindByName("Beta"));
    ASSERT_EQ(ctrllayout_DeleteById(ctrllayout_GetIndexByName("Alpha")), 1u);
    EXPECT_EQ(ginput_Spare()->layout, ctrllayout_FindByName("Beta"));
    ASSERT_EQ(ctrllayout_DeleteById(ctrllayout_GetIndexByName("Beta")), 1u);
    // Deleting the layout in use leaves the record with null, not with the neighbour that took its
    // place in the array.
    EXPECT_EQ(ginput_Spare()->layout, nullptr);
    // Sets a layout again so that the null after SaveAll comes from the unloading and not from the
    // deletion above.
    ASSERT_EQ(ctrllayout_SetCurrent(ctrllayout_GetByIndex(ctrllayout_GetIndexByName("Default keyboard"))), 1u);
    ctrllayout_SaveAll();
    EXPECT_EQ(ginput_Spare()->layout, nullptr);
}

} // namespace

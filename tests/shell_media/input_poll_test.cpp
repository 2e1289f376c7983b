/*
 * Drives input_Update one poll at a time with injected SDL events and a virtual wheel, and checks
 * what each poll leaves in the control table, the press queue, the typed characters and the
 * recording file. Most recording tests follow one path: init, name a file, record some polls,
 * switch to playback, and compare each played poll with the one seen live. Between recording and
 * playback they usually clear the controls, so that matching state must come from the file. The
 * remaining tests cover frame timing, which runs on a fake clock, and line editing, which needs
 * only a zeroed control table and no window.
 */
#include "input_fixture.h"
#include "shell_media/input_poll.h"
#include "foundation/timers.h"
#include "platform/files.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <sys/stat.h>

namespace {

using Snapshot = std::vector<std::tuple<uint32_t, uint32_t, float, uint16_t, uint8_t, uint8_t>>;

// The walk takes a plain callback, so the vector travels through the context pointer. Entries keep
// the order of the walk, which means two snapshots are equal only if the same controls come in the
// same order with all six fields alike.
Snapshot snapshot()
{
    Snapshot s;
    di_ForEachControl(
        [](void* context, InputControl* c) {
            static_cast<Snapshot*>(context)->emplace_back(c->handle, c->raw, c->value, c->character, c->flags, c->kind);
            return true;
        },
        &s);
    return s;
}

class InputPoll : public InputFixture {
protected:
    // input_Exit comes first, while the control table and the window still exist; the base
    // TearDown then closes both.
    void TearDown() override
    {
        input_Exit();
        InputFixture::TearDown();
    }
    // A recording of two polls, Enter down then up, in the test folder.
    std::string recordEnterTake(const char* name)
    {
        // Needs a table from open(). The mode is still INPUT_MODE_RECORD on return, so a caller
        // has to select another mode or call input_Exit before it uses the file.
        input_Init();
        const std::string path = (dir / name).string();
        input_SetRecordingFile(path.c_str());
        input_SetMode(INPUT_MODE_RECORD);
        inject::key(28, true);
        input_Update(1);
        inject::key(28, false);
        input_Update(1);
        return path;
    }
    TempDir dir;
};

TEST_F(InputPoll, HundredRecordedPollsPlayBackIdentically)
{
    // The wheel is attached before open() so that it is already listed when the devices are
    // opened, and its index is kept so that TearDown detaches it.
    virtualJoysticks.push_back(attachJoystick(2, 2, 0));
    open();
    // SDL finds a joystick by instance ID only once it is open, so this lookup has to follow
    // open().
    SDL_Joystick* j = joystick(0);
    ASSERT_NE(j, nullptr);
    input_Init();
    ASSERT_TRUE(input_SetRecordingFile((dir / "Brimwold.Input").c_str()));
    input_SetMode(INPUT_MODE_RECORD);
    std::vector<Snapshot> recorded;
    std::vector<double> intervals;
    // The controls that went down in a frame, in the order a key binding or
    // a line being edited takes them.
    auto wentDown = [] {
        // Popping empties the queue, so each call returns only the presses since the call before.
        std::vector<uint32_t> handles;
        for (uint32_t h = hdl_QueuePop(); h != HDL_QUEUE_EMPTY; h = hdl_QueuePop())
            handles.push_back(h);
        return handles;
    };
    std::vector<std::vector<uint32_t>> pressed;
    for (int i = 0; i < 100; ++i) {
        // Sweeps almost the whole axis range without leaving Sint16: frame 0 gives -32768, frame
        // 99 gives 64350 - 32768 = 31582.
        SDL_JoystickSetVirtualAxis(j, 0, static_cast<Sint16>(i * 650 - 32768));
        SDL_JoystickSetVirtualAxis(j, 1, static_cast<Sint16>((i % 10) * 3000));
        // Button 1 changes every five frames: up in frames 0 to 4, down in 5 to 9, and so on.
        SDL_JoystickSetVirtualButton(j, 1, (i / 5) % 2 ? SDL_PRESSED : SDL_RELEASED);
        if (i % 7 == 0)
            inject::key(30 + i % 10, true, i % 2 ? KMOD_SHIFT : 0);
        // Releases the key pressed three frames earlier: frame 7 presses 37, and frame 10 computes
        // 30 + 7 % 10 = 37 again. The press of key 38 in frame 98 would be released in frame 101,
        // so it is still down when the loop ends.
        if (i % 7 == 3)
            inject::key(30 + (i - 3) % 10, false);
        if (i % 3 == 0)
            inject::mouseMotion(i % 11, -(i % 5));
        // Each frame gets an interval of its own, from 0.01 to 0.0199, so a played frame can't
        // match by carrying over its neighbour's.
        input_SetFrameInterval(0.01 + i * 0.0001);
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK);
        recorded.push_back(snapshot());
        // Read back from the game instead of repeating the formula, because playback is compared
        // with it exactly.
        intervals.push_back(input_GetFrameInterval());
        pressed.push_back(wentDown());
    }
    // Frame 0 presses key 30. Without this check the press comparison below could pass on a
    // hundred empty lists.
    EXPECT_FALSE(pressed[0].empty());
    // The devices at rest, as in a run that plays a script: what is held
    // live while a recording plays is read as live input.
    inject::key(38, false);
    // After frame 99 axis 0 stands at 31582, axis 1 at 27000 and button 1 is down, since 99 / 5 is
    // odd.
    SDL_JoystickSetVirtualAxis(j, 0, 0);
    SDL_JoystickSetVirtualAxis(j, 1, 0);
    SDL_JoystickSetVirtualButton(j, 1, SDL_RELEASED);
    // Forget everything, then play the file back.
    di_ForEachControl(input_ControlClearCallback, nullptr);
    // Drops presses still queued, which would otherwise be counted in the first played frame.
    wentDown();
    // No recorded frame has this interval, so a match below shows that playback sets it from the
    // file.
    input_SetFrameInterval(0.5);
    input_SetMode(INPUT_MODE_PLAYBACK);
    for (int i = 0; i < 100; ++i) {
        // ASSERT stops at the first frame that differs; an EXPECT would go on to report the later
        // frames too.
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK) << "frame " << i;
        ASSERT_EQ(snapshot(), recorded[i]) << "frame " << i;
        ASSERT_EQ(input_GetFrameInterval(), intervals[i]);
        ASSERT_EQ(wentDown(), pressed[i]) << "frame " << i;
    }
    // The last frame ends exactly at the end of the file: playback ends, live again.
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_PLAYBACK_ENDED);
    EXPECT_EQ(input_GetMode(), INPUT_MODE_LIVE);
}

TEST_F(InputPoll, RecordingWritesOnlyChangedControls)
{
    open(1);
    input_Init();
    const std::string path = (dir / "rec.input").string();
    input_SetRecordingFile(path.c_str());
    input_SetMode(INPUT_MODE_RECORD);
    // The first poll writes every control, the second finds no change and writes a bare header,
    // and the third writes only key 28.
    input_Update(1);
    input_Update(1);
    inject::key(28, true);
    input_Update(1);
    const auto bytes = dir.read("rec.input");
    size_t controls = snapshot().size();
    // Every control, then none, then the one key.
    ASSERT_EQ(bytes.size(), 3 * INPUT_FRAME_HEADER_SIZE + (controls + 1) * INPUT_FRAME_ENTRY_SIZE);
    uint32_t count;
    // The entry count is the last four bytes of the 20-byte frame header. The copy avoids reading
    // an integer at an unaligned address.
    std::memcpy(&count, bytes.data() + 16, 4);
    EXPECT_EQ(count, controls);
    // Start of the second frame. That frame has no entries, so the third starts one header later
    // and its first entry two headers later, with the handle in bytes 0 to 3 and the raw value in
    // bytes 4 to 7.
    const size_t second = INPUT_FRAME_HEADER_SIZE + controls * INPUT_FRAME_ENTRY_SIZE;
    std::memcpy(&count, bytes.data() + second + 16, 4);
    EXPECT_EQ(count, 0u);
    uint32_t handle, raw;
    std::memcpy(&handle, bytes.data() + second + 2 * INPUT_FRAME_HEADER_SIZE, 4);
    std::memcpy(&raw, bytes.data() + second + 2 * INPUT_FRAME_HEADER_SIZE + 4, 4);
    EXPECT_EQ(handle, 28u);
    EXPECT_EQ(raw, 0x40000000u);
    // A new recording after init starts the file again.
    input_Init();
    // Key 28 has not changed since the last poll, yet the file again holds one full frame: after
    // init the first poll writes every control, not just the differences.
    input_Update(1);
    EXPECT_EQ(dir.read("rec.input").size(), INPUT_FRAME_HEADER_SIZE + controls * INPUT_FRAME_ENTRY_SIZE);
}

TEST_F(InputPoll, BrokenRecordingsEndPlayback)
{
    open(1);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"short header", std::vector<unsigned char>(19, 0)},
        {"entries past the end",
         [] {
             // One header of 20 bytes and one entry of 16. A count of 2 would need 52 bytes, but
             // only 36 are there.
             std::vector<unsigned char> b(20 + 16, 0);
             b[16] = 2; // two entries, one present
             return b;
         }()},
    };
    for (const Case& c : cases) {
        dir.write("bad.input", c.bytes);
        // Every case reuses the same file name, so what was loaded for the case before is freed
        // first.
        input_PlaybackFree();
        input_SetRecordingFile((dir / "bad.input").c_str());
        input_SetMode(INPUT_MODE_PLAYBACK);
        EXPECT_EQ(input_Update(1), INPUT_UPDATE_PLAYBACK_ENDED) << c.what;
        EXPECT_EQ(input_GetMode(), INPUT_MODE_LIVE) << c.what;
        // The poll after the failed one works as ordinary live input, so a bad file costs a single
        // poll.
        EXPECT_EQ(input_Update(1), INPUT_UPDATE_OK) << c.what;
    }
    // Recordings refused with a message: a frame listing more controls than
    // a frame holds, a file past the bound (a sparse one of zero frames, each
    // valid), a device without end and a pipe (neither is opened: a read
    // there would wait for ever), a missing file.
    std::vector<unsigned char> crowded(INPUT_FRAME_HEADER_SIZE + (INPUT_RECORD_CONTROLS + 1) * INPUT_FRAME_ENTRY_SIZE,
                                       0);
    // The count is stored low byte first: 300, or 0x012C, would be written as 0x2C, 0x01. The file
    // really contains all the entries it lists, so it is refused for the count and not for ending
    // early.
    crowded[16] = uint8_t((INPUT_RECORD_CONTROLS + 1) & 0xFF);
    crowded[17] = uint8_t((INPUT_RECORD_CONTROLS + 1) >> 8);
    dir.write("crowded.input", crowded);
    // resize_file works only on an existing file, so an empty one is written first and then
    // stretched to one byte over the bound.
    dir.write("huge.input", std::string());
    std::filesystem::resize_file(dir / "huge.input", uint64_t(INPUT_PLAYBACK_MAX_SIZE) + 1);
    // Nobody ever writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe.input").c_str(), 0600), 0);
    const struct {
        std::string file;
        const char* message;
    } refused[] = {
        {(dir / "crowded.input").string(), "Recording frame lists more controls than the game has"},
        {(dir / "huge.input").string(), "Recording larger than 64 MB: "},
        {"/dev/zero", "Couldn't open recording (no readable file): "},
        {(dir / "pipe.input").string(), "Couldn't open recording (no readable file): "},
        {(dir / "missing.input").string(), "Couldn't open recording (no readable file): "},
    };
    for (const auto& c : refused) {
        input_PlaybackFree();
        input_SetRecordingFile(c.file.c_str());
        input_SetMode(INPUT_MODE_PLAYBACK);
        // Created afresh for each case, so a message logged for one file can't satisfy the check
        // for the next.
        LogCapture log;
        EXPECT_EQ(input_Update(1), INPUT_UPDATE_PLAYBACK_ENDED) << c.file;
        EXPECT_TRUE(log.contains(c.message)) << c.file;
    }
    input_PlaybackFree();
}

TEST_F(InputPoll, ScriptOptionPlaysBackAndTheSettingRecords)
{
    open(1);
    const std::string script = recordEnterTake("take.input");
    // The take has two polls: the first plays Enter down, the second Enter up, and the third call
    // finds no frame left.
    EXPECT_EQ(input_SelectMode(script.c_str(), 0), static_cast<uint32_t>(INPUT_MODE_PLAYBACK));
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_OK);
    EXPECT_EQ(hdl_GetRaw(28), 0x40000000u);
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_OK);
    EXPECT_EQ(hdl_GetRaw(28), 0u);
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_PLAYBACK_ENDED);
    EXPECT_EQ(input_SelectMode(nullptr, 1), static_cast<uint32_t>(INPUT_MODE_RECORD));
    // An empty script name counts as no script, just like the null above; the second argument then
    // chooses between recording and live input.
    EXPECT_EQ(input_SelectMode("", 0), static_cast<uint32_t>(INPUT_MODE_LIVE));
}

// A script with the setting on: the script plays, and from the poll where
// it ends the live input is recorded, so that the script followed by the
// recording plays the whole run back poll for poll.
TEST_F(InputPoll, AScriptThenTheLiveInputRecordedPlaysBackAsOne)
{
    open(1);
    const std::string script = recordEnterTake("menu.input");
    const auto scriptBytes = dir.read("menu.input");

    // Exit and init end the run that made the script, so what follows starts as a new run.
    input_Exit();
    input_Init();
    const std::string previous = files::currentFolder();
    // The recording started by the setting goes to input_RecordingFileName in the current folder,
    // so the test folder is made current to catch it.
    files::setCurrentFolder(dir.str().c_str());
    EXPECT_EQ(input_SelectMode(script.c_str(), 1), static_cast<uint32_t>(INPUT_MODE_PLAYBACK));
    std::vector<Snapshot> seen;
    // Polls 0 and 1 play the two script frames. Poll 2 finds the script finished, but with the
    // setting on it records and returns INPUT_UPDATE_OK instead of reporting the end. Key 30 goes
    // down in poll 3, inside the recorded part.
    for (int i = 0; i < 5; ++i) {
        if (i == 3)
            inject::key(30, true);
        EXPECT_EQ(input_Update(1), INPUT_UPDATE_OK) << i;
        seen.push_back(snapshot());
    }
    EXPECT_EQ(input_GetMode(), INPUT_MODE_RECORD);
    // Frames follow each other with no header for the file as a whole, so appending one recording
    // to another gives a valid one: two script frames and three recorded ones.
    auto whole = scriptBytes;
    const auto recorded = dir.read(input_RecordingFileName);
    // Restored before the ASSERT below, which returns from the test when it fails and would leave
    // the folder changed for later tests.
    files::setCurrentFolder(previous.c_str());
    ASSERT_FALSE(recorded.empty());
    whole.insert(whole.end(), recorded.begin(), recorded.end());
    dir.write("whole.input", whole);

    input_Exit();
    input_Init();
    di_ForEachControl(input_ControlClearCallback, nullptr);
    // The setting is off this time, so the end of the file is reported as
    // INPUT_UPDATE_PLAYBACK_ENDED after the fifth poll and no new recording begins.
    EXPECT_EQ(input_SelectMode((dir / "whole.input").c_str(), 0), static_cast<uint32_t>(INPUT_MODE_PLAYBACK));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK) << i;
        EXPECT_EQ(snapshot(), seen[size_t(i)]) << i;
    }
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_PLAYBACK_ENDED);
}

TEST_F(InputPoll, ClosedWindowEndsThePoll)
{
    open(1);
    inject::quit();
    // Must exist before the poll, since the message is logged during input_Update.
    LogCapture log;
    EXPECT_EQ(input_Update(1), INPUT_UPDATE_WINDOW_GONE);
    EXPECT_TRUE(log.contains("Called by module ->"));
}

TEST(InputFrameStats, TimerTicksGiveTimeIntervalAndRates)
{
    // The fake clock is in place before timer_Restart, so the timer starts from its time and not
    // from the real one.
    FakeClock clock(1000000000);
    timer_Restart();
    input_Init();
    input_ClearFrameStats();
    for (int i = 0; i < 4; ++i) {
        clock.advanceMs(20);
        input_TimerTick();
    }
    // Four ticks of 20 ms add up to 0.08 s; the last interval of 0.02 s gives 1 / 0.02 = 50 frames
    // a second.
    EXPECT_NEAR(input_GetFrameTime(), 0.08, 1e-9);
    EXPECT_NEAR(input_GetFrameInterval(), 0.02, 1e-9);
    EXPECT_NEAR(input_GetFrameRate(), 50.0, 1e-6);
    EXPECT_NEAR(input_GetAverageFrameRate(), 50.0, 1e-6);
    input_TimerPause();
    EXPECT_EQ(input_TimerIsPaused(), 1u);
    // Time that passes during a pause counts for nothing: this tick has an interval of exactly 0,
    // and after resuming, the total is 0.08 + 0.01 = 0.09 s, without the 500 ms.
    clock.advanceMs(500);
    input_TimerTick();
    EXPECT_EQ(input_GetFrameInterval(), 0.0);
    input_TimerResume();
    EXPECT_EQ(input_TimerIsPaused(), 0u);
    clock.advanceMs(10);
    input_TimerTick();
    EXPECT_NEAR(input_GetFrameTime(), 0.09, 1e-9);
    timer_Restart();
}

TEST(InputFrameStats, RatesFromInterval)
{
    input_SetFrameInterval(0.02);
    EXPECT_DOUBLE_EQ(input_GetFrameRate(), 50.0);
    // An interval of zero gives a rate of 0 instead of a division by zero.
    input_SetFrameInterval(0.0);
    EXPECT_EQ(input_GetFrameRate(), 0.0);
    input_ClearFrameStats();
    EXPECT_EQ(input_GetAverageFrameRate(), 0.0);
}

// Text editing works on the press queue and the character ring only.
class EditLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The press queue is reached through the current table, so a zeroed one is enough and no
        // device has to be opened.
        std::memset(&table, 0, sizeof(table));
        hdl_SetTable(&table);
        input_CharsClear();
    }
    void TearDown() override
    {
        // The table is a member of the fixture, so the global pointer to it must be dropped before
        // the fixture is destroyed.
        hdl_SetTable(nullptr);
        input_CharsClear();
    }
    ControlTable table;
};

TEST_F(EditLine, Cases)
{
    enum : uint32_t { HOME = 199, LEFT = 203, RIGHT = 205, END = 207, DEL = 211 };
    struct Case {
        const char* name;
        const char* text;
        // Includes the terminating zero: a capacity of 8 leaves room for 7 letters, so "abcdefgh"
        // is cut to "abcdefg".
        int32_t capacity;
        // -1 puts the cursor at the end of the text, and a position past the end is pulled back to
        // it: 9 in "ab" becomes 2.
        int32_t cursor;
        // Queued keys take effect before the typed characters. In "abc" two LEFTs move the cursor
        // from 3 to 1, and only then is X inserted, which gives "aXbc" with the cursor at 2.
        std::vector<uint32_t> keys;
        std::string typed;
        const char* expected;
        int32_t expectedCursor;
        // The expected result of input_EditLine. In these cases 4 is set only when Enter ends the
        // line and 8 only for Escape; a line with no input returns 0.
        uint32_t bits;
    } cases[] = {
        {"cut at capacity", "abcdefgh", 8, -1, {}, "", "abcdefg", 7, 0},
        {"typing into a full buffer", "abc", 4, -1, {}, "x", "abc", 3, 3},
        {"type then Enter", "", 8, 0, {}, "a\r", "a", 1, 5},
        {"Escape alone", "abc", 8, -1, {}, "\x1b", "abc", 3, 9},
        {"Enter stops the rest", "", 8, 0, {}, "a\rb", "a", 1, 5},
        {"insert after moving left", "abc", 8, -1, {LEFT, LEFT}, "X", "aXbc", 2, 1},
        {"left stops at 0, right at the end", "ab", 8, 1, {LEFT, LEFT, RIGHT, RIGHT, RIGHT}, "", "ab", 2, 1},
        {"home then delete", "abc", 8, -1, {HOME, DEL}, "", "bc", 0, 1},
        {"delete at the end", "abc", 8, -1, {DEL}, "", "ab", 2, 1},
        {"delete on empty", "", 8, -1, {DEL}, "", "", 0, 3},
        {"end after home", "abc", 8, 0, {HOME, END}, "", "abc", 3, 1},
        {"backspace at the start", "abc", 8, 0, {}, "\b", "bc", 0, 3},
        {"backspace in the middle", "abc", 8, 2, {}, "\b", "ac", 1, 3},
        {"backspace at the end", "abc", 8, -1, {}, "\b", "ab", 2, 3},
        {"control character", "abc", 8, -1, {}, "\x01", "abc", 3, 2},
        {"cursor beyond the text", "ab", 8, 9, {}, "c", "abc", 3, 1},
        {"Latin-1 letter", "", 8, 0, {}, "\xE9", "\xE9", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero-filled and longer than any case's text, so the copy below is terminated without
        // copying the zero.
        char text[32] = {};
        std::memcpy(text, c.text, std::strlen(c.text));
        EditBuffer b{text, c.capacity, c.cursor};
        // Both inputs are emptied, so nothing an earlier case left unread can edit this one.
        hdl_QueueClear();
        input_CharsClear();
        for (uint32_t k : c.keys)
            hdl_QueuePush(k);
        // The cast keeps Latin-1 letters positive where char is signed: \xE9 is pushed as 233.
        for (char ch : c.typed)
            input_PushChar(static_cast<uint8_t>(ch));
        EXPECT_EQ(input_EditLine(&b), c.bits);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(b.cursor, c.expectedCursor);
    }
    EXPECT_EQ(input_EditLine(nullptr), 0u);
}

} // namespace

namespace {

// Quick taps, each over before the next poll, recorded from live input: the
// recording holds every one, and its playback presses them in the same polls.
TEST_F(InputPoll, TapsShorterThanAPollAreRecordedAndPlayedBack)
{
    open();
    input_Init();
    const std::string path = (dir / "taps.Input").string();
    input_SetRecordingFile(path.c_str());
    input_SetMode(INPUT_MODE_RECORD);
    const uint32_t kDown = 208;
    const int kTaps = 6;
    std::vector<std::vector<uint32_t>> live;
    for (int i = 0; i < kTaps; ++i) {
        // Down and up both arrive before the next poll, so comparing the key's state between polls
        // would miss the press. The second poll of each round has no new input.
        inject::tap(kDown);
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK);
        live.push_back(drainPressQueue());
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK);
        live.push_back(drainPressQueue());
    }
    // Exactly six of the twelve polls hold the single press of key 208, so no tap is lost, doubled
    // or merged with another.
    EXPECT_EQ(std::count(live.begin(), live.end(), std::vector<uint32_t>{kDown}), kTaps);
    di_ForEachControl(input_ControlClearCallback, nullptr);
    ASSERT_EQ(input_SelectMode(path.c_str(), 0), INPUT_MODE_PLAYBACK);
    std::vector<std::vector<uint32_t>> played;
    // Runs until playback ends, so a recording with too many or too few polls also fails the
    // comparison below.
    while (input_Update(1) == INPUT_UPDATE_OK)
        played.push_back(drainPressQueue());
    EXPECT_EQ(played, live);
}

} // namespace

namespace {

// A name typed while recording: played back with no window typing, the
// recorded keys type it again, into the typed characters and the key
// events alike.
TEST_F(InputPoll, KeysTypedWhileRecordingTypeAgainInPlayback)
{
    open();
    input_Init();
    const std::string path = (dir / "typed.Input").string();
    input_SetRecordingFile(path.c_str());
    input_SetMode(INPUT_MODE_RECORD);
    // SDL reports a key and the text it types as separate events, so each scan code is paired with
    // its text and both are injected.
    const struct {
        uint32_t scanCode;
        const char* text;
    } kKeys[] = {{30, "a"}, {48, "b"}, {57, " "}, {46, "c"}};
    for (const auto& k : kKeys) {
        inject::key(k.scanCode, true);
        inject::text(k.text);
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK);
        inject::key(k.scanCode, false);
        ASSERT_EQ(input_Update(1), INPUT_UPDATE_OK);
    }
    // Removes what was typed live. Playback injects no text, so whatever is read afterwards was
    // made from the recorded keys.
    input_CharsClear();
    input_KeyEventsClear();
    di_ForEachControl(input_ControlClearCallback, nullptr);
    ASSERT_EQ(input_SelectMode(path.c_str(), 0), INPUT_MODE_PLAYBACK);
    std::string typed, events;
    while (input_Update(1) == INPUT_UPDATE_OK) {
        // input_PopChar returns 0 when nothing is left, which ends the loop.
        for (uint8_t c = input_PopChar(); c; c = input_PopChar())
            typed += char(c);
        uint32_t kind = 0, count = 0;
        uint8_t code = 0;
        // Events of other kinds are popped as well but not collected, so only characters are
        // compared.
        while (input_PopKeyEvent(&kind, &count, &code))
            if (kind == KEY_EVENT_CHAR)
                events += char(code);
    }
    EXPECT_EQ(typed, "ab c");
    EXPECT_EQ(events, "ab c");
}

} // namespace

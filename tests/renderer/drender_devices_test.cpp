/*
 * Checks how drivers, display modes and 3D devices are enumerated into linked lists, and how those
 * lists are handed out as packed names and size pairs. Tests install a made-up set of drivers, run
 * drender_Enum directly or through a query such as drender_GetDevices, and then inspect the lists,
 * the current device and the log. Device indices, the default mode and cleanup of the lists are
 * covered too, along with failures injected at single enumeration steps. The last tests call the
 * bit helpers and the enumeration callbacks without the fixture.
 */
#include "drender_fixture.h"

namespace {

using Modes = std::vector<VideoSurfaceDesc>;

// Follows the next links from the given node to the end, so a null head gives an empty vector.
std::vector<std::string> modeNames(const DRENDER_DISPLAYMODE* m)
{
    std::vector<std::string> out;
    for (; m; m = m->next)
        out.push_back(std::to_string(m->screen.width) + "x" + std::to_string(m->screen.height) + "x" +
                      std::to_string(m->screen.bitDepth));
    return out;
}

// Splits a block of names stored back to back, each with its own terminator. An empty name marks
// the end, so a list without names must still hold one zero byte.
std::vector<std::string> nameList(const char* p)
{
    std::vector<std::string> out;
    while (*p) {
        out.emplace_back(p);
        // The extra 1 steps over the terminator; without it the loop would stop after the first
        // name.
        p += out.back().size() + 1;
    }
    return out;
}

// Reads width and height pairs until a width of 0. Only the width is tested, so the end mark needs
// a single zero and no height after it.
std::vector<uint16_t> pairList(const uint16_t* p)
{
    std::vector<uint16_t> out;
    while (*p) {
        out.push_back(p[0]);
        out.push_back(p[1]);
        p += 2;
    }
    return out;
}

TEST_F(DRenderTest, RefreshRatesOfOneModeCollapseAndTheListKeepsEnumerationOrder)
{
    // Five modes fold into three entries because size and depth alone identify a mode. The 75 Hz
    // and 85 Hz variants add nothing, and 640x480x32 stays last although its size was seen first.
    InstallDrivers({testDriver("Display", true, 0,
                               {video_ModeDesc(640, 480, 16, 60), video_ModeDesc(640, 480, 16, 75),
                                video_ModeDesc(800, 600, 16, 60), video_ModeDesc(640, 480, 32, 60),
                                video_ModeDesc(800, 600, 16, 85)},
                               {testDevice("D", true, 1)})});

    ASSERT_EQ(drender_Enum(&list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(modeNames(list->displayModes), (std::vector<std::string>{"640x480x16", "800x600x16", "640x480x32"}));
    const DRENDER_SCREEN& s = list->displayModes->screen;
    EXPECT_EQ(s.pixels, nullptr);
    // 640 pixels of 2 bytes each give 1280 bytes per row. There is no surface behind a listed
    // mode, so the pixel pointer is null while the layout is already filled in.
    EXPECT_EQ(s.pitch, 1280);
    EXPECT_EQ((std::vector<uint32_t>{s.redBits, s.greenBits, s.blueBits, s.alphaBits}),
              (std::vector<uint32_t>{5, 6, 5, 0}));
    EXPECT_EQ((std::vector<uint32_t>{s.redShift, s.greenShift, s.blueShift, s.alphaShift}),
              (std::vector<uint32_t>{11, 5, 0, 0}));
    EXPECT_EQ(list->displayModes->prev, nullptr);
    EXPECT_EQ(list->displayModes->next->prev, list->displayModes);
    // The first enumerated variant supplies the surface description, hence 60 and not 75.
    EXPECT_EQ(list->displayModes->surfaceDesc.refreshRate, 60u);
}

TEST_F(DRenderTest, DefaultModeIsNearest640x480InTheFirstDepthThatHasModes)
{
    // Depth is settled before size: 800x600x32 beats an exact 640x480x8, and 24 bits beat 32 even
    // when listed later. Within a depth the nearest size wins. 800x600 and 480x360 are both 160
    // and 120 away from 640x480, so they tie. A driver with only 15-bit modes gets no default, and
    // enumeration still succeeds.
    struct Case {
        Modes modes;
        const char* expected; // null: none
    } cases[] = {
        {{video_ModeDesc(640, 400, 16), video_ModeDesc(640, 480, 16), video_ModeDesc(800, 600, 32)}, "640x480x16"},
        {{video_ModeDesc(800, 600, 32), video_ModeDesc(640, 480, 8), video_ModeDesc(1024, 768, 32)}, "800x600x32"},
        {{video_ModeDesc(640, 480, 32), video_ModeDesc(640, 480, 24)}, "640x480x24"},
        {{video_ModeDesc(640, 480, 8)}, "640x480x8"},
        // A tie goes to the mode enumerated first.
        {{video_ModeDesc(800, 600, 16), video_ModeDesc(480, 360, 16)}, "800x600x16"},
        {{video_ModeDesc(480, 360, 16), video_ModeDesc(800, 600, 16)}, "480x360x16"},
        {{video_ModeDesc(640, 480, 15)}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        InstallDrivers({testDriver("Display", true, 0, c.modes, {testDevice("D", true, 1)})});

        ASSERT_EQ(drender_Enum(&list), 1);
        if (!c.expected) {
            EXPECT_EQ(list->defaultMode, nullptr);
            continue;
        }
        ASSERT_NE(list->defaultMode, nullptr) << c.expected;
        // The node is copied and its link cut so that modeNames formats this one mode and not the
        // rest of the list behind it.
        DRENDER_DISPLAYMODE one = *list->defaultMode;
        one.next = nullptr;
        EXPECT_EQ(modeNames(&one)[0], c.expected);
    }
}

TEST_F(DRenderTest, DefaultEnumerationStartsIn640x480x16WithTheSoftwareDevice)
{

    ASSERT_EQ(drender_Enum(&list), 1);
    ASSERT_NE(list->defaultMode, nullptr);
    EXPECT_EQ(list->defaultMode->screen.width, 640u);
    EXPECT_EQ(list->defaultMode->screen.bitDepth, 16u);
    EXPECT_EQ(list->guidPointer, nullptr);
    char* names = nullptr;
    ASSERT_EQ(drender_GetDevices(&names), 1);
    EXPECT_EQ(nameList(names),
              (std::vector<std::string>{std::string("Software Display Adapter ") + VIDEO_SOFTWARE_DEVICE_NAME}));
}

TEST_F(DRenderTest, DeviceIndicesCountHardwareDevicesAcrossDrivers)
{
    // Numbering runs through all drivers and skips emulated devices: A1 is 0, B1 is 1 and B2 is 2.
    // The displayed name starts with the adapter identifier for the driver without a GUID and with
    // the description for the other.
    VideoDriverSpec first = testDriver("First", true, 0, {video_ModeDesc(640, 480, 16)},
                                       {testDevice("A1", true, 1), testDevice("A-emulated", false, 2)});
    first.identifier = "Adapter";
    VideoDriverSpec second = testDriver("Second", false, 9, {video_ModeDesc(800, 600, 16)},
                                        {testDevice("B1", true, 3), testDevice("B2", true, 4)});
    second.identifier = "not used for a driver with a GUID";
    InstallDrivers({first, second});

    char* names = nullptr;
    ASSERT_EQ(drender_GetDevices(&names), 1);
    EXPECT_EQ(nameList(names), (std::vector<std::string>{"Adapter A1", "Second B1", "Second B2"}));
    // The list ends with one empty name.
    const char* end = names;
    for (int i = 0; i < 3; ++i)
        end += std::strlen(end) + 1;
    EXPECT_EQ(*end, '\0');

    ASSERT_EQ(drender_SetDevicePointers(2), 1);
    ASSERT_NE(drender_GetCurrentD3DDevice(), nullptr);
    EXPECT_STREQ(drender_GetCurrentD3DDevice()->name, "B2");
    EXPECT_STREQ(drender_GetCurrentDriver()->description, "Second");
    // The pointer refers to the GUID stored inside the same driver node, so it is valid only as
    // long as that node is.
    EXPECT_EQ(drender_GetCurrentDriver()->guidPointer, &drender_GetCurrentDriver()->guid);
    ASSERT_EQ(drender_SetDevicePointers(1), 1);
    EXPECT_STREQ(drender_GetCurrentD3DDevice()->name, "B1");
    log.clear();
    // Index 3 is one past the last hardware device. The refusal leaves the driver selected before
    // it current, which the check below needs in order to step back to the first driver.
    EXPECT_EQ(drender_SetDevicePointers(3), 0);
    EXPECT_TRUE(log.contains("drender_SetDevicePointers: failed"));
    // The emulated device keeps its emulation description.
    EXPECT_EQ(drender_GetCurrentDriver()->prev->d3dDevices->next->hardware, 0u);
}

TEST_F(DRenderTest, WithoutAHardwareDeviceNothingCanBeChosenOrStarted)
{
    // The only device is emulated, so the list of hardware devices is empty. Naming, selecting and
    // starting all fail, even though the driver and its mode are present.
    InstallDrivers({testDriver("Display", true, 0, {video_ModeDesc(640, 480, 16)}, {testDevice("E", false, 1)})});
    char* names = nullptr;
    EXPECT_EQ(drender_GetDevices(&names), 0);
    EXPECT_TRUE(log.contains("drender_GetDevices: No Hardware D3D Device(s) available"));
    EXPECT_EQ(drender_SetDevicePointers(0), 0);
    EXPECT_EQ(drender_Init(nullptr, 0), 0);
    EXPECT_EQ(drender_IsInitiated(), 0);
}

TEST_F(DRenderTest, NoDriverAtAllFailsTheEnumeration)
{
    InstallDrivers({});
    char* names = nullptr;
    EXPECT_EQ(drender_GetDevices(&names), 0);
    EXPECT_TRUE(log.contains("drender_Enum: DirectDrawEnumerate failed"));
    EXPECT_TRUE(log.contains(LOG_CALLED_BY));
}

TEST_F(DRenderTest, DisplayModeListsHandOutOneColourClass)
{
    // Without the flag only the 16-bit modes are listed; with it the 24-bit and 32-bit ones are.
    // 800x600 appears twice in the deep list because the pairs carry no depth and are not merged.
    InstallDrivers({testDriver("Display", true, 0,
                               {video_ModeDesc(640, 480, 16), video_ModeDesc(800, 600, 24),
                                video_ModeDesc(800, 600, 32), video_ModeDesc(1024, 768, 16)},
                               {testDevice("D", true, 1)}),
                    testDriver("Flat", false, 5, {video_ModeDesc(640, 480, 16)}, {testDevice("F", true, 2)})});
    uint16_t* modes = nullptr;
    ASSERT_EQ(drender_GetDisplayModes(&modes, 0, 0), 1);
    EXPECT_EQ(pairList(modes), (std::vector<uint16_t>{640, 480, 1024, 768}));
    ASSERT_EQ(drender_GetDisplayModes(&modes, 0, DRENDER_LIST_DEEP_MODES), 1);
    EXPECT_EQ(pairList(modes), (std::vector<uint16_t>{800, 600, 800, 600}));
    // Having no matching mode is a success with an empty list, whereas an index past the last
    // device returns 0.
    ASSERT_EQ(drender_GetDisplayModes(&modes, 1, DRENDER_LIST_DEEP_MODES), 1);
    EXPECT_EQ(modes[0], 0);
    EXPECT_STREQ(drender_GetCurrentD3DDevice()->name, "F"); // the asked device stays current
    EXPECT_EQ(drender_GetDisplayModes(&modes, 2, 0), 0);
    EXPECT_TRUE(log.contains(LOG_CALLED_BY));
}

TEST_F(DRenderTest, FreeingTheDevicesClearsTheCallersListPointer)
{

    // drender_FreeDevices takes no argument yet sets this variable to null, so enumeration keeps
    // the address it was given. The variable must therefore outlive the list.
    ASSERT_EQ(drender_Enum(&list), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(drender_SetDevicePointers(0), 1);
    EXPECT_EQ(drender_FreeDevices(), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(drender_GetCurrentDriver(), nullptr);
    // With nothing left to free, a second call reports 0.
    EXPECT_EQ(drender_FreeDevices(), 0);
    EXPECT_EQ(mem_RootHead(), nullptr);
    // Enumerating again builds the list anew.
    ASSERT_EQ(drender_Enum(&list), 1);
    // The second run replaces the first list; appending to it would not leave 14 modes.
    ASSERT_EQ(drender_Enum(&list), 1);
    EXPECT_EQ(modeNames(list->displayModes).size(), 14u);
}

TEST_F(DRenderTest, EnumerationFailuresNameTheStepAndTheCode)
{
    // Each row makes one driver call fail and expects both the step and the name of the result
    // code in the log.
    struct Case {
        const char* call;
        VideoResult result;
        const char* message;
        const char* text;
    } cases[] = {
        {"EnumerateDrivers", VIDEO_ERR_OUTOFMEMORY, "drender_Enum: DirectDrawEnumerate failed.", "DDERR_OUTOFMEMORY"},
        {"CreateDisplay", video_MakeResult(563), "drender_Enum: DirectDrawCreate failed.", "DDERR_NODIRECTDRAWHW"},
        {"GetCaps", VIDEO_ERR_INVALIDOBJECT, "drender_Enum: Get DDraw Caps failed.", "DDERR_INVALIDOBJECT"},
        {"EnumDisplayModes", VIDEO_ERR_GENERIC, "drender_Enum: Enum DisplayMode failed.", "DDERR_GENERIC"},
        {"Enum3DDevices", VIDEO_ERR_INVALID_DEVICE, "drender_Enum: Enum D3D Devices failed.", "D3DERR_INVALID_DEVICE"},
        {"EnumZBufferFormats", VIDEO_ERR_INVALID_DEVICE, "drender_Enum: Enumerate ZBufferFormats failed.",
         "D3DERR_INVALID_DEVICE"},
    };
    for (const Case& c : cases) {
        // A new enumeration and an empty log for each row make sure that a message found below
        // comes from that row's failure.
        Install(video_DefaultEnumeration(0, 0));
        log.clear();
        recorder.FailNext(c.call, c.result);

        EXPECT_EQ(drender_Enum(&list), 0) << c.call;
        EXPECT_TRUE(log.contains(c.message)) << c.call;
        EXPECT_TRUE(log.contains(c.text)) << c.call;
        recorder.failures.clear();
    }
}

TEST_F(DRenderTest, AMissingAdapterIdentifierIsOnlyANote)
{
    // Unlike the steps in the table above, this one may fail: enumeration still returns 1 and the
    // driver keeps its own description.
    recorder.FailNext("GetIdentifier", VIDEO_ERR_UNSUPPORTED);

    ASSERT_EQ(drender_Enum(&list), 1);
    EXPECT_TRUE(log.contains("Info:"));
    EXPECT_TRUE(log.contains("drender_Enum: GetDeviceIdentifier failed."));
    EXPECT_STREQ(list->description, "Primary Display Driver");
}

TEST(DRenderBits, CountAndLowestBit)
{
    // 0xF800 covers bits 11 to 15, so the count is 5 and the lowest bit is 11. An empty mask gives
    // 0 for both, so a lowest bit of 0 means something only together with a count above 0.
    struct Case {
        uint32_t mask, count, lowest;
    } cases[] = {{0, 0, 0},           {0xF800, 5, 11},     {0x07E0, 6, 5},     {0x1F, 5, 0},
                 {0xFF000000, 8, 24}, {0x80000000, 1, 31}, {0xFFFFFFFF, 32, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(drender_CountBits(c.mask), c.count) << c.mask;
        EXPECT_EQ(drender_LowestBit(c.mask), c.lowest) << c.mask;
    }
}

TEST(DRenderCallbacks, StopOnANullArgument)
{
    // Returning 0 tells the enumeration to stop. The list head must stay null, which shows that no
    // node was added before the argument was checked.
    void* head = nullptr;
    EXPECT_EQ(DDrawDeviceEnumCallback(nullptr, &head), 0);
    EXPECT_EQ(DisplayModeEnumCallback(nullptr, &head), 0);
    EXPECT_EQ(D3DDeviceEnumCallback(nullptr, &head), 0);
    EXPECT_EQ(ZBufferFormatEnumCallback(nullptr, &head), 0);
    EXPECT_EQ(TextureFormatEnumCallback(nullptr, &head), 0);
    EXPECT_EQ(head, nullptr);
}

} // namespace

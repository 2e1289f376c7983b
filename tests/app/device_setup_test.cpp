/*
 * Runs the device setup, the render setup and their message boxes without a person, by hooking the
 * platform layer's dialogs. A test queues one answer per expected dialog, calls the dialog
 * function, and the hook hands each dialog's description to the next answer, which checks the
 * items, writes through their value pointers and returns the button pressed. Message boxes are
 * caught in a global list instead of being shown. Settings, logs, files on a local FTP server and
 * the lines written by a fake opener then prove the effect. The last test drops the hook and has
 * the dialog really drawn, to measure where its items lie.
 */
#include "start_fixture.h"

#include "app/device_setup.h"
#include "platform_media/dialogs.h"
#include "platform_media/message_box.h"
#include "platform_media/window.h"
#include "platform/open_document.h"
#include "shell_media/config_sample.h"
#include "shell_media/upload.h"
#include "support/ftp_server.h"
#include "support/file_wait.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>

namespace {

using platform::DialogItem;
using platform::DialogSpec;

// Plays a person at the dialogs: each step answers one dialog.
using Step = std::function<uint32_t(const DialogSpec&)>;

// The hook's state: answers are taken from the front in the order they were queued, and an answer
// left over means that a dialog never came, which is why tests end by checking that steps is
// empty.
struct Person {
    std::deque<Step> steps;
    std::vector<std::string> titles;

    // Static because the hook is a plain function with a context pointer; the context is the
    // Person given to dialog_SetAnswerHook and must outlive the hook.
    static bool answer(void* context, const DialogSpec* spec, uint32_t* result)
    {
        auto* self = static_cast<Person*>(context);
        self->titles.push_back(spec->title ? spec->title : "");
        if (self->steps.empty())
            return false; // an unexpected dialog fails
        // The step is moved out and dequeued before it runs, so the queue already stands at the
        // next dialog if the step itself changes it or opens another one.
        Step step = std::move(self->steps.front());
        self->steps.pop_front();
        *result = step(*spec);
        return true;
    }
};

// The list box whose entries include the text, or null.
const DialogItem* listWith(const DialogSpec& spec, const std::string& entry)
{
    for (uint32_t i = 0; i < spec.itemCount; ++i) {
        const DialogItem& item = spec.items[i];
        // Only the low byte of kind names the sort of item, so the higher bits are masked off
        // before comparing. The pointer returned points into the spec and is good only while that
        // dialog's answer runs.
        if ((item.kind & 0xFF) == platform::DIALOG_LIST_BOX)
            for (int32_t k = 0; k < item.itemCount; ++k)
                if (entry == item.items[k])
                    return &item;
    }
    return nullptr;
}

std::vector<std::string> entries(const DialogItem& list)
{
    return std::vector<std::string>(list.items, list.items + list.itemCount);
}

const DialogItem* labelled(const DialogSpec& spec, uint32_t kind, const std::string& label)
{
    // An item without a label is skipped before the comparison, since a std::string must not be
    // compared with a null pointer. The match is exact and the first one wins, so a missing button
    // gives null, which tests use to check that it is hidden.
    for (uint32_t i = 0; i < spec.itemCount; ++i)
        if ((spec.items[i].kind & 0xFF) == kind && spec.items[i].label && label == spec.items[i].label)
            return &spec.items[i];
    return nullptr;
}

struct Shown {
    std::string title, text;
};
// Global because the message box shower takes no context pointer. It outlives a test, so SetUp
// empties it, and a test that counts boxes in two stages empties it again between them.
std::vector<Shown> g_boxes;
void catchBox(const char* title, const char* text, platform::MessageBoxIcon) { g_boxes.push_back({title, text}); }

// Fixture with three languages to choose from and both hooks in place. The base class prepares the
// game folder first, then the language files are written, and only then are the configuration and
// devices read.
class Dialogs : public SampleGame {
protected:
    void SetUp() override
    {
        SampleGame::SetUp();
        std::vector<uint8_t> texts = language_EncodeTexts({u"Eins"});
        writeLanguage({"German.ZQLanguage", "Name Deutsch\nFont1 a\nFont2 b\nFont3 c\n", &texts,
                       "IDD_DEVICE_SETUP Einrichtung\nIDC_OK Los\nIDC_STATIC1 Grafik\n"});
        // The last field is null here, where the German file has its dialog texts. This entry is
        // still listed, and a test below picks it to get the language error.
        writeLanguage({"Zbroken.ZQLanguage", "Name Kaputt\nFont1 a\nFont2 b\nFont3 c\n", &texts, nullptr});
        ASSERT_TRUE(config_Open());
        ASSERT_TRUE(main_ReadDevices());
        // The two files written above and English. Tests rely on the order English 0, Deutsch 1,
        // Kaputt 2 when they write a list's value.
        ASSERT_EQ(language_Count(), 3u);
        platform::dialog_SetAnswerHook(Person::answer, &person);
        previousShower = platform::messagebox_SetShower(catchBox);
        g_boxes.clear();
    }
    void TearDown() override
    {
        // The hook holds the address of the fixture's person, so it has to go before the fixture
        // is destroyed.
        platform::dialog_SetAnswerHook(nullptr, nullptr);
        platform::messagebox_SetShower(previousShower);
        SampleGame::TearDown();
    }
    Person person;
    platform::MessageBoxFn previousShower = nullptr;
};

// Three dialogs in a row: the setup in English, the render setup opened from it, and the setup
// again in German. Only the last OK ends the call.
TEST_F(Dialogs, DeviceSetupListsTheChoicesWithTheirTextsAndOkWritesTheNames)
{
    person.steps.push_back([](const DialogSpec& spec) {
        const DialogItem* devices = listWith(spec, config_SampleDeviceName());
        const DialogItem* sounds = listWith(spec, "No Sound");
        const DialogItem* languages = listWith(spec, "English");
        EXPECT_TRUE(devices && sounds && languages);
        if (!devices || !sounds || !languages)
            return uint32_t(DLG_QUIT);
        // OpenAL's null output here: the plain driver, 3-D voices and a reverb.
        EXPECT_EQ(entries(*sounds),
                  (std::vector<std::string>{"Direct Sound", "Direct Sound 3D", "Creative Labs EAX", "No Sound"}));
        EXPECT_EQ(*sounds->value, 0); // the configured driver: the sample's plain one
        EXPECT_EQ(entries(*languages), (std::vector<std::string>{"English", "Deutsch", "Kaputt"}));
        EXPECT_EQ(*languages->value, 0);                                 // the configured language
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Start"));   // IDC_OK of the English texts
        EXPECT_TRUE(labelled(spec, platform::DIALOG_TEXT, "3D device")); // IDC_STATIC1
        *languages->value = 1;
        // The setup is left by the render button, not by OK, yet the language picked just before
        // already counts: the next setup dialog has the German title.
        return uint32_t(DLG_RENDER_SETTINGS);
    });
    person.steps.push_back([](const DialogSpec& spec) { // the render setup, left alone
        EXPECT_STREQ(spec.title, "Render Setup");
        return uint32_t(DLG_RENDER_CANCEL);
    });
    person.steps.push_back([](const DialogSpec& spec) { // back with the German texts
        EXPECT_STREQ(spec.title, "Einrichtung");
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Los"));
        EXPECT_TRUE(labelled(spec, platform::DIALOG_TEXT, "Grafik"));
        return uint32_t(DLG_OK);
    });
    // The result is 1 when the setup ends with OK; the tests that end it with Quit get 0.
    EXPECT_EQ(dlg_DeviceSetup(), 1u);
    EXPECT_TRUE(person.steps.empty());
    EXPECT_EQ(main_Settings.language, 1);
    EXPECT_STREQ(config_GetString("Language", ""), "Deutsch");
    EXPECT_EQ(std::string(config_GetString("GfxDevice", "")), config_SampleDeviceName());
    EXPECT_STREQ(config_GetString("SoundDevice", ""), "Direct Sound");
}

TEST_F(Dialogs, WebButtonsOpenTheirPagesWhenTheyAreKnown)
{
    // A stand-in for the desktop's opener notes what it was given.
    std::filesystem::path opener = std::filesystem::absolute("opener.sh");
    {
        // The block closes the stream before the script is used: its text must be flushed, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(opener);
        // Appends with >>, so that the three separate runs of the opener each leave their line in
        // the same file.
        script << "#!/bin/sh\necho \"$1\" >> \"" << std::filesystem::absolute("opened.txt").string() << "\"\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    platform::desktop_SetOpenProgram(opener.string().c_str());
    ASSERT_EQ(config_SetString(DLG_SETTING_WEB_FAQ, "https://faq.example.com/"), 1u);
    // The German texts know every key they set; the English ones carry
    // message-box lines, which hide the FAQ and update buttons.
    main_Settings.language = 1;

    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Publisher web page"));         // from Primary.ZQPublisher
        EXPECT_FALSE(labelled(spec, platform::DIALOG_BUTTON, "Second publisher web page")); // no such package
        EXPECT_FALSE(labelled(spec, platform::DIALOG_BUTTON, "Show scores"));               // no address set
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "FAQ"));
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Manual")); // the sample folder's doc\Manual.PDF
        // The page and manual buttons do not end the setup. Each is followed by another setup
        // dialog, so three presses and a Quit need four steps.
        return uint32_t(DLG_WEB_PRIMARY);
    });
    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_FAQ); });
    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_MANUAL); });
    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_QUIT); });
    EXPECT_EQ(dlg_DeviceSetup(), 0u);
    platform::desktop_SetOpenProgram(nullptr);

    // The opener runs apart from us: its three lines, once it wrote them.
    const std::filesystem::path openedFile = std::filesystem::absolute("opened.txt");
    // Counts line ends, not text, so a line still being written is not taken for a finished one.
    const auto lines = [&] {
        const std::string text = readText(openedFile);
        return std::count(text.begin(), text.end(), '\n');
    };
    waitForChange(openedFile.parent_path(), [&] { return lines() >= 3; }, kWaitGuardMs);
    const std::string opened = readText(openedFile);
    // Each line is searched for by itself, because the openers are separate processes and their
    // order in the file is not fixed.
    EXPECT_NE(opened.find("http://www.example.com/\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("https://faq.example.com/\n"), std::string::npos) << opened;
    // The manual as the host names it: the game path's folder resolved.
    const std::string manual = std::filesystem::canonical("doc/Manual.PDF").string() + "\n";
    EXPECT_NE(opened.find(manual), std::string::npos) << opened;
    // A publisher package that does not exist gives an empty address, which matches the button
    // missing above.
    EXPECT_EQ(dlg_PublisherAddress("Data\\Publishers\\Secondary.ZQPublisher"), "");
}

// OK with a language that cannot be loaded must not end the setup: one error box appears, the
// dialog opens again with the old language selected, and Quit leaves the setting at 0.
TEST_F(Dialogs, ABrokenLanguageShowsTheLanguageErrorAndKeepsTheDialogOpen)
{
    person.steps.push_back([](const DialogSpec& spec) {
        *listWith(spec, "Kaputt")->value = 2;
        return uint32_t(DLG_OK);
    });
    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_EQ(*listWith(spec, "Kaputt")->value, 0); // back on the language shown
        return uint32_t(DLG_QUIT);
    });
    EXPECT_EQ(dlg_DeviceSetup(), 0u);
    EXPECT_TRUE(log.contains("Couldn't change language on device setup"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Language error");
    EXPECT_EQ(g_boxes[0].text, "Error reading languagefile\n\nFile is missing or corrupt");
    EXPECT_EQ(main_Settings.language, 0);
}

TEST_F(Dialogs, UploadAndMailButtonsShowWhileAnUploadServerIsSet)
{
    // Button results of the question and report dialogs, which have their own numbering apart from
    // the DLG_ values of the setup.
    enum : uint32_t { QUESTION_CANCEL = 0, QUESTION_NO = 2, BUG_SEND = 1 };
    person.steps.push_back([](const DialogSpec& spec) { // no server: neither button
        EXPECT_FALSE(labelled(spec, platform::DIALOG_BUTTON, "Upload highscores"));
        EXPECT_FALSE(labelled(spec, platform::DIALOG_BUTTON, "Send bug report"));
        return uint32_t(DLG_QUIT);
    });
    EXPECT_EQ(dlg_DeviceSetup(), 0u);

    TempDir serverRoot;
    // The bugreports folder exists on the server before the report is sent, as highscores does
    // before its upload further down.
    std::filesystem::create_directories(serverRoot / "files" / "bugreports");
    FtpServer server(serverRoot / "files");
    ASSERT_NE(server.port(), 0) << server.failure();
    config_SetString(UPLOAD_SETTING_SERVER, server.address().c_str());
    // The account names the uploaded files by the hex codes of its characters: a, b, c are 0x61,
    // 0x62, 0x63, so both files are called 616263.
    config_SetString(UPLOAD_SETTING_ACCOUNT, "abc");
    // The temporary stream closes at the end of this statement, so the log is complete on disk
    // before the report picks it up.
    std::ofstream("VRAX2000.LOG") << "logged\n";
    auto pressMail = [](const DialogSpec& spec) {
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Upload highscores"));
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Send bug report"));
        return uint32_t(DLG_MAIL);
    };
    // Makes a step that gives a fixed answer. The answer is captured by value because the step
    // runs long after this call has returned.
    auto question = [](uint32_t answer) {
        return [answer](const DialogSpec& spec) {
            EXPECT_STREQ(spec.title, "Before sending a bugreport...");
            return answer;
        };
    };
    // Cancel at the first question stops before the report.
    person.steps.push_back(pressMail);
    // After Cancel the setup comes back, so the next queued step is again a press of the mail
    // button.
    person.steps.push_back(question(QUESTION_CANCEL));
    // No, No: then the report's dialog, sent.
    person.steps.push_back(pressMail);
    person.steps.push_back(question(QUESTION_NO));
    person.steps.push_back(question(QUESTION_NO));
    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_TRUE(listWith(spec, "AMD K6 with 3DNow II"));
        EXPECT_EQ(*listWith(spec, "AMD K6 with 3DNow II")->value, 0); // this machine's processor
        return uint32_t(BUG_SEND);
    });
    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_QUIT); });
    EXPECT_EQ(dlg_DeviceSetup(), 0u);
    EXPECT_TRUE(person.steps.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Bugreport sent successfully");
    const std::string report = readText(serverRoot / "files" / "bugreports" / "616263");
    EXPECT_NE(report.find("'Email'             'abc'"), std::string::npos);
    EXPECT_NE(report.find("logged\n"), std::string::npos);

    // Upload: the upload dialog, whose Upload sends the highscore file.
    std::filesystem::create_directories(serverRoot / "files" / "highscores");
    std::filesystem::create_directories("Highscores");
    std::ofstream("Highscores/Uploaded.dta") << "best times";
    config_SetString(UPLOAD_SETTING_HIGHSCORE_FILE, "Highscores\\Uploaded.dta");
    // Drops the bug report's box, so the count of one below can only be the upload's.
    g_boxes.clear();
    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_TRUE(labelled(spec, platform::DIALOG_BUTTON, "Upload highscores"));
        return uint32_t(DLG_UPLOAD);
    });
    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_STREQ(spec.title, "Upload highscores");
        return uint32_t(1); // Upload
    });
    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_QUIT); });
    EXPECT_EQ(dlg_DeviceSetup(), 0u);
    EXPECT_TRUE(person.steps.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Highscores uploaded successfully");
    EXPECT_EQ(readText(serverRoot / "files" / "highscores" / "616263"), "best times");
}

TEST_F(Dialogs, RenderSetupModesFlagsAndDefaults)
{
    // With no flags set, bit 0x100 is clear and the full texture size box must start ticked: the
    // box shows the inverse of its bit.
    main_Settings.gfxFlags = 0;
    person.steps.push_back([](const DialogSpec& spec) {
        const DialogItem* modes = listWith(spec, "640x480 High Colour (16 Bit)");
        EXPECT_TRUE(modes);
        if (!modes)
            return uint32_t(DLG_RENDER_CANCEL);
        std::vector<std::string> list = entries(*modes);
        EXPECT_EQ(list.front(), "640x480 High Colour (16 Bit)");
        EXPECT_EQ(list.back(), "1600x1200 True Colour (32 Bit)");
        EXPECT_TRUE(labelled(spec, platform::DIALOG_TEXT, "640x480 High Colour (16 Bit)"));    // the current mode
        EXPECT_EQ(*labelled(spec, platform::DIALOG_CHECK_BOX, "Full texture size")->value, 1); // 0x100 clear
        return uint32_t(DLG_RENDER_DEFAULT);
    });
    // Default does not close the render setup for good: it is shown again with the default flags,
    // and this step edits from there.
    person.steps.push_back([](const DialogSpec& spec) {
        EXPECT_EQ(*labelled(spec, platform::DIALOG_CHECK_BOX, "Full texture size")->value, 0); // 21503 has 0x100
        *labelled(spec, platform::DIALOG_CHECK_BOX, "Trilinear filtering")->value = 1;
        *labelled(spec, platform::DIALOG_CHECK_BOX, "Bilinear filtering")->value = 0;
        const DialogItem* modes = listWith(spec, "800x600 True Colour (32 Bit)");
        // The mode's index is looked up by its text, so the test does not depend on how many modes
        // stand before it. listWith has already found that text, so the search cannot run off the
        // end.
        std::vector<std::string> list = entries(*modes);
        *modes->value = int32_t(std::find(list.begin(), list.end(), "800x600 True Colour (32 Bit)") - list.begin());
        for (uint32_t i = 0; i < spec.itemCount; ++i)
            if ((spec.items[i].kind & 0xFF) == platform::DIALOG_SLIDER)
                *spec.items[i].value = 1;
        return uint32_t(DLG_RENDER_OK);
    });
    EXPECT_EQ(dlg_RenderSetup(), 1u);
    // 21503 is 0x53FF, where 0x400 and 0x800 are both clear. Ticking trilinear alone, with
    // bilinear unticked, still sets the two bits and gives 0x5FFF.
    EXPECT_EQ(main_Settings.gfxFlags, 21503u | 0x800u | 0x400u); // trilinear takes bilinear with it
    EXPECT_EQ(main_Settings.displayWidth, 800u);
    EXPECT_EQ(main_Settings.displayHeight, 600u);
    EXPECT_EQ(main_Settings.renderDepth, 1);
    // Both sliders were set to position 1, which is stored as a scale of 2.0.
    EXPECT_EQ(main_Settings.textureScaleObject, 2.0f);
    EXPECT_EQ(main_Settings.textureScaleWorld, 2.0f);

    person.steps.push_back([](const DialogSpec&) { return uint32_t(DLG_RENDER_CANCEL); });
    EXPECT_EQ(dlg_RenderSetup(), 0u);
    EXPECT_EQ(main_Settings.displayWidth, 800u); // Cancel changes nothing
}

// Number 21 has an entry in the English texts, which replaces the caller's caption and text; 99
// has none, so the caller's own words are shown.
TEST_F(Dialogs, MessageBoxTextsFromTheLanguage)
{
    main_Settings.language = 0;
    dlg_MessageBox("Not yet implemented", "Not yet implemented", 0, 21);
    dlg_MessageBox("Default text", "Default caption", 0, 99);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].title, "Update");
    EXPECT_EQ(g_boxes[0].text, "No update is available.\nThis is the newest version.");
    EXPECT_EQ(g_boxes[1].title, "Default caption");
    EXPECT_EQ(g_boxes[1].text, "Default text");
}

// Needs no game folder, as it only parses text. A key outside the known set, a known key without a
// value and a MESSAGE_BOX line each set hideExtras, while a valid IDC_OK beside an unknown line is
// still read.
TEST(MenuTexts, UnknownLinesHideTheExtras)
{
    struct Case {
        const char* text;
        bool hidden;
        const char* ok;
    } cases[] = {
        {"IDC_OK Go\nIDC_CHECK6 x\n", false, "Go"},
        {"IDC_OK Go\nSOMETHING_ELSE y\n", true, "Go"},
        {"IDC_OK\n", true, "fallback"},
        {"MESSAGE_BOX_3 \"a|b\"\n", true, "fallback"},
    };
    for (const Case& c : cases) {
        DialogTexts texts;
        ASSERT_TRUE(dlgtext_ParseTexts(c.text, std::strlen(c.text), &texts));
        EXPECT_EQ(texts.hideExtras, c.hidden) << c.text;
        EXPECT_STREQ(texts.get("IDC_OK", "fallback"), c.ok) << c.text;
    }
    // The first line for a number wins, so the second MESSAGE_BOX_3 is passed over. A bar in the
    // text becomes a line break, and a missing caption comes back empty. The length passed leaves
    // out the terminating zero.
    const char menu[] = "MESSAGE_BOX_3 \"one|two\"\nMESSAGE_BOX_3 later\nMESSAGE_BOX_4 \"x\" \"Cap\"\n";
    std::string text, caption;
    ASSERT_TRUE(dlgtext_FindMessage(menu, sizeof menu - 1, 3, &text, &caption));
    EXPECT_EQ(text, "one\ntwo");
    EXPECT_EQ(caption, "");
    ASSERT_TRUE(dlgtext_FindMessage(menu, sizeof menu - 1, 4, &text, &caption));
    EXPECT_EQ(caption, "Cap");
    EXPECT_FALSE(dlgtext_FindMessage(menu, sizeof menu - 1, 5, &text, &caption));
}

} // namespace

// The setup drawn in the loader's window (512 x 384), with every button it
// can offer: each lies whole inside the window, where a person can press it.
TEST_F(Dialogs, DrawnDeviceSetupFitsTheLoaderWindow)
{
    // Takes away the answers installed by SetUp; with them in place the dialog would be answered
    // without being drawn.
    platform::dialog_SetAnswerHook(nullptr, nullptr);
    platform::dialog_SetForceInteractive(1);
    // With a server set, the upload and bug report buttons are offered too, which makes the
    // fullest layout to measure.
    config_SetString(UPLOAD_SETTING_SERVER, "127.0.0.1:1");
    // Static because the frame hook below is a lambda without captures, as a plain function
    // pointer requires. It is set to 0 separately, since a static keeps its value when the test is
    // repeated in one process.
    static std::atomic<int> frames;
    frames = 0;
    const platform::DialogFrameFn previous = platform::dialog_SetFrameHook([] {
        // The dialog is ended as if OK were pressed on its third frame, and the exact comparison
        // makes that happen only once.
        if (++frames == 3)
            platform::dialog_EndModal(DLG_OK);
    });
    EXPECT_EQ(dlg_DeviceSetup(), 1u);
    platform::dialog_SetFrameHook(previous);
    platform::dialog_SetForceInteractive(0);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(platform::window_GetSize(&width, &height));
    ASSERT_EQ(width, int32_t(LOADER_WIDTH));
    ASSERT_EQ(height, int32_t(LOADER_HEIGHT));
    int buttons = 0;
    // The places remain readable after the dialog has closed. Only buttons and list boxes are
    // measured, the items a person has to reach with the mouse.
    for (const platform::DialogPlace& place : platform::dialog_LastPlaces()) {
        if (place.kind != platform::DIALOG_BUTTON && place.kind != platform::DIALOG_LIST_BOX)
            continue;
        // Adds 1 for a button and 0 for a list box. The count guards against a loop that passes
        // because few or no buttons were drawn.
        buttons += place.kind == platform::DIALOG_BUTTON;
        EXPECT_GE(place.x, 0.0f) << "item " << place.item;
        EXPECT_GE(place.y, 0.0f) << "item " << place.item;
        EXPECT_LE(place.x + place.width, float(width)) << "item " << place.item;
        EXPECT_LE(place.y + place.height, float(height)) << "item " << place.item << " lies below the window";
    }
    EXPECT_GE(buttons, 6) << "Start, Quit, Render settings, Release notes, Upload, Send bug report";
}

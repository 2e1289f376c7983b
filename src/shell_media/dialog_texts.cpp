/*
 * Reads "menu.txt" from a language's package and turns its lines into dialog texts or into the
 * text of one numbered message box. Both paths load the file into a string and hand it to the line
 * parser with a callback, which gathers its results in an object passed as the user pointer.
 * Message boxes fall back to the caller's defaults when the lookup fails. The file also reads the
 * web addresses from the settings and opens targets on the desktop.
 */
#include "shell_media/dialog_texts.h"

#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "foundation/text_parser.h"
#include "platform_media/message_box.h"
#include "shell/config_values.h"
#include "platform/files.h"
#include "shell/config.h"
#include "shell/languages.h"
#include "shell_media/main_window.h"

#include <memory>
#include <new>

const char DLG_MENU_FILE[] = "menu.txt";

const char DLG_SETTING_WEB_PRODUCT[] = "WebProduct";
const char DLG_SETTING_WEB_MAKER[] = "WebMaker";
const char DLG_SETTING_WEB_FAQ[] = "WebFaq";
const char DLG_SETTING_WEB_SCORES[] = "WebScores";

namespace {

enum : uint32_t { DIALOG_TEXTS_PACKAGE_CAPACITY = 4096 };

// Every key the dialogs know; any other key in "menu.txt" hides the extras.
bool knownKey(const std::string& key)
{
    // The match is exact, including case. The numbered controls are checked below by building
    // their names, so "IDC_STATIC18" is known and "IDC_STATIC19" is not.
    static const char* const kKeys[] = {"IDD_DEVICE_SETUP",
                                        "IDC_OK",
                                        "IDC_QUIT",
                                        "IDC_RELEASE",
                                        "IDC_MANUAL",
                                        "IDC_UPLOAD",
                                        "IDC_FAQ",
                                        "IDC_UPDATE",
                                        "IDC_MAIL",
                                        "IDC_RENDER_SETTINGS",
                                        "IDC_SHOW_SCORES",
                                        "IDD_RENDER_SETUP",
                                        "IDC_RENDER_OK",
                                        "IDC_RENDER_CANCEL",
                                        "IDC_RENDER_DEFAULT",
                                        "IDD_UPLOAD",
                                        "HU_VISIT_WEB",
                                        "HU_UPLOAD",
                                        "HU_CANCEL",
                                        "IDD_BUG_MAIN",
                                        "BUG_ATTACH_LOG",
                                        "BUG_ATTACH_SYSTEMINFO",
                                        "BUG_VIEW_LOG",
                                        "BUG_VIEW_SYSTEMINFO",
                                        "BUG_SEND",
                                        "BUG_CANCEL"};
    for (const char* k : kKeys)
        if (key == k)
            return true;
    for (int i = 1; i <= 18; ++i)
        if (key == "IDC_STATIC" + std::to_string(i))
            return true;
    for (int i = 1; i <= 6; ++i)
        if (key == "IDC_CHECK" + std::to_string(i))
            return true;
    return false;
}

// Loads "menu.txt" of a language's package as text; false when it cannot be had.
bool loadMenuFile(int32_t language, std::string* text, bool reportPackage)
{
    // The language indexes the table further down, so anything outside it must be turned away
    // first.
    if (language < 0 || uint32_t(language) >= language_Count())
        return false;
    std::unique_ptr<UGP007_PakFileHandler> package(new (std::nothrow) UGP007_PakFileHandler());
    if (!package) {
        if (reportPackage)
            LOG_ERROR("Couldn't create new pakfile");
        return false;
    }
    if (package->Init(language_Table()[language].packagePath, 0, 1, DIALOG_TEXTS_PACKAGE_CAPACITY) != FILE_OK)
        return false;
    uint32_t size = 0;
    void* data = package->LoadFile(DLG_MENU_FILE, &size);
    if (!data)
        return false;
    // The text is copied out because the buffer is given back next and the package closes on
    // return. The size bounds the copy, so the file needs no terminator.
    text->assign(static_cast<const char*>(data), size);
    package->FreeBuffer(data);
    return true;
}

uint32_t collectText(void* user, uint32_t, int32_t argCount, char** args)
{
    auto* texts = static_cast<DialogTexts*>(user);
    // A known key with one field or with three counts as unknown too and hides the extras. When a
    // key comes twice, the later line replaces the earlier one.
    if (argCount == 2 && knownKey(args[0]))
        texts->text[args[0]] = args[1];
    else
        texts->hideExtras = true;
    return PARSE_CONTINUE;
}

struct MessageLookup {
    std::string key;
    bool found = false;
    std::string text, caption;
};

uint32_t findMessage(void* user, uint32_t, int32_t argCount, char** args)
{
    auto* m = static_cast<MessageLookup*>(user);
    // Lines without a text field are passed over even when their key matches, so a later complete
    // line can still be found. The first complete match ends the parse.
    if (argCount < 2 || m->key != args[0])
        return PARSE_CONTINUE;
    m->found = true;
    m->text = args[1];
    for (char& c : m->text)
        if (c == '|')
            c = '\n';
    if (argCount >= 3)
        m->caption = args[2];
    return PARSE_STOP;
}

} // namespace

const char* DialogTexts::get(const char* key, const char* fallback) const
{
    auto it = text.find(key);
    // The pointer leads into the map, so it holds until that entry changes or the object goes. A
    // key with an empty text gives the empty text, not the fallback.
    return it != text.end() ? it->second.c_str() : fallback;
}

uint32_t dlg_LoadTexts(int32_t language, DialogTexts* texts)
{
    if (!texts) {
        LOG_NULL_ARG();
        return 0;
    }
    std::string menu;
    // On failure texts is left as it was.
    if (!loadMenuFile(language, &menu, true)) {
        LOG_TRACE();
        return 0;
    }
    return dlgtext_ParseTexts(menu.data(), menu.size(), texts);
}

bool dlgtext_ParseTexts(const void* data, size_t size, DialogTexts* texts)
{
    if (!texts || (!data && size)) {
        LOG_NULL_ARG();
        return false;
    }
    // The parse works on a private copy, so the caller's const bytes stay unchanged.
    std::string text(static_cast<const char*>(data), size);
    // A fresh object is filled and then moved over the old one, so keys and the hideExtras flag of
    // an earlier language do not linger.
    DialogTexts loaded;
    parse_SplitLine(text.data(), int32_t(text.size()), collectText, &loaded);
    *texts = std::move(loaded);
    return true;
}

bool dlgtext_FindMessage(const void* data, size_t size, int32_t number, std::string* text, std::string* caption)
{
    if (!text || !caption || (!data && size)) {
        LOG_NULL_ARG();
        return false;
    }
    MessageLookup m;
    // Number 7 looks for "MESSAGE_BOX_7". When no line matches, text and caption keep what they
    // held.
    m.key = "MESSAGE_BOX_" + std::to_string(number);
    std::string menu(static_cast<const char*>(data), size);
    parse_SplitLine(menu.data(), int32_t(menu.size()), findMessage, &m);
    if (!m.found)
        return false;
    *text = m.text;
    *caption = m.caption;
    return true;
}

uint32_t dlg_MessageBox(const char* defaultText, const char* defaultCaption, uint32_t icon, int32_t number)
{
    std::string menu, found, foundCaption;
    // The load passes false to stay quiet about a failed allocation; any failure here simply leads
    // to the defaults.
    bool have = loadMenuFile(main_Settings.language, &menu, false) &&
                dlgtext_FindMessage(menu.data(), menu.size(), number, &found, &foundCaption);
    const char* text = have ? found.c_str() : (defaultText ? defaultText : "");
    // Text and caption fall back separately: a found line without a caption shows its own text
    // under the default caption. The pointers lead into the local strings, which last until the
    // box has been shown.
    const char* caption = have && !foundCaption.empty() ? foundCaption.c_str() : (defaultCaption ? defaultCaption : "");
    // Icon 2 is Stop and 1 is Warning; any other number, 0 included, gives Information.
    platform::MessageBoxIcon kind = icon == 2   ? platform::MessageBoxIcon::Stop
                                    : icon == 1 ? platform::MessageBoxIcon::Warning
                                                : platform::MessageBoxIcon::Information;
    platform::messagebox_Show(caption, text, kind);
    return 1;
}

std::string dlgtext_ConfiguredAddress(const char* name)
{
    // Settings that are not open count as a missing value. The null default lets the next line
    // tell a missing setting from one that is there.
    const char* value = config_IsOpen() ? config_GetString(name, nullptr) : nullptr;
    return value ? std::string(value) : std::string();
}

void dlgtext_OpenTarget(const std::string& target)
{
    if (target.empty())
        return;
    // The folder is kept in a local so that its characters stay valid during the call.
    std::string folder = files::currentFolder();
    windows_OpenDocument(target.c_str(), folder.c_str());
}

#include "shell/config.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/settings.h"
#include "shell/window_handle.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

const char CONFIG_ROOT_PATH[] = "Software\\Quorrant\\VRAX 2";
const char CONFIG_CONFIGS_KEY[] = "Configurations";
const char CONFIG_DEFAULT_NAME[] = "Default";

namespace {

using platform::SettingsRoot;
using platform::SettingType;

constexpr SettingsRoot kRoot = SettingsRoot::CurrentUser;

struct ConfigState {
    bool open = false;
    char valueBuffer[CONFIG_VALUE_BUFFER_SIZE];
    char configName[CONFIG_NAME_BUFFER_SIZE];
    char keyPath[CONFIG_NAME_BUFFER_SIZE];
    std::string lastProblem;
    char openFailure[CONFIG_VALUE_BUFFER_SIZE];
    // Damaged files moved aside: the lines the log has not had yet, and the
    // files the program has not taken for its notices.
    std::vector<std::string> untoldInLog;
    std::vector<ConfigKeptAside> keptAside;
    std::vector<ConfigUnsaved> unsaved;
    std::vector<ConfigRefused> refused;
};

ConfigState g_config;

// "line 4: expected '\"'" with its line's text as "line 4 (\"UnitPower\"=HP,
// expected '\"')"; the line alone is "line 4".
std::string damageText(const std::string& error, const std::string& lineText, std::string* line = nullptr)
{
    std::string at = error, what;
    const size_t cut = at.find(": ");
    if (cut != std::string::npos) {
        what = at.substr(cut + 2);
        at.resize(cut);
    }
    if (line)
        *line = at;
    std::string detail = lineText;
    if (!what.empty())
        detail += (detail.empty() ? "" : ", ") + what;
    return at + (detail.empty() ? "" : " (" + detail + ")");
}

// "Settings file '...' is damaged at line 4 (\"UnitPower\"=HP, expected
// '\"'): kept as '....corrupt', and every other line of it read"
std::string keptAsideText(const platform::SettingsKeptAside& kept)
{
    if (kept.empty)
        return "Settings file '" + kept.file + "' is empty: kept as '" + kept.copy + "', and the defaults used";
    return "Settings file '" + kept.file + "' is damaged at " + damageText(kept.error, kept.lineText) +
           ": kept as '" + kept.copy + "', and every other line of it read";
}

// "Settings file '...' is larger than 16 MB: left as it is, the game runs on
// the defaults and saves no change"
std::string leftAloneText(const platform::SettingsLeftAlone& left)
{
    using Kind = platform::SettingsLeftAlone::Kind;
    std::string what = left.why;
    std::string runsOn = "the defaults";
    if (left.kind == Kind::Damaged) {
        what = "is damaged at " + damageText(left.error, left.lineText) + " and " + left.why;
        runsOn = "every other line of it";
    } else if (left.kind == Kind::Empty) {
        what = "is empty and " + left.why;
    }
    return "Settings file '" + left.file + "' " + what + ": left as it is, the game runs on " + runsOn +
           " and saves no change";
}

// The notice's reason for a file left as it is, its two clauses each a line.
std::string leftAloneReason(const platform::SettingsLeftAlone& left)
{
    using Kind = platform::SettingsLeftAlone::Kind;
    switch (left.kind) {
    case Kind::Damaged: {
        std::string line;
        damageText(left.error, left.lineText, &line);
        return "Settings damaged at " + line + ", every other setting read";
    }
    case Kind::Empty: return "Settings file empty, the defaults used";
    case Kind::TooLarge: return "Settings file too large, the defaults used";
    case Kind::NotAFile:
        return left.why.find("folder") != std::string::npos ? "Settings file is a folder, the defaults used"
                                                            : "Settings file not a plain file, the defaults used";
    case Kind::Unreadable: break;
    }
    return "Settings file unreadable, the defaults used";
}

// Told at once on stderr (the log may be off, or not open yet), in the log
// once it is open.
void tellNow(const std::string& text)
{
    std::fprintf(stderr, "vrax2: %s\n", text.c_str());
    std::fflush(stderr);
    g_config.untoldInLog.push_back(text);
}

void tellUnsaved(ConfigUnsaved unsaved)
{
    tellNow(unsaved.atStart ? "Settings file '" + unsaved.file + "' cannot be written: " + unsaved.why +
                                  ": changes to the settings stay for this run only"
                            : "A change of the settings could not be saved in '" + unsaved.file + "': " + unsaved.why +
                                  ": the changes stay for this run only");
    g_config.unsaved.push_back(std::move(unsaved));
}

// The settings service cannot report by itself; what it met goes to the log.
void reportStoreProblem()
{
    for (platform::SettingsUnsaved& failed : platform::settings_TakeUnsaved())
        tellUnsaved({std::move(failed.file), std::move(failed.why), false});
    // A damaged file is told at once on stderr, the log being off or not
    // open yet (the first look at the store comes before it opens), and in
    // the log once it is open; the player's notice is the program's.
    for (const platform::SettingsKeptAside& kept : platform::settings_TakeKeptAside()) {
        std::string text = keptAsideText(kept);
        std::fprintf(stderr, "vrax2: %s\n", text.c_str());
        g_config.untoldInLog.push_back(text);
        std::string at = kept.error.substr(0, kept.error.find(": "));
        g_config.keptAside.push_back({kept.empty ? "Settings file empty, the defaults used"
                                                 : "Settings damaged at " + at + ", every other setting read",
                                      kept.file, kept.copy});
    }
    for (const platform::SettingsLeftAlone& left : platform::settings_TakeLeftAlone()) {
        std::string text = leftAloneText(left);
        std::fprintf(stderr, "vrax2: %s\n", text.c_str());
        g_config.untoldInLog.push_back(text);
        g_config.keptAside.push_back({leftAloneReason(left), left.file, {}});
    }
    // What the store met before the log opened waits for it.
    if (log_GetOutput()) {
        for (const std::string& note : platform::settings_TakeNotes())
            LOG_INFO("Settings store: ", note.c_str());
        for (const std::string& text : g_config.untoldInLog)
            LOG_WARNING(text.c_str());
        g_config.untoldInLog.clear();
    }
    std::string problem = platform::settings_TakeProblem();
    if (!problem.empty()) {
        LOG_WARNING("Settings store: ", problem.c_str());
        g_config.lastProblem = std::move(problem);
    }
}

// Reads a string into the value buffer; a text longer than a read accepts is
// cut, with a report, rather than taken for missing.
const char* readStringValue(const char* name, const platform::SettingValue& value)
{
    if (value.text.size() >= CONFIG_MAX_VALUE_SIZE)
        LOG_WARNING("Registry value too long, cut: ", name);
    str_CopyCut(g_config.valueBuffer, CONFIG_MAX_VALUE_SIZE, value.text.data(), value.text.size());
    return g_config.valueBuffer;
}

// Makes sure the key that holds the default configuration's name is there.
bool createRootKey()
{
    bool ok = platform::settings_CreateKey(kRoot, CONFIG_ROOT_PATH);
    reportStoreProblem();
    if (!ok)
        LOG_ERROR("Couldn't create registry key '", CONFIG_ROOT_PATH, "'");
    return ok;
}

void saveDefaultName(const char* name)
{
    if (!platform::settings_SetString(kRoot, CONFIG_ROOT_PATH, "DefaultConfig", name))
        LOG_WARNING("Couldn't save default config value to registry");
    reportStoreProblem();
}

} // namespace

uint32_t config_IsOpen() { return g_config.open; }

std::vector<ConfigUnsaved> config_TakeUnsaved()
{
    reportStoreProblem();
    std::vector<ConfigUnsaved> taken;
    taken.swap(g_config.unsaved);
    return taken;
}

bool config_CheckWrites()
{
    std::string why;
    reportStoreProblem();
    if (platform::settings_CheckWrites(&why))
        return true;
    // The saves the start made before the look failed for the same cause:
    // the player is told once, of the folder (stderr told each already).
    const std::string file = platform::settings_FilePath();
    std::erase_if(g_config.unsaved, [&](const ConfigUnsaved& u) { return u.file == file && !u.atStart; });
    tellUnsaved({file, why, true});
    reportStoreProblem();
    return false;
}

void config_NoteRefused(std::string what, std::string kept)
{
    g_config.refused.push_back({std::move(what), std::move(kept), platform::settings_FilePath()});
}

std::vector<ConfigRefused> config_TakeRefused()
{
    std::vector<ConfigRefused> taken;
    taken.swap(g_config.refused);
    return taken;
}

std::vector<ConfigKeptAside> config_TakeKeptAside()
{
    reportStoreProblem();
    std::vector<ConfigKeptAside> taken;
    taken.swap(g_config.keptAside);
    return taken;
}

bool config_Open()
{
    if (g_config.open) {
        LOG_WARNING("Config already opened");
        return true;
    }
    // On failure the name buffer still holds "Default".
    config_GetDefaultName();
    std::string path = std::string(CONFIG_ROOT_PATH) + "\\" + CONFIG_CONFIGS_KEY + "\\" + g_config.configName;
    // A cut path would name another configuration: too long a name fails.
    bool fits = path.size() < sizeof g_config.keyPath;
    str_CopyCut(g_config.keyPath, sizeof g_config.keyPath, path.data(), path.size());
    g_config.lastProblem.clear();
    bool ok = fits && platform::settings_CreateKey(kRoot, g_config.keyPath);
    reportStoreProblem();
    if (!ok) {
        LOG_ERROR("Couldn't open registry key '", g_config.keyPath, "'");
        // The game cannot start without its settings; the log may be off
        // (its switch is a setting), so the player is told in the error box.
        if (!g_config.lastProblem.empty()) {
            std::string text = "Couldn't open the settings. " + g_config.lastProblem;
            LOG_ERROR(text.c_str());
            str_CopyCut(g_config.openFailure, sizeof g_config.openFailure, text.data(), text.size());
            windows_SetErrorMessage(g_config.openFailure);
        }
        return false;
    }
    g_config.open = true;
    return true;
}

uint32_t config_Close()
{
    if (!g_config.open) {
        LOG_WARNING("Config not opened");
        return 1;
    }
    g_config.open = false;
    return 1;
}

const char* config_GetDefaultName()
{
    std::strcpy(g_config.configName, CONFIG_DEFAULT_NAME);
    if (!createRootKey())
        return nullptr;
    platform::SettingValue value = platform::settings_Get(kRoot, CONFIG_ROOT_PATH, "DefaultConfig");
    reportStoreProblem();
    switch (value.type) {
    case SettingType::String:
        str_CopyCut(g_config.configName, sizeof g_config.configName, value.text.data(), value.text.size());
        break;
    case SettingType::Missing: saveDefaultName(CONFIG_DEFAULT_NAME); break;
    default: LOG_ERROR("Illegal default config type"); return nullptr;
    }
    return g_config.configName;
}

bool config_SetDefaultName(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    str_CopyCut(g_config.configName, sizeof g_config.configName, name);
    if (!createRootKey())
        return false;
    saveDefaultName(g_config.configName);
    return true;
}

const char* config_ListConfigs()
{
    std::string path = std::string(CONFIG_ROOT_PATH) + "\\" + CONFIG_CONFIGS_KEY;
    std::vector<std::string> names;
    platform::settings_ListSubKeys(kRoot, path, names);
    reportStoreProblem();
    size_t used = 0;
    for (const auto& name : names) {
        // Names that would not fit are left out; the list always ends in two zeros.
        if (name.empty() || used + name.size() + 1 > CONFIG_VALUE_BUFFER_SIZE - 1)
            continue;
        std::memcpy(g_config.valueBuffer + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    if (used == 0) {
        std::memcpy(g_config.valueBuffer, CONFIG_DEFAULT_NAME, sizeof CONFIG_DEFAULT_NAME);
        used = sizeof CONFIG_DEFAULT_NAME;
    }
    g_config.valueBuffer[used] = 0;
    return g_config.valueBuffer;
}

const char* config_GetString(const char* name, const char* defaultText)
{
    if (!g_config.open)
        return defaultText;
    if (!name) {
        LOG_NULL_ARG();
        return defaultText;
    }
    platform::SettingValue value = platform::settings_Get(kRoot, g_config.keyPath, name);
    reportStoreProblem();
    if (value.type == SettingType::String)
        return readStringValue(name, value);
    if (value.type != SettingType::Missing) {
        // Another type is left in place and the caller goes on with its default.
        LOG_ERROR("Illegal key type", name);
        return defaultText;
    }
    if (!defaultText)
        return nullptr;
    if (!platform::settings_SetString(kRoot, g_config.keyPath, name, defaultText))
        LOG_WARNING("Couldn't save default value to registry", name);
    reportStoreProblem();
    return defaultText;
}

uint32_t config_GetDword(const char* name, uint32_t defaultValue)
{
    if (!g_config.open)
        return defaultValue;
    if (!name) {
        LOG_NULL_ARG();
        return defaultValue;
    }
    platform::SettingValue value = platform::settings_Get(kRoot, g_config.keyPath, name);
    reportStoreProblem();
    if (value.type == SettingType::Dword)
        return value.dword;
    if (value.type != SettingType::Missing) {
        LOG_ERROR("Illegal key type", name);
        return defaultValue;
    }
    if (!platform::settings_SetDword(kRoot, g_config.keyPath, name, defaultValue))
        LOG_WARNING("Couldn't save default value to registry", name);
    reportStoreProblem();
    return defaultValue;
}

int32_t config_GetChoice(const char* name, const char* choices, int32_t defaultIndex)
{
    if (!choices || !choices[0] || !g_config.open)
        return defaultIndex;
    // A missing choice is not written here: it appears when its owner sets it.
    const char* stored = config_GetString(name, nullptr);
    if (!stored)
        return defaultIndex;
    int32_t index = 0;
    for (const char* entry = choices; *entry; entry += std::strlen(entry) + 1, ++index)
        if (str_EqualNoCase(entry, stored))
            return index;
    return defaultIndex;
}

namespace {

// The setters' common path: an open configuration, a name, a write.
template <typename Write>
bool storeValue(const char* name, bool haveData, Write write)
{
    if (!g_config.open) {
        LOG_ERROR("Config not opened");
        return false;
    }
    if (!name || !haveData) {
        LOG_NULL_ARG();
        return false;
    }
    bool ok = write();
    reportStoreProblem();
    if (!ok) {
        LOG_ERROR("Couldn't save value to registry", name);
        return false;
    }
    return true;
}

} // namespace

uint32_t config_SetString(const char* name, const char* text)
{
    return storeValue(name, text != nullptr,
                      [&] { return platform::settings_SetString(kRoot, g_config.keyPath, name, text); });
}

uint32_t config_SetDword(const char* name, uint32_t value)
{
    return storeValue(name, true, [&] { return platform::settings_SetDword(kRoot, g_config.keyPath, name, value); });
}

uint32_t config_SetChoice(const char* name, const char* choices, int32_t index)
{
    if (!choices)
        return 0;
    if (!g_config.open) {
        LOG_ERROR("Config not opened");
        return 0;
    }
    const char* text = main_ChoiceGet(choices, index);
    return config_SetString(name, text ? text : choices);
}

void config_BeginChanges() { platform::settings_BeginChanges(); }

uint32_t config_EndChanges()
{
    bool ok = platform::settings_EndChanges();
    reportStoreProblem();
    if (!ok)
        LOG_ERROR("Couldn't save values to registry");
    return ok;
}

const char* main_ChoiceGet(const char* choices, int32_t index)
{
    if (!choices || index < 0)
        return nullptr;
    for (const char* entry = choices; *entry; entry += std::strlen(entry) + 1, --index)
        if (index == 0)
            return entry;
    return nullptr;
}

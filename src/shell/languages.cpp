#include "shell/languages.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/strings.h"
#include "foundation/text_parser.h"
#include "platform/files.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/main_package.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

const char LANGUAGE_FOLDER[] = "Data\\Languages\\";
const char LANGUAGE_MASK[] = "*.ZQLanguage";
const char LANGUAGE_TEXTS_FILE[] = "Language.BIN";
const char LANGUAGE_INFO_FILE[] = "Language.TXT";
const char LANGUAGE_FONT_FOLDER[] = "Data\\Fonts\\";
const char LANGUAGE_README_DEFAULT[] = "readme.txt";

namespace {

enum : uint32_t { LANGUAGES_PACKAGE_CAPACITY = 4096 };

struct LanguagesState {
    LanguageRecord* table = nullptr;
    uint32_t count = 0;
    char* names = nullptr;  // choice list: names, then an empty name
    uint32_t namesSize = 0; // bytes in use, final zero included
    // The record that the lines of "Language.TXT" fill.
    LanguageRecord building;
};

LanguagesState g_languages;

void copyField(char* field, const char* value) { str_CopyN(field, value, int32_t(LANGUAGE_NAME_SIZE)); }

uint32_t txtLine(void*, uint32_t, int32_t argCount, char** args)
{
    main_LanguageTxtLine(argCount, args);
    return PARSE_CONTINUE;
}

// Appends the built record; false when out of memory.
bool appendRecord()
{
    auto* table = static_cast<LanguageRecord*>(mem_Alloc(nullptr, (g_languages.count + 1) * sizeof(LanguageRecord), 4));
    size_t nameLength = std::strlen(g_languages.building.name);
    uint32_t namesSize = (g_languages.namesSize ? g_languages.namesSize : 1) + uint32_t(nameLength) + 1;
    auto* names = static_cast<char*>(mem_Alloc(nullptr, namesSize, 1));
    if (!table || !names) {
        mem_Free(table);
        mem_Free(names);
        return false;
    }
    if (g_languages.count)
        std::memcpy(table, g_languages.table, g_languages.count * sizeof(LanguageRecord));
    table[g_languages.count] = g_languages.building;
    size_t used = g_languages.namesSize ? g_languages.namesSize - 1 : 0; // without the list's final zero
    if (used)
        std::memcpy(names, g_languages.names, used);
    std::memcpy(names + used, g_languages.building.name, nameLength + 1);
    names[used + nameLength + 1] = 0;
    mem_Free(g_languages.table);
    mem_Free(g_languages.names);
    g_languages.table = table;
    g_languages.names = names;
    g_languages.namesSize = namesSize;
    ++g_languages.count;
    main_Settings.languageNames = g_languages.names;
    return true;
}

// The checks a record must pass; reports why one is skipped.
bool acceptable(LanguageRecord& r)
{
    if (!r.name[0]) {
        LOG_WARNING("Language file without name skipped");
        return false;
    }
    static const char* const kNoFont[3] = {"Language file without font1 skipped", "Language file without font2 skipped",
                                           "Language file without font3 skipped"};
    for (int i = 0; i < 3; ++i)
        if (!r.font[i][0]) {
            LOG_WARNING(kNoFont[i]);
            return false;
        }
    if (!r.readme[0])
        copyField(r.readme, LANGUAGE_README_DEFAULT);
    return true;
}

// One package file; false only when out of memory.
bool scanPackage(const std::string& path)
{
    std::unique_ptr<UGP007_PakFileHandler> package(new (std::nothrow) UGP007_PakFileHandler());
    if (!package) {
        LOG_TRACE();
        return false;
    }
    if (package->Init(path.c_str(), 0, 1, LANGUAGES_PACKAGE_CAPACITY) != FILE_OK) {
        LOG_WARNING("Couldn't open language file ", path.c_str());
        return true;
    }
    // A package without texts is no language at all.
    if (package->Exists(LANGUAGE_TEXTS_FILE) != FILE_OK)
        return true;
    g_languages.building = LanguageRecord{};
    str_CopyN(g_languages.building.packagePath, path.c_str(), int32_t(LANGUAGE_PATH_SIZE));
    uint32_t size = 0;
    if (package->Exists(LANGUAGE_INFO_FILE) == FILE_OK) {
        void* data = package->LoadFile(LANGUAGE_INFO_FILE, &size);
        if (data) {
            language_ReadInfo(data, size, &g_languages.building);
            package->FreeBuffer(data);
        }
    }
    if (acceptable(g_languages.building)) {
        if (!appendRecord()) {
            LOG_TRACE();
            return false;
        }
        LOG_INFO("Added language '", g_languages.building.name, "'");
    }
    return true;
}

bool scanFolder(const std::string& folder)
{
    std::vector<files::ScanEntry> entries;
    if (files::scanFolder(folder.c_str(), LANGUAGE_MASK, &entries) != files::ERR_NONE)
        return true;
    for (const files::ScanEntry& e : entries)
        if (!e.directory && !scanPackage(folder + e.name))
            return false;
    return true;
}

} // namespace

const LanguageRecord* language_Table() { return g_languages.table; }
uint32_t language_Count() { return g_languages.count; }
const char* language_Names() { return g_languages.names; }

void language_Free()
{
    mem_Free(g_languages.table);
    mem_Free(g_languages.names);
    g_languages.table = nullptr;
    g_languages.names = nullptr;
    g_languages.namesSize = 0;
    g_languages.count = 0;
    main_Settings.languageNames = nullptr;
}

int32_t language_CarNameText(uint32_t car)
{
    if (car < LANGUAGE_CARS_BEFORE_TITLES)
        return int32_t(LANGUAGE_CAR_NAME_TEXT + car);
    if (car < LANGUAGE_NAMED_CARS)
        return int32_t(LANGUAGE_LATE_CAR_NAME_TEXT + car - LANGUAGE_CARS_BEFORE_TITLES);
    return -1;
}

bool language_IsBareFileName(const char* name)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strstr(name, ".."))
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 32 || *p == '\\' || *p == '/' || *p == ':')
            return false;
    return true;
}

void main_LanguageTxtLine(int32_t argCount, char** args)
{
    if (argCount != 2 || !args || !args[0] || !args[1])
        return;
    const char* key = args[0];
    const char* value = args[1];
    if (str_EqualNoCase(key, "Name")) {
        copyField(g_languages.building.name, value);
        return;
    }
    bool readme = str_EqualNoCase(key, "Readme");
    int font = -1;
    if (!readme && str_EqualNoCaseN(key, "Font", 4) && key[4] >= '1' && key[4] <= '6' && !key[5])
        font = key[4] - '1';
    if (!readme && font < 0)
        return;
    // The names are read from fixed folders; anything that could lead out of
    // them is not taken.
    if (!language_IsBareFileName(value)) {
        LOG_WARNING("Language file names a file outside its folder, ignored: ", value);
        return;
    }
    if (readme) {
        copyField(g_languages.building.readme, value);
    } else {
        std::string path = std::string(LANGUAGE_FONT_FOLDER) + value;
        copyField(g_languages.building.font[font], path.c_str());
    }
}

bool language_ReadInfo(const void* data, size_t size, LanguageRecord* record)
{
    if (!record || (!data && size)) {
        LOG_NULL_ARG();
        return false;
    }
    if (record != &g_languages.building)
        g_languages.building = *record;
    // The parser works in place, in a copy of its own.
    std::string text(static_cast<const char*>(data), size);
    parse_SplitLine(text.data(), int32_t(text.size()), txtLine, nullptr);
    *record = g_languages.building;
    return true;
}

bool main_LanguageScan()
{
    language_Free();
    if (!scanFolder(LANGUAGE_FOLDER))
        return false;
    if (main_DataRoot[0] && !scanFolder(std::string(main_DataRoot) + LANGUAGE_FOLDER))
        return false;
    return true;
}

bool main_LanguageSelect(int32_t index)
{
    if (index < 0 || uint32_t(index) >= g_languages.count) {
        LOG_ERROR("Invalid language ID");
        return false;
    }
    main_LanguageClose();
    auto* package = new (std::nothrow) UGP007_PakFileHandler();
    if (!package) {
        LOG_ERROR("Couldn't create new pakfile");
        return false;
    }
    if (package->Init(g_languages.table[index].packagePath, 0, 1, LANGUAGES_PACKAGE_CAPACITY) != FILE_OK) {
        delete package;
        LOG_TRACE();
        return false;
    }
    main_LanguagePakHandler = package;
    main_Settings.language = index;
    if (config_IsOpen())
        config_SetChoice("Language", g_languages.names, index);
    return true;
}

uint32_t main_LanguageClose()
{
    delete main_LanguagePakHandler;
    main_LanguagePakHandler = nullptr;
    return 1;
}

bool main_LanguageLoadTexts(void** texts, uint32_t* size)
{
    if (!texts || !size) {
        LOG_NULL_ARG();
        return false;
    }
    UGP007_FileHandler* package = main_LanguagePakHandler;
    if (!package)
        return false;
    uint32_t loadedSize = 0;
    void* loaded = package->LoadUnpack(LANGUAGE_TEXTS_FILE, &loadedSize, nullptr);
    if (!loaded)
        return false;
    void* block = mem_Alloc(nullptr, loadedSize ? loadedSize : 1, 2);
    if (!block) {
        package->FreeBuffer(loaded);
        LOG_TRACE();
        return false;
    }
    std::memcpy(block, loaded, loadedSize);
    package->FreeBuffer(loaded);
    *texts = block;
    *size = loadedSize;
    return true;
}

void main_LanguageFreeTexts(void** texts)
{
    if (texts && *texts) {
        mem_Free(*texts);
        *texts = nullptr;
    }
}

void main_Stub() { return; }

std::vector<uint8_t> language_EncodeTexts(const std::vector<std::u16string>& texts)
{
    std::vector<uint8_t> bytes;
    for (const std::u16string& t : texts) {
        for (char16_t c : t) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

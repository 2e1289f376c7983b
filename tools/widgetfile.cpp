// widgetfile: lists the widget class registry and re-saves widget files
// (data variable records, controls, groups) through the framework's own
// reader and writer.
//
//   widgetfile classes [KIND]
//       the registered classes of that kind (1, the default: all) in list
//       order: name, kind, base name ("-" for none), tab-separated
//   widgetfile resave IN OUT [--var NAME=NUMBER]...
//       registers each NAME as a float variable holding NUMBER, reads IN as
//       data records to its end and prints one line per record: class, name,
//       "bound" (replaced by the registered variable) or "own", its text
//       ("(null)" for none) and its number; a null record prints "null".
//       Then writes the records back to OUT, atomically.
//       An IN named NAME.control or NAME.group is read as the screens read
//       it, with the files it names from its own folder and every function
//       and font of the game's screens known; one line, the class (or
//       "LoGroup") and NAME, then it is written back to OUT. An IN that is a
//       folder: each of its control and group files so, into the folder OUT.
//
// Exit codes: 0 done, 1 a record refused or a file failed (nothing written),
// 2 usage.
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "foundation/streams.h"
#include "frontend/ingame_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "platform/files.h"
#include "widgets/class_registry.h"
#include "widgets/data_object.h"
#include "widgets/layout.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: widgetfile classes [KIND]\n"
                      "       widgetfile resave IN OUT [--var NAME=NUMBER]...\n";

int usage() { return help_Refuse(kUsage); }

int fail(const std::string& message)
{
    std::fprintf(stderr, "widgetfile: %s\n", message.c_str());
    return 1;
}

// The whole text as a number of that type, nothing else.
template <class T> bool parse(const char* text, T* value)
{
    const char* end = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, end, *value);
    return *text && r.ec == std::errc() && r.ptr == end;
}

int listClasses(int argc, char** argv)
{
    uint32_t kind = ME_KIND_ANY;
    if (argc > 3 || (argc == 3 && !parse(argv[2], &kind)))
        return usage();
    for (MeClass* c = MeClass::FirstOfKind(kind); c; c = MeClass::NextOfKind(c, kind)) {
        const char* base = c->GetBase() && c->GetBase()->GetName() ? c->GetBase()->GetName() : "-";
        fmt::print("{}\t{}\t{}\n", c->GetName() ? c->GetName() : "", c->GetKind(), base);
    }
    return 0;
}

struct Variable {
    std::string name;
    float value;
};

// A screen whose files are those of one folder, knowing the name of every
// function and font the game's screens offer (an action names its function,
// a text its font, and each must write the name again).
class FolderScreen : public MeSystem {
public:
    explicit FolderScreen(std::string folder) : MeSystem(640.0f, 480.0f), m_folder(std::move(folder))
    {
        for (const MainMenuFunctionEntry& entry : kMainMenuFunctions)
            Objects().AddFunction(ObjectRef(new MeFunction(entry.name)));
        for (const IngameFunctionEntry& entry : kIngameFunctions)
            Objects().AddFunction(ObjectRef(new MeFunction(entry.name)));
        Objects().AddFunction(ObjectRef(new MeFunction("Show")));
        for (const char* font : fe_FontNames)
            Objects().AddFont(font);
    }
    InStream* OpenRead(const char* name) override
    {
        std::vector<uint8_t> bytes;
        if (files::readFile((m_folder + name).c_str(), &bytes) != files::ERR_NONE)
            return nullptr;
        return new OwnedMemReader(std::move(bytes));
    }

private:
    std::string m_folder;
};

bool sameLetter(char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }

// The packages hold upper-case names: a file's kind is its extension in
// either case.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && std::equal(end.begin(), end.end(), text.end() - long(end.size()), sameLetter);
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

// The name a screen file stores for itself (a control's after its class
// name, a group's first), or empty when it does not read.
std::string storedName(const std::string& path, bool control)
{
    std::vector<uint8_t> bytes;
    if (files::readFile(path.c_str(), &bytes) != files::ERR_NONE)
        return std::string();
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    char className[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    if (control && (!me_ReadClassName(&in, className, &length) || length == 0))
        return std::string();
    MeSystem scratch(640.0f, 480.0f);
    DaObjectRef name;
    if (!DaObject::LoadByName(&in, &name, &scratch) || !name)
        return std::string();
    const char* text = name->GetText();
    std::string stored = text ? text : "";
    ObjectRef::ReleaseData(&name);
    return stored;
}

// A control or group file read whole and written back.
int resaveScreenFile(const std::string& inPath, const char* outPath, bool control)
{
    const size_t slash = inPath.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : inPath.substr(0, slash + 1);
    const std::string file = inPath.substr(folder.size());
    std::string name = file.substr(0, file.rfind('.'));
    // A file whose name differs from its control's or group's in case alone
    // is found either way: the stored name stays as it is.
    const std::string stored = storedName(inPath, control);
    if (stored != name && equalNoCase(name, stored))
        name = stored;
    FolderScreen* screen = new FolderScreen(folder);
    BufferWriter out;
    bool read = false, written = false;
    if (control) {
        LoControlRef loaded = screen->Objects().FindControl(name.c_str());
        read = bool(loaded);
        if (read) {
            const MeClass* c = loaded->GetClass();
            fmt::print("{}\t{}\n", c && c->GetName() ? c->GetName() : "", name);
            written = loaded->Save(&out);
        }
    } else {
        LoGroupRef loaded = screen->Objects().FindGroup(name.c_str());
        read = bool(loaded);
        if (read) {
            fmt::print("LoGroup\t{}\n", name);
            written = loaded->Save(&out);
        }
    }
    delete screen;
    if (!read)
        return fail(file + " refused (the log above says what and where)");
    if (!written)
        return fail(file + " cannot be written");
    if (files::writeFileAtomic(outPath, out.Bytes().data(), out.Bytes().size()) != files::ERR_NONE)
        return fail(std::string("cannot write ") + outPath);
    return 0;
}

// Every control and group file of the folder, each on its own screen; 1
// when one failed (each failure named), the others written all the same.
int resaveScreenFolder(const std::string& inFolder, const std::string& outFolder)
{
    if (!files::isDirectory(outFolder.c_str()) && files::createDirectory(outFolder.c_str()) != files::ERR_NONE)
        return fail("cannot make " + outFolder);
    int result = 0;
    for (const char* mask : {"*.control", "*.group"}) {
        std::vector<files::ScanEntry> entries;
        files::scanFolder(inFolder.c_str(), mask, &entries);
        for (const files::ScanEntry& entry : entries)
            if (!entry.directory &&
                resaveScreenFile(inFolder + "/" + entry.name, (outFolder + "/" + entry.name).c_str(),
                                 endsWith(entry.name, ".control")) != 0)
                result = 1;
    }
    return result;
}

int resave(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const char* inPath = argv[2];
    const char* outPath = argv[3];
    std::vector<Variable> variables;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--var") != 0 || i + 1 >= argc)
            return usage();
        const char* spec = argv[++i];
        const char* equals = std::strchr(spec, '=');
        float value = 0.0f;
        if (!equals || equals == spec || !parse(equals + 1, &value))
            return usage();
        variables.push_back({std::string(spec, equals), value});
    }

    if (files::isDirectory(inPath)) {
        if (!variables.empty())
            return usage();
        return resaveScreenFolder(inPath, outPath);
    }
    std::vector<uint8_t> bytes;
    if (files::readFile(inPath, &bytes) != files::ERR_NONE)
        return fail(std::string("cannot read ") + inPath);
    const bool control = endsWith(inPath, ".control");
    if (control || endsWith(inPath, ".group")) {
        if (!variables.empty())
            return usage();
        return resaveScreenFile(inPath, outPath, control);
    }
    // Outlives the records: declared before them.
    MeSystem system(640.0f, 480.0f);
    for (Variable& v : variables)
        system.Objects().AddVariableFloat(v.name.c_str(), &v.value);

    std::vector<DaObjectRef> records;
    auto release = [&records]() {
        for (DaObjectRef& r : records)
            ObjectRef::ReleaseData(&r);
        records.clear();
    };
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    while (in.Available() > 0) {
        const size_t offset = bytes.size() - in.Available();
        DaObjectRef record;
        if (!DaObject::LoadByName(&in, &record, &system)) {
            const std::string message = fmt::format("record {} at byte {} refused", records.size() + 1, offset);
            release();
            return fail(message);
        }
        if (!record) {
            fmt::print("null\n");
        } else {
            const MeClass* c = record->GetClass();
            const char* name = record->GetName();
            const bool bound = name && system.Objects().FindVariable(name).Get() == record.Get();
            const char* text = record->GetText();
            fmt::print("{}\t{}\t{}\t{}\t{:g}\n", c && c->GetName() ? c->GetName() : "", name ? name : "",
                       bound ? "bound" : "own", text ? text : "(null)", double(record->GetFloat()));
        }
        records.push_back(std::move(record));
    }

    BufferWriter out;
    for (size_t i = 0; i < records.size(); ++i)
        if (!DaObject::SaveByName(&out, &records[i])) {
            release();
            return fail(fmt::format("record {} cannot be written", i + 1));
        }
    release();
    if (files::writeFileAtomic(outPath, out.Bytes().data(), out.Bytes().size()) != files::ERR_NONE)
        return fail(std::string("cannot write ") + outPath);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    log_SetOutput(tool_LogToStderr);
    if (argc < 2)
        return usage();
    fe_RegisterClasses();
    int result = 2;
    if (std::strcmp(argv[1], "classes") == 0)
        result = listClasses(argc, argv);
    else if (std::strcmp(argv[1], "resave") == 0)
        result = resave(argc, argv);
    else
        result = usage();
    MeClass::DestroyRegistry();
    return result;
}

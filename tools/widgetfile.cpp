// widgetfile: lists the widget class registry and re-saves files of data
// variable records through the framework's own reader and writer.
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
//
// Exit codes: 0 done, 1 a record refused or a file failed (nothing written),
// 2 usage.
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/streams.h"
#include "frontend/registration.h"
#include "platform/files.h"
#include "widgets/class_registry.h"
#include "widgets/data_object.h"
#include "widgets/system.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: widgetfile classes [KIND]\n"
                         "       widgetfile resave IN OUT [--var NAME=NUMBER]...\n");
    return 2;
}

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

    std::vector<uint8_t> bytes;
    if (files::readFile(inPath, &bytes) != files::ERR_NONE)
        return fail(std::string("cannot read ") + inPath);
    // Outlives the records: declared before them.
    MeSystem system(640.0f, 480.0f);
    for (Variable& v : variables)
        system.AddVariableFloat(v.name.c_str(), &v.value);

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
            release();
            return fail(fmt::format("record {} at byte {} refused", records.size() + 1, offset));
        }
        if (!record) {
            fmt::print("null\n");
        } else {
            const MeClass* c = record->GetClass();
            const char* name = record->GetName();
            const bool bound = name && system.FindVariable(name).Get() == record.Get();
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

// pdi: builds and inspects PDI packages and packed single files.
//
//   pdi create PKG [CAPACITY]        new empty package (capacity 4096 nodes)
//   pdi ls PKG [MASK]                every member, with sizes, flags and time
//   pdi add PKG MEMBER FILE [--pack] [--encrypt]
//   pdi cat PKG MEMBER               the member, unpacked, to stdout
//   pdi rm PKG MEMBER
//   pdi mv PKG FROM TO
//   pdi reorg PKG [SPARE]            rewrite with a fitting node capacity
//   pdi pack IN OUT [--encrypt]      a packed "CDI1" file
//   pdi unpack IN OUT
//
// MEMBER is written the game's way: DATA\CAR\CARS.BIN.
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/package_handler.h"
#include "foundation/packed_file.h"
#include "foundation/program_help.h"
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: pdi create PKG [CAPACITY]\n"
                      "       pdi ls PKG [MASK]\n"
                      "       pdi add PKG MEMBER FILE [--pack] [--encrypt]\n"
                      "       pdi cat PKG MEMBER\n"
                      "       pdi rm PKG MEMBER\n"
                      "       pdi mv PKG FROM TO\n"
                      "       pdi reorg PKG [SPARE]\n"
                      "       pdi pack IN OUT [--encrypt]\n"
                      "       pdi unpack IN OUT\n";

int usage() { return help_Refuse(kUsage); }

// Returns 1 so that callers can write `return fail(...)`, which makes the message and the exit
// status one step. The helpers that return int pass the same 1 up through main's `if (int e =
// ...)`, and their 0 means go on.
int fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "pdi: %s%s\n", what, detail.c_str());
    return 1;
}

// Accepts a whole decimal number from 0 to max and leaves *value alone otherwise, so a caller's
// default survives. With max 4096, "512" gives 512, while "", "12x", "-1" and "5000" are refused.
bool number(const char* text, long max, long* value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // strtol stops at the first character it can't use, so *end is non-zero for trailing text such
    // as the "x" of "12x". An empty string ends at once with value 0 and needs its own test.
    if (!*text || *end || v < 0 || v > max)
        return false;
    *value = v;
    return true;
}

// Save-mode bits from the trailing options; false on an unknown option.
bool options(int argc, char** argv, int from, uint32_t* mode, bool allowPack)
{
    // Bits are only ORed in, so the caller must set *mode first. Repeating an option changes
    // nothing.
    for (int i = from; i < argc; ++i) {
        if (allowPack && std::strcmp(argv[i], "--pack") == 0)
            *mode |= 0x01;
        else if (std::strcmp(argv[i], "--encrypt") == 0)
            *mode |= SAVE_MODE_ENCRYPT;
        else
            return false;
    }
    return true;
}

// Returns 0 with pak ready for use, or 1 with the reason already printed. Existence is tested
// first so that a mistyped name gets a different message from a package that Init refuses.
int openPackage(UGP007_PakFileHandler& pak, const char* name, bool readOnly)
{
    if (!files::exists(name))
        return fail("no such package: ", name);
    if (pak.Init(name, 0, readOnly ? 1 : 0, 4096) != FILE_OK)
        return fail("cannot open package: ", name);
    return 0;
}

// Prints the files of one folder, then recurses into its subfolders. The root is the empty string
// at depth 0, and deeper folders are passed with a trailing backslash. The depth limit ends the
// recursion whatever the package's folder nodes say.
void listFolder(UGP007_PakFileHandler& pak, const std::string& folder, const char* mask, int depth)
{
    if (depth > int(PDI_MAX_FOLDERS))
        return;
    FILE_DIR_ENTRY entry;
    std::vector<std::string> subfolders;
    // A first argument of 1 starts a listing and 0 continues it. The listing asks for "*.*" rather
    // than the user's mask, because folders must be seen even when their names don't match: with
    // "*.BIN", DATA is still entered.
    for (uint32_t r = pak.ListDir(1, folder.c_str(), "*.*", &entry); r == FILE_OK;
         r = pak.ListDir(0, folder.c_str(), "*.*", &entry)) {
        if (entry.kind == FILE_KIND_FOLDER) {
            // Subfolders are only remembered here. Recursing now would start another listing on
            // the same handler in the middle of this one.
            subfolders.push_back(std::string(entry.fullPath) + "\\");
            continue;
        }
        if (!files::matchMask(mask, entry.name))
            continue;
        char when[32] = "-";
        std::time_t t = std::time_t(entry.time);
        // Shown in UTC, so the listing doesn't depend on the machine's time zone. The "-" stays
        // when the time can't be converted.
        if (std::tm* tm = std::gmtime(&t))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", tm);
        std::string flags;
        if (entry.kind & PACKED_FLAGS_PACKED_ANY)
            flags += "packed ";
        if (entry.kind & PACKED_FLAG_ENCRYPTED)
            flags += "encrypted ";
        // A second size of zero falls back to the first, so both columns then show the same
        // number.
        std::printf("%10u %10u  %s  %-18s%s\n", entry.size, entry.secondSize ? entry.secondSize : entry.size, when,
                    flags.c_str(), entry.fullPath);
    }
    for (const auto& sub : subfolders)
        listFolder(pak, sub, mask, depth + 1);
}

int readWhole(const char* name, std::vector<uint8_t>* bytes)
{
    if (files::readFile(name, bytes) != files::ERR_NONE)
        return fail("cannot read file: ", name);
    // The save calls take a 32-bit size. This limit keeps the later casts to uint32_t from cutting
    // the length short.
    if (bytes->size() > 0xFFFFFFF0u)
        return fail("file too large: ", name);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    // Log lines go to stderr because stdout carries data: `cat` writes the member's raw bytes
    // there.
    log_SetOutput(tool_LogToStderr);
    // Each command needs at least one argument after its name, so argv[2] can be read from here
    // on. For pack and unpack it is the input file, not a package.
    if (argc < 3)
        return usage();
    std::string command = argv[1];
    const char* package = argv[2];

    if (command == "create") {
        long capacity = 4096;
        if (argc > 4 || (argc == 4 && !number(argv[3], PDI_MAX_CAPACITY, &capacity)))
            return usage();
        if (files::exists(package))
            return fail("already exists: ", package);
        UGP007_PakFileHandler pak;
        if (pak.Init(package, 1, 0, uint32_t(capacity)) != FILE_OK)
            return fail("cannot create package: ", package);
        return 0;
    }
    if (command == "ls") {
        if (argc > 4)
            return usage();
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, true))
            return e;
        listFolder(pak, "", argc == 4 ? argv[3] : "*", 0);
        return 0;
    }
    if (command == "add") {
        uint32_t mode = 0;
        if (argc < 5 || !options(argc, argv, 5, &mode, true))
            return usage();
        std::vector<uint8_t> bytes;
        // The source is read before the package is opened for writing, so an unreadable file ends
        // the command with the package untouched.
        if (int e = readWhole(argv[4], &bytes))
            return e;
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, false))
            return e;
        int64_t seconds = 0;
        files::fileTime(argv[4], &seconds);
        // Without SAVE_MODE_OVERWRITE in the mode, a name already taken comes back as
        // FILE_ERR_EXISTS and gets its own message. Replacing a member takes an rm first.
        uint32_t r = pak.SavePacked(argv[3], bytes.data(), uint32_t(bytes.size()), mode, uint32_t(seconds));
        if (r == FILE_ERR_EXISTS)
            return fail("member exists: ", argv[3]);
        if (r != FILE_OK)
            return fail("cannot add member: ", argv[3]);
        return 0;
    }
    if (command == "cat") {
        if (argc != 4)
            return usage();
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, true))
            return e;
        // Called without a buffer, purely to tell a missing member from one that is there but
        // fails to load.
        if (pak.GetFileSize(argv[3], nullptr, 0) != FILE_OK)
            return fail("no such member: ", argv[3]);
        uint32_t size = 0;
        void* data = pak.LoadFile(argv[3], &size);
        if (!data)
            return fail("cannot load member: ", argv[3]);
        // The flush is part of the test because stdout is buffered: a full disk may show only when
        // the bytes are really written.
        bool ok = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
        pak.FreeBuffer(data);
        return ok ? 0 : fail("cannot write to stdout", "");
    }
    if (command == "rm") {
        if (argc != 4)
            return usage();
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, false))
            return e;
        if (pak.DeleteFile(argv[3]) != FILE_OK)
            return fail("cannot remove member: ", argv[3]);
        return 0;
    }
    if (command == "mv") {
        if (argc != 5)
            return usage();
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, false))
            return e;
        uint32_t r = pak.RenameFile(argv[3], argv[4]);
        // This error concerns the new name, so the message names argv[4]; the other failures name
        // the source member.
        if (r == FILE_ERR_NEW_NAME_EXISTS)
            return fail("target exists: ", argv[4]);
        if (r != FILE_OK)
            return fail("cannot move member: ", argv[3]);
        return 0;
    }
    if (command == "reorg") {
        long spare = 0;
        if (argc > 4 || (argc == 4 && !number(argv[3], PDI_MAX_CAPACITY, &spare)))
            return usage();
        UGP007_PakFileHandler pak;
        if (int e = openPackage(pak, package, false))
            return e;
        if (pak.Reorganize(int32_t(spare)) != FILE_OK)
            return fail("cannot reorganise: ", package);
        return 0;
    }
    if (command == "pack" || command == "unpack") {
        bool pack = command == "pack";
        uint32_t mode = pack ? 0x01 : 0;
        // `--pack` is refused here since the command already decides it. Unpack takes no options
        // at all: options() would accept `--encrypt`, so the argc test rejects it.
        if (argc < 4 || !options(argc, argv, 4, &mode, false) || (!pack && argc != 4))
            return usage();
        UGP007_FileHandler handler;
        std::vector<uint8_t> bytes;
        void* loaded = nullptr;
        uint32_t size = 0;
        // Points into `bytes` when packing and at the handler's buffer when unpacking, so
        // whichever it is must live until SavePacked returns.
        const void* data;
        if (pack) {
            if (int e = readWhole(argv[2], &bytes))
                return e;
            data = bytes.data();
            size = uint32_t(bytes.size());
        } else {
            if (!files::exists(argv[2]))
                return fail("cannot read file: ", argv[2]);
            loaded = handler.LoadFile(argv[2], &size);
            if (!loaded)
                return fail("cannot unpack file: ", argv[2]);
            data = loaded;
        }
        // Unlike `add`, this replaces an existing OUT. For unpack the mode holds no pack or
        // encrypt bit, so the bytes are written plain.
        uint32_t r = handler.SavePacked(argv[3], data, size, mode | SAVE_MODE_OVERWRITE, 0);
        // Released before the result is checked, so the failure path frees it too. It is null when
        // packing, where the vector owns the bytes.
        if (loaded)
            handler.FreeBuffer(loaded);
        if (r != FILE_OK)
            return fail("cannot write file: ", argv[3]);
        return 0;
    }
    return usage();
}

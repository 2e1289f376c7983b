// The files service: every file-system access of the game goes through here.
// Game code names files the Windows way ("Data\Car\Cars.Bin", any case); the
// service turns the separators round, finds each path element by its exact
// name first and otherwise ignoring ASCII case, and reports failures as the
// Win32 error numbers the game's file code was written against.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace files {

// Win32 error numbers, as the callers print and compare them.
enum : uint32_t {
    ERR_NONE = 0,
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_TOO_MANY_OPEN_FILES = 4,
    ERR_ACCESS_DENIED = 5,
    ERR_INVALID_HANDLE = 6,
    ERR_NOT_ENOUGH_MEMORY = 8,
    ERR_NO_MORE_FILES = 18,
    ERR_WRITE_PROTECT = 19,
    ERR_SEEK = 25,
    ERR_WRITE_FAULT = 29,
    ERR_READ_FAULT = 30,
    ERR_GEN_FAILURE = 31,
    ERR_SHARING_VIOLATION = 32,
    ERR_HANDLE_EOF = 38,
    ERR_FILE_EXISTS = 80,
    ERR_INVALID_PARAMETER = 87,
    ERR_DISK_FULL = 112,
    ERR_NEGATIVE_SEEK = 131,
    ERR_DIR_NOT_EMPTY = 145,
    ERR_ALREADY_EXISTS = 183,
    ERR_FILENAME_TOO_LONG = 206,
    ERR_DIRECTORY = 267,
};

// The Win32 number for a POSIX errno value.
uint32_t errorFromErrno(int error);
// The error of the last failed call of this service on this thread.
uint32_t lastError();

// The host path for a game path: '\' becomes '/', and each element that
// exists under another case is replaced by the name found on disk (an exact
// match wins; among several case-insensitive matches the smallest name in byte
// order). Elements from the first missing one on are kept as given, so the
// result also names files about to be created.
std::string resolve(const char* gamePath);

// Case-insensitive wildcard match of a Win32 mask: '*' any run, '?' one
// character; a mask ending in ".*" also matches names without a dot ("*.*"
// matches everything).
bool matchMask(const char* mask, const char* name);

// The resolved path made absolute against the current folder, with "." and
// ".." taken out in the text (the file need not exist). A name that ends in a
// separator keeps it.
std::string absolutePath(const char* gamePath);
// The current folder, absolute.
std::string currentFolder();

// ---- whole-file facts ----------------------------------------------------
bool exists(const char* path);
bool isDirectory(const char* path);
// Whether this process may read, or write, the file as it is now.
bool isReadable(const char* path);
bool isWritable(const char* path);
// 0 and the size, or an error number.
uint32_t fileSize(const char* path, uint64_t* size);
// 0 and the last write time in seconds since 1970-01-01 (UTC), or an error.
uint32_t fileTime(const char* path, int64_t* seconds);
uint32_t setFileTime(const char* path, int64_t seconds);
// Read-only: no one may write the file (Win32's read-only attribute).
uint32_t isReadOnly(const char* path, bool* readOnly);
uint32_t setReadOnly(const char* path, bool readOnly);
// Renews the last write time without changing a byte; the file must be
// writable, as for any update.
uint32_t touch(const char* path);

uint32_t removeFile(const char* path);
// Moves a file; fails with ERR_ALREADY_EXISTS when the target exists.
uint32_t moveFile(const char* from, const char* to);
// Copies a file; the destination appears complete or not at all.
uint32_t copyFile(const char* from, const char* to, bool failIfExists);
uint32_t createDirectory(const char* path);
uint32_t removeDirectory(const char* path);
// Relative game paths are taken from here on against this folder.
uint32_t setCurrentFolder(const char* path);

// ---- open files ------------------------------------------------------------
enum class Access { Read, ReadWrite };
enum class Disposition {
    OpenExisting, // fail when missing
    OpenAlways,   // create when missing
    CreateNew,    // fail when it exists
};
enum class Origin { Begin, Current, End };

// An open file handle, -1 when none.
using Handle = int;
constexpr Handle INVALID_HANDLE = -1;

// Opens a file; *existed (may be null) tells whether it was already there.
// Only a regular file opens (ERR_ACCESS_DENIED for a folder, a pipe or a
// device): game files hold data, and a pipe would wait for ever.
uint32_t open(const char* path, Access access, Disposition disposition, Handle* handle, bool* existed);
void close(Handle handle);
// Reads up to count bytes; *done gets the number read (0 at the end).
uint32_t read(Handle handle, void* buffer, size_t count, size_t* done);
uint32_t write(Handle handle, const void* buffer, size_t count);
uint32_t seek(Handle handle, int64_t offset, Origin origin, uint64_t* position);
uint32_t size(Handle handle, uint64_t* size);
uint32_t truncate(Handle handle, uint64_t size);
// Waits until the file's data are on the disk.
uint32_t flush(Handle handle);

// A C stdio stream on a game path ("rb", "rt", "wb" ...); null on failure.
// Reading ("r", "r+") takes only a regular file, as open() does.
std::FILE* openStream(const char* path, const char* mode);

// Whole-file reading and atomic whole-file replacement.
uint32_t readFile(const char* path, std::vector<uint8_t>* bytes);
uint32_t writeFileAtomic(const char* path, const void* data, size_t count);
// Writes a file that must not exist yet: the name is taken by exclusive
// creation, so of two writers racing for one name exactly one wins and the
// other gets ERR_FILE_EXISTS; an existing file is never touched. The file
// appears whole or not at all: it is written under a temporary name first.
uint32_t writeFileNew(const char* path, const void* data, size_t count);

// Writes a replacement for a file: a temporary file in the target's own
// folder, made complete and flushed, then renamed over the target. Nothing of
// the target changes until commit(); an uncommitted writer removes its file.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    uint32_t begin(const char* targetPath);
    Handle handle() const { return m_handle; }
    uint32_t write(const void* data, size_t count);
    // Flushes, renames over the target and flushes the folder.
    uint32_t commit();
    // Flushes and gives the file the target's name only when no file has it
    // (ERR_FILE_EXISTS otherwise); the temporary file goes either way.
    uint32_t commitNew();
    void abort();

private:
    Handle m_handle = INVALID_HANDLE;
    std::string m_target;
    std::string m_temp;
};

// ---- temporaries of replacing writes ------------------------------------
// A replacing write (AtomicWriter, the settings store) puts its data under a
// temporary name in the target's folder first: the marker and six random
// characters. Its writer holds the file locked until the temporary name is
// gone, so a sweep removes only what a killed writer left, never a user's own
// file nor a living writer's. Host paths, not game paths.
extern const char kTemporaryMarker[]; // ".vrax2-temp-"
// A new temporary in the folder, open and locked: the descriptor and its
// path, or -1 (errno says why).
int createTemporary(const std::string& hostFolder, std::string* path);
// Removes the temporaries in the folder that no living writer holds; gives
// the paths removed, for the caller to report.
std::vector<std::string> sweepTemporaries(const std::string& hostFolder);

// ---- folder scans ----------------------------------------------------------
struct ScanEntry {
    std::string name;
    bool directory = false;
    bool readOnly = false;
    uint64_t size = 0;
    int64_t time = 0; // seconds since 1970-01-01
};

// All entries of a folder matching a mask, "." and ".." included when the
// mask matches them (as Win32 does), in case-insensitive name order. The
// folder is a game path. ERR_PATH_NOT_FOUND when it is missing, and
// ERR_FILE_NOT_FOUND when nothing matches.
uint32_t scanFolder(const char* folder, const char* mask, std::vector<ScanEntry>* entries);

} // namespace files

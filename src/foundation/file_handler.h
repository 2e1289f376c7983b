// The game's file-access object: loads whole files (unpacking and decrypting
// packed files), saves whole buffers (optionally packed and encrypted), copies,
// deletes, renames and scans. The package handler derives from it and answers
// the same operations from a package, so loaders hold either kind through this
// class. Operations return 0 or an error code (FILE_ERR_*); loads a buffer or
// null. Names are game paths; the files service resolves them.
#pragma once
#include "foundation/lzss.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

enum : uint32_t {
    FILE_OK = 0,
    FILE_ERR_NOT_FOUND = 1,
    FILE_ERR_FAILED = 2,
    FILE_ERR_NO_SIZE = 3,
    FILE_ERR_OPEN_READ = 4,
    FILE_ERR_READ = 5,
    FILE_ERR_SHORT_READ = 6,
    FILE_ERR_NULL = 7,
    FILE_ERR_EXISTS = 8,
    FILE_ERR_OPEN_WRITE = 9,
    FILE_ERR_WRITE = 10,
    FILE_ERR_DELETE = 11,
    FILE_ERR_COPY = 12,
    FILE_ERR_END_OF_DATA = 13,
    FILE_ERR_PACKAGE_NOT_OPEN = 14,
    FILE_ERR_NODE_REMOVE = 15,
    FILE_ERR_NO_FOLDER = 17,
    FILE_ERR_NO_MORE = 18,
    FILE_ERR_SPLIT = 19,
    FILE_ERR_READ_ONLY = 21,
    FILE_ERR_POSITION = 22,
    FILE_ERR_NEW_NAME_EXISTS = 24,
    FILE_ERR_AT_END = 28,
};

enum : uint16_t {
    FILE_KIND_FOLDER = 4,
    FILE_KIND_FILE = 8,
};

enum : uint32_t {
    FILE_PATH_SIZE = 260,
    FILE_ENTRY_TEXT_SIZE = 261,
    FILE_CHUNK_SIZE = 32768,
};

struct FILE_DIR_ENTRY {
    uint32_t size = 0;       // file size (low 32 bits); stored size of a package member
    uint32_t secondSize = 0; // the size again; a packed member's unpacked size
    uint16_t kind = 0;       // FILE_KIND_*; a member's whole kind word
    uint32_t time = 0;       // last write, seconds since 1970-01-01
    char fullPath[FILE_ENTRY_TEXT_SIZE] = {};
    char folder[FILE_ENTRY_TEXT_SIZE] = {};
    char name[FILE_ENTRY_TEXT_SIZE] = {};
    int32_t searchHandle = -1; // running folder scan, -1 when none
    uint16_t* list = nullptr;  // package listing: collected nodes
    uint16_t nextIndex = 0;
    uint16_t count = 0;
};

struct RAW_FILE {
    files::Handle handle = files::INVALID_HANDLE;
    std::FILE* stream = nullptr;
    uint32_t endPosition = 0; // where the data end; used by AtEnd
};

enum : uint32_t {
    RAW_MODE_HANDLE = 1, // a handle rather than a stream
    RAW_MODE_BINARY = 2, // stream "rb" rather than "rt"
};

class UGP007_FileHandler {
public:
    UGP007_FileHandler();
    virtual ~UGP007_FileHandler();
    UGP007_FileHandler(const UGP007_FileHandler&) = delete;
    UGP007_FileHandler& operator=(const UGP007_FileHandler&) = delete;

    // The 19 operations, in the order of their slots.
    virtual uint32_t Reorganize(int32_t spareNodes);
    virtual uint32_t GetHandlerType();
    virtual uint32_t InitWithAlternate(const char* name, const char* alternateName, uint32_t create, uint32_t readOnly,
                                       uint32_t capacity);
    virtual uint32_t Init(const char* name, uint32_t create, uint32_t readOnly, uint32_t capacity);
    virtual uint32_t GetFileSize(const char* name, uint32_t* size, uint32_t flag);
    virtual uint32_t GetFileTime(const char* name, uint32_t* time);
    virtual uint32_t LoadRaw(const char* name, void* buffer, uint32_t size);
    virtual void* LoadUnpack(const char* name, uint32_t* size, void* memoryOwner);
    virtual void* LoadFile(const char* name, uint32_t* size);
    virtual uint32_t FreeBuffer(void* buffer);
    virtual uint32_t SavePacked(const char* name, const void* buffer, uint32_t size, uint32_t mode, uint32_t time);
    virtual uint32_t SaveFile(const char* name, const void* buffer, uint32_t size, uint32_t time);
    virtual uint32_t CopyFile(const char* source, const char* destination, uint32_t overwrite);
    virtual uint32_t DeleteFile(const char* name);
    virtual uint32_t DirScanAll(uint32_t first, const char* folder, FILE_DIR_ENTRY* entry);
    virtual uint32_t DirScan(uint32_t first, const char* folder, const char* mask, FILE_DIR_ENTRY* entry);
    virtual uint32_t OpenRaw(const char* name, RAW_FILE* raw, uint32_t mode);
    virtual uint32_t RenameFile(const char* oldName, const char* newName);
    virtual uint32_t AtEnd(RAW_FILE* raw);

    // Helpers of the handlers and their callers.
    bool OpenFile(const char* name, bool create, bool readOnly);
    void CloseFile();
    bool Seek(int64_t offset, files::Origin origin);
    bool Read(void* buffer, uint32_t* count);
    bool Write(const void* buffer, uint32_t* count);
    uint32_t ReadChunk(const char* name, uint32_t* count, void* buffer, uint32_t first);
    uint32_t WriteTo(const char* name, const void* buffer, uint32_t count, uint32_t open);
    // Closes what OpenRaw opened.
    static void CloseRaw(RAW_FILE* raw);

    static bool UpperCase(char* name);
    static uint8_t UpperCaseByte(uint8_t c);
    static bool SplitPath(const char* path, char* folder, char* baseName, char* extension, uint32_t capacity);

    bool LzssPack(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* capacity);
    bool LzssUnpack(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t expectedLength);

    bool IsInitialised() const { return m_initialised; }
    bool Existed() const { return m_existed; }
    uint16_t DefaultMode() const { return m_defaultMode; }
    void SetDefaultMode(uint16_t mode) { m_defaultMode = mode; }
    // How a packed file whose body does not unpack is reported: an error
    // (null), or LOG_KIND_WARNING where the caller handles a damaged file
    // itself (skips it, keeps it aside) and says so.
    void SetDamageKind(const char* kind) { m_damageKind = kind; }
    void* MemoryOwner() const { return m_memoryOwner; }
    const char* Name() const { return m_name; }

protected:
    // Reports an uninitialised handler; true when it may go on.
    bool CheckInitialised() const;
    // FILE_OK when initialised and given its arguments; otherwise the error, reported.
    uint32_t CheckReady(bool argumentsGiven) const;
    // The bytes a save writes: the caller's own, or their packed (and
    // encrypted) copy in a work buffer that is freed with the holder.
    struct SaveBytes {
        const uint8_t* data = nullptr;
        uint32_t length = 0;    // bytes
        uint16_t kindFlags = 0; // the member kind bits the packing sets
        uint8_t* work = nullptr;
        SaveBytes() = default;
        SaveBytes(const SaveBytes&) = delete;
        SaveBytes& operator=(const SaveBytes&) = delete;
        ~SaveBytes();
    };
    // Fills out with the bytes to write in this mode; false (reported) when
    // the work buffer cannot be had.
    bool PrepareSave(const void* buffer, uint32_t size, uint32_t mode, SaveBytes* out);
    // Builds header and body of packed data into a new work buffer under the
    // memory owner; *length 0 means store the caller's data plain. Null when the
    // buffer cannot be had.
    uint8_t* BuildPacked(const void* buffer, uint32_t size, uint32_t mode, uint32_t* length, uint16_t* flags);
    // Restores loaded data in place of `loaded` when they carry a header.
    void* RestoreLoaded(const char* name, uint8_t* loaded, uint32_t* size, void* memoryOwner);
    // Reads up to `want` bytes of an open file into buffer and closes the
    // handle: FILE_OK when `size` bytes came. A failed read reports
    // readError with the name (null: a trace of the caller) and gives
    // FILE_ERR_READ; fewer bytes report shortRead and give FILE_ERR_SHORT_READ.
    static uint32_t ReadAndClose(files::Handle* handle, const char* name, void* buffer, size_t want, uint32_t size,
                                 const char* readError, const char* shortRead);

    bool m_existed = false;
    bool m_initialised = false;
    files::Handle m_handle = files::INVALID_HANDLE;
    uint32_t m_remaining = 0;
    LzssState m_lzss{};
    UGP007_FileHandler* m_alternate = nullptr;
    uint16_t m_defaultMode = 0;
    char m_errorText[20] = {};
    char m_name[FILE_PATH_SIZE] = {};
    void* m_memoryOwner = nullptr;
    const char* m_damageKind = nullptr;

private:
    struct Scan {
        std::vector<files::ScanEntry> entries;
        size_t next = 0;
    };
    // Running folder scans by handle; a scan lives from its first step to its end.
    std::vector<std::unique_ptr<Scan>> m_scans;
    // Allocates the packer's window and trees under the memory owner on the
    // first pack; false (reported) when they cannot be had.
    bool EnsurePacker();
    // Reads size bytes from the open file and closes it.
    uint32_t ReadOpenFile(const char* name, void* buffer, uint32_t size);
    void FillEntry(const char* folder, const files::ScanEntry& found, FILE_DIR_ENTRY* entry);
    const char* ErrorText(uint32_t error);
};

// PDI packages: one file holding a tree of folders and member files, and the
// handler that serves the file handler's operations from one. Member paths are
// written the game's way ("DATA\CAR\CARS.BIN"); they are upper-cased before
// use, so lookups ignore the case of a-z and of three Latin-1 letters.
//
// On disk: a header block of H = 30 + N/8 + 68 * N bytes (N nodes), then the
// data area, members back to back. Each folder's members form a binary search
// tree by name; the top level's root is in the header.
#pragma once
#include "foundation/file_handler.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    PDI_HEADER_SIZE = 30,
    PDI_ENTRY_SIZE = 68,
    PDI_NAME_SIZE = 44, // 43 characters and the terminator
    PDI_MAX_NAME = 43,
    PDI_MAX_FOLDERS = 32,
    PDI_MAX_CAPACITY = 65504, // node numbers are 16-bit and 0xFFFF means none
    PDI_MAGIC = 0x31494450,   // "PDI1" read as a little-endian word
};

constexpr uint16_t PDI_NONE = 0xFFFF;

struct PDI_HEADER {
    uint32_t magic;
    uint32_t capacity;     // node count N, a multiple of 32
    uint32_t used;         // used nodes
    uint32_t bitmapOffset; // 30
    uint32_t tableOffset;  // 30 + N/8
    uint32_t headerSize;   // H, also where the data area starts
    uint32_t dataSize;     // total stored size of all members
    uint16_t root;         // top-level tree, PDI_NONE when empty
};

struct PDI_ENTRY {
    uint16_t kind;     // FILE_KIND_FOLDER, or FILE_KIND_FILE | packed-file flags
    uint16_t parent;   // tree parent inside the folder's tree
    uint16_t greater;  // names sorting after this one
    uint16_t lesser;   // names sorting before this one
    uint16_t contents; // a folder's tree of members
    uint16_t owner;    // on a folder tree's root only: that folder
    uint32_t offset;   // file data, from the start of the data area
    uint32_t size;     // stored size (with any packed-file header)
    char name[PDI_NAME_SIZE];
    uint32_t time; // seconds since 1970-01-01
};

// What GetHeaderInfo copies out: the header fields from capacity to root.
struct PDI_HEADER_INFO {
    uint32_t capacity;
    uint32_t used;
    uint32_t bitmapOffset;
    uint32_t tableOffset;
    uint32_t headerSize;
    uint32_t dataSize;
    uint16_t root;
};

inline uint32_t pdi_HeaderBlockSize(uint32_t capacity)
{
    return PDI_HEADER_SIZE + capacity / 8 + PDI_ENTRY_SIZE * capacity;
}

class UGP007_PakFileHandler : public UGP007_FileHandler {
public:
    UGP007_PakFileHandler();
    ~UGP007_PakFileHandler() override;

    uint32_t Reorganize(int32_t spareNodes) override;
    uint32_t GetHandlerType() override;
    uint32_t InitWithAlternate(const char* name, const char* alternateName, uint32_t create, uint32_t readOnly,
                               uint32_t capacity) override;
    uint32_t Init(const char* name, uint32_t create, uint32_t readOnly, uint32_t capacity) override;
    uint32_t GetFileSize(const char* path, uint32_t* size, uint32_t unpacked) override;
    uint32_t GetFileTime(const char* path, uint32_t* time) override;
    uint32_t LoadRaw(const char* path, void* buffer, uint32_t size) override;
    void* LoadUnpack(const char* path, uint32_t* size, void* memoryOwner) override;
    void* LoadFile(const char* path, uint32_t* size) override;
    uint32_t SavePacked(const char* path, const void* buffer, uint32_t size, uint32_t mode, uint32_t time) override;
    uint32_t SaveFile(const char* path, const void* buffer, uint32_t size, uint32_t time) override;
    uint32_t DeleteFile(const char* path) override;
    uint32_t OpenRaw(const char* path, RAW_FILE* raw, uint32_t mode) override;
    uint32_t RenameFile(const char* oldPath, const char* newPath) override;
    // The three package-only operations.
    virtual uint32_t Exists(const char* path);
    virtual uint32_t ListDirAll(uint32_t first, const char* folder, FILE_DIR_ENTRY* entry);
    virtual uint32_t ListDir(uint32_t first, const char* folder, const char* mask, FILE_DIR_ENTRY* entry);

    // Loads a member and saves it as a plain file (packed or encrypted again
    // by mode). The plain name must stay inside the current folder.
    uint32_t ExtractMember(const char* path, const char* plainName, uint32_t mode);
    // Stores a plain file (loaded, so unpacked) as a member, with its time.
    uint32_t ImportFile(const char* plainName, const char* path, uint32_t mode);
    // Appends a plain file's bytes as they are, read in chunks.
    uint32_t StoreMemberFromFile(const char* path, const char* plainName, uint32_t time);
    static bool StripPrefix(const char* path, const char* prefix, char* out, uint32_t capacity);
    uint32_t GetHeaderInfo(PDI_HEADER_INFO* info) const;

    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    const char* PackageName() const { return m_packageName; }

    // ---- node operations on the header block in memory ----------------------
    bool WriteNewHeader(files::Handle handle, uint32_t capacity);
    bool ReadHeader();
    uint16_t AllocNode();
    void FreeNode(uint16_t node);
    bool IsNodeUsed(uint16_t node) const;
    bool SplitMemberPath(const char* path, uint32_t* folderCount, bool allowEmptyName = false);
    uint16_t FindInTree(const char* name, uint16_t start, bool intoFolder) const;
    bool FindPath(uint16_t* node) const;
    uint16_t InsertNode(const char* name, uint16_t start, uint16_t kind, bool intoFolder);
    bool RemoveNode(uint16_t* node);
    void CompactNodes();
    void ShiftOffsets(uint32_t offset, uint32_t size);
    const PDI_ENTRY* Node(uint16_t node) const { return IsNodeUsed(node) ? &m_nodes[node] : nullptr; }
    const PDI_HEADER* Header() const { return m_header; }

    // Checks a header block image and builds the in-memory block from it;
    // every link, name and data range is checked before use. Public for tests
    // and tools that look at package bytes directly.
    bool ParseHeaderBlock(const uint8_t* bytes, size_t size, uint64_t fileSize);
    std::vector<uint8_t> SerializeHeaderBlock() const;

private:
    struct Snapshot;
    bool AllocateBlock(uint32_t capacity);
    void FreeBlock();
    // Splits and upper-cases a member path into the handler's fields; reports
    // with `message` and the path on failure (null: no report).
    bool PreparePath(const char* path, const char* message, bool allowEmptyName = false);
    // Makes (or finds) the nodes of the split path; the member node or none.
    uint16_t CreatePathNodes();
    // Removes a member node and the folders it leaves empty.
    bool RemoveMember(uint16_t node);
    uint16_t RootOf(uint16_t node, bool* ok) const;
    bool StoreMember(const uint8_t* data, uint32_t size, uint16_t kindFlags, uint32_t time);
    // Writes the package anew beside itself and renames it over: the header
    // block in memory, the old data area without [cutOffset, cutOffset +
    // cutSize), then `append`.
    bool RewritePackage(const std::vector<uint8_t>& headerBlock, uint32_t oldHeaderSize, uint32_t oldDataSize,
                        uint32_t cutOffset, uint32_t cutSize, const uint8_t* append, uint32_t appendSize);
    bool WriteHeaderInPlace();
    uint32_t MemberUnpackedSize(const PDI_ENTRY& e);
    void ParseMask(const char* mask);
    bool MatchMask(const char* name) const;
    bool CheckOpen(const char* message) const;
    // The common first checks: open, arguments given, and for changes not
    // read-only. 0 or the error code, reported.
    uint32_t CheckCall(bool argumentsGiven, bool changes) const;

    bool m_open = false;
    bool m_readOnly = false;
    bool m_wildcardListing = false;
    UGP007_FileHandler* m_work = nullptr;
    void* m_headerBlock = nullptr;
    PDI_HEADER* m_header = nullptr;
    uint32_t* m_bitmap = nullptr;
    PDI_ENTRY* m_nodes = nullptr;
    char m_folders[PDI_MAX_FOLDERS][PDI_NAME_SIZE] = {};
    char m_memberName[PDI_NAME_SIZE] = {};
    char m_packageName[FILE_PATH_SIZE] = {};
    char m_maskName[128] = {};
    char m_maskExtension[128] = {};
    uint32_t m_folderCount = 0;
    UGP007_PakFileHandler* m_alternatePackage = nullptr;
};

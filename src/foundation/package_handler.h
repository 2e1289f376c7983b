// PDI packages: one file holding a tree of folders and member files, and the
// handler that serves the file handler's operations from one. Member paths are
// written the game's way ("DATA\CAR\CARS.BIN"); they are upper-cased before
// use, so lookups ignore the case of a-z and of three Latin-1 letters. The
// package's directory (foundation/pdi_directory.h) is the handler's own value.
#pragma once
#include "foundation/file_handler.h"
#include "foundation/pdi_directory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A member for SaveNewMembers: its game-form path and its bytes as stored.
struct PDI_NEW_MEMBER {
    const char* path;
    const uint8_t* data;
    uint32_t size;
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
    // Stores new members as they are (neither packed nor encrypted), all with
    // one time, in one pass: their data, then the header once, so a package of
    // many members costs one header write instead of one each. Until the
    // header is written the package reads as before; on any refusal (a member
    // that exists, a bad path, a full directory) nothing is stored.
    uint32_t SaveNewMembers(const PDI_NEW_MEMBER* members, size_t count, uint32_t time);

    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    const char* PackageName() const { return m_packageName; }

    // Splits a member path (taken as given, not upper-cased) into the
    // handler's split path, which stays until the next split; FindPath looks
    // that path up.
    bool SplitMemberPath(const char* path, uint32_t* folderCount, bool allowEmptyName = false);
    bool FindPath(uint16_t* node) const;
    const PDI_ENTRY* Node(uint16_t node) const { return m_directory.Node(node); }
    const PDI_HEADER* Header() const { return m_directory.Loaded() ? &m_directory.Header() : nullptr; }

private:
    bool WriteNewHeader(files::Handle handle, uint32_t capacity);
    bool ReadHeader();
    // Splits and upper-cases a member path into the handler's split path;
    // reports with `message` and the path on failure (null: no report).
    bool PreparePath(const char* path, const char* message, bool allowEmptyName = false);
    // The file member a path names: false, without a report, when the path
    // is bad or names a folder or nothing.
    bool FindMember(const char* path, uint16_t* node);
    // The file member that the split path names, for a delete or a rename:
    // FILE_OK, or FILE_ERR_NOT_FOUND reported with notFound and the path
    // (nothing there) or "Not a file " (a folder).
    uint32_t FindFileToChange(const char* path, const char* notFound, uint16_t* node);
    // Takes a member's node out of the directory, its entry into old; with
    // closeGap its data's bytes go too (the members after them move down).
    // False when the directory refused: the caller's rollback puts it back.
    bool DetachMember(uint16_t node, bool closeGap, PDI_ENTRY* old);
    // Reads up to `size` bytes of a member (never past its end) into buffer.
    uint32_t ReadMember(const char* path, const PDI_ENTRY& member, void* buffer, uint32_t size);
    // Loads and restores a whole member found before.
    void* LoadMember(const char* path, const PDI_ENTRY& member, uint32_t* size, void* memoryOwner);
    bool StoreMember(const uint8_t* data, uint32_t size, uint16_t kindFlags, uint32_t time);
    // The node of the member m_path names, its data to go at the data area's
    // end; false when the area or the directory is full.
    bool AddMemberNode(uint32_t size, uint16_t kindFlags, uint32_t time);
    struct MemberBytes {
        const uint8_t* data;
        uint32_t size;
    };
    // Writes members' bytes from firstOffset of the data area on, then the
    // header; on failure the file and the directory are as `before`.
    bool WriteAppended(const std::vector<MemberBytes>& members, uint32_t firstOffset, const PdiDirectory& before);
    // Writes the package anew beside itself and renames it over: the header
    // block, the old data area without [cutOffset, cutOffset + cutSize), then
    // `append`.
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
    PdiDirectory m_directory;
    PdiPath m_path;
    char m_packageName[FILE_PATH_SIZE] = {};
    char m_maskName[128] = {};
    char m_maskExtension[128] = {};
    UGP007_PakFileHandler* m_alternatePackage = nullptr;
};

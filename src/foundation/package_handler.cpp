// The package handler's file operations. Every operation opens the package by
// name and closes it again; the directory in memory is the package's truth
// between operations, and each change reaches the file before it returns.
// A failed change puts the directory back as it was.
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"

#include <cstring>
#include <ctime>

static_assert(PDI_KIND_FOLDER == FILE_KIND_FOLDER && PDI_KIND_FILE == FILE_KIND_FILE);

namespace {

const char kNotOpen[] = "PDI not initialized";
const char kReadOnly[] = "PDI in read only mode";
const char kSplitError[] = "Error Splitting filename : ";
const char kCantFind[] = "Can't find file";
const char kCantOpen[] = "Can't open file : ";

// Puts the directory back as it was unless the change is kept: a change that
// fails part-way leaves the directory as the package file still has it.
class DirectoryRollback {
public:
    explicit DirectoryRollback(PdiDirectory& directory) : m_directory(directory), m_before(directory) {}
    DirectoryRollback(const DirectoryRollback&) = delete;
    DirectoryRollback& operator=(const DirectoryRollback&) = delete;
    ~DirectoryRollback()
    {
        if (!m_kept)
            m_directory = m_before;
    }
    void Keep() { m_kept = true; }

private:
    PdiDirectory& m_directory;
    const PdiDirectory m_before;
    bool m_kept = false;
};

// Loads a whole file through one handler and stores it packed through another;
// loadError is what a failed load returns.
uint32_t copyBetween(UGP007_FileHandler& from, const char* fromName, UGP007_FileHandler& to, const char* toName,
                     uint32_t mode, uint32_t time, uint32_t loadError)
{
    uint32_t size = 0;
    void* buffer = from.LoadFile(fromName, &size);
    if (!buffer) {
        LOG_TRACE();
        return loadError;
    }
    uint32_t result = to.SavePacked(toName, buffer, size, mode, time);
    from.FreeBuffer(buffer);
    if (result != FILE_OK) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    return FILE_OK;
}

bool sameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (UGP007_FileHandler::UpperCaseByte(uint8_t(*a)) != UGP007_FileHandler::UpperCaseByte(uint8_t(*b)))
            return false;
        if (!*a)
            return true;
    }
}

} // namespace

UGP007_PakFileHandler::UGP007_PakFileHandler() = default;

UGP007_PakFileHandler::~UGP007_PakFileHandler()
{
    delete m_work;
    delete m_alternatePackage;
}

bool UGP007_PakFileHandler::CheckOpen(const char* message) const
{
    if (m_open && m_directory.Loaded())
        return true;
    LOG_ERROR(message);
    return false;
}

uint32_t UGP007_PakFileHandler::CheckCall(bool argumentsGiven, bool changes) const
{
    if (!CheckOpen(kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    if (!argumentsGiven) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (changes && m_readOnly) {
        LOG_ERROR(kReadOnly, m_packageName);
        return FILE_ERR_READ_ONLY;
    }
    return FILE_OK;
}

bool UGP007_PakFileHandler::PreparePath(const char* path, const char* message, bool allowEmptyName)
{
    char copy[FILE_PATH_SIZE];
    str_CopyCut(copy, sizeof copy, path);
    UpperCase(copy);
    if (!SplitMemberPath(copy, nullptr, allowEmptyName)) {
        if (message)
            LOG_ERROR(message, path);
        return false;
    }
    return true;
}

bool UGP007_PakFileHandler::SplitMemberPath(const char* path, uint32_t* folderCount, bool allowEmptyName)
{
    bool ok = m_path.Split(path, allowEmptyName);
    if (folderCount)
        *folderCount = ok ? m_path.folderCount : 0;
    return ok;
}

bool UGP007_PakFileHandler::FindPath(uint16_t* node) const
{
    uint16_t found = PDI_NONE;
    if (!m_directory.FindPath(m_path, &found))
        return false;
    if (node)
        *node = found;
    return true;
}

bool UGP007_PakFileHandler::WriteNewHeader(files::Handle handle, uint32_t capacity)
{
    m_directory.Reset(capacity);
    std::vector<uint8_t> bytes = m_directory.Serialize();
    if (files::write(handle, bytes.data(), bytes.size()) != files::ERR_NONE) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool UGP007_PakFileHandler::ReadHeader()
{
    m_directory.Clear();
    files::Handle handle;
    if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr) !=
        files::ERR_NONE) {
        LOG_ERROR("Can't open file : ", m_packageName);
        return false;
    }
    uint8_t head[PDI_HEADER_SIZE];
    size_t done = 0;
    uint64_t fileSize = 0;
    bool ok = files::size(handle, &fileSize) == files::ERR_NONE &&
              files::read(handle, head, sizeof head, &done) == files::ERR_NONE;
    if (!ok || done != sizeof head || std::memcmp(head, "PDI1", 4) != 0) {
        files::close(handle);
        if (ok)
            LOG_ERROR("Not a valid PDI file header", m_packageName);
        else
            LOG_TRACE();
        return false;
    }
    // The stated sizes are checked before anything of that size is allocated.
    ByteReader fields(head + 4, sizeof head - 4);
    uint32_t capacity = fields.u32le();
    fields.skip(12);
    uint32_t headerSize = fields.u32le();
    if (capacity % 32 || capacity > PDI_MAX_CAPACITY || headerSize != pdi_HeaderBlockSize(capacity) ||
        headerSize > fileSize) {
        files::close(handle);
        LOG_ERROR("Corrupt PDI file : ", m_packageName, " (header sizes)");
        return false;
    }
    std::vector<uint8_t> block(headerSize);
    ok = files::seek(handle, 0, files::Origin::Begin, nullptr) == files::ERR_NONE &&
         files::read(handle, block.data(), block.size(), &done) == files::ERR_NONE && done == block.size();
    files::close(handle);
    if (!ok) {
        LOG_TRACE();
        return false;
    }
    if (!m_directory.Parse(block.data(), block.size(), fileSize, m_packageName)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

uint32_t UGP007_PakFileHandler::GetHeaderInfo(PDI_HEADER_INFO* info) const
{
    if (!info || !m_directory.Loaded()) {
        LOG_NULL_ARG();
        return FILE_ERR_FAILED;
    }
    const PDI_HEADER& h = m_directory.Header();
    info->capacity = h.capacity;
    info->used = h.used;
    info->bitmapOffset = h.bitmapOffset;
    info->tableOffset = h.tableOffset;
    info->headerSize = h.headerSize;
    info->dataSize = h.dataSize;
    info->root = h.root;
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::GetHandlerType() { return 2; }

uint32_t UGP007_PakFileHandler::Init(const char* name, uint32_t create, uint32_t readOnly, uint32_t capacity)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    if (!name) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    m_open = false;
    m_readOnly = readOnly != 0;
    if (capacity % 32) {
        LOG_INFO("Maxnodes must dividable by 32 adjusting");
        capacity = (capacity + 31) & ~31u;
    }
    if (capacity > PDI_MAX_CAPACITY) {
        LOG_INFO("Maxnodes too large, adjusting");
        capacity = PDI_MAX_CAPACITY;
    }
    str_CopyCut(m_packageName, sizeof m_packageName, name);
    str_CopyCut(m_name, sizeof m_name, name);
    bool found = UGP007_FileHandler::GetFileSize(name, nullptr, 0) == FILE_OK;
    CloseFile();
    if (!found) {
        if (!create) {
            LOG_ERROR("Fatal the requested pdi file doesn't exist : ", name);
            return FILE_ERR_OPEN_READ;
        }
        // A new package appears complete or not at all.
        files::AtomicWriter out;
        if (out.begin(name) != files::ERR_NONE) {
            LOG_ERROR(kCantOpen, name);
            return FILE_ERR_OPEN_READ;
        }
        if (!WriteNewHeader(out.handle(), capacity) || out.commit() != files::ERR_NONE) {
            LOG_TRACE();
            return FILE_ERR_FAILED;
        }
    }
    if (!ReadHeader()) {
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    if (!m_work)
        m_work = new UGP007_FileHandler();
    m_open = true;
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::InitWithAlternate(const char* name, const char* alternateName, uint32_t create,
                                                  uint32_t readOnly, uint32_t capacity)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    if (alternateName && *alternateName && !(name && sameIgnoringCase(alternateName, name))) {
        if (!m_alternatePackage)
            m_alternatePackage = new UGP007_PakFileHandler();
        if (m_alternatePackage->Init(alternateName, create, readOnly, capacity) != FILE_OK) {
            LOG_WARNING("Cannot initialize alternate PDI FILE", alternateName);
            delete m_alternatePackage;
            m_alternatePackage = nullptr;
        }
    }
    return Init(name, create, readOnly, capacity);
}

uint32_t UGP007_PakFileHandler::MemberUnpackedSize(const PDI_ENTRY& e)
{
    uint8_t head[PACKED_HEADER_SIZE];
    files::Handle handle;
    if (e.size < PACKED_HEADER_SIZE ||
        files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr))
        return 0;
    size_t done = 0;
    bool ok = files::seek(handle, int64_t(m_directory.Header().headerSize) + e.offset, files::Origin::Begin, nullptr) ==
                  files::ERR_NONE &&
              files::read(handle, head, sizeof head, &done) == files::ERR_NONE && done == sizeof head;
    files::close(handle);
    PACKED_FILE_HEADER header;
    if (!ok || !packed_HasHeader(head, e.size < 13 ? e.size : sizeof head + 1, &header))
        return 0;
    return header.unpackedSize;
}

uint32_t UGP007_PakFileHandler::GetFileSize(const char* path, uint32_t* size, uint32_t unpacked)
{
    if (uint32_t e = CheckCall(path, false))
        return e;
    if (!PreparePath(path, nullptr))
        return FILE_ERR_FAILED;
    uint16_t node;
    if (!FindPath(&node) || m_directory.At(node).kind == FILE_KIND_FOLDER)
        return FILE_ERR_NOT_FOUND;
    const PDI_ENTRY& e = m_directory.At(node);
    if (size) {
        if (unpacked && (e.kind & (PACKED_FLAGS_PACKED_ANY | PACKED_FLAG_ENCRYPTED)))
            *size = MemberUnpackedSize(e);
        else
            *size = e.size;
    }
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::GetFileTime(const char* path, uint32_t* time)
{
    if (uint32_t e = CheckCall(path && time, false))
        return e;
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    uint16_t node;
    if (!FindPath(&node)) {
        LOG_ERROR(kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    *time = m_directory.At(node).time;
    return FILE_OK;
}

bool UGP007_PakFileHandler::FindMember(const char* path, uint16_t* node)
{
    return PreparePath(path, nullptr) && FindPath(node) && m_directory.At(*node).kind != FILE_KIND_FOLDER;
}

uint32_t UGP007_PakFileHandler::ReadMember(const char* path, const PDI_ENTRY& member, void* buffer, uint32_t size)
{
    files::Handle handle;
    if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr)) {
        LOG_ERROR(kCantOpen, m_packageName);
        return FILE_ERR_OPEN_READ;
    }
    if (files::seek(handle, int64_t(m_directory.Header().headerSize) + member.offset, files::Origin::Begin, nullptr)) {
        files::close(handle);
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    // Never more than the member holds: the next member is not ours to give.
    const size_t want = size < member.size ? size : member.size;
    return ReadAndClose(&handle, path, buffer, want, size, nullptr, "Can't read whole file into memory");
}

uint32_t UGP007_PakFileHandler::LoadRaw(const char* path, void* buffer, uint32_t size)
{
    if (!path || !buffer || size == 0) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!CheckOpen(kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    uint16_t node;
    if (!FindMember(path, &node)) {
        LOG_ERROR(kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    return ReadMember(path, m_directory.At(node), buffer, size);
}

void* UGP007_PakFileHandler::LoadMember(const char* path, const PDI_ENTRY& member, uint32_t* size, void* memoryOwner)
{
    // Empty members load as an empty buffer: they are what was saved.
    auto* loaded = static_cast<uint8_t*>(mem_Alloc(memoryOwner, member.size, 1));
    if (!loaded)
        return nullptr;
    if (member.size == 0) {
        *size = 0;
        return loaded;
    }
    if (ReadMember(path, member, loaded, member.size) != FILE_OK) {
        mem_Free(loaded);
        return nullptr;
    }
    *size = member.size;
    return RestoreLoaded(path, loaded, size, memoryOwner);
}

void* UGP007_PakFileHandler::LoadUnpack(const char* path, uint32_t* size, void* memoryOwner)
{
    if (!m_open || !m_directory.Loaded()) {
        LOG_ERROR(kNotOpen);
        return nullptr;
    }
    if (!size || !path) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // Each package looks the member up once and opens its file once.
    uint16_t node;
    UGP007_PakFileHandler* alternate = m_alternatePackage;
    if (alternate && alternate->m_open && alternate->FindMember(path, &node)) {
        void* result = alternate->LoadMember(path, alternate->m_directory.At(node), size, memoryOwner);
        if (result)
            return result;
        LOG_TRACE();
        LOG_WARNING("Error occured while loading from alternate PDI file fall back to regular PDI file", path);
    }
    if (!FindMember(path, &node)) {
        LOG_ERROR("Can't get size of (file probably doesn't exist) ", path);
        return nullptr;
    }
    void* result = LoadMember(path, m_directory.At(node), size, memoryOwner);
    if (!result)
        LOG_TRACE();
    return result;
}

void* UGP007_PakFileHandler::LoadFile(const char* path, uint32_t* size)
{
    return LoadUnpack(path, size, m_memoryOwner);
}

bool UGP007_PakFileHandler::WriteHeaderInPlace()
{
    files::Handle handle;
    if (files::open(m_packageName, files::Access::ReadWrite, files::Disposition::OpenExisting, &handle, nullptr)) {
        LOG_ERROR(kCantOpen, m_packageName);
        return false;
    }
    std::vector<uint8_t> block = m_directory.Serialize();
    bool ok = files::seek(handle, 0, files::Origin::Begin, nullptr) == files::ERR_NONE &&
              files::write(handle, block.data(), block.size()) == files::ERR_NONE &&
              files::flush(handle) == files::ERR_NONE;
    files::close(handle);
    if (!ok)
        LOG_TRACE();
    return ok;
}

bool UGP007_PakFileHandler::AddMemberNode(uint32_t size, uint16_t kindFlags, uint32_t time)
{
    if (uint64_t(m_directory.Header().dataSize) + size > UINT32_MAX) {
        LOG_ERROR("PDI data area full", m_packageName);
        return false;
    }
    uint16_t node = m_directory.CreatePath(m_path);
    if (node == PDI_NONE)
        return false;
    PDI_ENTRY& e = m_directory.At(node);
    e.time = time ? time : uint32_t(std::time(nullptr));
    e.offset = m_directory.Header().dataSize;
    e.size = size;
    e.kind |= kindFlags;
    m_directory.Header().dataSize += size;
    return true;
}

bool UGP007_PakFileHandler::WriteAppended(const std::vector<MemberBytes>& members, uint32_t firstOffset,
                                          const PdiDirectory& before)
{
    const uint64_t recordedEnd = uint64_t(before.Header().headerSize) + before.Header().dataSize;
    // Data first, header last: until the header is written the package still
    // reads as before.
    files::Handle handle;
    if (files::open(m_packageName, files::Access::ReadWrite, files::Disposition::OpenExisting, &handle, nullptr)) {
        m_directory = before;
        LOG_ERROR(kCantOpen, m_packageName);
        return false;
    }
    std::vector<uint8_t> block = m_directory.Serialize();
    uint64_t end = uint64_t(m_directory.Header().headerSize) + m_directory.Header().dataSize;
    bool ok = files::seek(handle, int64_t(m_directory.Header().headerSize) + firstOffset, files::Origin::Begin,
                          nullptr) == files::ERR_NONE;
    for (size_t i = 0; ok && i < members.size(); ++i)
        ok = files::write(handle, members[i].data, members[i].size) == files::ERR_NONE;
    ok = ok && files::flush(handle) == files::ERR_NONE &&
         files::seek(handle, 0, files::Origin::Begin, nullptr) == files::ERR_NONE &&
         files::write(handle, block.data(), block.size()) == files::ERR_NONE &&
         files::truncate(handle, end) == files::ERR_NONE && files::flush(handle) == files::ERR_NONE;
    // A part written before the failure (a full disk) would leave the file
    // longer than its header records.
    if (!ok)
        files::truncate(handle, recordedEnd);
    files::close(handle);
    if (!ok) {
        m_directory = before;
        LOG_TRACE();
        return false;
    }
    return true;
}

bool UGP007_PakFileHandler::StoreMember(const uint8_t* data, uint32_t size, uint16_t kindFlags, uint32_t time)
{
    const PdiDirectory before = m_directory;
    if (!AddMemberNode(size, kindFlags, time)) {
        m_directory = before;
        LOG_TRACE();
        return false;
    }
    return WriteAppended({{data, size}}, before.Header().dataSize, before);
}

uint32_t UGP007_PakFileHandler::SaveNewMembers(const PDI_NEW_MEMBER* members, size_t count, uint32_t time)
{
    if (uint32_t e = CheckCall(members || !count, true))
        return e;
    const PdiDirectory before = m_directory;
    std::vector<MemberBytes> bytes;
    bytes.reserve(count);
    auto refuse = [&](uint32_t result) {
        m_directory = before;
        return result;
    };
    for (size_t i = 0; i < count; ++i) {
        const PDI_NEW_MEMBER& m = members[i];
        if (!m.path || (!m.data && m.size)) {
            LOG_NULL_ARG();
            return refuse(FILE_ERR_NULL);
        }
        if (!PreparePath(m.path, kSplitError))
            return refuse(FILE_ERR_FAILED);
        uint16_t existing = PDI_NONE;
        if (FindPath(&existing)) {
            LOG_ERROR("File exist and not allowed to overwrite", m.path);
            return refuse(FILE_ERR_EXISTS);
        }
        if (!AddMemberNode(m.size, 0, time)) {
            LOG_TRACE();
            return refuse(FILE_ERR_WRITE);
        }
        bytes.push_back({m.data, m.size});
    }
    return WriteAppended(bytes, before.Header().dataSize, before) ? FILE_OK : FILE_ERR_WRITE;
}

bool UGP007_PakFileHandler::RewritePackage(const std::vector<uint8_t>& headerBlock, uint32_t oldHeaderSize,
                                           uint32_t oldDataSize, uint32_t cutOffset, uint32_t cutSize,
                                           const uint8_t* append, uint32_t appendSize)
{
    files::Handle in;
    if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &in, nullptr)) {
        LOG_ERROR(kCantOpen, m_packageName);
        return false;
    }
    files::AtomicWriter out;
    bool ok = out.begin(m_packageName) == files::ERR_NONE &&
              out.write(headerBlock.data(), headerBlock.size()) == files::ERR_NONE;
    std::vector<uint8_t> chunk(FILE_CHUNK_SIZE);
    auto copyRange = [&](uint64_t from, uint64_t count) {
        if (!ok || count == 0)
            return;
        ok = files::seek(in, int64_t(oldHeaderSize + from), files::Origin::Begin, nullptr) == files::ERR_NONE;
        while (ok && count) {
            size_t want = count < chunk.size() ? size_t(count) : chunk.size();
            size_t done = 0;
            ok = files::read(in, chunk.data(), want, &done) == files::ERR_NONE && done == want &&
                 out.write(chunk.data(), done) == files::ERR_NONE;
            count -= want;
        }
    };
    copyRange(0, cutOffset);
    copyRange(uint64_t(cutOffset) + cutSize, oldDataSize - uint64_t(cutOffset) - cutSize);
    if (ok && appendSize)
        ok = out.write(append, appendSize) == files::ERR_NONE;
    files::close(in);
    if (ok)
        ok = out.commit() == files::ERR_NONE;
    if (!ok)
        LOG_TRACE();
    return ok;
}

uint32_t UGP007_PakFileHandler::SavePacked(const char* path, const void* buffer, uint32_t size, uint32_t mode,
                                           uint32_t time)
{
    if (uint32_t e = CheckCall(path && (buffer || !size), true))
        return e;
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    uint16_t existing = PDI_NONE;
    bool found = FindPath(&existing);
    if (found && !(mode & SAVE_MODE_OVERWRITE)) {
        LOG_ERROR("File exist and not allowed to overwrite", path);
        return FILE_ERR_EXISTS;
    }
    if (found && m_directory.At(existing).kind == FILE_KIND_FOLDER) {
        LOG_ERROR("Not a file ", path);
        LOG_TRACE();
        return FILE_ERR_DELETE;
    }

    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    uint32_t length = size;
    uint16_t kindFlags = 0;
    uint8_t* work = nullptr;
    if (mode & (SAVE_MODE_PACK | SAVE_MODE_ENCRYPT)) {
        uint32_t packedLength = 0;
        work = BuildPacked(buffer, size, mode, &packedLength, &kindFlags);
        if (!work) {
            LOG_TRACE();
            return FILE_ERR_FAILED;
        }
        if (packedLength) {
            data = work;
            length = packedLength;
        }
    }
    auto done = [&](uint32_t result) {
        if (work)
            mem_Free(work);
        return result;
    };

    if (!found) {
        if (!StoreMember(data, length, kindFlags, time)) {
            LOG_TRACE();
            return done(FILE_ERR_WRITE);
        }
        return done(FILE_OK);
    }

    // Overwriting: one rewrite of the whole package without the old data and
    // with the new data appended, renamed over the package when complete.
    DirectoryRollback rollback(m_directory);
    const uint32_t oldHeaderSize = m_directory.Header().headerSize, oldDataSize = m_directory.Header().dataSize;
    PDI_ENTRY old;
    if (!DetachMember(existing, true, &old)) {
        LOG_TRACE();
        return done(FILE_ERR_NODE_REMOVE);
    }
    if (!PreparePath(path, kSplitError))
        return done(FILE_ERR_FAILED);
    uint16_t node = m_directory.CreatePath(m_path);
    if (node == PDI_NONE) {
        LOG_TRACE();
        return done(FILE_ERR_WRITE);
    }
    PDI_ENTRY& e = m_directory.At(node);
    e.time = time ? time : uint32_t(std::time(nullptr));
    e.offset = m_directory.Header().dataSize;
    e.size = length;
    e.kind |= kindFlags;
    m_directory.Header().dataSize += length;
    if (!RewritePackage(m_directory.Serialize(), oldHeaderSize, oldDataSize, old.offset, old.size, data, length)) {
        LOG_TRACE();
        return done(FILE_ERR_WRITE);
    }
    rollback.Keep();
    return done(FILE_OK);
}

uint32_t UGP007_PakFileHandler::SaveFile(const char* path, const void* buffer, uint32_t size, uint32_t time)
{
    return SavePacked(path, buffer, size, m_defaultMode, time);
}

uint32_t UGP007_PakFileHandler::DeleteFile(const char* path)
{
    if (uint32_t e = CheckCall(path, true))
        return e;
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    uint16_t node;
    if (uint32_t e = FindFileToChange(path, kCantFind, &node))
        return e;
    DirectoryRollback rollback(m_directory);
    const uint32_t oldHeaderSize = m_directory.Header().headerSize, oldDataSize = m_directory.Header().dataSize;
    PDI_ENTRY old;
    if (!DetachMember(node, true, &old))
        return FILE_ERR_NODE_REMOVE;
    if (!RewritePackage(m_directory.Serialize(), oldHeaderSize, oldDataSize, old.offset, old.size, nullptr, 0)) {
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    rollback.Keep();
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::RenameFile(const char* oldPath, const char* newPath)
{
    if (uint32_t e = CheckCall(oldPath && newPath, false))
        return e;
    if (!PreparePath(newPath, "Error splitting name : "))
        return FILE_ERR_SPLIT;
    if (FindPath(nullptr)) {
        LOG_ERROR("File exist ", newPath);
        return FILE_ERR_NEW_NAME_EXISTS;
    }
    if (!PreparePath(oldPath, "Error splitting name : "))
        return FILE_ERR_SPLIT;
    uint16_t node;
    if (uint32_t e = FindFileToChange(oldPath, "File doesn't exist", &node))
        return e;
    DirectoryRollback rollback(m_directory);
    PDI_ENTRY old;
    if (!DetachMember(node, false, &old))
        return FILE_ERR_NODE_REMOVE;
    PreparePath(newPath, nullptr);
    uint16_t fresh = m_directory.CreatePath(m_path);
    if (fresh == PDI_NONE) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    PDI_ENTRY& e = m_directory.At(fresh);
    e.offset = old.offset;
    e.size = old.size;
    e.time = old.time;
    e.kind = old.kind;
    if (!WriteHeaderInPlace()) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    rollback.Keep();
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::FindFileToChange(const char* path, const char* notFound, uint16_t* node)
{
    if (!FindPath(node)) {
        LOG_ERROR(notFound, path);
        return FILE_ERR_NOT_FOUND;
    }
    // A folder's node holds its whole tree: changing it alone would lose that.
    if (m_directory.At(*node).kind == FILE_KIND_FOLDER) {
        LOG_ERROR("Not a file ", path);
        return FILE_ERR_NOT_FOUND;
    }
    return FILE_OK;
}

bool UGP007_PakFileHandler::DetachMember(uint16_t node, bool closeGap, PDI_ENTRY* old)
{
    *old = m_directory.At(node);
    if (!m_directory.RemoveMember(node))
        return false;
    if (closeGap) {
        m_directory.ShiftOffsets(old->offset, old->size);
        m_directory.Header().dataSize -= old->size;
    }
    return true;
}

uint32_t UGP007_PakFileHandler::OpenRaw(const char* path, RAW_FILE* raw, uint32_t mode)
{
    if (uint32_t e = CheckCall(path && raw, false))
        return e;
    uint16_t node;
    if (!PreparePath(path, nullptr) || !FindPath(&node) || m_directory.At(node).kind == FILE_KIND_FOLDER) {
        LOG_ERROR(kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    uint64_t start = uint64_t(m_directory.Header().headerSize) + m_directory.At(node).offset;
    raw->endPosition = uint32_t(start + m_directory.At(node).size);
    raw->handle = files::INVALID_HANDLE;
    raw->stream = nullptr;
    if (mode & RAW_MODE_HANDLE) {
        if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &raw->handle, nullptr)) {
            LOG_ERROR("Can't open file", m_packageName);
            return FILE_ERR_FAILED;
        }
        if (files::seek(raw->handle, int64_t(start), files::Origin::Begin, nullptr)) {
            CloseRaw(raw);
            LOG_ERROR("Can't set position to", path);
            return FILE_ERR_POSITION;
        }
        return FILE_OK;
    }
    raw->stream = files::openStream(m_packageName, (mode & RAW_MODE_BINARY) ? "rb" : "rt");
    if (!raw->stream) {
        LOG_ERROR("Can't open file", m_packageName);
        return FILE_ERR_NOT_FOUND;
    }
    if (std::fseek(raw->stream, long(start), SEEK_SET) != 0) {
        CloseRaw(raw);
        LOG_ERROR("Can't set position to", path);
        return FILE_ERR_POSITION;
    }
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::Exists(const char* path)
{
    if (!CheckOpen(kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    if (!path) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    return FindPath(nullptr) ? FILE_OK : FILE_ERR_NOT_FOUND;
}

uint32_t UGP007_PakFileHandler::ListDirAll(uint32_t first, const char* folder, FILE_DIR_ENTRY* entry)
{
    return ListDir(first, folder, "*.*", entry);
}

void UGP007_PakFileHandler::ParseMask(const char* mask)
{
    size_t i = 0;
    size_t n = 0;
    while (mask[i] && mask[i] != '.' && mask[i] != '*' && n + 1 < sizeof m_maskName)
        m_maskName[n++] = char(UpperCaseByte(uint8_t(mask[i++])));
    m_maskName[n] = '\0';
    n = 0;
    const char* dot = std::strchr(mask, '.');
    if (dot)
        for (const char* p = dot + 1; *p && *p != '*' && n + 1 < sizeof m_maskExtension; ++p)
            m_maskExtension[n++] = char(UpperCaseByte(uint8_t(*p)));
    m_maskExtension[n] = '\0';
}

bool UGP007_PakFileHandler::MatchMask(const char* name) const
{
    if (std::strncmp(name, m_maskName, std::strlen(m_maskName)) != 0)
        return false;
    if (!m_maskExtension[0])
        return true;
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot ? dot + 1 : name;
    return std::strncmp(extension, m_maskExtension, std::strlen(m_maskExtension)) == 0;
}

uint32_t UGP007_PakFileHandler::ListDir(uint32_t first, const char* folder, const char* mask, FILE_DIR_ENTRY* entry)
{
    if (!entry || !folder || !mask) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!CheckOpen(kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    auto finish = [&] {
        if (entry->list)
            mem_Free(entry->list);
        entry->list = nullptr;
        entry->nextIndex = 0;
        entry->count = 0;
        return FILE_ERR_NO_MORE;
    };
    if (first) {
        finish();
        m_wildcardListing = std::strchr(mask, '*') != nullptr;
        std::string path = folder;
        if (m_wildcardListing) {
            ParseMask(mask);
        } else {
            if (!path.empty() && path.back() != '\\' && path.back() != '/')
                path += '\\';
            path += mask;
        }
        if (!PreparePath(path.c_str(), kSplitError, true))
            return FILE_ERR_FAILED;
        uint16_t start;
        if (m_path.folderCount) {
            if (m_directory.Header().root == PDI_NONE) {
                LOG_ERROR("PDI is empty");
                return FILE_ERR_NO_FOLDER;
            }
            uint16_t at = m_directory.FindInTree(m_path.folders[0], m_directory.Header().root, false);
            for (uint32_t i = 1; i < m_path.folderCount && at != PDI_NONE; ++i)
                at = m_directory.At(at).kind == FILE_KIND_FOLDER ? m_directory.FindInTree(m_path.folders[i], at, true)
                                                                 : PDI_NONE;
            if (at == PDI_NONE || m_directory.At(at).kind != FILE_KIND_FOLDER) {
                LOG_ERROR("No such dir", folder);
                return FILE_ERR_NO_FOLDER;
            }
            start = m_path.member[0] ? m_directory.FindInTree(m_path.member, at, true) : m_directory.At(at).contents;
        } else if (!m_wildcardListing) {
            // A single named entry at the top: that entry, not the whole level.
            start = m_directory.FindInTree(m_path.member, m_directory.Header().root, false);
        } else {
            start = m_directory.Header().root;
        }
        if (start == PDI_NONE)
            return FILE_ERR_NO_MORE;

        std::vector<uint16_t> nodes;
        if (!m_wildcardListing)
            nodes.push_back(start);
        else
            nodes = m_directory.CollectNodes(start, [&](const PDI_ENTRY& e) { return MatchMask(e.name); });
        if (nodes.empty())
            return FILE_ERR_NO_MORE;
        entry->list = static_cast<uint16_t*>(mem_Alloc(m_memoryOwner, uint32_t(nodes.size() * 2), 2));
        if (!entry->list) {
            LOG_TRACE();
            return FILE_ERR_FAILED;
        }
        std::memcpy(entry->list, nodes.data(), nodes.size() * 2);
        entry->count = uint16_t(nodes.size());
        entry->nextIndex = 0;
    }
    if (entry->nextIndex >= entry->count || !entry->list)
        return finish();
    uint16_t node = entry->list[entry->nextIndex++];
    if (!m_directory.IsNodeUsed(node))
        return finish();
    const PDI_ENTRY& e = m_directory.At(node);
    char upperFolder[FILE_ENTRY_TEXT_SIZE];
    str_CopyCut(upperFolder, sizeof upperFolder, folder);
    UpperCase(upperFolder);
    str_CopyCut(entry->folder, sizeof entry->folder, upperFolder);
    str_CopyCut(entry->name, sizeof entry->name, e.name);
    std::string full = std::string(upperFolder) + e.name;
    str_CopyCut(entry->fullPath, sizeof entry->fullPath, full.c_str());
    entry->kind = e.kind;
    entry->size = e.size;
    entry->time = e.time;
    entry->secondSize = (e.kind != FILE_KIND_FOLDER && (e.kind & (PACKED_FLAGS_PACKED_ANY | PACKED_FLAG_ENCRYPTED)))
                            ? MemberUnpackedSize(e)
                            : 0;
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::Reorganize(int32_t spareNodes)
{
    if (!m_open || !m_directory.Loaded()) {
        LOG_NULL_ARG();
        return FILE_ERR_FAILED;
    }
    if (m_readOnly) {
        LOG_ERROR(kReadOnly, m_packageName);
        return FILE_ERR_READ_ONLY;
    }
    const PdiDirectory before = m_directory;
    m_directory.CompactNodes();
    uint32_t spare = spareNodes > 0 ? (uint32_t(spareNodes) + 31) & ~31u : 0;
    uint32_t capacity = (m_directory.Header().used & ~31u) + 32 + spare;
    if (capacity > PDI_MAX_CAPACITY)
        capacity = PDI_MAX_CAPACITY;
    // The new block: the used nodes, now 0 to used - 1, and nothing else.
    const PDI_HEADER old = m_directory.Header();
    if (!RewritePackage(m_directory.Resized(capacity).Serialize(), old.headerSize, old.dataSize, old.dataSize, 0,
                        nullptr, 0)) {
        m_directory = before;
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    if (!ReadHeader()) {
        m_open = false;
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::ExtractMember(const char* path, const char* plainName, uint32_t mode)
{
    if (uint32_t e = CheckCall(path && plainName, false))
        return e;
    // The plain file stays inside the current folder: no absolute names, no
    // drive letters, no ".." elements.
    bool escapes = plainName[0] == '\\' || plainName[0] == '/' || std::strchr(plainName, ':') != nullptr;
    for (const char* p = plainName; *p && !escapes;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        escapes = end - p == 2 && p[0] == '.' && p[1] == '.';
        p = *end ? end + 1 : end;
    }
    if (escapes) {
        LOG_ERROR("Extracted file would leave the target folder : ", plainName);
        return FILE_ERR_FAILED;
    }
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    if (!FindPath(nullptr)) {
        LOG_ERROR("Can't find file,", path);
        return FILE_ERR_NOT_FOUND;
    }
    return copyBetween(*this, path, *m_work, plainName, mode, 0, FILE_ERR_READ);
}

uint32_t UGP007_PakFileHandler::ImportFile(const char* plainName, const char* path, uint32_t mode)
{
    if (uint32_t e = CheckCall(plainName, true))
        return e;
    uint32_t time = 0, size = 0;
    if (m_work->GetFileTime(plainName, &time) != FILE_OK) {
        LOG_TRACE();
        return FILE_ERR_OPEN_READ;
    }
    if (m_work->GetFileSize(plainName, &size, 0) != FILE_OK) {
        m_work->CloseFile();
        LOG_ERROR("Can't get size of (file probably doesn't exist) ", plainName);
        return FILE_ERR_OPEN_READ;
    }
    m_work->CloseFile();
    char member[FILE_PATH_SIZE];
    str_CopyCut(member, sizeof member, path ? path : plainName);
    UpperCase(member);
    return copyBetween(*m_work, plainName, *this, member, mode, time, FILE_ERR_OPEN_READ);
}

uint32_t UGP007_PakFileHandler::StoreMemberFromFile(const char* path, const char* plainName, uint32_t time)
{
    if (uint32_t e = CheckCall(path && plainName, true))
        return e;
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    if (FindPath(nullptr)) {
        LOG_ERROR("File exist and not allowed to overwrite", path);
        return FILE_ERR_EXISTS;
    }
    // Read through the chunk reader, then store as one member.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(FILE_CHUNK_SIZE);
    uint32_t result;
    uint32_t first = 1;
    for (;;) {
        uint32_t count = FILE_CHUNK_SIZE;
        result = m_work->ReadChunk(plainName, &count, chunk.data(), first);
        first = 0;
        if (result != FILE_OK)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
    if (result != FILE_ERR_END_OF_DATA || bytes.size() > UINT32_MAX) {
        LOG_TRACE();
        return FILE_ERR_READ;
    }
    if (!PreparePath(path, kSplitError))
        return FILE_ERR_FAILED;
    if (!StoreMember(bytes.data(), uint32_t(bytes.size()), 0, time)) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    return FILE_OK;
}

bool UGP007_PakFileHandler::StripPrefix(const char* path, const char* prefix, char* out, uint32_t capacity)
{
    if (!path || !prefix || !out || !capacity) {
        LOG_NULL_ARG();
        return false;
    }
    size_t n = std::strlen(prefix);
    if (std::strlen(path) < n) {
        LOG_ERROR("Truncation error", path);
        return false;
    }
    const char* rest = path + n;
    if (*rest == '\\')
        ++rest;
    str_CopyCut(out, capacity, rest);
    return true;
}

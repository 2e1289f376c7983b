// The package handler's reading side: opening a package and reading its
// header, member sizes and times, loads, raw access and listings. Every
// operation opens the package by name and closes it again; the directory in
// memory is the package's truth between operations (package_write.cpp holds
// the changes).
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/package_handler_detail.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"

#include <cstring>

// Directory entries store their kind in PDI terms, but the code below compares it with FILE_KIND
// values and copies it straight into listings, so the two sets must agree.
static_assert(PDI_KIND_FOLDER == FILE_KIND_FOLDER && PDI_KIND_FILE == FILE_KIND_FILE);

namespace {

// The end test follows the comparison, so a shorter string already fails at its terminator: "ab"
// against "abc" compares 0 with 'C'.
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

// Both conditions are needed: Init lowers m_open before it touches the directory and raises it
// again once the header has been read, so a failed Init leaves the package refused here.
bool UGP007_PakFileHandler::CheckOpen(const char* message) const
{
    if (m_open && m_directory.Loaded())
        return true;
    LOG_ERROR(message);
    return false;
}

// The order decides which error a caller sees: closed package, then missing argument, then
// read-only. Callers test the result as a truth value, which relies on FILE_OK being zero.
uint32_t UGP007_PakFileHandler::CheckCall(bool argumentsGiven, bool changes) const
{
    if (!CheckOpen(pdi_text::kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    if (!argumentsGiven) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (changes && m_readOnly) {
        LOG_ERROR(pdi_text::kReadOnly, m_packageName);
        return FILE_ERR_READ_ONLY;
    }
    return FILE_OK;
}

// Leaves the split path in m_path, where FindPath picks it up, so no other path may be prepared
// between the two calls. The caller's string stays as it is, since a copy is put in upper case. A
// null message makes a refusal silent.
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

// Looks up whatever m_path holds from the last split. Folders are found too, and node is left
// untouched when nothing is found; a null node just asks whether the path exists.
bool UGP007_PakFileHandler::FindPath(uint16_t* node) const
{
    uint16_t found = PDI_NONE;
    if (!m_directory.FindPath(m_path, &found))
        return false;
    if (node)
        *node = found;
    return true;
}

// Replaces the directory in memory before writing, so the old contents are gone even if the write
// fails. Init loads the directory again from the finished file.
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

// Reads in two steps: the fixed head first, to learn and check the sizes, then the whole header
// block for Parse. The directory is cleared at the start, so a failure on the way to Parse leaves
// no old entries behind.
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
    // A file too short for the head reads without an error but with a smaller count, so it is
    // reported as an invalid package, while a failed read is just traced.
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
    // Offsets count from the file's start: the mark takes bytes 0 to 3, capacity 4 to 7, twelve
    // bytes are passed over, and the header size lies at 20 to 23.
    uint32_t capacity = fields.u32le();
    fields.skip(12);
    uint32_t headerSize = fields.u32le();
    // The header size must be exactly what the capacity implies and must fit in the file. A
    // capacity of 100 is refused because 100 % 32 leaves 4.
    if (capacity % 32 || capacity > PDI_MAX_CAPACITY || headerSize != pdi_HeaderBlockSize(capacity) ||
        headerSize > fileSize) {
        files::close(handle);
        LOG_ERROR("Corrupt PDI file : ", m_packageName, " (header sizes)");
        return false;
    }
    std::vector<uint8_t> block(headerSize);
    // The block includes the head read above, so reading starts again at 0. A short read counts as
    // a failure through done.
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

// Copies the fields out, so the result does not follow later changes to the directory. It asks for
// a loaded directory but does not look at m_open.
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

// Opens an existing package or, with create set, makes an empty one first; both then go through
// ReadHeader. The capacity argument matters just for a new package, as an existing one brings its
// own in its header.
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
        // Rounds up to the next multiple of 32: 100 + 31 is 131, and clearing the low five bits
        // gives 128. ReadHeader refuses other capacities, so PDI_MAX_CAPACITY must be such a
        // multiple as well.
        capacity = (capacity + 31) & ~31u;
    }
    if (capacity > PDI_MAX_CAPACITY) {
        LOG_INFO("Maxnodes too large, adjusting");
        capacity = PDI_MAX_CAPACITY;
    }
    str_CopyCut(m_packageName, sizeof m_packageName, name);
    str_CopyCut(m_name, sizeof m_name, name);
    // The qualified call asks about the package file on disk; the version in this class would look
    // for a member inside the package.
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
            LOG_ERROR(pdi_text::kCantOpen, name);
            return FILE_ERR_OPEN_READ;
        }
        // The commit has to come before ReadHeader below, which opens the package by its name and
        // not through this writer's handle.
        if (!WriteNewHeader(out.handle(), capacity) || out.commit() != files::ERR_NONE) {
            LOG_TRACE();
            return FILE_ERR_FAILED;
        }
    }
    if (!ReadHeader()) {
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    // Kept across repeated Init calls and released by the destructor.
    if (!m_work)
        m_work = new UGP007_FileHandler();
    m_open = true;
    return FILE_OK;
}

// The alternate is optional: if its Init fails it is dropped with a warning, and the result is
// that of the main package alone. A name equal to the main one apart from case is passed over,
// since looking in the same package twice gains nothing.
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

// Reads the start of the stored member to get the size from its packed header. The answer is 0
// when the member is too short, cannot be read or has no such header.
uint32_t UGP007_PakFileHandler::MemberUnpackedSize(const PDI_ENTRY& e)
{
    uint8_t head[PACKED_HEADER_SIZE];
    files::Handle handle;
    if (e.size < PACKED_HEADER_SIZE ||
        files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr))
        return 0;
    size_t done = 0;
    // Member offsets count from the end of the header block: with a header of 1000 bytes, offset
    // 50 lies at file position 1050. The sum is made in 64 bits so that it cannot wrap at 4 GiB.
    bool ok = files::seek(handle, int64_t(m_directory.Header().headerSize) + e.offset, files::Origin::Begin, nullptr) ==
                  files::ERR_NONE &&
              files::read(handle, head, sizeof head, &done) == files::ERR_NONE && done == sizeof head;
    files::close(handle);
    PACKED_FILE_HEADER header;
    if (!ok || !packed_HasHeader(head, e.size < 13 ? e.size : sizeof head + 1, &header))
        return 0;
    return header.unpackedSize;
}

// Folders answer as not found. A null size turns the call into a test for a member; with unpacked
// set, packed or encrypted members cost an extra read of the package file, while others give their
// stored size.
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

// Unlike GetFileSize, this accepts folders as well as members.
uint32_t UGP007_PakFileHandler::GetFileTime(const char* path, uint32_t* time)
{
    if (uint32_t e = CheckCall(path && time, false))
        return e;
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    uint16_t node;
    if (!FindPath(&node)) {
        LOG_ERROR(pdi_text::kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    *time = m_directory.At(node).time;
    return FILE_OK;
}

// node must not be null, because it is read back for the folder test. The order of the three
// conditions matters: each uses what the one before it left in m_path or node.
bool UGP007_PakFileHandler::FindMember(const char* path, uint16_t* node)
{
    return PreparePath(path, nullptr) && FindPath(node) && m_directory.At(*node).kind != FILE_KIND_FOLDER;
}

// Delivers the bytes as stored, without unpacking. ReadAndClose takes over the handle, so just the
// failed seek closes it here.
uint32_t UGP007_PakFileHandler::ReadMember(const char* path, const PDI_ENTRY& member, void* buffer, uint32_t size)
{
    files::Handle handle;
    if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr)) {
        LOG_ERROR(pdi_text::kCantOpen, m_packageName);
        return FILE_ERR_OPEN_READ;
    }
    if (files::seek(handle, int64_t(m_directory.Header().headerSize) + member.offset, files::Origin::Begin, nullptr)) {
        files::close(handle);
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    // Never more than the member holds: the next member is not ours to give.
    const size_t want = size < member.size ? size : member.size;
    // Both lengths are passed on: for a 500-byte request on a 200-byte member, want is 200 and
    // size stays 500.
    return ReadAndClose(&handle, path, buffer, want, size, nullptr, "Can't read whole file into memory");
}

// Packed members come out still packed, and the alternate package is not consulted.
uint32_t UGP007_PakFileHandler::LoadRaw(const char* path, void* buffer, uint32_t size)
{
    if (!path || !buffer || size == 0) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!CheckOpen(pdi_text::kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    uint16_t node;
    if (!FindMember(path, &node)) {
        LOG_ERROR(pdi_text::kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    return ReadMember(path, m_directory.At(node), buffer, size);
}

// Allocates under memoryOwner, reads the stored bytes and lets RestoreLoaded turn them into the
// final contents. A failed read frees the buffer again, so nothing is left hanging under the
// owner.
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
    // The pointer to use from here on is the one returned, not loaded; size goes in as the stored
    // length and may be changed by the call.
    return RestoreLoaded(path, loaded, size, memoryOwner);
}

// Looks in the alternate package first and falls back to this one. A member absent from the
// alternate is passed over silently, one that fails to load there gives a warning. This package
// must be open even if the alternate has the member.
void* UGP007_PakFileHandler::LoadUnpack(const char* path, uint32_t* size, void* memoryOwner)
{
    if (!m_open || !m_directory.Loaded()) {
        LOG_ERROR(pdi_text::kNotOpen);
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
    // A node number belongs to one directory, so the one found in the alternate is no use here and
    // the path is looked up again.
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

// Leaves a handle or stream standing on the member's first byte. endPosition is a position in the
// package file, not a length: with a 4096-byte header, offset 100 and size 50, reading starts at
// 4196 and must stop at 4246, because the open file itself runs on past the member.
uint32_t UGP007_PakFileHandler::OpenRaw(const char* path, RAW_FILE* raw, uint32_t mode)
{
    if (uint32_t e = CheckCall(path && raw, false))
        return e;
    uint16_t node;
    if (!PreparePath(path, nullptr) || !FindPath(&node) || m_directory.At(node).kind == FILE_KIND_FOLDER) {
        LOG_ERROR(pdi_text::kCantFind, path);
        return FILE_ERR_NOT_FOUND;
    }
    uint64_t start = uint64_t(m_directory.Header().headerSize) + m_directory.At(node).offset;
    raw->endPosition = uint32_t(start + m_directory.At(node).size);
    // Both are set to their closed values before anything is opened, so CloseRaw finds no
    // leftovers from an earlier use in the one that stays unused.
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

// True for folders too. The alternate package is not asked, so a member that LoadUnpack would find
// there can be reported as missing.
uint32_t UGP007_PakFileHandler::Exists(const char* path)
{
    if (!CheckOpen(pdi_text::kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    if (!path) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    return FindPath(nullptr) ? FILE_OK : FILE_ERR_NOT_FOUND;
}

// This mask leaves both the name and the extension part empty, which MatchMask accepts for any
// entry, with or without a dot.
uint32_t UGP007_PakFileHandler::ListDirAll(uint32_t first, const char* folder, FILE_DIR_ENTRY* entry)
{
    return ListDir(first, folder, "*.*", entry);
}

// Keeps just the text before the first star or dot and the text between the dot and the next star,
// both in upper case: "ab*.tx*" gives "AB" and "TX".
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

// Both parts are compared as beginnings, so "AB" and "TX" accept "ABC.TXT". The comparison is
// exact, so it relies on stored names being in upper case like the mask.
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

// A call with first set collects the matching node numbers in entry->list and returns the first
// entry; calls with first zero return one more each until FILE_ERR_NO_MORE, which also frees the
// list. Before the first call entry->list must be null or a live list, since it is freed then. A
// caller stopping early still has the list to free.
uint32_t UGP007_PakFileHandler::ListDir(uint32_t first, const char* folder, const char* mask, FILE_DIR_ENTRY* entry)
{
    if (!entry || !folder || !mask) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!CheckOpen(pdi_text::kNotOpen))
        return FILE_ERR_PACKAGE_NOT_OPEN;
    // Serves as both reset and end. Clearing the pointer keeps a further call from freeing the
    // list twice and lets it answer FILE_ERR_NO_MORE again.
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
        // A mask without a star is one exact name and becomes part of the path: folder "DATA" and
        // mask "A.TXT" look up "DATA\A.TXT".
        m_wildcardListing = std::strchr(mask, '*') != nullptr;
        std::string path = folder;
        if (m_wildcardListing) {
            ParseMask(mask);
        } else {
            if (!path.empty() && path.back() != '\\' && path.back() != '/')
                path += '\\';
            path += mask;
        }
        // An empty member name is allowed because a wildcard listing passes the folder alone,
        // which may end in a separator.
        if (!PreparePath(path.c_str(), pdi_text::kSplitError, true))
            return FILE_ERR_FAILED;
        uint16_t start;
        if (m_path.folderCount) {
            if (m_directory.Header().root == PDI_NONE) {
                LOG_ERROR("PDI is empty");
                return FILE_ERR_NO_FOLDER;
            }
            // The first folder is searched from the root, each further one inside the folder just
            // found. A plain member in the middle of the path gives PDI_NONE and ends the walk.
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
        // An empty folder or a missing named entry is a listing without results, not an error to
        // report.
        if (start == PDI_NONE)
            return FILE_ERR_NO_MORE;

        std::vector<uint16_t> nodes;
        if (!m_wildcardListing)
            nodes.push_back(start);
        else
            nodes = m_directory.CollectNodes(start, [&](const PDI_ENTRY& e) { return MatchMask(e.name); });
        if (nodes.empty())
            return FILE_ERR_NO_MORE;
        // Node numbers take two bytes each, so 10 matches need 20. The list outlives this call and
        // hangs under the handler's memory owner until it is freed.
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
    // The package may have changed since the list was made; a node no longer in use ends the
    // listing.
    if (!m_directory.IsNodeUsed(node))
        return finish();
    const PDI_ENTRY& e = m_directory.At(node);
    char upperFolder[FILE_ENTRY_TEXT_SIZE];
    str_CopyCut(upperFolder, sizeof upperFolder, folder);
    UpperCase(upperFolder);
    str_CopyCut(entry->folder, sizeof entry->folder, upperFolder);
    str_CopyCut(entry->name, sizeof entry->name, e.name);
    // Folder and name are joined as they are: "DATA\" and "A.TXT" give "DATA\A.TXT", the separator
    // coming from the caller's folder.
    std::string full = std::string(upperFolder) + e.name;
    str_CopyCut(entry->fullPath, sizeof entry->fullPath, full.c_str());
    entry->kind = e.kind;
    entry->size = e.size;
    entry->time = e.time;
    // The folder test comes first so that a folder's kind is not read as packing flags. Packed or
    // encrypted entries open the package file once each, so listing many of them is slower.
    entry->secondSize = (e.kind != FILE_KIND_FOLDER && (e.kind & (PACKED_FLAGS_PACKED_ANY | PACKED_FLAG_ENCRYPTED)))
                            ? MemberUnpackedSize(e)
                            : 0;
    return FILE_OK;
}

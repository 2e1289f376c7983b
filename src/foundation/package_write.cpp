// The package handler's changes: stores, saves, deletes, renames, the
// reorganisation, and members taken from or given to plain files. Each
// change reaches the file before it returns; a failed change puts the
// directory back as it was.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/package_handler_detail.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"

#include <cstring>
#include <ctime>

namespace {

// Puts the directory back as it was unless the change is kept: a change that
// fails part-way leaves the directory as the package file still has it.
class DirectoryRollback {
public:
    // Copies the whole directory, so it has to be constructed before the first change; a change
    // made earlier would be part of the state it restores.
    explicit DirectoryRollback(PdiDirectory& directory) : m_directory(directory), m_before(directory) {}
    // Not copyable: a second object would write its own copy back over a change that the first one
    // had kept.
    DirectoryRollback(const DirectoryRollback&) = delete;
    DirectoryRollback& operator=(const DirectoryRollback&) = delete;
    ~DirectoryRollback()
    {
        // Runs on every way out of the scope, so an early return after a failed step needs no
        // restoring code of its own.
        if (!m_kept)
            m_directory = m_before;
    }
    // Call this last, once the package file holds the change; after it the destructor leaves the
    // directory alone.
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
    // LoadFile gives the restored bytes, neither packed nor encrypted, so mode alone decides how
    // the target stores them.
    void* buffer = from.LoadFile(fromName, &size);
    if (!buffer) {
        LOG_TRACE();
        return loadError;
    }
    uint32_t result = to.SavePacked(toName, buffer, size, mode, time);
    // The buffer goes back to the handler that loaded it, and before the result is tested, so that
    // a failed save releases it too.
    from.FreeBuffer(buffer);
    if (result != FILE_OK) {
        LOG_TRACE();
        // The target's own code is replaced here: a save refused with FILE_ERR_EXISTS also reaches
        // the caller as FILE_ERR_WRITE.
        return FILE_ERR_WRITE;
    }
    return FILE_OK;
}

} // namespace

// Writes the directory over the header block at the start of the file and leaves the data area
// alone. This fits only a change that keeps the block's length and every member's bytes in place,
// as a rename does, because the data area starts right behind the block.
bool UGP007_PakFileHandler::WriteHeaderInPlace()
{
    files::Handle handle;
    if (files::open(m_packageName, files::Access::ReadWrite, files::Disposition::OpenExisting, &handle, nullptr)) {
        LOG_ERROR(pdi_text::kCantOpen, m_packageName);
        return false;
    }
    std::vector<uint8_t> block = m_directory.Serialize();
    // The chain stops at the first step that fails, and the flush is part of success: a caller
    // keeps its directory change only when the bytes have been handed on.
    bool ok = files::seek(handle, 0, files::Origin::Begin, nullptr) == files::ERR_NONE &&
              files::write(handle, block.data(), block.size()) == files::ERR_NONE &&
              files::flush(handle) == files::ERR_NONE;
    files::close(handle);
    if (!ok)
        LOG_TRACE();
    return ok;
}

// Works on m_path, so PreparePath must have split the member's path just before. Only the
// directory in memory changes; the caller writes the file, and puts the directory back if this or
// a later step fails.
bool UGP007_PakFileHandler::AddMemberNode(uint32_t size, uint16_t kindFlags, uint32_t time)
{
    // Added in 64 bits because a 32-bit sum would wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass the test.
    if (uint64_t(m_directory.Header().dataSize) + size > UINT32_MAX) {
        LOG_ERROR("PDI data area full", m_packageName);
        return false;
    }
    uint16_t node = m_directory.CreatePath(m_path);
    if (node == PDI_NONE)
        return false;
    PDI_ENTRY& e = m_directory.At(node);
    e.time = time ? time : uint32_t(std::time(nullptr));
    // Offsets count from the start of the data area, not of the file. With dataSize 1000 and a
    // size of 200 the member gets offset 1000 and dataSize becomes 1200, which is the offset of
    // the next member added.
    e.offset = m_directory.Header().dataSize;
    e.size = size;
    // The flags are added to the kind that CreatePath gave the node, so an assignment here would
    // lose that kind.
    e.kind |= kindFlags;
    m_directory.Header().dataSize += size;
    return true;
}

// Expects the new nodes to be in m_directory already, with offsets that follow each other from
// firstOffset in the order of members. The argument before must be a separate copy, since it is
// what m_directory is set back to.
bool UGP007_PakFileHandler::WriteAppended(const std::vector<MemberBytes>& members, uint32_t firstOffset,
                                          const PdiDirectory& before)
{
    // Where the package ends by its old header. With a header of 4096 bytes and 1000 bytes of data
    // this is 5096; a new member of 200 bytes is written from there, and a failure cuts the file
    // back to 5096.
    const uint64_t recordedEnd = uint64_t(before.Header().headerSize) + before.Header().dataSize;
    // Data first, header last: until the header is written the package still
    // reads as before.
    files::Handle handle;
    if (files::open(m_packageName, files::Access::ReadWrite, files::Disposition::OpenExisting, &handle, nullptr)) {
        m_directory = before;
        LOG_ERROR(pdi_text::kCantOpen, m_packageName);
        return false;
    }
    std::vector<uint8_t> block = m_directory.Serialize();
    uint64_t end = uint64_t(m_directory.Header().headerSize) + m_directory.Header().dataSize;
    // Both callers pass the old dataSize as firstOffset, so the writing starts behind the last
    // recorded byte and touches no existing member.
    bool ok = files::seek(handle, int64_t(m_directory.Header().headerSize) + firstOffset, files::Origin::Begin,
                          nullptr) == files::ERR_NONE;
    for (size_t i = 0; ok && i < members.size(); ++i)
        ok = files::write(handle, members[i].data, members[i].size) == files::ERR_NONE;
    // The first flush comes between data and header, so that the header does not name bytes that
    // are still waiting to be written. The truncate then drops whatever lay behind the new end.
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

// Appends one new member without rewriting the package. The caller has split the path and made
// sure that no member has it; kindFlags must describe how data are already packed or encrypted, as
// nothing is converted here.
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
    // A null members pointer is accepted when count is 0.
    if (uint32_t e = CheckCall(members || !count, true))
        return e;
    const PdiDirectory before = m_directory;
    std::vector<MemberBytes> bytes;
    bytes.reserve(count);
    // Each refusal in the loop goes through here, because earlier passes may already have added
    // nodes for their members.
    auto refuse = [&](uint32_t result) {
        m_directory = before;
        return result;
    };
    for (size_t i = 0; i < count; ++i) {
        const PDI_NEW_MEMBER& m = members[i];
        // A member of size 0 may have null data; it gets a node but adds no bytes.
        if (!m.path || (!m.data && m.size)) {
            LOG_NULL_ARG();
            return refuse(FILE_ERR_NULL);
        }
        if (!PreparePath(m.path, pdi_text::kSplitError))
            return refuse(FILE_ERR_FAILED);
        uint16_t existing = PDI_NONE;
        // The search also sees the nodes added by earlier passes, so a path given twice in one
        // call is refused the second time, and the whole batch with it.
        if (FindPath(&existing)) {
            LOG_ERROR("File exist and not allowed to overwrite", m.path);
            return refuse(FILE_ERR_EXISTS);
        }
        if (!AddMemberNode(m.size, 0, time)) {
            LOG_TRACE();
            return refuse(FILE_ERR_WRITE);
        }
        // Only the pointer is kept, so the caller's bytes must stay unchanged until WriteAppended
        // has run. The order must match that of AddMemberNode: with dataSize 100, sizes 10 and 20
        // get offsets 100 and 110 and are written one behind the other.
        bytes.push_back({m.data, m.size});
    }
    return WriteAppended(bytes, before.Header().dataSize, before) ? FILE_OK : FILE_ERR_WRITE;
}

// The old header and data sizes come as arguments because m_directory, by the time this is called,
// may already describe the new package while the file still has the old layout. The package is
// replaced only by the commit at the end, so a failure before it leaves the old file in place.
bool UGP007_PakFileHandler::RewritePackage(const std::vector<uint8_t>& headerBlock, uint32_t oldHeaderSize,
                                           uint32_t oldDataSize, uint32_t cutOffset, uint32_t cutSize,
                                           const uint8_t* append, uint32_t appendSize)
{
    files::Handle in;
    if (files::open(m_packageName, files::Access::Read, files::Disposition::OpenExisting, &in, nullptr)) {
        LOG_ERROR(pdi_text::kCantOpen, m_packageName);
        return false;
    }
    files::AtomicWriter out;
    bool ok = out.begin(m_packageName) == files::ERR_NONE &&
              out.write(headerBlock.data(), headerBlock.size()) == files::ERR_NONE;
    std::vector<uint8_t> chunk(FILE_CHUNK_SIZE);
    // Copies count bytes from an offset in the old data area, a chunk at a time, so memory use
    // does not grow with the package. It does nothing once ok is false, which lets the calls
    // follow each other without tests between them.
    auto copyRange = [&](uint64_t from, uint64_t count) {
        if (!ok || count == 0)
            return;
        ok = files::seek(in, int64_t(oldHeaderSize + from), files::Origin::Begin, nullptr) == files::ERR_NONE;
        while (ok && count) {
            size_t want = count < chunk.size() ? size_t(count) : chunk.size();
            size_t done = 0;
            // A short read counts as a failure: a package with fewer bytes than its header records
            // must not be replaced by one with data missing.
            ok = files::read(in, chunk.data(), want, &done) == files::ERR_NONE && done == want &&
                 out.write(chunk.data(), done) == files::ERR_NONE;
            count -= want;
        }
    };
    copyRange(0, cutOffset);
    // The part behind the cut. With 1000 bytes of old data and a cut of 200 at 300, the first call
    // copies 0 to 299 and this one 500 bytes from 500. The cut must lie within the old data, or
    // the unsigned count would wrap.
    copyRange(uint64_t(cutOffset) + cutSize, oldDataSize - uint64_t(cutOffset) - cutSize);
    if (ok && appendSize)
        ok = out.write(append, appendSize) == files::ERR_NONE;
    // Closed before the commit, which renames the new file over this one; Windows may refuse to
    // replace a file that is still open.
    files::close(in);
    if (ok)
        ok = out.commit() == files::ERR_NONE;
    if (!ok)
        LOG_TRACE();
    return ok;
}

// A new member is appended in place, while an existing one costs a rewrite of the whole package.
// All refusals and the packing come before the first change to the directory.
uint32_t UGP007_PakFileHandler::SavePacked(const char* path, const void* buffer, uint32_t size, uint32_t mode,
                                           uint32_t time)
{
    if (uint32_t e = CheckCall(path && (buffer || !size), true))
        return e;
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    uint16_t existing = PDI_NONE;
    bool found = FindPath(&existing);
    if (found && !(mode & SAVE_MODE_OVERWRITE)) {
        LOG_ERROR("File exist and not allowed to overwrite", path);
        return FILE_ERR_EXISTS;
    }
    // Even with SAVE_MODE_OVERWRITE a folder is not replaced, since its node leads to the members
    // below it.
    if (found && m_directory.At(existing).kind == FILE_KIND_FOLDER) {
        LOG_ERROR("Not a file ", path);
        LOG_TRACE();
        return FILE_ERR_DELETE;
    }

    SaveBytes bytes;
    // Turns the buffer into the bytes to be stored, by mode; from here on length is the stored
    // size, which can differ from size.
    if (!PrepareSave(buffer, size, mode, &bytes))
        return FILE_ERR_FAILED;
    const uint8_t* data = bytes.data;
    const uint32_t length = bytes.length;
    const uint16_t kindFlags = bytes.kindFlags;

    if (!found) {
        if (!StoreMember(data, length, kindFlags, time)) {
            LOG_TRACE();
            return FILE_ERR_WRITE;
        }
        return FILE_OK;
    }

    // Overwriting: one rewrite of the whole package without the old data and
    // with the new data appended, renamed over the package when complete.
    DirectoryRollback rollback(m_directory);
    // Read before DetachMember, which lowers dataSize; RewritePackage needs the sizes that the
    // file on disk still has.
    const uint32_t oldHeaderSize = m_directory.Header().headerSize, oldDataSize = m_directory.Header().dataSize;
    PDI_ENTRY old;
    if (!DetachMember(existing, true, &old)) {
        LOG_TRACE();
        return FILE_ERR_NODE_REMOVE;
    }
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    // The gap is closed by now, so the new offset is counted from the lowered dataSize. With 1000
    // bytes of data, an old member of 200 and a new one of 250, the new offset is 800 and dataSize
    // ends at 1050, just what the rewrite below produces.
    if (!AddMemberNode(length, kindFlags, time)) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    if (!RewritePackage(m_directory.Serialize(), oldHeaderSize, oldDataSize, old.offset, old.size, data, length)) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    rollback.Keep();
    return FILE_OK;
}

uint32_t UGP007_PakFileHandler::SaveFile(const char* path, const void* buffer, uint32_t size, uint32_t time)
{
    // Whether an existing member may be overwritten depends on m_defaultMode here too, as
    // SavePacked tests its SAVE_MODE_OVERWRITE bit.
    return SavePacked(path, buffer, size, m_defaultMode, time);
}

// Takes the node out and rewrites the package without the member's bytes, so the file shrinks at
// once and the cost grows with the size of the package.
uint32_t UGP007_PakFileHandler::DeleteFile(const char* path)
{
    if (uint32_t e = CheckCall(path, true))
        return e;
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    uint16_t node;
    if (uint32_t e = FindFileToChange(path, pdi_text::kCantFind, &node))
        return e;
    DirectoryRollback rollback(m_directory);
    // Taken before DetachMember for the same reason as in SavePacked: these describe the file, not
    // the changed directory.
    const uint32_t oldHeaderSize = m_directory.Header().headerSize, oldDataSize = m_directory.Header().dataSize;
    PDI_ENTRY old;
    if (!DetachMember(node, true, &old))
        return FILE_ERR_NODE_REMOVE;
    // The cut is the deleted member's old range, and nothing is appended.
    if (!RewritePackage(m_directory.Serialize(), oldHeaderSize, oldDataSize, old.offset, old.size, nullptr, 0)) {
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    rollback.Keep();
    return FILE_OK;
}

// Moves the entry to a new node and leaves the data where they are, so only the header is written.
// The handler holds a single split path, which is why the new name is split for the check, then
// the old one for the search, then the new one again.
uint32_t UGP007_PakFileHandler::RenameFile(const char* oldPath, const char* newPath)
{
    if (uint32_t e = CheckCall(oldPath && newPath, false))
        return e;
    if (!PreparePath(newPath, "Error splitting name : "))
        return FILE_ERR_SPLIT;
    // Paths are upper-cased before the search, so a rename that differs only in the case of a-z
    // finds the member itself and is refused.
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
    // No gap is closed: the bytes stay in the data area and the new node will point to them.
    if (!DetachMember(node, false, &old))
        return FILE_ERR_NODE_REMOVE;
    // m_path still holds the old path, and CreatePath would put the member back under its old
    // name. No message is given because this same path was split without error above.
    PreparePath(newPath, nullptr);
    uint16_t fresh = m_directory.CreatePath(m_path);
    if (fresh == PDI_NONE) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    // The new node takes over the whole description of the data. The kind must come along because
    // it carries the packed and encrypted flags that were set when the member was stored.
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

// Searches for m_path, which the caller has just split; the path argument serves only the report.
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
    // Relies on the entry having been copied to old first, because the callers still need its
    // offset and size after the node is gone.
    if (!m_directory.RemoveMember(node))
        return false;
    // Keeps offsets and dataSize in step with a rewrite that cuts these bytes out. Removing 200
    // bytes at 300 from 1000 moves a member at 600 to 400 and leaves dataSize at 800; a caller
    // that passes true must therefore also cut the same range from the file.
    if (closeGap) {
        m_directory.ShiftOffsets(old->offset, old->size);
        m_directory.Header().dataSize -= old->size;
    }
    return true;
}

// Renumbers the nodes without gaps and writes the package anew with a header block of another
// capacity. The member data are copied unchanged.
uint32_t UGP007_PakFileHandler::Reorganize(int32_t spareNodes)
{
    if (!m_open || !m_directory.Loaded()) {
        LOG_NULL_ARG();
        return FILE_ERR_FAILED;
    }
    if (m_readOnly) {
        LOG_ERROR(pdi_text::kReadOnly, m_packageName);
        return FILE_ERR_READ_ONLY;
    }
    const PdiDirectory before = m_directory;
    m_directory.CompactNodes();
    // Rounded up to a multiple of 32: 5 spare nodes become 32, and 33 become 64. Zero and negative
    // counts give none.
    uint32_t spare = spareNodes > 0 ? (uint32_t(spareNodes) + 31) & ~31u : 0;
    // The next multiple of 32 above used, plus the spare: 70 used nodes give 96, and 64 also give
    // 96, so at least one node stays free unless the limit below applies.
    uint32_t capacity = (m_directory.Header().used & ~31u) + 32 + spare;
    if (capacity > PDI_MAX_CAPACITY)
        capacity = PDI_MAX_CAPACITY;
    // The new block: the used nodes, now 0 to used - 1, and nothing else.
    const PDI_HEADER old = m_directory.Header();
    // A cut of size 0 at the end of the data removes nothing. The resized directory is only a
    // temporary for the new block; m_directory itself gets the new capacity from ReadHeader below.
    if (!RewritePackage(m_directory.Resized(capacity).Serialize(), old.headerSize, old.dataSize, old.dataSize, 0,
                        nullptr, 0)) {
        m_directory = before;
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    // The file has been replaced by now, so the copy in before no longer fits it. If the new
    // header cannot be read the handler is marked as not open instead of going back to that copy.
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
    // Tests one path element per pass, with either slash as separator. In "A\..\B" the second
    // element is ".." and ends the loop, while a name such as "..A" is let through because its
    // length is not 2.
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
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    if (!FindPath(nullptr)) {
        LOG_ERROR("Can't find file,", path);
        return FILE_ERR_NOT_FOUND;
    }
    // The member is loaded through this handler and saved through m_work, so it is unpacked first
    // and then stored by mode.
    return copyBetween(*this, path, *m_work, plainName, mode, 0, FILE_ERR_READ);
}

// With a null path the member gets the plain file's name, which is why only plainName is checked
// here.
uint32_t UGP007_PakFileHandler::ImportFile(const char* plainName, const char* path, uint32_t mode)
{
    if (uint32_t e = CheckCall(plainName, true))
        return e;
    uint32_t time = 0, size = 0;
    if (m_work->GetFileTime(plainName, &time) != FILE_OK) {
        LOG_TRACE();
        return FILE_ERR_OPEN_READ;
    }
    // A test that the file can be read; the size itself is not used further, because copyBetween
    // gets it from LoadFile.
    if (m_work->GetFileSize(plainName, &size, 0) != FILE_OK) {
        m_work->CloseFile();
        LOG_ERROR("Can't get size of (file probably doesn't exist) ", plainName);
        return FILE_ERR_OPEN_READ;
    }
    // Ends the queries on m_work before the same handler is used to load the file.
    m_work->CloseFile();
    char member[FILE_PATH_SIZE];
    str_CopyCut(member, sizeof member, path ? path : plainName);
    UpperCase(member);
    return copyBetween(*m_work, plainName, *this, member, mode, time, FILE_ERR_OPEN_READ);
}

// Neither packs nor encrypts: the bytes go in with no kind flags, and an existing member is never
// overwritten. The whole file is collected in memory before the directory is touched, so a read
// error needs no rollback.
uint32_t UGP007_PakFileHandler::StoreMemberFromFile(const char* path, const char* plainName, uint32_t time)
{
    if (uint32_t e = CheckCall(path && plainName, true))
        return e;
    if (!PreparePath(path, pdi_text::kSplitError))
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
        // Goes in as the room in chunk and comes back as the number of bytes read, so it has to be
        // set again on each pass.
        uint32_t count = FILE_CHUNK_SIZE;
        result = m_work->ReadChunk(plainName, &count, chunk.data(), first);
        // Only the first call asks ReadChunk to start the file; the later ones continue it.
        first = 0;
        if (result != FILE_OK)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
    // The loop ends on any result but FILE_OK, and the end of the data is the one that means
    // success. The size limit makes the cast to 32 bits below exact.
    if (result != FILE_ERR_END_OF_DATA || bytes.size() > UINT32_MAX) {
        LOG_TRACE();
        return FILE_ERR_READ;
    }
    if (!PreparePath(path, pdi_text::kSplitError))
        return FILE_ERR_FAILED;
    if (!StoreMember(bytes.data(), uint32_t(bytes.size()), 0, time)) {
        LOG_TRACE();
        return FILE_ERR_WRITE;
    }
    return FILE_OK;
}

// Drops as many characters as prefix has, then one backslash if it comes next: "DATA\CAR\A.BIN"
// without "DATA\CAR" gives "A.BIN", and so does "DATA\CAR\" as the prefix.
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

/*
 * Loads, saves, packs, copies, lists and streams files for one handler object. Whole-file loads
 * run through OpenFile, ReadOpenFile and RestoreLoaded, which unpacks when it finds a packed
 * header; saves run through PrepareSave and then either an exclusive create or an atomic replace.
 * The size query, the loads and the chunked calls share one handle, m_handle, so opening by name
 * closes whatever was open before. ReadChunk and WriteTo therefore need a first call that opens
 * the file, and no other opening or closing call between their later ones. Failures go to the log
 * and come back as a FILE_ERR code, null or false.
 */
#include "foundation/file_handler.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"

#include <cinttypes>
#include <cstring>

namespace {

const char kNotInitialised[] = "Fileobject is not properly initialized !";
const char kCantOpen[] = "Can't open file : ";

// The second copy starts on the terminator of the first and gets the room that is left: with a
// capacity of 10 and "abc" first, 7 bytes remain for the second text and its terminator.
void fileHandlerJoinText(char* destination, size_t capacity, const char* first, const char* second)
{
    str_CopyCut(destination, capacity, first);
    size_t used = std::strlen(destination);
    str_CopyCut(destination + used, capacity - used, second);
}

// Filled on the first call and kept for the life of the program. Bytes start out mapped to
// themselves; then a to z and three bytes above ASCII are each mapped to the value 0x20 lower. The
// result does not depend on the C locale.
const uint8_t* upperTable()
{
    static uint8_t table[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i)
            table[i] = uint8_t(i);
        for (int c = 'a'; c <= 'z'; ++c)
            table[c] = uint8_t(c - 32);
        table[0xE4] = 0xC4;
        table[0xE5] = 0xC5;
        table[0xF6] = 0xD6;
        made = true;
    }
    return table;
}

} // namespace

UGP007_FileHandler::UGP007_FileHandler()
{
    // A block of zero bytes that serves only as the owner handed to later mem_Alloc calls. Without
    // it the handler stays uninitialised, and CheckInitialised turns calls away.
    m_memoryOwner = mem_Alloc(nullptr, 0, 1);
    if (!m_memoryOwner) {
        LOG_TRACE();
        return;
    }
    m_initialised = true;
}

// Called before each use of m_lzss for packing; once the work area exists it returns at once.
bool UGP007_FileHandler::EnsurePacker()
{
    if (m_lzss.work)
        return true;
    // Most handlers only ever load: the packer's 125 KB come with the first pack.
    m_lzss.work = static_cast<uint8_t*>(mem_Alloc(m_memoryOwner, LZSS_WORK_BYTES, 8));
    // A fresh work area goes with epoch 0. If the allocation failed, work stays null and the next
    // pack tries again.
    m_lzss.epoch = 0;
    if (!m_lzss.work) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// The owner goes last, after the file is closed and the alternate handler, which has an owner of
// its own, is gone.
UGP007_FileHandler::~UGP007_FileHandler()
{
    CloseFile();
    delete m_alternate;
    m_alternate = nullptr;
    if (m_memoryOwner)
        mem_Free(m_memoryOwner);
}

bool UGP007_FileHandler::CheckInitialised() const
{
    if (m_initialised)
        return true;
    LOG_ERROR(kNotInitialised);
    return false;
}

// Callers test the result as a condition, so FILE_OK has to stay zero. An uninitialised handler is
// reported ahead of a missing argument.
uint32_t UGP007_FileHandler::CheckReady(bool argumentsGiven) const
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    if (!argumentsGiven) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    return FILE_OK;
}

// The text lives in a member buffer that the next call overwrites, so it is meant to be passed
// straight on to the log.
const char* UGP007_FileHandler::ErrorText(uint32_t error)
{
    std::snprintf(m_errorText, sizeof m_errorText, "%" PRIu32, error);
    return m_errorText;
}

uint32_t UGP007_FileHandler::Reorganize(int32_t) { return FILE_OK; }

uint32_t UGP007_FileHandler::GetHandlerType() { return 1; }

// The alternate is a second handler of the same class, made on the first call, given its new name
// on later ones, and deleted by the destructor.
uint32_t UGP007_FileHandler::InitWithAlternate(const char* name, const char* alternateName, uint32_t create,
                                               uint32_t readOnly, uint32_t)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    str_CopyCut(m_name, sizeof m_name, name);
    if (!m_alternate)
        m_alternate = new UGP007_FileHandler();
    m_alternate->Init(alternateName, create, readOnly, 0);
    return FILE_OK;
}

// Only stores the name, cut to the member buffer; no file is opened or looked for here.
uint32_t UGP007_FileHandler::Init(const char* name, uint32_t, uint32_t, uint32_t)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    str_CopyCut(m_name, sizeof m_name, name);
    return FILE_OK;
}

// On success the file stays open in m_handle and m_remaining holds its size: ReadChunk starts from
// exactly this state. Callers that want only the answer must call CloseFile themselves.
uint32_t UGP007_FileHandler::GetFileSize(const char* name, uint32_t* size, uint32_t)
{
    if (uint32_t e = CheckReady(name))
        return e;
    if (!OpenFile(name, false, true))
        return FILE_ERR_NOT_FOUND;
    uint64_t fileSize = 0;
    if (files::size(m_handle, &fileSize) != files::ERR_NONE || fileSize > UINT32_MAX) {
        // With a null size pointer the call is just an existence check, so a size that can't be
        // read or doesn't fit 32 bits is no error then.
        if (size) {
            LOG_ERROR("Can't get file size :", name);
            CloseFile();
            return FILE_ERR_NO_SIZE;
        }
    }
    m_remaining = uint32_t(fileSize);
    if (size)
        *size = uint32_t(fileSize);
    return FILE_OK;
}

// The time is set to UINT32_MAX before the lookup, so a failed lookup leaves that value behind. A
// found time is cut to 32 bits.
uint32_t UGP007_FileHandler::GetFileTime(const char* name, uint32_t* time)
{
    if (uint32_t e = CheckReady(name && time))
        return e;
    *time = UINT32_MAX;
    int64_t seconds = 0;
    if (files::fileTime(name, &seconds) != files::ERR_NONE) {
        LOG_ERROR("Can't file ", name);
        return FILE_ERR_NOT_FOUND;
    }
    *time = uint32_t(seconds);
    return FILE_OK;
}

// want is how much to ask for, size how much must arrive: 90 bytes read for a size of 100 give
// FILE_ERR_SHORT_READ. The handle is closed and reset before the outcome is looked at, so it is
// released on each path. A null readError leaves only a trace line in the log.
uint32_t UGP007_FileHandler::ReadAndClose(files::Handle* handle, const char* name, void* buffer, size_t want,
                                          uint32_t size, const char* readError, const char* shortRead)
{
    size_t done = 0;
    const uint32_t error = files::read(*handle, buffer, want, &done);
    files::close(*handle);
    *handle = files::INVALID_HANDLE;
    if (error != files::ERR_NONE) {
        if (readError)
            LOG_ERROR(readError, name);
        else
            LOG_TRACE();
        return FILE_ERR_READ;
    }
    if (done != size) {
        LOG_ERROR(shortRead, name);
        return FILE_ERR_SHORT_READ;
    }
    return FILE_OK;
}

uint32_t UGP007_FileHandler::ReadOpenFile(const char* name, void* buffer, uint32_t size)
{
    const uint32_t result =
        ReadAndClose(&m_handle, name, buffer, size, size, "Can't read file : ", "Couldn't read whole file into memory");
    // The handle is already closed and invalid by now; this also clears m_existed.
    CloseFile();
    return result;
}

// Reads the stored bytes as they are, without looking for a packed header. A file longer than size
// gives its first size bytes and succeeds; a shorter one fails.
uint32_t UGP007_FileHandler::LoadRaw(const char* name, void* buffer, uint32_t size)
{
    if (!name || !buffer || size == 0) {
        LOG_NULL_ARG();
        return FILE_ERR_NULL;
    }
    if (!OpenFile(name, false, true)) {
        LOG_ERROR(kCantOpen, name);
        return FILE_ERR_OPEN_READ;
    }
    return ReadOpenFile(name, buffer, size);
}

// Takes over the loaded block: it is returned unchanged when there is no packed header, and
// otherwise freed on each path, failures included. The size changes to the unpacked length only on
// success.
void* UGP007_FileHandler::RestoreLoaded(const char* name, uint8_t* loaded, uint32_t* size, void* memoryOwner)
{
    PACKED_FILE_HEADER header;
    if (!packed_HasHeader(loaded, *size, &header))
        return loaded;
    // The size check comes before the allocation: a corrupt header must not
    // make us ask for gigabytes.
    if (!packed_CheckSizes(name, *size, header, m_damageKind)) {
        mem_Free(loaded);
        LOG_TRACE();
        return nullptr;
    }
    auto* output = static_cast<uint8_t*>(mem_Alloc(memoryOwner, header.unpackedSize, 1));
    if (!output) {
        mem_Free(loaded);
        LOG_TRACE();
        return nullptr;
    }
    if (!packed_Restore(name, loaded, *size, header, output, m_damageKind)) {
        mem_Free(output);
        mem_Free(loaded);
        LOG_TRACE();
        return nullptr;
    }
    mem_Free(loaded);
    *size = header.unpackedSize;
    return output;
}

// The caller owns the returned block and frees it, for instance with FreeBuffer. Only the pointer
// tells success: after a failed read or unpack, the size may already hold the stored length.
void* UGP007_FileHandler::LoadUnpack(const char* name, uint32_t* size, void* memoryOwner)
{
    if (!CheckInitialised())
        return nullptr;
    if (!size || !name) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // One open serves the size and the read.
    uint64_t fileSize = 0;
    if (!OpenFile(name, false, true)) {
        LOG_ERROR("File doesn't exist ", name);
        return nullptr;
    }
    // Sizes are 32 bits wide from here on, so a file of 4294967296 bytes or more is refused rather
    // than cut.
    if (files::size(m_handle, &fileSize) != files::ERR_NONE || fileSize > UINT32_MAX) {
        LOG_ERROR("Can't get file size :", name);
        CloseFile();
        LOG_ERROR("File doesn't exist ", name);
        return nullptr;
    }
    // Empty files load as an empty buffer: they are what was saved.
    auto* loaded = static_cast<uint8_t*>(mem_Alloc(memoryOwner, uint32_t(fileSize), 1));
    if (!loaded) {
        CloseFile();
        LOG_TRACE();
        return nullptr;
    }
    *size = uint32_t(fileSize);
    // There is nothing to read or unpack, so the file is closed here; on the other path
    // ReadOpenFile does it.
    if (fileSize == 0) {
        CloseFile();
        return loaded;
    }
    if (ReadOpenFile(name, loaded, uint32_t(fileSize)) != FILE_OK) {
        mem_Free(loaded);
        LOG_TRACE();
        return nullptr;
    }
    // On failure RestoreLoaded has already freed the loaded block, so freeing it again here would
    // be a double free.
    void* result = RestoreLoaded(name, loaded, size, memoryOwner);
    if (!result)
        LOG_TRACE();
    return result;
}

void* UGP007_FileHandler::LoadFile(const char* name, uint32_t* size) { return LoadUnpack(name, size, m_memoryOwner); }

uint32_t UGP007_FileHandler::FreeBuffer(void* buffer)
{
    if (uint32_t e = CheckReady(buffer))
        return e;
    mem_Free(buffer);
    return FILE_OK;
}

// Returns a work buffer the caller must free, or null on failure. A length of 0 is not a failure:
// it tells PrepareSave to store the plain bytes.
uint8_t* UGP007_FileHandler::BuildPacked(const void* buffer, uint32_t size, uint32_t mode, uint32_t* length,
                                         uint16_t* flags)
{
    // Added in 64 bits, because a size near UINT32_MAX plus the extra room would wrap to a small
    // number in 32 bits and give a buffer far too short.
    uint64_t workSize = uint64_t(size) + PACKED_WORK_EXTRA;
    if (workSize > UINT32_MAX) {
        LOG_ERROR("Buffer too large to pack");
        return nullptr;
    }
    if (!EnsurePacker())
        return nullptr;
    auto* work = static_cast<uint8_t*>(mem_Alloc(m_memoryOwner, uint32_t(workSize), 4));
    if (!work)
        return nullptr;
    // Any header byte that packed_Build leaves alone is then zero, not old memory contents.
    std::memset(work, 0, PACKED_HEADER_SIZE);
    *length = uint32_t(packed_Build(&m_lzss, static_cast<const uint8_t*>(buffer), size, mode, work, flags));
    return work;
}

// Only work belongs to this object; data points either into it or at the caller's buffer, which
// must not be freed here.
UGP007_FileHandler::SaveBytes::~SaveBytes()
{
    if (work)
        mem_Free(work);
}

// Unless packing or encryption is asked for, out merely borrows the caller's buffer, which must
// then stay valid until the bytes are written.
bool UGP007_FileHandler::PrepareSave(const void* buffer, uint32_t size, uint32_t mode, SaveBytes* out)
{
    out->data = static_cast<const uint8_t*>(buffer);
    out->length = size;
    if (!(mode & (SAVE_MODE_PACK | SAVE_MODE_ENCRYPT)))
        return true;
    uint32_t packedLength = 0;
    out->work = BuildPacked(buffer, size, mode, &packedLength, &out->kindFlags);
    if (!out->work) {
        LOG_TRACE();
        return false;
    }
    // With a length of 0, data and length keep pointing at the plain input; the unused work buffer
    // is freed with out.
    if (packedLength) {
        out->data = out->work;
        out->length = packedLength;
    }
    return true;
}

uint32_t UGP007_FileHandler::SavePacked(const char* name, const void* buffer, uint32_t size, uint32_t mode, uint32_t)
{
    // A null buffer is accepted with a size of 0, which saves an empty file.
    if (uint32_t e = CheckReady(name && (buffer || !size)))
        return e;
    // Asks only whether the file can be opened. GetFileSize leaves it open, so the close must
    // follow before the same name is written.
    bool found = GetFileSize(name, nullptr, 0) == FILE_OK;
    CloseFile();
    if (found && !(mode & SAVE_MODE_OVERWRITE)) {
        LOG_INFO("Not allowed to overwrite", name);
        return FILE_ERR_EXISTS;
    }
    // A read-only file is refused even where overwriting is allowed, and before any time is spent
    // on packing.
    bool readOnly = false;
    if (found && files::isReadOnly(name, &readOnly) == files::ERR_NONE && readOnly) {
        LOG_ERROR(kCantOpen, name);
        return FILE_ERR_OPEN_WRITE;
    }
    SaveBytes bytes;
    if (!PrepareSave(buffer, size, mode, &bytes))
        return FILE_ERR_FAILED;
    const uint8_t* data = bytes.data;
    const uint32_t length = bytes.length;
    uint32_t result = FILE_OK;
    if (!(mode & SAVE_MODE_OVERWRITE)) {
        // Exclusive creation: a file that appeared since the look above (a
        // second save racing for the name) is never overwritten.
        uint32_t e = files::writeFileNew(name, data, length);
        if (e == files::ERR_FILE_EXISTS) {
            LOG_INFO("Not allowed to overwrite", name);
            result = FILE_ERR_EXISTS;
        } else if (e == files::ERR_PATH_NOT_FOUND || e == files::ERR_ACCESS_DENIED) {
            LOG_ERROR(kCantOpen, name);
            result = FILE_ERR_OPEN_WRITE;
        } else if (e != files::ERR_NONE) {
            LOG_ERROR("Can't write file :", name, ErrorText(e));
            result = FILE_ERR_WRITE;
        }
        return result;
    }
    // The old file stays whole until the new one is complete on disk.
    files::AtomicWriter out;
    if (out.begin(name) != files::ERR_NONE) {
        LOG_ERROR(kCantOpen, name);
        result = FILE_ERR_OPEN_WRITE;
    } else {
        uint32_t e = out.write(data, length);
        // The commit runs only after a complete write, and an error from either step is reported
        // the same way.
        if (e == files::ERR_NONE)
            e = out.commit();
        if (e != files::ERR_NONE) {
            LOG_ERROR("Can't write file :", name, ErrorText(e));
            result = FILE_ERR_WRITE;
        }
    }
    return result;
}

uint32_t UGP007_FileHandler::SaveFile(const char* name, const void* buffer, uint32_t size, uint32_t time)
{
    return SavePacked(name, buffer, size, m_defaultMode, time);
}

uint32_t UGP007_FileHandler::CopyFile(const char* source, const char* destination, uint32_t overwrite)
{
    if (uint32_t e = CheckReady(source && destination))
        return e;
    if (files::copyFile(source, destination, overwrite == 0) != files::ERR_NONE) {
        LOG_ERROR("Can't copy file", source);
        return FILE_ERR_COPY;
    }
    return FILE_OK;
}

// An open handle can block deletion on some systems, so the handler's own is closed first. This
// happens whichever file it belongs to, and so ends a chunked read in progress.
uint32_t UGP007_FileHandler::DeleteFile(const char* name)
{
    if (uint32_t e = CheckReady(name))
        return e;
    CloseFile();
    if (files::removeFile(name) != files::ERR_NONE) {
        LOG_ERROR("Can't delete file", name);
        return FILE_ERR_DELETE;
    }
    return FILE_OK;
}

uint32_t UGP007_FileHandler::DirScanAll(uint32_t first, const char* folder, FILE_DIR_ENTRY* entry)
{
    return DirScan(first, folder, "*.*", entry);
}

// Folder and name are joined without adding a separator, so the folder must bring its own: "data/"
// and "a.txt" give "data/a.txt". Size and time are cut to 32 bits, and both size fields get the
// same value.
void UGP007_FileHandler::FillEntry(const char* folder, const files::ScanEntry& found, FILE_DIR_ENTRY* entry)
{
    entry->size = uint32_t(found.size);
    entry->secondSize = uint32_t(found.size);
    entry->kind = found.directory ? FILE_KIND_FOLDER : FILE_KIND_FILE;
    entry->time = uint32_t(found.time);
    fileHandlerJoinText(entry->fullPath, sizeof entry->fullPath, folder, found.name.c_str());
    str_CopyCut(entry->folder, sizeof entry->folder, folder);
    str_CopyCut(entry->name, sizeof entry->name, found.name.c_str());
}

// A call with first set collects the whole match list and returns its first entry; calls with
// first at 0 return the rest. The list is a snapshot, so files created later don't show up. After
// the last entry the scan is freed, searchHandle becomes -1 and FILE_ERR_NO_MORE is returned.
uint32_t UGP007_FileHandler::DirScan(uint32_t first, const char* folder, const char* mask, FILE_DIR_ENTRY* entry)
{
    if (uint32_t e = CheckReady(folder && mask && entry))
        return e;
    // Handles are indexes into m_scans; a negative one, one past the end, or one whose scan has
    // finished is not running.
    auto running = [&](int32_t handle) {
        return handle >= 0 && size_t(handle) < m_scans.size() && m_scans[size_t(handle)];
    };
    // A restart drops the scan the entry still holds. searchHandle is read here, so it must be set
    // before the very first call too, for example to -1; a stray index could end another caller's
    // scan.
    if (first) {
        if (running(entry->searchHandle))
            m_scans[size_t(entry->searchHandle)].reset();
        entry->searchHandle = -1;
        // The search text is the folder followed by the mask; like the system
        // search, its last element is the mask and the rest the folder.
        std::string search = std::string(folder) + mask;
        // "data/maps/" with "*.dat" is searched as "*.dat" in "data/maps/", and "C:" with "*.txt"
        // keeps the colon in the folder part. Without any separator the search runs in the current
        // folder.
        size_t split = search.find_last_of("\\/:");
        std::string where = split == std::string::npos ? std::string(".") : search.substr(0, split + 1);
        std::string pattern = split == std::string::npos ? search : search.substr(split + 1);
        auto scan = std::make_unique<Scan>();
        if (files::scanFolder(where.c_str(), pattern.c_str(), &scan->entries) != files::ERR_NONE) {
            LOG_ERROR("Can't find first file that matches filemask ", search.c_str());
            return FILE_ERR_FAILED;
        }
        // The lowest free slot is reused and slots are never erased, so the indexes held by other
        // running scans stay valid.
        size_t slot = 0;
        while (slot < m_scans.size() && m_scans[slot])
            ++slot;
        if (slot == m_scans.size())
            m_scans.emplace_back();
        m_scans[slot] = std::move(scan);
        entry->searchHandle = int32_t(slot);
    } else if (!running(entry->searchHandle)) {
        LOG_ERROR("You must init Dir befor you run it");
        return FILE_ERR_FAILED;
    }
    Scan& scan = *m_scans[size_t(entry->searchHandle)];
    if (scan.next >= scan.entries.size()) {
        m_scans[size_t(entry->searchHandle)].reset();
        entry->searchHandle = -1;
        return FILE_ERR_NO_MORE;
    }
    // The folder text comes from this call, not from the one that began the scan, so the same
    // folder has to be passed each time.
    FillEntry(folder, scan.entries[scan.next++], entry);
    return FILE_OK;
}

// Opens either a handle or a C stream, as the mode says, never both. endPosition is not set here,
// though AtEnd compares against it.
uint32_t UGP007_FileHandler::OpenRaw(const char* name, RAW_FILE* raw, uint32_t mode)
{
    if (uint32_t e = CheckReady(name && raw))
        return e;
    if (mode & RAW_MODE_HANDLE) {
        uint32_t e = files::open(name, files::Access::Read, files::Disposition::OpenExisting, &raw->handle, nullptr);
        if (e != files::ERR_NONE) {
            LOG_ERROR("Can't open file :", name, ErrorText(e));
            return FILE_ERR_FAILED;
        }
    } else {
        raw->stream = files::openStream(name, (mode & RAW_MODE_BINARY) ? "rb" : "rt");
        if (!raw->stream) {
            LOG_ERROR("Can't open file :", name, ErrorText(files::lastError()));
            return FILE_ERR_FAILED;
        }
    }
    return FILE_OK;
}

// Both members are reset, so a second call finds nothing left to close.
void UGP007_FileHandler::CloseRaw(RAW_FILE* raw)
{
    if (!raw)
        return;
    if (raw->stream)
        std::fclose(raw->stream);
    files::close(raw->handle);
    raw->stream = nullptr;
    raw->handle = files::INVALID_HANDLE;
}

uint32_t UGP007_FileHandler::RenameFile(const char* oldName, const char* newName)
{
    if (uint32_t e = CheckReady(oldName && newName))
        return e;
    uint32_t e = files::moveFile(oldName, newName);
    if (e != files::ERR_NONE) {
        LOG_ERROR("Can't rename file :", oldName, ErrorText(e));
        return FILE_ERR_FAILED;
    }
    return FILE_OK;
}

// FILE_ERR_AT_END is the "yes" answer; FILE_OK means that more is left or that nothing is open.
// endPosition may lie before the real end of the file: with endPosition 500, offset 500 counts as
// the end.
uint32_t UGP007_FileHandler::AtEnd(RAW_FILE* raw)
{
    if (uint32_t e = CheckReady(raw))
        return e;
    if (raw->stream) {
        // ftell gives -1 on failure. Cast to unsigned, that would be a huge offset and look like
        // the end, hence the sign test first.
        long at = std::ftell(raw->stream);
        if (std::feof(raw->stream) || (at >= 0 && uint64_t(at) >= raw->endPosition))
            return FILE_ERR_AT_END;
    } else if (raw->handle != files::INVALID_HANDLE) {
        uint64_t at = 0;
        // Moving by 0 from the current place changes nothing and only fetches the offset.
        if (files::seek(raw->handle, 0, files::Origin::Current, &at) == files::ERR_NONE && at >= raw->endPosition)
            return FILE_ERR_AT_END;
    }
    return FILE_OK;
}

bool UGP007_FileHandler::OpenFile(const char* name, bool create, bool readOnly)
{
    CloseFile();
    files::Access access = readOnly ? files::Access::Read : files::Access::ReadWrite;
    files::Disposition disposition = create ? files::Disposition::OpenAlways : files::Disposition::OpenExisting;
    bool existed = false;
    uint32_t e = files::open(name, access, disposition, &m_handle, &existed);
    // A missing file is not logged here, since some callers only ask whether it exists; the others
    // add their own message.
    if (e == files::ERR_FILE_NOT_FOUND || e == files::ERR_PATH_NOT_FOUND)
        return false;
    // A file that can't be opened as asked is tried again for reading only. True therefore doesn't
    // promise that a later write will work.
    if (e == files::ERR_ACCESS_DENIED)
        e = files::open(name, files::Access::Read, files::Disposition::OpenExisting, &m_handle, &existed);
    if (e != files::ERR_NONE) {
        char detail[24];
        // The leading quote closes the one opened in the message, so the log shows: Can't open
        // file 'a.dat' 5.
        std::snprintf(detail, sizeof detail, "' %" PRIu32, e);
        LOG_ERROR("Can't open file '", name, detail);
        return false;
    }
    m_existed = existed;
    return true;
}

// m_remaining is left as it was; GetFileSize sets it anew for the next chunked read.
void UGP007_FileHandler::CloseFile()
{
    files::close(m_handle);
    m_handle = files::INVALID_HANDLE;
    m_existed = false;
}

bool UGP007_FileHandler::Seek(int64_t offset, files::Origin origin)
{
    if (m_handle == files::INVALID_HANDLE) {
        LOG_ERROR("No file open for seek");
        return false;
    }
    if (files::seek(m_handle, offset, origin, nullptr) != files::ERR_NONE) {
        LOG_ERROR("Can't set filepointer at desiret position");
        return false;
    }
    return true;
}

// count goes in as the bytes wanted and comes back as the bytes read, even on failure. Getting
// fewer than wanted is not an error here; ReadChunk deals with it.
bool UGP007_FileHandler::Read(void* buffer, uint32_t* count)
{
    size_t done = 0;
    uint32_t e = files::read(m_handle, buffer, *count, &done);
    *count = uint32_t(done);
    if (e != files::ERR_NONE) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// On failure count becomes 0, whatever part may have reached the disk; on success it keeps its
// value.
bool UGP007_FileHandler::Write(const void* buffer, uint32_t* count)
{
    uint32_t e = files::write(m_handle, buffer, *count);
    if (e != files::ERR_NONE) {
        *count = 0;
        LOG_ERROR("Can't write buffer to disk, system returned", ErrorText(e));
        return false;
    }
    return true;
}

// Call with first set to open the file, then with first at 0 until FILE_ERR_END_OF_DATA. For a
// file of 250 bytes and a count of 100, the calls deliver 100, 100 and 50 bytes, and the fourth
// reports the end. count must be set again before each call, as it is overwritten.
uint32_t UGP007_FileHandler::ReadChunk(const char* name, uint32_t* count, void* buffer, uint32_t first)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    if (!count) {
        LOG_NULL_ARG();
        return FILE_ERR_FAILED;
    }
    if (first) {
        uint32_t fileSize = 0;
        // Opens the file and sets m_remaining. The qualified name picks this class's own version
        // even if a derived class has another.
        if (UGP007_FileHandler::GetFileSize(name, &fileSize, 0) != FILE_OK) {
            LOG_ERROR("File doesn't exist ", name ? name : log_EmptyText);
            return FILE_ERR_NO_SIZE;
        }
    }
    if (*count > m_remaining)
        *count = m_remaining;
    if (!buffer) {
        LOG_NULL_ARG();
        return FILE_ERR_FAILED;
    }
    // The file is closed only on this call, the one after the last byte; a caller that stops
    // earlier leaves it open.
    if (m_remaining == 0) {
        CloseFile();
        return FILE_ERR_END_OF_DATA;
    }
    uint32_t wanted = *count;
    if (!Read(buffer, count)) {
        LOG_TRACE();
        return FILE_ERR_FAILED;
    }
    if (*count == 0 && wanted) {
        // The file shrank under us: stop rather than ask for the same again.
        CloseFile();
        m_remaining = 0;
        LOG_ERROR("Can't read file : ", name ? name : log_EmptyText);
        return FILE_ERR_READ;
    }
    // Counts what really arrived, so a short read is made up by later calls.
    m_remaining -= *count;
    return FILE_OK;
}

// Appends to a file, creating it if needed. With open at 0 the data goes to the file an earlier
// call left open; after success it stays open for more, while a failed write closes it.
uint32_t UGP007_FileHandler::WriteTo(const char* name, const void* buffer, uint32_t count, uint32_t open)
{
    if (!CheckInitialised())
        return FILE_ERR_FAILED;
    if (open) {
        if (!name || !OpenFile(name, true, false)) {
            LOG_ERROR(kCantOpen, name ? name : log_EmptyText);
            return FILE_ERR_OPEN_WRITE;
        }
        // Opening keeps the existing contents and starts at offset 0, so without this move the old
        // data would be overwritten.
        if (!Seek(0, files::Origin::End)) {
            LOG_TRACE();
            return FILE_ERR_FAILED;
        }
    }
    uint32_t e = files::write(m_handle, buffer, count);
    if (e != files::ERR_NONE) {
        LOG_ERROR("Can't write to file :", name ? name : log_EmptyText, ErrorText(e));
        CloseFile();
        return FILE_ERR_WRITE;
    }
    return FILE_OK;
}

uint8_t UGP007_FileHandler::UpperCaseByte(uint8_t c) { return upperTable()[c]; }

// Changes the text in place. An empty name returns false without a log line, unlike a null one.
bool UGP007_FileHandler::UpperCase(char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    if (!*name)
        return false;
    const uint8_t* table = upperTable();
    // The cast matters where char is signed: byte 0xE4 would otherwise index the table at -28.
    for (char* p = name; *p; ++p)
        *p = char(table[uint8_t(*p)]);
    return true;
}

// Any of the three outputs may be null, but each one given must hold capacity bytes.
// "data/maps/town.tar.gz" splits into "data/maps/", "town" and ".tar.gz"; the separator stays with
// the folder and the dot with the extension, so the parts joined give the path back.
bool UGP007_FileHandler::SplitPath(const char* path, char* folder, char* baseName, char* extension, uint32_t capacity)
{
    if (!path || (!folder && !baseName && !extension)) {
        LOG_NULL_ARG();
        return false;
    }
    if (!*path) {
        LOG_ERROR("Source string is empty");
        return false;
    }
    size_t length = std::strlen(path);
    size_t restStart = 0;
    for (size_t i = 0; i < length; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            restStart = i + 1;
    // The search begins after the last separator, so a dot in a folder name doesn't count, and it
    // stops at the first dot. ".cfg" thus has an empty base name.
    size_t dot = restStart;
    while (dot < length && path[dot] != '.')
        ++dot;
    // Base name and extension are measured together, and the check holds even for outputs left
    // null: "town.dat" has 8 characters and needs a capacity of at least 9. Nothing is written
    // before this check passes.
    if (restStart >= capacity || length - restStart >= capacity) {
        LOG_ERROR("Not enough memory in destination memory area");
        return false;
    }
    if (folder) {
        std::memcpy(folder, path, restStart);
        folder[restStart] = '\0';
    }
    if (baseName) {
        std::memcpy(baseName, path + restStart, dot - restStart);
        baseName[dot - restStart] = '\0';
    }
    if (extension) {
        std::memcpy(extension, path + dot, length - dot);
        extension[length - dot] = '\0';
    }
    return true;
}

// capacity goes in as the room in output and comes back as the length lzss_Pack reports; on
// failure it keeps its old value.
bool UGP007_FileHandler::LzssPack(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* capacity)
{
    if (!capacity) {
        LOG_NULL_ARG();
        return false;
    }
    if (!EnsurePacker())
        return false;
    size_t room = *capacity;
    if (!lzss_Pack(&m_lzss, input, inputLength, output, &room))
        return false;
    *capacity = uint32_t(room);
    return true;
}

// Unpacking needs no work area, so neither EnsurePacker nor an initialised handler is required.
bool UGP007_FileHandler::LzssUnpack(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                    uint32_t expectedLength)
{
    return lzss_Unpack(input, inputLength, output, expectedLength);
}

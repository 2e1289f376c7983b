/*
 * Turns game paths into host paths, runs POSIX calls on them and reports failures as Win32
 * numbers, the last of which is kept per thread. Calls that take a game path pass it through
 * resolve() first; the handle calls work on plain descriptors, such as open() gives. Replacing
 * writes go through AtomicWriter: begin() makes a locked temporary beside the target, write()
 * fills it, and commit() or commitNew() gives it the final name. sweepTemporaries() relies on that
 * lock to tell a leftover from a file still being written.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace files {

// The sweep knows temporaries by this prefix, so after a change it would no longer find those made
// under the old one.
const char kTemporaryMarker[] = ".vrax2-temp-";

namespace {

// Success does not reset it, so it means something only right after a call that reported failure.
thread_local uint32_t t_lastError = 0;

uint32_t fail(uint32_t error)
{
    t_lastError = error;
    return error;
}

// Must come straight after the failed call, before anything else can change errno.
uint32_t failErrno() { return fail(errorFromErrno(errno)); }

// Folds to upper case: 'a' (97) becomes 'A' (65). Bytes outside a-z pass unchanged, so accented
// letters in UTF-8 names must match exactly.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool equalFold(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    // Equal lengths also keep the index below inside both names.
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// Asks about the name itself, not what it leads to: a dangling link counts as present, while
// exists() says no to it.
bool lexists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The folder part of a host path ("." for a bare name).
std::string filesFolderOf(const std::string& path)
{
    // "Data/Cars.Bin" gives "Data", and "/x" gives "/" rather than an empty string.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A new name is an entry in the folder, so it is durable only once the folder itself is flushed.
// Errors are dropped: by now the file already has its name.
void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// With "*.bin" and "a.b.bin" the star first takes nothing, then "a". ".b" matches, but 'i' meets
// '.', so the mask goes back to ".bin" and the star takes more until the last ".bin" fits.
bool maskMatch(const char* mask, const char* name)
{
    // Iterative '*' matching with one back-track point: linear in practice.
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name) {
        // The star is tested before plain characters; otherwise a '*' in the name itself would use
        // it up as a literal.
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask && (*mask == '?' || foldAscii(*mask) == foldAscii(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up; stars left in the mask match an empty run.
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

// Facts of a game path, or the failure (a null path is an invalid parameter).
uint32_t statPath(const char* path, struct stat* st)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    if (::stat(resolve(path).c_str(), st) != 0)
        return failErrno();
    return ERR_NONE;
}

} // namespace

// Every errno but 0 gives a number other than 0, so callers can test the result as a plain yes or
// no.
uint32_t errorFromErrno(int error)
{
    switch (error) {
    case 0: return ERR_NONE;
    // ENOENT does not tell a missing file from a missing folder on the way; open() and
    // scanFolder() settle that themselves.
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM: return ERR_ACCESS_DENIED;
    case EBADF: return ERR_INVALID_HANDLE;
    case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERR_WRITE_PROTECT;
    case ESPIPE: return ERR_SEEK;
    case EIO: return ERR_GEN_FAILURE;
    case EBUSY:
    case ETXTBSY: return ERR_SHARING_VIOLATION;
    // copyFile() and commitNew() report ERR_FILE_EXISTS for a taken name instead; open() with
    // CreateNew ends up here.
    case EEXIST: return ERR_ALREADY_EXISTS;
    case EINVAL: return ERR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERR_DISK_FULL;
    case ENOTEMPTY: return ERR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERR_FILENAME_TOO_LONG;
    case EISDIR: return ERR_ACCESS_DENIED; // Win32 refuses to open a folder as a file this way
    default: return ERR_GEN_FAILURE;
    }
}

uint32_t lastError() { return t_lastError; }

// Builds the host path from the left, looking up each element in the folder found so far. If the
// disk holds Data/Cars.Bin, then for "DATA\cars.bin" the scan of "." turns DATA into Data, and the
// scan of "Data/" turns cars.bin into Cars.Bin. Null gives an empty path.
std::string resolve(const char* gamePath)
{
    if (!gamePath)
        return std::string();
    std::string path(gamePath);
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string result;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool searching = true; // false once an element is missing: nothing below it exists
    // The last element moves pos to size + 1, which ends the loop. After a trailing slash pos
    // equals size, and one empty element is still seen.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string element = path.substr(pos, slash - pos);
        bool last = slash == path.size();
        pos = slash + 1;
        // Doubled and trailing slashes give empty elements that add nothing: "a//b" becomes "a/b",
        // and "a/" keeps its one slash.
        if (element.empty()) {
            if (!last && !result.empty() && result.back() != '/')
                result += '/';
            continue;
        }
        std::string folder = result.empty() ? std::string(".") : result;
        std::string candidate = result + element;
        // The folder is read only when the exact name is missing, which spares a scan in the
        // common case and lets the exact name win.
        if (searching && element != "." && element != ".." && !lexists(candidate)) {
            std::string found;
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (dirent* d = ::readdir(dir)) {
                    // readdir gives names in no fixed order; taking the smallest makes the choice
                    // the same on each run.
                    if (equalFold(element, d->d_name) && (found.empty() || std::strcmp(d->d_name, found.c_str()) < 0))
                        found = d->d_name;
                }
                ::closedir(dir);
            }
            if (found.empty())
                searching = false;
            else
                candidate = result + found;
        }
        // Without a match the candidate still has the spelling given, which is the name a new file
        // will get.
        result = candidate;
        if (!last)
            result += '/';
    }
    return result;
}

bool matchMask(const char* mask, const char* name)
{
    if (!mask || !name)
        return false;
    if (maskMatch(mask, name))
        return true;
    size_t n = std::strlen(mask);
    // "*.*" on "README" fails above for want of a dot; without its last two characters the mask is
    // "*", which matches. In the same way "save.*" matches "save".
    if (n >= 2 && mask[n - 2] == '.' && mask[n - 1] == '*' && !std::strchr(name, '.')) {
        std::string shorter(mask, n - 2);
        return maskMatch(shorter.c_str(), name);
    }
    return false;
}

std::string absolutePath(const char* gamePath)
{
    std::string given = resolve(gamePath ? gamePath : "");
    std::error_code error;
    // An empty path stands for the current folder. On an error the path stays as resolved and is
    // still normalised below.
    std::filesystem::path absolute = std::filesystem::absolute(given.empty() ? "." : given, error);
    if (error)
        absolute = std::filesystem::path(given);
    std::string normal = absolute.lexically_normal().string();
    // "dir/." normalises to "dir/"; a path that names a file keeps no slash.
    if (normal.size() > 1 && normal.back() == '/' && !given.empty() && given.back() != '/')
        normal.pop_back();
    return normal;
}

std::string currentFolder()
{
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    // The caller gets an empty string, and lastError() tells why.
    if (error)
        fail(errorFromErrno(error.value()));
    return folder;
}

// Like isWritable(), exists() and isDirectory(), this answers false for a null path and leaves
// lastError() alone.
bool isReadable(const char* path) { return path && ::access(resolve(path).c_str(), R_OK) == 0; }

bool isWritable(const char* path) { return path && ::access(resolve(path).c_str(), W_OK) == 0; }

uint32_t touch(const char* path)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    int fd = ::open(resolve(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return failErrno();
    const bool renewed = ::futimens(fd, nullptr) == 0;
    // The error is taken before the descriptor is closed, since closing may change errno.
    const uint32_t error = renewed ? ERR_NONE : failErrno();
    ::close(fd);
    return error;
}

bool exists(const char* path)
{
    struct stat st;
    return path && ::stat(resolve(path).c_str(), &st) == 0;
}

bool isDirectory(const char* path)
{
    struct stat st;
    return path && ::stat(resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t fileSize(const char* path, uint64_t* size)
{
    struct stat st;
    if (uint32_t e = statPath(path, &st))
        return e;
    // The result pointer may be null, and on failure its target is left as it was.
    if (size)
        *size = uint64_t(st.st_size);
    return ERR_NONE;
}

uint32_t fileTime(const char* path, int64_t* seconds)
{
    struct stat st;
    if (uint32_t e = statPath(path, &st))
        return e;
    if (seconds)
        *seconds = int64_t(st.st_mtime);
    return ERR_NONE;
}

uint32_t setFileTime(const char* path, int64_t seconds)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    struct timeval times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_usec = 0;
    // utimes sets both times, so the last access time is given the same value as the last write
    // time.
    times[1] = times[0];
    if (::utimes(resolve(path).c_str(), times) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t isReadOnly(const char* path, bool* readOnly)
{
    struct stat st;
    if (uint32_t e = statPath(path, &st))
        return e;
    // One write bit is enough to make the file not read-only: 0444 gives true, 0464 gives false.
    if (readOnly)
        *readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return ERR_NONE;
}

uint32_t setReadOnly(const char* path, bool readOnly)
{
    struct stat st;
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    std::string host = resolve(path);
    if (::stat(host.c_str(), &st) != 0)
        return failErrno();
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so chmod
    // changes nothing but the write bits.
    mode_t mode = st.st_mode & 07777;
    if (readOnly) {
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        // The umask can be read only by setting it, so it is put back at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        // The owner always regains writing, the others only as the umask allows: with 022, 0444
        // becomes 0644; with 002 it becomes 0664.
        mode |= S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask);
    }
    if (::chmod(host.c_str(), mode) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t removeFile(const char* path)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    std::string host = resolve(path);
    struct stat st;
    // lstat keeps a link to a folder from counting as a folder: the link itself is removed.
    if (::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(ERR_ACCESS_DENIED);
    if (::unlink(host.c_str()) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t moveFile(const char* from, const char* to)
{
    if (!from || !to)
        return fail(ERR_INVALID_PARAMETER);
    std::string source = resolve(from);
    std::string target = resolve(to);
    if (!lexists(source))
        return fail(ERR_FILE_NOT_FOUND);
    // A rename onto the same file under another case is allowed, as on Windows.
    if (lexists(target)) {
        struct stat a, b;
        // The same inode on the same device means that both names lead to one file, so nothing
        // would be overwritten.
        if (::stat(source.c_str(), &a) != 0 || ::stat(target.c_str(), &b) != 0 || a.st_ino != b.st_ino ||
            a.st_dev != b.st_dev)
            return fail(ERR_ALREADY_EXISTS);
        // resolve() gave the target the old spelling, so the last element is taken again as the
        // caller wrote it. Moving cars.bin to "Data\CARS.BIN" would otherwise rename Data/cars.bin
        // onto itself. Without a slash rfind gives npos, and npos + 1 is 0: the whole name.
        std::string given(to);
        std::replace(given.begin(), given.end(), '\\', '/');
        target = filesFolderOf(target) + "/" + given.substr(given.rfind('/') + 1);
    }
    // A rename does not cross file systems; that case ends as ERR_GEN_FAILURE, with the source
    // still in place.
    if (::rename(source.c_str(), target.c_str()) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t copyFile(const char* from, const char* to, bool failIfExists)
{
    if (!from || !to)
        return fail(ERR_INVALID_PARAMETER);
    std::string target = resolve(to);
    // Refuses before any data is copied.
    if (failIfExists && lexists(target))
        return fail(ERR_FILE_EXISTS);
    Handle in;
    if (uint32_t e = open(from, Access::Read, Disposition::OpenExisting, &in, nullptr))
        return e;
    AtomicWriter out;
    uint32_t e = out.begin(to);
    std::vector<uint8_t> chunk(1 << 16);
    // A failed begin() skips the loop, but the input is still closed below. If the copy ends
    // early, the writer's destructor removes the temporary.
    while (!e) {
        size_t done = 0;
        e = read(in, chunk.data(), chunk.size(), &done);
        if (e || done == 0)
            break;
        e = out.write(chunk.data(), done);
    }
    close(in);
    // Looks again, because the name may have been taken during the copy and commit() would replace
    // it.
    if (!e && failIfExists && lexists(target))
        e = ERR_FILE_EXISTS;
    if (!e)
        e = out.commit();
    // Records the number here, because the check above sets it without fail().
    return e ? fail(e) : ERR_NONE;
}

uint32_t createDirectory(const char* path)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    // Makes only the last element, so its parents must exist. The umask takes its bits from 0777.
    if (::mkdir(resolve(path).c_str(), 0777) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t setCurrentFolder(const char* path)
{
    if (!path || !*path)
        return fail(ERR_INVALID_PARAMETER);
    // The current folder belongs to the whole process, so this moves relative paths for every
    // thread.
    if (::chdir(resolve(path).c_str()) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t removeDirectory(const char* path)
{
    if (!path)
        return fail(ERR_INVALID_PARAMETER);
    if (::rmdir(resolve(path).c_str()) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t open(const char* path, Access access, Disposition disposition, Handle* handle, bool* existed)
{
    // Both results are set before anything can fail, so after a failure the caller holds a handle
    // that close() ignores.
    if (handle)
        *handle = INVALID_HANDLE;
    if (existed)
        *existed = false;
    if (!path || !handle)
        return fail(ERR_INVALID_PARAMETER);
    std::string host = resolve(path);
    // Not blocking while opening: a pipe or a device would wait there for ever
    // (for a writer, a modem line); such a file is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK | (access == Access::Read ? O_RDONLY : O_RDWR);
    bool was = false;
    int fd = -1;
    switch (disposition) {
    case Disposition::OpenExisting:
        fd = ::open(host.c_str(), flags);
        was = fd >= 0;
        break;
    // O_EXCL makes the check and the creation one step, and existing files fail with EEXIST.
    case Disposition::CreateNew: fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666); break;
    case Disposition::OpenAlways:
        // Tell an existing file from a new one without a race.
        fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Should the file vanish between the two calls, this open fails and its error is
            // reported.
            fd = ::open(host.c_str(), flags);
            was = fd >= 0;
        }
        break;
    }
    if (fd < 0) {
        // A missing folder on the way is Win32's "path not found".
        if (errno == ENOENT && !lexists(filesFolderOf(host)))
            return fail(ERR_PATH_NOT_FOUND);
        return failErrno();
    }
    // Game files hold data: only a regular file is one.
    struct stat st;
    // Checked on the open descriptor rather than the path, so the file tested is the one the
    // caller gets.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ERR_ACCESS_DENIED);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *handle = fd;
    if (existed)
        *existed = was;
    return ERR_NONE;
}

void close(Handle handle)
{
    if (handle >= 0)
        ::close(handle);
}

// Repeats until count bytes are in or the file ends, so a short *done without an error means the
// end of the file. On an error *done stays 0, even if some bytes have already reached the buffer.
uint32_t read(Handle handle, void* buffer, size_t count, size_t* done)
{
    if (done)
        *done = 0;
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    size_t total = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::read(handle, bytes + total, count - total);
        if (n < 0) {
            // An interrupted call has moved no bytes, so it is simply made again.
            if (errno == EINTR)
                continue;
            return failErrno();
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    if (done)
        *done = total;
    return ERR_NONE;
}

uint32_t write(Handle handle, const void* buffer, size_t count)
{
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    size_t total = 0;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::write(handle, bytes + total, count - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno();
        }
        // Without this, a call that writes nothing and reports no error would keep the loop going
        // for ever.
        if (n == 0)
            return fail(ERR_WRITE_FAULT);
        total += size_t(n);
    }
    return ERR_NONE;
}

uint32_t seek(Handle handle, int64_t offset, Origin origin, uint64_t* position)
{
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(handle, off_t(offset), whence);
    // The whence value is one of three valid ones, so EINVAL here points at the offset: a position
    // before the start of the file.
    if (at < 0)
        return errno == EINVAL ? fail(ERR_NEGATIVE_SEEK) : failErrno();
    if (position)
        *position = uint64_t(at);
    return ERR_NONE;
}

uint32_t size(Handle handle, uint64_t* size)
{
    struct stat st;
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    if (::fstat(handle, &st) != 0)
        return failErrno();
    if (size)
        *size = uint64_t(st.st_size);
    return ERR_NONE;
}

uint32_t truncate(Handle handle, uint64_t size)
{
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    // A larger size extends the file with zeros. The file position does not move, even if it then
    // lies past the end.
    if (::ftruncate(handle, off_t(size)) != 0)
        return failErrno();
    return ERR_NONE;
}

uint32_t flush(Handle handle)
{
    if (handle < 0)
        return fail(ERR_INVALID_HANDLE);
    if (::fsync(handle) != 0)
        return failErrno();
    return ERR_NONE;
}

std::FILE* openStream(const char* path, const char* mode)
{
    if (!path || !mode) {
        fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    // Text and binary are the same here; "t" is not a C mode letter.
    std::string m;
    // "rt" becomes "r" and "r+t" becomes "r+"; a "b" is passed on.
    for (const char* p = mode; *p; ++p)
        if (*p != 't')
            m += *p;
    if (!m.empty() && m[0] == 'r') {
        // Reading goes through open(), which takes only regular files.
        Handle h = INVALID_HANDLE;
        if (open(path, m.find('+') != std::string::npos ? Access::ReadWrite : Access::Read, Disposition::OpenExisting,
                 &h, nullptr) != ERR_NONE)
            return nullptr;
        // On success the stream owns the descriptor and fclose closes it; only on failure must it
        // be closed here.
        std::FILE* f = ::fdopen(h, m.c_str());
        if (!f) {
            failErrno();
            ::close(h);
        }
        return f;
    }
    // The other modes, such as "w", work on the target in place, without a temporary.
    std::FILE* f = std::fopen(resolve(path).c_str(), m.c_str());
    if (!f)
        failErrno();
    return f;
}

uint32_t readFile(const char* path, std::vector<uint8_t>* bytes)
{
    Handle h;
    if (uint32_t e = open(path, Access::Read, Disposition::OpenExisting, &h, nullptr))
        return e;
    uint64_t n = 0;
    uint32_t e = size(h, &n);
    if (!e) {
        // The size is only a snapshot. If the file has shrunk since, the buffer is cut to what was
        // read; bytes added later are not read. A read error leaves it empty.
        bytes->assign(size_t(n), 0);
        size_t done = 0;
        e = read(h, bytes->data(), bytes->size(), &done);
        bytes->resize(done);
    }
    close(h);
    return e;
}

uint32_t writeFileAtomic(const char* path, const void* data, size_t count)
{
    // On any failure the destructor removes the temporary, and the old file stays as it was.
    AtomicWriter out;
    uint32_t e = out.begin(path);
    if (!e)
        e = out.write(data, count);
    if (!e)
        e = out.commit();
    return e;
}

uint32_t writeFileNew(const char* path, const void* data, size_t count)
{
    // Written in full under a temporary name first, then given its name by
    // a link that fails when the name exists: readers never see a part of
    // the file, and an existing file is never touched.
    AtomicWriter out;
    uint32_t e = out.begin(path);
    if (!e)
        e = out.write(data, count);
    if (!e)
        e = out.commitNew();
    // commitNew() has recorded its own error already; recording the same number again does no
    // harm.
    return e ? fail(e) : ERR_NONE;
}

// After a commit nothing is held any more, so this removes only unfinished work.
AtomicWriter::~AtomicWriter() { abort(); }

uint32_t AtomicWriter::begin(const char* targetPath)
{
    // Drops an unfinished earlier write, so one writer can serve several files in turn.
    abort();
    if (!targetPath)
        return fail(ERR_INVALID_PARAMETER);
    m_target = resolve(targetPath);
    // The temporary goes into the target's own folder because rename and link work only within one
    // file system.
    std::string folder = filesFolderOf(m_target);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(ERR_PATH_NOT_FOUND);
    std::string pattern;
    int fd = createTemporary(folder, &pattern);
    if (fd < 0)
        return failErrno();
    // mkstemp makes the file private; give it the target's permissions, or
    // those a newly created file would get.
    mode_t mode;
    if (::stat(m_target.c_str(), &st) == 0) {
        // Replacing swaps in a new inode, so the old permissions have to be carried over by hand.
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 a new file gets 0644.
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    // Set only once everything has worked: after a failed begin() the handle is still invalid, and
    // write() and both commits refuse.
    m_handle = fd;
    m_temp = pattern;
    return ERR_NONE;
}

// The files:: prefix is needed, since a plain write would name this method.
uint32_t AtomicWriter::write(const void* data, size_t count) { return files::write(m_handle, data, count); }

uint32_t AtomicWriter::commit()
{
    if (m_handle < 0)
        return fail(ERR_INVALID_HANDLE);
    // The file stays open, and so locked, until its temporary name is gone:
    // a sweep never takes it for the leftover of a killed save.
    uint32_t e = flush(m_handle);
    // The rename follows the flush so that the target's name never leads to data not yet on the
    // disk; it replaces the old file in one step.
    if (!e && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        e = failErrno();
    if (e)
        ::unlink(m_temp.c_str());
    ::close(m_handle);
    // The writer is empty now, whether the commit worked or not; another write needs a new
    // begin().
    m_handle = INVALID_HANDLE;
    m_temp.clear();
    if (e)
        return e;
    syncFolder(filesFolderOf(m_target));
    return ERR_NONE;
}

uint32_t AtomicWriter::commitNew()
{
    if (m_handle < 0)
        return fail(ERR_INVALID_HANDLE);
    uint32_t e = flush(m_handle);
    // link checks for the name and takes it in one step, so of two writers only one succeeds. The
    // file then has both names until the temporary one is removed below.
    if (!e && ::link(m_temp.c_str(), m_target.c_str()) != 0) {
        // File systems without hard links still offer a rename that never replaces.
        if ((errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) &&
            ::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) {
            // The rename has used up the temporary name, so there is nothing left to unlink.
            m_temp.clear();
        } else {
            // errno comes from the last call made: link, or the rename if that was tried.
            e = errno == EEXIST ? ERR_FILE_EXISTS : errorFromErrno(errno);
        }
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    ::close(m_handle);
    m_handle = INVALID_HANDLE;
    if (e)
        return fail(e);
    syncFolder(filesFolderOf(m_target));
    return ERR_NONE;
}

void AtomicWriter::abort()
{
    // The name goes before the descriptor is closed, so the file is locked as long as a sweep can
    // see it.
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = INVALID_HANDLE;
    }
}

int createTemporary(const std::string& hostFolder, std::string* path)
{
    // mkostemp needs the six X at the end and overwrites them in place, so afterwards pattern
    // holds the real path.
    std::string pattern = hostFolder + "/" + kTemporaryMarker + "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Held until the writer closes it; the lock goes with the process.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (path)
        *path = pattern;
    return fd;
}

std::vector<std::string> sweepTemporaries(const std::string& hostFolder)
{
    std::vector<std::string> removed;
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir)
        return removed;
    const size_t markerLength = std::strlen(kTemporaryMarker);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The marker has 12 characters, so only names of exactly 18 that begin with it are
        // considered.
        if (name.size() != markerLength + 6 || name.compare(0, markerLength, kTemporaryMarker) != 0)
            continue;
        // A living writer holds its file locked: only a dead one's is free.
        int fd = ::openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // Also the way out for a symbolic link, which O_NOFOLLOW refuses to open.
        if (fd < 0)
            continue;
        struct stat st;
        // The order matters: the name is removed only after the lock is won. flock locks belong to
        // each separate opening of a file, so this also respects writers in the same process.
        // LOCK_NB fails at once instead of waiting for them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            removed.push_back(hostFolder + "/" + name);
        ::close(fd);
    }
    ::closedir(dir);
    std::sort(removed.begin(), removed.end());
    return removed;
}

uint32_t scanFolder(const char* folder, const char* mask, std::vector<ScanEntry>* entries)
{
    entries->clear();
    if (!folder || !mask)
        return fail(ERR_INVALID_PARAMETER);
    std::string host = resolve(folder);
    // An empty folder means the current one. The slash added next lets entry names be appended
    // directly.
    if (host.empty())
        host.push_back('.');
    if (host.back() != '/')
        host += '/';
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return fail(errno == ENOENT || errno == ENOTDIR ? ERR_PATH_NOT_FOUND : errorFromErrno(errno));
    while (dirent* d = ::readdir(dir)) {
        if (!matchMask(mask, d->d_name))
            continue;
        struct stat st;
        // stat follows links, so a link to a folder is listed as a folder.
        if (::stat((host + d->d_name).c_str(), &st) != 0)
            continue; // a dangling link or a file gone meanwhile
        ScanEntry e;
        e.name = d->d_name;
        e.directory = S_ISDIR(st.st_mode);
        e.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        e.size = uint64_t(st.st_size);
        e.time = int64_t(st.st_mtime);
        entries->push_back(std::move(e));
    }
    ::closedir(dir);
    // Letters compare in upper case, so '_' (95) comes after 'Z' (90), and the unsigned bytes put
    // non-ASCII names after ASCII ones. A name that is the start of another comes first. Names
    // that differ only in case fall back to byte order, which keeps the result fixed.
    std::sort(entries->begin(), entries->end(), [](const ScanEntry& a, const ScanEntry& b) {
        size_t n = std::min(a.name.size(), b.name.size());
        for (size_t i = 0; i < n; ++i) {
            auto x = uint8_t(foldAscii(a.name[i])), y = uint8_t(foldAscii(b.name[i]));
            if (x != y)
                return x < y;
        }
        if (a.name.size() != b.name.size())
            return a.name.size() < b.name.size();
        return a.name < b.name;
    });
    if (entries->empty())
        return fail(ERR_FILE_NOT_FOUND);
    return ERR_NONE;
}

} // namespace files

#include "platform/settings.h"

#include "platform/close_signal.h"
#include "platform/files.h"
#include "platform/settings_detail.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace settings_detail;

namespace {

constexpr size_t kMaxFileSize = 16u << 20; // far beyond any real settings file

// A save that failed: its changes stay in this process; the first failure
// after a save that succeeded (or of the run) is noted for the player.
void noteFailedSave(const std::string& file, int error)
{
    if (g_settings.failing == file)
        return;
    g_settings.failing = file;
    g_settings.failures.push_back({file, std::strerror(error)});
}

bool statFile(const std::string& path, Stamp& stamp, bool& exists, mode_t* mode = nullptr)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        exists = false;
        return errno == ENOENT || errno == ENOTDIR;
    }
    exists = true;
    if (mode)
        *mode = st.st_mode;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    return true;
}

// The whole file, or false with the reason (when wanted).
bool readWhole(const std::string& path, std::string& text, std::string* error)
{
    // Not blocking: a pipe put in the file's place meanwhile gives no hang.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
            *error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (text.size() + size_t(n) > kMaxFileSize) {
            if (error)
                *error = "larger than " + std::to_string(kMaxFileSize >> 20) + " MB";
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

// The damaged file goes to NAME.corrupt, or NAME.corrupt.1 and on when an
// older one lies there: a copy kept aside is never replaced.
bool moveAside(const std::string& path, std::string& aside)
{
    for (int n = 0; n < 100; ++n) {
        aside = path + ".corrupt";
        if (n)
            aside.append(".").append(std::to_string(n));
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system that cannot refuse to replace: looked at first.
        struct stat st;
        if (lstat(aside.c_str(), &st) == 0)
            continue;
        return rename(path.c_str(), aside.c_str()) == 0;
    }
    errno = EEXIST;
    return false;
}

// The text of the line a parse error names ("line 4: ..."), as a person
// reads it: cut short, control characters shown as '?'.
std::string lineOf(const std::string& text, const std::string& error)
{
    size_t number = 0;
    if (std::sscanf(error.c_str(), "line %zu", &number) != 1 || number == 0)
        return {};
    size_t start = 0;
    for (size_t n = 1; n < number && start != std::string::npos; ++n) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos || start > text.size())
        return {};
    std::string line = text.substr(start, text.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    line.erase(0, first == std::string::npos ? line.size() : first);
    if (line.size() > 60)
        line = line.substr(0, 57) + "...";
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return line;
}

void applyPending()
{
    if (g_settings.unsavedPath == g_settings.cachePath)
        for (const Change& change : g_settings.unsaved)
            change(g_settings.cache);
    for (const Change& change : g_settings.pending)
        change(g_settings.cache);
}

// What VRAX2_SETTINGS_WRITE_FAULT asks of every write of the file's data: a
// full or failing disk made to order, for the tests of what the player is
// told (they run as root, whom no folder's mode refuses, and may not mount
// a small file system); 0 when unset.
int writeFault()
{
    const char* name = std::getenv("VRAX2_SETTINGS_WRITE_FAULT");
    static const std::pair<const char*, int> kFaults[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EIO", EIO}};
    for (const auto& [known, error] : kFaults)
        if (name && std::strcmp(name, known) == 0)
            return error;
    return 0;
}

} // namespace

namespace settings_detail {

std::string settingsFolderOf(const std::string& file)
{
    size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

bool makeFolders(const std::string& folder)
{
    std::string partial;
    size_t i = 0;
    while (i <= folder.size()) {
        size_t next = folder.find('/', i);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        i = next + 1;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& text)
{
    if (const int fault = writeFault()) {
        errno = fault;
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string finalTarget(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return at;
        target.resize(size_t(n));
        at = target[0] == '/' ? target : settingsFolderOf(at) + "/" + target;
    }
    return at;
}

bool saveLocked(const std::string& path, const SettingsDocument& doc)
{
    const std::string target = finalTarget(path);
    const std::string folder = settingsFolderOf(target);
    std::string temp;
    int fd = files::createTemporary(folder, &temp);
    if (fd < 0) {
        const int error = errno;
        setProblem("Couldn't write settings file '" + target + "': " + std::strerror(error));
        noteFailedSave(path, error);
        g_settings.cacheValid = false;
        return false;
    }
    std::string text = settings_Format(doc);
    bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    // Renamed while still open, so locked: a sweep never takes it meanwhile.
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    const int error = errno;
    if (!ok)
        unlink(temp.c_str());
    close(fd);
    if (!ok) {
        setProblem("Couldn't write settings file '" + target + "': " + std::strerror(error));
        noteFailedSave(path, error);
        g_settings.cacheValid = false;
        return false;
    }
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    bool exists = false;
    g_settings.cache = doc;
    g_settings.cacheValid = statFile(path, g_settings.cacheStamp, exists) && exists;
    g_settings.cachePath = path;
    g_settings.cacheHeld = g_settings.heldUnlooked = false;
    // What earlier saves could not write is in the file now.
    if (g_settings.unsavedPath == path)
        g_settings.unsaved.clear();
    if (g_settings.failing == path)
        g_settings.failing.clear();
    return true;
}

void sweepLocked(const std::string& path)
{
    g_settings.sweptPath = path;
    std::vector<std::string> folders = {settingsFolderOf(path)};
    const std::string targetFolder = settingsFolderOf(finalTarget(path));
    if (targetFolder != folders[0])
        folders.push_back(targetFolder);
    for (const std::string& folder : folders)
        for (const std::string& removed : files::sweepTemporaries(folder))
            g_settings.notes.push_back("Removed '" + removed + "', the temporary file of a save that was cut off");
}

bool lockFolder(const std::string& path, std::unique_ptr<FileLock>& lock)
{
    std::string folder = settingsFolderOf(path);
    if (!makeFolders(folder)) {
        const int error = errno;
        setProblem("Couldn't create settings folder '" + folder + "': " + std::strerror(error));
        noteFailedSave(path, error);
        return false;
    }
    lock = std::make_unique<FileLock>(folder);
    if (!lock->held()) {
        const int error = errno;
        setProblem("Couldn't lock settings folder '" + folder + "': " + std::strerror(error));
        // A close asked meanwhile is no fault of the folder's.
        if (!closeSignal_Received())
            noteFailedSave(path, error);
        return false;
    }
    if (g_settings.sweptPath != path)
        sweepLocked(path);
    return true;
}

} // namespace settings_detail

namespace {

// A copy of a damaged file beside its final target, under the first free
// name of NAME.corrupt, NAME.corrupt.1 ... (a copy kept aside is never
// replaced). A second name for the file first: the file's own place then
// never stands empty, and the write of what was read replaces the damaged
// file in one step. A file system without such names has the file moved.
enum class Aside { Linked, Moved, Failed };
Aside keepCopy(const std::string& target, std::string& aside)
{
    for (int n = 0; n < 100; ++n) {
        aside = target + ".corrupt";
        if (n)
            aside.append(".").append(std::to_string(n));
        if (link(target.c_str(), aside.c_str()) == 0)
            return Aside::Linked;
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
            return Aside::Failed;
        return moveAside(target, aside) ? Aside::Moved : Aside::Failed;
    }
    errno = EEXIST;
    return Aside::Failed;
}

// The file is left as it is: the cache (what could be read of it, with the
// changes of an open group) stands for it while it stays so.
bool holdLocked(const std::string& path, const Stamp& stamp, bool looked, SettingsLeftAlone notice)
{
    g_settings.cachePath = path;
    g_settings.cacheStamp = stamp;
    g_settings.cacheValid = true;
    g_settings.cacheHeld = true;
    g_settings.heldUnlooked = !looked;
    g_settings.leftAlone.push_back(std::move(notice));
    applyPending();
    return true;
}

// A damaged or empty file goes aside, and what could be read of it takes its
// place at once: a program ended at any moment after finds it there.
bool setAsideLocked(const std::string& path, const std::string& text, const std::string& error, bool empty)
{
    SettingsDocument read = std::move(g_settings.cache);
    g_settings.cache = SettingsDocument{};
    const std::string target = finalTarget(path);
    std::string aside;
    const Aside how = keepCopy(target, aside);
    const int asideError = errno;
    const std::string line = lineOf(text, error);
    auto leftAlone = [&](const std::string& why) {
        g_settings.cache = std::move(read);
        Stamp now;
        bool exists = false;
        if (!statFile(path, now, exists) || !exists)
            now = Stamp{};
        return holdLocked(path, now, true,
                          {empty ? SettingsLeftAlone::Kind::Empty : SettingsLeftAlone::Kind::Damaged, path, why, error, line});
    };
    if (how == Aside::Failed)
        return leftAlone(std::string("could not be moved aside: ") + std::strerror(asideError));
    if (!read.keys.empty()) {
        // A write that fails here is told as the file left as it is, not
        // as a change lost as well.
        const std::string wasFailing = g_settings.failing;
        const size_t failuresBefore = g_settings.failures.size();
        if (!saveLocked(path, read)) {
            g_settings.failing = wasFailing;
            g_settings.failures.resize(failuresBefore);
            // The file goes back to its place as it was.
            const std::string why = "what was read of it could not be written: " + g_settings.problem;
            g_settings.problem.clear();
            if (how == Aside::Linked)
                unlink(aside.c_str());
            else
                renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
            return leftAlone(why);
        }
    } else {
        // Nothing read: no file until the first change, as for a new player.
        if (how == Aside::Linked)
            unlink(target.c_str());
        g_settings.cache = std::move(read);
        g_settings.cachePath = path;
        g_settings.cacheStamp = Stamp{};
        g_settings.cacheValid = true;
    }
    g_settings.keptAside.push_back({path, aside, error, line, empty});
    applyPending();
    return true;
}

} // namespace

namespace settings_detail {

bool loadLocked(const std::string& path, bool haveLock)
{
    Stamp stamp;
    bool exists = false;
    mode_t mode = 0;
    const bool looked = statFile(path, stamp, exists, &mode);
    const int lookError = errno;
    // A cache without a file behind it (none yet, or a corrupt one moved
    // aside) stays valid until a file appears.
    if (g_settings.cacheValid && g_settings.cachePath == path &&
        (!looked ? g_settings.heldUnlooked
                 : !g_settings.heldUnlooked && (exists ? g_settings.cacheStamp == stamp : g_settings.cacheStamp == Stamp{})))
        return true;
    g_settings.cache = SettingsDocument{};
    g_settings.cachePath = path;
    g_settings.cacheValid = false;
    g_settings.cacheHeld = false;
    g_settings.heldUnlooked = false;
    using Kind = SettingsLeftAlone::Kind;
    if (!looked)
        return holdLocked(path, Stamp{}, false,
                          {Kind::Unreadable, path, std::string("could not be looked at: ") + std::strerror(lookError), {}, {}});
    if (!exists) {
        g_settings.cacheStamp = Stamp{};
        g_settings.cacheValid = true;
        applyPending();
        return true;
    }
    if (!S_ISREG(mode))
        return holdLocked(path, stamp, true,
                          {Kind::NotAFile, path, S_ISDIR(mode) ? "is a folder, not a file" : "is not a plain file", {}, {}});
    if (size_t(stamp.size) > kMaxFileSize)
        return holdLocked(path, stamp, true,
                          {Kind::TooLarge, path, "is larger than " + std::to_string(kMaxFileSize >> 20) + " MB", {}, {}});
    std::string text, why;
    if (!readWhole(path, text, &why))
        return holdLocked(path, stamp, true, {Kind::Unreadable, path, "could not be read: " + why, {}, {}});
    std::string error;
    const bool clean = settings_Parse(text.data(), text.size(), g_settings.cache, &error);
    const bool empty = clean && g_settings.cache.keys.empty();
    if (!clean || empty) {
        // Set aside under the lock, so that no other program writes the file
        // meanwhile; read afresh under it. Without the lock (a folder that
        // takes no lock file) the copy is made all the same: no name is
        // ever replaced.
        if (!haveLock) {
            FileLock lock(settingsFolderOf(path));
            return loadLocked(path, true);
        }
        return setAsideLocked(path, text, error, empty);
    }
    g_settings.cacheStamp = stamp;
    g_settings.cacheValid = true;
    applyPending();
    return true;
}

} // namespace settings_detail

} // namespace platform

#include "platform/settings.h"

#include "platform/close_signal.h"
#include "platform/files.h"
#include "platform/settings_document.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kMaxFileSize = 16u << 20; // far beyond any real settings file
const char kFileName[] = "settings.txt";
const char kLockName[] = "settings.lock";

// ---- the file ---------------------------------------------------------

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const Stamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// A change to the document; false when it does not apply (nothing changed).
using Change = std::function<bool(SettingsDocument&)>;

struct SettingsState {
    std::mutex mutex;
    std::string problem;
    // The parsed file, reused while the file on disk is unchanged. Inside a
    // group of changes it holds the pending changes too.
    std::string cachePath;
    Stamp cacheStamp;
    bool cacheValid = false;
    SettingsDocument cache;
    // The open group of changes: its depth and the changes not yet in the
    // file, replayed whenever the file is read afresh.
    int groupDepth = 0;
    std::vector<Change> pending;
    // Changes a save could not write (a read-only folder, a full disk):
    // this process keeps them, replayed before the group's on every fresh
    // read, and each later save tries them again.
    std::vector<Change> unsaved;
    std::string unsavedPath; // the file they are for
    // Saves failed since the last that succeeded, and those not yet taken
    // (the first of each run of failures alone).
    std::string failing; // the file whose saves fail, empty when none
    std::vector<SettingsUnsaved> failures;
    // The file whose folder was cleared of temporaries a killed save left.
    std::string sweptPath;
    // What the store did on its own that its user should log.
    std::vector<std::string> notes;
    // Damaged files moved aside, not yet taken.
    std::vector<SettingsKeptAside> keptAside;
    // The cache stands for a file the store leaves as it is (too large, no
    // file, unreadable, damaged where it cannot be moved aside): changes
    // live in the cache alone, the file is never written while it is so.
    bool cacheHeld = false;
    bool heldUnlooked = false; // the file could not even be looked at
    // Files left as they are, not yet taken.
    std::vector<SettingsLeftAlone> leftAlone;
};

SettingsState g_settings;

std::string settingsFolderOf(const std::string& file)
{
    size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

void setProblem(std::string text) { g_settings.problem = std::move(text); }

// A change a save could not write, kept for the file (another file, as a
// test's, starts afresh).
void keepUnsaved(const std::string& path, Change change)
{
    if (g_settings.unsavedPath != path) {
        g_settings.unsaved.clear();
        g_settings.unsavedPath = path;
    }
    g_settings.unsaved.push_back(std::move(change));
}

// A save that failed: its changes stay in this process; the first failure
// after a save that succeeded (or of the run) is noted for the player.
void noteFailedSave(const std::string& file, int error)
{
    if (g_settings.failing == file)
        return;
    g_settings.failing = file;
    g_settings.failures.push_back({file, std::strerror(error)});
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
            aside += "." + std::to_string(n);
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

bool loadLocked(const std::string& path, bool haveLock);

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

// The file a path names at the end of its symbolic links (a settings file
// kept in a dotfiles checkout is a link into it); the path itself when it is
// no link. A link's target need not exist yet.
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

// Replaces the file so that a reader sees either the old or the new content.
// A link is written through: its target is replaced beside itself, and the
// link stays.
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

// Serialises read-modify-write cycles between processes.
class FileLock {
public:
    explicit FileLock(const std::string& folder)
    {
        std::string lockPath = folder + "/" + kLockName;
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        // Another process may hold it for long: a close asked meanwhile ends the wait.
        // Once a close was asked, the lock is only taken when it is free.
        for (;;) {
            if (flock(m_fd, closeSignal_Received() ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) {
                m_held = true;
                return;
            }
            if (errno != EINTR || closeSignal_Received())
                return;
        }
    }
    ~FileLock()
    {
        if (m_fd < 0)
            return;
        if (m_held)
            flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// A save killed between its temporary file and the rename leaves the
// temporary behind, beside the file's final target. Only the store's own
// temporaries go (their marked names, files.h); each removal is noted.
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

// Holds the file lock for a read-modify-write of the file; false with the
// problem set when the folder cannot be made or locked.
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
            aside += "." + std::to_string(n);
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

// Brings the cache up to the file on disk. A damaged or empty file is set
// aside (never overwritten), and every line of it that reads is kept; a
// file that cannot be set aside, cannot be read or is no file at all is
// left as it is and held: what could be read of it (or nothing) is the
// cache, and no change is written while it stays so.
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

std::string filePathOrProblem()
{
    std::string path = settings_FilePath();
    if (path.empty())
        setProblem("No folder for the settings file (neither XDG_CONFIG_HOME nor HOME)");
    return path;
}

bool modify(SettingsRoot root, Change change)
{
    if (root != SettingsRoot::CurrentUser)
        return false;
    std::lock_guard guard(g_settings.mutex);
    std::string path = filePathOrProblem();
    if (path.empty())
        return false;
    if (!loadLocked(path, false))
        return false;
    // A file left as it is takes changes in this process alone.
    if (g_settings.cacheHeld)
        return change(g_settings.cache);
    if (g_settings.groupDepth > 0) {
        if (!change(g_settings.cache))
            return false;
        g_settings.pending.push_back(std::move(change));
        return true;
    }
    std::unique_ptr<FileLock> lock;
    if (!lockFolder(path, lock)) {
        // Kept in this process: what reads it gets the change, and the next
        // save writes it.
        if (change(g_settings.cache))
            keepUnsaved(path, std::move(change));
        return false;
    }
    if (!loadLocked(path, true))
        return false;
    if (g_settings.cacheHeld)
        return change(g_settings.cache);
    SettingsDocument doc = g_settings.cache;
    if (!change(doc))
        return false;
    if (saveLocked(path, doc))
        return true;
    keepUnsaved(path, std::move(change));
    return false;
}

// Writes the changes of the group that ended: onto the file as it is now,
// which another process may have changed meanwhile.
bool writePendingLocked()
{
    // Changes an earlier save could not write are tried again.
    if (g_settings.pending.empty() && (g_settings.unsaved.empty() || g_settings.unsavedPath != settings_FilePath()))
        return true;
    std::string path = filePathOrProblem();
    std::unique_ptr<FileLock> lock;
    const bool ok = !path.empty() && lockFolder(path, lock) && loadLocked(path, true) &&
                    (g_settings.cacheHeld || saveLocked(path, g_settings.cache));
    // A file found left as it is meanwhile has the changes in the cache
    // alone; a save that failed keeps them in this process, for the next.
    if (!ok)
        for (Change& change : g_settings.pending)
            keepUnsaved(path, std::move(change));
    g_settings.pending.clear();
    return ok;
}

// Changes still held when the program ends are written then.
struct WriteHeldAtExit {
    ~WriteHeldAtExit()
    {
        std::lock_guard guard(g_settings.mutex);
        g_settings.groupDepth = 0;
        writePendingLocked();
    }
} g_writeHeldAtExit;

template <typename Look>
auto inspect(SettingsRoot root, Look look) -> decltype(look(g_settings.cache))
{
    using Result = decltype(look(g_settings.cache));
    if (root != SettingsRoot::CurrentUser)
        return Result{};
    std::lock_guard guard(g_settings.mutex);
    std::string path = settings_FilePath();
    if (path.empty())
        return Result{};
    if (g_settings.sweptPath != path) {
        // The first look at a file clears what killed saves left beside it.
        struct stat st;
        if (stat(settingsFolderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            FileLock lock(settingsFolderOf(path));
            if (lock.held())
                sweepLocked(path);
        }
    }
    if (!loadLocked(path, false))
        return Result{};
    return look(g_settings.cache);
}

bool sameValue(const SettingValue& a, const SettingValue& b)
{
    return a.type == b.type && a.dword == b.dword && a.text == b.text && a.bytes == b.bytes;
}

bool setValue(SettingsRoot root, std::string_view key, std::string_view name, SettingValue value)
{
    std::string path;
    if (!normalisePath(key, path) || !validName(name))
        return false;
    // Writing back what is stored already costs no file replacement (the
    // game writes all its settings back at every exit).
    if (root == SettingsRoot::CurrentUser && sameValue(settings_Get(root, path, name), value))
        return true;
    return modify(root, [path, name = std::string(name), value = std::move(value)](SettingsDocument& doc) {
        putValue(ensureKey(doc, path), name, value);
        return true;
    });
}

} // namespace

std::string settings_FilePath()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            base = pw->pw_dir;
        } else {
            return {};
        }
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/vrax2/" + kFileName;
}

void settings_BeginChanges()
{
    std::lock_guard guard(g_settings.mutex);
    ++g_settings.groupDepth;
}

bool settings_EndChanges()
{
    std::lock_guard guard(g_settings.mutex);
    if (g_settings.groupDepth == 0 || --g_settings.groupDepth > 0)
        return true;
    return writePendingLocked();
}

std::string settings_TakeProblem()
{
    std::lock_guard guard(g_settings.mutex);
    std::string problem = std::move(g_settings.problem);
    g_settings.problem.clear();
    return problem;
}

std::vector<SettingsKeptAside> settings_TakeKeptAside()
{
    std::lock_guard guard(g_settings.mutex);
    std::vector<SettingsKeptAside> kept = std::move(g_settings.keptAside);
    g_settings.keptAside.clear();
    return kept;
}

std::vector<SettingsLeftAlone> settings_TakeLeftAlone()
{
    std::lock_guard guard(g_settings.mutex);
    std::vector<SettingsLeftAlone> left = std::move(g_settings.leftAlone);
    g_settings.leftAlone.clear();
    return left;
}

std::vector<SettingsUnsaved> settings_TakeUnsaved()
{
    std::lock_guard guard(g_settings.mutex);
    std::vector<SettingsUnsaved> failures = std::move(g_settings.failures);
    g_settings.failures.clear();
    return failures;
}

bool settings_CheckWrites(std::string* why)
{
    std::lock_guard guard(g_settings.mutex);
    auto refused = [&](int error) {
        if (why)
            *why = std::strerror(error);
        return false;
    };
    const std::string path = settings_FilePath();
    if (path.empty()) {
        if (why)
            *why = "no home folder is known";
        return false;
    }
    // Brought up to the file first: one the store leaves as it is is known.
    loadLocked(path, false);
    if (g_settings.cacheHeld && g_settings.cachePath == path)
        return true;
    const std::string folder = settingsFolderOf(path);
    if (!makeFolders(folder))
        return refused(errno);
    if (g_settings.failing == path)
        g_settings.failing.clear();
    FileLock lock(folder);
    if (!lock.held())
        return closeSignal_Received() || refused(errno);
    std::string temp;
    const int fd = files::createTemporary(settingsFolderOf(finalTarget(path)), &temp);
    if (fd < 0)
        return refused(errno);
    const bool written = writeAll(fd, "\n") && fsync(fd) == 0;
    const int error = errno;
    unlink(temp.c_str());
    close(fd);
    return written || refused(error);
}

std::vector<std::string> settings_TakeNotes()
{
    std::lock_guard guard(g_settings.mutex);
    std::vector<std::string> notes = std::move(g_settings.notes);
    g_settings.notes.clear();
    return notes;
}

bool settings_CreateKey(SettingsRoot root, std::string_view key)
{
    std::string path;
    if (!normalisePath(key, path))
        return false;
    if (path.empty())
        return root == SettingsRoot::CurrentUser;
    if (settings_KeyExists(root, path))
        return true;
    return modify(root, [path](SettingsDocument& doc) {
        ensureKey(doc, path);
        return true;
    });
}

bool settings_KeyExists(SettingsRoot root, std::string_view key)
{
    std::string path;
    if (!normalisePath(key, path))
        return false;
    return inspect(root, [&](SettingsDocument& doc) {
        if (path.empty())
            return true;
        for (auto& k : doc.keys)
            if (equalNoCase(k.path, path) || isBelow(k.path, path))
                return true;
        return false;
    });
}

bool settings_DeleteKey(SettingsRoot root, std::string_view key)
{
    std::string path;
    if (!normalisePath(key, path) || path.empty() || !settings_KeyExists(root, path))
        return false;
    return modify(root, [path](SettingsDocument& doc) {
        std::erase_if(doc.keys,
                      [&](const SettingsKey& k) { return equalNoCase(k.path, path) || isBelow(k.path, path); });
        return true;
    });
}

bool settings_ListSubKeys(SettingsRoot root, std::string_view key, std::vector<std::string>& names)
{
    names.clear();
    std::string path;
    if (!normalisePath(key, path))
        return false;
    return inspect(root, [&](SettingsDocument& doc) {
        bool found = path.empty();
        for (auto& k : doc.keys) {
            if (equalNoCase(k.path, path)) {
                found = true;
                continue;
            }
            if (!isBelow(k.path, path))
                continue;
            found = true;
            std::string_view rest = std::string_view(k.path).substr(path.empty() ? 0 : path.size() + 1);
            std::string_view child = rest.substr(0, rest.find('\\'));
            bool seen = false;
            for (auto& n : names)
                seen = seen || equalNoCase(n, child);
            if (!seen)
                names.emplace_back(child);
        }
        return found;
    });
}

SettingValue settings_Get(SettingsRoot root, std::string_view key, std::string_view name)
{
    std::string path;
    if (!normalisePath(key, path))
        return {};
    return inspect(root, [&](SettingsDocument& doc) {
        SettingsKey* k = findKey(doc, path);
        SettingValue* v = k ? findValue(*k, name) : nullptr;
        return v ? *v : SettingValue{};
    });
}

bool settings_SetDword(SettingsRoot root, std::string_view key, std::string_view name, uint32_t value)
{
    SettingValue v;
    v.type = SettingType::Dword;
    v.dword = value;
    return setValue(root, key, name, std::move(v));
}

bool settings_SetString(SettingsRoot root, std::string_view key, std::string_view name, std::string_view text)
{
    SettingValue v;
    v.type = SettingType::String;
    // A registry string ends at its first zero.
    v.text = std::string(text.substr(0, text.find('\0')));
    return setValue(root, key, name, std::move(v));
}

bool settings_SetBinary(SettingsRoot root, std::string_view key, std::string_view name, const void* data, size_t size)
{
    if (!data && size)
        return false;
    SettingValue v;
    v.type = SettingType::Binary;
    if (size)
        v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return setValue(root, key, name, std::move(v));
}

bool settings_DeleteValue(SettingsRoot root, std::string_view key, std::string_view name)
{
    std::string path;
    if (!normalisePath(key, path))
        return false;
    if (settings_Get(root, path, name).type == SettingType::Missing)
        return false;
    return modify(root, [path, name = std::string(name)](SettingsDocument& doc) {
        SettingsKey* k = findKey(doc, path);
        if (!k)
            return false;
        std::erase_if(k->values, [&](const auto& entry) { return equalNoCase(entry.first, name); });
        return true;
    });
}

} // namespace platform

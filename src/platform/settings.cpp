#include "platform/settings.h"

#include "platform/close_signal.h"
#include "platform/files.h"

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

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Registry paths tolerate doubled, leading and trailing separators; we keep
// one canonical form. Elements holding control characters are refused: the
// file keeps one key per line.
bool normalisePath(std::string_view path, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\')
            ++i;
        size_t start = i;
        while (i < path.size() && path[i] != '\\') {
            if (static_cast<unsigned char>(path[i]) < 0x20 || path[i] == 0x7F)
                return false;
            ++i;
        }
        if (i > start) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(start, i - start));
        }
    }
    return true;
}

bool validName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// ---- the text form ----------------------------------------------------

void appendQuoted(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes outside printable ASCII are escaped: the game's texts are
            // Latin-1 and the file should stay plain ASCII for any editor.
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct LineParser {
    std::string_view line;
    size_t pos = 0;

    bool atEnd() const { return pos >= line.size(); }
    void skipBlanks()
    {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }
    bool take(char c)
    {
        if (pos < line.size() && line[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word)
    {
        if (line.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    bool quoted(std::string& out, std::string& error)
    {
        out.clear();
        if (!take('"')) {
            error = "expected '\"'";
            return false;
        }
        while (pos < line.size()) {
            char c = line[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= line.size())
                break;
            char e = line[pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                int hi = pos < line.size() ? hexDigit(line[pos]) : -1;
                int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                    error = "bad \\x escape";
                    return false;
                }
                out += char(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: error = "unknown escape"; return false;
            }
        }
        error = "unterminated text";
        return false;
    }

    bool number(uint32_t& value, std::string& error)
    {
        uint64_t v = 0;
        int base = 10;
        if (line.substr(pos, 2) == "0x" || line.substr(pos, 2) == "0X") {
            base = 16;
            pos += 2;
        }
        size_t start = pos;
        while (pos < line.size()) {
            int d = hexDigit(line[pos]);
            if (d < 0 || d >= base)
                break;
            v = v * uint64_t(base) + uint64_t(d);
            if (v > 0xFFFFFFFFull) {
                error = "number out of range";
                return false;
            }
            ++pos;
        }
        if (pos == start) {
            error = "expected a number";
            return false;
        }
        value = uint32_t(v);
        return true;
    }

    bool hexBytes(std::vector<uint8_t>& out, std::string& error)
    {
        out.clear();
        skipBlanks();
        if (atEnd())
            return true;
        for (;;) {
            skipBlanks();
            int hi = pos < line.size() ? hexDigit(line[pos]) : -1;
            int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                error = "expected two hex digits";
                return false;
            }
            out.push_back(uint8_t(hi * 16 + lo));
            pos += 2;
            skipBlanks();
            if (!take(','))
                return true;
        }
    }
};

SettingsKey* findKey(SettingsDocument& doc, std::string_view path)
{
    for (auto& key : doc.keys)
        if (equalNoCase(key.path, path))
            return &key;
    return nullptr;
}

SettingsKey& ensureKey(SettingsDocument& doc, const std::string& path)
{
    // Every key above gets its own section, as the registry creates them.
    size_t cut = path.rfind('\\');
    if (cut != std::string::npos)
        ensureKey(doc, path.substr(0, cut));
    if (SettingsKey* key = findKey(doc, path))
        return *key;
    doc.keys.push_back(SettingsKey{path, {}});
    return doc.keys.back();
}

SettingValue* findValue(SettingsKey& key, std::string_view name)
{
    for (auto& [n, v] : key.values)
        if (equalNoCase(n, name))
            return &v;
    return nullptr;
}

void putValue(SettingsKey& key, std::string_view name, SettingValue value)
{
    if (SettingValue* existing = findValue(key, name))
        *existing = std::move(value);
    else
        key.values.emplace_back(std::string(name), std::move(value));
}

bool isBelow(std::string_view path, std::string_view parent)
{
    if (parent.empty())
        return !path.empty();
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           equalNoCase(path.substr(0, parent.size()), parent);
}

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
    // The file whose folder was cleared of temporaries a killed save left.
    std::string sweptPath;
    // What the store did on its own that its user should log.
    std::vector<std::string> notes;
};

SettingsState g;

std::string folderOf(const std::string& file)
{
    size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

void setProblem(std::string text) { g.problem = std::move(text); }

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

bool statFile(const std::string& path, Stamp& stamp, bool& exists)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        exists = false;
        return errno == ENOENT || errno == ENOTDIR;
    }
    exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    return true;
}

// The whole file, or false with the reason.
bool readWhole(const std::string& path, std::string& text, std::string& why)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        if (text.size() + size_t(n) > kMaxFileSize) {
            why = "larger than " + std::to_string(kMaxFileSize >> 20) + " MB";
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

void applyPending()
{
    for (const Change& change : g.pending)
        change(g.cache);
}

// Brings the cache up to the file on disk. A corrupt file is moved aside (it
// is never overwritten) and what could be read from it is kept.
bool loadLocked(const std::string& path)
{
    Stamp stamp;
    bool exists = false;
    if (!statFile(path, stamp, exists)) {
        setProblem("Couldn't read settings file '" + path + "': " + std::strerror(errno));
        return false;
    }
    // A cache without a file behind it (none yet, or a corrupt one moved
    // aside) stays valid until a file appears.
    if (g.cacheValid && g.cachePath == path && (exists ? g.cacheStamp == stamp : g.cacheStamp == Stamp{}))
        return true;
    g.cache = SettingsDocument{};
    g.cachePath = path;
    g.cacheValid = false;
    if (!exists) {
        g.cacheStamp = Stamp{};
        g.cacheValid = true;
        applyPending();
        return true;
    }
    std::string text, why;
    if (!readWhole(path, text, why)) {
        setProblem("Couldn't read settings file '" + path + "': " + why);
        return false;
    }
    std::string error;
    if (!settings_Parse(text.data(), text.size(), g.cache, error)) {
        std::string aside = path + ".corrupt";
        if (rename(path.c_str(), aside.c_str()) != 0) {
            setProblem("Settings file '" + path + "' is corrupt (" + error + ") and could not be moved aside");
            return false;
        }
        setProblem("Settings file '" + path + "' is corrupt (" + error + "); kept as '" + aside + "'");
        g.cacheStamp = Stamp{};
        g.cacheValid = true;
        applyPending();
        return true;
    }
    g.cacheStamp = stamp;
    g.cacheValid = true;
    applyPending();
    return true;
}

bool writeAll(int fd, const std::string& text)
{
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
        at = target[0] == '/' ? target : folderOf(at) + "/" + target;
    }
    return at;
}

// Replaces the file so that a reader sees either the old or the new content.
// A link is written through: its target is replaced beside itself, and the
// link stays.
bool saveLocked(const std::string& path, const SettingsDocument& doc)
{
    const std::string target = finalTarget(path);
    const std::string folder = folderOf(target);
    std::string temp;
    int fd = files::createTemporary(folder, &temp);
    if (fd < 0) {
        setProblem("Couldn't write settings file '" + target + "': " + std::strerror(errno));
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
        g.cacheValid = false;
        return false;
    }
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    bool exists = false;
    g.cache = doc;
    g.cacheValid = statFile(path, g.cacheStamp, exists) && exists;
    g.cachePath = path;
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
    g.sweptPath = path;
    std::vector<std::string> folders = {folderOf(path)};
    const std::string targetFolder = folderOf(finalTarget(path));
    if (targetFolder != folders[0])
        folders.push_back(targetFolder);
    for (const std::string& folder : folders)
        for (const std::string& removed : files::sweepTemporaries(folder))
            g.notes.push_back("Removed '" + removed + "', the temporary file of a save that was cut off");
}

// Holds the file lock for a read-modify-write of the file; false with the
// problem set when the folder cannot be made or locked.
bool lockFolder(const std::string& path, std::unique_ptr<FileLock>& lock)
{
    std::string folder = folderOf(path);
    if (!makeFolders(folder)) {
        setProblem("Couldn't create settings folder '" + folder + "': " + std::strerror(errno));
        return false;
    }
    lock = std::make_unique<FileLock>(folder);
    if (!lock->held()) {
        setProblem("Couldn't lock settings folder '" + folder + "': " + std::strerror(errno));
        return false;
    }
    if (g.sweptPath != path)
        sweepLocked(path);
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
    std::lock_guard guard(g.mutex);
    std::string path = filePathOrProblem();
    if (path.empty())
        return false;
    if (g.groupDepth > 0) {
        if (!loadLocked(path) || !change(g.cache))
            return false;
        g.pending.push_back(std::move(change));
        return true;
    }
    std::unique_ptr<FileLock> lock;
    if (!lockFolder(path, lock) || !loadLocked(path))
        return false;
    SettingsDocument doc = g.cache;
    if (!change(doc))
        return false;
    return saveLocked(path, doc);
}

// Writes the changes of the group that ended: onto the file as it is now,
// which another process may have changed meanwhile.
bool writePendingLocked()
{
    if (g.pending.empty())
        return true;
    std::string path = filePathOrProblem();
    std::unique_ptr<FileLock> lock;
    bool ok = !path.empty() && lockFolder(path, lock) && loadLocked(path);
    g.pending.clear();
    if (!ok) {
        g.cacheValid = false; // the cache held the changes that are lost
        return false;
    }
    return saveLocked(path, g.cache);
}

// Changes still held when the program ends are written then.
struct WriteHeldAtExit {
    ~WriteHeldAtExit()
    {
        std::lock_guard guard(g.mutex);
        g.groupDepth = 0;
        writePendingLocked();
    }
} g_writeHeldAtExit;

template <typename Look>
auto inspect(SettingsRoot root, Look look) -> decltype(look(g.cache))
{
    using Result = decltype(look(g.cache));
    if (root != SettingsRoot::CurrentUser)
        return Result{};
    std::lock_guard guard(g.mutex);
    std::string path = settings_FilePath();
    if (path.empty())
        return Result{};
    if (g.sweptPath != path) {
        // The first look at a file clears what killed saves left beside it.
        struct stat st;
        if (stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            FileLock lock(folderOf(path));
            if (lock.held())
                sweepLocked(path);
        }
    }
    if (!loadLocked(path))
        return Result{};
    return look(g.cache);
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
    std::lock_guard guard(g.mutex);
    ++g.groupDepth;
}

bool settings_EndChanges()
{
    std::lock_guard guard(g.mutex);
    if (g.groupDepth == 0 || --g.groupDepth > 0)
        return true;
    return writePendingLocked();
}

std::string settings_TakeProblem()
{
    std::lock_guard guard(g.mutex);
    std::string problem = std::move(g.problem);
    g.problem.clear();
    return problem;
}

std::vector<std::string> settings_TakeNotes()
{
    std::lock_guard guard(g.mutex);
    std::vector<std::string> notes = std::move(g.notes);
    g.notes.clear();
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

bool settings_Parse(const char* text, size_t size, SettingsDocument& document, std::string& error)
{
    document = SettingsDocument{};
    error.clear();
    if (!text && size)
        return false;
    std::string_view all(text ? text : "", text ? size : 0);
    SettingsKey* current = nullptr;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (line.find('\0') != std::string_view::npos)
            return fail("zero byte");

        LineParser p{line};
        p.skipBlanks();
        if (p.atEnd() || line[p.pos] == ';' || line[p.pos] == '#')
            continue;

        if (p.take('[')) {
            size_t close = line.find_last_of(']');
            if (close == std::string_view::npos || close < p.pos)
                return fail("expected ']'");
            for (size_t i = close + 1; i < line.size(); ++i)
                if (line[i] != ' ' && line[i] != '\t')
                    return fail("text after ']'");
            std::string path;
            if (!normalisePath(line.substr(p.pos, close - p.pos), path) || path.empty())
                return fail("bad key path");
            current = &ensureKey(document, path);
            continue;
        }

        std::string name, what;
        if (!p.quoted(name, what))
            return fail(what);
        if (!current)
            return fail("value outside a key");
        p.skipBlanks();
        if (!p.take('='))
            return fail("expected '='");
        p.skipBlanks();
        SettingValue value;
        if (p.takeWord("dword:")) {
            value.type = SettingType::Dword;
            if (!p.number(value.dword, what))
                return fail(what);
        } else if (p.takeWord("hex:")) {
            value.type = SettingType::Binary;
            if (!p.hexBytes(value.bytes, what))
                return fail(what);
        } else {
            value.type = SettingType::String;
            if (!p.quoted(value.text, what))
                return fail(what);
        }
        p.skipBlanks();
        if (!p.atEnd())
            return fail("text after the value");
        putValue(*current, name, std::move(value));
    }
    return true;
}

std::string settings_Format(const SettingsDocument& document)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "; VRAX 2 settings. Values: \"Name\"=dword:NUMBER, \"Name\"=\"TEXT\", \"Name\"=hex:01,02\n";
    for (const auto& key : document.keys) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            appendQuoted(out, name);
            out += '=';
            switch (value.type) {
            case SettingType::Dword: out += "dword:" + std::to_string(value.dword); break;
            case SettingType::String: appendQuoted(out, value.text); break;
            case SettingType::Binary:
            case SettingType::Missing:
                out += "hex:";
                for (size_t i = 0; i < value.bytes.size(); ++i) {
                    if (i)
                        out += ',';
                    out += hex[value.bytes[i] >> 4];
                    out += hex[value.bytes[i] & 15];
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace platform

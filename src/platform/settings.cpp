/*
 * Keeps typed values under key paths in a cached document guarded by one mutex, and writes changes
 * to a text file. Reads go through inspect, which refreshes the cache and looks at it. Writes go
 * through modify as functions that can be run again: it locks the folder, reloads, applies the
 * change and saves. Between settings_BeginChanges and the matching end, changes go to the cache
 * and a pending list, which writePendingLocked saves in one go. Changes that could not be saved
 * are kept for a later try.
 */
#include "platform/settings.h"

#include "platform/close_signal.h"
#include "platform/files.h"
#include "platform/settings_detail.h"
#include "platform/settings_document.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace settings_detail;

namespace settings_detail {

// Must be defined before g_writeHeldAtExit in this file: statics are destroyed in reverse order,
// and that object's destructor still uses this state.
SettingsState g_settings;

void setProblem(std::string text) { g_settings.problem = std::move(text); }

} // namespace settings_detail

namespace {

const char kFileName[] = "settings.txt";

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

// For writers only: inspect asks settings_FilePath directly, so a read without a home folder
// records no problem. The caller holds the mutex.
std::string filePathOrProblem()
{
    std::string path = settings_FilePath();
    if (path.empty())
        setProblem("No folder for the settings file (neither XDG_CONFIG_HOME nor HOME)");
    return path;
}

// The change may run more than once, on different documents, so it must own what it uses and
// depend only on the document it is given. True means the change was applied, though inside a
// group or on a held file it is not on disk yet.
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
        // Applied to the cache at once so that reads see it; a change that doesn't apply is not
        // queued for the group's end.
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
    // Another process may have saved between the first load and the lock. Saving without this
    // second look would undo its changes.
    if (!loadLocked(path, true))
        return false;
    // The reload may have found a file that must be left as it is, so the check is repeated.
    if (g_settings.cacheHeld)
        return change(g_settings.cache);
    // Tried on a copy, so a change that doesn't apply leaves the cache as it was.
    SettingsDocument doc = g_settings.cache;
    if (!change(doc))
        return false;
    if (saveLocked(path, doc))
        return true;
    // False tells the caller that the file lacks the change, even though it is kept for the next
    // save.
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
    // Declared outside the condition so that the lock lasts through the save.
    std::unique_ptr<FileLock> lock;
    // The order matters: the lock comes before the reload, so nobody can save in between, and the
    // reload comes before the save. The pending changes aren't run here, because the cache being
    // saved already contains them.
    const bool ok = !path.empty() && lockFolder(path, lock) && loadLocked(path, true) &&
                    (g_settings.cacheHeld || saveLocked(path, g_settings.cache));
    // A file found left as it is meanwhile has the changes in the cache
    // alone; a save that failed keeps them in this process, for the next.
    if (!ok)
        for (Change& change : g_settings.pending)
            keepUnsaved(path, std::move(change));
    // Emptied on failure too, since the changes have by then moved to the unsaved list.
    g_settings.pending.clear();
    return ok;
}

// Changes still held when the program ends are written then.
struct WriteHeldAtExit {
    ~WriteHeldAtExit()
    {
        std::lock_guard guard(g_settings.mutex);
        // A group still open at exit counts as ended.
        g_settings.groupDepth = 0;
        writePendingLocked();
    }
} g_writeHeldAtExit;

// The look runs with the mutex held, so it must not call a settings function that locks it again:
// the mutex is not recursive. Failure gives a default result, which is false or a value of type
// Missing. Results are returned by value, so none points into the cache.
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
        // The folder is checked first because a mere read should not create it, and the lock file
        // can only be opened in a folder that exists.
        if (stat(settingsFolderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Saves hold this lock, so under it a temporary can't belong to one still in progress.
            // Without the lock the sweep is skipped and the read goes on.
            FileLock lock(settingsFolderOf(path));
            if (lock.held())
                sweepLocked(path);
        }
    }
    if (!loadLocked(path, false))
        return Result{};
    return look(g_settings.cache);
}

// Fields that the type doesn't use are compared too; they match because the setters start from a
// default SettingValue and fill in just one.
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
    // The path, name and value are captured as copies, because the change can wait in the pending
    // or unsaved list long after the caller's string views are gone. The value is copied again on
    // each run, not moved out, so a replay finds it whole.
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
    // A relative path is ignored, as it would make the file depend on the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            // The user database is asked only when HOME is unset or not absolute.
            base = home;
        } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            base = pw->pw_dir;
        } else {
            return {};
        }
        base += "/.config";
    }
    // Paths are compared as text elsewhere, so "/home/me/cfg//" and "/home/me/cfg" must give the
    // same file name. A lone "/" is kept.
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
    // With two groups open, the first end lowers the depth to 1 and returns true without writing;
    // the second reaches 0 and writes. An end without a begin is ignored and never takes the depth
    // below 0.
    if (g_settings.groupDepth == 0 || --g_settings.groupDepth > 0)
        return true;
    return writePendingLocked();
}

std::string settings_TakeProblem()
{
    std::lock_guard guard(g_settings.mutex);
    std::string problem = std::move(g_settings.problem);
    // A moved-from string may hold anything, so it is emptied explicitly.
    g_settings.problem.clear();
    return problem;
}

std::vector<SettingsKeptAside> settings_TakeKeptAside()
{
    std::lock_guard guard(g_settings.mutex);
    // Taken and emptied under one lock, so an entry added by another thread is handed out exactly
    // once.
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
    // Takes the error number as an argument, so errno is read at the point of failure. The reason
    // is optional: why may be null.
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
    // The path is compared because the load's result is ignored, and the cache could still stand
    // for another file.
    if (g_settings.cacheHeld && g_settings.cachePath == path)
        return true;
    const std::string folder = settingsFolderOf(path);
    if (!makeFolders(folder))
        return refused(errno);
    // Ends the remembered run of failures, so that the next failed save is noted again instead of
    // being taken as a repeat.
    if (g_settings.failing == path)
        g_settings.failing.clear();
    FileLock lock(folder);
    // A lock given up because the program was asked to close says nothing about the folder, so it
    // doesn't count as a refusal.
    if (!lock.held())
        return closeSignal_Received() || refused(errno);
    std::string temp;
    // Made beside the file a link leads to, which may lie in another folder than the link and
    // refuse writes when the link's own folder does not.
    const int fd = files::createTemporary(settingsFolderOf(finalTarget(path)), &temp);
    if (fd < 0)
        return refused(errno);
    // A full disk may show up only at the flush, so a successful write alone proves too little.
    const bool written = writeAll(fd, "\n") && fsync(fd) == 0;
    // Saved before unlink and close, either of which can overwrite errno.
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
    // An empty path names the root itself, which exists for the current user without being stored.
    if (path.empty())
        return root == SettingsRoot::CurrentUser;
    // A key that is already there costs no lock and no file replacement.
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
        // A key counts as existing when something is stored below it: "Software\A\B" alone also
        // makes "Software\A" exist.
        for (auto& k : doc.keys)
            if (equalNoCase(k.path, path) || isBelow(k.path, path))
                return true;
        return false;
    });
}

bool settings_DeleteKey(SettingsRoot root, std::string_view key)
{
    std::string path;
    // The root, an empty path, can't be deleted. The existence check locks and releases the mutex
    // before modify takes it.
    if (!normalisePath(key, path) || path.empty() || !settings_KeyExists(root, path))
        return false;
    return modify(root, [path](SettingsDocument& doc) {
        // Runs on the reloaded document, so sub-keys another process added meanwhile are removed
        // as well.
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
        // The root is found even when the document holds no keys.
        bool found = path.empty();
        for (auto& k : doc.keys) {
            if (equalNoCase(k.path, path)) {
                found = true;
                continue;
            }
            if (!isBelow(k.path, path))
                continue;
            found = true;
            // For "Software" and the stored key "Software\A\B", skipping 8 characters and the
            // backslash leaves "A\B", and the child is "A". At the root there is no backslash to
            // skip. A rest without a backslash is the child itself.
            std::string_view rest = std::string_view(k.path).substr(path.empty() ? 0 : path.size() + 1);
            std::string_view child = rest.substr(0, rest.find('\\'));
            // Several stored keys can share a child: "A\B" and "a\C" list one name, in the
            // spelling met first.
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
        // Copied while the mutex is held, since the cached entry may change as soon as it is
        // released.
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
    // The text is cut before setValue compares it, so a string with bytes after a zero still
    // matches what is stored.
    SettingValue v;
    v.type = SettingType::String;
    // A registry string ends at its first zero.
    v.text = std::string(text.substr(0, text.find('\0')));
    return setValue(root, key, name, std::move(v));
}

bool settings_SetBinary(SettingsRoot root, std::string_view key, std::string_view name, const void* data, size_t size)
{
    // Null with size 0 is accepted and stores an empty Binary value, which differs from Missing.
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
    // Checked first so that deleting an absent value neither locks nor rewrites the file.
    if (settings_Get(root, path, name).type == SettingType::Missing)
        return false;
    return modify(root, [path, name = std::string(name)](SettingsDocument& doc) {
        SettingsKey* k = findKey(doc, path);
        // The key was there a moment ago, but the document is reloaded before the change runs and
        // another process may have removed it; false then means nothing is saved.
        if (!k)
            return false;
        std::erase_if(k->values, [&](const auto& entry) { return equalNoCase(entry.first, name); });
        return true;
    });
}

} // namespace platform

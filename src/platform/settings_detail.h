// Inside the platform core only: what the settings store's operations
// (settings.cpp) and its file on disk (settings_file.cpp: looked at, read,
// set aside, locked and written) share: the store's state, one record, and
// the file's pieces the operations call.
#pragma once
#include "platform/close_signal.h"
#include "platform/settings.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace platform::settings_detail {

const char kLockName[] = "settings.lock";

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

extern SettingsState g_settings;

// The folder of a file's path ("." for a bare name).
std::string settingsFolderOf(const std::string& file);
// The last problem met, for settings_TakeProblem.
void setProblem(std::string text);
// Makes the folder and every folder above it; true when it is a folder then.
bool makeFolders(const std::string& folder);
// The file a path names at the end of its symbolic links (a settings file
// kept in a dotfiles checkout is a link into it); the path itself when it is
// no link. A link's target need not exist yet.
std::string finalTarget(const std::string& path);
// Writes the whole text; false with errno set.
bool writeAll(int fd, const std::string& text);
// Replaces the file so that a reader sees either the old or the new content.
// A link is written through: its target is replaced beside itself, and the
// link stays.
bool saveLocked(const std::string& path, const SettingsDocument& doc);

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
void sweepLocked(const std::string& path);
// Holds the file lock for a read-modify-write of the file; false with the
// problem set when the folder cannot be made or locked.
bool lockFolder(const std::string& path, std::unique_ptr<FileLock>& lock);
// Brings the cache up to the file on disk. A damaged or empty file is set
// aside (never overwritten), and every line of it that reads is kept; a
// file that cannot be set aside, cannot be read or is no file at all is
// left as it is and held: what could be read of it (or nothing) is the
// cache, and no change is written while it stays so.
bool loadLocked(const std::string& path, bool haveLock);

} // namespace platform::settings_detail

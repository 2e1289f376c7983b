/*
 * Blocks a test until a condition on a folder's files holds, asleep in poll() on an inotify
 * descriptor and, when given one, on a process descriptor. waitForFile and waitForText hand
 * waitForChange a test of one file and watch that file's parent folder. A notice only wakes the
 * loop; what changed is not looked at, and the ready test is simply run again.
 */
#include "support/file_wait.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Changes to the files of a folder, as a descriptor poll() can wait on.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(),
                              IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    int fd() const { return m_fd; }
    // Empties the queue without reading what it says. The descriptor is non-blocking, so read()
    // fails once nothing is left and ends the loop. Notices left behind would keep it readable,
    // and the next poll() would return at once.
    void drain() const
    {
        alignas(inotify_event) char events[16 * 1024];
        while (m_fd >= 0 && read(m_fd, events, sizeof events) > 0) {
        }
    }

private:
    int m_fd = -1;
};

} // namespace

int waitForChange(const fs::path& folder, const std::function<bool()>& ready, int guardMs, int processFd)
{
    const auto start = std::chrono::steady_clock::now();
    const FolderWatch watch(folder);
    for (;;) {
        // Checked after the watch is set, so no change in between is missed.
        if (ready())
            return 1;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (spent >= guardMs)
            return -1;
        pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {processFd, POLLIN, 0}};
        // Without a watch (no such folder yet) the guard still ends the wait,
        // a second at a time.
        const int slice = watch.fd() >= 0 ? int(guardMs - spent) : std::min(1000, int(guardMs - spent));
        // An interrupted poll() counts as a wake-up: the loop tests ready() again with the time
        // that is left.
        if (poll(fds, processFd >= 0 ? 2 : 1, slice) < 0 && errno != EINTR)
            return -1;
        watch.drain();
        // The process may have written its last change just before it ended, so ready() is asked
        // once more before the answer is 0.
        if (processFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)))
            return ready() ? 1 : 0;
    }
}

bool waitForFile(const fs::path& file, int guardMs)
{
    std::error_code ec;
    return waitForChange(file.parent_path(), [&] { return fs::exists(file, ec); }, guardMs) == 1;
}

bool waitForText(const fs::path& file, const std::string& text, int guardMs)
{
    // The file is read whole at every change, so a text that is only half written is found on a
    // later round.
    return waitForChange(file.parent_path(), [&] { return readText(file).find(text) != std::string::npos; },
                         guardMs) == 1;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<unsigned char> readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

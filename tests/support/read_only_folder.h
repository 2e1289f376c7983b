// A folder nothing can be made in, removed from or renamed in for as long as
// the guard lives, even for a test run as root (whom a folder's mode does not
// stop): its mode is 0555 and, for root, it is marked immutable as well.
#pragma once
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        chmod(m_folder.c_str(), 0555);
        if (geteuid() == 0)
            m_immutable = setImmutable(true);
        // Whether it holds: a file made in it is refused.
        const std::string probe = (m_folder / ".probe").string();
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
        }
        m_holds = fd < 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            setImmutable(false);
        chmod(m_folder.c_str(), 0700);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False where the file system has no way to refuse root a folder.
    bool holds() const { return m_holds; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    std::filesystem::path m_folder;
    bool m_immutable = false;
    bool m_holds = false;
};

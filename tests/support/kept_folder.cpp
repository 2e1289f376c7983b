#include "support/kept_folder.h"

#include "support/file_wait.h"

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path buildOutputFolder(const std::string& name) { return fs::path(VRAX_BIN_DIR).parent_path() / name; }

std::string fileStamp(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec).time_since_epoch().count();
    return std::to_string(size) + ":" + std::to_string(time);
}

bool withKeptFolder(const std::string& name, const std::string& key,
                    const std::function<bool(const fs::path&, std::string* why)>& make,
                    const std::function<bool(const fs::path&)>& use, std::string* why)
{
    const fs::path folder = buildOutputFolder("kept") / name;
    const fs::path keyFile = folder.string() + ".key";
    const std::string lockPath = folder.string() + ".lock";
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) {
        *why = "no lock " + lockPath;
        return false;
    }
    // Most processes find the folder made: they share the lock. Moving to
    // the exclusive lock gives the shared one up first, so two processes
    // that both found it stale cannot hold each other up; the second to get
    // it finds the folder made.
    bool ok = flock(lock, LOCK_SH) == 0;
    if (ok && readText(keyFile) != key) {
        ok = flock(lock, LOCK_EX) == 0;
        if (ok && readText(keyFile) != key) {
            fs::remove(keyFile, ec);
            fs::remove_all(folder, ec);
            fs::create_directories(folder, ec);
            ok = make(folder, why);
            if (ok)
                std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << key;
        }
        ok = ok && flock(lock, LOCK_SH) == 0;
    }
    if (!ok && why->empty())
        *why = "no lock " + lockPath;
    if (ok && !use(folder)) {
        ok = false;
        if (why->empty())
            *why = "the kept folder " + folder.string() + " could not be used";
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

#include "foundation/path.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isDirectory(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates one folder unless it is there already.
bool ensureDirectory(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && isDirectory(path.c_str());
}

// The file's facts, or false when the path is empty or names nothing.
bool statOf(const Str& path, struct stat& info) { return !path.IsEmpty() && ::stat(path.Text(), &info) == 0; }

} // namespace

Path::Path(const char* text)
{
    // The game's own form ("Data\\Cars.Bin", any case) names the file on disk.
    std::string given = files::resolve(text ? text : "");
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(given.empty() ? "." : given, error);
    if (error)
        absolute = std::filesystem::path(given);
    std::string normal = absolute.lexically_normal().string();
    // "dir/." normalises to "dir/"; a path that names a file keeps no slash.
    if (normal.size() > 1 && normal.back() == '/' && !given.empty() && given.back() != '/')
        normal.pop_back();
    m_path = normal.c_str();
}

bool Path::Exists() const { return !m_path.IsEmpty() && ::access(m_path.Text(), F_OK) == 0; }

bool Path::IsReadable() const { return Exists() && ::access(m_path.Text(), R_OK) == 0; }

bool Path::IsWritable() const { return !Exists() || ::access(m_path.Text(), W_OK) == 0; }

bool Path::Remove() const { return !m_path.IsEmpty() && std::remove(m_path.Text()) == 0; }

Str Path::FileName() const
{
    int32_t slash = m_path.FindLast('/');
    return m_path.Substring(uint32_t(slash + 1));
}

Str Path::Directory() const
{
    int32_t slash = m_path.FindLast('/');
    if (slash < 0)
        return Str();
    return Str(m_path.Text(), uint32_t(slash + 1));
}

Str Path::DirectoryNoDrive() const
{
    return Directory(); // no drive letters here
}

bool Path::IsInUse() const { return Exists() && !CanUpdate(); }

bool Path::CanUpdate() const
{
    if (!Exists())
        return false;
    FILE* file = std::fopen(m_path.Text(), "r+");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

int64_t Path::ModifiedTime() const
{
    struct stat info;
    return statOf(m_path, info) ? int64_t(info.st_mtime) : 0;
}

uint64_t Path::Size() const
{
    struct stat info;
    return statOf(m_path, info) ? uint64_t(info.st_size) : 0;
}

bool Path::MakeDirectories() const
{
    Str directory = Directory();
    std::string text = directory.Text();
    if (text.empty())
        return false;
    for (size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
        if (!ensureDirectory(text.substr(0, slash)))
            return false;
    return ensureDirectory(text);
}

bool Path::Touch() const
{
    if (m_path.IsEmpty())
        return false;
    FILE* file = std::fopen(m_path.Text(), "r+b");
    if (!file)
        return false;
    bool ok;
    int byte = std::fgetc(file);
    if (byte == EOF) {
        // Nothing to rewrite in an empty file: renew the time directly.
        ok = !std::ferror(file) && ::futimens(fileno(file), nullptr) == 0;
    } else {
        ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fputc(byte, file) == byte;
    }
    return std::fclose(file) == 0 && ok;
}

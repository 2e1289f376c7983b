/*
 * Passes one absolute path, fixed when the object is built, to the files service on each query, so
 * the answers show the disk at that moment. The name and folder helpers work on the text alone,
 * cutting it after the last '/'. An empty path counts as a missing file.
 */
#include "foundation/path.h"

#include "platform/files.h"

#include <string>

namespace {

// Creates one folder unless it is there already.
bool ensureDirectory(const std::string& path)
{
    if (files::exists(path.c_str()))
        return files::isDirectory(path.c_str());
    uint32_t error = files::createDirectory(path.c_str());
    // The folder may have appeared between the test above and the creation, so "already exists" is
    // still success when it is a folder.
    return error == files::ERR_NONE || (error == files::ERR_ALREADY_EXISTS && files::isDirectory(path.c_str()));
}

} // namespace

Path::Path(const char* text)
{
    // The game's own form ("Data\\Cars.Bin", any case) names the file on disk.
    m_path = files::absolutePath(text ? text : "").c_str();
}

bool Path::Exists() const { return !m_path.IsEmpty() && files::exists(m_path.Text()); }

bool Path::IsReadable() const { return Exists() && files::isReadable(m_path.Text()); }

bool Path::IsWritable() const { return !Exists() || files::isWritable(m_path.Text()); }

bool Path::Remove() const { return !m_path.IsEmpty() && files::removeFile(m_path.Text()) == files::ERR_NONE; }

Str Path::FileName() const
{
    // For "/data/cars.bin" the last slash is at 5 and the name starts at 6.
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
    // Probes by opening the existing file for reading and writing, then closing it; a nonzero
    // result from open means failure.
    files::Handle handle = files::INVALID_HANDLE;
    if (files::open(m_path.Text(), files::Access::ReadWrite, files::Disposition::OpenExisting, &handle, nullptr))
        return false;
    files::close(handle);
    return true;
}

int64_t Path::ModifiedTime() const
{
    int64_t seconds = 0;
    return !m_path.IsEmpty() && files::fileTime(m_path.Text(), &seconds) == files::ERR_NONE ? seconds : 0;
}

uint64_t Path::Size() const
{
    // An empty file and a failed query both give 0.
    uint64_t size = 0;
    return !m_path.IsEmpty() && files::fileSize(m_path.Text(), &size) == files::ERR_NONE ? size : 0;
}

bool Path::MakeDirectories() const
{
    Str directory = Directory();
    std::string text = directory.Text();
    if (text.empty())
        return false;
    // The search starts at 1 to skip the leading '/'; "/a/b/" tries "/a", then "/a/b", and stops
    // at the first failure.
    for (size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
        if (!ensureDirectory(text.substr(0, slash)))
            return false;
    return ensureDirectory(text);
}

bool Path::Touch() const { return !m_path.IsEmpty() && files::touch(m_path.Text()) == files::ERR_NONE; }

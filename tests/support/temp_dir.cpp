/*
 * Makes a uniquely named folder under the system's temporary directory and takes the names given
 * to its read and write helpers as relative to it.
 */
#include "support/temp_dir.h"

#include "support/file_wait.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so pattern holds the real path only once the call has
    // succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "vrax2-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error_code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::write(const std::string& relative, const std::vector<unsigned char>& bytes) const
{
    auto p = m_path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TempDir::write(const std::string& relative, const std::string& text) const
{
    write(relative, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> TempDir::read(const std::string& relative) const
{
    return readBytes(m_path / relative);
}

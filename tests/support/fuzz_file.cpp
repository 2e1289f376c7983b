#include "support/fuzz_file.h"

#include "foundation/error_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {
uint32_t quiet(const char*) { return 1; }
} // namespace

FuzzFile::FuzzFile(const char* name)
{
    // In memory where the machine has it: the game's saves flush each file
    // to disk, which would cost a fuzz target more than its input does. A
    // temporary folder named by the environment comes first: the test runs
    // keep everything they write in their build folder.
    const char* named = std::getenv("TMPDIR");
    std::string pattern = std::string(named && *named ? named : "/dev/shm") + "/vrax2-fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    if (!folder) {
        pattern = "/tmp/vrax2-fuzz-XXXXXX";
        folder = mkdtemp(pattern.data());
    }
    if (!folder)
        std::abort();
    m_folder = folder;
    m_file = m_folder + "/" + name;
    log_SetOutput(quiet);
}

FuzzFile::~FuzzFile()
{
    std::remove(m_file.c_str());
    rmdir(m_folder.c_str());
}

bool FuzzFile::write(const uint8_t* data, size_t size) const
{
    std::FILE* f = std::fopen(m_file.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> fuzz_StoredSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (const char* write = std::getenv("VRAX_WRITE_SEEDS"); write && std::strcmp(write, "1") == 0)
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

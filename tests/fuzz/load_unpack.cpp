// Loads arbitrary bytes as a file through the file handler, which unpacks and
// decrypts whatever carries the packed-file header.
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

uint32_t quiet(const char*)
{
    return 1;
}

struct Fixture {
    std::string folder;
    std::string file;
    UGP007_FileHandler handler;
    Fixture()
    {
        char pattern[] = "/tmp/vrax2-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        file = folder + "/input.bin";
        log_SetOutput(quiet);
    }
    ~Fixture()
    {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    std::FILE* f = std::fopen(fixture.file.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    uint32_t loaded = 0;
    void* buffer = fixture.handler.LoadFile(fixture.file.c_str(), &loaded);
    if (buffer) {
        // Touch every byte the load claims to have given.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < loaded; ++i)
            sum = uint8_t(sum + static_cast<uint8_t*>(buffer)[i]);
        fixture.handler.FreeBuffer(buffer);
    }
    return 0;
}

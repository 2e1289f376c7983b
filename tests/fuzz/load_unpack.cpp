// Loads arbitrary bytes as a file through the file handler, which unpacks and
// decrypts whatever carries the packed-file header.
#include "foundation/file_handler.h"
#include "support/fuzz_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("input.bin");
    static UGP007_FileHandler handler;
    if (!file.write(data, size))
        return 0;
    uint32_t loaded = 0;
    void* buffer = handler.LoadFile(file.path(), &loaded);
    if (buffer) {
        // Touch every byte the load claims to have given.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < loaded; ++i)
            sum = uint8_t(sum + static_cast<uint8_t*>(buffer)[i]);
        handler.FreeBuffer(buffer);
    }
    return 0;
}

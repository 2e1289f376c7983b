// A TGA file a tool wrote, decoded for a test to read its pixels, and the
// scope that frees what the decoder left with the memory manager.
#pragma once
#include "renderer/image.h"

#include <cstdint>
#include <vector>

class TgaPicture {
public:
    explicit TgaPicture(const std::vector<unsigned char>& file);
    ~TgaPicture();
    TgaPicture(const TgaPicture&) = delete;
    TgaPicture& operator=(const TgaPicture&) = delete;

    // Null when the file did not decode.
    const Image* image() const { return m_image; }
    ImagePixel pixel(uint32_t x, uint32_t y) const;

private:
    Image* m_image;
};

// Frees what the decoder left with the memory manager once a test is done.
struct MemoryScope {
    ~MemoryScope();
};

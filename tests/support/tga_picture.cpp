/*
 * Decodes a TGA file held in memory and owns the resulting image until destruction.
 */
#include "support/tga_picture.h"

#include "foundation/memory.h"
#include "renderer/tga.h"

TgaPicture::TgaPicture(const std::vector<unsigned char>& file) : m_image(tga_Decode(nullptr, file.data(), file.size()))
{
}

TgaPicture::~TgaPicture()
{
    if (m_image)
        image_Free(m_image);
}

// The image must have decoded, and x and y must lie inside it.
ImagePixel TgaPicture::pixel(uint32_t x, uint32_t y) const
{
    ImagePixel p{};
    const uint32_t bytes = image_BytesPerPixel(m_image->format);
    // Rows are pitch bytes apart, which need not equal width times bytes per pixel.
    image_ReadPixel(m_image->pixels + size_t(y) * m_image->pitch + size_t(x) * bytes, m_image->palette,
                    m_image->format, p);
    return p;
}

MemoryScope::~MemoryScope() { mem_FreeAll(); }

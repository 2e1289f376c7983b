/*
 * Converts data between their plain form and the stored form, a 12-byte header followed by a body
 * that is packed with LZSS, encrypted with TEA, or both. Saving packs first and encrypts the
 * result, so restoring decrypts first and unpacks afterwards. A loader recognises the header with
 * packed_HasHeader and passes it to packed_Restore, which checks the sizes before it writes any
 * output. Both directions use the same built-in key, so a change to the key, the cipher or the
 * header layout makes existing files unreadable.
 */
#include "foundation/packed_file.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

#include <cstring>

namespace {

// The one key of every packed file and package member. The file format needs
// it, so it stays built in; it is obfuscation, not protection.
const char kFileKey[] = "QWMBFHRTZXNLPKDJ";

constexpr uint32_t DELTA = 0x9E3779B9u;
// The sum that encryption reaches after its 32 cycles, cut to 32 bits: the full product is
// 0x13C6EF3720. It must change together with the cycle count in both loops.
constexpr uint32_t DECRYPT_SUM = 0xC6EF3720u; // DELTA * 32

const char kSizeMismatch[] = "Packed data don't match the size in their header : ";

// Built from single bytes, so it works at any alignment and gives the same little-endian value on
// every host.
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void fileKey(uint32_t key[4])
{
    for (int i = 0; i < 4; ++i)
        key[i] = load32(reinterpret_cast<const uint8_t*>(kFileKey) + 4 * i);
}

// The most bytes an LZSS stream of n bytes can give: a group of 17 bytes
// (flag byte and eight 2-byte matches) gives 144.
uint64_t maxUnpacked(uint64_t n) { return (n / 17 + 1) * 144; }

} // namespace

// Encrypts each 8-byte block on its own. A block is read completely before it is written, so
// destination may equal source or lie below it, but must not start inside the source's range above
// its beginning.
void tea_EncryptKey(const uint32_t key[4], const void* source, void* destination, uint32_t length)
{
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t blocks = length / 8;
    for (uint32_t b = 0; b < blocks; ++b, src += 8, dst += 8) {
        uint32_t left = load32(src), right = load32(src + 4), sum = 0;
        for (int cycle = 0; cycle < 32; ++cycle) {
            sum += DELTA;
            left += ((right << 4) + key[0]) ^ (right + sum) ^ ((right >> 5) + key[1]);
            right += ((left << 4) + key[2]) ^ (left + sum) ^ ((left >> 5) + key[3]);
        }
        store32(dst, left);
        store32(dst + 4, right);
    }
    // The last length % 8 bytes stay unencrypted: of 20 bytes, 16 are encrypted and 4 copied. In
    // place they are already where they belong.
    if (src != dst && length % 8)
        std::memmove(dst, src, length % 8);
}

void tea_DecryptKey(const uint32_t key[4], const void* source, void* destination, uint32_t length)
{
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t blocks = length / 8;
    for (uint32_t b = 0; b < blocks; ++b, src += 8, dst += 8) {
        uint32_t left = load32(src), right = load32(src + 4), sum = DECRYPT_SUM;
        for (int cycle = 0; cycle < 32; ++cycle) {
            // Undoes the encryption in reverse order: right before left, and the sum is lowered
            // only after both have used it.
            right -= ((left << 4) + key[2]) ^ (left + sum) ^ ((left >> 5) + key[3]);
            left -= ((right << 4) + key[0]) ^ (right + sum) ^ ((right >> 5) + key[1]);
            sum -= DELTA;
        }
        store32(dst, left);
        store32(dst + 4, right);
    }
    if (src != dst && length % 8)
        std::memmove(dst, src, length % 8);
}

void tea_Encrypt(const void* source, void* destination, uint32_t length)
{
    uint32_t key[4];
    fileKey(key);
    tea_EncryptKey(key, source, destination, length);
}

void tea_Decrypt(const void* source, void* destination, uint32_t length)
{
    uint32_t key[4];
    fileKey(key);
    tea_DecryptKey(key, source, destination, length);
}

bool packed_HasHeader(const uint8_t* data, size_t size, PACKED_FILE_HEADER* header)
{
    if (!data || size < PACKED_HEADER_SIZE)
        return false;
    ByteReader in(data, size);
    PACKED_FILE_HEADER h;
    h.magic = in.u32le();
    h.unpackedSize = in.u32le();
    h.reserved = in.u16le();
    h.flags = in.u16le();
    if (h.magic != PACKED_MAGIC)
        return false;
    // A bare header stands for saved empty data; any other 12 bytes are plain.
    if (size == PACKED_HEADER_SIZE &&
        !(h.unpackedSize == 0 && (h.flags & (PACKED_FLAGS_PACKED_ANY | PACKED_FLAG_ENCRYPTED))))
        return false;
    // Filled only when the header is accepted; a caller that just wants the answer passes null.
    if (header)
        *header = h;
    return true;
}

// Needs room in work for the header and size more bytes. A return of 0 means that neither step was
// applied and that the caller should store data as they are, without a header.
size_t packed_Build(LzssState* state, const uint8_t* data, uint32_t size, uint32_t mode, uint8_t* work, uint16_t* flags)
{
    uint16_t f = 0;
    size_t bodyLength = size;
    uint8_t* body = work + PACKED_HEADER_SIZE;
    // Empty data need no packing (the packer refuses them); encryption of
    // them still writes the header, so they load back empty.
    if ((mode & SAVE_MODE_PACK) && size > 0) {
        // Packing may use no more room than the plain data; if it fails, the data go on unpacked.
        // On success capacity holds the packed length.
        size_t capacity = size;
        if (lzss_Pack(state, data, size, body, &capacity)) {
            f |= PACKED_FLAG_PACKED;
            bodyLength = capacity;
        }
    }
    if (mode & SAVE_MODE_ENCRYPT) {
        // Packed data are encrypted in place; otherwise the source is data, whatever a failed
        // packing left in body.
        tea_Encrypt((f & PACKED_FLAG_PACKED) ? body : data, body, uint32_t(bodyLength));
        f |= PACKED_FLAG_ENCRYPTED;
    }
    if (flags)
        *flags = f;
    if (!f)
        return 0;
    ByteWriter header(work, PACKED_HEADER_SIZE);
    header.u32le(PACKED_MAGIC);
    // The header records the plain size, while the return value counts what is stored: 1000 bytes
    // packed to 400 give 1000 here and a return of 412.
    header.u32le(size);
    header.u16le(0);
    header.u16le(f);
    return PACKED_HEADER_SIZE + bodyLength;
}

// The stored size must already be known to cover the header, or the subtraction would wrap. A
// packed body is held to the most it could unpack to, so 34 bytes allow (34 / 17 + 1) * 144 = 432;
// an unpacked one must match exactly.
bool packed_CheckSizes(const char* name, size_t storedSize, const PACKED_FILE_HEADER& header, const char* kind)
{
    size_t bodyLength = storedSize - PACKED_HEADER_SIZE;
    bool ok = (header.flags & PACKED_FLAGS_PACKED_ANY) ? header.unpackedSize <= maxUnpacked(bodyLength)
                                                       : header.unpackedSize == bodyLength;
    if (!ok)
        log_ReportAt(kind ? kind : LOG_KIND_ERROR, __LINE__, __FILE__, kSizeMismatch, name ? name : log_EmptyText);
    return ok;
}

// The output must have room for header.unpackedSize bytes. The stored bytes may be overwritten on
// the way, so the caller cannot use them again afterwards.
bool packed_Restore(const char* name, uint8_t* stored, size_t storedSize, const PACKED_FILE_HEADER& header,
                    uint8_t* output, const char* kind)
{
    if (!packed_CheckSizes(name, storedSize, header, kind))
        return false;
    uint32_t bodyLength = uint32_t(storedSize - PACKED_HEADER_SIZE);
    uint8_t* body = stored + PACKED_HEADER_SIZE;
    bool packed = header.flags & PACKED_FLAGS_PACKED_ANY;
    if (header.flags & PACKED_FLAG_ENCRYPTED) {
        if (packed) {
            // Decrypts to the start of stored, 12 bytes lower, which saves a second buffer but
            // overwrites the stored header. The header argument must therefore be a separate copy.
            tea_Decrypt(body, stored, bodyLength);
            body = stored;
        } else {
            // Goes straight to output; the size check has made sure that bodyLength equals the
            // unpacked size.
            tea_Decrypt(body, output, bodyLength);
            return true;
        }
    }
    if (packed) {
        if (!lzss_UnpackFile(body, bodyLength, output, header.unpackedSize, name, kind)) {
            LOG_TRACE();
            return false;
        }
        return true;
    }
    // Neither flag: the body is the data as stored.
    if (bodyLength)
        std::memcpy(output, body, bodyLength);
    return true;
}

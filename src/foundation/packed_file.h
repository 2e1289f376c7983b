// Packed and encrypted data: a 12-byte "CDI1" header in front of an LZSS-packed
// and/or TEA-encrypted body. Files and package members share the layout.
#pragma once
#include "foundation/lzss.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PACKED_MAGIC = 0x31494443, // "CDI1" read as a little-endian word
    PACKED_HEADER_SIZE = 12,
    PACKED_FLAG_PACKED = 0x01,
    PACKED_FLAGS_PACKED_ANY = 0x03, // readers take either bit as packed
    PACKED_FLAG_ENCRYPTED = 0x10,
    // Save-mode bits of the file handlers.
    SAVE_MODE_PACK = 0x03,
    SAVE_MODE_ENCRYPT = 0x10,
    SAVE_MODE_OVERWRITE = 0x20,
    // A work buffer for packed_Build holds the data size plus this.
    PACKED_WORK_EXTRA = 312,
};

struct PACKED_FILE_HEADER {
    uint32_t magic;
    uint32_t unpackedSize;
    uint16_t reserved;
    uint16_t flags;
};

// TEA, 32 cycles, over whole 8-byte blocks (two little-endian words); the
// bytes of a last partial block are copied unchanged. Each block is read
// before it is written, so destination may equal source or lie up to 12
// bytes before it in the same buffer.
void tea_Encrypt(const void* source, void* destination, uint32_t length);
void tea_Decrypt(const void* source, void* destination, uint32_t length);
// The same with another key (four words); the two above use the file key.
void tea_EncryptKey(const uint32_t key[4], const void* source, void* destination, uint32_t length);
void tea_DecryptKey(const uint32_t key[4], const void* source, void* destination, uint32_t length);

// True when the data carry a packed-file header (filled in). Data of 12 bytes
// or fewer are plain, except the bare header of saved empty data.
bool packed_HasHeader(const uint8_t* data, size_t size, PACKED_FILE_HEADER* header);

// Builds header and body into work (size + PACKED_WORK_EXTRA bytes) for the
// save-mode bits. Returns the length to store (header plus body) with the
// header's flags in *flags, or 0 when neither packing nor encryption took
// place and the caller's data are to be stored plain.
size_t packed_Build(LzssState* state, const uint8_t* data, uint32_t size, uint32_t mode, uint8_t* work,
                    uint16_t* flags);

// Restores stored data that carry a header into output (header.unpackedSize
// bytes): decrypt, then unpack. The stored buffer is used as scratch. A body
// that cannot give the stated size is refused with a report naming `name`,
// of the kind `kind` (null: an error; see lzss_UnpackFile).
bool packed_Restore(const char* name, uint8_t* stored, size_t storedSize, const PACKED_FILE_HEADER& header,
                    uint8_t* output, const char* kind = nullptr);

// Refuses a header whose unpacked size its body cannot produce, before the
// caller allocates that size. Reports with `name`, as packed_Restore does.
bool packed_CheckSizes(const char* name, size_t storedSize, const PACKED_FILE_HEADER& header,
                       const char* kind = nullptr);

// The members of every package under a game folder, as the game reads them
// (unpacked where stored packed): the corpus the LZSS tests and bench pack.
// Header-only, so that the benches share it without the test library.
#pragma once
#include "foundation/packed_file.h"
#include "foundation/pdi_directory.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Empty members are left out; *packages counts the packages read. A member
// whose packed form does not restore leaves *damaged set.
inline std::vector<std::vector<uint8_t>> packageMembers(const std::string& folder, size_t* packages, bool* damaged)
{
    std::vector<std::vector<uint8_t>> members;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    *packages = 0;
    *damaged = false;
    for (const auto& path : paths) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (bytes.size() < PDI_HEADER_SIZE || bytes[0] != 'P' || bytes[1] != 'D' || bytes[2] != 'I')
            continue;
        PdiDirectory directory;
        if (!directory.Parse(bytes.data(), bytes.size(), bytes.size(), path.string().c_str()))
            continue;
        ++*packages;
        const PDI_HEADER& header = directory.Header();
        for (uint32_t node = 0; node < header.capacity; ++node) {
            const PDI_ENTRY* e = directory.Node(uint16_t(node));
            if (!e || !(e->kind & PDI_KIND_FILE))
                continue;
            uint8_t* stored = bytes.data() + header.headerSize + e->offset;
            std::vector<uint8_t> data;
            PACKED_FILE_HEADER packed{};
            if (packed_HasHeader(stored, e->size, &packed)) {
                std::vector<uint8_t> copy(stored, stored + e->size);
                data.resize(packed.unpackedSize);
                if (!packed_Restore(path.string().c_str(), copy.data(), copy.size(), packed, data.data())) {
                    *damaged = true;
                    continue;
                }
            } else {
                data.assign(stored, stored + e->size);
            }
            if (!data.empty())
                members.push_back(std::move(data));
        }
    }
    return members;
}

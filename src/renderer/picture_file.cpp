/*
 * Reads or writes a whole file in one call through a byte vector. A read measures the file by
 * seeking to its end; on failure the vector is left empty.
 */
#include "renderer/picture_file.h"

#include "foundation/error_reporter.h"

#include <cstdio>

bool picture_ReadFile(const char* path, std::vector<uint8_t>& out)
{
    out.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        LOG_ERROR("Can't open file", path, log_EmptyText);
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        // An empty file succeeds without a read. A short read counts as failure.
        ok = out.empty() || std::fread(out.data(), 1, out.size(), file) == out.size();
    }
    std::fclose(file);
    if (!ok) {
        out.clear();
        LOG_ERROR("Can't read file", path, log_EmptyText);
    }
    return ok;
}

bool picture_WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        LOG_ERROR("Can't open file", path, log_EmptyText);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that it runs even after a failed write. It flushes
    // buffered data, so its failure means the file is incomplete.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        LOG_ERROR("Can't write file", path, log_EmptyText);
    return ok;
}

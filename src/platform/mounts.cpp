/*
 * Reads the kernel's mount table into memory and picks out the mount points of disc file systems.
 * mounts_CdRoms loads the text and hands it to mounts_ParseCdRoms, which touches no file itself.
 * Each line is cut into its first three fields, and the second is unescaped only when the third
 * names a wanted type.
 */
#include "platform/mounts.h"

#include <cstdio>
#include <string_view>

namespace platform {

namespace {

constexpr size_t kMaxTableBytes = 4u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Undoes the kernel's octal escapes; false for a bad escape or a zero byte.
bool unescape(std::string_view field, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // Three digits must follow the backslash: "\040" passes with 3 < 4, while "\04" ends too
        // early.
        if (i + 3 >= field.size())
            return false;
        int value = 0;
        for (size_t k = 1; k <= 3; ++k) {
            char d = field[i + k];
            if (d < '0' || d > '7')
                return false;
            // The digits of \040 give 0, 4, then 32, a space.
            value = value * 8 + (d - '0');
        }
        // Three octal digits reach 511 (\777), more than a byte holds.
        if (value == 0 || value > 255)
            return false;
        out->push_back(char(value));
        i += 3;
    }
    return true;
}

} // namespace

std::vector<std::string> mounts_ParseCdRoms(const char* text, size_t size)
{
    std::vector<std::string> found;
    if (!text)
        return found;
    std::string_view table(text, size);
    size_t lineStart = 0;
    while (lineStart < table.size()) {
        size_t lineEnd = table.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = table.size();
        std::string_view line = table.substr(lineStart, lineEnd - lineStart);
        // Moved on before parsing, so each continue below goes to the next line instead of
        // repeating this one.
        lineStart = lineEnd + 1;

        std::string_view fields[3];
        size_t count = 0;
        size_t p = 0;
        while (count < 3) {
            while (p < line.size() && isBlank(line[p]))
                ++p;
            if (p >= line.size())
                break;
            size_t start = p;
            while (p < line.size() && !isBlank(line[p]))
                ++p;
            fields[count++] = line.substr(start, p - start);
        }
        if (count < 3 || (fields[2] != "iso9660" && fields[2] != "udf"))
            continue;
        std::string mountPoint;
        if (!unescape(fields[1], &mountPoint) || mountPoint.empty() || mountPoint[0] != '/')
            continue;
        found.push_back(std::move(mountPoint));
    }
    return found;
}

std::vector<std::string> mounts_CdRoms()
{
    for (const char* path : {"/proc/self/mounts", "/proc/mounts"}) {
        std::FILE* f = std::fopen(path, "rb");
        if (!f)
            continue;
        // The kernel gives these files no size: read until the end.
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < kMaxTableBytes)
            text.append(chunk, n);
        std::fclose(f);
        // The first table that opens decides, even when it lists no disc.
        return mounts_ParseCdRoms(text.data(), text.size());
    }
    return {};
}

} // namespace platform

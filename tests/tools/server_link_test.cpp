// The dedicated server runs on a host with no graphics or sound libraries:
// its program names none of them as a dependency, calls none of their
// functions, links none of the client's libraries and holds no function of
// them (drawing, the window, widgets, screens, sound, effects, the race). Read from the
// built program's own ELF tables, so a sanitizer's runtime (linked in or as
// a library of its own) changes nothing here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kServer = VRAX_BIN_DIR "/vrax2server";
const std::string kGame = VRAX_BIN_DIR "/vrax2";

std::vector<uint8_t> readBinary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T at(const std::vector<uint8_t>& data, uint64_t offset)
{
    T v{};
    if (offset + sizeof v <= data.size())
        std::memcpy(&v, data.data() + offset, sizeof v);
    return v;
}

std::string stringAt(const std::vector<uint8_t>& data, uint64_t offset)
{
    std::string s;
    while (offset < data.size() && data[offset])
        s += char(data[offset++]);
    return s;
}

struct Symbol {
    std::string name;
    bool defined;
    bool global; // global binding, not weak: one object's own function
};

// The needed libraries and the symbols of a 64-bit little-endian ELF file.
struct ElfTables {
    bool ok = false;
    std::vector<std::string> needed;
    std::vector<Symbol> symbols;        // .symtab
    std::vector<Symbol> dynamicSymbols; // .dynsym
};

ElfTables readElf(const std::string& path)
{
    ElfTables t;
    const std::vector<uint8_t> f = readBinary(path);
    const uint8_t magic[] = {0x7f, 'E', 'L', 'F', 2, 1}; // 64 bits, little-endian
    if (f.size() < 64 || std::memcmp(f.data(), magic, sizeof magic) != 0)
        return t;
    const uint64_t shoff = at<uint64_t>(f, 0x28);
    const uint16_t shentsize = at<uint16_t>(f, 0x3A);
    const uint16_t shnum = at<uint16_t>(f, 0x3C);
    struct Section {
        uint32_t type, link;
        uint64_t offset, size;
    };
    std::vector<Section> sections;
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t h = shoff + uint64_t(i) * shentsize;
        sections.push_back(
            {at<uint32_t>(f, h + 4), at<uint32_t>(f, h + 0x28), at<uint64_t>(f, h + 0x18), at<uint64_t>(f, h + 0x20)});
    }
    enum : uint32_t { SHT_SYMTAB = 2, SHT_DYNAMIC = 6, SHT_DYNSYM = 11 };
    for (const Section& s : sections) {
        if (s.link >= sections.size())
            continue;
        const uint64_t strings = sections[s.link].offset;
        if (s.type == SHT_DYNAMIC) {
            for (uint64_t e = s.offset; e + 16 <= s.offset + s.size; e += 16)
                if (at<int64_t>(f, e) == 1) // DT_NEEDED
                    t.needed.push_back(stringAt(f, strings + at<uint64_t>(f, e + 8)));
        } else if (s.type == SHT_SYMTAB || s.type == SHT_DYNSYM) {
            std::vector<Symbol>& out = s.type == SHT_SYMTAB ? t.symbols : t.dynamicSymbols;
            for (uint64_t e = s.offset; e + 24 <= s.offset + s.size; e += 24) {
                const uint8_t bind = at<uint8_t>(f, e + 4) >> 4;
                out.push_back({stringAt(f, strings + at<uint32_t>(f, e)), at<uint16_t>(f, e + 6) != 0, bind == 1});
            }
        }
    }
    t.ok = true;
    return t;
}

// The functions and data a static library's objects define, from the
// archive's symbol index; with a member name filter, only those whose
// member's name begins with it.
std::set<std::string> archiveSymbols(const std::string& path, const std::string& memberPrefix = "")
{
    std::set<std::string> names;
    const std::vector<uint8_t> a = readBinary(path);
    if (a.size() < 68 || std::memcmp(a.data(), "!<arch>\n", 8) != 0)
        return names;
    auto memberSize = [&](uint64_t header) {
        return std::stoull(std::string(reinterpret_cast<const char*>(a.data() + header + 48), 10));
    };
    // The long member names ("//"), when there are any.
    std::string longNames;
    for (uint64_t h = 8; h + 60 <= a.size(); h += 60 + ((memberSize(h) + 1) & ~uint64_t(1)))
        if (std::memcmp(a.data() + h, "//  ", 4) == 0)
            longNames.assign(reinterpret_cast<const char*>(a.data() + h + 60), memberSize(h));
    auto memberName = [&](uint64_t header) {
        std::string name(reinterpret_cast<const char*>(a.data() + header), 16);
        if (name[0] == '/' && name[1] >= '0' && name[1] <= '9') {
            const size_t start = std::stoul(name.substr(1));
            name = longNames.substr(start, longNames.find('\n', start) - start);
        }
        return name.substr(0, name.find('/'));
    };
    if (std::memcmp(a.data() + 8, "/ ", 2) != 0)
        return names;
    const uint8_t* index = a.data() + 68;
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t count = be32(index);
    const char* text = reinterpret_cast<const char*>(index + 4 + 4 * uint64_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = text;
        text += name.size() + 1;
        if (memberPrefix.empty() || memberName(be32(index + 4 + 4 * uint64_t(i))).rfind(memberPrefix, 0) == 0)
            names.insert(name);
    }
    return names;
}

std::vector<std::string> split(const std::string& list, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

bool startsWithAny(const std::string& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0)
            return true;
    return false;
}

TEST(ServerLink, NeedsNoGraphicsSoundOrMovieLibrary)
{
    const ElfTables server = readElf(kServer);
    ASSERT_TRUE(server.ok) << kServer;
    ASSERT_FALSE(server.needed.empty());
    for (const std::string& library : server.needed)
        EXPECT_FALSE(startsWithAny(library, {"libSDL", "libopenal", "libavcodec", "libavformat", "libavutil",
                                             "libswscale", "libsndfile", "libX", "libGL", "libEGL", "libvulkan",
                                             "libwayland", "libasound", "libpulse", "libimgui"}))
            << library;
    // What it would call in them, had a library come in some other way.
    for (const Symbol& s : server.dynamicSymbols)
        if (!s.defined)
            EXPECT_FALSE(startsWithAny(s.name, {"SDL_", "alc", "alGen", "alSource", "alBuffer", "av_", "avcodec_",
                                                "avformat_", "sws_", "sf_open"}))
                << s.name;
}

// What a library on the server's dependency list may be: the C and C++
// runtimes (the C library split or whole), SLEEF, which the simulation's
// maths header calls inline, so every library of the simulation links it,
// and a sanitizer's runtime when it is a library of its own.
bool runtimeOrSimulationMaths(const std::string& library)
{
    static const char* const kRuntimes[] = {"libc.so.",       "libm.so.",  "libstdc++.so.", "libgcc_s.so.",
                                            "libpthread.so.", "libdl.so.", "librt.so.",     "ld-linux-x86-64.so.",
                                            "libsleef.so."};
    for (const char* name : kRuntimes)
        if (library.rfind(name, 0) == 0)
            return true;
    return startsWithAny(library, {"libclang_rt.", "libasan.so.", "libubsan.so."});
}

// Linked without --as-needed, every shared library on the server's link line
// becomes its dependency: the list is what the line carries, and it carries
// the runtimes and the simulation's maths alone.
TEST(ServerLink, NamesOnlyTheRuntimesAndTheSimulationsMathsAsDependencies)
{
    const std::vector<std::string> options = split(VRAX_SERVER_LINK_OPTIONS, ':');
    EXPECT_TRUE(std::any_of(options.begin(), options.end(),
                            [](const std::string& o) { return o.find("--no-as-needed") != std::string::npos; }))
        << "the server links with --as-needed, which hides what its link line carries: " << VRAX_SERVER_LINK_OPTIONS;
    const ElfTables server = readElf(kServer);
    ASSERT_TRUE(server.ok) << kServer;
    for (const std::string& library : server.needed)
        EXPECT_TRUE(runtimeOrSimulationMaths(library)) << library << " is a dependency of the server";
    // The check itself: the game, linked with the media library, names more.
    const ElfTables game = readElf(kGame);
    ASSERT_TRUE(game.ok) << kGame;
    EXPECT_FALSE(std::all_of(game.needed.begin(), game.needed.end(), runtimeOrSimulationMaths));
}

// The movie decoder and the FTP client are opened when first used, so a start
// that plays no movie and uploads nothing maps neither (nor what they pull in).
TEST(ServerLink, TheGameOpensItsMovieAndUploadLibrariesOnlyWhenUsed)
{
    const ElfTables game = readElf(VRAX_BIN_DIR "/vrax2");
    ASSERT_TRUE(game.ok);
    ASSERT_FALSE(game.needed.empty());
    for (const std::string& library : game.needed)
        EXPECT_FALSE(startsWithAny(library, {"libavcodec", "libavformat", "libavutil", "libswscale", "libcurl"}))
            << library;
    for (const Symbol& s : game.dynamicSymbols)
        if (!s.defined)
            EXPECT_FALSE(startsWithAny(s.name, {"av_", "avcodec_", "avformat_", "avio_", "sws_", "curl_"})) << s.name;
}

// The server is built from the platform's core, the network layer, the
// server and the simulation: no library of the client's is on its link line
// (the libraries the build links it with, through theirs), so none can give
// it a function by a new call.
TEST(ServerLink, LinksNoLibraryOfTheClient)
{
    const std::vector<std::string> linked = split(VRAX_SERVER_LINKED, ':');
    auto links = [&](const std::string& library) {
        return std::find(linked.begin(), linked.end(), library) != linked.end();
    };
    // The check itself: the list is the server's.
    for (const char* own : {"vrax_platform", "vrax_network", "vrax_server", "vrax_physics"})
        EXPECT_TRUE(links(own)) << own;
    for (const std::string& client : split(VRAX_SERVER_NEVER_LINKED, ':'))
        EXPECT_FALSE(links(client)) << client << " is on the server's link line";
}

TEST(ServerLink, HoldsNoFunctionOfTheClientsLibraries)
{
    const ElfTables server = readElf(kServer);
    ASSERT_TRUE(server.ok) << kServer;
    ASSERT_FALSE(server.symbols.empty()) << "the server program has no symbol table";
    std::set<std::string> client;
    for (const std::string& library : split(VRAX_CLIENT_LIBRARIES, ':')) {
        const std::set<std::string> names = archiveSymbols(library);
        ASSERT_FALSE(names.empty()) << library;
        client.insert(names.begin(), names.end());
    }
    // Weak symbols are inline functions and templates every object may carry.
    uint32_t found = 0;
    for (const Symbol& s : server.symbols)
        if (s.defined && s.global && client.count(s.name)) {
            ADD_FAILURE() << s.name;
            if (++found == 20)
                break;
        }
    // The check itself: the same reading finds the client's functions in the game.
    const ElfTables game = readElf(kGame);
    ASSERT_TRUE(game.ok) << kGame;
    EXPECT_TRUE(std::any_of(game.symbols.begin(), game.symbols.end(),
                            [&](const Symbol& s) { return s.defined && s.global && client.count(s.name); }));
}

} // namespace

// An index.toc in an object package whose members are small images: the
// package loads, or is refused, without leaving a block behind once its
// objects and world are deleted (the engine is set up once for every input).
// Writing a package costs more than loading one: the package of each index
// size is made once, and an input's index goes into a copy of its bytes.
#include "scene/engine.h"
#include "scene/image_writer.h"
#include "scene/package_index.h"
#include "shell/package_build.h"

#include "support/fuzz_engine.h"
#include "support/fuzz_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// A tetrahedron without texture names, so no renderer is needed.
std::vector<uint8_t> smallObject()
{
    ObjectImage o;
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    o.normals = o.vertices;
    const uint32_t faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& f : faces) {
        ImagePolygon p;
        for (int k = 0; k < 3; ++k)
            p.vertex[k] = p.normal[k] = f[k];
        o.polygons.push_back(p);
    }
    return ge_WriteObjectImage(o);
}

std::vector<uint8_t> smallWorld()
{
    WorldImage w;
    w.cellsAcross = w.cellsDown = 1;
    WorldImageObject o;
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    o.normals = o.vertices;
    o.polygons.resize(1);
    o.polygons[0].vertex[1] = o.polygons[0].normal[1] = 1;
    o.polygons[0].vertex[2] = o.polygons[0].normal[2] = 2;
    w.objects = {o};
    return ge_WriteWorldImage(w);
}

const char* const kObjects[] = {"car01_0.xo", "car01_1.xo", "car01_2.xo", "car01_3.xo",
                                 "inside01.xo", "wheel_0.xo", "wheel_1.xo"};

// The package's bytes with an index of `index`, written through the
// package writer; empty when it could not be written.
std::vector<uint8_t> packageBytes(const FuzzFile& file, std::vector<uint8_t> index)
{
    static const std::vector<uint8_t> object = smallObject();
    static const std::vector<uint8_t> world = smallWorld();
    std::vector<PackageMember> members = {{"index.toc", std::move(index)}, {"01.XW", world}};
    for (const char* name : kObjects)
        members.push_back({name, object});
    if (!package_Write(file.path(), members, 946684800))
        return {};
    std::ifstream in(file.path(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A package whose index is `size` bytes, and where those bytes lie in it.
struct Template {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    bool ok = false;
};

// The members are stored as they are: two indexes of one size, all zeros and
// all ones, give two packages that differ in the index's bytes alone.
const Template& templateFor(const FuzzFile& file, size_t size)
{
    static std::map<size_t, Template> made;
    auto found = made.find(size);
    if (found != made.end())
        return found->second;
    Template& t = made[size];
    const std::vector<uint8_t> zeros = packageBytes(file, std::vector<uint8_t>(size, 0x00));
    const std::vector<uint8_t> ones = packageBytes(file, std::vector<uint8_t>(size, 0xFF));
    if (zeros.empty() || zeros.size() != ones.size())
        return t;
    size_t at = 0;
    while (at < zeros.size() && zeros[at] == ones[at])
        ++at;
    if (size == 0) {
        t.ok = zeros == ones;
    } else if (at + size <= zeros.size()) {
        t.ok = std::equal(zeros.begin() + long(at + size), zeros.end(), ones.begin() + long(at + size));
        for (size_t i = at; i < at + size && t.ok; ++i)
            t.ok = zeros[i] == 0x00 && ones[i] == 0xFF;
    }
    t.bytes = zeros;
    t.at = at;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("object.pdo");
    const Template& t = templateFor(file, size);
    if (!t.ok)
        std::abort(); // the writer stored the index otherwise than as it is
    std::vector<uint8_t> package = t.bytes;
    if (size)
        std::memcpy(package.data() + t.at, data, size);
    if (!file.write(package.data(), package.size()) || !fuzz_EngineReady())
        return 0;
    uint32_t handle = 0;
    pi_LoadObject(file.path(), &handle);
    pi_LoadWorld(file.path(), 1, &handle);
    fuzz_EngineEmpty();
    return 0;
}

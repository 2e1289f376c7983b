// An index.toc in an object package whose members are small images: the
// package loads, or is refused, without leaving a block behind once its
// objects and world are deleted (the engine is set up once for every input).
#include "scene/engine.h"
#include "scene/image_writer.h"
#include "scene/package_index.h"
#include "shell/package_build.h"

#include "support/fuzz_engine.h"
#include "support/fuzz_file.h"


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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("object.pdo");
    static const std::vector<uint8_t> object = smallObject();
    std::vector<PackageMember> members = {{"index.toc", std::vector<uint8_t>(data, data + size)},
                                          {"01.XW", smallWorld()}};
    for (const char* name :
         {"car01_0.xo", "car01_1.xo", "car01_2.xo", "car01_3.xo", "inside01.xo", "wheel_0.xo", "wheel_1.xo"})
        members.push_back({name, object});
    if (!package_Write(file.path(), members, 946684800) || !fuzz_EngineReady())
        return 0;
    uint32_t handle = 0;
    pi_LoadObject(file.path(), &handle);
    pi_LoadWorld(file.path(), 1, &handle);
    fuzz_EngineEmpty();
    return 0;
}

/*
 * Turns a package's index, or its numbered world images, into records of the scene engine.
 * pi_LoadObject reads the whole index into entries first and lets the kind of entry 0 choose the
 * loader, which then fetches the named members from the still open package. pi_LoadWorld takes no
 * index: it loads the base image, XORs one delta into it in place and hands the bytes to the
 * engine. Both consult the texture hooks, so these have to be set before a load that needs
 * textures. The writers at the end share their layouts with the readers, and a change to one side
 * needs the other.
 */
#include "scene/package_index.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "scene/engine.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "shell/main_package.h"

#include <cstdio>
#include <cstring>

namespace {

const char kIndexName[] = "index.toc";
const char kTextures[] = "textures";

// The drawing side's texture makers (pi_SetTextureHooks); unset: records only.
PI_TEXTURE_HOOKS g_packageTextures;

// In the file an entry has 54 bytes: the kind (2), the switch value (4) and a 48-byte field
// holding either a name or three vectors. Both readings are kept side by side here, and kind tells
// which one has meaning.
struct Entry {
    uint16_t kind;
    uint32_t switchValue;
    char name[PI_INDEX_NAME + 1]; // cut at 48 bytes
    GE_VECTOR position, direction, up;
};

GE_VECTOR vector(ByteReader& r)
{
    GE_VECTOR v;
    v.x = r.f32le();
    v.y = r.f32le();
    v.z = r.f32le();
    return v;
}

// Checks the index (magic, size, checksum) and reads its entries.
bool readIndex(const uint8_t* data, uint32_t size, const char* package, std::vector<Entry>& entries)
{
    // The size is tested first, so that memcmp does not read past a shorter member.
    if (size < 4 || std::memcmp(data, "PTOC", 4) != 0) {
        LOG_ERROR("index.toc is corrupt in package (header error): ", package);
        return false;
    }
    ByteReader r(data, size);
    r.seek(4);
    const uint32_t count = r.u32le();
    // Worked in 64 bits, because count comes from the file and count * 54 could wrap in 32. Two
    // entries put the checksum at 8 + 2 * 54 = 116 and need 120 bytes. Passing this test also
    // bounds the resize below by the member's size.
    const uint64_t checksumAt = PI_INDEX_HEADER + uint64_t(count) * PI_INDEX_ENTRY;
    if (!r.ok() || checksumAt + 4 > size) {
        LOG_ERROR("index.toc is corrupt in package (size error): ", package);
        return false;
    }
    uint32_t sum = 0;
    for (uint64_t i = PI_INDEX_HEADER; i < checksumAt; ++i)
        sum += data[i];
    r.seek(size_t(checksumAt));
    // The stored word is the base plus the sum of the entry bytes, modulo 2^32, so the unsigned
    // subtraction gives the base back even after a wrap. The magic and the count are outside the
    // sum.
    if (r.u32le() - sum != PI_INDEX_CHECKSUM_BASE) {
        LOG_ERROR("index.toc is corrupt in package (crc error): ", package);
        return false;
    }
    entries.resize(count);
    r.seek(PI_INDEX_HEADER);
    for (Entry& e : entries) {
        const size_t at = r.pos();
        e.kind = r.u16le();
        e.switchValue = r.u32le();
        r.fixedString(e.name, sizeof e.name, PI_INDEX_NAME);
        // Back to the start of the 48-byte field, to read the same bytes a second time as vectors.
        r.seek(at + 6);
        e.position = vector(r);
        e.direction = vector(r);
        e.up = vector(r);
        // The three vectors end at byte 42 of the entry. Seeking from its start skips the other 12
        // and keeps the step at 54.
        r.seek(at + PI_INDEX_ENTRY);
    }
    return r.ok();
}

bool loadWorldEntry(UGP007_PakFileHandler& package, const Entry& e, uint32_t* handle)
{
    uint32_t world = 0;
    if (!ge_WorldCreateLoad(&package, &world, e.name)) {
        LOG_ERROR("Error loading world for object : ", e.name);
        return false;
    }
    *handle = world;
    if (g_packageTextures.worldTexturesAndIndex &&
        !g_packageTextures.worldTexturesAndIndex(&package, world, kTextures)) {
        LOG_ERROR("Error creating textures for world object : ", e.name);
        return false;
    }
    return true;
}

// One object with its textures; the messages name the index's first entry.
bool loadObject(UGP007_PakFileHandler& package, const char* member, const char* reportName, uint32_t* object)
{
    if (!ge_ObjectCreateLoad(&package, object, member)) {
        LOG_ERROR("Error loading object : ", reportName);
        return false;
    }
    if (g_packageTextures.objectTexturesAndInit &&
        !g_packageTextures.objectTexturesAndInit(&package, *object, kTextures)) {
        LOG_ERROR("Error loading textures for object : ", reportName);
        return false;
    }
    return true;
}

// Entry order carries the structure. Before the first group, the first object becomes the result
// and later ones its further levels of detail; after a group entry, the next object is attached as
// a child and those behind it become levels of that child. So object A, object B, group, object C,
// object D gives A with level B and a child C with level D.
bool loadHierarchy(UGP007_PakFileHandler& package, const std::vector<Entry>& entries, uint32_t* handle)
{
    const char* first = entries[0].name;
    const Entry* group = nullptr;
    uint32_t groupObject = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.kind == PI_KIND_GROUP) {
            // A group's object becomes a child of the first object: there must be one.
            if (!*handle) {
                LOG_ERROR("index.toc is corrupt in package (group before object): ", package.PackageName());
                return false;
            }
            group = &e;
            // Zero makes the next object the new group's own child instead of one more level of
            // the previous group's.
            groupObject = 0;
            continue;
        }
        if (e.kind != PI_KIND_OBJECT)
            continue;
        uint32_t object = 0;
        if (!loadObject(package, e.name, first, &object))
            return false;
        bool placed = true;
        if (!group) {
            if (!*handle)
                *handle = object;
            else
                placed = ge_ObjectAddLODObject(*handle, object, float(e.switchValue));
        } else if (!groupObject) {
            groupObject = object;
            GE_VECTOR direction = group->direction, up = group->up;
            placed =
                ge_ObjectAttachChild(*handle, object) && ge_ObjectSetLookAt(object, &direction, &up, &group->position);
        } else {
            placed = ge_ObjectAddLODObject(groupObject, object, float(e.switchValue));
        }
        if (!placed) {
            LOG_TRACE();
            return false;
        }
    }
    return true;
}

// Opens the package and loads one member whole; null with the failure reported.
uint8_t* openAndLoad(UGP007_PakFileHandler& package, const char* packageName, const char* member, uint32_t* size)
{
    // The package stays open for the caller, who also has to give the returned buffer back through
    // the same package's FreeBuffer.
    if (!main_PakInit(&package, packageName)) {
        LOG_TRACE();
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(package.LoadFile(member, size));
    if (!data)
        LOG_TRACE();
    return data;
}

} // namespace

// The table is copied, so the caller's need not outlive the call.
void pi_SetTextureHooks(const PI_TEXTURE_HOOKS* hooks) { g_packageTextures = hooks ? *hooks : PI_TEXTURE_HOOKS{}; }

uint32_t pi_LoadObject(const char* packageName, uint32_t* handle)
{
    if (!packageName || !handle) {
        LOG_NULL_ARG();
        return 0;
    }
    *handle = 0;
    UGP007_PakFileHandler package;
    uint32_t size = 0;
    uint8_t* index = openAndLoad(package, packageName, kIndexName, &size);
    if (!index)
        return 0;
    std::vector<Entry> entries;
    const bool read = readIndex(index, size, packageName, entries);
    package.FreeBuffer(index);
    // A valid index without entries is a success with handle 0; only an unreadable one returns 0.
    if (!read || entries.empty())
        return read ? 1 : 0;
    // The loaders write here rather than to the caller, whose handle stays 0 when a later step
    // fails.
    uint32_t loaded = 0;
    bool ok = true;
    switch (entries[0].kind) {
    case PI_KIND_WORLD: ok = loadWorldEntry(package, entries[0], &loaded); break;
    case PI_KIND_SINGLE: ok = loadObject(package, entries[0].name, entries[0].name, &loaded); break;
    case PI_KIND_HIERARCHY: ok = loadHierarchy(package, entries, &loaded); break;
    // Another kind in entry 0 loads nothing and still counts as success, with handle 0.
    default: break;
    }
    if (!ok)
        return 0;
    *handle = loaded;
    return 1;
}

// Unlike pi_LoadObject, this leaves the caller's handle untouched on failure.
bool pi_LoadWorld(const char* packageName, uint32_t light, uint32_t* handle)
{
    if (!packageName || !handle) {
        LOG_NULL_ARG();
        return false;
    }
    if (light < 1 || light > 4) {
        LOG_ERROR("pi_LoadWorld, ulLight must be [1,4]");
        return false;
    }
    UGP007_PakFileHandler package;
    uint32_t size = 0;
    uint8_t* base = openAndLoad(package, packageName, "01.XW", &size);
    if (!base)
        return false;
    if (light > 1) {
        char name[16];
        std::snprintf(name, sizeof name, "%02u.XW", light);
        uint32_t deltaSize = 0;
        void* delta = package.LoadFile(name, &deltaSize);
        if (!delta) {
            package.FreeBuffer(base);
            LOG_TRACE();
            return false;
        }
        // The delta is applied onto the base buffer itself, which then holds the variant; light 3,
        // for example, XORs "03.XW" into "01.XW".
        const uint32_t covered = pi_RleXorDecode(delta, deltaSize, base, size);
        package.FreeBuffer(delta);
        // A delta has to reach the last byte of the base, even where nothing differs. 0 means an
        // empty or malformed stream, any other value one that ended early.
        if (covered != size) {
            package.FreeBuffer(base);
            LOG_ERROR(covered ? "RLE8 decompression failed, size mismatch" : "RLE8 decompression failed");
            return false;
        }
    }
    uint32_t made = 0;
    GE_WORLD* world = nullptr;
    if (!ge_WorldCreate(&made) || !ge_WorldGetPointer(&world, made)) {
        package.FreeBuffer(base);
        LOG_TRACE();
        return false;
    }
    const uint32_t loaded = ge_WorldLoad(world, base, size);
    package.FreeBuffer(base);
    // The world exists already but no handle has gone out, so it has to be deleted here.
    if (!loaded) {
        ge_WorldDelete(made);
        LOG_TRACE();
        return false;
    }
    if (g_packageTextures.worldTextures && (!g_packageTextures.worldTextures(&package, world, "Textures", light) ||
                                            !g_packageTextures.worldIndexTextures(world))) {
        LOG_TRACE();
        return false;
    }
    *handle = made;
    return true;
}

// Control bytes 0 to 127 announce 1 to 128 separate bytes; 128 to 255 announce one byte repeated 3
// to 130 times. The stream 81 00 00 05 leaves four bytes as they are and XORs the fifth with 5. A
// failure can come after some bytes were already changed, so the destination is then of no use.
uint32_t pi_RleXorDecode(const void* source, uint32_t sourceLength, void* destination, uint32_t destinationSize)
{
    if (!source || !destination)
        return 0;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t read = 0, covered = 0;
    while (read < sourceLength) {
        const uint8_t control = in[read++];
        if (control < 128) {
            const uint32_t count = uint32_t(control) + 1;
            // Comparing with what is left, rather than adding to the positions, cannot overflow:
            // read and covered do not exceed their limits.
            if (count > sourceLength - read || count > destinationSize - covered)
                return 0;
            for (uint32_t i = 0; i < count; ++i)
                out[covered++] ^= in[read++];
        } else {
            const uint32_t count = uint32_t(control & 127) + 3;
            if (read >= sourceLength || count > destinationSize - covered)
                return 0;
            const uint8_t b = in[read++];
            for (uint32_t i = 0; i < count; ++i)
                out[covered++] ^= b;
        }
    }
    return covered;
}

std::vector<uint8_t> pi_WriteIndex(const std::vector<PiIndexEntry>& entries)
{
    ByteWriter w;
    w.bytes("PTOC", 4);
    w.u32le(uint32_t(entries.size()));
    for (const PiIndexEntry& e : entries) {
        w.u16le(e.kind);
        w.u32le(e.switchValue);
        // A group fills the 48-byte field with 36 bytes of vectors and 12 zeros, so its name is
        // not stored.
        if (e.kind == PI_KIND_GROUP) {
            for (const GE_VECTOR* v : {&e.position, &e.direction, &e.up}) {
                w.f32le(v->x);
                w.f32le(v->y);
                w.f32le(v->z);
            }
            w.zeros(12);
        } else {
            // Always terminated inside the field.
            w.fixedString(e.name.substr(0, PI_INDEX_NAME - 1).c_str(), PI_INDEX_NAME);
        }
    }
    // Starting from the base lets readIndex find it again by subtraction. An empty index ends in
    // the base itself, 12 bytes in all.
    uint32_t sum = PI_INDEX_CHECKSUM_BASE;
    for (size_t i = PI_INDEX_HEADER; i < w.size(); ++i)
        sum += w.data()[i];
    w.u32le(sum);
    return w.take();
}

// Unchanged bytes become zeros in d and pack into runs, yet are still written, since pi_LoadWorld
// demands full coverage. Only the length common to both inputs is encoded.
std::vector<uint8_t> pi_RleXorEncode(const std::vector<uint8_t>& base, const std::vector<uint8_t>& variant)
{
    const size_t size = base.size() < variant.size() ? base.size() : variant.size();
    std::vector<uint8_t> d(size);
    for (size_t i = 0; i < size; ++i)
        d[i] = base[i] ^ variant[i];
    // Length of the run of equal bytes at i, capped at 130, the longest one control byte can
    // express (0xFF).
    auto runAt = [&](size_t i) {
        size_t n = 1;
        while (i + n < size && d[i + n] == d[i] && n < 130)
            ++n;
        return n;
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size) {
        const size_t run = runAt(i);
        if (run >= 3) {
            out.push_back(uint8_t(0x80 | (run - 3)));
            out.push_back(d[i]);
            i += run;
            continue;
        }
        // Collects separate bytes until a run of three or more starts or 128 are taken. The byte
        // at i is known to start no such run, which is why n == 0 skips the test and guarantees
        // progress.
        size_t n = 0;
        while (i + n < size && n < 128 && (n == 0 || runAt(i + n) < 3))
            ++n;
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), d.begin() + ptrdiff_t(i), d.begin() + ptrdiff_t(i + n));
        i += n;
    }
    return out;
}

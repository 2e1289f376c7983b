/*
 * Turns a version 3 tweak file into a linked tree of sound nodes and parameter records, and writes
 * such trees back. audio_TreeLoad checks the links before following them and returns a single
 * memory block, whose nodes audio_TreeMount can hang below the static ROOT, MENU, TRACK and CAR
 * nodes. The mounting matters, because a node's ancestors decide its sample category, and with it
 * the default distances and the sample ids given to the driver. Missing paths are created from a
 * fixed node pool, and parameter views borrow curve sets from a second pool until
 * audio_ReleaseParams returns them.
 */
#include "sound/audio_tree.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"
#include "sound/audio_platform.h"

#include <cmath>
#include <cstring>

namespace {

const char kMagic[4] = {'A', 'U', 'T', '3'};
enum : uint32_t { HEADER_BYTES = 12 };
constexpr float kVariantMaxDistance = 150; // world units, whatever the node says

// pool and poolUsed go together by index. Both pools are static storage, so a stale pointer into
// them still points at memory, but perhaps at another user's data.
struct AudioTreeState {
    SoundInstance root{}, menu{}, track{}, car{};
    SoundInstance pool[AUDIO_POOL_NODES]{};
    bool poolUsed[AUDIO_POOL_NODES]{};
    AudioCurveSet curves[AUDIO_POOL_CURVES]{};
    bool built = false;
};
AudioTreeState g_audioTree;

void builtIn(SoundInstance* node, const char* name, uint32_t flags, SoundInstance* parent)
{
    std::memset(node, 0, sizeof *node);
    str_CopyCut(node->name, SOUND_NAME_SIZE, name);
    node->flags = flags;
    node->volume = 1;
    node->pitch = 1;
    node->parent = parent;
}

void ensureBuilt()
{
    if (!g_audioTree.built)
        audio_TreeReset();
}

// Whether a link is -1 or names a whole element of an area of count elements.
bool linkOk(int32_t offset, uint32_t elementBytes, uint32_t count)
{
    // With elementBytes 10 and count 3, the offsets -1, 0, 10 and 20 pass, while 15 (inside an
    // element) and 30 (past the end) fail.
    return offset == -1 ||
           (offset >= 0 && uint32_t(offset) % elementBytes == 0 && uint32_t(offset) / elementBytes < count);
}

// Offsets count in file-sized elements, but the structs in memory hold real pointers and may
// differ in size, so the offset becomes an index first: with 10-byte elements, offset 20 gives
// base + 2. The offset must have passed linkOk.
template <typename T>
T* linked(T* base, int32_t offset, uint32_t elementBytes)
{
    return offset == -1 ? nullptr : base + uint32_t(offset) / elementBytes;
}

// Every record chain ends: each record is walked once, and meeting the walk
// under way again is a loop.
bool recordChainsEnd(const std::vector<int32_t>& next)
{
    std::vector<uint8_t> mark(next.size(), 0); // 0 new, 1 on the walk, 2 known to end
    for (size_t start = 0; start < next.size(); ++start) {
        std::vector<size_t> walk;
        size_t i = start;
        while (true) {
            // Joining a finished chain is allowed, so chains may share a tail: if 0 and 2 both
            // lead to 1 and 1 ends, the walk from 2 stops at 1. If 0 leads to 1 and 1 back to 0,
            // the walk meets its own mark and fails.
            if (mark[i] == 2)
                break;
            if (mark[i] == 1)
                return false;
            mark[i] = 1;
            walk.push_back(i);
            if (next[i] == -1)
                break;
            i = uint32_t(next[i]) / AUDIO_RECORD_BYTES;
        }
        for (size_t w : walk)
            mark[w] = 2;
    }
    return true;
}

// From node 0: every list's nodes name that list's owner as their parent,
// no node is reached twice (no loops, no shared children) and every node is
// reached, so every walk up the parents ends.
bool shapeOk(const AudioTree* t)
{
    uint32_t reached = 0;
    std::vector<uint8_t> seen(t->nodeCount, 0);
    struct Pending {
        SoundInstance* first;
        SoundInstance* owner;
    };
    // The first list has no owner, so top-level nodes must have no parent. Lists wait on this
    // explicit stack rather than in recursion, so a deeply nested file cannot exhaust the call
    // stack.
    std::vector<Pending> lists = {{t->nodes, nullptr}};
    while (!lists.empty()) {
        Pending p = lists.back();
        lists.pop_back();
        for (SoundInstance* n = p.first; n; n = n->next) {
            const size_t index = size_t(n - t->nodes);
            if (seen[index] || n->parent != p.owner)
                return false;
            seen[index] = 1;
            ++reached;
            if (n->firstChild)
                lists.push_back({n->firstChild, n});
        }
    }
    return reached == t->nodeCount;
}

const SoundParamRecord* findRecord(const SoundInstance* node, uint32_t type)
{
    for (const SoundParamRecord* r = node ? node->params : nullptr; r; r = r->next)
        if (r->typeMask & type)
            return r;
    return nullptr;
}

// The variant record of a set: the set-th variant record of the chain.
const SoundParamRecord* variantRecord(const SoundInstance* node, uint32_t set)
{
    // The node must not be null. Sets count from 0 and other record types are skipped; a set past
    // the last gives null, which variantCount takes as no variants.
    uint32_t seen = 0;
    for (const SoundParamRecord* r = node->params; r; r = r->next)
        if (r->typeMask & AUDIO_PARAM_VARIANTS) {
            if (seen == set)
                return r;
            ++seen;
        }
    return nullptr;
}

uint32_t variantCount(const SoundParamRecord* r)
{
    uint32_t n = 0;
    // A zero sample number ends the list early: 7, 9, 0, 4 counts as 2.
    while (r && n < AUDIO_MAX_VARIANTS && r->raw[n])
        ++n;
    return n;
}

bool inGroup(const SoundParamRecord* group, uint32_t sample)
{
    const uint32_t n = variantCount(group);
    for (uint32_t i = 0; i < n; ++i)
        if (group->raw[i] == sample)
            return true;
    return false;
}

// The sample numbers a node plays with a variant set: its variants, or its own.
std::vector<uint16_t> samplesOf(SoundInstance* node, uint32_t set)
{
    std::vector<uint16_t> out;
    // The flag alone decides: a flagged node without the asked set yields an empty list, not its
    // own sampleId.
    if (node->flags & SOUND_FLAG_VARIANTS) {
        const SoundParamRecord* r = variantRecord(node, set);
        const uint32_t n = variantCount(r);
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(r->raw[i]);
    } else {
        out.push_back(node->sampleId);
    }
    return out;
}

void writeValue(ByteWriter& w, float v)
{
    // Signed 16.16 fixed point, stored high word first with each word little-endian. 1.5 becomes
    // 98304, or 0x00018000, written as the bytes 01 00 00 80. The value must lie within the signed
    // 16-bit range to fit.
    const int32_t fixed = int32_t(std::lround(double(v) * 65536.0));
    w.u16le(uint16_t(uint32_t(fixed) >> 16));
    w.u16le(uint16_t(uint32_t(fixed) & 0xFFFF));
}

} // namespace

float audio_ParamValue(const SoundParamRecord* record, uint32_t i)
{
    if (!record || i >= 5)
        return 0;
    const uint8_t* p = record->raw + i * 4;
    // Only the high word carries the sign; the low word always adds. For -0.5 the words are -1 and
    // 32768, and (-65536 + 32768) / 65536 gives -0.5 again.
    const int16_t high = int16_t(uint16_t(p[0] | p[1] << 8));
    const uint16_t low = uint16_t(p[2] | p[3] << 8);
    return float((double(high) * 65536.0 + double(low)) / 65536.0);
}

AudioTree* audio_TreeLoad(const void* image, uint32_t size, const char* name)
{
    if (!name)
        name = "";
    ByteReader r(image, size);
    char magic[4];
    r.bytes(magic, 4);
    if (r.failed() || std::memcmp(magic, kMagic, 4) != 0) {
        LOG_ERROR("Wrong version of audio tweekdata file. Not version 3.");
        return nullptr;
    }
    const int32_t n = r.i32le();
    const int32_t m = r.i32le();
    // Summed in 64 bits because large counts would wrap a 32-bit total and slip past the size
    // check. Negative counts add nothing here and are refused just below.
    const uint64_t need =
        HEADER_BYTES + uint64_t(n > 0 ? n : 0) * AUDIO_NODE_BYTES + uint64_t(m > 0 ? m : 0) * AUDIO_RECORD_BYTES;
    if (r.failed() || n <= 0 || m < 0 || need > size) {
        LOG_ERROR("Corrupt audio tweak file: ", name);
        return nullptr;
    }
    const uint32_t nodes = uint32_t(n), records = uint32_t(m);
    // The header, nodes and records share one block in that order, so a single mem_Free releases
    // the whole tree and no node may be freed alone.
    const size_t bytes = sizeof(AudioTree) + sizeof(SoundInstance) * nodes + sizeof(SoundParamRecord) * records;
    auto* tree = static_cast<AudioTree*>(mem_Alloc(nullptr, uint32_t(bytes), alignof(SoundInstance)));
    if (!tree)
        return nullptr;
    std::memset(tree, 0, bytes);
    tree->nodes = reinterpret_cast<SoundInstance*>(tree + 1);
    tree->nodeCount = nodes;
    tree->records = reinterpret_cast<SoundParamRecord*>(tree->nodes + nodes);
    tree->recordCount = records;

    bool good = true;
    for (uint32_t i = 0; i < nodes && good; ++i) {
        SoundInstance& node = tree->nodes[i];
        r.bytes(node.name, SOUND_NAME_SIZE);
        node.flags = r.u32le();
        node.sampleId = r.u16le();
        node.layerClass = r.u8();
        node.layerKind = r.u8();
        node.volume = r.f32le();
        node.pan = r.f32le();
        node.pitch = r.f32le();
        node.segment = r.u16le();
        node.idBase = r.u16le();
        r.skip(4);
        // The declarators are evaluated left to right, so their order here is the order of the
        // links in the file.
        const int32_t params = r.i32le(), next = r.i32le(), parent = r.i32le(), child = r.i32le();
        // The name must contain its terminator, since the path and category searches run strlen
        // and strcmp on it.
        good = std::memchr(node.name, 0, SOUND_NAME_SIZE) && linkOk(params, AUDIO_RECORD_BYTES, records) &&
               linkOk(next, AUDIO_NODE_BYTES, nodes) && linkOk(parent, AUDIO_NODE_BYTES, nodes) &&
               linkOk(child, AUDIO_NODE_BYTES, nodes);
        if (good) {
            node.params = linked(tree->records, params, AUDIO_RECORD_BYTES);
            node.next = linked(tree->nodes, next, AUDIO_NODE_BYTES);
            node.parent = linked(tree->nodes, parent, AUDIO_NODE_BYTES);
            node.firstChild = linked(tree->nodes, child, AUDIO_NODE_BYTES);
        }
    }
    std::vector<int32_t> nextRecord(records, -1);
    for (uint32_t i = 0; i < records && good; ++i) {
        SoundParamRecord& rec = tree->records[i];
        rec.typeMask = r.u32le();
        r.bytes(rec.raw, sizeof rec.raw);
        nextRecord[i] = r.i32le();
        good = linkOk(nextRecord[i], AUDIO_RECORD_BYTES, records);
        if (good)
            rec.next = linked(tree->records, nextRecord[i], AUDIO_RECORD_BYTES);
    }
    // The order counts: recordChainsEnd uses the offsets as indexes and shapeOk follows the node
    // pointers, so both may run only once every link has passed linkOk and the reader has not run
    // short.
    good = good && r.ok() && recordChainsEnd(nextRecord) && shapeOk(tree);
    if (!good) {
        LOG_ERROR("Corrupt audio tweak file: ", name);
        mem_Free(tree);
        return nullptr;
    }
    // What follows the records is not copied into the tree's block, so audio_TreeFree releases
    // none of it.
    tree->tail = r.current();
    tree->tailSize = uint32_t(r.remaining());
    return tree;
}

// Unmount the tree first: nodes it was mounted under would otherwise keep pointing into the freed
// block.
void audio_TreeFree(AudioTree* tree)
{
    if (tree)
        mem_Free(tree);
}

// Mounted trees are unhooked but not freed, and both pools are emptied at once. Pool nodes and
// parameter views obtained earlier must therefore not be used or released afterwards.
void audio_TreeReset()
{
    AudioTreeState& s = g_audioTree;
    builtIn(&s.root, "ROOT", 0x8000, nullptr);
    builtIn(&s.menu, "MENU", 0x0001, &s.root);
    builtIn(&s.track, "TRACK", 0x0001, &s.root);
    builtIn(&s.car, "CAR", 0x0001, &s.root);
    // Linking has to come after the builtIn calls, because each of them zeroes its node, links
    // included.
    s.root.firstChild = &s.menu;
    s.menu.next = &s.track;
    s.track.next = &s.car;
    std::memset(s.pool, 0, sizeof s.pool);
    std::memset(s.poolUsed, 0, sizeof s.poolUsed);
    std::memset(s.curves, 0, sizeof s.curves);
    s.built = true;
}

SoundInstance* audio_TreeRoot()
{
    ensureBuilt();
    return &g_audioTree.root;
}

// Matches one part of the path per level and recurses into the children with the rest: "A_B" finds
// a B below an A. Since '_' always separates, a node with '_' in its own name cannot be found.
SoundInstance* audio_TreeFind(SoundInstance* first, const char* path)
{
    if (!path)
        return nullptr;
    const char* end = std::strchr(path, '_');
    const size_t length = end ? size_t(end - path) : std::strlen(path);
    // Siblings may share a name: when the rest of the path is not below the
    // first of them, the next one of that name is tried.
    for (SoundInstance* n = first; n; n = n->next) {
        if (std::strlen(n->name) != length || std::memcmp(n->name, path, length) != 0)
            continue;
        if (!end)
            return n;
        if (SoundInstance* found = audio_TreeFind(n->firstChild, end + 1))
            return found;
    }
    return nullptr;
}

// Walks down like audio_TreeFind but settles for the first sibling of a matching name, without
// trying others. Missing parts are appended as last children from the pool. If the pool runs out
// midway, the result is null and the nodes already added stay in the tree.
SoundInstance* audio_TreeCreatePath(SoundInstance* node, const char* path)
{
    if (!node || !path) {
        LOG_NULL_ARG();
        return nullptr;
    }
    ensureBuilt();
    const char* rest = path;
    while (true) {
        const char* end = std::strchr(rest, '_');
        const size_t length = end ? size_t(end - rest) : std::strlen(rest);
        SoundInstance* found = nullptr;
        SoundInstance* last = nullptr;
        for (SoundInstance* n = node->firstChild; n && !found; n = n->next) {
            if (std::strlen(n->name) == length && std::memcmp(n->name, rest, length) == 0)
                found = n;
            last = n;
        }
        if (!found) {
            uint32_t slot = 0;
            while (slot < AUDIO_POOL_NODES && g_audioTree.poolUsed[slot])
                ++slot;
            if (slot == AUDIO_POOL_NODES) {
                LOG_ERROR("No free audio node for path: ", path);
                return nullptr;
            }
            g_audioTree.poolUsed[slot] = true;
            found = &g_audioTree.pool[slot];
            found->flags = (found->flags & 0xFFFF0000u) | 0x0001u;
            found->params = nullptr;
            found->firstChild = nullptr;
            found->next = nullptr;
            found->parent = node;
            std::memset(found->name, 0, SOUND_NAME_SIZE);
            std::memcpy(found->name, rest, std::min<size_t>(length, SOUND_NAME_SIZE - 1));
            if (last)
                last->next = found;
            else
                node->firstChild = found;
        }
        if (!end)
            return found;
        node = found;
        rest = end + 1;
    }
}

// Replaces the whole child list; a null first unmounts. Former children are neither freed nor
// changed and still name this node as their parent. Only the top siblings need a new parent, as
// deeper nodes keep theirs.
void audio_TreeMount(SoundInstance* node, SoundInstance* first)
{
    if (!node)
        return;
    node->firstChild = first;
    for (SoundInstance* n = first; n; n = n->next)
        n->parent = node;
}

void audio_TreeDetach(SoundInstance* node)
{
    if (!node)
        return;
    if (SoundInstance* parent = node->parent) {
        // Walking the links themselves rather than the nodes lets one assignment remove a first
        // child or a later sibling alike.
        for (SoundInstance** link = &parent->firstChild; *link; link = &(*link)->next)
            if (*link == node) {
                *link = node->next;
                break;
            }
    }
    node->next = nullptr;
    node->firstChild = nullptr;
    node->parent = nullptr;
    // Only pool nodes are cleared for reuse; others belong to a loaded tree's block or are built
    // in. Children are not visited, so pool nodes below this one must be detached first to get
    // their slots back.
    const SoundInstance* pool = g_audioTree.pool;
    if (node >= pool && node < pool + AUDIO_POOL_NODES) {
        const size_t slot = size_t(node - pool);
        g_audioTree.poolUsed[slot] = false;
        std::memset(node, 0, sizeof *node);
    }
}

uint32_t audio_PoolNodesInUse()
{
    uint32_t n = 0;
    for (bool used : g_audioTree.poolUsed)
        n += used ? 1 : 0;
    return n;
}

// The nearest matching ancestor wins, and the node's own name is not considered. A node below
// MATERIAL below TRACK gets the material base, since TRACK is not in the table. In a tree not yet
// mounted, the top nodes have no parent and so do not count.
uint16_t audio_NodeCategoryBase(const SoundInstance* node)
{
    static const struct {
        const char* name;
        uint16_t base;
    } kCategories[] = {
        {"CAR", AUDIO_BASE_CAR},
        {"MATERIAL", AUDIO_BASE_MATERIAL},
        {"SPEECH", AUDIO_BASE_SPEECH},
        {"ENV", AUDIO_BASE_ENV},
    };
    // The top level (the root itself) is no category.
    for (const SoundInstance* a = node ? node->parent : nullptr; a && a->parent; a = a->parent)
        for (const auto& c : kCategories)
            if (std::strcmp(a->name, c.name) == 0)
                return c.base;
    return AUDIO_NO_CATEGORY;
}

void audio_NodeGetParams(SoundInstance* node, AudioParamView* view, uint32_t variantSet)
{
    if (!view)
        return;
    // This forgets any curve set the view still holds, so a view must go through
    // audio_ReleaseParams before it is filled again, or that set stays in use.
    std::memset(view, 0, sizeof *view);
    view->node = node;
    if (!node)
        return;
    view->fade = findRecord(node, AUDIO_PARAM_FADE);
    view->position = findRecord(node, AUDIO_PARAM_POSITION);
    view->variants = variantRecord(node, variantSet);
    view->variantCount = variantCount(view->variants);
    for (uint32_t i = 0; i < 3; ++i)
        view->at[i] = audio_ParamValue(view->position, i);
    if (!(node->flags & (AUDIO_FLAG_CURVE0 | AUDIO_FLAG_CURVE1 | AUDIO_FLAG_CURVE2)))
        return;
    ensureBuilt();
    for (AudioCurveSet& set : g_audioTree.curves)
        if (!set.inUse) {
            std::memset(&set, 0, sizeof set);
            set.inUse = 1;
            view->curves = &set;
            break;
        }
    // An exhausted pool leaves the view without curves.
    if (!view->curves)
        return;
    for (uint32_t c = 0; c < AUDIO_CURVES; ++c) {
        // Curve c uses the X and Y type bits shifted left by c, so those bits must stay
        // consecutive for each axis. A missing record reads as zeros through audio_ParamValue.
        const SoundParamRecord* xs = findRecord(node, AUDIO_PARAM_CURVE_X << c);
        const SoundParamRecord* ys = findRecord(node, AUDIO_PARAM_CURVE_Y << c);
        for (uint32_t p = 0; p < AUDIO_CURVE_POINTS; ++p) {
            view->curves->point[c][p][0] = audio_ParamValue(xs, p);
            view->curves->point[c][p][1] = audio_ParamValue(ys, p);
        }
    }
}

void audio_ReleaseParams(AudioParamView* view)
{
    if (view && view->curves) {
        view->curves->inUse = 0;
        view->curves = nullptr;
    }
}

uint32_t audio_CurveSetsInUse()
{
    uint32_t n = 0;
    for (const AudioCurveSet& set : g_audioTree.curves)
        n += set.inUse ? 1 : 0;
    return n;
}

float audio_NodeGetDistance(const AudioParamView* view, uint32_t which)
{
    if (!view || (which != 4 && which != 5))
        return 0;
    // The position record holds the coordinates in values 0 to 2 and the distances in 3 and 4,
    // hence which - 1. Without a record the category supplies defaults: 30 and 240 for a car, 15
    // and 120 for nodes outside the car and material categories.
    if (view->position)
        return audio_ParamValue(view->position, which - 1);
    const uint16_t base = audio_NodeCategoryBase(view->node);
    const bool wide = base == AUDIO_BASE_CAR || base == AUDIO_BASE_MATERIAL;
    if (which == 5)
        return wide ? 240.0f : 120.0f;
    return base == AUDIO_BASE_CAR ? 30.0f : base == AUDIO_BASE_MATERIAL ? 35.0f : 15.0f;
}

float audio_NodeGetFadeParam(const AudioParamView* view, uint32_t number)
{
    // Numbers run from 1 to 5. Without a fade record, number 2 gives 0.5; a number outside the
    // range gives 0.1 even when a record exists.
    if (number < 1 || number > 5)
        return 0.1f;
    if (view && view->fade)
        return audio_ParamValue(view->fade, number - 1);
    static const float kDefaults[5] = {0.2f, 0.5f, 0.5f, 0.0f, 1.0f};
    return kDefaults[number - 1];
}

bool audio_NodeCreateBuffers(SoundInstance* node, uint8_t copies, uint32_t variantSet)
{
    if (!node) {
        LOG_NULL_ARG();
        return false;
    }
    const uint16_t base = audio_NodeCategoryBase(node);
    if (base == AUDIO_NO_CATEGORY) {
        LOG_ERROR("No sample category for audio node: ", node->name);
        return false;
    }
    node->idBase = base;
    AudioParamView view;
    audio_NodeGetParams(node, &view, variantSet);
    const float minDistance = audio_NodeGetDistance(&view, 4);
    bool good = true;
    const uint16_t own = node->sampleId;
    for (uint16_t sample : samplesOf(node, variantSet)) {
        // The driver is handed the node itself, so each sample number plus the category base is
        // put into sampleId for the call and the node's own number restored right after.
        node->sampleId = uint16_t(sample + base);
        // The call stands left of && so that the remaining samples are still created after one has
        // failed.
        good = audio_SoundCreatePlatform(node, copies, minDistance, kVariantMaxDistance) && good;
        node->sampleId = own;
    }
    audio_ReleaseParams(&view);
    if (!good)
        return false;
    node->flags |= SOUND_FLAG_BUFFERS;
    return true;
}

void audio_NodeReleaseBuffers(SoundInstance* node, uint32_t variantSet)
{
    if (!node)
        return;
    // The ids are worked out again from the ancestors and the variant set. Release must therefore
    // come before the node is detached or unmounted, and with the set used for creation, or other
    // ids would be released.
    const uint16_t base = audio_NodeCategoryBase(node);
    if (base != AUDIO_NO_CATEGORY) {
        const uint16_t own = node->sampleId;
        for (uint16_t sample : samplesOf(node, variantSet)) {
            node->sampleId = uint16_t(sample + base);
            audio_SoundReleasePlatform(node);
            node->sampleId = own;
        }
    }
    node->flags &= ~uint32_t(SOUND_FLAG_BUFFERS);
}

bool audio_NodesShareSample(const SoundInstance* a, const SoundInstance* b)
{
    if (!a || !b)
        return false;
    // Compares plain sample numbers without the category base, and looks at variant set 0 only.
    const bool groupA = (a->flags & SOUND_FLAG_VARIANTS) != 0, groupB = (b->flags & SOUND_FLAG_VARIANTS) != 0;
    if (groupA && groupB) {
        const SoundParamRecord* ra = variantRecord(a, 0);
        const SoundParamRecord* rb = variantRecord(b, 0);
        const uint32_t n = variantCount(ra);
        for (uint32_t i = 0; i < n; ++i)
            if (inGroup(rb, ra->raw[i]))
                return true;
        return false;
    }
    if (groupA)
        return inGroup(variantRecord(a, 0), b->sampleId);
    if (groupB)
        return inGroup(variantRecord(b, 0), a->sampleId);
    return a->sampleId == b->sampleId;
}

std::vector<uint8_t> audio_TreeWrite(const std::vector<AudioWriteNode>& top, const std::vector<uint8_t>& tail)
{
    // Nodes in pre-order, each list's members numbered before their children.
    struct Flat {
        const AudioWriteNode* node;
        int32_t parent, next, child, firstRecord;
    };
    std::vector<Flat> flat;
    uint32_t recordCount = 0;
    std::vector<std::pair<const std::vector<AudioWriteNode>*, int32_t>> lists = {{&top, -1}};
    // lists works as a queue that grows during the loop, so a whole sibling list is numbered
    // before any children. With A and B on top, C below A and D below B, the order is A 0, B 1, C
    // 2, D 3; A then gets next 1 and child 2. The entry is copied out because push_back may move
    // the vector's storage.
    for (size_t li = 0; li < lists.size(); ++li) {
        const auto [list, parent] = lists[li];
        const int32_t first = int32_t(flat.size());
        for (size_t i = 0; i < list->size(); ++i) {
            const AudioWriteNode& node = (*list)[i];
            const int32_t records = node.records.empty() ? -1 : int32_t(recordCount);
            recordCount += uint32_t(node.records.size());
            flat.push_back({&node, parent, i + 1 < list->size() ? first + int32_t(i) + 1 : -1, -1, records});
        }
        if (parent >= 0 && !list->empty())
            flat[size_t(parent)].child = first;
        for (size_t i = 0; i < list->size(); ++i)
            if (!(*list)[i].children.empty())
                lists.push_back({&(*list)[i].children, first + int32_t(i)});
    }
    ByteWriter w;
    w.bytes(kMagic, 4);
    w.i32le(int32_t(flat.size()));
    w.i32le(int32_t(recordCount));
    auto nodeOffset = [](int32_t i) { return i < 0 ? -1 : i * int32_t(AUDIO_NODE_BYTES); };
    for (const Flat& f : flat) {
        const AudioWriteNode& n = *f.node;
        w.fixedString(n.name.c_str(), SOUND_NAME_SIZE);
        w.u32le(n.flags);
        w.u16le(n.sample);
        w.u8(0);
        w.u8(n.layerKind);
        w.f32le(n.volume);
        w.f32le(n.pan);
        w.f32le(n.pitch);
        w.u16le(n.segment);
        w.u16le(0);
        w.u32le(0);
        w.i32le(f.firstRecord < 0 ? -1 : f.firstRecord * int32_t(AUDIO_RECORD_BYTES));
        w.i32le(nodeOffset(f.next));
        w.i32le(nodeOffset(f.parent));
        w.i32le(nodeOffset(f.child));
    }
    uint32_t index = 0;
    // Records go out in the same node order that numbered them above; otherwise the firstRecord
    // offsets would point at another node's records.
    for (const Flat& f : flat) {
        const auto& records = f.node->records;
        for (size_t i = 0; i < records.size(); ++i, ++index) {
            const AudioWriteRecord& rec = records[i];
            w.u32le(rec.typeMask);
            // Either form must fill exactly the raw bytes audio_TreeLoad reads for a record, or
            // the link after them would be read from the wrong place.
            if (rec.typeMask & AUDIO_PARAM_VARIANTS) {
                w.bytes(rec.variants, AUDIO_MAX_VARIANTS);
                w.bytes(rec.pauses, AUDIO_MAX_VARIANTS - 1);
                w.zeros(1);
            } else {
                for (float v : rec.values)
                    writeValue(w, v);
            }
            // A node's records lie next to each other, so each links to the following index and
            // the last one gets -1.
            w.i32le(i + 1 < records.size() ? int32_t((index + 1) * AUDIO_RECORD_BYTES) : -1);
        }
    }
    w.bytes(tail.data(), tail.size());
    return w.take();
}

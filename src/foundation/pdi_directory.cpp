/*
 * Holds a package directory in memory as a header, a bitmap of used nodes and a node table, and
 * converts it to and from the block stored in the file. Names are kept in unbalanced binary search
 * trees linked by node number; a folder points to the root of its tree through contents, and that
 * root points back through owner. Parse checks the structure before accepting it, and the editing
 * methods then keep links, bitmap and used count in step. Before the directory is given another
 * capacity with Resized, CompactNodes has to run, because Resized copies just the lowest nodes.
 * Removing a node leaves the data offsets alone; ShiftOffsets adjusts those separately.
 */
#include "foundation/pdi_directory.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

#include <algorithm>
#include <cstring>

namespace {

const char kCorruptMap[] = "!!FATAL !! corrupt PDI file node map";
const char kCorruptPackage[] = "Corrupt PDI file : ";
const char kMaxLength[] = "43";

bool isFolder(const PDI_ENTRY& e) { return e.kind == PDI_KIND_FOLDER; }

// Tests bits, because a file's kind word also holds its packed-file flags. A folder's kind must
// match exactly, so a folder bit combined with others is neither file nor folder, and Parse
// refuses it.
bool isFile(const PDI_ENTRY& e) { return (e.kind & PDI_KIND_FILE) && !(e.kind & PDI_KIND_FOLDER); }

// Points whichever child link of parent held child at replacement instead.
void replaceChild(PDI_ENTRY& parent, uint16_t child, uint16_t replacement)
{
    // The child must really hang under this parent: when it is not the lesser link, the greater
    // link is overwritten without a test.
    if (parent.lesser == child)
        parent.lesser = replacement;
    else
        parent.greater = replacement;
}

} // namespace

void PdiDirectory::Clear()
{
    m_loaded = false;
    m_header = PDI_HEADER{};
    m_bitmap.clear();
    m_nodes.clear();
}

void PdiDirectory::Reset(uint32_t capacity)
{
    // Node numbers have 16 bits. The capacity should be a multiple of 32, so that whole bitmap
    // words cover every node: 64 nodes give 2 words, a table at 30 + 8 = 38 and a header block of
    // 38 + 64 * 68 = 4390 bytes.
    capacity &= 0xFFFF;
    m_loaded = true;
    m_header = PDI_HEADER{};
    m_header.magic = PDI_MAGIC;
    m_header.capacity = capacity;
    m_header.used = 0;
    m_header.bitmapOffset = PDI_HEADER_SIZE;
    m_header.tableOffset = PDI_HEADER_SIZE + capacity / 8;
    m_header.headerSize = pdi_HeaderBlockSize(capacity);
    m_header.dataSize = 0;
    m_header.root = PDI_NONE;
    m_bitmap.assign(capacity / 32, 0);
    m_nodes.assign(capacity, PDI_ENTRY{});
}

PdiDirectory PdiDirectory::Resized(uint32_t capacity) const
{
    PdiDirectory out;
    out.Reset(capacity);
    PDI_HEADER& h = out.m_header;
    // The used count and root are copied as they stand, so the new capacity must be at least the
    // used count and the nodes must already be compact. Offsets count from the data area, so a
    // header block of another size does not change them.
    h.used = m_header.used;
    h.dataSize = m_header.dataSize;
    h.root = m_header.root;
    for (uint32_t i = 0; i < m_header.used && i < h.capacity; ++i) {
        out.m_nodes[i] = m_nodes[i];
        out.m_bitmap[i / 32] |= 1u << (i % 32);
    }
    return out;
}

std::vector<uint8_t> PdiDirectory::Serialize() const
{
    // Written into a block of its final size: a package stores its whole
    // directory again with every member, so this runs once a member.
    const PDI_HEADER& h = m_header;
    std::vector<uint8_t> block(PDI_HEADER_SIZE + size_t(h.capacity / 32) * 4 + size_t(h.capacity) * PDI_ENTRY_SIZE);
    ByteWriter out(block.data(), block.size());
    // Fields go out one at a time in little-endian order; copying the struct would add padding, as
    // its 30 bytes of fields are rounded up to a multiple of 4 in memory.
    out.u32le(PDI_MAGIC);
    out.u32le(h.capacity);
    out.u32le(h.used);
    out.u32le(h.bitmapOffset);
    out.u32le(h.tableOffset);
    out.u32le(h.headerSize);
    out.u32le(h.dataSize);
    out.u16le(h.root);
    for (uint32_t w = 0; w < h.capacity / 32; ++w)
        out.u32le(m_bitmap[w]);
    // Free nodes are written too, so that node i stays at tableOffset + 68 * i.
    for (uint32_t i = 0; i < h.capacity; ++i) {
        const PDI_ENTRY& e = m_nodes[i];
        out.u16le(e.kind);
        out.u16le(e.parent);
        out.u16le(e.greater);
        out.u16le(e.lesser);
        out.u16le(e.contents);
        out.u16le(e.owner);
        out.u32le(e.offset);
        out.u32le(e.size);
        out.bytes(e.name, PDI_NAME_SIZE);
        out.u32le(e.time);
    }
    block.resize(out.size());
    return block;
}

bool PdiDirectory::Parse(const uint8_t* bytes, size_t size, uint64_t fileSize, const char* packageName)
{
    ByteReader in(bytes, size);
    PDI_HEADER h;
    h.magic = in.u32le();
    h.capacity = in.u32le();
    h.used = in.u32le();
    h.bitmapOffset = in.u32le();
    h.tableOffset = in.u32le();
    h.headerSize = in.u32le();
    h.dataSize = in.u32le();
    h.root = in.u16le();
    // The previous directory is given up here, before the first check, so a caller that may need
    // it back must hold a copy.
    Clear();
    if (in.failed() || h.magic != PDI_MAGIC) {
        LOG_ERROR("Not a valid PDI file header", packageName);
        return false;
    }
    const uint32_t n = h.capacity;
    // Clears before reporting, so a failure halfway through the table leaves no partly filled
    // directory behind.
    auto bad = [&](const char* what) {
        Clear();
        LOG_ERROR(kCorruptPackage, packageName, what);
        return false;
    };
    // The upper limit also ensures that Reset's 16-bit mask leaves n unchanged and that no valid
    // node number equals PDI_NONE.
    if (n % 32 || n > PDI_MAX_CAPACITY)
        return bad(" (node capacity)");
    // The offsets must be exactly the computed ones, because the reader goes on from header to
    // bitmap to table without seeking.
    if (h.bitmapOffset != PDI_HEADER_SIZE || h.tableOffset != PDI_HEADER_SIZE + n / 8 ||
        h.headerSize != pdi_HeaderBlockSize(n) || size < h.headerSize)
        return bad(" (header sizes)");
    // Added in 64 bits, since a large dataSize would wrap a 32-bit sum and pass.
    if (uint64_t(h.headerSize) + h.dataSize > fileSize)
        return bad(" (data area cut short)");
    if (h.used > n || (h.root != PDI_NONE && h.root >= n))
        return bad(" (node counts)");
    // Reset gives the bitmap and table their sizes; its fresh header is then replaced by the
    // stored one, which carries used, dataSize and root.
    Reset(n);
    m_header = h;
    uint32_t setBits = 0;
    for (uint32_t w = 0; w < n / 32; ++w) {
        m_bitmap[w] = in.u32le();
        setBits += uint32_t(__builtin_popcount(m_bitmap[w]));
    }
    for (uint32_t i = 0; i < n; ++i) {
        PDI_ENTRY& e = m_nodes[i];
        e.kind = in.u16le();
        e.parent = in.u16le();
        e.greater = in.u16le();
        e.lesser = in.u16le();
        e.contents = in.u16le();
        e.owner = in.u16le();
        e.offset = in.u32le();
        e.size = in.u32le();
        in.bytes(e.name, PDI_NAME_SIZE);
        e.time = in.u32le();
    }
    if (in.failed() || setBits != h.used)
        return bad(" (node map)");

    // Walk every tree from the top: each used node exactly once, every link
    // inside the map and consistent both ways, names and data in range. What
    // later operations rely on is all checked here.
    std::vector<uint8_t> seen(n, 0);
    // A node to visit, with the parent and owner values it must hold according to the link that
    // led to it.
    struct Item {
        uint16_t node, parent, owner;
    };
    std::vector<Item> stack;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    uint32_t reached = 0;
    bool ok = true;
    auto push = [&](uint16_t node, uint16_t parent, uint16_t owner) {
        if (node == PDI_NONE)
            return;
        stack.push_back({node, parent, owner});
    };
    push(h.root, PDI_NONE, PDI_NONE);
    while (ok && !stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        // The seen test refuses cycles and nodes reached by two links, and so also guarantees that
        // the walk ends.
        if (it.node >= n || !IsNodeUsed(it.node) || seen[it.node]) {
            ok = false;
            break;
        }
        seen[it.node] = 1;
        ++reached;
        const PDI_ENTRY& e = m_nodes[it.node];
        // A name without a terminator measures 44 here and is refused, so later strcmp calls stay
        // inside the field.
        size_t nameLength = strnlen(e.name, PDI_NAME_SIZE);
        bool rootOfTree = it.parent == PDI_NONE;
        // The root of a folder's tree must name that folder as owner; nodes below a root, and the
        // top-level root itself, must have none.
        if (e.parent != it.parent || e.owner != (rootOfTree ? it.owner : PDI_NONE) || nameLength == 0 ||
            nameLength > PDI_MAX_NAME) {
            ok = false;
            break;
        }
        if (isFolder(e)) {
            push(e.contents, PDI_NONE, it.node);
        } else if (isFile(e)) {
            if (e.contents != PDI_NONE || uint64_t(e.offset) + e.size > h.dataSize) {
                ok = false;
                break;
            }
            // Empty files take no room and may share an offset with another member, so they stay
            // out of the overlap test.
            if (e.size)
                ranges.emplace_back(e.offset, e.size);
        } else {
            ok = false;
            break;
        }
        push(e.lesser, it.node, PDI_NONE);
        push(e.greater, it.node, PDI_NONE);
    }
    // Fewer reached than used means that some nodes are marked used but hang in no tree.
    if (ok && reached != h.used)
        ok = false;
    if (ok) {
        // Once sorted by offset, comparing neighbours is enough to find an overlap: 0 + 100
        // followed by 100 passes, followed by 90 fails. Gaps are accepted.
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size() && ok; ++i)
            ok = uint64_t(ranges[i - 1].first) + ranges[i - 1].second <= ranges[i].first;
    }
    if (!ok)
        return bad(" (node map)");
    return true;
}

bool PdiDirectory::IsNodeUsed(uint16_t node) const
{
    // PDI_NONE is never below the capacity, so it reads as unused and callers may pass a link
    // without testing it first.
    if (node >= m_header.capacity || node / 32 >= m_bitmap.size())
        return false;
    return (m_bitmap[node / 32] >> (node % 32)) & 1;
}

uint16_t PdiDirectory::AllocNode()
{
    uint32_t words = uint32_t(m_bitmap.size());
    for (uint32_t w = 0; w < words; ++w) {
        // Full words are skipped whole. With words 0xFFFFFFFF and 0x00000007 the result is bit 3
        // of word 1, node 35. CompactNodes depends on getting the lowest free number.
        if (m_bitmap[w] == 0xFFFFFFFFu)
            continue;
        for (uint32_t b = 0; b < 32; ++b) {
            if (!((m_bitmap[w] >> b) & 1)) {
                m_bitmap[w] |= 1u << b;
                ++m_header.used;
                return uint16_t(w * 32 + b);
            }
        }
    }
    LOG_WARNING("PDI storage map exhausted");
    return PDI_NONE;
}

void PdiDirectory::FreeNode(uint16_t node)
{
    if (!m_loaded)
        return;
    // The node must be in use, because the count below drops without a look at the bit. Its entry
    // and the links to it stay as they are; unlinking is the caller's part.
    if (node / 32 < m_bitmap.size())
        m_bitmap[node / 32] &= ~(1u << (node % 32));
    if (m_header.used)
        --m_header.used;
}

bool PdiPath::Split(const char* path, bool allowEmptyName)
{
    folderCount = 0;
    member[0] = '\0';
    if (!path)
        return false;
    const char* start = path;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '/') {
            size_t length = size_t(p - start);
            if (length > PDI_MAX_NAME) {
                LOG_ERROR("Max Path length reached", path, kMaxLength);
                return false;
            }
            // Catches a doubled separator, as in "A//B", as well as a leading one.
            if (length == 0) {
                LOG_ERROR("backslash placed first", path);
                return false;
            }
            if (folderCount == PDI_MAX_FOLDERS) {
                LOG_ERROR("Too many folders in path", path);
                return false;
            }
            std::memcpy(folders[folderCount], start, length);
            folders[folderCount][length] = '\0';
            ++folderCount;
            start = p + 1;
        } else if (*p == '\0') {
            size_t length = size_t(p - start);
            // A path ending in a separator gets here with length 0; when that is allowed, "A/B/"
            // gives folders A and B and an empty member.
            if (length == 0 && !allowEmptyName)
                return false;
            if (length > PDI_MAX_NAME) {
                LOG_ERROR("Max Name length reached", path, kMaxLength);
                return false;
            }
            std::memcpy(member, start, length);
            member[length] = '\0';
            break;
        }
    }
    return true;
}

uint16_t PdiDirectory::FindInTree(const char* name, uint16_t start, bool intoFolder) const
{
    if (start == PDI_NONE || !IsNodeUsed(start))
        return PDI_NONE;
    uint16_t node = intoFolder ? m_nodes[start].contents : start;
    // The walk is bounded by the node count, whatever the links say.
    for (uint32_t steps = 0; node != PDI_NONE && steps <= m_header.capacity; ++steps) {
        if (!IsNodeUsed(node))
            return PDI_NONE;
        // Compares bytes, so case matters, and the order must stay the same as in InsertNode or
        // existing names would be missed.
        int cmp = std::strcmp(name, m_nodes[node].name);
        if (cmp == 0)
            return node;
        node = cmp < 0 ? m_nodes[node].lesser : m_nodes[node].greater;
    }
    return PDI_NONE;
}

bool PdiDirectory::FindPath(const PdiPath& path, uint16_t* node) const
{
    if (!m_loaded || m_header.root == PDI_NONE)
        return false;
    uint16_t at;
    if (path.folderCount == 0) {
        at = FindInTree(path.member, m_header.root, false);
    } else {
        // The first folder is looked up among the top-level names themselves, later elements
        // inside the contents of the folder found before. A file in the middle of the path ends
        // the search, as it has no members.
        at = FindInTree(path.folders[0], m_header.root, false);
        for (uint32_t i = 1; i < path.folderCount && at != PDI_NONE; ++i)
            at = isFolder(m_nodes[at]) ? FindInTree(path.folders[i], at, true) : PDI_NONE;
        if (at != PDI_NONE)
            at = isFolder(m_nodes[at]) ? FindInTree(path.member, at, true) : PDI_NONE;
    }
    if (at == PDI_NONE)
        return false;
    // A null pointer turns the call into a plain existence test.
    if (node)
        *node = at;
    return true;
}

uint16_t PdiDirectory::InsertNode(const char* name, uint16_t start, uint16_t kind, bool intoFolder)
{
    // An existing name is found before a node is taken, so a full map still
    // finds what it holds.
    uint16_t existing = FindInTree(name, start, intoFolder);
    // Returned whatever its kind, so a caller that needs a folder has to check, as CreatePath does
    // for the folder elements.
    if (existing != PDI_NONE)
        return existing;
    uint16_t node = AllocNode();
    if (node == PDI_NONE)
        return PDI_NONE;
    PDI_ENTRY& e = m_nodes[node];
    e.kind = kind;
    // AllocNode may hand out a node with old contents, so every link is reset. Offset, size and
    // time are not set here and are left to the caller.
    e.parent = e.greater = e.lesser = e.contents = e.owner = PDI_NONE;
    std::memset(e.name, 0, sizeof e.name);
    // At most 43 characters are copied over 44 zero bytes, so the name stays terminated and its
    // unused tail is stored as zeros.
    std::strncpy(e.name, name, PDI_MAX_NAME);
    if (start == PDI_NONE)
        return node; // a lone root; the caller hangs it in
    uint16_t at = start;
    if (intoFolder) {
        // The first member becomes the root of the folder's tree: it gets the folder as owner and
        // keeps no parent.
        if (m_nodes[start].contents == PDI_NONE) {
            m_nodes[start].contents = node;
            e.owner = start;
            return node;
        }
        at = m_nodes[start].contents;
    }
    for (uint32_t steps = 0; steps <= m_header.capacity; ++steps) {
        PDI_ENTRY& p = m_nodes[at];
        // A reference to the link itself, so that filling an empty one below changes the parent's
        // entry. Inserting "B" under root "M" with lesser child "C" goes to C, finds its lesser
        // link empty and hangs B there. Equal names cannot occur, as the search above found none.
        uint16_t& child = std::strcmp(name, p.name) < 0 ? p.lesser : p.greater;
        if (child == PDI_NONE) {
            child = node;
            e.parent = at;
            return node;
        }
        at = child;
    }
    LOG_ERROR(kCorruptMap);
    // Nothing links to the node yet, so freeing it undoes the insertion.
    FreeNode(node);
    return PDI_NONE;
}

uint16_t PdiDirectory::CreatePath(const PdiPath& path)
{
    uint16_t folder = PDI_NONE;
    // Runs one turn past the folders, the last turn being the member. Folders made in earlier
    // turns remain when a later turn fails.
    for (uint32_t i = 0; i <= path.folderCount; ++i) {
        bool last = i == path.folderCount;
        const char* name = last ? path.member : path.folders[i];
        uint16_t kind = last ? PDI_KIND_FILE : PDI_KIND_FOLDER;
        uint16_t node;
        if (folder == PDI_NONE) {
            node = InsertNode(name, m_header.root, kind, false);
            // In an empty directory InsertNode returns an unattached node, which becomes the
            // top-level root.
            if (node != PDI_NONE && m_header.root == PDI_NONE)
                m_header.root = node;
        } else {
            node = InsertNode(name, folder, kind, true);
        }
        if (node == PDI_NONE)
            return PDI_NONE;
        if (!last && m_nodes[node].kind != PDI_KIND_FOLDER) {
            LOG_ERROR("Not a folder : ", m_nodes[node].name);
            return PDI_NONE;
        }
        folder = node;
    }
    return folder;
}

bool PdiDirectory::RemoveMember(uint16_t node)
{
    // RemoveNode replaces this with the enclosing folder each time. If C.TXT is all that A/B
    // holds, removing it gives B, removing B gives A, and A goes as well if nothing else is in it.
    uint16_t folder = node;
    if (!RemoveNode(&folder))
        return false;
    // Folders left empty go too, up to the first that still holds something.
    while (folder != PDI_NONE && m_nodes[folder].kind == PDI_KIND_FOLDER && m_nodes[folder].contents == PDI_NONE) {
        if (!RemoveNode(&folder))
            return false;
    }
    return true;
}

uint16_t PdiDirectory::RootOf(uint16_t node, bool* ok) const
{
    // Only a tree's root records the owning folder, so other nodes have to climb to it. The step
    // limit ends the climb if the parent links form a loop.
    for (uint32_t steps = 0; steps <= m_header.capacity; ++steps) {
        if (m_nodes[node].parent == PDI_NONE) {
            *ok = true;
            return node;
        }
        node = m_nodes[node].parent;
    }
    LOG_ERROR(kCorruptMap);
    *ok = false;
    return PDI_NONE;
}

bool PdiDirectory::RemoveNode(uint16_t* nodeInOut)
{
    uint16_t n = *nodeInOut;
    if (!IsNodeUsed(n))
        return false;
    // A copy, because the steps below still need the old links while the table around the node is
    // being changed.
    PDI_ENTRY e = m_nodes[n];
    // Hangs `replacement` where n was: under n's parent, or as the root of
    // n's tree (the folder's contents root or the header's root).
    auto takePlace = [&](uint16_t replacement, uint16_t* folder) {
        if (replacement != PDI_NONE)
            m_nodes[replacement].parent = e.parent;
        if (e.parent != PDI_NONE) {
            replaceChild(m_nodes[e.parent], n, replacement);
            if (replacement != PDI_NONE)
                m_nodes[replacement].owner = PDI_NONE;
            bool ok = false;
            // The climb starts at the parent, which stays linked to its root whatever replaces n.
            uint16_t root = RootOf(e.parent, &ok);
            if (!ok)
                return false;
            *folder = m_nodes[root].owner;
            return true;
        }
        if (replacement != PDI_NONE)
            m_nodes[replacement].owner = e.owner;
        // Neither parent nor owner means n was the top-level root; otherwise n was the root of its
        // folder's tree, and the folder must point to the replacement, or to nothing once empty.
        if (e.owner == PDI_NONE) {
            if (m_header.root == n)
                m_header.root = replacement;
        } else {
            m_nodes[e.owner].contents = replacement;
        }
        *folder = e.owner;
        return true;
    };
    uint16_t folder = PDI_NONE;
    // With at most one child, that child's whole subtree moves up, and the name order holds
    // because it was already on the same side of the parent.
    if (e.lesser == PDI_NONE || e.greater == PDI_NONE) {
        if (!takePlace(e.lesser != PDI_NONE ? e.lesser : e.greater, &folder))
            return false;
    } else {
        // With two children, the greatest name in the lesser subtree takes over: it sorts after
        // the rest of that subtree and before the greater one. If M has lesser child D, D has
        // greater child H and H has lesser child F, then H replaces M and F becomes D's greater
        // child.
        uint16_t q = e.lesser;
        uint32_t steps = 0;
        while (m_nodes[q].greater != PDI_NONE) {
            q = m_nodes[q].greater;
            if (++steps > m_header.capacity) {
                LOG_ERROR("!! FATAL !! corrupt PDI file node map");
                return false;
            }
        }
        // When the replacement is the direct lesser child it keeps its own lesser subtree;
        // relinking it here would make it its own child.
        if (q != e.lesser) {
            uint16_t qp = m_nodes[q].parent;
            m_nodes[qp].greater = m_nodes[q].lesser;
            if (m_nodes[q].lesser != PDI_NONE)
                m_nodes[m_nodes[q].lesser].parent = qp;
            m_nodes[q].lesser = e.lesser;
            m_nodes[e.lesser].parent = q;
        }
        m_nodes[q].greater = e.greater;
        m_nodes[e.greater].parent = q;
        if (!takePlace(q, &folder))
            return false;
    }
    // Freed after the links are closed. A removed folder's contents are not followed, so a folder
    // must be empty before it is removed.
    FreeNode(n);
    *nodeInOut = folder;
    return true;
}

void PdiDirectory::CompactNodes()
{
    if (!m_loaded)
        return;
    const uint32_t n = m_header.capacity;
    // Goes from the top down to the used count, moving each used node into the lowest hole. With
    // nodes 0, 5 and 40 in use, 40 moves to 1 and 5 to 2. Node numbers a caller noted earlier may
    // be out of date afterwards.
    for (uint32_t i = n; i-- > m_header.used;) {
        uint16_t old = uint16_t(i);
        if (!IsNodeUsed(old))
            continue;
        // Freed before the new number is taken, which keeps the used count level; the entry itself
        // survives and is copied below.
        FreeNode(old);
        uint16_t to = AllocNode();
        if (to == PDI_NONE || to >= old) {
            // Cannot happen with a consistent count; leave the node where it is.
            if (to != PDI_NONE)
                FreeNode(to);
            m_bitmap[old / 32] |= 1u << (old % 32);
            ++m_header.used;
            continue;
        }
        PDI_ENTRY e = m_nodes[old];
        m_nodes[to] = e;
        if (m_header.root == old)
            m_header.root = to;
        // Links run both ways, so each neighbour that names the old number is changed: root,
        // children, contents root, owning folder and parent.
        if (e.lesser != PDI_NONE)
            m_nodes[e.lesser].parent = to;
        if (e.greater != PDI_NONE)
            m_nodes[e.greater].parent = to;
        if (e.contents != PDI_NONE)
            m_nodes[e.contents].owner = to;
        if (e.owner != PDI_NONE)
            m_nodes[e.owner].contents = to;
        if (e.parent != PDI_NONE)
            replaceChild(m_nodes[e.parent], old, to);
    }
}

void PdiDirectory::ShiftOffsets(uint32_t offset, uint32_t size)
{
    // Below 32 nodes the bitmap has no words, so no node can be in use.
    if (!m_loaded || m_header.capacity < 32)
        return;
    for (uint32_t i = 0; i < m_header.capacity; ++i) {
        PDI_ENTRY& e = m_nodes[i];
        // Free nodes may hold old entries, hence the used test. After removing 50 bytes at offset
        // 100, a member at 150 moves to 100 and one at 40 stays. The header's dataSize is not
        // changed here.
        if (IsNodeUsed(uint16_t(i)) && isFile(e) && e.offset > offset)
            e.offset -= size;
    }
}

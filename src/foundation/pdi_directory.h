// The directory of a PDI package: its header block (header, node bitmap and
// node table) as a value, with the node operations on it. The package handler
// owns one and keeps it in step with the file; a copy is a snapshot to put
// back when a change cannot be written.
//
// On disk: a header block of H = 30 + N/8 + 68 * N bytes (N nodes), then the
// data area, members back to back. Each folder's members form a binary search
// tree by name; the top level's root is in the header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    PDI_HEADER_SIZE = 30,
    PDI_ENTRY_SIZE = 68,
    PDI_NAME_SIZE = 44, // 43 characters and the terminator
    PDI_MAX_NAME = 43,
    PDI_MAX_FOLDERS = 32,
    PDI_MAX_CAPACITY = 65504, // node numbers are 16-bit and 0xFFFF means none
    PDI_MAGIC = 0x31494450,   // "PDI1" read as a little-endian word
};

constexpr uint16_t PDI_NONE = 0xFFFF;
// Node kinds (a file's kind word also carries its packed-file flags).
constexpr uint16_t PDI_KIND_FOLDER = 4;
constexpr uint16_t PDI_KIND_FILE = 8;

struct PDI_HEADER {
    uint32_t magic;
    uint32_t capacity;     // node count N, a multiple of 32
    uint32_t used;         // used nodes
    uint32_t bitmapOffset; // 30
    uint32_t tableOffset;  // 30 + N/8
    uint32_t headerSize;   // H, also where the data area starts
    uint32_t dataSize;     // total stored size of all members
    uint16_t root;         // top-level tree, PDI_NONE when empty
};

struct PDI_ENTRY {
    uint16_t kind;     // PDI_KIND_FOLDER, or PDI_KIND_FILE | packed-file flags
    uint16_t parent;   // tree parent inside the folder's tree
    uint16_t greater;  // names sorting after this one
    uint16_t lesser;   // names sorting before this one
    uint16_t contents; // a folder's tree of members
    uint16_t owner;    // on a folder tree's root only: that folder
    uint32_t offset;   // file data, from the start of the data area
    uint32_t size;     // stored size (with any packed-file header)
    char name[PDI_NAME_SIZE];
    uint32_t time; // seconds since 1970-01-01
};

inline uint32_t pdi_HeaderBlockSize(uint32_t capacity)
{
    return PDI_HEADER_SIZE + capacity / 8 + PDI_ENTRY_SIZE * capacity;
}

// A member path split into its folder elements and member name ("A\B\C.TXT":
// A, B and C.TXT). Elements are taken as given: callers upper-case first.
struct PdiPath {
    char folders[PDI_MAX_FOLDERS][PDI_NAME_SIZE] = {};
    uint32_t folderCount = 0;
    char member[PDI_NAME_SIZE] = {};

    // Splits at '\\' and '/'; a bad element is reported, an empty member name
    // fails quietly unless allowed. False leaves the path empty or partial.
    bool Split(const char* path, bool allowEmptyName = false);
};

class PdiDirectory {
public:
    // True once Reset or Parse made a directory; Clear makes it false again.
    bool Loaded() const { return m_loaded; }
    void Clear();
    // An empty directory of the given capacity (its low 16 bits).
    void Reset(uint32_t capacity);
    // Checks a header block image and takes it; every link, name and data
    // range is checked here, so later operations can rely on them. On failure
    // (reported, with the package's name) the directory is cleared.
    bool Parse(const uint8_t* bytes, size_t size, uint64_t fileSize, const char* packageName);
    // The header block as the file holds it.
    std::vector<uint8_t> Serialize() const;
    // The same nodes in a block of another capacity: after CompactNodes, the
    // used nodes are 0 to used - 1 and keep their numbers.
    PdiDirectory Resized(uint32_t capacity) const;

    const PDI_HEADER& Header() const { return m_header; }
    PDI_HEADER& Header() { return m_header; }
    // The node's entry, null when it is not in use.
    const PDI_ENTRY* Node(uint16_t node) const { return IsNodeUsed(node) ? &m_nodes[node] : nullptr; }
    // A node known to be in use (found or inserted).
    PDI_ENTRY& At(uint16_t node) { return m_nodes[node]; }
    const PDI_ENTRY& At(uint16_t node) const { return m_nodes[node]; }

    bool IsNodeUsed(uint16_t node) const;
    // The lowest free node, marked used (its entry not cleared); PDI_NONE
    // with a warning when the map is full.
    uint16_t AllocNode();
    void FreeNode(uint16_t node);
    // Binary search of a folder's tree: from start itself, or from start's
    // contents when intoFolder. Bounded by the node count whatever the links say.
    uint16_t FindInTree(const char* name, uint16_t start, bool intoFolder) const;
    // The node a split path names (a member or a folder); false when missing.
    bool FindPath(const PdiPath& path, uint16_t* node) const;
    // Find-or-insert of one name; an existing name is returned unchanged.
    uint16_t InsertNode(const char* name, uint16_t start, uint16_t kind, bool intoFolder);
    // Finds or makes the folders of a path and its member node; PDI_NONE when
    // the map is full or an element names a file (reported).
    uint16_t CreatePath(const PdiPath& path);
    // Unlinks and frees a node; on return *node is the folder that held it
    // (PDI_NONE at the top level).
    bool RemoveNode(uint16_t* node);
    // Removes a member node and the folders it leaves empty.
    bool RemoveMember(uint16_t node);
    // Moves the used nodes to the lowest numbers, every link repaired.
    void CompactNodes();
    // Closes the gap a removed member of that offset and size leaves.
    void ShiftOffsets(uint32_t offset, uint32_t size);
    // Every folder and every node passing `keep` in the tree under start, in
    // name order.
    template <typename Keep>
    std::vector<uint16_t> CollectNodes(uint16_t start, Keep keep) const;

private:
    uint16_t RootOf(uint16_t node, bool* ok) const;

    bool m_loaded = false;
    PDI_HEADER m_header{};
    std::vector<uint32_t> m_bitmap; // capacity / 32 words
    std::vector<PDI_ENTRY> m_nodes; // capacity entries
};

template <typename Keep>
std::vector<uint16_t> PdiDirectory::CollectNodes(uint16_t start, Keep keep) const
{
    // In-order walk without recursion, bounded by the node count.
    std::vector<uint16_t> nodes;
    std::vector<uint16_t> stack;
    uint16_t at = start;
    uint32_t steps = 0;
    while ((at != PDI_NONE || !stack.empty()) && steps++ <= 2 * m_header.capacity) {
        while (at != PDI_NONE && IsNodeUsed(at) && steps++ <= 2 * m_header.capacity) {
            stack.push_back(at);
            at = m_nodes[at].lesser;
        }
        if (stack.empty())
            break;
        at = stack.back();
        stack.pop_back();
        if (m_nodes[at].kind == PDI_KIND_FOLDER || keep(m_nodes[at]))
            nodes.push_back(at);
        at = m_nodes[at].greater;
    }
    return nodes;
}

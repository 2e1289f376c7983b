// Audio tweak trees: the game's sounds described as trees of named nodes
// (each a SoundInstance) read from "AUT3" files, with parameter records for
// position, distances, sample variants, fades and three five-point curves.
// Nodes are found by underscore-separated paths ("CAR_MATERIAL") below the
// built-in "ROOT", whose children are "MENU", "TRACK" and "CAR".
//
// File layout (little-endian): "AUT3", i32 node count N, i32 record count M,
// N nodes of 64 bytes, M records of 28 bytes, then whatever the file's user
// keeps behind them (a track's level table). Links are byte offsets from the
// start of the node or record area, -1 for none; in memory they are pointers.
#pragma once
#include "sound/sounder.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    AUDIO_NODE_BYTES = 64,
    AUDIO_RECORD_BYTES = 28,
    AUDIO_POOL_NODES = 50,
    AUDIO_POOL_CURVES = 300,
    AUDIO_MAX_VARIANTS = 10,
    AUDIO_CURVE_POINTS = 5,
    AUDIO_CURVES = 3,
    AUDIO_NO_CATEGORY = 65535,
};

// Parameter record types.
enum : uint32_t {
    AUDIO_PARAM_POSITION = 0x4, // x, y, z, minimum distance, maximum distance
    AUDIO_PARAM_FADE = 0x10,    // fade-in time s, two layer values, start volume, volume factor
    AUDIO_PARAM_VARIANTS = 0x20,
    AUDIO_PARAM_CURVE_X = 0x100, // << curve number
    AUDIO_PARAM_CURVE_Y = 0x1000,
};

// Node flags that say which curves a node has.
enum : uint32_t {
    AUDIO_FLAG_CURVE0 = 0x00030000,
    AUDIO_FLAG_CURVE1 = 0x00300000,
    AUDIO_FLAG_CURVE2 = 0x03000000,
};

// Category bases added to a node's sample number.
enum : uint16_t {
    AUDIO_BASE_CAR = 0,
    AUDIO_BASE_ENV = 142,
    AUDIO_BASE_MATERIAL = 180,
    AUDIO_BASE_SPEECH = 230,
};

struct SoundParamRecord {
    uint32_t typeMask;
    // Five signed 16.16 values, each as its high then its low u16; a variant
    // record holds up to ten u8 sample numbers in bytes 0..9 instead.
    uint8_t raw[20];
    SoundParamRecord* next;
};

// The value i (0..4) of a record.
float audio_ParamValue(const SoundParamRecord* record, uint32_t i);

struct AudioCurveSet {
    uint32_t inUse;
    float point[AUDIO_CURVES][AUDIO_CURVE_POINTS][2]; // x, y
};

// What the buffers and layers of a node are made from.
struct AudioParamView {
    SoundInstance* node;
    const SoundParamRecord* fade;
    const SoundParamRecord* position;
    const SoundParamRecord* variants;
    uint32_t variantCount; // nonzero entries, at most 10
    AudioCurveSet* curves; // from the pool when the node has curves, else null
    float at[3];           // position
};

// A loaded file: its nodes and records and the bytes behind the records.
struct AudioTree {
    SoundInstance* nodes; // nodes[0] starts the top-level sibling list
    uint32_t nodeCount;
    SoundParamRecord* records;
    uint32_t recordCount;
    const uint8_t* tail; // into the file image the tree was loaded from
    uint32_t tailSize;
};

// Reads an AUT3 image (which must outlive the tree's tail). Null after
// "Wrong version of audio tweekdata file. Not version 3." or
// "Corrupt audio tweak file: " with the name.
AudioTree* audio_TreeLoad(const void* image, uint32_t size, const char* name);
void audio_TreeFree(AudioTree* tree);

// The built-in root with its three children; reset clears the node and
// curve-set pools and detaches everything mounted.
SoundInstance* audio_TreeRoot();
void audio_TreeReset();

// The node of the path below a sibling list, or null.
SoundInstance* audio_TreeFind(SoundInstance* first, const char* path);
// The node of the path below a node, making the missing ones from the pool;
// null (reported) when the pool runs out.
SoundInstance* audio_TreeCreatePath(SoundInstance* node, const char* path);
// Makes a loaded tree's top-level nodes the children of a node.
void audio_TreeMount(SoundInstance* node, SoundInstance* first);
// Unlinks a node from its parent's children and gives it back to the pool
// when it came from there; what was mounted below it is dropped.
void audio_TreeDetach(SoundInstance* node);
uint32_t audio_PoolNodesInUse();

uint16_t audio_NodeCategoryBase(const SoundInstance* node);
void audio_NodeGetParams(SoundInstance* node, AudioParamView* view, uint32_t variantSet);
// Gives the view's curve set back to the pool.
void audio_ReleaseParams(AudioParamView* view);
// which 4: minimum, 5: maximum distance.
float audio_NodeGetDistance(const AudioParamView* view, uint32_t which);
float audio_NodeGetFadeParam(const AudioParamView* view, uint32_t number);
bool audio_NodeCreateBuffers(SoundInstance* node, uint8_t copies, uint32_t variantSet);
void audio_NodeReleaseBuffers(SoundInstance* node, uint32_t variantSet);
bool audio_NodesShareSample(const SoundInstance* a, const SoundInstance* b);
uint32_t audio_CurveSetsInUse();

// Writing AUT3 files.
struct AudioWriteRecord {
    uint32_t typeMask;
    float values[5];                             // written as 16.16
    uint8_t variants[AUDIO_MAX_VARIANTS] = {};   // used instead of the values for type 0x20
    uint8_t pauses[AUDIO_MAX_VARIANTS - 1] = {}; // 1/100 s before variants 1..9 of a spoken sentence
};
struct AudioWriteNode {
    std::string name;
    uint32_t flags = 0;
    uint16_t sample = 0;
    uint8_t layerKind = 0;
    float volume = 1, pan = 0, pitch = 1;
    uint16_t segment = 0;
    std::vector<AudioWriteRecord> records;
    std::vector<AudioWriteNode> children;
};
// The image of a forest of top-level nodes, then the tail bytes.
std::vector<uint8_t> audio_TreeWrite(const std::vector<AudioWriteNode>& top, const std::vector<uint8_t>& tail = {});

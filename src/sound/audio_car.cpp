// The car sound layers: each car's stack of engine, surface, slide, friction
// and impulse layers, built from its sound tree, and the step that chooses
// the materials under its wheels and runs every layer each frame.
#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by material number, so the order is fixed. A name may stand several times (GRASS is 0,
// 24 and 39); only the letter from audio_MaterialClass tells those apart in a tree path. Numbers
// without a sound name hold an empty string.
const char* const kMaterialNames[AUDIO_MATERIAL_NAMES] = {
    "GRASS",      "ASPHALT",   "GRAVEL",     "WATER",        "MUD",          "SAND",
    "WOOD",       "SNOW",      "SNOWCHUNKY", "SNOWDEEP",     "SNOWWET",      "SNOWDITCH",
    "GRAVELDEEP", "COBBLES",   "LEAF",       "ASPHALTGRASS", "GRAVELGRASS",  "MUDGRASS",
    "MUDDITCH",   "SANDDEEP",  "ICEASPHALT", "SANDDARK",     "SANDDARKDEEP", "",
    "GRASS",      "GRAVEL",    "SAND",       "SNOW",         "MUD",          "CONCRETE",
    "",           "",          "SNOW",       "ICE",          "WOOD",         "BUSH",
    "TREE",       "CONCRETE",  "STEEL",      "GRASS",        "GRAVEL",       "MUD",
    "WOODX",      "CONCRETEX", "STEELX",     "MUDX",         "HALMBAL",
};

// One row tells audio_CarSetBuild how to set up a layer of this kind and audio_CarLayersUpdate
// when to run it.
struct LayerKind {
    const char* name;
    uint8_t kind, layerClass;
    // Picks which of audio_CarSetBuild's two counts the buffers are made for: cars of the same
    // model when true, all car sets when false.
    bool sameModelCopies;
    // Level 0 is the fullest and belongs to a followed car. At level 2, for example, ENGINE,
    // HARDTHROTTLE and WHINE still run, while TURBO (0) and CHATTER (1) are skipped.
    uint8_t maxDetail; // the handler runs while the detail level is at most this
};
// The last two rows are not looked up in the sound tree: audio_CarSetBuild makes those layers
// itself and needs the rows only for their detail limit.
const LayerKind kKinds[] = {
    {"ENGINE", LAYER_ENGINE, CLASS_ENGINE, true, 3},
    {"NOTHROTTLE", LAYER_NOTHROTTLE, CLASS_ENGINE, true, 3},
    {"IDLING", LAYER_IDLING, CLASS_SECOND, true, 3},
    {"HARDTHROTTLE", LAYER_HARDTHROTTLE, CLASS_ENGINE, true, 2},
    {"HARDTHROTTLELOOP", LAYER_HARDTHROTTLELOOP, CLASS_ENGINE, true, 2},
    {"TURBO", LAYER_TURBO, CLASS_ENGINE, false, 0},
    {"BOOM", LAYER_BOOM, CLASS_SECOND, false, 0},
    {"WHINE", LAYER_WHINE, CLASS_ENGINE, false, 2},
    {"CHATTER", LAYER_CHATTER, CLASS_ENGINE, false, 1},
    {"BIGBOOM", LAYER_BIGBOOM, CLASS_SECOND, false, 1},
    {"GEARBOOMS", LAYER_GEARBOOMS, CLASS_SECOND, false, 0},
    {"GEARCHANGE", LAYER_GEARCHANGE, CLASS_BODY, false, 0},
    {"HANDBRAKE", LAYER_HANDBRAKE, CLASS_BODY, false, 0},
};

// Null for a kind without a row; the caller then leaves the layer's handler out.
const LayerKind* kindOf(uint8_t kind)
{
    for (const LayerKind& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Each slot in use runs its handler, then the common step while it sounds.
void runSlots(AudioLayer* slots, uint32_t count, void (*handler)(AudioLayer*), float level)
{
    for (uint32_t i = 0; i < count; ++i) {
        AudioLayer* l = &slots[i];
        if (l->material == AUDIO_NO_MATERIAL)
            continue;
        // The handler goes first, so a layer it has just started is applied in the same frame and
        // one it has just stopped is not.
        handler(l);
        if (audio_LayerStarted(l))
            audio_LayerApply(l, level);
    }
}

// Counts the wheels standing on a material. A negative wheel material matches nothing: wheels {1,
// 1, -1, 2} give 2 for material 1.
uint32_t wheelsOn(uint8_t material)
{
    uint32_t n = 0;
    for (int16_t m : audio_LayerCar()->sound.wheelMaterial)
        n += m >= 0 && uint32_t(m) == material ? 1 : 0;
    return n;
}

// Runs the rolling sound of one material: each wheel on it adds a quarter of the gain, so three
// wheels give 0.75. It stops outright once the last wheel has left.
void surfaceHandler(AudioLayer* l)
{
    audio_LayerReap(l);
    const uint32_t count = wheelsOn(l->material);
    if (audio_LayerStarted(l)) {
        if (count == 0)
            audio_LayerStop(l);
        else
            l->gain = 0.25f * float(count);
    } else if (count) {
        // The variant is drawn only at a start, so the sound keeps it for as long as a wheel stays
        // on the material.
        audio_LayerRandomVariant(l);
        audio_LayerTrigger(l);
        l->gain = 0.25f * float(count);
    }
}

// Runs the skid sound of one material from the skid and spin of the wheels on it. Unlike the
// surface layer, it is released and not stopped when the slide ends.
void slideHandler(AudioLayer* l)
{
    audio_LayerReap(l);
    const PhyCarSound& s = audio_LayerCar()->sound;
    float amount = 0;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w)
        if (s.wheelMaterial[w] >= 0 && uint32_t(s.wheelMaterial[w]) == l->material)
            amount += std::fabs(s.skidLevel[w]) + std::fabs(s.spinLevel[w]);
    amount *= 0.35f;
    // Slight slip is cut to silence and heavy slip capped. A total of 0.5 scales to 0.175 and
    // gives 0, a total of 2 gives 0.7, and a total of 3 scales to 1.05 and gives 1.
    amount = amount > 1 ? 1 : amount < 0.25f ? 0 : amount;
    if (audio_LayerStarted(l)) {
        if (amount == 0)
            audio_LayerRelease(l);
        else {
            audio_LayerTrigger(l);
            l->gain = amount;
        }
    } else if (amount != 0) {
        audio_LayerRandomVariant(l);
        audio_LayerTrigger(l);
        l->gain = amount;
    }
}

// The set has one current contact material, shared with the impulse layers. A slot of another
// material is released, so scraping from one wall onto another hands over between two slots.
void frictionHandler(AudioLayer* l)
{
    audio_LayerReap(l);
    AudioCarSet* set = audio_LayerSet();
    // setStep makes the level either 0 or 1, so this works as a yes or no test.
    if (l->material == set->material && set->frictionLevel > 0.2f) {
        audio_LayerTrigger(l);
        l->gain = set->frictionLevel;
    } else {
        audio_LayerRelease(l);
    }
}

// Writes a fade-in time into the layer's fade record in place; a layer without such a record is
// left as it is.
void writeFadeIn(AudioLayer* l, float seconds)
{
    auto* fade = const_cast<SoundParamRecord*>(l->view.fade);
    if (!fade)
        return;
    // The record holds 16.16 fixed point with the high half first and each half low byte first.
    // 1.5 s is 0x18000, stored as 01 00 00 80.
    const int32_t fixed = int32_t(std::lround(double(seconds) * 65536.0));
    const uint16_t high = uint16_t(uint32_t(fixed) >> 16), low = uint16_t(uint32_t(fixed) & 0xFFFF);
    fade->raw[0] = uint8_t(high);
    fade->raw[1] = uint8_t(high >> 8);
    fade->raw[2] = uint8_t(low);
    fade->raw[3] = uint8_t(low >> 8);
}

// Starts a knock but never ends one: the layer plays out by itself, and audio_LayerReap at the top
// deals with it on later frames.
void impulseHandler(AudioLayer* l)
{
    audio_LayerReap(l);
    AudioCarSet* set = audio_LayerSet();
    // A knock that is already sounding is left alone, or the frames of one long collision would
    // start it again and again.
    if (l->material != set->material || set->intensity <= 0.2f || audio_LayerStarted(l))
        return;
    audio_LayerAnyVariant(l);
    // Harder knocks come in faster: intensity 0.5 gives a fade of 0.3 s, and full intensity gives
    // 0.05 s.
    writeFadeIn(l, 0.55f - 0.5f * set->intensity);
    audio_LayerTrigger(l);
}

// Puts a tree node into a slot as the layer's own copy.
void fillSlot(AudioLayer* l, SoundInstance* copy, SoundInstance* source, uint8_t layerClass, uint8_t kind,
              uint8_t material)
{
    // The old parameter view has to be released before the layer is reset below, which would
    // otherwise lose it. Callers pick a slot whose node is not started, as the node is overwritten
    // too.
    audio_ForgetLayer(l);
    *copy = *source;
    *l = AudioLayer{};
    l->node = copy;
    audio_NodeGetParams(copy, &l->view, 0);
    copy->flags |= SOUND_FLAG_POSITIONAL;
    // The source's flags came along with the copy. Its play state must not, or the new layer would
    // pass for one that is already sounding.
    copy->flags &= ~uint32_t(SOUND_FLAG_STARTED | SOUND_FLAG_FADING_IN | SOUND_FLAG_FADING_OUT);
    copy->layerClass = layerClass;
    copy->layerKind = kind;
    l->material = material;
}

// Builds a tree path such as CAR_MATERIAL_INSIDE_RASPHALTSLIDE (group INSIDE, material 1, suffix
// SLIDE). Callers take null to mean that the material has no such sound and leave the slots as
// they are.
SoundInstance* materialNode(const char* group, uint32_t material, const char* suffix)
{
    char path[64];
    std::snprintf(path, sizeof path, "CAR_MATERIAL_%s_%c%s%s", group, audio_MaterialClass(material),
                  audio_MaterialName(material), suffix);
    return audio_TreeFind(audio_TreeRoot()->firstChild, path);
}

// Only marks the slots as free; it stops nothing and releases no view. A caller with sounding
// layers stops them first, and the views wait for fillSlot or audio_CarSetFree.
void emptySlots(AudioCarSet* set)
{
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
        // Zero would not do as the empty mark, because material 0 is GRASS.
        set->surface[i].material = set->slide[i].material = AUDIO_NO_MATERIAL;
        // A sample id of 0 tells setStep that the slot has not been filled since this call, which
        // is how its counts avoid counting a refill twice.
        set->surfaceNode[i].sampleId = set->slideNode[i].sampleId = 0;
    }
    for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i) {
        set->friction[i].material = set->impulse[i].material = AUDIO_NO_MATERIAL;
        set->frictionNode[i].sampleId = set->impulseNode[i].sampleId = 0;
    }
    set->surfaceCount = set->slideCount = set->frictionCount = set->impulseCount = 0;
}

// Calls f on the engine layers in use, but on every surface and contact slot whether filled or
// not, so f has to cope with an empty layer.
template <typename F>
void forEachLayer(AudioCarSet* set, F f)
{
    for (uint32_t i = 0; i < set->engineCount; ++i)
        f(&set->engine[i]);
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
        f(&set->surface[i]);
        f(&set->slide[i]);
    }
    for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i) {
        f(&set->friction[i]);
        f(&set->impulse[i]);
    }
}

// Sorts a view mode into inside, near or far. Modes not named here, 5 among them, count as far;
// the caller replaces mode 6 by its sub-mode beforehand.
uint32_t relationOf(uint32_t mode)
{
    if (mode == 0 || mode == 1 || mode == 7)
        return RELATION_INCAR;
    if (mode >= 2 && mode <= 4)
        return RELATION_NEAR;
    return RELATION_FAR;
}

// Takes the car's sound state into the set before any layer runs: throttle, listener relation, the
// materials in the slots, contacts, then positions. The order matters, since the slots depend on
// the relation and the contact point on last frame's body position.
void setStep(AudioCarSet* set, PHY_CAR* car)
{
    PhyCarSound& s = car->sound;
    set->prevThrottle = set->throttle;
    // Anything under 0.1 becomes exactly 0, so the engine layers can compare with 0. The previous
    // value is saved first because they find the moment of pressing or lifting by comparing the
    // two.
    set->throttle = s.throttle < 0.1f ? 0.0f : s.throttle;
    set->prevRelation = set->relation;

    // One view following this car is enough for full detail: once it is found, later views on
    // other cars no longer set the relation back to far. If several views follow it, the last one
    // decides.
    bool followed = false;
    for (uint32_t v = 0; v < audio_ViewCount(); ++v) {
        const AudioView& view = audio_ViewState(v)->view;
        if (view.target == set->car) {
            followed = true;
            set->detail = 0;
            set->relation = relationOf(view.mode == 6 ? view.subMode : view.mode);
            audio_LoudnessRaise(s.loudness, set->relation, set->prevRelation);
        } else if (!followed) {
            set->relation = RELATION_FAR;
            set->detail = audio_DefaultDetail();
        }
    }
    // Inside and outside use different tree nodes, so crossing that border drops all slots and the
    // search below refills them. Near to far keeps them, as both use OUTSIDE.
    if ((set->relation == RELATION_INCAR) != (set->prevRelation == RELATION_INCAR)) {
        audio_CarSetStop(set);
        emptySlots(set);
        // Makes a pressed throttle look newly pressed, so the hard-throttle layers start again
        // after the stop.
        set->prevThrottle = 0;
    }
    for (uint32_t i = 0; i < set->engineCount; ++i)
        set->engineNode[i].pan = set->relation == RELATION_NEAR ? audio_LayerFadeParam(&set->engine[i], 4) : 0.0f;
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i)
        set->slideNode[i].pan = set->relation == RELATION_NEAR ? audio_LayerFadeParam(&set->slide[i], 4) : 0.0f;
    // Knocks and scrapes are louder from inside the car; audio_CarLayersUpdate multiplies the
    // level by these.
    set->impulseFactor = set->relation == RELATION_INCAR ? 1.4f : 1.0f;
    set->frictionFactor = set->relation == RELATION_INCAR ? 1.3f : 1.0f;

    // Wheel surfaces: up to four distinct materials.
    int16_t seen[PHY_WHEELS];
    uint32_t distinct = 0;
    // Wheels {1, 1, 3, -1} leave {1, 3}. Only the first distinct entries of seen are ever written
    // or read.
    for (int16_t m : s.wheelMaterial)
        if (m >= 0 && std::find(seen, seen + distinct, m) == seen + distinct)
            seen[distinct++] = m;
    const char* side = set->relation == RELATION_INCAR ? "INSIDE" : "OUTSIDE";
    for (uint32_t d = 0; d < distinct; ++d) {
        const uint8_t m = uint8_t(seen[d]);
        for (uint32_t slide = 0; slide < 2; ++slide) {
            AudioLayer* layers = slide ? set->slide : set->surface;
            SoundInstance* nodes = slide ? set->slideNode : set->surfaceNode;
            bool held = false;
            // A slot that already has this material is kept even while silent, since its handler
            // can start it again.
            for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i)
                held = held || layers[i].material == m;
            if (held)
                continue;
            SoundInstance* source = materialNode(side, m, slide ? "SLIDE" : "");
            if (!source)
                continue;
            // Takes the first slot that is not sounding, even if it still holds another material.
            // With all slots sounding nothing is placed, and the search runs again next frame.
            for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
                if (nodes[i].flags & SOUND_FLAG_STARTED)
                    continue;
                if (nodes[i].sampleId == 0)
                    ++(slide ? set->slideCount : set->surfaceCount);
                fillSlot(&layers[i], &nodes[i], source, slide ? CLASS_ENGINE : CLASS_BODY,
                         slide ? LAYER_SLIDE : LAYER_SURFACE, m);
                break;
            }
        }
    }

    if (s.frictionValue != 0) {
        set->frictionLevel = 1.0f;
        set->material = s.frictionMaterial;
        std::memcpy(set->raw[POS_CONTACT], s.contactPosition, sizeof(float[3]));
        bool held = false;
        // As with the wheels, a slot that already holds this material is reused.
        for (const AudioLayer& l : set->friction)
            held = held || l.material == s.frictionMaterial;
        SoundInstance* source = held ? nullptr : materialNode("FRICTION", s.frictionMaterial, "");
        for (uint32_t i = 0; source && i < AUDIO_CONTACT_SLOTS; ++i)
            if (!(set->frictionNode[i].flags & SOUND_FLAG_STARTED)) {
                fillSlot(&set->friction[i], &set->frictionNode[i], source, CLASS_CONTACT, LAYER_FRICTION,
                         uint8_t(s.frictionMaterial));
                // Has to follow fillSlot, which overwrites the node's flags with those of the
                // source.
                set->frictionNode[i].flags |= SOUND_FLAG_NO_DOPPLER;
                // Highest slot used so far plus one, not the number sounding.
                set->frictionCount = uint8_t(std::max<uint32_t>(set->frictionCount, i + 1));
                break;
            }
    } else {
        set->frictionLevel = 0;
        // With no contact, the last contact point travels with the body so that a fading scrape
        // stays on the car. If the body went from x 10 to 12, a point at 11 moves to 13. The body
        // positions here are still those of the previous step.
        for (uint32_t k = 0; k < 3; ++k)
            set->raw[POS_CONTACT][k] += set->raw[POS_BODY][k] - set->raw[POS_PREV_BODY][k];
    }

    if (s.collisionImpulse != 0) {
        set->material = s.frictionMaterial;
        // Each collision type has its own scale: an impulse of 825 gives 0.5 for type 2, while for
        // types up to 1 an impulse of 250 already does.
        if (s.collisionType == 2)
            set->intensity = std::min(s.collisionImpulse * (1.0f / 1650.0f), 1.0f);
        else if (s.collisionType <= 1)
            set->intensity = std::min(s.collisionImpulse * 0.002f, 0.99f);
        // The floor of 0.15 lies below the 0.2 that starts a knock, yet is not 0, so a weak touch
        // neither sounds nor re-arms the knock.
        if (s.collisionType <= 2 && set->intensity < 0.15f)
            set->intensity = 0.15f;
    } else {
        set->intensity = 0;
    }
    // One knock for each collision: the flag is cleared here and set again only in a frame with
    // intensity 0.
    if (set->intensity > 0.2f && set->impulseArmed) {
        set->impulseArmed = 0;
        int32_t first = -1;
        // All silent slots lose their material, not just the one to be filled. impulseHandler
        // starts every slot that matches the current material, so an old slot left marked would
        // sound a second time.
        for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i)
            if (!(set->impulseNode[i].flags & SOUND_FLAG_STARTED)) {
                set->impulse[i].material = AUDIO_NO_MATERIAL;
                if (first < 0)
                    first = int32_t(i);
            }
        SoundInstance* source = first >= 0 ? materialNode("IMPULSE", s.frictionMaterial, "") : nullptr;
        if (source) {
            // Each slot has its own class and its own position, so a second knock does not move
            // the first.
            fillSlot(&set->impulse[first], &set->impulseNode[first], source, uint8_t(CLASS_IMPULSE0 + first),
                     LAYER_IMPULSE, uint8_t(s.frictionMaterial));
            std::memcpy(set->raw[POS_IMPULSE0 + first], s.contactPosition, sizeof(float[3]));
            set->impulseCount = uint8_t(std::max<uint32_t>(set->impulseCount, uint32_t(first) + 1));
            // Slot index plus one, so that 0 can stand for the contact point itself;
            // audio_CarLayersUpdate adds it to POS_CONTACT.
            set->impulseMark = first + 1;
        }
    }
    if (set->intensity == 0)
        set->impulseArmed = 1;

    std::memcpy(set->raw[POS_ENGINE], s.enginePosition, sizeof(float[3]));
    std::memcpy(set->raw[POS_SECOND], s.secondPosition, sizeof(float[3]));
    // Saved before the new position is copied in. Without a body the two stay equal, and the
    // contact point above no longer moves.
    std::memcpy(set->raw[POS_PREV_BODY], set->raw[POS_BODY], sizeof(float[3]));
    if (s.hasBody)
        std::memcpy(set->raw[POS_BODY], s.bodyPosition, sizeof(float[3]));
    s.soundAcknowledge |= PHY_SOUND_ACKNOWLEDGED;
}

} // namespace

// The result is never null, so materialNode can print it directly; a number without a name gives
// an empty string.
const char* audio_MaterialName(uint32_t material)
{
    // Past the table come the invisible walls and the other car's body, the
    // partner of a car-against-car knock; past those the table holds no more.
    if (material == AUDIO_MATERIAL_NAMES)
        return "INVISIBLE";
    if (material == PHY_CRASH_CAR)
        return "CARBODY";
    return material < AUDIO_MATERIAL_NAMES && kMaterialNames[material] ? kMaterialNames[material] : "";
}

// The letter before the name in a tree path: 0 to 23 R, 24 to 31 S, everything from 32 up W.
char audio_MaterialClass(uint32_t material) { return material < 24 ? 'R' : material < 32 ? 'S' : 'W'; }

void audio_ForgetLayer(AudioLayer* layer) { audio_ReleaseParams(&layer->view); }

// Copies the known children of the car's tree node into the set, adds two layers made here, then
// creates the shared samples. A null node is allowed and leaves only those two. Layers are
// overwritten without release, so a set in use has to go through audio_CarSetFree first.
bool audio_CarSetBuild(AudioCarSet* set, SoundInstance* carNode, uint8_t sameModel, uint8_t setCount)
{
    set->copies = setCount;
    set->impulseArmed = 1;
    set->relation = set->prevRelation = RELATION_FAR;
    set->detail = audio_DefaultDetail();
    uint32_t n = 0;
    for (SoundInstance* child = carNode ? carNode->firstChild : nullptr; child; child = child->next) {
        const LayerKind* kind = nullptr;
        // Names must match exactly; children with other names are passed over without a message.
        for (const LayerKind& k : kKinds)
            if (k.kind < LAYER_GEARCHANGE && std::strcmp(child->name, k.name) == 0)
                kind = &k;
        if (!kind)
            continue;
        // Further layers are logged and dropped, because the two built ones still have to follow
        // in the same arrays.
        if (n == AUDIO_FILE_LAYERS) {
            LOG_ERROR("Too many car sound layers, dropped: ", child->name);
            continue;
        }
        // The set works on its own copy, since flags, volume and pan change from frame to frame
        // and must not be shared between cars.
        SoundInstance* copy = &set->engineNode[n];
        *copy = *child;
        copy->flags |= SOUND_FLAG_POSITIONAL;
        copy->layerKind = kind->kind;
        copy->layerClass = kind->layerClass;
        AudioLayer& l = set->engine[n];
        l = AudioLayer{};
        l.node = copy;
        audio_NodeGetParams(copy, &l.view, 0);
        // With 2 cars of this model among 4 sets, ENGINE gets buffers for 2 and TURBO for 4.
        audio_NodeCreateBuffers(copy, kind->sameModelCopies ? sameModel : setCount, 0);
        ++n;
    }
    const struct {
        const char* name;
        uint16_t sample;
        float volume, pitch;
        uint8_t kind;
    } kBuilt[] = {{"GEARCHANGE", 160, 0.45f, 0.9f, LAYER_GEARCHANGE}, {"HANDBRAKE", 161, 1.0f, 1.0f, LAYER_HANDBRAKE}};
    for (const auto& b : kBuilt) {
        SoundInstance* node = &set->engineNode[n];
        *node = SoundInstance{};
        std::snprintf(node->name, SOUND_NAME_SIZE, "%s", b.name);
        node->flags = SOUND_FLAG_ONE_SHOT | SOUND_FLAG_POSITIONAL;
        node->layerClass = CLASS_BODY;
        node->layerKind = b.kind;
        node->sampleId = b.sample;
        node->volume = b.volume;
        node->pitch = b.pitch;
        node->parent = carNode; // the car category: no id base
        AudioLayer& l = set->engine[n];
        l = AudioLayer{};
        l.node = node;
        audio_NodeGetParams(node, &l.view, 0);
        audio_NodeCreateBuffers(node, setCount, 0);
        ++n;
    }
    set->engineCount = uint8_t(n);
    // Samples that belong to no layer. audio_CarSetFree releases the same four ids, so the two
    // lists must stay alike; 205 to 207 are the body contact sounds of audio_CarLayersUpdate.
    const struct {
        uint16_t id;
        uint32_t flags;
    } kShared[] = {{162, 0x0002}, {205, 0x0012}, {206, 0x0012}, {207, 0x0012}};
    for (const auto& k : kShared) {
        SoundInstance temp{};
        temp.sampleId = k.id;
        temp.flags = k.flags;
        audio_SoundCreatePlatform(&temp, setCount, 10, 150);
    }
    emptySlots(set);
    return true;
}

void audio_CarSetStop(AudioCarSet* set)
{
    forEachLayer(set, [](AudioLayer* l) { audio_LayerStop(l); });
}

// Stops everything before the buffers and views go, and clears the set last because the steps
// before still need its nodes and engineCount.
void audio_CarSetFree(AudioCarSet* set)
{
    audio_CarSetStop(set);
    // A node without the flag has no buffers to give back.
    for (uint32_t i = 0; i < set->engineCount; ++i)
        if (set->engineNode[i].flags & SOUND_FLAG_BUFFERS)
            audio_NodeReleaseBuffers(&set->engineNode[i], 0);
    forEachLayer(set, [](AudioLayer* l) { audio_ForgetLayer(l); });
    for (uint16_t id : {162, 205, 206, 207}) {
        SoundInstance temp{};
        temp.sampleId = id;
        audio_SoundReleasePlatform(&temp);
    }
    *set = AudioCarSet{};
}

// One car's sound step for a frame: setStep prepares the set, then the engine layers and the
// material slots run against it. Nothing happens for a null set or a car number out of range.
void audio_CarLayersUpdate(AudioCarSet* set, uint32_t view, float dt)
{
    if (!set || set->car < 0 || uint32_t(set->car) >= PHY_MAX_CARS)
        return;
    PHY_CAR* car = &race_Cars()[set->car];
    AudioViewState* vs = audio_ViewState(view);
    uint32_t setIndex = 0;
    // The mute table goes by set number, so the set's place is found by its address.
    while (setIndex < audio_CarSetCount() && audio_CarSet(setIndex) != set)
        ++setIndex;
    setStep(set, car);
    // The handlers reach the set and the car only through this context; it holds until the call
    // with nulls at the end.
    audio_LayerContext(set, car, dt);
    // Cleared before the layers run, since boom, bigBoom and the gear booms add their bits during
    // this step.
    car->sound.soundEvent = 0;
    // Put back at the end, so a level changed during this car's step does not carry over to the
    // next car.
    const float kept = audio_Frame.carLevel;
    float level = audio_CarOutput();
    // Cars that no view follows are held back to 70 percent, except in a replay.
    if (set->relation == RELATION_FAR && !(race_Setup().State & STATE_REPLAY))
        level *= 0.7f;
    for (uint32_t i = 0; i < set->engineCount; ++i) {
        AudioLayer* l = &set->engine[i];
        // A muted set is released instead of stepped, but still applied below while it sounds.
        if (vs && setIndex < AUDIO_MAX_SETS && vs->muted[setIndex]) {
            audio_LayerRelease(l);
        } else {
            const LayerKind* k = kindOf(l->node->layerKind);
            if (k && set->detail <= k->maxDetail)
                audio_EngineLayerStep(l);
        }
        if (audio_LayerStarted(l))
            audio_LayerApply(l, set->relation == RELATION_INCAR ? level * audio_LayerFadeParam(l, 5) : level);
    }
    // Surface sounds need level 0; slides, scrapes, knocks and contact sounds also run at level 1.
    if (set->detail <= 1) {
        if (set->detail == 0)
            runSlots(set->surface, AUDIO_SURFACE_SLOTS, surfaceHandler, level);
        runSlots(set->slide, AUDIO_SURFACE_SLOTS, slideHandler, level);
        runSlots(set->friction, AUDIO_CONTACT_SLOTS, frictionHandler, level * set->frictionFactor);
        runSlots(set->impulse, AUDIO_CONTACT_SLOTS, impulseHandler, level * set->impulseFactor);
        // Exclusive or leaves the contacts that changed, lost ones as well as new ones.
        const uint32_t changed = car->sound.bodyContactMask ^ set->contactMask;
        if (changed) {
            // One sound even if several bits changed: bits 0 and 2 come first, then 1 and 3, then
            // the rest. A mask going from 1 to 3 changes bit 1 and gives 206.
            const uint32_t id = (changed & 5) ? 205 : (changed & 10) ? 206 : 207;
            audio_PlaySample(SOUND_FLAG_POSITIONAL, id, 0.85f * level, 1.0f,
                             set->rel[POS_CONTACT + uint32_t(std::max(set->impulseMark, 0))]);
            set->contactMask = car->sound.bodyContactMask;
        }
    }
    audio_Frame.carLevel = kept;
    audio_LayerContext(nullptr, nullptr, dt);
}

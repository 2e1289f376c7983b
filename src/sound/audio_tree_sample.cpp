#include "sound/audio_tree_sample.h"

#include "foundation/byte_io.h"
#include "sound/audio_tree.h"

namespace {

// The tyres' rolling is a murmur under the engines.
constexpr float kRollingVolume = 0.15f;

// Curve flags: input by engine speed, output to volume or pitch (curve c
// shifted by 4c).
enum : uint32_t {
    CURVE_BY_RPM = 0x10000,
    CURVE_TO_VOLUME = 0x40000,
    CURVE_TO_PITCH = 0x80000,
};

AudioWriteRecord values(uint32_t type, float a, float b, float c, float d, float e)
{
    AudioWriteRecord r{};
    r.typeMask = type;
    r.values[0] = a;
    r.values[1] = b;
    r.values[2] = c;
    r.values[3] = d;
    r.values[4] = e;
    return r;
}

AudioWriteNode leaf(const char* name, uint16_t sample)
{
    AudioWriteNode n;
    n.name = name;
    n.sample = sample;
    return n;
}

// A positional node with its distances.
AudioWriteNode placed(const char* name, uint16_t sample, float minDistance, float maxDistance)
{
    AudioWriteNode n = leaf(name, sample);
    n.flags = SOUND_FLAG_POSITIONAL;
    n.records.push_back(values(AUDIO_PARAM_POSITION, 0, 0, 0, minDistance, maxDistance));
    return n;
}

AudioWriteRecord variants(std::initializer_list<uint8_t> samples, std::initializer_list<uint8_t> pauses = {})
{
    AudioWriteRecord r{};
    r.typeMask = AUDIO_PARAM_VARIANTS;
    std::copy(samples.begin(), samples.end(), r.variants);
    std::copy(pauses.begin(), pauses.end(), r.pauses);
    return r;
}

AudioWriteNode node(const char* name, uint16_t sample, uint32_t flags = 0, float volume = 1.0f)
{
    AudioWriteNode n = leaf(name, sample);
    n.flags = flags;
    n.volume = volume;
    return n;
}

// A car layer that is loud only near its car: nineteen cars on a grid stay
// within full scale, and the followed car's engine is the one heard.
AudioWriteRecord nearCar() { return values(AUDIO_PARAM_POSITION, 0, 0, 0, 8, 240); }

// The collision sounds sit at these material samples (the collision files).
constexpr uint16_t kFirstCollisionSample = 25;
const char* const kKnockPartners[] = {"SGRASS", "SCONCRETE", "WCONCRETE", "WBUSH"};

} // namespace

std::vector<uint8_t> audio_SampleMaterialsTree()
{
    // Rolling sounds outside and inside the car, on every surface of the
    // sample track, each with a sliding variant on asphalt.
    AudioWriteNode outside = leaf("OUTSIDE", 0), inside = leaf("INSIDE", 0);
    uint16_t sample = 1;
    for (AudioWriteNode* side : {&outside, &inside})
        for (const char* surface : {"RASPHALT", "RASPHALTSLIDE", "RGRASS", "RGRAVEL"}) {
            AudioWriteNode n = placed(surface, sample++, 35, 240);
            n.volume = kRollingVolume;
            n.flags |= SOUND_FLAG_LOOP | SOUND_FLAG_FADE_PARAMS;
            n.records.push_back(values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 0.5f, 0.0f, 1.0f));
            side->children.push_back(n);
        }
    // Friction: the asphalt slide follows the sliding speed along three curves.
    AudioWriteNode friction = leaf("FRICTION", 0);
    AudioWriteNode asphalt = placed("RASPHALT", sample++, 35, 240);
    asphalt.flags |= uint32_t(SOUND_FLAG_LOOP) | AUDIO_FLAG_CURVE0 | AUDIO_FLAG_CURVE1 | AUDIO_FLAG_CURVE2;
    for (uint32_t c = 0; c < AUDIO_CURVES; ++c) {
        asphalt.records.push_back(values(AUDIO_PARAM_CURVE_X << c, 0, 5, 10, 20, 40));
        asphalt.records.push_back(values(AUDIO_PARAM_CURVE_Y << c, 0, 0.25f, 0.5f, 0.75f, 1.0f));
    }
    friction.children.push_back(asphalt);
    for (const char* partner : {"RGRASS", "RGRAVEL", "WINVISIBLE", "WCARBODY"})
        friction.children.push_back(placed(partner, sample++, 35, 240));
    // Impacts pick one of their variants; the two sets share a sample.
    AudioWriteNode impulse = leaf("IMPULSE", 0);
    for (const char* partner : {"RASPHALT", "RGRASS", "RGRAVEL", "WINVISIBLE", "WCARBODY"})
        impulse.children.push_back(placed(partner, sample++, 35, 240));
    // Scrapes and knocks against the walls (the sample track's walls are
    // surface 24) and the bushes a scraping body is heard against, a sample
    // each of the collision set; the other cars' bodies have theirs above.
    uint16_t collision = kFirstCollisionSample;
    for (const char* partner : kKnockPartners) {
        friction.children.push_back(placed(partner, collision++, 35, 240));
        impulse.children.push_back(placed(partner, collision++, 35, 240));
    }
    AudioWriteNode springs = placed("WSPRINGS", 0, 35, 240);
    springs.flags |= 0x10000000u | SOUND_FLAG_NO_DOPPLER;
    AudioWriteRecord first{}, second{};
    first.typeMask = second.typeMask = AUDIO_PARAM_VARIANTS;
    const uint8_t kFirst[] = {18, 19, 20}, kSecond[] = {20, 17};
    std::copy(std::begin(kFirst), std::end(kFirst), first.variants);
    std::copy(std::begin(kSecond), std::end(kSecond), second.variants);
    springs.records.push_back(first);
    springs.records.push_back(second);
    impulse.children.push_back(springs);
    return audio_TreeWrite({outside, inside, friction, impulse});
}

std::vector<uint8_t> audio_SampleCarTree(uint16_t first)
{
    const auto s = [first](uint16_t i) { return uint16_t(first + i); };
    const uint8_t v3 = uint8_t(s(3)), v4 = uint8_t(s(4)), v2 = uint8_t(s(2));
    // The engine layers carry the car; the rest colours it.
    AudioWriteNode engine = node("ENGINE", s(0),
                                 uint32_t(SOUND_FLAG_LOOP | SOUND_FLAG_FADE_PARAMS) | CURVE_BY_RPM | CURVE_TO_PITCH |
                                     (CURVE_BY_RPM | CURVE_TO_VOLUME) << 4,
                                 0.5f);
    engine.records = {
        values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 0.5f, 0.0f, 1.0f), values(AUDIO_PARAM_CURVE_X, 0, 4000, 8000, 0, 0),
        values(AUDIO_PARAM_CURVE_Y, 0.5f, 1.0f, 1.5f, 0, 0),    values(AUDIO_PARAM_CURVE_X << 1, 0, 8000, 0, 0, 0),
        values(AUDIO_PARAM_CURVE_Y << 1, 0.6f, 1.0f, 0, 0, 0),  nearCar(),
    };
    AudioWriteNode noThrottle =
        node("NOTHROTTLE", s(1), uint32_t(SOUND_FLAG_LOOP) | CURVE_BY_RPM | CURVE_TO_PITCH, 0.4f);
    noThrottle.records = {values(AUDIO_PARAM_CURVE_X, 0, 8000, 0, 0, 0),
                          values(AUDIO_PARAM_CURVE_Y, 0.5f, 1.3f, 0, 0, 0), nearCar()};
    AudioWriteNode idling = node("IDLING", s(2), SOUND_FLAG_LOOP, 0.3f);
    idling.records = {nearCar()};
    AudioWriteNode boom = node("BOOM", 0, 0x10000000u, 0.3f);
    boom.records = {variants({v3, v4})};
    AudioWriteNode gearBooms = node("GEARBOOMS", 0, 0x10000000u | SOUND_FLAG_FADE_PARAMS, 0.3f);
    gearBooms.records = {values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 30, 0, 1), variants({v4, v2})};
    AudioWriteNode bigBoom = node("BIGBOOM", s(4), SOUND_FLAG_FADE_PARAMS, 0.3f);
    bigBoom.records = {values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 50, 0, 1)};
    // The gearbox whines high above the engine, and softly.
    AudioWriteNode whine = node("WHINE", s(1), SOUND_FLAG_LOOP, 0.06f);
    whine.pitch = 6.0f;
    whine.records = {nearCar()};
    return audio_TreeWrite({
        engine,
        noThrottle,
        idling,
        node("HARDTHROTTLE", s(3), 0, 0.25f),
        node("HARDTHROTTLELOOP", s(3), SOUND_FLAG_LOOP, 0.25f),
        node("TURBO", s(4), 0, 0.2f),
        boom,
        whine,
        node("CHATTER", s(2), 0, 0.2f),
        bigBoom,
        gearBooms,
    });
}

std::vector<uint8_t> audio_SampleTrackTree(bool longLayout)
{
    AudioWriteNode layout = node(longLayout ? "LONG" : "SHORT", 0);
    for (const char* direction : {"NORMAL", "REVERSE"}) {
        AudioWriteNode env = node("ENV", 0);
        AudioWriteNode crowd = node("CROWD", 1, SOUND_FLAG_POSITIONAL | SOUND_FLAG_LOOP, 0.3f);
        crowd.records = {values(AUDIO_PARAM_POSITION, 0, 0, 20, 10, 100)};
        AudioWriteNode birds = node("BIRDS", 2, SOUND_FLAG_POSITIONAL);
        birds.layerKind = '3';
        birds.records = {values(AUDIO_PARAM_POSITION, 30, 0, 0, 10, 100)};
        env.children = {crowd, birds};
        AudioWriteNode speech = node("SPEECH", 0);
        AudioWriteNode first = node("FIRSTBEND", 1);
        first.segment = 5;
        AudioWriteNode sentence = node("HAIRPIN", 0, 0x10000000u);
        sentence.segment = 20;
        sentence.records = {variants({2, 3, 4}, {25, 10})};
        speech.children = {first, sentence};
        AudioWriteNode d = node(direction, 0);
        d.children = {env, speech};
        layout.children.push_back(d);
    }
    // The engine level by segment: quieter on the back straight.
    ByteWriter tail;
    tail.u32le(1);
    const struct {
        uint32_t segment;
        float level;
    } kLevels[] = {{10, 1.0f}, {30, 0.8f}, {65535, 1.0f}};
    for (const auto& l : kLevels) {
        tail.u32le(l.segment);
        tail.f32le(l.level);
    }
    tail.u32le(0);
    tail.f32le(0);
    return audio_TreeWrite({layout}, tail.take());
}

// Counted and typed references, the release forms that break cycles, and
// the colour palette with its record.
#include "foundation/streams.h"
#include "widgets/data_expression.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/palette.h"
#include "widgets/registration.h"

#include "test_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Counts its destructions.
struct Tracked : DaFloat {
    // Takes no reference to the counter, only its address, so the int must outlive the object. The
    // tests declare it before the references whose end may destroy the object.
    explicit Tracked(int* destroyed) : DaFloat(nullptr), m_destroyed(destroyed) {}
    ~Tracked() override { ++*m_destroyed; }
    int* m_destroyed;
};

// SetUp runs before each test, so registration is repeated within one process and has to tolerate
// that.
class Objects : public ::testing::Test {
protected:
    void SetUp() override { me_RegisterClasses(); }
};

TEST_F(Objects, ReferencesCountAndTheLastOneDestroys)
{
    int destroyed = 0;
    auto* object = new Tracked(&destroyed);
    // A new object starts at 0, not 1: whoever creates it holds no share until a reference is
    // made.
    EXPECT_EQ(object->GetCount(), 0u);
    {
        // The count climbs to 1 with a, 2 with b and 3 when c is assigned.
        ObjectRef a(object);
        ObjectRef b(a);
        ObjectRef c;
        c = b;
        ObjectRef& same = c;
        c = same; // itself: the count stays
        EXPECT_EQ(object->GetCount(), 3u);
        // The move hands over b's share without touching the count: a, c and moved are now the
        // three holders.
        ObjectRef moved(std::move(b));
        EXPECT_EQ(object->GetCount(), 3u);
        // Leaves c and moved. They go at the end of the block, taking the count from 2 to 0, which
        // is when the destructor runs.
        a.Clear();
        EXPECT_EQ(object->GetCount(), 2u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Objects, ATypedReferenceKeepsOnlyItsFamily)
{
    ObjectRef number(new DaFloat(nullptr));
    ObjectRef text(new DaString(nullptr));
    ObjectRef function(new CountingFunction("f"));

    // Building a typed reference from a plain one tests the object's class at run time. On a match
    // it takes a share of its own, so number and asData make 2.
    DaObjectRef asData(number);
    EXPECT_EQ(asData.Get(), number.Get());
    EXPECT_EQ(number.Get()->GetCount(), 2u);

    // Another family: null, and the object's count as it was.
    DaStringRef notAString(number);
    EXPECT_FALSE(notAString);
    EXPECT_EQ(number.Get()->GetCount(), 2u);
    // A function is no data object, so even the broadest data family refuses it.
    DaObjectRef notData(function);
    EXPECT_FALSE(notData);
    EXPECT_EQ(function.Get()->GetCount(), 1u);

    DaStringRef aString(text);
    ASSERT_TRUE(aString);
    DaObjectRef widened = aString; // a derived family needs no test
    EXPECT_EQ(widened.Get(), text.Get());
    // The holders are text, aString and widened.
    EXPECT_EQ(text.Get()->GetCount(), 3u);
    // An empty source has no object to ask for its class and simply gives an empty reference.
    EXPECT_FALSE(DaObjectRef(ObjectRef()));
}

TEST_F(Objects, ReleaseDataBreaksTheCycleOfTwoExpressions)
{
    int destroyed = 0;
    DaObjectRef number(new Tracked(&destroyed));
    auto* first = new DaBooleanExpression(nullptr);
    DaObjectRef a(first);
    auto* second = new DaBooleanExpression(nullptr, a, number, nullptr);
    DaObjectRef b(second);
    // Each expression now has two holders: its local reference and the other expression.
    first->Variable1() = b; // a -> b -> a
    first->Variable2() = number;
    // From here the number lives only through the two expressions, so its destruction proves that
    // they let go of it.
    number.Clear();
    EXPECT_EQ(first->GetFloat(), 0.0f); // reaches itself: the depth ends it
    EXPECT_STREQ(first->GetText(), "0");

    b.Clear(); // still held by a
    EXPECT_EQ(second->GetCount(), 1u);
    // Clearing a would only take first from 2 to 1, with second still holding it, and neither
    // would ever be destroyed. ReleaseData also cuts the links between them.
    ObjectRef::ReleaseData(&a);
    EXPECT_FALSE(a);
    EXPECT_EQ(destroyed, 1); // the number went with the expressions
}

TEST_F(Objects, ReleaseFunctionLetsTheFunctionDropWhatItHolds)
{
    int destroyed = 0;
    auto* function = new CountingFunction("Quit");
    ObjectRef reference(function);
    function->held = ObjectRef(new Tracked(&destroyed));
    // The second share keeps the function alive through the release, so its counters can still be
    // read below.
    ObjectRef keep(reference);
    ObjectRef::ReleaseFunction(&reference);
    EXPECT_FALSE(reference);
    EXPECT_EQ(function->releases, 1);
    // The held object is gone while the function still exists: the release dropped it, not the
    // function's destructor.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(function->GetCount(), 1u);

    // A reference to no function is left alone.
    ObjectRef number(new DaFloat(nullptr));
    ObjectRef::ReleaseFunction(&number);
    EXPECT_TRUE(number);

    // Lives on the stack, so no reference may be made to it: the last one to go would delete it.
    MeFunction plain;
    EXPECT_TRUE(plain.Call());
    EXPECT_EQ(plain.GetName(), nullptr);
    EXPECT_EQ(plain.GetClass(), MeObject::s_descriptor);
}

TEST_F(Objects, PaletteColoursAreSharedAndOthersAreCopies)
{
    EXPECT_EQ(me_GetPaletteCount(), 13u);
    MeColor half = me_ColorMake(1, 1, 1, 0.5f);
    // Colours are pointers and this compares addresses: equal components give back the palette's
    // own entry, not a copy.
    EXPECT_EQ(half, me_GetPaletteColor(11));
    me_ColorRelease(&half);
    EXPECT_EQ(half, nullptr);
    EXPECT_EQ(me_GetPaletteColor(11)[3], 0.5f); // not freed

    // No palette entry has these components, so the caller owns this colour and must release it.
    MeColor own = me_ColorMake(0.1f, 0.2f, 0.3f, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(me_IsPaletteColor(own));
    EXPECT_EQ(own[1], 0.2f);
    me_ColorRelease(&own); // freed: the sanitizer would see a leak otherwise
    EXPECT_EQ(own, nullptr);

    EXPECT_EQ(me_ColorWhite(), me_GetPaletteColor(0));
    EXPECT_EQ(me_ColorBlack(), me_GetPaletteColor(1));
    EXPECT_EQ(me_ColorAcquire(me_GetPaletteColor(4)), me_GetPaletteColor(4));
    // Index 13 is one past the 13 counted entries, yet it can be read and is matched like them.
    EXPECT_EQ(me_ColorMake(0, 0, 0, 0), me_GetPaletteColor(13)); // the end entry
    EXPECT_EQ(me_ColorAcquire(nullptr), nullptr);
}

// Saves a colour into a fresh buffer and gives its bytes. Null is allowed and becomes a single 0
// byte.
std::vector<uint8_t> colourRecord(const float* colour)
{
    BufferWriter out;
    EXPECT_TRUE(me_ColorSave(&out, colour));
    return out.Take();
}

TEST_F(Objects, ColourRecordsRoundTripAndPaletteColoursComeBackShared)
{
    EXPECT_EQ(colourRecord(nullptr), std::vector<uint8_t>{0});
    const std::vector<uint8_t> white = colourRecord(me_ColorWhite());
    // A present byte of 1, then four little-endian floats: 1.0 is 0x3F800000, stored as 0, 0,
    // 0x80, 0x3F. That makes 17 bytes.
    EXPECT_EQ(white, (std::vector<uint8_t>{1, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}));

    MeColor colour = me_ColorMake(0.1f, 0.2f, 0.3f, 1);
    MemReader whiteIn(white.data(), uint32_t(white.size()));
    ASSERT_TRUE(me_ColorLoad(&whiteIn, &colour)); // the copy it held is freed
    EXPECT_EQ(colour, me_GetPaletteColor(0));

    const float own[4] = {0.1f, 0.2f, 0.3f, 1};
    const std::vector<uint8_t> bytes = colourRecord(own);
    MemReader ownIn(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(me_ColorLoad(&ownIn, &colour));
    EXPECT_FALSE(me_IsPaletteColor(colour));
    // Compares all 16 bytes, so the floats must come back bit for bit.
    EXPECT_EQ(std::memcmp(colour, own, sizeof own), 0);

    const uint8_t none[] = {0};
    MemReader noneIn(none, 1);
    ASSERT_TRUE(me_ColorLoad(&noneIn, &colour));
    EXPECT_EQ(colour, nullptr);

    // A present byte that is neither 0 nor 1, a short colour, nothing at all.
    std::vector<uint8_t> two = white;
    two[0] = 2;
    // The second record has 16 of its 17 bytes and breaks off inside the last float.
    for (const std::vector<uint8_t>& bad : {two, std::vector<uint8_t>(white.begin(), white.end() - 1),
                                            std::vector<uint8_t>{}}) {
        MemReader in(bad.data(), uint32_t(bad.size()));
        // The colour is null on entry and has to stay null after each failed load, with no
        // half-read colour left behind.
        EXPECT_FALSE(me_ColorLoad(&in, &colour));
        EXPECT_EQ(colour, nullptr);
    }
}

} // namespace

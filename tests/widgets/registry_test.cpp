// The class registry: order, kinds, placeholders for late bases, and a
// registry destroyed and built again.
#include "widgets/class_registry.h"
#include "widgets/data_numeric.h"
#include "widgets/registration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Classes of a family no one else uses, registered only here.
struct TestBase : MeObject {
    explicit TestBase(MeSystem*) {}
    ME_DECLARE_CLASS();
};
struct TestDerived : TestBase {
    using TestBase::TestBase;
    ME_DECLARE_CLASS();
};
ME_DEFINE_CLASS(TestBase)
ME_DEFINE_CLASS(TestDerived)

std::vector<std::string> namesOfKind(uint32_t kind)
{
    std::vector<std::string> names;
    // A descriptor may have no name, and a std::string cannot be built from a null pointer, so
    // such an entry is listed as "(none)".
    for (MeClass* c = MeClass::FirstOfKind(kind); c; c = MeClass::NextOfKind(c, kind))
        names.push_back(c->GetName() ? c->GetName() : "(none)");
    return names;
}

class Registry : public ::testing::Test {
protected:
    // The framework's classes only, whatever tests before registered.
    void SetUp() override
    {
        // Registering again does not remove anything, so the registry has to be destroyed first to
        // get rid of classes that other tests added.
        MeClass::DestroyRegistry();
        me_RegisterClasses();
    }
    // Whatever a test registered goes; the framework's classes come back.
    void TearDown() override
    {
        MeClass::DestroyRegistry();
        me_RegisterClasses();
    }
};

TEST_F(Registry, ListsTheDataClassesInByteOrderWithoutTheirBases)
{
    // Byte order puts capitals before small letters, so "DaSW" comes before "DaString", and a name
    // comes before its own extensions, as "DaUL" before "DaULArray".
    const std::vector<std::string> expected = {
        "DaBit", "DaBooleanExpression", "DaFloat", "DaFloatInByte", "DaFloatPercent", "DaFloatRound", "DaINT",
        "DaSW",  "DaString",            "DaStringArray", "DaUB",   "DaUL",           "DaULArray",    "DaULFlag",
    };
    EXPECT_EQ(namesOfKind(ME_KIND_DATA), expected);
    const std::vector<std::string> bases = {"AcObject",    "DaObject", "FxObject",  "FxPaint",  "GrObject", "GrTextAbstract", "LoControl",
                                            "LoFocusable", "LoGroup",  "LoListBox", "LoObject", "MeObject"};
    EXPECT_EQ(namesOfKind(ME_KIND_BASE), bases);
    const std::vector<std::string> widgets = {"MeButton", "MeEditBox", "MeFrame", "MeSlider", "MeToggle", "MeVisual"};
    EXPECT_EQ(namesOfKind(ME_KIND_WIDGET), widgets);
    EXPECT_EQ(namesOfKind(ME_KIND_ACTION), (std::vector<std::string>{"AcCallFunction", "AcMove", "AcQuit",
                                                                     "AcScrollFrame", "AcSetGroup", "AcSetVariable"}));
    // The kinds together must make up the whole list; the 6 stands for the actions checked just
    // above. A class of some other kind would make the total larger than the sum.
    EXPECT_EQ(namesOfKind(ME_KIND_ANY).size(), expected.size() + bases.size() + widgets.size() +
                                                   namesOfKind(ME_KIND_GRAPHICAL).size() +
                                                   namesOfKind(ME_KIND_EFFECT).size() + 6);
    EXPECT_TRUE(namesOfKind(ME_KIND_PLACEHOLDER).empty());

    // A lookup matches the kind as well as the name. DaObject is registered as a base, so a search
    // among the data classes misses it, although it is found under ME_KIND_ANY.
    EXPECT_EQ(MeClass::Find("DaObject", ME_KIND_DATA), nullptr);
    ASSERT_NE(MeClass::Find("DaObject", ME_KIND_ANY), nullptr);
    EXPECT_EQ(MeClass::Find("DaObject", ME_KIND_ANY)->GetKind(), uint32_t(ME_KIND_BASE));
    EXPECT_EQ(MeClass::Find(nullptr, ME_KIND_ANY), nullptr);
    EXPECT_EQ(MeClass::Find("DaFloat", ME_KIND_GRAPHICAL), nullptr);

    const MeClass* round = MeClass::Find("DaFloatRound", ME_KIND_DATA);
    ASSERT_NE(round, nullptr);
    // A class counts as derived from itself. From there the test follows the chain DaFloat,
    // DaObject, MeObject, while DaINT is a data class outside that chain.
    EXPECT_TRUE(MeClass::IsDerivedFrom(round, "DaFloatRound"));
    EXPECT_TRUE(MeClass::IsDerivedFrom(round, "DaFloat"));
    EXPECT_TRUE(MeClass::IsDerivedFrom(round, "DaObject"));
    EXPECT_TRUE(MeClass::IsDerivedFrom(round, "MeObject"));
    EXPECT_FALSE(MeClass::IsDerivedFrom(round, "DaINT"));
    EXPECT_EQ(MeClass::Find("MeObject", ME_KIND_ANY)->GetBase(), nullptr);
}

TEST_F(Registry, DescriptorsMakeInstancesOfTheirClassButBasesMakeNone)
{
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_ANY); c; c = c->GetNext()) {
        ObjectRef made;
        c->Create(&made, nullptr);
        // Creating from a base is allowed but leaves the reference empty, so there is no instance
        // to examine.
        if (c->GetKind() == ME_KIND_BASE) {
            EXPECT_FALSE(made) << c->GetName();
            continue;
        }
        ASSERT_TRUE(made) << c->GetName();
        EXPECT_EQ(made.Get()->GetClass(), c);
        // The new object has exactly one owner, the reference that Create() filled.
        EXPECT_EQ(made.Get()->GetCount(), 1u);
        EXPECT_EQ(made.Get()->GetSize(), c->InstanceSize());
    }
}

TEST_F(Registry, AClassRegisteredBeforeItsBaseIsRelinkedWhenTheBaseArrives)
{
    // TestBase is not registered yet, so the registry enters a placeholder under that name and
    // links TestDerived to it.
    me_RegisterClass<TestDerived>("TestDerived", "TestBase", ME_KIND_EFFECT);
    MeClass* placeholder = MeClass::Find("TestBase", ME_KIND_ANY);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetKind(), uint32_t(ME_KIND_PLACEHOLDER));
    EXPECT_EQ(TestDerived::s_descriptor->GetBase(), placeholder);
    EXPECT_EQ(namesOfKind(ME_KIND_PLACEHOLDER), std::vector<std::string>{"TestBase"});

    // The real class takes the placeholder's entry. The pointer held in placeholder is not used
    // from here on; the checks go through the descriptors and fresh lookups.
    me_RegisterClass<TestBase>("TestBase", "MeObject", ME_KIND_EFFECT);
    EXPECT_EQ(TestDerived::s_descriptor->GetBase(), TestBase::s_descriptor);
    EXPECT_EQ(MeClass::Find("TestBase", ME_KIND_ANY), TestBase::s_descriptor);
    EXPECT_TRUE(namesOfKind(ME_KIND_PLACEHOLDER).empty());
    std::vector<std::string> tests;
    // The framework has effects of its own, so only names that begin with "Test" are kept for the
    // comparison.
    for (const std::string& name : namesOfKind(ME_KIND_EFFECT))
        if (name.rfind("Test", 0) == 0)
            tests.push_back(name);
    EXPECT_EQ(tests, (std::vector<std::string>{"TestBase", "TestDerived"}));
    // The list stays in order around the entry that was replaced.
    std::string previous;
    // The empty string sorts before the first name. Because the comparison is strict, it also
    // catches a duplicate, such as a placeholder left beside the real TestBase.
    for (MeClass* c = MeClass::GetFirst(); c; c = c->GetNext()) {
        EXPECT_LT(previous, c->GetName());
        previous = c->GetName();
    }
    // The walk passes through the replaced link: TestDerived, TestBase, MeObject.
    EXPECT_TRUE(MeClass::IsDerivedFrom(TestDerived::s_descriptor, "MeObject"));
}

// Every record read finds its class by name, whatever order the classes
// came in, and a nameless descriptor (one whose name could not be kept)
// hides none registered after it.
TEST_F(Registry, EveryClassIsFoundByNameWhateverOrderItCameIn)
{
    MeClass::Register(new MeClass(nullptr, nullptr, ME_KIND_EFFECT));
    // The order of arrival makes the registry insert near the end, near the start and in between.
    for (const char* name : {"ZzLate", "AaEarly", "MmMiddle"})
        MeClass::Register(new MeClass(name, nullptr, ME_KIND_EFFECT));
    int named = 0;
    for (MeClass* c = MeClass::GetFirst(); c; c = c->GetNext())
        if (c->GetName()) {
            ++named;
            EXPECT_EQ(MeClass::Find(c->GetName(), ME_KIND_ANY), c) << c->GetName();
            EXPECT_EQ(MeClass::Find(c->GetName(), c->GetKind()), c) << c->GetName();
        }
    // Makes sure the loop really covered the registry. The data, base, widget and action classes
    // listed in the first test are 14 + 12 + 6 + 6 = 38, and the three added here bring them to
    // 41.
    EXPECT_GT(named, 40);
    // Near misses: a prefix of a name, a name with another last letter, a name with a letter more.
    // The empty name must not match the nameless descriptor either.
    for (const char* absent : {"Mm", "MmMiddlf", "Zz", "ZzLater", "A", ""})
        EXPECT_EQ(MeClass::Find(absent, ME_KIND_ANY), nullptr) << absent;
    EXPECT_EQ(MeClass::Find("MmMiddle", ME_KIND_DATA), nullptr);
}

TEST_F(Registry, WorksAgainAfterItWasDestroyed)
{
    // Made before the registry is destroyed and kept throughout, to show what an existing object
    // reports at each stage.
    DaFloat survivor(nullptr);
    MeClass::DestroyRegistry();
    EXPECT_EQ(MeClass::GetFirst(), nullptr);
    EXPECT_EQ(MeClass::FirstOfKind(ME_KIND_ANY), nullptr);
    EXPECT_EQ(MeClass::Find("DaFloat", ME_KIND_ANY), nullptr);
    // An object of an unregistered class has no class, and no family takes it.
    EXPECT_EQ(survivor.GetClass(), nullptr);

    me_RegisterClasses();
    me_RegisterClasses(); // a second call changes nothing
    EXPECT_EQ(namesOfKind(ME_KIND_DATA).size(), 14u);
    size_t kinds = 0;
    // Adds up the kinds one at a time. The sum equals the full list only if no class lies outside
    // this range and none is counted twice.
    for (uint32_t kind = ME_KIND_BASE; kind <= ME_KIND_ACTION; ++kind)
        kinds += namesOfKind(kind).size();
    EXPECT_EQ(namesOfKind(ME_KIND_ANY).size(), kinds);
    EXPECT_GE(kinds, 23u);
    ASSERT_NE(DaFloat::s_descriptor, nullptr);
    // The object was built under the old descriptor, yet it reports the new one, so an object's
    // class is looked up when asked for and not fixed at construction.
    EXPECT_EQ(survivor.GetClass(), MeClass::Find("DaFloat", ME_KIND_DATA));
    EXPECT_TRUE(MeClass::IsDerivedFrom(survivor.GetClass(), "MeObject"));
}

} // namespace

// What the game's own screens save, their next load takes: every class
// registered for the files reads back what it writes, every variable a
// screen binds is written under a class the registry can make again, and
// Save All over the main and multiplayer screens, with every variable of
// the game bound, gives files that a fresh screen reads whole, with no
// damaged file. (Without a display no picture loads, so the files that name
// one fall back to the game's copy here; the whole-program run shows them.)
#include "frontend/main_menu.h"
#include "frontend/main_menu_sample.h"
#include "frontend/multi_screen.h"
#include "frontend/multi_screen_sample.h"
#include "frontend/registration.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/system_screen.h"
#include "support/log_capture.h"
#include "widgets/action.h"
#include "widgets/class_registry.h"
#include "widgets/control.h"
#include "widgets/effect.h"
#include "widgets/graphical.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ScreenFiles = std::map<std::string, std::vector<uint8_t>>;

ScreenFiles screenFilesOf(const std::vector<PackageMember>& members)
{
    ScreenFiles files;
    for (const PackageMember& m : members) {
        const std::string name = m.path.substr(m.path.rfind('\\') + 1);
        const std::string kind = name.substr(name.rfind('.') + 1);
        if (kind == "control" || kind == "group")
            files[name] = m.data;
    }
    return files;
}

// A game screen whose files are the sample's in memory, written over by
// its saves; the sample's own copy stands behind them as the package's.
template <class Screen> class InMemory : public Screen {
public:
    InMemory(const ScreenFiles& original, const ScreenFiles& loose) : m_original(original), m_loose(loose)
    {
        if constexpr (std::is_same_v<Screen, MultiMenu>)
            this->Build(0, nullptr);
    }
    InStream* OpenRead(const char* name) override
    {
        if (auto at = m_loose.find(name); at != m_loose.end())
            return new OwnedMemReader(at->second);
        return OpenReadOriginal(name);
    }
    InStream* OpenReadOriginal(const char* name) override
    {
        auto at = m_original.find(name);
        return at == m_original.end() ? nullptr : new OwnedMemReader(at->second);
    }
    OutStream* OpenWrite(const char* name) override
    {
        m_saved[name].clear();
        return new VectorWriter(&m_saved[name]);
    }
    const ScreenFiles& saved() const { return m_saved; }

private:
    const ScreenFiles& m_original;
    const ScreenFiles& m_loose;
    ScreenFiles m_saved;
};

// The main menu as the game opens it between races.
class MainMenuOfTheMenus : public MainMenu {
public:
    MainMenuOfTheMenus() : MainMenu(false) {}
};

class ScreenSaveLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        sys_SetScreenSize(640, 480);
        RaceSetup = RaceSetupBlock{};
    }
    void TearDown() override
    {
        RaceSetup = RaceSetupBlock{};
        sys_SetScreenSize(0, 0);
    }
};

// Each bound variable, written by name as a screen's file holds it, read by
// a screen that binds nothing: the class is one the registry makes.
void expectEveryVariableLoadsBack(MeSystem& screen, const char* which)
{
    TestScreen reader;
    ASSERT_GT(screen.Objects().GetVariableCount(), 10u) << which;
    for (uint32_t i = 0; i < screen.Objects().GetVariableCount(); ++i) {
        DaObjectRef variable = screen.Objects().GetVariable(i);
        const char* name = variable->GetName() ? variable->GetName() : "(unnamed)";
        std::vector<uint8_t> bytes;
        VectorWriter out(&bytes);
        ASSERT_TRUE(DaObject::SaveByName(&out, &variable)) << which << ": " << name;
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        DaObjectRef read;
        LogCapture log;
        ASSERT_TRUE(DaObject::LoadByName(&in, &read, &reader))
            << which << ": " << name << " saved as " << variable->GetClass()->GetName();
        ASSERT_TRUE(read) << which << ": " << name;
        EXPECT_EQ(in.Available(), 0u) << which << ": " << name;
        EXPECT_STREQ(read->GetClass()->GetName(), variable->GetClass()->GetName()) << which << ": " << name;
        EXPECT_STREQ(read->GetName(), variable->GetName()) << which << ": " << name;
    }
}

TEST_F(ScreenSaveLoad, EveryVariableTheGamesScreensBindIsSavedUnderAClassItsLoadMakes)
{
    {
        MainMenu menu(false);
        expectEveryVariableLoadsBack(menu, "Main");
    }
    MultiMenu multi;
    multi.Build(0, nullptr);
    expectEveryVariableLoadsBack(multi, "Multi");
}

// One record of a registered class, made fresh: written under its class,
// read back by that class's name, and written again to the same bytes.
template <class T> void expectRecordReadsBack(MeClass* descriptor, uint32_t kind, TestScreen& screen)
{
    ObjectRef made;
    descriptor->Create(&made, &screen);
    auto* object = dynamic_cast<T*>(made.Get());
    ASSERT_NE(object, nullptr) << descriptor->GetName() << " makes no object of its family";
    std::vector<uint8_t> bytes;
    VectorWriter out(&bytes);
    ASSERT_TRUE(me_SaveClassAndRecord(&out, object)) << descriptor->GetName();
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    ObjectRef read;
    ASSERT_TRUE(me_ReadClassAndCreate(&in, kind, "Unknown class", &screen, &read)) << descriptor->GetName();
    auto* back = dynamic_cast<T*>(read.Get());
    ASSERT_NE(back, nullptr) << descriptor->GetName();
    EXPECT_EQ(back->GetClass(), descriptor);
    bool loaded = false;
    if constexpr (std::is_same_v<T, LoControl>)
        loaded = back->Load(&in);
    else
        loaded = back->Load(&in, &screen);
    ASSERT_TRUE(loaded) << descriptor->GetName();
    EXPECT_EQ(in.Available(), 0u) << descriptor->GetName();
    std::vector<uint8_t> again;
    VectorWriter rewrite(&again);
    ASSERT_TRUE(me_SaveClassAndRecord(&rewrite, back)) << descriptor->GetName();
    EXPECT_EQ(again, bytes) << descriptor->GetName();
    if constexpr (std::is_same_v<T, LoControl>) {
        object->ReleaseReferences();
        back->ReleaseReferences();
    }
}

TEST_F(ScreenSaveLoad, EveryClassRegisteredForFilesHasALoadForWhatItSaves)
{
    TestScreen screen;
    size_t classes = 0;
    for (MeClass* c = MeClass::GetFirst(); c; c = c->GetNext()) {
        switch (c->GetKind()) {
        case ME_KIND_WIDGET:
            expectRecordReadsBack<LoControl>(c, ME_KIND_WIDGET, screen);
            break;
        case ME_KIND_DATA:
            expectRecordReadsBack<DaObject>(c, ME_KIND_ANY, screen);
            break;
        case ME_KIND_GRAPHICAL:
            expectRecordReadsBack<GrObject>(c, ME_KIND_ANY, screen);
            break;
        case ME_KIND_EFFECT:
            expectRecordReadsBack<FxObject>(c, ME_KIND_ANY, screen);
            break;
        case ME_KIND_ACTION:
            expectRecordReadsBack<AcObject>(c, ME_KIND_ANY, screen);
            break;
        default:
            continue; // the family bases make nothing and are never written
        }
        ++classes;
    }
    EXPECT_GT(classes, 60u);
}

template <class Screen>
void expectSaveAllReadsBackWhole(const char* which, const std::vector<PackageMember>& members, const char* root)
{
    SCOPED_TRACE(which);
    const ScreenFiles original = screenFilesOf(members);
    ASSERT_GT(original.size(), 10u);
    const ScreenFiles none;
    ScreenFiles saved;
    {
        InMemory<Screen> screen(original, none);
        ASSERT_TRUE(screen.Objects().FindControl(root));
        ASSERT_TRUE(screen.Objects().SaveAll());
        saved = screen.saved();
    }
    EXPECT_GE(saved.size(), original.size() / 2);
    LogCapture log;
    InMemory<Screen> fresh(original, saved);
    ASSERT_TRUE(fresh.Objects().FindControl(root));
    // Each saved file was read, from its own bytes.
    for (const auto& [name, bytes] : saved) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (name.ends_with(".control"))
            EXPECT_TRUE(fresh.Objects().FindControl(stem.c_str())) << name;
        else
            EXPECT_TRUE(fresh.Objects().FindGroup(stem.c_str())) << name;
    }
    EXPECT_EQ(log.count("Damaged widget file"), 0) << ::testing::PrintToString(log.lines());
}

TEST_F(ScreenSaveLoad, SaveAllOverTheGamesScreensGivesFilesTheNextStartReadsWhole)
{
    expectSaveAllReadsBackWhole<MainMenuOfTheMenus>("Main", fe_SampleMainMembers(1), "BaseFrame");
    expectSaveAllReadsBackWhole<MultiMenu>("Multi", fe_SampleMultiMembers(), "MultiFrame");
}

} // namespace

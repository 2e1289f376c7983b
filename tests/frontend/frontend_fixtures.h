// What the front end's tests stand on: the spare record's layout made the
// current one, and a display mode with the 2D back end and every class
// registered.
#pragma once
#include "frontend/registration.h"
#include "frontend/response_variables.h"
#include "renderer/gfx.h"
#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "shell/system_screen.h"
#include "widgets/class_registry.h"

#include "../renderer/geodraw_fixture.h"

// The built-in layout as the spare record's while it lives, the first axis
// edited.
struct SpareLayout {
    SpareLayout()
    {
        ctrllayout_MakeDefault(&layout);
        saved = ginput_Spare()->layout;
        ginput_Spare()->layout = &layout;
        EditedAxis = 0;
    }
    ~SpareLayout()
    {
        ginput_Spare()->layout = saved;
        EditedAxis = 0;
    }
    SpareLayout(const SpareLayout&) = delete;
    SpareLayout& operator=(const SpareLayout&) = delete;

    ControlLayout layout{};
    ControlLayout* saved = nullptr;
};

class MenuGfxTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480);
        fe_RegisterClasses();
    }
    void TearDown() override
    {
        sys_SetScreenSize(0, 0);
        // The class descriptors live in the memory manager's blocks, which
        // the tear-down frees.
        MeClass::DestroyRegistry();
        GeoDrawTest::TearDown();
    }
};

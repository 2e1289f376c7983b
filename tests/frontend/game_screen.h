// A recording screen for the game's widgets: every class registered, the
// front end's fonts known, a full-screen root frame to place controls in,
// and a record round trip through the registry.
#pragma once
#include "foundation/streams.h"
#include "frontend/registration.h"
#include "widgets/editor_dialogs.h"

#include "../widgets/draw_screen.h"
#include "../widgets/record_bytes.h"
#include "../widgets/screen_fixture.h"

#include <gtest/gtest.h>

#include <vector>

class GameScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        me_ClearDialogCalls();
        for (const char* font : {"small", "normal"})
            screen.Objects().AddFont(font);
        root = makeRootFrame(&screen);
    }

    LoEntry* place(LoControl* control, float x, float y)
    {
        LoEntry* entry = root->GetGroup()->AppendControl(control, x, y);
        screen.Input().RefreshHover();
        return entry;
    }
    // A press and release of the first button at (x, y).
    void click(float x, float y)
    {
        screen.Input().MovePointer(x, y);
        screen.Input().PointerPress(1);
        screen.Input().PointerRelease();
    }
    // Frames of 0.05 s for that long.
    void run(float seconds)
    {
        for (float t = 0; t < seconds; t += 0.05f)
            screen.Update(0.05f);
    }
    // What one frame draws, rectangles and texts only.
    std::vector<Drawn> drawFrame()
    {
        screen.take();
        screen.Draw();
        std::vector<Drawn> kept;
        for (Drawn& d : screen.take())
            if (d.kind == 'R' || d.kind == 'T')
                kept.push_back(d);
        return kept;
    }
    static std::vector<uint8_t> save(LoControl* control)
    {
        BufferWriter out;
        return control->Save(&out) ? out.Take() : std::vector<uint8_t>{};
    }
    // Made by its class name, loaded from the control's record and saved
    // again: the bytes must not change. The copy is returned for a closer
    // look.
    LoControlRef roundTrip(LoControl* control)
    {
        const std::vector<uint8_t> bytes = save(control);
        EXPECT_FALSE(bytes.empty());
        ObjectRef made;
        MeClass* descriptor = MeClass::Find(control->GetClass()->GetName(), ME_KIND_WIDGET);
        EXPECT_EQ(descriptor, control->GetClass());
        if (descriptor)
            descriptor->Create(&made, &screen);
        LoControlRef copy(std::move(made));
        EXPECT_TRUE(copy);
        if (!copy)
            return copy;
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        EXPECT_TRUE(copy->Load(&in)) << descriptor->GetName();
        EXPECT_EQ(in.Available(), 0u);
        EXPECT_EQ(save(copy.Get()), bytes) << descriptor->GetName();
        // Cut short, the record does not load.
        for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
            ObjectRef again;
            descriptor->Create(&again, &screen);
            LoControlRef shortCopy(std::move(again));
            MemReader shortIn(bytes.data(), uint32_t(cut));
            EXPECT_FALSE(shortCopy->Load(&shortIn)) << descriptor->GetName() << " cut at " << cut;
            ObjectRef::ReleaseControl(&shortCopy);
        }
        return copy;
    }

    DrawScreen screen;
    MeFrame* root = nullptr;
};

// The rectangle of a drawn piece, for comparing whole.
inline std::vector<float> rectOf(const Drawn& d) { return {d.rect[0], d.rect[1], d.rect[2], d.rect[3]}; }

/*
 * Builds a small tree of frames and groups in code and hands it to widgets_SampleScreenMembers as
 * a callback, which yields the package members. Each group and frame is registered with the
 * system's objects as it is made, then placed in its parent group.
 */
#include "widgets/layout_sample.h"

#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"

#include <string>

namespace {

const char kLayoutSampleFolder[] = "Data\\Menu\\Data\\Layout\\";

LoGroupRef addGroup(MeSystem* system, const char* name, const char* description)
{
    LoGroupRef group(new LoGroup(system, name, description));
    system->Objects().AddGroup(group);
    return group;
}

MeFrame* addFrame(MeSystem* system, const char* name, float width, float height, LoGroupRef group)
{
    auto* frame = new MeFrame(system, width, height, std::move(group));
    frame->SetName(system, name);
    system->Objects().AddControl(LoControlRef(frame));
    return frame;
}

} // namespace

std::vector<PackageMember> widgets_SampleLayoutMembers()
{
    return widgets_SampleScreenMembers(kLayoutSampleFolder, [](MeSystem* system) {
        LoGroupRef main = addGroup(system, "LayoutMain", "Main");
        LoGroupRef options = addGroup(system, "LayoutOptions", "Options");
        LoGroupRef cells = addGroup(system, "LayoutCells", "Cells");
        // The root gets the main group while it is still empty; the panels appended below go into
        // that same group.
        MeFrame* root = addFrame(system, "LayoutFrame", 640.0f, 480.0f, main);
        root->EnableStack(true);
        root->EnableStackText(true);
        root->SetDescription(system, "The sample screen");
        // The left panel shows frames of its own.
        main->AppendControl(addFrame(system, "LayoutLeft", 296.0f, 400.0f, cells), 16.0f, 40.0f);
        // The panels leave equal margins of 16 across the 640 width: 16 + 296 + 16 = 328, and 328
        // + 296 = 624.
        main->AppendControl(addFrame(system, "LayoutRight", 296.0f, 400.0f, LoGroupRef()), 328.0f, 40.0f);
        main->AppendControl(addFrame(system, "LayoutBar", 608.0f, 24.0f, LoGroupRef()), 16.0f, 448.0f);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "LayoutCell" + std::to_string(i + 1);
            // Two columns and two rows with gaps of 16: the fourth cell (i = 3) lands at 16 + 144
            // = 160, 16 + 112 = 128.
            cells->AppendControl(addFrame(system, name.c_str(), 128.0f, 96.0f, LoGroupRef()),
                                 float(16 + (i % 2) * 144), float(16 + (i / 2) * 112));
        }
        // Centred on the 640 by 480 screen: (640 - 400) / 2 = 120 and (480 - 240) / 2 = 120.
        options->AppendControl(addFrame(system, "LayoutPanel", 400.0f, 240.0f, LoGroupRef()), 120.0f, 120.0f);
    });
}

// The live curve of the edited axis's response settings in the current
// control layout, three lines thick, in the paint colour with a grey marker.
#pragma once
#include "widgets/graphical.h"

class GrResponseCurve : public GrObject {
public:
    explicit GrResponseCurve(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

    // The child first; the curve only at full effect (not while fading),
    // and only with a layout and an axis to show.
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
};

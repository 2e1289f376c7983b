// The sample screen "Texts": text graphicals, effects, an edit box, a slider
// and scrolling credits, saved by the widgets' own Save under
// "Data\Menu\Data\Texts\", with the pictures and the credits file it uses.
#pragma once
#include "shell/package_build.h"

#include <string>
#include <vector>

// The screen's files, its credits file "Credits.txt" beside them, then the
// pictures below; empty when something could not be made.
std::vector<PackageMember> widgets_SampleTextsMembers();
// "Data\Menu\Lamp.tga" (40 x 40, yellow), "Data\Menu\Flare.tga" and
// "Data\Menu\Smoke.tga" (16 x 16, soft-edged); empty when one could not be
// encoded.
std::vector<PackageMember> widgets_SampleTextsPictures();
// The credits that scroll on the screen: about 40 lines in CR LF with the
// scroller's markup.
std::string widgets_SampleCreditsText();

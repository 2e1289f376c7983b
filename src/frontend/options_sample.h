// The sample main menu's options: the Options page ("OptionsGroup") opens
// one page per kind of setting, each with a row for every player-facing
// setting of that kind and a line saying when its changes take effect:
// "GraphicsGroup" (view, detail, mirror, name tags and the graphics flags),
// "SoundGroup" (the five volumes and the sound device), the controls page ("ControlsGroup", with
// its force-feedback switch) and "PlayerGroup" (name, speed units).
#pragma once

class MeSystem;
class MeFrame;
class LoGroup;

// Fills the options page with the buttons of its pages and builds them;
// main is the frame that shows them. The controls page must be built first.
void fe_SampleOptionsPages(MeSystem* system, MeFrame* main, LoGroup* options);

// Where the sample puts the options page's buttons, in logical units of the
// screen (MainFrame lies 40 below its top, the page's own places 44 below
// that): their centres, top to bottom
// graphics, sound, controls, player.
struct OptionsPagePlaces {
    float buttonX = 270 + 80, firstButtonY = 40 + 44 + 10 + 11, buttonPitch = 30;
};
inline constexpr OptionsPagePlaces kOptionsPage{};

// The sample game folder: everything the game reads at start-up, put
// together from the sample writers each subsystem keeps beside its format's
// writer (<module>_sample.h). The same folder comes out byte for byte on
// every run. mkdata writes it; the tests link it to build their game folders.
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

// Names of what the folder holds, relative to it.
extern const char SAMPLE_MAIN_PACKAGE[];    // "Data/Main.dta"
extern const char SAMPLE_LANGUAGE[];        // "Data/Languages/English.ZQLanguage"
extern const char SAMPLE_PUBLISHER[];       // "Data/Publishers/Primary.ZQPublisher"
extern const char SAMPLE_HIGHSCORES[];      // "Highscores/Default_Highscores.dta"
extern const char SAMPLE_SETTINGS[];        // "settings.txt": copy to $XDG_CONFIG_HOME/vrax2/
extern const char SAMPLE_DEBUG_FONT[];      // "Data\Fonts\FontMono16x12.TGA" in the main package
extern const char SAMPLE_JOYSTICK_LAYOUT[]; // "ControlLayouts/Joystick.RCL"
extern const char SAMPLE_JOYSTICK_NAME[];   // "Joystick", the layout's name
// Writes the whole folder (made when missing); true, or false with the reason reported.
bool sample_WriteGameFolder(const char* folder);

// Every sample screen's files (the Controls screen's movie among them),
// empty when one was not saved (reported).
std::vector<PackageMember> sample_ScreenMembers(uint32_t trackCount);
// The text ids ("SID_" and three digits) written in a file, in order.
std::vector<uint32_t> sample_TextIds(const std::vector<uint8_t>& bytes);
// The text ids the members ask for that the sample language has no text for.
std::vector<uint32_t> sample_TextIdsWithoutText(const std::vector<PackageMember>& members);

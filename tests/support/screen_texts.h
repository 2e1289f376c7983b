// The texts of the screens a whole-program run passed: with
// VRAX2_SCREEN_PICTURES the game keeps beside each picture ("NAME.tga") the
// texts that frame drew ("NAME.txt"). Read back, they are checked as
// `menushot --lint` checks a screen's texts (an id without a text, a text
// out of its box or the screen, two texts over each other, a text under
// 4.5:1 contrast against what the picture shows behind it, a text under the
// picture's imprint).
#pragma once
#include "frontend/screen_check.h"

#include <filesystem>
#include <string>
#include <vector>

// A time as the results show it, "mm:ss:hh", for a TextPattern.
inline constexpr char kShownTime[] = "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]";

// The screens' texts one after another, each under its "--- screen N"
// heading: what a failed check shows of a run.
std::string listedScreens(const std::vector<std::string>& screens);

// The texts one picture's frame drew, in drawing order, and (given) the
// part of the screen a player reads (an open dialog, else the screen) and
// the boxes the picture's imprint covers.
std::vector<ScreenText> screenTexts(const std::filesystem::path& picture, ScreenBox* readable = nullptr,
                                    std::vector<ScreenBox>* imprint = nullptr);
// The findings of every kept screen in the folder, in the pictures' order,
// each "NAME: finding"; besides the texts' own, each text whose contrast
// against what its saved picture shows behind it is under 4.5:1, and each
// text the picture's imprint covers.
std::vector<std::string> screenTextFindings(const std::filesystem::path& folder);
// The texts of a picture's frame as a reader takes them in: lines from the
// top (texts whose boxes start within two units of each other share one),
// each line's texts from the left, a blank between them. Texts drawn over
// themselves (a shadow) count once.
std::string screenTextLines(const std::filesystem::path& picture);
// screenTextLines of every picture ("*.tga") in the folder, in name order.
std::vector<std::string> screenTextLinesOfFolder(const std::filesystem::path& folder);

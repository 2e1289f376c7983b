// A screen built in a test and saved by the widgets' own Save into a plain
// folder, as menushot's --folder and the game read one.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

class LoGroup;
class MeFrame;
class MeSystem;

// Saves the screen SCREEN into `folder` (made when missing): its 640 x 480
// root frame "SCREENFrame" shows the group "SCREENMain", which `fill` fills
// (it may add groups and controls of its own through the system). Gives the
// folder's path.
std::string writeFolderScreen(const std::filesystem::path& folder, const std::string& screen,
                              const std::function<void(MeSystem*, LoGroup* main, MeFrame* root)>& fill);

// The chase view of the sample track, set up headless once and shared by
// scenepic and the scene benchmark: the oval with its horizon and sky, 19
// sample cars two abreast 8 m apart on the start straight, and a camera 6 m
// behind and 2.5 m above the last row's centre, 10 degrees down (FOV 75,
// near 0.5, far 300) in a 640 x 480 viewport of aspect 1.0, drawn by the
// software 3D device into a 32-bit target.
#pragma once
#include <cstdint>
#include <string>

// Everything from the video service to the camera; false (with a message
// on stderr) when a step fails. The process works inside the game folder
// from then on.
bool chase_Open(const std::string& gameFolder);
void chase_Close();

// Draws the frame record that ge_FramePrepare gave into the back buffer:
// the sky over everything with its own depth ignored, the rest depth-tested,
// textures modulated by the corner colours, the blended lists over the
// opaque ones. False when there is no frame or the device refuses.
bool chase_DrawFrame();
// The back buffer as a 32-bit TGA file.
bool chase_SaveTga(const std::string& path);

// A 3D showing of the menus' own: a world with its camera and light, the
// objects of a scene file, and a car of the car table riding on the scene's
// first object, at its origin (the turntable behind the main menu, the podium at a
// season's end). One showing at a time; a race's world replaces it, so a
// screen closes its showing before a race and opens it again after.
#pragma once
#include <cstdint>

struct SCENE;

struct FeShowView {
    float eye[3];    // camera position
    float target[3]; // the point it looks at
    float fov;       // degrees
};

enum : uint32_t {
    FE_SHOW_NO_CAR = ~0u,
};

// Opens the scene file's showing with the car (FE_SHOW_NO_CAR: none) seen
// from the view; a showing already open is closed first. True, or false when the
// world, camera or scene cannot be made (reported; nothing stays open). A car
// that does not load leaves the scene shown without it.
bool fe_ShowOpen(const char* sceneFile, uint32_t carId, const FeShowView& view);
void fe_ShowClose();
bool fe_ShowIsOpen();
// The scene file of the open showing ("" when none) and the car on it.
const char* fe_ShowSceneFile();
uint32_t fe_ShowCar();
// Puts another car on the scene (the car freed and the new one loaded; a
// car that looks the same, content_CarLookKey, keeps the loaded model). True when
// it shows; 0 without a showing or when the car does not load.
bool fe_ShowSetCar(uint32_t carId);
// Moves the scene on to its time of `seconds` since opening (wrapped by the
// scene's length) and the car with its carrier.
void fe_ShowStep(double seconds);
// The open showing's scene (null when none); while open it is the scene
// that gfx_SceneAnimStep and the podium frame play.
SCENE* fe_ShowScene();

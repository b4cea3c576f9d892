#pragma once
#include <cstdint>

// The world-map camera: its set-up at the start of a game, the placements
// that show an object, a point or a battle, the eight step moves of the keys
// and screen edges, the following of a moving unit, and the clamp that keeps
// the camera inside the map, above the ground and looking down more steeply
// the higher it stands. Every operation takes the camera number first (the
// game always passes MapCameraId).
//
// Two values of this camera live in game/data under the names the savegame
// and the game flow use: the object the camera follows is MapCameraValue (0
// or less: none; the keys do nothing while it is set), and the time of the
// last refresh of the province object detail is DetailUpdateTime (the
// strategic frame refreshes once a second after it; every jump of the camera
// refreshes at once and sets it to FrameTime).
namespace game::map {

// 1: the camera always faces north; the clamp resets the yaw and the two turn
// steps pan sideways. Set when a game starts; the HUD's lock button toggles it.
extern uint8_t CameraNorthLock;
// Highest camera height above the water level: 1700 on the world map, 1000
// on the other maps (set by InitMapCamera).
extern int32_t CameraHeightLimit;
// Pitch in degrees per square root of the camera's height.
constexpr float kCameraPitchFactor = 2.5f;

// 1 when the running scenario plays on the wrapping world map (map kind 2).
bool OnWorldMap();

// ---- Placements ------------------------------------------------------------------
// Set-up at a game start: north lock on, the detail to be set afresh, 2D
// target the screen, camera over the object, range 1 to 3500 (world map) or
// 5000, renormalised normals, CameraHeightLimit.
void InitMapCamera(int32_t camera, int32_t object);
// Positions the camera without a clamp, moves the sky with force and
// refreshes the object detail.
void SetMapCameraPosition(int32_t camera, float x, float y, float z);
// AimMapCameraAtPoint on the object's position; nothing for a number of 0
// or less or a missing object.
void CentreMapCameraOnObject(int32_t camera, int32_t object);
// 30 beyond the point on the line from the camera through it, 450 above it,
// looking at it. Straight above the point there is no line: no offset then.
void AimMapCameraAtPoint(int32_t camera, float x, float y, float z);
// Over the object, north, 300 high and 250 south of it, then one zoom step out.
void ViewObjectFromAbove(int32_t camera, int32_t object);
// Over the object, north, 125 high and 150 south (60 and 100 in the movement
// execution, phase 54), one zoom step out, detail refreshed.
void ViewObjectForPhase(int32_t camera, int32_t object);
// Over the point, north, at the height and the distance south (and a tenth of
// it east), one zoom step out, detail refreshed.
void ViewPositionFromAbove(int32_t camera, float x, float y, float z, float distance, float height);
// The engine's follow camera behind the point (angle 0, no collision); the
// full clamp only within 10 of a camera limit.
void UpdateMapCamera(int32_t camera, float x, float y, float z, float distance, float height, float smoothing);

// ---- Step moves (s = the camera key speed of the settings) ---------------------------
void TurnMapCameraLeft(int32_t camera);   // yaw - s x 5 / 100; with the lock: pan left
void TurnMapCameraRight(int32_t camera);  // yaw + s x 5 / 100; with the lock: pan right
void PanMapCameraForward(int32_t camera);  // s x 30 / 100 along the yaw
void PanMapCameraBack(int32_t camera);
void PanMapCameraLeft(int32_t camera);
void PanMapCameraRight(int32_t camera);
void ZoomMapCameraIn(int32_t camera);   // s x 20 / 100 along the view
void ZoomMapCameraOut(int32_t camera);

// Moves the camera by step along a heading (degrees; 0 north, 90 east) and
// clamps; the sky follows, jumping when the camera wrapped.
void StepMapCamera(int32_t camera, float heading, float step);
// Keeps the point inside the map and above the ground, sets the pitch for the
// height and positions the camera there. 1 when x wrapped around the world map.
uint8_t ClampMapCamera(int32_t camera, float x, float y, float z);

}  // namespace game::map

#pragma once
#include <cstdint>
#include <functional>

// What the map camera, the object detail and the unit gallery ask of the
// world-map scene, the sounds and the HUD, which live in other parts of the
// strategic map. app/ fills the record when those parts are there; tests
// install their own members. A missing member does what the game does
// without it: the comment gives its neutral answer.
namespace game::map {

// The camera limits of the map's first area and the terrain whose ground the
// camera must stay above.
struct CameraLimits {
  float xMin = -1.0e9f, xMax = 1.0e9f;
  float zMin = -1.0e9f, zMax = 1.0e9f;
  int32_t terrain = 0;  // engine terrain number; 0 none
};

// The stack whose move is being shown on the map.
struct MovingStack {
  int32_t animation = 0;  // above 0 while a move is shown
  int32_t plate = 0, model = 0, second = 0;
};

// The gallery's keys of one frame.
struct GalleryKeys {
  char typed = 0;  // the character of the key held, 0 none
  int32_t time = 0;  // the timer in milliseconds when the keys were read
  bool enter = false, left = false, right = false, up = false, down = false, space = false, ctrl = false;
};

struct CameraHooks {
  // ---- World-map scene ----------------------------------------------------------
  // Empty: limits so wide that only the height rule acts.
  std::function<CameraLimits()> cameraLimits;
  // Empty: game::data::WaterLevel.
  std::function<float()> waterLevel;
  // Ground under a point; empty: the engine terrain's ground, 0 without one.
  std::function<float(int32_t terrain, float x, float z)> groundHeight;
  // Keeps the sky over the camera (force 1: jump at once). Empty: nothing.
  std::function<void(float x, float z, uint8_t force)> moveSkyWithCamera;
  // 1 while the object's bounding sphere lies in the camera's view. Empty:
  // the object's centre projected through the camera's view and projection.
  std::function<int32_t(int32_t object)> objectInScreen;
  // 1 while the object is shown. Empty: 1 when it exists.
  std::function<int32_t(int32_t object)> objectVisible;
  // The object's width (x), height (y) and depth (z). Empty: all 0.
  std::function<void(int32_t object, float& width, float& height, float& depth)> objectSize;
  // Object of scenery slot 0-9 of a province's row. Empty: 0 (none).
  std::function<int32_t(int32_t province, int32_t slot)> sceneryObject;
  // The objects of the stack whose move is being shown. Empty: from
  // SelectionState, the animation state as the move's state and the
  // marker object and the two move values as plate, model and second model.
  std::function<MovingStack()> movingStack;

  // ---- Sounds ---------------------------------------------------------------------
  // The 3D listener placed at the camera. Empty: nothing.
  std::function<void()> setListenerToCamera;
  // The click sound (sound 10). Empty: the engine's sound 10 when it exists.
  std::function<void()> playClickSound;

  // ---- Unit models ------------------------------------------------------------------
  // Loads a ModelTable row's master objects. Empty: nothing (no model appears).
  std::function<void(int32_t model)> createUnitModel;
  // Builds the combined object of a type with a weapon model; its number, 0 when none.
  std::function<int32_t(int32_t unitType)> buildCombiUnitModel;
  // Deletes a model's master objects. Empty: the objects ModelTable names.
  std::function<void(int32_t model)> deleteUnitModel;

  // ---- HUD --------------------------------------------------------------------------
  // The HUD's text style back to its normal ink, font and size. Empty: nothing.
  std::function<void()> resetTextStyle;
  // 1 when the type's picture image is loaded. Empty: the engine's image exists.
  std::function<int32_t(int32_t unitType)> unitPictureLoaded;

  // The map's ambient light percent, which the gallery restores. Empty: 100.
  std::function<int32_t()> mapAmbientLight;
  // The keys held this frame. Empty: the engine's keys and LastKeyChar.
  std::function<GalleryKeys()> galleryKeys;

  // ---- Platform ---------------------------------------------------------------------
  // Opens a link or document (already checked). Empty: the engine's ExecuteFile.
  std::function<void(const char* target)> openDocument;
  // True once the document last opened is known not to be shown: no program
  // to show it was found, or the one found failed. Empty: false.
  std::function<bool()> documentNotShown;
  // Waits while handling window events. Empty: the engine's timer wait with events.
  std::function<void(int32_t milliseconds)> pumpWait;
};

void SetCameraHooks(CameraHooks hooks);
const CameraHooks& CurrentCameraHooks();

// ---- Calls through the hooks, with the neutral answers above ------------------------
namespace hook {

// Whether objects' centres stand inside the map camera's view, as
// ObjectInScreen tells, for many objects in a row: the camera's matrices are
// read once, at the first object asked about. The camera must not move
// while one is in use.
class ScreenTest {
 public:
  int32_t ObjectInScreen(int32_t object) const;
  // An object that exists, whose position (x, y, z) was just read.
  int32_t PlacedObjectInScreen(int32_t object, float x, float y, float z) const;

 private:
  int32_t CentreInView(float x, float y, float z) const;
  mutable bool matricesRead_ = false;
  mutable float view_[16] = {}, projection_[16] = {};
};

CameraLimits Limits();
float WaterLevel();
float GroundHeight(int32_t terrain, float x, float z);
void MoveSky(float x, float z, uint8_t force);
int32_t ObjectInScreen(int32_t object);
int32_t ObjectVisible(int32_t object);
void ObjectSize(int32_t object, float& width, float& height, float& depth);
int32_t SceneryObject(int32_t province, int32_t slot);
MovingStack CurrentMovingStack();
void SetListenerToCamera();
void PlayClickSound();
void CreateUnitModel(int32_t model);
int32_t BuildCombiUnitModel(int32_t unitType);
void DeleteUnitModel(int32_t model);
void ResetTextStyle();
int32_t UnitPictureLoaded(int32_t unitType);
int32_t MapAmbientLight();
GalleryKeys ReadGalleryKeys();
void OpenDocument(const char* target);
bool DocumentNotShown();
void PumpWait(int32_t milliseconds);
}  // namespace hook

}  // namespace game::map

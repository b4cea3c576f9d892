/*
 * Keeps one record of callbacks for the engine and one per game subsystem, and builds the engine
 * record out of thin lambdas over the engine commands. The setters swap in a whole record and the
 * getters hand out references to the same storage, so a caller sees a replacement at its next
 * call. A record may have empty members, so callers test a member before they call it. The storage
 * is filled during static initialisation, so other static initialisers can't count on it.
 */
#include "game/flow/entries.h"

#include <utility>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/system.h"
#include "engine/core/core.h"
#include "platform/skipped_frames.h"
#include "game/data/running_game.h"

namespace game::flow {
namespace {

// The engine and turn records start filled by their initialisers; the other five start with empty
// members. ResetEntries relies on this.
struct Records {
  EngineEntries engine = EngineCommandEntries();
  UnitEntries units;
  MapEntries map;
  AiEntries ai;
  NetEntries net;
  BattleEntries battle;
  TurnEntries turn = FlowTurnEntries();
};

// At namespace scope, not in the accessor: a frame reaches the entries
// dozens of times, and a local static pays its guard at every call.
Records records;
Records& R() { return records; }

}  // namespace

// On false x and y keep their old values. A point beyond the screen's edges but in front of the
// camera still gives true, with coordinates outside the screen.
bool ProjectToScreen(int32_t camera, float px, float py, float pz, int32_t& x, int32_t& y) {
  float view[16], projection[16];
  if (!GetCameraViewMatrix(view, camera) || !GetCameraProjectionMatrix(projection, camera)) return false;
  // Row vectors: the point times the view, then times the projection.
  const float p[4] = {px, py, pz, 1.0f};
  float v[4], c[4];
  // Element (row, column) sits at row * 4 + column, so the translation is taken from elements 12
  // to 14.
  for (int j = 0; j < 4; ++j) v[j] = p[0] * view[j] + p[1] * view[4 + j] + p[2] * view[8 + j] + p[3] * view[12 + j];
  for (int j = 0; j < 4; ++j)
    c[j] = v[0] * projection[j] + v[1] * projection[4 + j] + v[2] * projection[8 + j] + v[3] * projection[12 + j];
  if (c[3] <= 0.0f) return false;  // behind the camera
  // The division gives -1 to 1 across the screen, with y upwards. On a screen of 800 x 600, nx 0.5
  // gives x 600, and ny 0.5 gives y 150 because rows count downwards.
  const float nx = c[0] / c[3], ny = c[1] / c[3];
  x = static_cast<int32_t>((nx + 1.0f) * 0.5f * static_cast<float>(ScreenWidth()));
  y = static_cast<int32_t>((1.0f - ny) * 0.5f * static_cast<float>(ScreenHeight()));
  return true;
}

EngineEntries EngineCommandEntries() {
  EngineEntries e;
  e.setDisplayMode = [](int32_t w, int32_t h, int32_t d) { SetDisplayMode(w, h, d); };
  e.disableEscapeKey = [] { DisableEscapeKey(); };
  e.setWindowLayout = [](int32_t s, int32_t b, int32_t i) { SetWindowLayout(s, b, i); };
  e.maximizeWindow = [] { MaximizeWindow(); };
  e.autoCamOff = [] { AutoCamOff(); };
  e.backdropOff = [](int32_t camera) { BackdropOff(camera); };
  e.setSyncRate = [](int32_t rate) { SetSyncRate(rate); };
  e.syncOn = [] { SyncOn(); };
  e.startCollision = [] { QC_Start(); };
  e.checkEngineRunning = [] { return CheckEngineRunning(); };
  e.sync = [] { Sync(); };
  e.pumpEvents = [] {
    engine::core::PumpMessages();
    engine::core::ModuleLinkTable& links = *engine::core::GetModuleLinkTable();
    // The input module's Update may be a null pointer, so it is tested.
    if (links.input.Update) links.input.Update();
    engine::core::UpdateMedia();
  };
  e.spaceKeyDown = [] { return SpaceKey() != 0; };
  e.screenFps = [] { return ScreenFps(); };
  e.frameUnseen = [] { return platform::TargetDrawingSkipped(GetDirect3DDevice()); };
  // The number is tested first, so 0 and negative numbers are answered without asking the engine.
  e.objectExists = [](int32_t object) { return object > 0 && ObjectExist(object) != 0; };
  e.showObject = [](int32_t object) { ShowObject(object); };
  e.turnObjectRight = [](int32_t object, float degrees) { TurnObjectRight(object, degrees); };
  e.objectScreenPosition = [](int32_t object, int32_t& x, int32_t& y) {
    return ProjectToScreen(game::data::MapCameraId, ObjectPositionX(object), ObjectPositionY(object),
                           ObjectPositionZ(object), x, y);
  };
  e.objectPosition = [](int32_t object, float& x, float& y, float& z) {
    x = ObjectPositionX(object);
    y = ObjectPositionY(object);
    z = ObjectPositionZ(object);
  };
  e.cameraPlacement = [](int32_t camera, float pos[3], float angles[3]) {
    pos[0] = CameraPositionX(camera);
    pos[1] = CameraPositionY(camera);
    pos[2] = CameraPositionZ(camera);
    angles[0] = CameraAngleX(camera);
    angles[1] = CameraAngleY(camera);
    angles[2] = CameraAngleZ(camera);
  };
  e.placeListener = [](float pos[3], float angles[3]) {
    PositionListener(pos[0], pos[1], pos[2]);
    RotateListener(angles[0], angles[1], angles[2]);
  };
  e.positionSprite = [](int32_t sprite, int32_t x, int32_t y) { PositionSprite(sprite, x, y); };
  // `shown` has 32 bits, so the range may span at most 32 sprites; a longer shift is undefined.
  // With first 10 and shown 5 (binary 101), sprites 10 and 12 are shown and 11 is hidden.
  e.showSprites = [](int32_t first, int32_t last, uint32_t shown) {
    for (int32_t sprite = first; sprite <= last; ++sprite) {
      const int32_t visible = SpriteVisible(sprite);  // -1: no such sprite
      if (visible < 0) continue;
      const bool wanted = (shown >> (sprite - first) & 1u) != 0;
      if (wanted == (visible == 1)) continue;
      if (wanted)
        ShowSprite(sprite);
      else
        HideSprite(sprite);
    }
  };
  e.drawLine = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { DrawLine(x1, y1, x2, y2); };
  e.setInk = [](uint32_t ink, uint32_t paper) { SetInk(ink, paper); };
  e.pasteImage = [](int32_t image, int32_t x, int32_t y, int32_t transparent) {
    PasteImage(image, x, y, transparent);
  };
  e.autoNormalisation = [](bool on) { on ? SetNormalizationOn() : SetNormalizationOff(); };
  // The engine keeps one range; the maximum distance is its own.
  e.soundRange = [](float minimum, float) { SetSoundRange(minimum); };
  return e;
}

// Replaces the record whole, with no merging: a member left empty in the new record is empty
// afterwards, even if the old one had it.
void SetEngineEntries(EngineEntries entries) { R().engine = std::move(entries); }
void SetUnitEntries(UnitEntries entries) { R().units = std::move(entries); }
void SetMapEntries(MapEntries entries) { R().map = std::move(entries); }
void SetAiEntries(AiEntries entries) { R().ai = std::move(entries); }
void SetNetEntries(NetEntries entries) { R().net = std::move(entries); }
void SetBattleEntries(BattleEntries entries) { R().battle = std::move(entries); }
void SetTurnEntries(TurnEntries entries) { R().turn = std::move(entries); }

const EngineEntries& Engine() { return R().engine; }
const UnitEntries& Units() { return R().units; }
const MapEntries& Map() { return R().map; }
const AiEntries& Ai() { return R().ai; }
const NetEntries& Net() { return R().net; }
const BattleEntries& Battle() { return R().battle; }
const TurnEntries& Turn() { return R().turn; }

// A fresh Records runs the initialisers again, so the engine and turn records come back filled.
void ResetEntries() { R() = Records{}; }

}  // namespace game::flow

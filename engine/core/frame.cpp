/*
 * Paces and runs a frame. The sync commands and the wait loops all reach RenderFrame, which first
 * holds to the chosen rate, then updates input, draws sprites, presents, and runs the update
 * registry for the enabled cameras. Other modules are reached through the link table, and an entry
 * left null is skipped. Pacing, presenting and camera choice share one FrameState, so a setting
 * changed by one command shapes the next frame.
 */
#include <vector>

#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/core/first_use.h"
#include "platform/services.h"

namespace engine::core {
namespace {

struct FrameState {
  bool renderingSuspended = false;
  bool sceneBegun = false;
  int32_t minimumInterval = 0;
  // Milliseconds for each frame of one second; empty when no positive rate is set.
  std::vector<int32_t> table;
  int32_t position = 0;
  uint32_t lastFrameTime = 0;
  bool autoRender = true;
  bool idleSleep = false;
  bool presentOn = true;
  bool presentBeforeCameras = true;
  bool screenEffectsOn = true;
  uint32_t cameraMask = 0xFFFFFFFFu;
  bool drawSpritesAfterScene = false;
  bool cameraTargetRestore = false;
};

// Read at every millisecond a frame waits.
inline FrameState& F() { return FirstUse<FrameState>::Get(); }

// Closes the scene begun by the previous call and opens the next. The first call after a reset has
// nothing to close, so it only begins a scene.
void PresentBlock() {
  FrameState& f = F();
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (f.sceneBegun) {
    if (f.screenEffectsOn && links.object3d.ScreenEffect && links.object3d.ScreenEffect(0) == 1) {
      if (links.camera.RestoreCameraTarget) links.camera.RestoreCameraTarget(0);
      links.object3d.ScreenEffect(1);
    }
    if (links.display.EndScene) links.display.EndScene();
    if (f.presentOn && links.display.Present) links.display.Present();
  }
  f.sceneBegun = true;
  if (links.display.BeginScene) links.display.BeginScene();
  if (links.sprite.RestoreBackdrop) links.sprite.RestoreBackdrop();
}

bool CameraBit(int32_t camera) {
  if (camera < 0) return false;  // the loop found no camera 0
  // The mask has 32 bits, so camera 31 is the last one it can switch off; higher numbers always
  // run.
  if (camera + 1 > 32) return true;
  return (F().cameraMask >> camera) & 1u;
}

}  // namespace

void ResetFrameState() { F() = FrameState{}; }

const std::vector<int32_t>& SyncRateTable() { return F().table; }
int32_t MinimumInterval() { return F().minimumInterval; }
uint32_t LastFrameTime() { return F().lastFrameTime; }
bool PresentOn() { return F().presentOn; }
bool AutoRender() { return F().autoRender; }
bool IdleSleep() { return F().idleSleep; }
bool IdleSleepOn() { return F().idleSleep; }

// Zero or a rate above 1000 removes the limit, and a negative rate is a minimum interval in
// milliseconds. A positive rate spreads 1000 ms over whole-millisecond steps: 60 gives base 16 and
// remainder 40, so 40 entries become 17 and 20 stay 16, which adds up to 1000.
void SetSyncRate(int32_t rate) {
  FrameState& f = F();
  f.table.clear();
  f.minimumInterval = 0;
  f.position = 0;
  if (rate == 0 || rate > 1000) return;
  if (rate < 0) {
    f.minimumInterval = -rate;
    return;
  }
  int32_t base = 1000 / rate;
  int32_t remainder = 1000 - rate * base;
  float fraction = static_cast<float>(remainder) / static_cast<float>(rate);
  float accumulator = 0.0f;
  f.table.resize(static_cast<size_t>(rate));
  for (int32_t i = 0; i < rate; ++i) {
    if (accumulator >= 1.0f) {
      f.table[i] = base + 1;
      --remainder;
      accumulator -= 1.0f;
    } else {
      f.table[i] = base;
    }
    accumulator += fraction;
  }
  // The accumulator starts at zero and can leave part of the remainder unspent; the earliest short
  // entries take it, so the table still sums to 1000.
  for (int32_t i = 0; i < rate && remainder > 0; ++i) {
    if (f.table[i] == base) {
      f.table[i] = base + 1;
      --remainder;
    }
  }
}

void RenderFrame(int32_t fast) {
  FrameState& f = F();
  if (f.renderingSuspended) return;
  if (!fast) {
    bool limited = false;
    uint32_t lastRead = 0;
    if (f.minimumInterval > 0) {
      lastRead = platform::Milliseconds();
      // Too early means the frame is skipped, not waited for. The signed difference stays right
      // when the millisecond counter wraps.
      if (static_cast<int32_t>(lastRead - f.lastFrameTime) < f.minimumInterval) return;
      limited = true;
    }
    if (!f.table.empty()) {
      ++f.position;
      if (f.position >= static_cast<int32_t>(f.table.size())) f.position = 0;
      int32_t step = f.table[static_cast<size_t>(f.position)];
      for (;;) {
        // When nothing can reach the pump while the frame waits, a clock that
        // moves only when told to passes the rest of the wait at once, as
        // the polling below would leave it.
        if (PumpIdle() && platform::PassPollingWait(f.lastFrameTime, step, IdleSleepOn() ? 2u : 1u, lastRead)) break;
        lastRead = platform::Milliseconds();
        int32_t passed = static_cast<int32_t>(lastRead - f.lastFrameTime);
        if (passed >= step) break;
        // A quit during the wait abandons the frame before anything is drawn.
        if (PumpOnce()) return;
        // Poll the clock, resting a millisecond between readings.
        platform::SleepMilliseconds(1);
      }
      limited = true;
    } else {
      UpdateMedia();
    }
    if (limited) f.lastFrameTime = lastRead;
  }

  ModuleLinkTable& links = *GetModuleLinkTable();
  CoreData* core = GetCoreData();
  if (links.input.Update) links.input.Update();
  AgeTypedChar();
  // Input has been updated by now, so it stays current even while sync is inactive.
  if (!SyncActive()) return;

  // Bit 0 governs sprites, presenting and the world's frame steps; with it clear the other cameras
  // still render, and the loop is told not to clear.
  bool drawing = (f.cameraMask & 1u) != 0;
  if (drawing) {
    if (links.world.WorldStartOfFrame) links.world.WorldStartOfFrame();
    if (links.object3d.ApplyAutomaticCollision) links.object3d.ApplyAutomaticCollision();
    if (links.sprite.SaveBackdrop) links.sprite.SaveBackdrop();
    if (!f.drawSpritesAfterScene && links.sprite.DrawAllSprites) links.sprite.DrawAllSprites();
    // Presenting here shows what the previous frame's cameras drew, together with the sprites just
    // drawn unless they come after the block.
    if (f.presentBeforeCameras) PresentBlock();
    if (f.drawSpritesAfterScene && links.sprite.DrawAllSprites) links.sprite.DrawAllSprites();
  }

  if (links.camera.BeginCameraLoop && links.camera.GetPassCamera && links.camera.NextCamera) {
    core->FramePolygonCount = 0;
    core->FrameDrawCount = 0;
    if (!fast && links.camera.PreLoop) links.camera.PreLoop();
    links.camera.BeginCameraLoop(drawing ? 0 : 1);
    do {
      int32_t camera = links.camera.GetPassCamera();
      if (CameraBit(camera)) {
        // The pass number lives in the core data, where registered updates can read it.
        for (core->PassIndex = 0; core->PassIndex < core->PassCount; ++core->PassIndex) RunUpdateRegistry();
      }
    } while (links.camera.NextCamera(CameraBit(links.camera.GetPassCamera() + 1) ? 1 : 0) == 0);
    if (f.cameraTargetRestore && links.camera.RestoreCameraTarget) links.camera.RestoreCameraTarget(1);
  }

  if (!drawing) return;
  if (!f.presentBeforeCameras) PresentBlock();
  if (links.world.WorldEndOfFrame) links.world.WorldEndOfFrame();
  if (links.object3d.StoreAutomaticCollisionPositions) links.object3d.StoreAutomaticCollisionPositions();
}

int32_t PumpAndAutoRender() {
  int32_t quit = PumpOnce();
  if (DisplayRunning() && F().autoRender) RenderFrame(0);
  return quit;
}

void UpdateMedia() {
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (links.music.Update) links.music.Update();
  if (links.sound.Update) links.sound.Update(0);
  if (links.video.Update) links.video.Update();
}

void Sync() {
  RenderFrame(0);
  PumpOnce();
  UpdateMedia();
  // SyncOn turns presenting off, so the first sync after it ends its scene without showing it;
  // from here on frames are shown.
  F().presentOn = true;
}

void FastSync() {
  RenderFrame(1);
  F().presentOn = true;
}

void SyncOn() {
  F().autoRender = false;
  F().idleSleep = false;
  F().presentOn = false;
}

void SyncOff() {
  F().autoRender = true;
  F().idleSleep = true;
  F().presentOn = true;
}

void WaitMilliseconds(int32_t ms) {
  uint32_t start = platform::Milliseconds();
  // Because equality keeps waiting, a wait of 0 lasts until the clock has moved on by a
  // millisecond.
  while (static_cast<int32_t>(platform::Milliseconds() - start) <= ms) {
    if (PumpAndAutoRender()) return;
    if (!F().autoRender) platform::SleepMilliseconds(1);
  }
}

void WaitMouse() {
  CoreData* core = GetCoreData();
  // A button already held must be released first, so only a fresh press ends the wait.
  while (core->MouseButtons != 0) {
    if (PumpAndAutoRender()) return;
    platform::SleepMilliseconds(1);
  }
  while (core->MouseButtons == 0) {
    if (PumpAndAutoRender()) return;
    platform::SleepMilliseconds(1);
  }
}

void WaitKey() {
  // As with the mouse, a key still down from earlier doesn't count.
  while (LastKeyCode() != 0) {
    if (PumpAndAutoRender()) return;
    platform::SleepMilliseconds(1);
  }
  while (LastKeyCode() == 0) {
    if (PumpAndAutoRender()) return;
    platform::SleepMilliseconds(1);
  }
}

}  // namespace engine::core

// The player's combatant: movement, look, fire, the view weapon, the hit
// flash and the death screen.
#include "game/battle3d/shots/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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
#include "engine/commands/text.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace game::battle3d::shots {

namespace cb = game::battle3d::combatants;
namespace d = game::data;

// Switched by the P key outside network games; while it is set, PlayerControl returns before any
// movement or shot.
uint8_t BattlePaused = 0;

namespace {

// Input and game calls the player code can have replaced. For the input members an empty one means
// the engine's own command.
PlayerHooks g_player;

int32_t Key(int32_t code) { return g_player.keyState ? g_player.keyState(code) : KeyState(code); }
int32_t Call(const std::function<int32_t()>& f, int32_t (*engine)()) { return f ? f() : engine(); }

bool PlayerThere(int32_t object) { return object > 0 && ObjectExist(object); }

// An unknown unit type gives an empty text, which matches neither "Foot" nor "Mot".
const char* Movement(const cb::CombatantRecord& c) {
  return c.unitType >= 0 && c.unitType < d::kUnitTypeCount ? d::UnitTypeTable[c.unitType].movementTyp : "";
}
// Compares the whole text, not just its beginning, and the field's size bounds the read in case
// the text fills the field without an end mark.
bool IsMovement(const cb::CombatantRecord& c, const char* kind) {
  return std::strncmp(Movement(c), kind, sizeof d::UnitTypeTable[0].movementTyp) == 0;
}

// 0 means no turret. This decides who leads in PlayerControl: without a turret the object follows
// the camera, with one the camera follows the object.
int32_t TurretLimb(const cb::CombatantRecord& c) {
  if (c.model < 0 || c.model >= d::kModelCount) return 0;
  return d::ModelTable[c.model].firstPersonValue2;  // the turret limb's number, set when the model is made
}

void StopLoopingSound(int32_t sound) {
  if (sound > 0 && SoundExists(sound) && SoundLooping(sound)) StopSound(sound);
}

}  // namespace

PlayerHooks& PlayerHooksRecord() { return g_player; }
// Replaces the whole set, so members left empty in the new one lose their earlier hook.
void SetPlayerHooks(PlayerHooks hooks) { g_player = std::move(hooks); }

const char* DeathText(int32_t language) { return language == 1 ? "DU BIST GEFALLEN !" : "YOU ARE KILLED !"; }

// One frame of the player's combatant. Keys and mouse first move the camera or object freely; the
// result is then tested for contact and the field's edge and kept, slid along a building or
// undone. The weapon in view is placed after that, so it follows the final position, and the
// trigger comes last. Damage and death are handled by PlayerHitFlash and DeathScreen.
void PlayerControl() {
  const int32_t own = cb::OwnCombatantIndex;
  if (own < 0 || own >= cb::kCombatantRows) return;
  cb::CombatantRecord& c = cb::CombatantTable[own];
  const int32_t o = c.object;
  if (!PlayerThere(o)) return;
  cb::BattleViewState& v = cb::BattleView;
  // The place before any movement, needed to slide along a building or to take back a blocked
  // move.
  const float x0 = CameraPositionX(), y0 = CameraPositionY(), z0 = CameraPositionZ();
  bool moved = false;
  float p = WrapAngle(ObjectAngleX(o));
  if (p > 180.0f) p -= 360.0f;
  // The slope scales the speed, with the pitch taken as signed: at speed 2 a pitch of -30 gives 1
  // and +30 gives 3.
  float s = c.speed * (60.0f + p) / 60.0f;
  // Centred on each frame so that the pointer cannot run into the screen's edge and stop turning
  // the view.
  PositionMouse(ScreenWidth() / 2, ScreenHeight() / 2);

  if (!d::NetworkGame && Key(kKeyP)) BattlePaused = BattlePaused ? 0 : 1;
  if (!d::NetworkGame && BattlePaused) return;
  // Leaving needs the hook's consent: only a return of 1 ends the battle, with the result set to
  // -1.
  if (Call(g_player.escapeKey, EscapeKey) && g_player.handleCancelKey && g_player.handleCancelKey() == 1) {
    v.battleEndRequested = 1;
    d::OrderExecutionState.battleResult = -1;
    return;
  }
  c.running = 0;
  // Recovers one point per frame, also while sprinting. As a sprint takes two, it costs one point
  // net per frame until stamina is used up.
  if (c.stamina < cb::kStaminaFull) c.stamina += 1;
  const bool foot = IsMovement(c, "Foot");
  const int32_t turret = TurretLimb(c);
  const int32_t cls = cb::CombatantClass(own);
  // Starts a 32 frame climb, on foot only; a second press during the climb does not restart it.
  if (Call(g_player.spaceKey, SpaceKey) && foot && c.climbCountdown <= 0) c.climbCountdown = 32;

  auto forward = [&](float dist) {
    if (turret <= 0) MoveCamera(dist);
    else MoveObject(o, dist);
  };
  if (c.climbCountdown <= 0) {
    if (Key(kKeyW)) {
      float f = 4.0f;
      // Sprinting doubles s for the rest of this frame, so the slide along a building uses the
      // higher speed too. Halving f doubles the head bob from 0.125 to 0.25 per frame.
      if (Call(g_player.shiftKey, ShiftKey) && c.stamina > 1 && cls < 10) {
        s *= 2.0f;
        f = 2.0f;
        c.stamina -= 2;
        c.running = 1;
      }
      forward(s);
      v.headBob[0] += 0.5f / f;
      v.headBob[1] += 0.25f / f;
      moved = true;
    }
    if (Key(kKeyS)) {
      forward(-0.5f * s);
      v.headBob[0] += 0.125f;
      v.headBob[1] += 0.0625f;
      moved = true;
    }
    for (int32_t side : {-1, 1}) {
      if (!Key(side < 0 ? kKeyA : kKeyD)) continue;
      if (foot) {
        if (turret <= 0) {
          // MoveCamera goes along the view, so a sidestep turns the camera by 90 degrees, moves,
          // and turns it back by the same amount.
          YRotateCamera(WrapAngle(CameraAngleY() + 90.0f * static_cast<float>(side)));
          MoveCamera(0.75f * s);
          YRotateCamera(WrapAngle(CameraAngleY() - 90.0f * static_cast<float>(side)));
        } else if (side < 0) {
          MoveObjectLeft(o, 0.75f * s);
        } else {
          MoveObjectRight(o, 0.75f * c.speed);
        }
        v.headBob[0] += 0.125f;
        v.headBob[1] += 0.0625f;
      } else if (IsMovement(c, "Mot")) {
        // Camera and object get the same heading, so the view stays fixed to the vehicle.
        const float h = EaseAngle(WrapAngle(CameraAngleY() + 0.5f * static_cast<float>(side)), CameraAngleY(), s);
        YRotateCamera(h);
        YRotateObject(o, h);
      } else {
        // Both turn by the same half degree but keep their own headings, so the angle between view
        // and hull is preserved.
        YRotateCamera(WrapAngle(CameraAngleY() + 0.5f * static_cast<float>(side)));
        YRotateObject(o, WrapAngle(ObjectAngleY(o) + 0.5f * static_cast<float>(side)));
      }
      moved = true;
    }
    const float keptY = CameraAngleY(), keptX = CameraAngleX();
    float mx = static_cast<float>(Call(g_player.mouseMoveX, MouseMoveX));
    float my = static_cast<float>(Call(g_player.mouseMoveY, MouseMoveY));
    // An arrow key counts as this much mouse movement. After the factor 0.2 below, that shifts the
    // wanted view by 20 degrees per frame on foot and by 2 otherwise, before easing.
    const float k = foot ? 100.0f : 10.0f;
    if (Call(g_player.upKey, UpKey)) my += k;
    if (Call(g_player.downKey, DownKey)) my -= k;
    if (Call(g_player.leftKey, LeftKey)) mx -= k;
    if (Call(g_player.rightKey, RightKey)) mx += k;
    v.viewYaw = WrapAngle(keptY + 0.2f * mx);
    v.viewPitch = WrapAngle(keptX + 0.2f * my);
    const float down = static_cast<float>(c.lookDownLimit), up = static_cast<float>(c.lookUpLimit);
    // Angles run from 0 to 360, so looking down lies below 180 and looking up above it. With an
    // upper limit of 300, a pitch of 290 becomes 300 while 350 stays.
    if (v.viewPitch > down && v.viewPitch < 180.0f) v.viewPitch = down;
    if (v.viewPitch < up && v.viewPitch > 180.0f) v.viewPitch = up;
    YRotateCamera(EaseAngle(v.viewYaw, keptY, 6.0f));
    XRotateCamera(EaseAngle(v.viewPitch, keptX, 6.0f));
  } else {
    // Rises while the count runs from 32 to 16 and sinks from 15 to 1. Movement keys and looking
    // around are ignored meanwhile. When the count reaches 0, the ground step further down sets
    // the final height.
    if (c.climbCountdown < 16) PositionCamera(CameraPositionX(), CameraPositionY() - s, CameraPositionZ());
    else PositionCamera(CameraPositionX(), CameraPositionY() + s, CameraPositionZ());
    MoveCamera(0.75f * s);
    v.headBob[0] += 0.25f;
    v.headBob[1] += 0.125f;
    moved = true;
    c.climbCountdown -= 1;
  }

  // Brings object and camera together again after the free movement, eyeHeight apart.
  if (turret <= 0) {
    RotateObject(o, CameraAngleX(), CameraAngleY(), CameraAngleZ());
    PositionObject(o, CameraPositionX(), CameraPositionY() - v.eyeHeight, CameraPositionZ());
  } else {
    PositionCamera(ObjectPositionX(o), ObjectPositionY(o) + v.eyeHeight, ObjectPositionZ(o));
  }

  if (moved) {
    // Contact and the field's edge are tested only after a movement; a combatant standing still is
    // not pushed or stopped.
    int32_t hit = cb::FindCollidingCombatant(o, 0);
    bool inside = false;
    const bool building = hit >= d::ObjectNumberRanges[d::kRangeScenery] && hit < d::ObjectNumberRanges[d::kRangeFree];
    if (hit == 0) {
      inside = cb::IsInsideBattleArea(CameraPositionX(), CameraPositionZ(), 5.0f);
    } else if (building && cls < 10) {
      // Classes below 10 may slide along a building or climb it. A negative result means no place
      // was found, and the move is then treated as blocked.
      if (cb::SlideCombatant(hit, o, x0, y0 - v.eyeHeight, z0, s, c.climbCountdown) >= 0) {
        inside = true;
        PositionCamera(cb::SlideResult.x, cb::SlideResult.y + v.eyeHeight, cb::SlideResult.z);
        PositionObject(o, cb::SlideResult.x, cb::SlideResult.y, cb::SlideResult.z);
        hit = 0;
      }
    }
    if (!inside) {
      // Without ammunition, a move that is not accepted takes the player out of the battle instead
      // of being undone. The soldier goes back into the slot's numbers, and goal kind 4 makes
      // DeathScreen remove the row without the death text.
      if (c.ammunition <= 0) {
        const int32_t prov = d::OrderExecutionState.battleProvince;
        if (prov >= 0 && prov < d::kProvinceCount && c.side >= 0 && c.side <= 1 && c.slot >= 0 && c.slot < d::kSlotCount)
          d::UnitSlotTable[prov][c.side][c.slot].numbers += 1;
        c.deathFrames = 960;
        c.health = 0;
        c.goalKind = 4;
        return;
      }
      // Takes the move back and ends a climb, which would otherwise push against the same obstacle
      // again. With moved cleared, the movement sound stops below.
      PositionCamera(x0, y0, z0);
      PositionObject(o, x0, y0 - v.eyeHeight, z0);
      c.climbCountdown = 0;
      moved = false;
    } else {
      if (c.climbCountdown <= 0) {
        // Starts at the parked height so that the test below falls through to the terrain when
        // there is no building near or the player is not on foot.
        float h = cb::kParked;
        const float base = cb::Hooks().groundBaseHeight ? cb::Hooks().groundBaseHeight() : 0.0f;
        if (cb::NearBuildingModel >= 0 && foot) h = cb::GetGroundHeightBelowObject(o, 0);
        // A height within 1000 below the base counts as a real floor, such as one inside a
        // building; anything lower means none was found.
        if (cb::NearBuildingModel >= 0 && foot && h > base - 1000.0f) {
          PositionCamera(CameraPositionX(), h + v.eyeHeight, CameraPositionZ());
        } else {
          h = GroundHeightAt(CameraPositionX(), CameraPositionZ());
          PositionCamera(CameraPositionX(), h + v.eyeHeight, CameraPositionZ());
          if (cb::Hooks().tiltToGround) cb::Hooks().tiltToGround(own, s);
        }
        PositionObject(o, CameraPositionX(), CameraPositionY() - v.eyeHeight, CameraPositionZ());
      }
      PositionLight(kMuzzleLight, CameraPositionX(), ObjectPositionY(o) + v.eyeHeight, CameraPositionZ());
      if (c.movementSound > 0 && SoundExists(c.movementSound)) {
        if (!SoundLooping(c.movementSound)) LoopSound(c.movementSound);
        PositionSound(c.movementSound, CameraPositionX(), CameraPositionY(), CameraPositionZ());
      }
      // The listener goes with the camera so that sounds are heard from where the player stands.
      RotateListener(CameraAngleX(), CameraAngleY(), CameraAngleZ());
      PositionListener(CameraPositionX(), CameraPositionY(), CameraPositionZ());
    }
  }
  if (moved) {
    c.state = cb::kMove;
  } else {
    StopLoopingSound(c.movementSound);
    c.state = cb::kSearch;
  }

  const int32_t w = cb::kViewWeaponObject;
  if (PlayerThere(w)) {
    // Turned before it is shifted, because the moves below go along the weapon's own axes.
    RotateObject(w, CameraAngleX(), CameraAngleY(), CameraAngleZ());
    PositionObject(w, CameraPositionX(), CameraPositionY(), CameraPositionZ());
    // The two bob phases sway the weapon up and down and sideways. For classes below 10 the drop
    // swings between 0.275 and 0.525.
    const float a = v.headBob[0] / 2.0f, b = v.headBob[1] / 2.0f;
    if (cls < 10) {
      MoveObject(w, 0.25f * ObjectSizeZ(w));
      MoveObjectDown(w, std::cos(a) / 8.0f + 0.4f);
      MoveObjectRight(w, std::sin(b) / 8.0f + 0.25f);
    } else if (cls <= 12) {
      MoveObjectDown(w, std::cos(a) / 20.0f + 6.0f);
      MoveObjectRight(w, std::sin(b) / 20.0f + 1.0f);
    } else {
      MoveObject(w, 0.25f * ObjectSizeZ(w));
      MoveObjectDown(w, (std::cos(a) + 6.0f) / 8.0f);
      MoveObjectRight(w, (std::sin(b) + 0.5f) / 8.0f);
      if (turret > 0) {
        if (SpriteExists(kHullSprite)) PasteSprite(kHullSprite, ScreenWidth() - 120, ScreenHeight() - 100);
        // Shows the turret against the hull: with the view at 90 and the hull at 60, the turret
        // sprite is turned by 30.
        if (g_player.placeSpriteAround)
          g_player.placeSpriteAround(kTurretSprite, ScreenWidth() - 53, ScreenHeight() - 45, 67, 67,
                                     WrapAngle(CameraAngleY() - ObjectAngleY(o)));
      }
    }
    if (PlayerThere(kMuzzleFlashObject)) {
      RotateObject(kMuzzleFlashObject, ObjectAngleX(w), ObjectAngleY(w), ObjectAngleZ(w));
      PositionObject(kMuzzleFlashObject, ObjectPositionX(w), ObjectPositionY(w) + 0.5f * ObjectSizeY(w),
                     ObjectPositionZ(w));
      MoveObject(kMuzzleFlashObject, 0.5f * ObjectSizeX(w));
    }
  }
  // Keeps the weapon swaying gently while standing. Halved above, this gives one full swing in
  // about 134 frames.
  if (foot) v.headBob[0] += 0.09375f;
  if (ImageExists(kCrosshairImage)) PasteImage(kCrosshairImage, ScreenWidth() / 2 - 16, ScreenHeight() / 2 - 16, 1);

  const bool trigger = Call(g_player.mouseClick, MouseClick) == 1 || Call(g_player.returnKey, ReturnKey) != 0;
  if (trigger) {
    if (c.ammunition > 0 && c.reloadCountdown <= 0 && c.shotSpeed >= 1) {
      v.headBob[1] += 0.375f;
      // At least 1, so there is no second shot within the frame. The count already drops at the
      // end of this frame, so with 30 reload frames the next shot is possible exactly 30 frames
      // later.
      c.reloadCountdown += c.reloadFrames > 0 ? c.reloadFrames : 1;
      c.ammunition -= 1;
      c.state = cb::kFire;
      if (PlayerThere(kMuzzleFlashObject)) {
        ShowObject(kMuzzleFlashObject);
        RollObjectLeft(kMuzzleFlashObject, static_cast<float>(cb::RawRandom() % 360));
        ShowLight(kMuzzleLight);
        PositionLight(kMuzzleLight, ObjectPositionX(kMuzzleFlashObject), ObjectPositionY(kMuzzleFlashObject),
                      ObjectPositionZ(kMuzzleFlashObject));
      }
      FireShot(own, 0, 0);
    }
  } else {
    if (PlayerThere(kMuzzleFlashObject)) HideObject(kMuzzleFlashObject);
    HideLight(kMuzzleLight);
  }
  if (c.reloadCountdown > 0) c.reloadCountdown -= 1;
}

// Takes the pending damage and flashes the screen for 8 frames. It borrows deathFrames as its
// counter, so every end of the flash sets it back to 0; DeathScreen relies on that to begin with
// its first step.
void PlayerHitFlash() {
  const int32_t own = cb::OwnCombatantIndex;
  if (own < 0 || own >= cb::kCombatantRows) return;
  cb::CombatantRecord& c = cb::CombatantTable[own];
  if (c.health <= 0) {
    c.hitFlag = 0;
    c.deathFrames = 0;
    return;
  }
  if (c.pendingDamage > 0) {
    c.health -= c.pendingDamage;
    c.pendingDamage = 0;
    if (c.hitSound > 0 && SoundExists(c.hitSound)) {
      PositionSound(c.hitSound, CameraPositionX(), CameraPositionY(), CameraPositionZ());
      PlaySound(c.hitSound);
    }
  }
  c.deathFrames += 1;
  // A deadly hit takes the other branch at once, so the flash count does not carry over into the
  // death sequence.
  if (c.deathFrames < 9 && c.health > 0) {
    c.state = cb::kHit;
    DrawBox(0, 0, ScreenWidth() - 1, ScreenHeight() - 1);
  } else {
    c.hitFlag = 0;
    c.deathFrames = 0;
  }
}

// Counts deathFrames through the player's death: the fall in the first step, the picture loaded at
// 384 and shown from 480, and removal at 960 with a new combatant where this machine may create
// one.
void DeathScreen(int32_t index) {
  if (index < 0 || index >= cb::kCombatantRows) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  // Done once, as the count is raised below. The camera sinks to just above the ground and tips by
  // 15 degrees, and the weapon drops with it.
  if (c.deathFrames == 0) {
    const float ground = GroundHeightAt(CameraPositionX(), CameraPositionZ());
    if (CameraPositionY() > ground + 0.4f) PositionCamera(CameraPositionX(), ground + 0.4f, CameraPositionZ());
    const int32_t w = cb::kViewWeaponObject;
    if (PlayerThere(w)) {
      RotateObject(w, CameraAngleX(), CameraAngleY(), CameraAngleZ());
      PositionObject(w, CameraPositionX(), CameraPositionY(), CameraPositionZ());
      MoveObject(w, 0.25f * ObjectSizeZ(w));
      MoveObjectDown(w, 1.25f);
      MoveObjectRight(w, 0.5f);
      ZRotateObject(w, WrapAngle(ObjectAngleZ(w) + 5.0f));
      EnableObjectZDepth(w);
    }
    ZRotateCamera(WrapAngle(CameraAngleZ() - 15.0f));
    StopLoopingSound(c.movementSound);
    if (c.deathSound > 0 && SoundExists(c.deathSound)) PlaySoundFrom(c.deathSound, 0);
  }
  c.deathFrames += 1;
  c.state = cb::kDead;
  // Loaded 96 frames before it is first drawn, replacing any picture left under this number.
  if (c.deathFrames == 384) {
    const int32_t n = c.unitNation;
    const bool allies = n >= 0 && n < d::kNationCount && d::SideTable[n].tendency == 100;
    if (ImageExists(kDeathImage)) DeleteImage(kDeathImage);
    LoadImage(allies ? kKilledAllies : kKilledAxis, kDeathImage);
  }
  if (c.deathFrames >= 480 && c.goalKind != 4) {
    if (ImageExists(kDeathImage))
      PasteImageAt(kDeathImage, (ScreenWidth() - ImageWidth(kDeathImage)) / 2,
                   (ScreenHeight() - ImageHeight(kDeathImage)) / 2);
    DrawCenteredText(ScreenWidth() / 2, ScreenHeight() / 2, DeathText(d::Language));
    // A client in a network game skips the last stretch: on reaching 864 the count jumps to 960,
    // which meets the removal test below in the same step.
    if (d::NetworkGame && !d::NetworkHost && c.deathFrames >= 864 && c.deathFrames < 960) c.deathFrames = 960;
  }
  if ((c.deathFrames >= 960 && c.deathFrames % 32 == 0) || c.goalKind == 4) {
    // Read before the removal, since the row may no longer hold it afterwards and the new
    // combatant needs the same nation.
    const int32_t nation = c.nation;
    cb::RemoveCombatant(index);
    // A client only reports its row as gone and creates no replacement itself.
    if (d::NetworkGame && !d::NetworkHost) {
      if (g_player.sendControl) g_player.sendControl(kControlCombatantGone, index);
      cb::RemoveCombatant(index);
    } else if (!cb::BattleView.battleEndRequested) {
      const int32_t prov = d::OrderExecutionState.battleProvince;
      const uint8_t made = g_player.spawnRandomCombatant ? g_player.spawnRandomCombatant(prov, nation, 1)
                                                          : cb::SpawnRandomCombatant(prov, nation, 1);
      // The picture goes only when a new combatant was made; otherwise it is kept.
      if (made && ImageExists(kDeathImage)) DeleteImage(kDeathImage);
    } else if (ImageExists(kDeathImage)) {
      DeleteImage(kDeathImage);
    }
    // Takes back the 15 degrees the camera was tipped by in the first step.
    ZRotateCamera(WrapAngle(CameraAngleZ() + 15.0f));
    c.state = cb::kStand;
  }
}

}  // namespace game::battle3d::shots

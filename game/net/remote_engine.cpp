// Replayed engine commands (record type 100) on 3D objects, particle
// emitters and sounds, and the sound routines' steps on their way out.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/net/remote_calls.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

namespace {

// Both bounds are exclusive, so f fits int32_t after truncation: converting a NaN, an infinity or
// a larger float to an integer is undefined in C++. 2147483648.0f itself fails, and 2147483520.0f,
// the next float below it, passes.
bool EngineIntegerFloat(float f) { return std::isfinite(f) && f > -2147483648.0f && f < 2147483648.0f; }

// Only reports. Each caller still has to return false itself to stop the command.
void Ignored(int32_t object, int32_t command, const std::string& why) {
  ReportRefusedRecord("network", object, "engine command " + std::to_string(command), why);
}

// f and a hold the same arguments, as sent and truncated to integers; each case reads the form its
// engine call takes. True means the call was made. The object has to exist already, even for a
// clone, where it is the source.
bool ObjectCommand(int32_t object, int32_t command, const float* f, const int32_t* a) {
  if (!RemoteObjectInRange(object) || ObjectExist(object) != 1) return false;
  switch (command) {
    case 2: HideObject(object); return true;
    case 3: SetObjectCollisionOff(object); return true;
    case 5: PositionObject(object, f[0], f[1], f[2]); return true;
    case 6: YRotateObject(object, f[0]); return true;
    case 7: XRotateObject(object, f[0]); return true;
    case 8: ZRotateObject(object, f[0]); return true;
    case 9: MoveObject(object, f[0]); return true;
    case 10: MoveObjectUp(object, f[0]); return true;
    case 11: ScaleObject(object, f[0], f[1], f[2]); return true;
    case 12: DeleteObject(object); return true;
    case 13: {
      // The copy's number lies in the same range as the object's: the
      // world-map terrain and the numbers above the handed-out range stay.
      const int32_t copy = a[0];
      if (!RemoteObjectInRange(copy)) {
        Ignored(object, command, "copy number " + std::to_string(copy) + " outside the objects a peer may name");
        return false;
      }
      // Cloning onto itself would delete the source on the next line and leave nothing to copy.
      if (copy == object) return false;
      if (ObjectExist(copy) == 1) DeleteObject(copy);
      CloneObject(copy, object);
      return true;
    }
    case 14: FixObjectPivot(object); return true;
    case 15: ColorObject(object, RGB(a[0], a[1], a[2])); return true;
    case 16: SetObjectSpecular(object, static_cast<uint32_t>(a[0])); return true;
    case 17: UseObjectCollisionBoxes(object); return true;
    // Tests the truncated value, so 0.9 counts as 0 and turns collision on just as command 19
    // does, while 1 or more is turned down and changes nothing.
    case 18:
      if (a[0] > 0) return false;
      SetObjectCollisionOn(object);
      return true;
    case 19: SetObjectCollisionOn(object); return true;
    case 20: RotateObject(object, f[0], f[1], f[2]); return true;
    default: return false;  // 1, 4, 21-99 (and the sound routines' 25-31 arriving unmapped)
  }
}

bool EmitterCommand(int32_t object, int32_t command, const float* f, const int32_t* a) {
  if (object < 1) return false;
  // Command 100 creates the emitter, so it alone may name one that does not exist yet.
  if (command != 100 && ParticlesExist(object) != 1) return false;
  switch (command) {
    case 100:
      if (a[0] < 1) return false;
      if (ParticlesExist(object) == 1) DeleteParticles(object);
      MakeRisingParticles(object, a[0], a[1], f[2], f[3], f[4], f[5], f[6], f[7]);
      return true;
    case 101: DeleteParticles(object); return true;
    case 102: PositionParticles(object, f[0], f[1], f[2]); return true;
    case 103:
      // The image is checked before the old emitter is deleted, so a bad image number leaves that
      // emitter running.
      if (a[0] < 1 || ImageExists(a[0]) != 1) return false;
      DeleteParticles(object);
      MakeParticles(object, a[0], a[1], f[5]);
      // The old emitter is already gone here. If the new one was not made, the floor, life and
      // position calls would have nothing to act on.
      if (ParticlesExist(object) != 1) return false;
      SetParticleFloor(object, a[7]);
      SetParticleLife(object, a[6]);
      PositionParticles(object, f[2], f[3], f[4]);
      return true;
    default: return false;
  }
}

bool SoundCommand(int32_t object, int32_t command, const float* f, const int32_t* a) {
  if (object < 1 || SoundExists(object) != 1) return false;
  switch (command) {
    case 200: {
      // An object's sound is numbered like its object: the copy stays in
      // that range, so the game's own sounds (10-41) are never replaced.
      const int32_t copy = a[0];
      if (copy < 1 || !RemoteObjectInRange(copy)) {
        Ignored(object, command, "sound number " + std::to_string(copy) + " outside the objects a peer may name");
        return false;
      }
      // As with objects, the delete below would otherwise remove the source before it is cloned.
      if (copy == object) return false;
      if (SoundExists(copy) == 1) DeleteSound(copy);
      CloneSound(copy, object);
      return true;
    }
    case 201:
      // The limits apply after truncation: 100.7 arrives as 100 and is accepted, 101 is reported
      // and the volume stays as it was.
      if (a[0] < 0 || a[0] > 100) {
        Ignored(object, command, "volume " + std::to_string(a[0]) + " outside 0-100");
        return false;
      }
      SetSoundVolume(object, a[0]);
      return true;
    case 202: PositionSound(object, f[0], f[1], f[2]); return true;
    case 203: PlaySound(object); return true;
    case 204: LoopSound(object); return true;
    case 205: StopSound(object); return true;
    case 206: DeleteSound(object); return true;
    default: return false;
  }
}

}  // namespace

// Every argument is checked before anything is applied, including those the command does not use,
// so one bad value drops the whole command. The hundreds then pick the handler: 1-99 objects,
// 100-199 emitters, 200-299 sounds. True means an engine call was made.
bool ApplyEngineCommandValues(int32_t object, int32_t command, const float arguments[kEngineArgumentCount]) {
  int32_t a[kEngineArgumentCount];
  for (int i = 0; i < kEngineArgumentCount; ++i) {
    if (!EngineIntegerFloat(arguments[i])) {
      Ignored(object, command, "argument not a number or out of range");
      return false;
    }
    a[i] = static_cast<int32_t>(arguments[i]);
  }
  if (command >= 1 && command <= 99) return ObjectCommand(object, command, arguments, a);
  if (command >= 100 && command <= 199) return EmitterCommand(object, command, arguments, a);
  if (command >= 200 && command <= 299) return SoundCommand(object, command, arguments, a);
  return false;
}

void ApplyEngineCommand(int32_t block, int32_t position) {
  // The whole record has to lie inside the block before any field is read.
  if (MemblockExists(block) != 1 || position < 0 || position + kLongRecord > MemblockSize(block)) return;
  const int32_t object = MemblockWord(block, position + 3);
  const int32_t command = MemblockByte(block, position + 5);
  float arguments[kEngineArgumentCount];
  // The arguments are 4-byte floats packed from offset 6, so argument 2 starts at position + 14.
  for (int i = 0; i < kEngineArgumentCount; ++i) arguments[i] = MemblockFloat(block, position + 6 + 4 * i);
  ApplyEngineCommandValues(object, command, arguments);
}

// Rewrites a sound step in place into the numbering SoundCommand reads; commands outside the step
// range stay untouched.
void MapSoundCommand(int32_t& command, int32_t& object, float arguments[kEngineArgumentCount]) {
  if (command < kSoundStepFirst || command > kSoundStepLast) return;
  // The clone step names the copy as its object and the source in arguments[0], while SoundCommand
  // expects the reverse. Object 500 with argument 120 becomes object 120 with argument 500. An
  // unusable source becomes 0, which SoundCommand turns down.
  if (command == kSoundStepFirst) {
    const int32_t copy = object;
    object = EngineIntegerFloat(arguments[0]) ? static_cast<int32_t>(arguments[0]) : 0;
    arguments[0] = static_cast<float>(copy);
  }
  command = command - kSoundStepFirst + kSoundCommandFirst;
}

// step counts from 0 within the sound steps; one outside the range sends nothing. For a clone,
// sound is the copy and value its source, the order MapSoundCommand swaps back. Steps other than
// clone, volume and position send all arguments as zero.
void SendSoundStep(int32_t step, int32_t sound, int32_t value, float x, float y, float z) {
  if (step < 0 || step > kSoundStepLast - kSoundStepFirst) return;
  float arguments[kEngineArgumentCount] = {};
  constexpr int32_t kClone = 0, kVolume = 1, kPosition = 2;
  if (step == kClone || step == kVolume) {
    arguments[0] = static_cast<float>(value);
  } else if (step == kPosition) {
    arguments[0] = x;
    arguments[1] = y;
    arguments[2] = z;
  }
  SendNetEngineCommand(0, kSoundStepFirst + step, sound, arguments);
}

}  // namespace game::net

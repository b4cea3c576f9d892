// The object animation commands: they only set the object's animation fields;
// the update pass advances, poses and skins.
#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/library.h"

namespace engine::object3d {

namespace {
// Null covers a failed ConfirmObject, an empty slot and an instance alike; the commands then
// change nothing and the queries answer 0.
ObjectRecord* Animated(int32_t object) {
  if (!ConfirmObject(object)) return nullptr;
  ObjectRecord* record = ObjectInSlot(object);
  return record && !record->IsInstance() ? record : nullptr;
}

// The object a command may set playing or blending: the frame's advance gathers its objects again.
ObjectRecord* Started(int32_t object) {
  // Stop, speed and interpolation go through Animated instead, since they set neither playing nor
  // blending.
  ObjectRecord* record = Animated(object);
  if (record) AnimationsMayHaveStarted();
  return record;
}
}  // namespace

void PlayObject(int32_t object) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  // Only the frame goes back to 0; startFrame and endFrame keep what an earlier range command gave
  // them.
  r->frame = 0;
  r->playing = 1;
  r->looping = 0;
}

void PlayObjectFrom(int32_t object, int32_t start) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  r->playing = 1;
  r->looping = 0;
  r->frame = static_cast<float>(start);
  // An end left below the new start by an earlier range goes back to the whole length: with
  // endFrame 20 and frameCount 100, a start of 50 makes the end 100.
  if (r->endFrame < r->frame) r->endFrame = r->frameCount;
}

void PlayObjectRange(int32_t object, int32_t start, int32_t end) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  r->playing = 1;
  r->frame = static_cast<float>(start);
  r->looping = 0;
  r->endFrame = static_cast<float>(end);
}

void LoopObject(int32_t object) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  r->frame = 0;
  r->playing = 1;
  r->looping = 1;
}

void LoopObjectFrom(int32_t object, int32_t start) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  r->playing = 1;
  r->looping = 1;
  r->startFrame = static_cast<float>(start);
  // The frame is only moved forward to the loop start: with start 10, frame 4 becomes 10 and frame
  // 30 stays.
  if (r->startFrame > r->frame) r->frame = r->startFrame;
}

void LoopObjectRange(int32_t object, int32_t start, int32_t end) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  r->playing = 1;
  r->looping = 1;
  r->startFrame = static_cast<float>(start);
  r->endFrame = static_cast<float>(end);
  // A frame inside the range is kept, one outside goes to the start. For a loop from 10 to 20,
  // frame 15 stays while 5 and 25 both become 10.
  if (r->frame < r->startFrame) r->frame = r->startFrame;
  if (r->endFrame < r->frame) r->frame = r->startFrame;
}

void StopObject(int32_t object) {
  ObjectRecord* r = Animated(object);
  if (!r) return;
  // The frame stays where it is, and a running blend is not ended here.
  r->playing = 0;
  r->looping = 0;
}

void SetObjectSpeed(int32_t object, int32_t speed) {
  ObjectRecord* r = Animated(object);
  if (r) r->speed = static_cast<float>(speed) / 100.0f;
}

void SetObjectInterpolation(int32_t object, int32_t percent) {
  ObjectRecord* r = Animated(object);
  if (!r) return;
  r->blendSpeed = static_cast<float>(percent) / 100.0f;
  // 100 percent is stored as exactly 1.0, the value SetObjectFrameEx tests to jump without a
  // blend, so a blend still under way is dropped.
  if (percent == 100) r->blending = 0;
}

void SetObjectFrameEx(int32_t object, float frame, int32_t mode) {
  ObjectRecord* r = Started(object);
  if (!r) return;
  // With a blend speed of 1 or while playing, the frame jumps. Otherwise only the two ends of the
  // blend are noted and its factor starts at 0; the frame itself is not changed here.
  if (r->blendSpeed == 1.0f || r->playing) {
    r->frame = frame;
  } else {
    r->blending = 1;
    r->blendFrom = r->frame;
    r->blendTo = frame;
    r->blendFactor = 0;
  }
  r->poseChanged = 1;
  switch (mode) {
    case 1:
      r->fixedBounds = 1;
      r->boundsChanged = 1;
      break;
    case 2:
      // Mode 2 marks the bounds as changed only if they were fixed; modes 1 and 3 mark them every
      // time.
      if (r->fixedBounds) {
        r->fixedBounds = 0;
        r->boundsChanged = 1;
      }
      break;
    case 3:
      r->fixedBounds = 0;
      r->boundsChanged = 1;
      break;
    default:
      break;
  }
  // Only bit 0 of the root limb's bounds mode means anything: mode 3 sets it,
  // the others leave it; the other bits are cleared.
  if (r->rootFrame) {
    r->rootFrame->boundsMode &= 1;
    if (mode == 3) r->rootFrame->boundsMode |= 1;
  }
}

void SetObjectFrame(int32_t object, float frame) { SetObjectFrameEx(object, frame, 0); }
void SetObjectFrameInteger(int32_t object, int32_t frame) { SetObjectFrameEx(object, static_cast<float>(frame), 0); }

void AppendObjectAnimation(const char* file, int32_t object, int32_t frame) {
  ObjectRecord* r = Animated(object);
  if (!r) return;
  if (!r->animation) {
    core::RaiseRunTimeError(kErrorNoAnimation);
    return;
  }
  // The 64-bit copy keeps length + 1 from overflowing. Only two offsets pass: with length 50,
  // frames 50 and 51 are accepted, 49 raises kErrorAppendFrame and 52 raises kErrorNoAnimation.
  const int64_t length = r->animation->length;
  if (frame < length) {
    core::RaiseRunTimeError(kErrorAppendFrame);
    return;
  }
  if (frame > length + 1) {
    core::RaiseRunTimeError(kErrorNoAnimation);
    return;
  }
  if (!AppendObjectAnimationKeys(r, file, frame)) core::RaiseRunTimeError(kErrorAppendFailed);
}

float ObjectFrame(int32_t object) {
  ObjectRecord* r = Animated(object);
  return r ? r->frame : 0.0f;
}

int32_t TotalObjectFrames(int32_t object) {
  ObjectRecord* r = Animated(object);
  return r ? static_cast<int32_t>(r->frameCount) : 0;
}

int32_t ObjectPlaying(int32_t object) {
  ObjectRecord* r = Animated(object);
  return r && r->playing ? 1 : 0;
}

int32_t ObjectLooping(int32_t object) {
  ObjectRecord* r = Animated(object);
  return r && r->looping ? 1 : 0;
}

float ObjectSpeed(int32_t object) {
  ObjectRecord* r = Animated(object);
  // The factor is a hair over 100, so a speed set as 100 reads back as about 100.00001.
  return r ? r->speed * kSpeedReadFactor : 0.0f;
}

float ObjectInterpolation(int32_t object) {
  ObjectRecord* r = Animated(object);
  return r ? r->blendSpeed * kSpeedReadFactor : 0.0f;
}

// The play, loop and stop commands get no entry here, and the other members of the table are left
// as they came.
void FillAnimationEntries(core::Object3dEntries& e) {
  e.ObjectFrameEntry = &ObjectFrame;
  e.SetObjectFrameEntry = &SetObjectFrame;
  e.SetObjectSpeedEntry = &SetObjectSpeed;
  e.TotalObjectFramesEntry = &TotalObjectFrames;
  e.ObjectPlayingEntry = &ObjectPlaying;
  e.ObjectLoopingEntry = &ObjectLooping;
  e.AppendObjectAnimationEntry = &AppendObjectAnimation;
}

}  // namespace engine::object3d

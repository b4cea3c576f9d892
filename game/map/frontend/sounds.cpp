// Sounds and music of the map, the battles and the menus.
#include "game/map/frontend/sounds.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/music.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/video.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"

namespace game::map {

namespace {

// The hooks live in a function-local static, built on the first call, so SetSoundHooks may run
// during the start-up of other files. Every reader here goes through this one object.
SoundHooks& Hooks() {
  static SoundHooks hooks;
  return hooks;
}

struct SoundFile {
  int32_t sound;
  const char* file;
};

constexpr const char* kClickFile = "media\\sounds\\button-click.wav";
constexpr const char* kRefusedFile = "media\\sounds\\error-notAllowed.wav";

// The 3D sounds of the fixed set, in loading order (14, 28 and 40 are not
// part of it: the horse sound is never loaded, the politics speech and 40
// belong to their callers).
constexpr SoundFile k3DSounds[] = {
    {13, "media\\sounds\\movement\\MovementFoot.wav"},
    {15, "media\\sounds\\movement\\MovementJeep.wav"},
    {16, "media\\sounds\\movement\\MovementTruck.wav"},
    {17, "media\\sounds\\movement\\MovementTank.wav"},
    {18, "media\\sounds\\movement\\MovementAircraft.wav"},
    {19, "media\\sounds\\movement\\MovementAircraft.wav"},
    {20, "media\\sounds\\movement\\MovementAircraft.wav"},
    {21, "media\\sounds\\movement\\MovementJet.wav"},
    {22, "media\\sounds\\movement\\MovementJet.wav"},
    {23, "media\\sounds\\movement\\MovementJet.wav"},
    {24, "media\\sounds\\movement\\MovementHeli.wav"},
    {25, "media\\sounds\\movement\\MovementRocket.wav"},
    {26, "media\\sounds\\movement\\MovementShip.wav"},
    {27, "media\\sounds\\movement\\MovementSub.wav"},
    {29, "media\\sounds\\combat\\fire\\FireSingleShotsSmallArms.wav"},
    {30, "media\\sounds\\combat\\fire\\FireAutomaticSmallArms.wav"},
    {31, "media\\sounds\\combat\\fire\\FireAutomaticGun.wav"},
    {32, "media\\sounds\\combat\\fire\\FireBombDrop.wav"},
    {33, "media\\sounds\\combat\\fire\\FireGroundAttackJet.wav"},
    {34, "media\\sounds\\combat\\fire\\FireGun.wav"},
    {35, "media\\sounds\\combat\\fire\\FireTank.wav"},
    {36, "media\\sounds\\combat\\hit\\HitBody.wav"},
    {37, "media\\sounds\\combat\\hit\\HitExplosionMono.wav"},
    {38, "media\\sounds\\combat\\hit\\HitGun.wav"},
    {39, "media\\sounds\\combat\\hit\\HitMetall.wav"},
    {41, "Valtoria\\sounds\\battle\\voice\\Die.wav"},
};

// A host replays its object sounds on the peers outside the title state.
bool Replicating() {
  // The last term asks whether a replicate hook is set. Replicate relies on this test and calls
  // the hook without another check.
  return data::NetworkGame == 1 && data::NetworkHost == 1 && data::GameState != 1 && Hooks().replicate;
}

// Callers do the step on this machine first and pass it here afterwards. Fields a step does not
// use stay 0.
void Replicate(SoundStep step, int32_t sound, int32_t value = 0, float x = 0, float y = 0, float z = 0) {
  if (Replicating()) Hooks().replicate(SoundReplication{step, sound, value, x, y, z});
}

// A number is empty when its file did not load or no object has a copy there, so the group setters
// below can run over whole ranges without touching missing sounds.
void SetVolumeIfLoaded(int32_t sound, int32_t volume) {
  if (SoundExists(sound) == 1) SetSoundVolume(sound, volume);
}

}  // namespace

void SetSoundHooks(SoundHooks hooks) { Hooks() = std::move(hooks); }
const SoundHooks& CurrentSoundHooks() { return Hooks(); }

void LoadUiSounds() {
  LoadSound(kClickFile, kSoundClick);
  LoadSound(kRefusedFile, kSoundRefused);
  for (const SoundFile& s : k3DSounds) Load3DSound(s.file, s.sound);
}

// Each sound is deleted before its number is loaded again, and the volume comes last because the
// newly loaded sound does not have it yet. If the file does not load, the number stays empty and
// the volume step is skipped.
void SetUiSoundVolume(int32_t volume) {
  if (SoundExists(kSoundClick) == 1) DeleteSound(kSoundClick);
  LoadSound(kClickFile, kSoundClick);
  SetVolumeIfLoaded(kSoundClick, volume);
  if (SoundExists(kSoundRefused) == 1) DeleteSound(kSoundRefused);
  LoadSound(kRefusedFile, kSoundRefused);
  SetVolumeIfLoaded(kSoundRefused, volume);
}

// Setting 80 with offset 0 gives 240 - 200 = 40, setting 60 gives -20 and so 0, and setting 100
// with offset 20 gives 120 and so 100. The sum is made in 64 bits so that extreme settings cannot
// overflow before the clamp.
int32_t ObjectSoundVolume(int32_t setting, int32_t offset) {
  const int64_t volume = 3 * int64_t{setting} + offset - 200;
  return static_cast<int32_t>(std::clamp<int64_t>(volume, 0, 100));
}

// The copy takes the object's number as its sound number, so an object has at most one sound and
// later calls can address it by the object alone. The 0 for failure is unambiguous because object
// numbers of 0 or less are refused.
int32_t PlayObjectSound(int32_t object, int32_t templateSound, int32_t volumeOffset, int32_t loop) {
  if (templateSound <= 0 || object <= 0) return 0;
  if (ObjectExist(object) != 1 || SoundExists(templateSound) != 1) return 0;
  const int32_t s = object;
  // The number must be free before the clone. Only this machine's old copy is removed here, and
  // the peers' sequence begins with the Clone step.
  if (SoundExists(s) == 1) {
    if (SoundPlaying(s) == 1) StopSound(s);
    DeleteSound(s);
  }
  CloneSound(s, templateSound);
  // The volume comes from this machine's setting. The peers receive the finished percentage, not
  // the setting and offset.
  const int32_t volume = ObjectSoundVolume(data::GameSettings.soundVolume, volumeOffset);
  SetSoundVolume(s, volume);
  const float x = ObjectPositionX(object), y = ObjectPositionY(object), z = ObjectPositionZ(object);
  PositionSound(s, x, y, z);
  // Clone goes first because the later steps address number s, which the clone creates. Play or
  // Loop goes last, so the sound starts with its volume and place already set.
  Replicate(SoundStep::Clone, s, templateSound);
  Replicate(SoundStep::Volume, s, volume);
  Replicate(SoundStep::Position, s, 0, x, y, z);
  if (loop == 0) {
    PlaySound(s);
    Replicate(SoundStep::Play, s);
  } else {
    LoopSound(s);
    Replicate(SoundStep::Loop, s);
  }
  return s;
}

void SetSoundPositionReplicated(int32_t sound, float x, float y, float z) {
  if (SoundExists(sound) != 1) return;
  PositionSound(sound, x, y, z);
  Replicate(SoundStep::Position, sound, 0, x, y, z);
}

// Nothing is replicated here: the listener belongs to this machine's own camera.
void SetListenerToCamera(int32_t camera) {
  PositionListener(CameraPositionX(camera), CameraPositionY(camera), CameraPositionZ(camera));
  RotateListener(CameraAngleX(camera), CameraAngleY(camera), CameraAngleZ(camera));
}

int32_t SoundIsPlaying(int32_t sound) {
  if (SoundExists(sound) != 1) return 0;
  return SoundPlaying(sound) == 1 ? 1 : 0;
}

// A null file name counts as empty, since adding a null pointer to a std::string is undefined.
void PlayMusicFile(const char* file, int32_t music, int32_t volume) {
  const std::string path = std::string(data::DataFolder) + "music\\" + (file ? file : "");
  LoadMusic(path.c_str(), music);
  SetMusicVolume(music, volume);
  PlayMusic(music);
}

// Setting 100 gives 100, 80 gives 0 and 60 gives -100. Unlike ObjectSoundVolume the result is not
// clamped, so callers may pass on negative values.
int32_t FrontEndMusicVolume(int32_t setting) { return setting * 5 - 400; }

// Stop and Delete are each sent after the local step, so a host's peers drop their copy too. When
// the sound is kept or does not exist here, nothing is sent.
void StopAndDeleteSound(int32_t sound, int32_t keepIfPlaying) {
  if (SoundExists(sound) != 1) return;
  if (keepIfPlaying == 1 && SoundPlaying(sound) == 1) return;
  StopSound(sound);
  Replicate(SoundStep::Stop, sound);
  DeleteSound(sound);
  Replicate(SoundStep::Delete, sound);
}

// The indices are checked before the table is read. The model's object number serves directly as
// the sound number, as PlayObjectSound assigns it.
int32_t SlotSoundPlaying(int32_t province, int32_t side, int32_t slot) {
  if (province < 0 || province >= data::kProvinceCount || side < 0 || side >= data::kSideCount || slot < 0 ||
      slot >= data::kSlotCount)
    return 0;
  return SoundIsPlaying(data::UnitSlotTable[province][side][slot].unitObject);
}

void SetMovementSoundVolume(int32_t volume) {
  SetVolumeIfLoaded(13, volume);
  // The loop starts at 15 because 14 is not part of the fixed set.
  for (int32_t s = 15; s <= 27; ++s) SetVolumeIfLoaded(s, volume);
}

void SetFireSoundVolume(int32_t volume) {
  for (int32_t s = 29; s <= 35; ++s) SetVolumeIfLoaded(s, volume);
}

// 40 is left out because its callers own it, and 41 follows separately for that reason.
void SetHitSoundVolume(int32_t volume) {
  for (int32_t s = 36; s <= 39; ++s) SetVolumeIfLoaded(s, volume);
  SetVolumeIfLoaded(41, volume);
}

// This sets one flat volume, without the offsets PlayObjectSound works in; a copy gets its offset
// again when it is next played. Sound 41 is also set by SetHitSoundVolume, so the later of the two
// calls decides.
void SetObjectSoundsVolume(int32_t volume) {
  SetVolumeIfLoaded(40, volume);
  SetVolumeIfLoaded(41, volume);
  for (int32_t s = 100; s <= 999; ++s) SetVolumeIfLoaded(s, volume);
}

// The call blocks and draws its own frames until the video is over. It returns 1 even when Space
// or the engine's end cuts the video short.
int32_t PlayIntroVideo(const char* file) {
  constexpr int32_t kVideo = 1, kVideoImage = 93, kFrameImage = 89, kBackdrop = 92;
  constexpr int32_t kVideoW = 320, kVideoH = 240, kFrameW = 360, kFrameH = 280;
  const std::string path = std::string(data::DataFolder) + "videos\\" + (file ? file : "");
  LoadAnimation(path.c_str(), kVideo);
  if (AnimationExists(kVideo) != 1) return 0;
  const int32_t w = ScreenWidth(), h = ScreenHeight();
  // The frame is centred and 40 larger than the video each way, leaving a border of 20. On 1024 x
  // 768 the frame stands at 332, 244 and the video at 352, 264.
  const int32_t fx = (w - kFrameW) / 2, fy = (h - kFrameH) / 2;
  // The frame: a box in 201, 201, 210 grabbed into image 89.
  SetInk(RGB(201, 201, 210), 0);
  DrawBox(0, 0, kFrameW, kFrameH);
  // The box is only drawn to be grabbed. No Sync comes in between, and the loop pastes the image
  // from here on.
  GetImage(kFrameImage, 0, 0, kFrameW, kFrameH, 1);
  SetAnimationVolume(kVideo, FrontEndMusicVolume(data::GameSettings.soundVolume));
  PlayAnimationToImage(kVideo, kVideoImage, 0, 0, kVideoW, kVideoH);
  const int32_t start = TimerMilliseconds();
  // Time, Space or the end of the video stops the loop, whichever comes first.
  while (TimerMilliseconds() - start < 9500 && SpaceKey() == 0 && AnimationPlaying(kVideo) == 1) {
    // The order is back to front: backdrop, frame, video. Image 93 is tested each round, so a
    // round without a video picture shows the empty frame.
    if (ImageExists(kBackdrop) == 1) PasteImage(kBackdrop, 0, 0, 0);
    PasteImage(kFrameImage, fx, fy, 0);
    if (ImageExists(kVideoImage) == 1) PasteImage(kVideoImage, fx + 20, fy + 20, 0);
    Sync();
    // Leaving by break instead of return keeps the clean-up below running when the engine stops.
    if (!CheckEngineRunning()) break;
  }
  StopAnimation(kVideo);
  DeleteAnimation(kVideo);
  if (ImageExists(kVideoImage) == 1) DeleteImage(kVideoImage);
  if (ImageExists(kFrameImage) == 1) DeleteImage(kFrameImage);
  return 1;
}

}  // namespace game::map

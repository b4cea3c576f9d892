#pragma once
#include <cstdint>
#include <functional>

// The game's sounds and music. Sounds are engine sounds addressed by number:
// 10 the click, 11 the refusal, 13-27 movement, 29-35 fire, 36-41 hits (3D,
// mono). A sound played at an object is a copy of a template kept under the
// object's own number, so many objects can play the same sound at once.
namespace game::map {

constexpr int32_t kSoundClick = 10;
constexpr int32_t kSoundRefused = 11;
constexpr int32_t kFrontEndMusic = 1000;  // the title music

// One step of a host's object sound that the peers repeat.
enum class SoundStep : int32_t { Clone, Volume, Position, Play, Loop, Stop, Delete };
struct SoundReplication {
  SoundStep step;
  int32_t sound;
  int32_t value;  // Clone: the template; Volume: the percentage
  float x, y, z;  // Position
};

// What the sounds need from networking and the map. Missing members: no
// network (nothing is replayed), no video backdrop.
struct SoundHooks {
  // Hands a step to the network's engine-command service for the peers.
  std::function<void(const SoundReplication&)> replicate;
};
void SetSoundHooks(SoundHooks hooks);
const SoundHooks& CurrentSoundHooks();

// Loads the fixed set: 10 and 11 plain, then the movement, fire and hit
// sounds as 3D sounds. A file that does not load leaves its number empty.
void LoadUiSounds();
// Deletes and reloads the click (10) and the refusal (11) at `volume`.
void SetUiSoundVolume(int32_t volume);

// The volume of an object's sound for setting v and offset d: 3v + d - 200,
// kept within 0-100 (the library refuses anything else).
int32_t ObjectSoundVolume(int32_t setting, int32_t offset);
// Plays (loop 0) or loops a copy of `templateSound` at `object`, replacing
// the object's earlier copy; returns the object's sound number, or 0 when the
// object or the template does not exist (nothing is played).
int32_t PlayObjectSound(int32_t object, int32_t templateSound, int32_t volumeOffset, int32_t loop);
// Moves an existing 3D sound (replayed on the peers while hosting).
void SetSoundPositionReplicated(int32_t sound, float x, float y, float z);
// Puts the 3D listener at the camera's position and angles.
void SetListenerToCamera(int32_t camera);
// 1 when the sound exists and plays.
int32_t SoundIsPlaying(int32_t sound);
// Loads DataFolder + "music\" + file as `music`, sets its volume, plays it once.
void PlayMusicFile(const char* file, int32_t music, int32_t volume);
// The title music's volume for the sound setting v: 5v - 400 (below 0 silent).
int32_t FrontEndMusicVolume(int32_t setting);

// Stops and deletes a sound, unless `keepIfPlaying` is 1 and it plays.
void StopAndDeleteSound(int32_t sound, int32_t keepIfPlaying);
// 1 when the sound of the stack's model object plays; 0 for a place outside
// the tables.
int32_t SlotSoundPlaying(int32_t province, int32_t side, int32_t slot);
// Volume setters of the groups (each existing sound of the group).
void SetMovementSoundVolume(int32_t volume);  // 13, 15-27
void SetFireSoundVolume(int32_t volume);      // 29-35
void SetHitSoundVolume(int32_t volume);       // 36-39, 41
void SetObjectSoundsVolume(int32_t volume);   // 40, 41 and 100-999

// Plays the intro video of the data folder's "videos" folder into image 93,
// framed on the backdrop image 92, for at most 9500 ms or until Space; then
// deletes the video and images 93 and 89. Returns 0 when no video opened
// (and shows nothing), 1 when it played.
int32_t PlayIntroVideo(const char* file);

}  // namespace game::map

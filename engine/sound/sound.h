#pragma once
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// The sound library: numbered sounds (1 to 22,000,000) decoded from wave and
// other sound files, played as plain (2D) sounds with volume, pan and speed,
// or placed in the world as 3D sounds around one listener.
//
// There may be more playing sounds than the audio device has sources: every
// playing sound keeps its own play cursor, and the loudest audible sounds hold
// the sources (re-chosen at every update). A sound without a source still
// reports playing and moves on in time, so it picks up where it would be.
//
// Positions are given in engine units and kept divided by 100. 3D settings
// are committed to the device on every second update; a sound moved by 9
// units or less from its committed position is not sent again.
//
// Errors (stored, not shown): 3000 start position above 22,000,000; 3001
// sound number out of range; 3002 load failed; 3003 number in use; 3004 no
// such sound; 3005 volume above 100; 3006 speed outside 100 to 100,000; 3007
// pan outside -10,000 to 10,000; 3008 cannot be saved; 3021 clone record
// missing. Queries return 0 on an error. When the device did not open, every
// command returns at once and raises nothing.
namespace engine::sound {

// ---- Module entries ----
int32_t Constructor();  // opens the shared audio device; 1 when it opened
void Destructor();
void SetErrorHandler(engine::core::ErrorHandlerState* state);
void PassCoreData(engine::core::CoreData* core);
void RefreshD3D(int32_t mode);  // nothing to do
void Update(int32_t mode);      // per frame: playing flags, loop ranges, voices, deferred 3D
void FillEntries(engine::core::ModuleLinkTable& links);

// ---- Loading and freeing ----
void LoadSound(const char* file, int32_t sound, int32_t silent = 0, int32_t global = 0);
void Load3DSound(const char* file, int32_t sound, int32_t silent = 0, int32_t global = 0);
void CloneSound(int32_t sound, int32_t source);
void DeleteSound(int32_t sound);

// ---- Playing ----
void PlaySound(int32_t sound);
void PlaySoundFrom(int32_t sound, int32_t bytePosition);
// Loop start/end and start position are byte positions in the decoded
// samples; -1 = none.
void LoopSound(int32_t sound, int32_t loopStart = -1, int32_t loopEnd = -1, int32_t startPosition = -1);
void StopSound(int32_t sound);
void PauseSound(int32_t sound);
void ResumeSound(int32_t sound);

// ---- Settings ----
void SetSoundVolume(int32_t sound, int32_t percent);       // 0 to 100
void SetSoundVolumeLevel(int32_t sound, int32_t level);    // hundredths of a decibel, unchecked
void SetSoundPan(int32_t sound, int32_t pan);              // -10,000 (left) to 10,000 (right)
void SetSoundSpeed(int32_t sound, int32_t samplesPerSecond);
void PositionSound(int32_t sound, float x, float y, float z);
void PositionListener(float x, float y, float z);
void RotateListener(float ax, float ay, float az);         // degrees
void SetSoundRange(float distance);                        // every 3D sound: min distance, max 3000 x
// Velocities (Doppler) are not supported: records 116 and changes nothing.
void SetSoundVelocity(int32_t sound, float x, float y, float z);

// ---- Recording ----
void RecordSound(int32_t sound, int32_t milliseconds = 5000);
void StopRecordingSound();
void SaveSound(const char* file, int32_t sound);  // recorded sounds only, as a PCM WAVE file

// ---- Queries ----
int32_t SoundExists(int32_t sound);
int32_t SoundPlaying(int32_t sound);
int32_t SoundLooping(int32_t sound);
int32_t SoundPaused(int32_t sound);
int32_t SoundIs3D(int32_t sound);
int32_t SoundPan(int32_t sound);
int32_t SoundSpeed(int32_t sound);
int32_t SoundVolume(int32_t sound);
float SoundPositionX(int32_t sound);  // the position set (engine units)
float SoundPositionY(int32_t sound);
float SoundPositionZ(int32_t sound);
float GetSoundPositionX(int32_t sound);  // the stored value (engine units / 100)
float GetSoundPositionY(int32_t sound);
float GetSoundPositionZ(int32_t sound);
float ListenerPositionX();
float ListenerPositionY();
float ListenerPositionZ();
float ListenerAngleX();
float ListenerAngleY();
float ListenerAngleZ();
// Velocities stay at the listener's start value: these always return 0.
float SoundVelocityX(int32_t sound);
float SoundVelocityY(int32_t sound);
float SoundVelocityZ(int32_t sound);
float ListenerVelocityX();
float ListenerVelocityY();
float ListenerVelocityZ();

// ---- Memory-block exchange (see SoundEntries) ----
void GetSoundData(int32_t sound, int32_t* bitRate, int32_t* sampleRate, int32_t* seconds, uint8_t** data,
                  int32_t* size, int32_t mode, uint8_t* format);
void MakeSoundFromData(int32_t sound, const uint8_t* data, int32_t size, uint32_t tagChannels, uint32_t sampleRate,
                       uint32_t bytesPerSecond, uint32_t alignBits);

// ---- Inspection (tests and tools) ----
struct SoundInspection {
  bool hasSource = false;       // holds a device source now
  int32_t volumeLevel = 0;      // hundredths of a decibel handed to the device
  uint32_t positionSends = 0;   // 3D positions committed so far
  float committed[3] = {};      // the committed position (engine units / 100)
  int64_t cursorBytes = 0;      // the play cursor in the decoded samples
};
bool InspectSound(int32_t sound, SoundInspection* out);
int32_t SourcesInUse();

}  // namespace engine::sound

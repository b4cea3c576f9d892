#pragma once
#include <cstdint>

// The sound library's commands (sounds 1 to 22,000,000; see engine/sound/sound.h).

// ---- Loading and freeing ----
void LoadSound(const char* file, int32_t sound);
void LoadSoundEx(const char* file, int32_t sound, int32_t unused);
void Load3DSound(const char* file, int32_t sound);  // mono files only
void CloneSound(int32_t sound, int32_t source);     // shares the source's samples; stops the source
void DeleteSound(int32_t sound);

// ---- Playing ----
void PlaySound(int32_t sound);
void PlaySoundFrom(int32_t sound, int32_t bytePosition);
void LoopSound(int32_t sound);
void StopSound(int32_t sound);
void PauseSound(int32_t sound);
void ResumeSound(int32_t sound);

// ---- Settings ----
void SetSoundVolume(int32_t sound, int32_t percent);  // 0 to 100
void PositionSound(int32_t sound, float x, float y, float z);
void PositionListener(float x, float y, float z);
void RotateListener(float ax, float ay, float az);    // degrees
void SetSoundRange(float distance);
void SetSoundVelocity(int32_t sound, float x, float y, float z);  // unsupported: records 116

// ---- Queries ----
int32_t SoundExists(int32_t sound);
int32_t SoundPlaying(int32_t sound);
int32_t SoundLooping(int32_t sound);
int32_t SoundPaused(int32_t sound);
float SoundVelocityX(int32_t sound);  // velocities are not kept: always 0
float SoundVelocityY(int32_t sound);
float SoundVelocityZ(int32_t sound);
float ListenerVelocityX();
float ListenerVelocityY();
float ListenerVelocityZ();

// ---- Memory blocks (through the memory-block module; engine/memblock/exchange.h) ----
void SoundToMemblock(int32_t sound, int32_t block);
void MemblockToSound(int32_t block, int32_t sound);

#pragma once
#include <cstdint>

// The video library's commands (animations 1 to 32; see engine/video/video.h).
// No video file opens in this system: LoadAnimation raises 2002.
void LoadAnimation(const char* file, int32_t animation);
void DeleteAnimation(int32_t animation);
int32_t AnimationExists(int32_t animation);
int32_t AnimationPlaying(int32_t animation);
void StopAnimation(int32_t animation);
void SetAnimationVolume(int32_t animation, int32_t volume);  // clamped to 0 to 100 for the device
void PlayAnimationToImage(int32_t animation, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom);
void PlayAnimation(int32_t animation, int32_t unused, int32_t left, int32_t top, int32_t right, int32_t bottom);
void LoopAnimation(int32_t animation);  // with the remembered rectangle
int32_t AnimationVolume(int32_t animation);

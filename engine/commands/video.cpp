/*
 * Gives the animation commands at global scope by passing each one, arguments unchanged, to the
 * function of the same name in engine::video. Nothing is checked or stored here. The vid::
 * qualifier matters: without it a command would find its own global name and call itself without
 * end.
 */
#include "engine/commands/video.h"

#include "engine/video/video.h"

namespace vid = engine::video;

void LoadAnimation(const char* file, int32_t animation) { vid::LoadAnimation(file, animation); }
void DeleteAnimation(int32_t animation) { vid::DeleteAnimation(animation); }
int32_t AnimationExists(int32_t animation) { return vid::AnimationExists(animation); }
int32_t AnimationPlaying(int32_t animation) { return vid::AnimationPlaying(animation); }
void StopAnimation(int32_t animation) { vid::StopAnimation(animation); }
// The volume goes on as given, so 150 leaves here as 150; limits belong behind this call.
void SetAnimationVolume(int32_t animation, int32_t volume) { vid::SetAnimationVolume(animation, volume); }
void PlayAnimationToImage(int32_t animation, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  vid::PlayAnimationToImage(animation, image, left, top, right, bottom);
}
void PlayAnimation(int32_t animation, int32_t unused, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  vid::PlayAnimation(animation, unused, left, top, right, bottom);
}
void LoopAnimation(int32_t animation) { vid::LoopAnimation(animation); }
int32_t AnimationVolume(int32_t animation) { return vid::AnimationVolume(animation); }

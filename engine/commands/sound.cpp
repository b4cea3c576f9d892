/*
 * Carries out the global sound commands in two ways. Loading, playback, settings and queries go
 * straight to engine::sound, where the snd:: prefix keeps a command from calling itself. The two
 * memory-block commands instead go through function pointers in the link table held by the core
 * data, and do nothing while the table or their entry is null. No sound state is kept here.
 */
#include "engine/commands/sound.h"

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/sound/sound.h"

namespace snd = engine::sound;

void LoadSound(const char* file, int32_t sound) { snd::LoadSound(file, sound); }
// The third argument has no name because it is dropped here: a call with sound 5 and a last
// argument of 9 does the same as LoadSound with sound 5.
void LoadSoundEx(const char* file, int32_t sound, int32_t) { snd::LoadSound(file, sound); }
void Load3DSound(const char* file, int32_t sound) { snd::Load3DSound(file, sound); }
// The new sound comes first and its source second, so CloneSound(8, 3) makes sound 8 from sound 3.
void CloneSound(int32_t sound, int32_t source) { snd::CloneSound(sound, source); }
void DeleteSound(int32_t sound) { snd::DeleteSound(sound); }

void PlaySound(int32_t sound) { snd::PlaySound(sound); }
void PlaySoundFrom(int32_t sound, int32_t bytePosition) { snd::PlaySoundFrom(sound, bytePosition); }
void LoopSound(int32_t sound) { snd::LoopSound(sound); }
void StopSound(int32_t sound) { snd::StopSound(sound); }
void PauseSound(int32_t sound) { snd::PauseSound(sound); }
void ResumeSound(int32_t sound) { snd::ResumeSound(sound); }

void SetSoundVolume(int32_t sound, int32_t percent) { snd::SetSoundVolume(sound, percent); }
void PositionSound(int32_t sound, float x, float y, float z) { snd::PositionSound(sound, x, y, z); }
void PositionListener(float x, float y, float z) { snd::PositionListener(x, y, z); }
void RotateListener(float ax, float ay, float az) { snd::RotateListener(ax, ay, az); }
void SetSoundRange(float distance) { snd::SetSoundRange(distance); }
void SetSoundVelocity(int32_t sound, float x, float y, float z) { snd::SetSoundVelocity(sound, x, y, z); }

int32_t SoundExists(int32_t sound) { return snd::SoundExists(sound); }
int32_t SoundPlaying(int32_t sound) { return snd::SoundPlaying(sound); }
int32_t SoundLooping(int32_t sound) { return snd::SoundLooping(sound); }
int32_t SoundPaused(int32_t sound) { return snd::SoundPaused(sound); }
float SoundVelocityX(int32_t sound) { return snd::SoundVelocityX(sound); }
float SoundVelocityY(int32_t sound) { return snd::SoundVelocityY(sound); }
float SoundVelocityZ(int32_t sound) { return snd::SoundVelocityZ(sound); }
float ListenerVelocityX() { return snd::ListenerVelocityX(); }
float ListenerVelocityY() { return snd::ListenerVelocityY(); }
float ListenerVelocityZ() { return snd::ListenerVelocityZ(); }

namespace {
// Gives null when there is no core data or no link table, so callers must test the result. Testing
// core first keeps Links from being read through a null pointer. The lookup runs again on each
// call, so a table linked later is picked up.
engine::core::MemblockEntries* SoundBlocks() {
  engine::core::CoreData* core = engine::core::GetCoreData();
  return core && core->Links ? &core->Links->memblock : nullptr;
}
}  // namespace

void SoundToMemblock(int32_t sound, int32_t block) {
  engine::core::MemblockEntries* blocks = SoundBlocks();
  if (blocks && blocks->SoundToMemblock) blocks->SoundToMemblock(sound, block);
}
// The arguments follow the direction of the copy: MemblockToSound(7, 3) and SoundToMemblock(3, 7)
// name the same pair. Both are int32_t, so a swapped call still compiles.
void MemblockToSound(int32_t block, int32_t sound) {
  engine::core::MemblockEntries* blocks = SoundBlocks();
  if (blocks && blocks->MemblockToSound) blocks->MemblockToSound(block, sound);
}

/*
 * Forwards the global music commands to engine::music, keeping no state of its own. Full
 * qualification matters, since an unqualified call would find the global command again and
 * recurse.
 */
#include "engine/commands/music.h"

#include "engine/music/music.h"

void LoadMusic(const char* file, int32_t music) { engine::music::LoadMusic(file, music); }
void PlayMusic(int32_t music) { engine::music::PlayMusic(music); }
void LoopMusic(int32_t music) { engine::music::LoopMusic(music); }
void StopMusic(int32_t music) { engine::music::StopMusic(music); }
void DeleteMusic(int32_t music) { engine::music::DeleteMusic(music); }
// The percentage is passed on unclamped.
void SetMusicVolume(int32_t music, int32_t percent) { engine::music::SetMusicVolume(music, percent); }
int32_t MusicExists(int32_t music) { return engine::music::MusicExists(music); }
int32_t MusicPlaying(int32_t music) { return engine::music::MusicPlaying(music); }

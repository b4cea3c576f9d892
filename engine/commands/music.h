#pragma once
#include <cstdint>

// The music library's commands (music 1 to 22,000,000; see engine/music/music.h).
void LoadMusic(const char* file, int32_t music);
void PlayMusic(int32_t music);  // once
void LoopMusic(int32_t music);
void StopMusic(int32_t music);  // and back to the start
void DeleteMusic(int32_t music);
void SetMusicVolume(int32_t music, int32_t percent);
int32_t MusicExists(int32_t music);
int32_t MusicPlaying(int32_t music);

#pragma once
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// The music library: numbered music tracks (1 to 22,000,000) streamed from
// music files (WAV, OGG, FLAC, MP3 and whatever else libsndfile reads), and
// records for audio-CD tracks.
//
// A streaming thread of the module's own keeps every playing track's queue
// filled, so music goes on while the game's main loop is blocked; a looping
// track goes round to its start there, without a gap. No engine code runs on
// that thread. The per-frame update clears the playing flag of a track that
// ended.
//
// There is no CD drive: CD records are kept with their flags, playing and
// stopping them makes no sound, and the CD has 0 tracks.
//
// Errors (stored, not shown): 3501 music number out of range; 3502 the file
// did not open as music; 3503 number in use; 3504 no such music; 3506
// negative speed; 3508 CD track out of range. Queries return 0 on an error.
namespace engine::music {

// ---- Module entries ----
int32_t Constructor();  // starts the streaming thread; 1
void Destructor();      // stops the thread, frees every track
void SetErrorHandler(engine::core::ErrorHandlerState* state);
void PassCoreData(engine::core::CoreData* core);
void RefreshD3D(int32_t mode);  // nothing to do
void Update();                  // per frame: tracks that ended stop reporting playing
void FillEntries(engine::core::ModuleLinkTable& links);

// ---- Tracks ----
void LoadMusic(const char* file, int32_t music);
void LoadCDMusic(int32_t track, int32_t music);
void DeleteMusic(int32_t music);

// ---- Playing ----
void PlayMusic(int32_t music);  // once
void LoopMusic(int32_t music);
void StopMusic(int32_t music);  // and back to the start
void PauseMusic(int32_t music);
void ResumeMusic(int32_t music);

// ---- Settings ----
// Percent; a file track's level is (percent - 100) x 25 hundredths of a
// decibel above 0 percent, -10,000 (silence) at 0 or below.
void SetMusicVolume(int32_t music, int32_t percent);
void SetMusicSpeed(int32_t music, int32_t percent);

// ---- Queries ----
int32_t MusicExists(int32_t music);
int32_t MusicPlaying(int32_t music);
int32_t MusicLooping(int32_t music);
int32_t MusicPaused(int32_t music);
int32_t MusicVolume(int32_t music);
int32_t MusicSpeed(int32_t music);
int32_t CDTrackCount();

// ---- Inspection (tests and tools) ----
struct MusicInspection {
  int32_t volumeLevel = 0;      // hundredths of a decibel
  uint32_t wraps = 0;           // times the stream went round to its start
  uint64_t framesStreamed = 0;  // frames handed to the device since the last start
  uint64_t framesAhead = 0;     // frames the queue holds when full
  bool sounding = false;        // the device is playing the track now
};
bool InspectMusic(int32_t music, MusicInspection* out);

}  // namespace engine::music

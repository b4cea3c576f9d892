#include "engine/music/music.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/id_list.h"
#include "platform/audio/device.h"
#include "platform/audio/pcm.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace engine::music {
namespace {

constexpr int32_t kMaxNumber = 22000000;
constexpr int kQueueBuffers = 4;
constexpr int kChunksPerSecond = 10;  // each queued buffer holds a tenth of a second
constexpr auto kStreamPeriod = std::chrono::milliseconds(10);

enum Kind : int32_t { kFile = 0, kCd = 1 };

struct MusicRecord {
  int32_t kind = kFile;
  int32_t track = 0;
  bool paused = false, playing = false, looping = false;
  int32_t volume = 100, speed = 100;
  int32_t volumeLevel = 0;

  // File tracks: the decoder and the device's streaming source.
  std::unique_ptr<platform::audio::StreamDecoder> decoder;
  ALuint source = 0;
  ALuint buffers[kQueueBuffers] = {};
  std::vector<ALuint> idle;       // buffers not in the queue
  std::vector<int16_t> scratch;
  size_t chunkFrames = 0;
  bool streaming = false;         // the thread keeps the queue filled
  bool ended = false;             // the decoder reached the end of a track that does not loop
  uint32_t wraps = 0;
  uint64_t framesStreamed = 0;

  MusicRecord() = default;
  MusicRecord(const MusicRecord&) = delete;
  MusicRecord& operator=(const MusicRecord&) = delete;
  ~MusicRecord() {
    if (source) {
      alSourceStop(source);
      alSourcei(source, AL_BUFFER, 0);
      alDeleteSources(1, &source);
    }
    if (buffers[0]) alDeleteBuffers(kQueueBuffers, buffers);
  }
};

struct MusicModule {
  // Guards the track list and every track: commands and the streaming thread take it.
  std::mutex mutex;
  std::condition_variable wake;
  std::thread streamer;
  bool quit = false;
  bool device = false;
  engine::core::ErrorHandlerState* errors = nullptr;
  engine::core::CoreData* core = nullptr;
  engine::core::IdList<MusicRecord> tracks;
  MusicRecord* current = nullptr;

  // A process that ends without the module's Destructor still stops the
  // streaming thread before the thread object goes.
  ~MusicModule() {
    if (!streamer.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    wake.notify_all();
    streamer.join();
  }
};

MusicModule& M() {
  static MusicModule module;
  return module;
}

void Raise(int32_t code) {
  if (M().errors) M().errors->code = code;
}

bool InRange(int32_t n) { return n >= 1 && n <= kMaxNumber; }

// The one lookup (mutex held): checks the number and records the current track.
MusicRecord* Find(int32_t n) {
  MusicModule& m = M();
  if (!InRange(n)) {
    Raise(3501);
    return nullptr;
  }
  m.current = m.tracks.Find(n);
  if (!m.current) Raise(3504);
  return m.current;
}

float LevelToGain(int32_t level) {
  if (level <= -10000) return 0.0f;
  // The device's top is 0 dB: louder levels are stored but play at full volume.
  if (level >= 0) return 1.0f;
  return std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

// Decodes the next piece into a buffer and queues it. A looping track goes
// round to its start; a track that does not loop is marked ended.
bool QueueNext(MusicRecord& r, ALuint buffer) {
  const int channels = r.decoder->Channels();
  r.scratch.resize(r.chunkFrames * static_cast<size_t>(channels));
  size_t got = 0;
  bool wrappedEmpty = false;
  while (got < r.chunkFrames && !r.ended) {
    size_t n = r.decoder->Read(r.scratch.data() + got * static_cast<size_t>(channels), r.chunkFrames - got);
    if (n > 0) {
      got += n;
      wrappedEmpty = false;
      continue;
    }
    // A file that gives nothing straight after a rewind would spin forever.
    if (r.looping && !wrappedEmpty && r.decoder->Rewind()) {
      ++r.wraps;
      wrappedEmpty = true;
    } else {
      r.ended = true;
    }
  }
  if (got == 0) return false;
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, r.scratch.data(),
               static_cast<ALsizei>(got * static_cast<size_t>(channels) * sizeof(int16_t)), r.decoder->SampleRate());
  alSourceQueueBuffers(r.source, 1, &buffer);
  r.framesStreamed += got;
  return true;
}

void FillIdle(MusicRecord& r) {
  while (!r.idle.empty() && !r.ended) {
    ALuint buffer = r.idle.back();
    if (!QueueNext(r, buffer)) break;
    r.idle.pop_back();
  }
}

void Unqueue(MusicRecord& r) {
  alSourceStop(r.source);
  alSourcei(r.source, AL_BUFFER, 0);
  r.idle.assign(r.buffers, r.buffers + kQueueBuffers);
}

// Starts a file track from its beginning.
void StartStream(MusicRecord& r) {
  Unqueue(r);
  r.decoder->Rewind();
  r.ended = false;
  r.wraps = 0;
  r.framesStreamed = 0;
  FillIdle(r);
  alSourcePlay(r.source);
  r.streaming = true;
}

void StopStream(MusicRecord& r) {
  r.streaming = false;
  Unqueue(r);
  r.decoder->Rewind();
  r.ended = false;
}

// One pass of the streaming thread over a track (mutex held).
void Service(MusicRecord& r) {
  if (r.kind != kFile || !r.streaming || r.paused) return;
  ALint processed = 0;
  alGetSourcei(r.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(r.source, 1, &buffer);
    r.idle.push_back(buffer);
  }
  FillIdle(r);
  // A queue that ran dry (the thread was late) starts again.
  ALint state = AL_STOPPED, queued = 0;
  alGetSourcei(r.source, AL_SOURCE_STATE, &state);
  alGetSourcei(r.source, AL_BUFFERS_QUEUED, &queued);
  if (state != AL_PLAYING && queued > 0) alSourcePlay(r.source);
}

void StreamLoop() {
  MusicModule& m = M();
  std::unique_lock<std::mutex> lock(m.mutex);
  while (!m.quit) {
    m.tracks.ForEach([](int32_t, MusicRecord* r) { Service(*r); });
    m.wake.wait_for(lock, kStreamPeriod);
  }
}

void Play(int32_t music, bool loop) {
  MusicModule& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  r->playing = true;
  r->looping = loop;
  r->paused = false;
  if (r->kind != kFile) return;
  // A track still under way goes on from where it is; a stopped or ended one starts over.
  if (r->streaming && !r->ended) {
    alSourcePlay(r->source);
  } else {
    StartStream(*r);
  }
}

}  // namespace

// ---- Module entries ----

int32_t Constructor() {
  MusicModule& m = M();
  if (m.streamer.joinable()) return 1;
  m.device = platform::audio::AcquireDevice();
  m.quit = false;
  m.streamer = std::thread(StreamLoop);
  return 1;
}

void Destructor() {
  MusicModule& m = M();
  if (!m.streamer.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.quit = true;
  }
  m.wake.notify_all();
  m.streamer.join();
  m.tracks.Clear();
  m.current = nullptr;
  if (m.device) platform::audio::ReleaseDevice();
  m.device = false;
}

void SetErrorHandler(engine::core::ErrorHandlerState* state) { M().errors = state; }
void PassCoreData(engine::core::CoreData* core) { M().core = core; }
void RefreshD3D(int32_t) {}

void Update() {
  MusicModule& m = M();
  // Only the commands (on this thread) add or remove tracks: no track, nothing to look at.
  if (m.tracks.Empty()) return;
  std::lock_guard<std::mutex> lock(m.mutex);
  for (int32_t n : m.tracks.SortedIds()) {
    MusicRecord* r = m.tracks.Find(n);
    if (r->paused || r->kind != kFile || !r->playing || !r->ended) continue;
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(r->source, AL_SOURCE_STATE, &state);
    alGetSourcei(r->source, AL_BUFFERS_QUEUED, &queued);
    ALint processed = 0;
    alGetSourcei(r->source, AL_BUFFERS_PROCESSED, &processed);
    if (state == AL_STOPPED && queued == processed) {
      r->playing = false;
      r->streaming = false;
    }
  }
}

void FillEntries(engine::core::ModuleLinkTable& links) {
  engine::core::MusicEntries& e = links.music;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.Update = &Update;
}

// ---- Tracks ----

void LoadMusic(const char* file, int32_t music) {
  MusicModule& m = M();
  char path[engine::core::kMaxPath] = {};
  bool nameFits = file && std::strlen(file) < sizeof(path);
  if (nameFits) std::strcpy(path, file);
  engine::core::CoreData* core = m.core;
  if (nameFits && core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (!InRange(music)) return Raise(3501);
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.tracks.Contains(music)) return Raise(3503);
  if (!nameFits || !*path || !m.device) return Raise(3502);

  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  std::optional<std::string> host = platform::fs::ResolveForRead(path);
  std::unique_ptr<platform::audio::StreamDecoder> decoder;
  std::string why = "music file not found";
  if (host) decoder = platform::audio::StreamDecoder::OpenFile(*host, &why);
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  if (!decoder) {
    // The track would stay silent: say once which file and why.
    platform::ReportDataError(file, 0, "", why + "; the music does not play");
    return Raise(3502);
  }

  auto r = std::make_unique<MusicRecord>();
  alGetError();
  alGenSources(1, &r->source);
  if (alGetError() != AL_NO_ERROR) {
    r->source = 0;
    return Raise(3502);
  }
  alGenBuffers(kQueueBuffers, r->buffers);
  if (alGetError() != AL_NO_ERROR) {
    std::fill(r->buffers, r->buffers + kQueueBuffers, 0u);
    return Raise(3502);
  }
  alSourcei(r->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(r->source, AL_ROLLOFF_FACTOR, 0.0f);
  alSource3f(r->source, AL_POSITION, 0, 0, 0);
  r->idle.assign(r->buffers, r->buffers + kQueueBuffers);
  r->chunkFrames = static_cast<size_t>(std::max(1, decoder->SampleRate() / kChunksPerSecond));
  r->decoder = std::move(decoder);
  m.tracks.Add(music, std::move(r));
}

void LoadCDMusic(int32_t track, int32_t music) {
  MusicModule& m = M();
  if (!InRange(music)) return Raise(3501);
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.tracks.Contains(music)) return Raise(3503);
  if (!InRange(track)) return Raise(3508);
  auto r = std::make_unique<MusicRecord>();
  r->kind = kCd;
  r->track = track;
  m.tracks.Add(music, std::move(r));
}

void DeleteMusic(int32_t music) {
  MusicModule& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!Find(music)) return;
  m.tracks.Remove(music);
  m.current = nullptr;
}

// ---- Playing ----

void PlayMusic(int32_t music) { Play(music, false); }
void LoopMusic(int32_t music) { Play(music, true); }

void StopMusic(int32_t music) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  r->playing = r->looping = false;
  if (r->kind == kFile) StopStream(*r);
}

void PauseMusic(int32_t music) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  r->paused = true;
  r->playing = false;
  if (r->kind == kFile) alSourcePause(r->source);
}

void ResumeMusic(int32_t music) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  r->paused = false;
  r->playing = true;
  if (r->kind == kFile && r->streaming) alSourcePlay(r->source);
}

// ---- Settings ----

void SetMusicVolume(int32_t music, int32_t percent) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  r->volume = percent;
  if (r->kind != kFile) return;  // no CD mixer here
  int64_t level = percent > 0 ? (static_cast<int64_t>(percent) - 100) * 25 : -10000;
  r->volumeLevel = static_cast<int32_t>(std::clamp<int64_t>(level, INT32_MIN, INT32_MAX));
  alSourcef(r->source, AL_GAIN, LevelToGain(r->volumeLevel));
}

void SetMusicSpeed(int32_t music, int32_t percent) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = Find(music);
  if (!r) return;
  if (percent < 0) return Raise(3506);
  if (r->kind != kFile) return;
  r->speed = percent;
  // The device cannot stand still through its rate; 0 plays as slowly as it can.
  alSourcef(r->source, AL_PITCH, std::max(0.01f, static_cast<float>(percent) / 100.0f));
}

// ---- Queries ----

int32_t MusicExists(int32_t music) {
  if (!InRange(music)) {
    Raise(3501);
    return 0;
  }
  std::lock_guard<std::mutex> lock(M().mutex);
  return M().tracks.Contains(music) ? 1 : 0;
}

#define MUSIC_QUERY(name, expr)                 \
  int32_t name(int32_t music) {                 \
    std::lock_guard<std::mutex> lock(M().mutex); \
    MusicRecord* r = Find(music);               \
    return r ? static_cast<int32_t>(expr) : 0;  \
  }
MUSIC_QUERY(MusicPlaying, r->playing)
MUSIC_QUERY(MusicLooping, r->looping)
MUSIC_QUERY(MusicPaused, r->paused)
MUSIC_QUERY(MusicVolume, r->volume)
MUSIC_QUERY(MusicSpeed, r->speed)
#undef MUSIC_QUERY

int32_t CDTrackCount() { return 0; }

bool InspectMusic(int32_t music, MusicInspection* out) {
  std::lock_guard<std::mutex> lock(M().mutex);
  MusicRecord* r = InRange(music) ? M().tracks.Find(music) : nullptr;
  if (!r || !out) return false;
  out->volumeLevel = r->volumeLevel;
  out->wraps = r->wraps;
  out->framesStreamed = r->framesStreamed;
  out->framesAhead = r->chunkFrames * kQueueBuffers;
  ALint state = AL_STOPPED;
  if (r->source) alGetSourcei(r->source, AL_SOURCE_STATE, &state);
  out->sounding = state == AL_PLAYING;
  return true;
}

}  // namespace engine::music

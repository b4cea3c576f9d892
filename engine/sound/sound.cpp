#include "engine/sound/sound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/first_use.h"
#include "engine/core/id_list.h"
#include "platform/audio/device.h"
#include "platform/audio/pcm.h"
#include "platform/fs.h"

namespace engine::sound {
namespace {

using platform::audio::PcmFormat;
using platform::audio::PcmSound;

constexpr int32_t kMaxNumber = 22000000;
constexpr int32_t kSilentLevel = -10000;         // hundredths of a decibel: nothing heard
constexpr int32_t kQuietestLevel = -9600;        // the volume scale's bottom: not worth a source
constexpr float kMinSendDistance = 0.09f;        // committed-position threshold (engine units / 100)
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 1.0e9f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kRecordRate = 22050;

// Samples in one OpenAL buffer, shared by a sound and its clones.
struct SampleBuffer {
  ALuint id = 0;
  PcmFormat format;
  std::vector<uint8_t> pcm;  // the samples that filled the buffer (memory blocks read them)

  SampleBuffer() = default;
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  ~SampleBuffer() {
    if (id) alDeleteBuffers(1, &id);
  }
  int64_t Frames() const { return format.BlockAlign() ? static_cast<int64_t>(pcm.size() / format.BlockAlign()) : 0; }
};

struct SoundRecord {
  std::shared_ptr<SampleBuffer> buffer;
  bool is3D = false;
  bool playing = false, looping = false, paused = false;
  int32_t volume = 100;       // percent as stored
  int32_t volumeLevel = 0;    // hundredths of a decibel
  int32_t pan = 0;
  int32_t speed = 0;          // samples per second
  bool recorded = false;
  int32_t loopStart = -1, loopEnd = -1;  // byte positions
  float position[3] = {};     // set, engine units / 100
  float committed[3] = {};    // last handed on for the device
  float minDistance = kDefaultMinDistance, maxDistance = kDefaultMaxDistance;
  bool settingsDirty = false;  // committed 3D settings not yet on the device
  bool positionDirty = false;  // only the committed position not yet on it
  uint32_t positionSends = 0;

  // The last loudness worked out and what it was worked out from.
  struct LoudnessInputs {
    int32_t level;
    float at[3];
    float listener[3];
    float minDistance, maxDistance;
  };
  mutable LoudnessInputs loudnessFrom{};
  mutable float loudness = 0.0f;
  mutable bool loudnessKnown = false;

  // The voice: a source while audible, else a cursor that runs on in time.
  int source = -1;            // index into the pool
  bool finished = false;      // a non-looping play ran past its end
  int64_t cursorFrames = 0;   // play cursor when it was last taken
  int64_t cursorClock = 0;    // device clock (ns) at that moment

  // The frame's update walks only the sounds that may have work: playing,
  // holding a source or with settings not yet handed on.
  int32_t number = 0;
  uint64_t order = 0;         // place in the order the sounds were added
  bool awake = false;         // in the module's list of such sounds
};

struct Listener {
  float position[3] = {};
  float angles[3] = {};
  float front[3] = {0, 0, 1};
  float top[3] = {0, 1, 0};
  bool dirty = false;
  bool turned = false;  // front and top were worked out from the angles
};

struct PooledSource {
  ALuint id = 0;
  int32_t owner = 0;  // sound number, 0 = free
};

struct Recording {
  ALCdevice* device = nullptr;
  int32_t sound = 0;
  size_t limitFrames = 0;
  std::vector<int16_t> samples;
};

struct SoundModule {
  bool ready = false;
  engine::core::ErrorHandlerState* errors = nullptr;
  engine::core::CoreData* core = nullptr;
  engine::core::IdList<SoundRecord> sounds;
  SoundRecord* current = nullptr;
  Listener pending, committed;
  int updateCounter = 0;
  std::vector<PooledSource> pool;
  int sourceBudget = 0;
  bool poolExhausted = false;
  Recording recording;
  // The candidates for a voice, kept so that a frame's update allocates nothing.
  struct Candidate {
    int32_t n;
    SoundRecord* r;
    float loudness;
  };
  std::vector<Candidate> candidates;
  // The sounds the update walks (see SoundRecord::awake), and the count of
  // sounds added so far, which orders them as they were added.
  std::vector<SoundRecord*> awake;
  uint64_t added = 0;
};

// Read at every frame's update and by every command.
inline SoundModule& M() { return engine::core::FirstUse<SoundModule>::Get(); }

void Raise(int32_t code) {
  if (M().errors) M().errors->code = code;
}

void Trace(int32_t code) {
  if (M().core) M().core->TraceCode = code;
}

bool InRange(int32_t n) { return n >= 1 && n <= kMaxNumber; }

// Puts the sound on the update's list, if it is not there yet.
void Wake(SoundRecord& r) {
  if (r.awake) return;
  r.awake = true;
  M().awake.push_back(&r);
}

bool HasWork(const SoundRecord& r) { return r.playing || r.source >= 0 || r.settingsDirty || r.positionDirty; }

// Stores a new record under a number that is free.
void AddSound(int32_t n, std::unique_ptr<SoundRecord> record) {
  SoundModule& m = M();
  record->number = n;
  record->order = ++m.added;
  record->awake = false;
  SoundRecord& r = *m.sounds.Add(n, std::move(record));
  if (HasWork(r)) Wake(r);
}

// The one lookup: checks the number and records the current sound.
SoundRecord* Find(int32_t n, bool raise = true) {
  SoundModule& m = M();
  if (!InRange(n)) {
    if (raise) Raise(3001);
    return nullptr;
  }
  m.current = m.sounds.Find(n);
  if (!m.current && raise) Raise(3004);
  return m.current;
}

float LevelToGain(int32_t level) {
  if (level <= kSilentLevel) return 0.0f;
  if (level >= 0) return 1.0f;
  return std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

int64_t Now() { return platform::audio::DeviceClockNanoseconds(); }

// ---- Voices ----

ALuint SourceOf(const SoundRecord& r) { return r.source >= 0 ? M().pool[static_cast<size_t>(r.source)].id : 0; }

// The gain the listener would hear, for ranking the voices.
float WorkOutLoudness(const SoundRecord& r) {
  float gain = LevelToGain(r.volumeLevel);
  if (r.volumeLevel <= kQuietestLevel) return 0.0f;
  if (!r.is3D) return gain;
  const float* l = M().committed.position;
  float dx = r.committed[0] - l[0], dy = r.committed[1] - l[1], dz = r.committed[2] - l[2];
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  d = std::clamp(d, r.minDistance, std::max(r.minDistance, r.maxDistance));
  return d > 0.0f ? gain * r.minDistance / d : gain;
}

// The same, kept while the level, the positions and the distances stay as
// they were (the voices are ranked at every frame; mostly nothing moved).
float Loudness(const SoundRecord& r) {
  SoundRecord::LoudnessInputs inputs;
  std::memset(&inputs, 0, sizeof inputs);
  inputs.level = r.volumeLevel;
  std::memcpy(inputs.at, r.committed, sizeof inputs.at);
  std::memcpy(inputs.listener, M().committed.position, sizeof inputs.listener);
  inputs.minDistance = r.minDistance;
  inputs.maxDistance = r.maxDistance;
  if (!r.loudnessKnown || std::memcmp(&inputs, &r.loudnessFrom, sizeof inputs) != 0) {
    r.loudness = WorkOutLoudness(r);
    r.loudnessFrom = inputs;
    r.loudnessKnown = true;
  }
  return r.loudness;
}

bool WantsVoice(const SoundRecord& r) { return r.playing && !r.paused && !r.finished && r.buffer; }

// Where the cursor of a sound without a source is now. Moves a finished
// non-looping sound's `finished` mark.
int64_t VirtualCursor(SoundRecord& r, int64_t now) {
  int64_t frames = r.buffer ? r.buffer->Frames() : 0;
  if (frames <= 0) return 0;
  int64_t elapsed = std::max<int64_t>(0, now - r.cursorClock);
  int64_t cursor = r.cursorFrames + static_cast<int64_t>(static_cast<double>(elapsed) * r.speed / 1e9);
  if (cursor >= frames) {
    if (!r.looping) {
      r.finished = true;
      return frames;
    }
    cursor %= frames;
  }
  return cursor;
}

void TakeCursor(SoundRecord& r, int64_t frames, int64_t now) {
  r.cursorFrames = frames;
  r.cursorClock = now;
}

// Hands the sound's settings to its source (not the play state).
void ApplySettings(SoundRecord& r) {
  ALuint s = SourceOf(r);
  if (!s) return;
  alSourcef(s, AL_GAIN, LevelToGain(r.volumeLevel));
  float rate = r.buffer ? static_cast<float>(r.buffer->format.sampleRate) : 1.0f;
  alSourcef(s, AL_PITCH, std::max(0.001f, static_cast<float>(r.speed) / rate));
  alSourcei(s, AL_LOOPING, r.looping ? AL_TRUE : AL_FALSE);
  if (r.is3D) {
    // Left-handed engine space to OpenAL's right-handed space: z turns over.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(s, AL_POSITION, r.committed[0], r.committed[1], -r.committed[2]);
    alSourcef(s, AL_REFERENCE_DISTANCE, r.minDistance);
    alSourcef(s, AL_MAX_DISTANCE, r.maxDistance);
    alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
  } else {
    // Pan places the sound on a half circle in front of the listener.
    float angle = static_cast<float>(r.pan) / 10000.0f * 1.5707964f;
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
  }
}

void ReleaseSource(SoundRecord& r, bool keepCursor) {
  if (r.source < 0) return;
  PooledSource& p = M().pool[static_cast<size_t>(r.source)];
  if (keepCursor) {
    ALint offset = 0;
    alGetSourcei(p.id, AL_SAMPLE_OFFSET, &offset);
    TakeCursor(r, offset, Now());
  }
  alSourceStop(p.id);
  alSourcei(p.id, AL_BUFFER, 0);
  p.owner = 0;
  r.source = -1;
}

// Lets go of the sound's source and frees its record.
void DropSound(int32_t n, SoundRecord& r) {
  SoundModule& m = M();
  ReleaseSource(r, false);
  if (r.awake) m.awake.erase(std::find(m.awake.begin(), m.awake.end(), &r));
  m.sounds.Remove(n);
  m.current = nullptr;
}

int FreeSourceIndex() {
  SoundModule& m = M();
  for (size_t i = 0; i < m.pool.size(); ++i) {
    if (m.pool[i].owner == 0) return static_cast<int>(i);
  }
  if (m.poolExhausted || static_cast<int>(m.pool.size()) >= m.sourceBudget) return -1;
  alGetError();
  ALuint id = 0;
  alGenSources(1, &id);
  if (alGetError() != AL_NO_ERROR || id == 0) {
    m.poolExhausted = true;
    return -1;
  }
  m.pool.push_back(PooledSource{id, 0});
  return static_cast<int>(m.pool.size() - 1);
}

// Gives the sound a source and starts it at its cursor.
void Voice(int32_t n, SoundRecord& r, int index, int64_t now) {
  PooledSource& p = M().pool[static_cast<size_t>(index)];
  int64_t cursor = VirtualCursor(r, now);
  if (r.finished) return;
  p.owner = n;
  r.source = index;
  Wake(r);
  alSourcei(p.id, AL_BUFFER, static_cast<ALint>(r.buffer->id));
  ApplySettings(r);
  alSourcei(p.id, AL_SAMPLE_OFFSET, static_cast<ALint>(cursor));
  alSourcePlay(p.id);
}

// Voices, first half: whether the sound is a candidate for a source (its
// loudness noted), else lets go of the source it holds.
void CollectCandidate(int32_t n, SoundRecord& r) {
  if (!WantsVoice(r)) {
    if (r.source >= 0) ReleaseSource(r, false);
    return;
  }
  float loud = Loudness(r);
  if (loud <= 0.0f) {
    if (r.source >= 0) ReleaseSource(r, true);
    return;
  }
  M().candidates.push_back({n, &r, loud});
}

// Voices, second half: the loudest candidates hold the sources.
void ChooseVoices() {
  SoundModule& m = M();
  using Candidate = SoundModule::Candidate;
  std::vector<Candidate>& candidates = m.candidates;
  // Loudest first; among equals the sound that already holds a source stays,
  // then the one added first.
  // The few candidates are sorted in place: no buffer is taken for them.
  auto before = [](const Candidate& a, const Candidate& b) {
    if (a.loudness != b.loudness) return a.loudness > b.loudness;
    if ((a.r->source >= 0) != (b.r->source >= 0)) return a.r->source >= 0;
    return a.r->order < b.r->order;
  };
  for (size_t i = 1; i < candidates.size(); ++i) {
    Candidate c = candidates[i];
    size_t j = i;
    for (; j > 0 && before(c, candidates[j - 1]); --j) candidates[j] = candidates[j - 1];
    candidates[j] = c;
  }
  size_t capacity = static_cast<size_t>(std::max(0, m.sourceBudget));
  for (size_t i = capacity; i < candidates.size(); ++i) {
    if (candidates[i].r->source >= 0) ReleaseSource(*candidates[i].r, true);
  }
  // The device clock is read (under the device's lock) only when a sound gets a voice.
  std::optional<int64_t> now;
  for (size_t i = 0; i < candidates.size() && i < capacity; ++i) {
    Candidate& c = candidates[i];
    if (c.r->source >= 0) continue;
    int index = FreeSourceIndex();
    if (index < 0) break;
    if (!now) now = Now();
    Voice(c.n, *c.r, index, *now);
  }
}

// Starts (or restarts) a sound's voice from a cursor: a free source when there
// is one, else the quietest voiced sound gives way to a louder one.
void StartVoice(int32_t n, SoundRecord& r, int64_t cursorFrames) {
  SoundModule& m = M();
  ReleaseSource(r, false);
  r.finished = false;
  int64_t now = Now();
  TakeCursor(r, cursorFrames, now);
  float loud = Loudness(r);
  if (loud <= 0.0f) return;
  int index = FreeSourceIndex();
  if (index < 0) {
    SoundRecord* quietest = nullptr;
    float quietestLoud = loud;
    for (PooledSource& p : m.pool) {
      SoundRecord* other = m.sounds.Find(p.owner);
      if (!other) continue;
      float l = Loudness(*other);
      if (l < quietestLoud) {
        quietestLoud = l;
        quietest = other;
      }
    }
    if (!quietest) return;
    index = quietest->source;
    ReleaseSource(*quietest, true);
  }
  Voice(n, r, index, now);
}

void StopVoice(SoundRecord& r) {
  ReleaseSource(r, false);
  TakeCursor(r, 0, Now());
  r.finished = false;
}

// ---- Loading ----

bool EndsWithOgg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ogg";
}

std::shared_ptr<SampleBuffer> MakeBuffer(PcmSound&& pcm) {
  auto buffer = std::make_shared<SampleBuffer>();
  buffer->format = pcm.format;
  buffer->pcm = std::move(pcm.data);
  ALenum format = 0;
  if (buffer->format.channels == 1) format = buffer->format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  else format = buffer->format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  alGetError();
  alGenBuffers(1, &buffer->id);
  if (alGetError() != AL_NO_ERROR) {
    buffer->id = 0;
    return nullptr;
  }
  alBufferData(buffer->id, format, buffer->pcm.data(), static_cast<ALsizei>(buffer->pcm.size()),
               static_cast<ALsizei>(buffer->format.sampleRate));
  if (alGetError() != AL_NO_ERROR) return nullptr;
  return buffer;
}

// Stores a new sound made from decoded samples; false (nothing stored) on failure.
bool StoreSound(int32_t n, PcmSound&& pcm, bool is3D) {
  if (is3D && pcm.format.channels != 1) return false;
  Trace(15007);
  uint32_t rate = pcm.format.sampleRate;
  std::shared_ptr<SampleBuffer> buffer = MakeBuffer(std::move(pcm));
  if (!buffer) return false;
  Trace(15008);
  auto record = std::make_unique<SoundRecord>();
  record->buffer = std::move(buffer);
  record->is3D = is3D;
  record->speed = static_cast<int32_t>(rate);
  AddSound(n, std::move(record));
  return true;
}

void Load(const char* file, int32_t n, bool is3D, bool silent) {
  SoundModule& m = M();
  if (!m.ready) return;
  Trace(15001);
  auto fail = [&](int32_t code) {
    if (!silent) Raise(code);
  };
  if (!InRange(n)) return fail(3001);
  if (m.sounds.Contains(n)) return fail(3003);
  if (!file || !*file) return fail(3002);
  char path[engine::core::kMaxPath];
  if (std::strlen(file) >= sizeof(path)) return fail(3002);
  std::strcpy(path, file);
  engine::core::CoreData* core = m.core;
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  Trace(15002);
  // The device has no Ogg decoder for sounds: such names fail as they always have.
  if (EndsWithOgg(path)) return fail(3002);
  Trace(15005);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  std::vector<uint8_t> bytes;
  bool read = platform::fs::ReadWholeFile(path, bytes);
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  if (!read) return fail(3002);
  Trace(15006);
  std::optional<PcmSound> pcm = platform::audio::DecodeSound(bytes.data(), bytes.size());
  if (!pcm || !StoreSound(n, std::move(*pcm), is3D)) return fail(3002);
  Trace(15031);
}

void CommitListener() {
  SoundModule& m = M();
  if (!m.pending.dirty) return;
  m.pending.dirty = false;
  // A listener set again where it stood already (the camera did not move)
  // leaves the device as it is.
  const bool same = std::memcmp(m.pending.position, m.committed.position, sizeof m.pending.position) == 0 &&
                    std::memcmp(m.pending.front, m.committed.front, sizeof m.pending.front) == 0 &&
                    std::memcmp(m.pending.top, m.committed.top, sizeof m.pending.top) == 0;
  m.committed = m.pending;
  if (same) return;
  const Listener& l = m.committed;
  alListener3f(AL_POSITION, l.position[0], l.position[1], -l.position[2]);
  ALfloat orientation[6] = {l.front[0], l.front[1], -l.front[2], l.top[0], l.top[1], -l.top[2]};
  alListenerfv(AL_ORIENTATION, orientation);
}

// A sound's deferred settings to its source: all of them when more than the
// position changed (the other settings reach the source as they are set).
void CommitSettings(SoundRecord& r) {
  if (r.settingsDirty) {
    r.settingsDirty = false;
    r.positionDirty = false;
    ApplySettings(r);
  } else if (r.positionDirty) {
    r.positionDirty = false;
    ALuint s = SourceOf(r);
    if (s && r.is3D) alSource3f(s, AL_POSITION, r.committed[0], r.committed[1], -r.committed[2]);
  }
}

void PullRecording(bool all) {
  Recording& rec = M().recording;
  if (!rec.device) return;
  ALCint available = 0;
  alcGetIntegerv(rec.device, ALC_CAPTURE_SAMPLES, 1, &available);
  if (available <= 0) return;
  size_t room = rec.limitFrames > rec.samples.size() ? rec.limitFrames - rec.samples.size() : 0;
  size_t take = std::min(static_cast<size_t>(available), room);
  if (take == 0 && !all) return;
  size_t old = rec.samples.size();
  rec.samples.resize(old + take);
  if (take) alcCaptureSamples(rec.device, rec.samples.data() + old, static_cast<ALCsizei>(take));
}

uint32_t Le16(uint32_t word, int half) { return half ? (word >> 16) & 0xFFFF : word & 0xFFFF; }

}  // namespace

// ---- Module entries ----

int32_t Constructor() {
  SoundModule& m = M();
  if (m.ready) return 1;
  if (!platform::audio::AcquireDevice()) return 0;
  m.ready = true;
  m.sourceBudget = platform::audio::SoundSourceBudget();
  m.poolExhausted = false;
  m.updateCounter = 0;
  m.pending = Listener{};
  m.committed = Listener{};
  alListenerf(AL_GAIN, 1.0f);
  alListener3f(AL_POSITION, 0, 0, 0);
  alListener3f(AL_VELOCITY, 0, 0, 0);
  ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  alDopplerFactor(0.0f);
  return 1;
}

void Destructor() {
  SoundModule& m = M();
  if (!m.ready) return;
  StopRecordingSound();
  m.sounds.ForEach([](int32_t, SoundRecord* r) { ReleaseSource(*r, false); });
  m.sounds.Clear();
  m.awake.clear();
  m.current = nullptr;
  for (PooledSource& p : m.pool) alDeleteSources(1, &p.id);
  m.pool.clear();
  m.ready = false;
  platform::audio::ReleaseDevice();
}

void SetErrorHandler(engine::core::ErrorHandlerState* state) { M().errors = state; }
void PassCoreData(engine::core::CoreData* core) { M().core = core; }
void RefreshD3D(int32_t) {}

// A playing sound's cursor and play state after the time gone by: a loop
// kept inside its loop points, a finished play stopped.
template <class Clock>
void MoveOn(SoundRecord& r, Clock& now) {
  ALuint s = SourceOf(r);
  if (r.looping) {
    if (r.loopStart < 0 && r.loopEnd < 0) return;
    int64_t block = r.buffer->format.BlockAlign();
    if (s) {
      ALint cursor = 0;
      alGetSourcei(s, AL_BYTE_OFFSET, &cursor);
      if ((r.loopStart >= 0 && cursor < r.loopStart) || (r.loopEnd >= 0 && cursor > r.loopEnd)) {
        alSourcei(s, AL_BYTE_OFFSET, std::max(0, r.loopStart));
      }
    } else {
      int64_t cursor = VirtualCursor(r, now()) * block;
      if ((r.loopStart >= 0 && cursor < r.loopStart) || (r.loopEnd >= 0 && cursor > r.loopEnd)) {
        TakeCursor(r, std::max(0, r.loopStart) / block, now());
      }
    }
  } else if (s) {
    ALint state = AL_STOPPED;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
      r.playing = false;
      ReleaseSource(r, false);
    }
  } else {
    VirtualCursor(r, now());
    if (r.finished) r.playing = false;
  }
}

void Update(int32_t) {
  SoundModule& m = M();
  if (!m.ready) return;
  // Read once, and only when a sound without a source needs its cursor.
  std::optional<int64_t> clock;
  auto now = [&clock] {
    if (!clock) clock = Now();
    return *clock;
  };
  // Deferred settings go to the device at every second update.
  const bool commit = ++m.updateCounter >= 2;
  if (commit) {
    m.updateCounter = 0;
    CommitListener();
  }
  // One walk over the awake sounds: each sound's play state moves on, its
  // deferred settings are handed on and its claim to a voice is taken, in
  // that order (what one sound does touches no other's source). A sound left
  // with no work leaves the list. Nothing here adds or removes a sound.
  m.candidates.clear();
  size_t kept = 0;
  for (SoundRecord* r : m.awake) {
    // A sound that neither plays nor holds a source has nothing to move on
    // or hand on (a source it gets later takes all its settings then).
    if (!r->playing && r->source < 0) {
      if (commit) r->settingsDirty = r->positionDirty = false;
      if (r->settingsDirty || r->positionDirty) m.awake[kept++] = r;
      else r->awake = false;
      continue;
    }
    if (r->playing && !r->paused) MoveOn(*r, now);
    if (commit) CommitSettings(*r);
    CollectCandidate(r->number, *r);
    m.awake[kept++] = r;
  }
  m.awake.resize(kept);
  ChooseVoices();
  PullRecording(false);
}

void FillEntries(engine::core::ModuleLinkTable& links) {
  engine::core::SoundEntries& e = links.sound;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.Update = &Update;
  e.SoundExists = &SoundExists;
  e.GetSoundData = &GetSoundData;
  e.MakeSoundFromData = &MakeSoundFromData;
}

// ---- Loading and freeing ----

void LoadSound(const char* file, int32_t sound, int32_t silent, int32_t) { Load(file, sound, false, silent != 0); }
void Load3DSound(const char* file, int32_t sound, int32_t silent, int32_t) { Load(file, sound, true, silent != 0); }

void CloneSound(int32_t sound, int32_t source) {
  SoundModule& m = M();
  if (!m.ready) return;
  SoundRecord* src = Find(source);
  if (!src) return;
  if (!InRange(sound)) return Raise(3001);
  if (m.sounds.Contains(sound)) return Raise(3003);
  // The source stops; the clone shares its samples and plays on its own.
  src->playing = src->looping = src->paused = false;
  StopVoice(*src);
  auto clone = std::make_unique<SoundRecord>(*src);
  clone->source = -1;
  clone->positionSends = 0;
  AddSound(sound, std::move(clone));
  if (!m.sounds.Find(sound)) Raise(3021);
}

void DeleteSound(int32_t sound) {
  SoundModule& m = M();
  if (!m.ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  DropSound(sound, *r);
}

// ---- Playing ----

void PlaySoundFrom(int32_t sound, int32_t bytePosition) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  if (static_cast<uint32_t>(bytePosition) > static_cast<uint32_t>(kMaxNumber)) return Raise(3000);
  r->playing = true;
  r->looping = r->paused = false;
  r->loopStart = r->loopEnd = -1;
  Wake(*r);
  StartVoice(sound, *r, bytePosition / r->buffer->format.BlockAlign());
}

void PlaySound(int32_t sound) { PlaySoundFrom(sound, 0); }

void LoopSound(int32_t sound, int32_t loopStart, int32_t loopEnd, int32_t startPosition) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  r->loopStart = loopStart < 0 ? -1 : loopStart;
  r->loopEnd = loopEnd < 0 ? -1 : loopEnd;
  r->playing = r->looping = true;
  r->paused = false;
  Wake(*r);
  int64_t frames = r->buffer->Frames();
  int64_t start = startPosition > 0 ? startPosition / r->buffer->format.BlockAlign() : 0;
  StartVoice(sound, *r, frames > 0 ? start % frames : 0);
}

void StopSound(int32_t sound) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  r->playing = r->looping = r->paused = false;
  StopVoice(*r);
}

void PauseSound(int32_t sound) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  if (r->playing && !r->paused) {
    if (r->source >= 0) ReleaseSource(*r, true);
    else TakeCursor(*r, VirtualCursor(*r, Now()), Now());
  }
  r->paused = true;
}

void ResumeSound(int32_t sound) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  bool wasPaused = r->paused;
  r->paused = false;
  r->playing = true;
  Wake(*r);
  if (wasPaused) StartVoice(sound, *r, r->cursorFrames);
}

// ---- Settings ----

void SetSoundVolume(int32_t sound, int32_t percent) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  if (static_cast<uint32_t>(percent) > 100) return Raise(3005);
  r->volume = percent;
  r->volumeLevel = static_cast<int32_t>((100.0f - static_cast<float>(percent)) / 100.0f * -9600.0f);
  ApplySettings(*r);
}

void SetSoundVolumeLevel(int32_t sound, int32_t level) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  r->volume = level;
  r->volumeLevel = level;
  ApplySettings(*r);
}

void SetSoundPan(int32_t sound, int32_t pan) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  if (static_cast<uint32_t>(pan + 10000) > 20000u) return Raise(3007);
  r->pan = pan;
  ApplySettings(*r);
}

void SetSoundSpeed(int32_t sound, int32_t samplesPerSecond) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r) return;
  if (static_cast<uint32_t>(samplesPerSecond) - 100u > 100000u - 100u) return Raise(3006);
  // The virtual cursor runs at the old speed up to now.
  if (r->source < 0 && WantsVoice(*r)) TakeCursor(*r, VirtualCursor(*r, Now()), Now());
  r->speed = samplesPerSecond;
  ApplySettings(*r);
}

void PositionSound(int32_t sound, float x, float y, float z) {
  if (!M().ready) return;
  SoundRecord* r = Find(sound);
  if (!r || !r->is3D) return;
  r->position[0] = x / 100.0f;
  r->position[1] = y / 100.0f;
  r->position[2] = z / 100.0f;
  float dx = r->position[0] - r->committed[0];
  float dy = r->position[1] - r->committed[1];
  float dz = r->position[2] - r->committed[2];
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > kMinSendDistance) {
    std::copy(r->position, r->position + 3, r->committed);
    r->positionDirty = true;
    ++r->positionSends;
    Wake(*r);
  }
}

void PositionListener(float x, float y, float z) {
  SoundModule& m = M();
  if (!m.ready) return;
  m.pending.position[0] = x / 100.0f;
  m.pending.position[1] = y / 100.0f;
  m.pending.position[2] = z / 100.0f;
  m.pending.dirty = true;
}

void RotateListener(float ax, float ay, float az) {
  SoundModule& m = M();
  if (!m.ready) return;
  // The same angles again: front and top as they were worked out.
  const float angles[3] = {ax, ay, az};
  if (m.pending.turned && std::memcmp(angles, m.pending.angles, sizeof angles) == 0) {
    m.pending.dirty = true;
    return;
  }
  m.pending.angles[0] = ax;
  m.pending.angles[1] = ay;
  m.pending.angles[2] = az;
  // Row-vector rotations; the product is Z x Y x X, so a row vector meets Z
  // first. Only its rows 1 and 2 are worked out (the top and the front come
  // from them); each element sums its products in the order a whole product does.
  auto row = [](const float a[3], const float b[3][3], float out[3]) {
    out[0] = a[0] * b[0][0] + a[1] * b[1][0] + a[2] * b[2][0];
    out[1] = a[0] * b[0][1] + a[1] * b[1][1] + a[2] * b[2][1];
    out[2] = a[0] * b[0][2] + a[1] * b[1][2] + a[2] * b[2][2];
  };
  float x = ax * kDegreesToRadians, y = ay * kDegreesToRadians, z = az * kDegreesToRadians;
  const float rx[3][3] = {{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}};
  const float ry[3][3] = {{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}};
  const float rz[3][3] = {{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}};
  float zy1[3], zy2[3];
  row(rz[1], ry, zy1);
  row(rz[2], ry, zy2);
  row(zy2, rx, m.pending.front);  // (0, 0, 1) x matrix
  row(zy1, rx, m.pending.top);    // (0, 1, 0) x matrix
  m.pending.turned = true;
  m.pending.dirty = true;
}

void SetSoundRange(float distance) {
  SoundModule& m = M();
  if (!m.ready) return;
  m.sounds.ForEach([&](int32_t, SoundRecord* r) {
    if (!r->is3D) return;
    r->minDistance = distance;
    r->maxDistance = 3000.0f * distance;
    r->settingsDirty = true;
    Wake(*r);
  });
}

void SetSoundVelocity(int32_t, float, float, float) {
  if (M().ready) Raise(116);
}

// ---- Recording ----

void RecordSound(int32_t sound, int32_t milliseconds) {
  SoundModule& m = M();
  if (!m.ready) return;
  if (!InRange(sound)) return Raise(3001);
  if (m.recording.device) StopRecordingSound();
  if (SoundRecord* old = m.sounds.Find(sound)) DropSound(sound, *old);
  int64_t frames = static_cast<int64_t>(std::clamp(milliseconds, 1, 600000)) * kRecordRate / 1000;
  ALCdevice* device = alcCaptureOpenDevice(nullptr, kRecordRate, AL_FORMAT_MONO16, static_cast<ALCsizei>(frames));
  if (!device) return;
  alcCaptureStart(device);
  if (alcGetError(device) != ALC_NO_ERROR) {
    alcCaptureCloseDevice(device);
    return;
  }
  m.recording.device = device;
  m.recording.sound = sound;
  m.recording.limitFrames = static_cast<size_t>(frames);
  m.recording.samples.clear();
}

void StopRecordingSound() {
  SoundModule& m = M();
  Recording& rec = m.recording;
  if (!rec.device) return;
  PullRecording(true);
  alcCaptureStop(rec.device);
  alcCaptureCloseDevice(rec.device);
  rec.device = nullptr;
  int32_t n = rec.sound;
  rec.sound = 0;
  if (rec.samples.empty()) return;
  if (SoundRecord* old = m.sounds.Find(n)) DropSound(n, *old);
  PcmSound pcm;
  pcm.format = PcmFormat{1, 16, kRecordRate};
  pcm.data.resize(rec.samples.size() * 2);
  std::memcpy(pcm.data.data(), rec.samples.data(), pcm.data.size());
  rec.samples.clear();
  if (StoreSound(n, std::move(pcm), false)) m.sounds.Find(n)->recorded = true;
}

void SaveSound(const char* file, int32_t sound) {
  SoundModule& m = M();
  if (!m.ready) return;
  SoundRecord* r = Find(sound, false);
  if (!file || !*file || !r || !r->recorded) return Raise(3008);
  const SampleBuffer& b = *r->buffer;
  if (!platform::fs::ReplaceWriteBytes(file, platform::audio::EncodeWave(b.format, b.pcm.data(), b.pcm.size()))) {
    Raise(3008);
  }
}

// ---- Queries ----

int32_t SoundExists(int32_t sound) {
  if (!M().ready) return 0;
  if (!InRange(sound)) {
    Raise(3001);
    return 0;
  }
  return M().sounds.Contains(sound) ? 1 : 0;
}

#define SOUND_QUERY(name, type, expr)  \
  type name(int32_t sound) {           \
    if (!M().ready) return 0;          \
    SoundRecord* r = Find(sound);      \
    return r ? static_cast<type>(expr) : 0; \
  }

SOUND_QUERY(SoundPlaying, int32_t, r->playing)
SOUND_QUERY(SoundLooping, int32_t, r->looping)
SOUND_QUERY(SoundPaused, int32_t, r->paused)
SOUND_QUERY(SoundIs3D, int32_t, r->is3D)
SOUND_QUERY(SoundPan, int32_t, r->is3D ? 0 : r->pan)
SOUND_QUERY(SoundSpeed, int32_t, r->speed)
SOUND_QUERY(SoundVolume, int32_t, r->volume)
SOUND_QUERY(SoundPositionX, float, r->position[0] * 100.0f)
SOUND_QUERY(SoundPositionY, float, r->position[1] * 100.0f)
SOUND_QUERY(SoundPositionZ, float, r->position[2] * 100.0f)
#undef SOUND_QUERY

// A missing sound is reported through the error check, which keeps no code.
#define SOUND_STORED_POSITION(name, axis)                                       \
  float name(int32_t sound) {                                                   \
    if (!M().ready) return 0;                                                   \
    SoundRecord* r = InRange(sound) ? M().sounds.Find(sound) : nullptr;         \
    return r ? r->position[axis] : 0.0f;                                        \
  }
SOUND_STORED_POSITION(GetSoundPositionX, 0)
SOUND_STORED_POSITION(GetSoundPositionY, 1)
SOUND_STORED_POSITION(GetSoundPositionZ, 2)
#undef SOUND_STORED_POSITION

float ListenerPositionX() { return M().ready ? M().pending.position[0] * 100.0f : 0.0f; }
float ListenerPositionY() { return M().ready ? M().pending.position[1] * 100.0f : 0.0f; }
float ListenerPositionZ() { return M().ready ? M().pending.position[2] * 100.0f : 0.0f; }
float ListenerAngleX() { return M().ready ? M().pending.angles[0] : 0.0f; }
float ListenerAngleY() { return M().ready ? M().pending.angles[1] : 0.0f; }
float ListenerAngleZ() { return M().ready ? M().pending.angles[2] : 0.0f; }
float SoundVelocityX(int32_t) { return 0.0f; }
float SoundVelocityY(int32_t) { return 0.0f; }
float SoundVelocityZ(int32_t) { return 0.0f; }
float ListenerVelocityX() { return 0.0f; }
float ListenerVelocityY() { return 0.0f; }
float ListenerVelocityZ() { return 0.0f; }

// ---- Memory-block exchange ----

void GetSoundData(int32_t sound, int32_t* bitRate, int32_t* sampleRate, int32_t* seconds, uint8_t** data,
                  int32_t* size, int32_t mode, uint8_t* format) {
  if (!data) return;
  if (mode != 1) {
    std::free(*data);
    *data = nullptr;
    return;
  }
  *data = nullptr;
  if (!M().ready || !InRange(sound)) return;
  SoundRecord* r = M().sounds.Find(sound);
  if (!r) return;
  const SampleBuffer& b = *r->buffer;
  auto* copy = static_cast<uint8_t*>(std::malloc(std::max<size_t>(1, b.pcm.size())));
  if (!copy) return;
  std::memcpy(copy, b.pcm.data(), b.pcm.size());
  *data = copy;
  uint32_t avg = b.format.AvgBytesPerSecond();
  if (size) *size = static_cast<int32_t>(b.pcm.size());
  if (bitRate) *bitRate = static_cast<int32_t>(avg * 8);
  if (sampleRate) *sampleRate = static_cast<int32_t>(avg / (b.format.bitsPerSample / 8u));
  if (seconds) *seconds = static_cast<int32_t>(b.pcm.size() / avg);
  if (format) {
    // The PCM wave format as it sits in a file: tag, channels, rate, bytes per
    // second, block align, bits, extra size 0, and two zero bytes after it.
    const uint32_t values[] = {1, b.format.channels, b.format.sampleRate, avg, b.format.BlockAlign(),
                               b.format.bitsPerSample, 0, 0};
    const int widths[] = {2, 2, 4, 4, 2, 2, 2, 2};
    int at = 0;
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < widths[i]; ++k) format[at++] = static_cast<uint8_t>(values[i] >> (8 * k));
  }
}

void MakeSoundFromData(int32_t sound, const uint8_t* data, int32_t size, uint32_t tagChannels, uint32_t sampleRate,
                       uint32_t bytesPerSecond, uint32_t alignBits) {
  SoundModule& m = M();
  if (!m.ready) return;
  if (!InRange(sound)) return Raise(3001);
  if (SoundRecord* old = m.sounds.Find(sound)) DropSound(sound, *old);
  // The words come from a memory block or a peer: only PCM that the format
  // describes consistently is taken.
  uint32_t tag = Le16(tagChannels, 0), channels = Le16(tagChannels, 1);
  uint32_t align = Le16(alignBits, 0), bits = Le16(alignBits, 1);
  bool valid = data && size > 0 && tag == 1 && channels >= 1 &&
               channels <= static_cast<uint32_t>(platform::audio::kMaxChannels) && (bits == 8 || bits == 16) &&
               align == channels * bits / 8 && sampleRate >= platform::audio::kMinSampleRate &&
               sampleRate <= platform::audio::kMaxSampleRate && bytesPerSecond == sampleRate * align &&
               static_cast<uint32_t>(size) % align == 0;
  if (!valid) return Raise(3002);
  PcmSound pcm;
  pcm.format = PcmFormat{static_cast<uint16_t>(channels), static_cast<uint16_t>(bits), sampleRate};
  pcm.data.assign(data, data + size);
  if (!StoreSound(sound, std::move(pcm), false)) Raise(3002);
}

// ---- Inspection ----

bool InspectSound(int32_t sound, SoundInspection* out) {
  SoundRecord* r = InRange(sound) ? M().sounds.Find(sound) : nullptr;
  if (!r || !out) return false;
  out->hasSource = r->source >= 0;
  out->volumeLevel = r->volumeLevel;
  out->positionSends = r->positionSends;
  std::copy(r->committed, r->committed + 3, out->committed);
  int64_t frames = 0;
  if (r->source >= 0) {
    ALint offset = 0;
    alGetSourcei(SourceOf(*r), AL_SAMPLE_OFFSET, &offset);
    frames = offset;
  } else if (WantsVoice(*r)) {
    frames = VirtualCursor(*r, Now());
  } else {
    frames = r->cursorFrames;
  }
  out->cursorBytes = frames * r->buffer->format.BlockAlign();
  return true;
}

int32_t SourcesInUse() {
  int32_t count = 0;
  for (const PooledSource& p : M().pool) count += p.owner != 0;
  return count;
}

}  // namespace engine::sound

// CPU per frame of the sound library with 500 cloned 3D sounds that move
// every frame (more sounds than the device has sources).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "engine/core/error.h"
#include "engine/sound/sound.h"
#include "platform/audio/device.h"
#include "platform/fs.h"

namespace {

// Sound 1 is the loaded original, so the clones take the numbers 2 to 501.
constexpr int kSounds = 500;

// Writes one second of mono 16-bit sound. The phase moves 0.1 radian a sample, which at 22050 Hz
// is a tone of about 351 Hz, and the peak of 8000 stays well inside the range of a short.
void WriteTone(const char* gamePath) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(platform::fs::ResolveForWrite(gamePath).c_str(), SFM_WRITE, &info);
  std::vector<short> s(22050);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>(8000 * std::sin(i * 0.1));
  sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
}

// The order matters: the loopback setting has to be in place before the constructor runs, and the
// tone has to be on disk before it is loaded and cloned.
void SetUpSounds() {
  namespace snd = engine::sound;
  platform::audio::DeviceConfig config;
  config.loopback = true;
  platform::audio::SetDeviceConfig(config);
  snd::SetErrorHandler(engine::core::ErrorState());
  snd::Constructor();
  WriteTone("bench_tone.wav");
  snd::Load3DSound("bench_tone.wav", 1);
  for (int n = 2; n <= kSounds + 1; ++n) {
    snd::CloneSound(n, 1);
    snd::LoopSound(n);
  }
}

// Moves each clone round a circle of radius 2000 whose centre lies 10 units further along x per
// sound number. The angle grows by 0.05 radian a frame, so a full turn takes about 126 frames.
void Frame(int frame) {
  for (int n = 2; n <= kSounds + 1; ++n) {
    float a = static_cast<float>(frame + n) * 0.05f;
    engine::sound::PositionSound(n, 2000.0f * std::cos(a) + n * 10.0f, 0.0f, 2000.0f * std::sin(a));
  }
  engine::sound::Update(0);
}

void BM_MoveAndUpdate(benchmark::State& state) {
  SetUpSounds();
  int frame = 0;
  for (auto _ : state) Frame(frame++);
  // The library may call this function several times to settle the iteration count, so each call
  // has to undo its own set-up.
  engine::sound::Destructor();
}
BENCHMARK(BM_MoveAndUpdate)->Unit(benchmark::kMicrosecond);

// The same with a 60th of a second of the mix rendered each frame.
void BM_MoveUpdateAndMix(benchmark::State& state) {
  SetUpSounds();
  // 44100 / 60 is 735 stereo frames, hence 1470 floats. The render call below is given the 735.
  std::vector<float> out(2 * 44100 / 60);
  int frame = 0;
  for (auto _ : state) {
    Frame(frame++);
    platform::audio::RenderLoopback(out.data(), 44100 / 60);
  }
  engine::sound::Destructor();
}
BENCHMARK(BM_MoveUpdateAndMix)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

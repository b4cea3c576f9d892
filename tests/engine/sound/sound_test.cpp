/*
 * Drives the sound commands and reads the outcome from three places: the shared error code,
 * InspectSound's view of one sound, and the samples rendered into memory. A test writes its tones
 * with WriteTone, loads them, issues commands, and then moves time with Render and the engine with
 * snd::Update. The two are separate: rendering lets sources play on, while ended sounds, loop ends
 * and the sharing out of sources are seen to in Update. 3D settings take two updates to reach the
 * device, so spatial tests call Update in pairs. The SoundDecoder tests call the decoders directly
 * and need no engine.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/commands/sound.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/sound/sound.h"
#include "platform/audio/device.h"
#include "platform/audio/pcm.h"
#include "platform/fs.h"
#include "tests/engine/sound/audio_test_files.h"
#include "tests/support/test_helpers.h"

namespace {

namespace snd = engine::sound;
using audiotest::Tone;
using audiotest::WriteTone;

// The rate of the rendered output, so Render(kRate / 10) is a tenth of a second whatever rate the
// sound file has. Tones are 22050 Hz unless a test says otherwise, and are resampled on the way
// out.
constexpr int kRate = 44100;

int32_t ErrorCode() { return engine::core::ErrorState()->code; }

// Every test runs on a loopback device: nothing plays until the test renders.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void TearDown() override { snd::Destructor(); }

  // Builds the engine afresh. SetUp has already called it with no source limit, so a test that
  // calls it again, with a limit or a device name, replaces that engine and loses any sounds
  // loaded before the call.
  void Start(int monoSources, const std::string& deviceName = "") {
    snd::Destructor();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    // The error state is shared by the whole process, so a code left by an earlier test has to be
    // cleared here or it would show up in this one.
    engine::core::ErrorState()->code = 0;
    snd::SetErrorHandler(engine::core::ErrorState());
    snd::PassCoreData(engine::core::GetCoreData());
    platform::audio::DeviceConfig config;
    config.loopback = true;
    config.sampleRate = kRate;
    config.monoSources = monoSources;
    config.deviceName = deviceName;
    // The device configuration has to be in place before the constructor runs, as that is what
    // opens the device.
    platform::audio::SetDeviceConfig(config);
    // A failed construction is recorded rather than asserted, because one test asks for a device
    // that does not exist and expects false here.
    ready_ = snd::Constructor() == 1;
  }

  // Renders stereo frames; returns interleaved left/right.
  static std::vector<float> Render(int frames) {
    // Two floats for each frame, left at even indexes and right at odd ones. Peak and Rms rely on
    // this layout when they start at the channel number and step by 2.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(platform::audio::RenderLoopback(out.data(), frames));
    return out;
  }
  static float Peak(const std::vector<float>& s, int channel) {
    float peak = 0;
    for (size_t i = static_cast<size_t>(channel); i < s.size(); i += 2) peak = std::max(peak, std::fabs(s[i]));
    return peak;
  }
  // Root mean square of one channel. The sum covers every second sample, so it is divided by the
  // number of frames, s.size() / 2, and not by the number of floats.
  static double Rms(const std::vector<float>& s, int channel) {
    double sum = 0;
    for (size_t i = static_cast<size_t>(channel); i < s.size(); i += 2) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() / 2));
  }

  bool ready_ = false;
};

// The level is (percent - 100) * 96 hundredths of a decibel: 50 gives -4800, 25 gives -7200 and 0
// gives -9600. The cases share one sound and their order matters, since the two refused values
// must still show the -7200 set by 25.
TEST_F(SoundTest, VolumePercentBecomesHundredthsOfADecibel) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  LoadSound("tone.wav", 1);
  ASSERT_EQ(ErrorCode(), 0);
  struct Case {
    int32_t percent;
    int32_t level;
    int32_t error;
  };
  // A refused volume keeps the last level.
  const Case cases[] = {{50, -4800, 0},    {0, -9600, 0},     {25, -7200, 0},
                        {101, -7200, 3005}, {-1, -7200, 3005}, {100, 0, 0}};
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    SetSoundVolume(1, c.percent);
    EXPECT_EQ(ErrorCode(), c.error) << c.percent;
    snd::SoundInspection view;
    ASSERT_TRUE(snd::InspectSound(1, &view));
    EXPECT_EQ(view.volumeLevel, c.level) << c.percent;
  }
  // The query gives back the percentage, not the level; 100 is what the last case set.
  EXPECT_EQ(snd::SoundVolume(1), 100);
}

TEST_F(SoundTest, LoadFailuresLeaveTheNumberFree) {
  ASSERT_TRUE(WriteTone("stereo.wav", {.channels = 2}));
  ASSERT_TRUE(WriteTone("music.ogg", {.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS}));
  ASSERT_TRUE(WriteTone("mono.wav", {}));
  struct Case {
    const char* file;
    int32_t number;
    bool is3D;
    int32_t error;
  };
  // The codes tell the causes apart: 3002 for a file that cannot be used, 3001 for a number out of
  // range. Number 5 has to stay free through all the cases, because the load after the loop takes
  // it.
  const Case cases[] = {
      {"stereo.wav", 5, true, 3002},   // 3D sounds are mono only
      {"music.ogg", 5, false, 3002},   // Ogg names are refused, readable or not
      {"MUSIC.OGG", 5, false, 3002},
      {"missing.wav", 5, false, 3002},
      {"", 5, false, 3002},
      {"mono.wav", 0, false, 3001},
      {"mono.wav", 22000001, false, 3001},
  };
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    if (c.is3D) Load3DSound(c.file, c.number);
    else LoadSound(c.file, c.number);
    EXPECT_EQ(ErrorCode(), c.error) << c.file;
    // The remaining cases use numbers that are themselves refused, so only number 5 can be asked
    // about.
    if (c.number == 5) {
      EXPECT_EQ(SoundExists(5), 0) << c.file;
    }
  }
  engine::core::ErrorState()->code = 0;
  LoadSound("stereo.wav", 5);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(SoundExists(5), 1);
  EXPECT_EQ(snd::SoundIs3D(5), 0);
  // A number in use keeps its sound.
  Load3DSound("mono.wav", 5);
  EXPECT_EQ(ErrorCode(), 3003);
  EXPECT_EQ(snd::SoundIs3D(5), 0);
}

// The decoded samples as floats in -1..1, whichever width the sound holds.
std::vector<float> DecodedSamples(int32_t sound) {
  // GetSoundData is called in a pair: with 1 it hands out a pointer to the samples and the format
  // bytes, and with 0 it takes the pointer back. The samples are copied into the result between
  // the two calls.
  int32_t bitRate = 0, rate = 0, seconds = 0, size = 0;
  uint8_t* data = nullptr;
  uint8_t format[20] = {};
  snd::GetSoundData(sound, &bitRate, &rate, &seconds, &data, &size, 1, format);
  std::vector<float> out;
  if (!data) return out;
  // The bits per sample sit in bytes 14 and 15 of the format block, low byte first.
  const int bits = format[14] | format[15] << 8;
  if (bits == 8) {
    // 8-bit wave samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 becomes about
    // 0.992.
    for (int32_t i = 0; i < size; ++i) out.push_back((data[i] - 128) / 128.0f);
  } else {
    // The two bytes are joined low byte first, and the cast to int16_t brings the sign back: 0x00,
    // 0x80 makes 32768, which becomes -32768 and then -1.0. The bound i + 1 < size keeps an odd
    // last byte from being read as half a sample.
    for (int32_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8) / 32768.0f);
  }
  snd::GetSoundData(sound, nullptr, nullptr, nullptr, &data, nullptr, 0, nullptr);
  return out;
}

TEST_F(SoundTest, CompressedWaveDataIsDecoded) {
  // Each codec's own error on a half-scale tone: the largest difference from
  // the source once the adaptive codecs have found their step size (after
  // the first 64 frames), and the root mean square of all differences.
  struct Case {
    const char* name;
    int format;
    float maxError, rmsError;
  };
  // The limits follow each format's precision. For 8-bit PCM the largest error allowed is one
  // step, 1/128, and the root mean square half a step; the adaptive and GSM codecs lose far more
  // and get wider limits.
  const Case cases[] = {
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0.05f, 0.04f},
      {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 0.05f, 0.02f},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0.02f, 0.01f},
      {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 0.02f, 0.01f},
      {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 0.2f, 0.05f},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0f / 128, 1.0f / 256},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0f / 16384, 1.0f / 32768},
  };
  int32_t n = 1;
  for (const Case& c : cases) {
    Tone tone;
    tone.sampleRate = 8000;
    tone.format = c.format;
    ASSERT_TRUE(WriteTone(c.name, tone)) << c.name;
    engine::core::ErrorState()->code = 0;
    Load3DSound(c.name, n);
    EXPECT_EQ(ErrorCode(), 0) << c.name;
    EXPECT_EQ(SoundExists(n), 1) << c.name;
    EXPECT_EQ(snd::SoundSpeed(n), 8000) << c.name;
    std::vector<float> got = DecodedSamples(n);
    // 0.5 s at 8000 Hz is 4000 frames. The tone is mono, so frames and samples are the same count.
    const size_t frames = static_cast<size_t>(tone.seconds * tone.sampleRate);
    // Block codecs may pad the last block; every source frame must be there.
    ASSERT_GE(got.size(), frames) << c.name;
    float worst = 0;
    double squares = 0;
    for (size_t i = 0; i < frames; ++i) {
      // The formula WriteTone uses, so the decoded samples are held against the source tone and
      // not against another decoder's output.
      const double want = tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * double(i) / tone.sampleRate);
      const double diff = std::fabs(got[i] - want);
      if (i >= 64) worst = std::max(worst, static_cast<float>(diff));
      squares += diff * diff;
    }
    EXPECT_LE(worst, c.maxError) << c.name;
    EXPECT_LE(std::sqrt(squares / double(frames)), c.rmsError) << c.name;
    ++n;
  }
}

// The tone lasts 0.1 s. The first render covers 0.05 s of it and the second goes on to 0.25 s,
// well past the end, yet the playing flag and the source are given up only in the update that
// follows.
TEST_F(SoundTest, PlayingStaysSetUntilTheUpdateAfterTheEnd) {
  ASSERT_TRUE(WriteTone("short.wav", {.seconds = 0.1}));
  LoadSound("short.wav", 1);
  PlaySound(1);
  EXPECT_EQ(SoundPlaying(1), 1);
  Render(kRate / 20);
  snd::Update(0);
  EXPECT_EQ(SoundPlaying(1), 1);  // still sounding
  Render(kRate / 5);
  EXPECT_EQ(SoundPlaying(1), 1);  // ended, but no update has seen it
  snd::Update(0);
  EXPECT_EQ(SoundPlaying(1), 0);
  EXPECT_EQ(snd::SourcesInUse(), 0);
}

// Positions are kept divided by 100: GetSoundPositionX gives the scaled value and SoundPositionX
// the caller's units. A move to 5 is stored as 0.05 and can be read back but is not sent; the move
// to 10 makes 0.1 and is sent.
TEST_F(SoundTest, SmallMovesAreNotSent) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  Load3DSound("tone.wav", 1);
  LoadSound("tone.wav", 2);
  snd::SoundInspection view;
  PositionSound(1, 5, 0, 0);
  ASSERT_TRUE(snd::InspectSound(1, &view));
  EXPECT_EQ(view.positionSends, 0u);
  EXPECT_FLOAT_EQ(snd::GetSoundPositionX(1), 0.05f);
  PositionSound(1, 10, 0, 0);
  ASSERT_TRUE(snd::InspectSound(1, &view));
  EXPECT_EQ(view.positionSends, 1u);
  EXPECT_FLOAT_EQ(view.committed[0], 0.1f);
  EXPECT_FLOAT_EQ(snd::SoundPositionX(1), 10.0f);
  // A plain sound ignores positions and raises nothing.
  PositionSound(2, 500, 0, 0);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(snd::SoundPositionX(2), 0.0f);
}

TEST_F(SoundTest, ToneComesOutAtItsFrequency) {
  ASSERT_TRUE(WriteTone("a440.wav", {.seconds = 2.0}));
  LoadSound("a440.wav", 1);
  PlaySound(1);
  Render(kRate / 10);  // past the start ramp
  std::vector<float> out = Render(kRate);
  int crossings = 0;
  // Counts sign changes between neighbouring left samples. A sine crosses zero twice a cycle, so
  // 440 Hz gives about 880 crossings in the one second rendered, and half of that is the
  // frequency.
  for (size_t i = 2; i < out.size(); i += 2) crossings += (out[i - 2] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings / 2.0, 440.0, 2.0);
}

// Volume 0 has the level -9600, which as a plain gain would be 10^-4.8, about 1.6e-5. A half-scale
// tone would then still peak near 8e-6, above the limit here, so the sound has to be quieter than
// its level alone would make it. It still counts as playing.
TEST_F(SoundTest, VolumeZeroIsSilent) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  LoadSound("tone.wav", 1);
  SetSoundVolume(1, 0);
  PlaySound(1);
  std::vector<float> out = Render(kRate / 4);
  EXPECT_LT(Peak(out, 0), 1e-6f);
  EXPECT_LT(Peak(out, 1), 1e-6f);
  EXPECT_EQ(SoundPlaying(1), 1);
}

TEST_F(SoundTest, SoundToTheRightIsLouderOnTheRight) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 1.0}));
  Load3DSound("tone.wav", 1);
  PositionSound(1, 1000, 0, 0);
  snd::Update(0);
  snd::Update(0);  // the second update commits the 3D settings
  PlaySound(1);
  std::vector<float> out = Render(kRate / 4);
  EXPECT_GT(Rms(out, 1), 2.0 * Rms(out, 0));

  // Turned round (facing back along z), the same sound is on the left.
  RotateListener(0, 180, 0);
  // Again two updates, since one alone may leave the new listener angle waiting to be committed.
  snd::Update(0);
  snd::Update(0);
  out = Render(kRate / 4);
  EXPECT_GT(Rms(out, 0), 2.0 * Rms(out, 1));
}

// The listener turned round and back again, and set again where it stands:
// each commit leaves the device facing as the listener was last set.
TEST_F(SoundTest, AListenerTurnedBackHearsAsBeforeItTurned) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 2.0}));
  Load3DSound("tone.wav", 1);
  PositionSound(1, 1000, 0, 0);
  // Commits the pending 3D settings, drops 0.05 s so that the change from the old direction is not
  // measured, and returns the next 0.1 s. The four calls after PlaySound use 0.6 s of the 2 s
  // tone, so it does not run out.
  auto commitAndHear = [] {
    snd::Update(0);
    snd::Update(0);
    Render(kRate / 20);
    return Render(kRate / 10);
  };
  RotateListener(0, 0, 0);
  // Called before the sound plays, for its two updates alone: the position and angles are then
  // committed when PlaySound starts the source.
  commitAndHear();
  PlaySound(1);
  std::vector<float> out = commitAndHear();
  ASSERT_GT(Rms(out, 1), 2.0 * Rms(out, 0));
  RotateListener(0, 180, 0);
  out = commitAndHear();
  ASSERT_GT(Rms(out, 0), 2.0 * Rms(out, 1));
  RotateListener(0, 0, 0);  // the angles it had two commits ago
  out = commitAndHear();
  EXPECT_GT(Rms(out, 1), 2.0 * Rms(out, 0));
  RotateListener(0, 0, 0);  // again where it stands
  PositionListener(0, 0, 0);
  out = commitAndHear();
  EXPECT_GT(Rms(out, 1), 2.0 * Rms(out, 0));
  EXPECT_FLOAT_EQ(snd::ListenerAngleY(), 0.0f);
}

// The listener's angles reach the device as the front and top of the Z x Y x X
// rotation (z turned over for the device's right-handed space).
TEST_F(SoundTest, TheListenerFacesAsItsAnglesTurnIt) {
  ASSERT_TRUE(ready_);
  const float cases[][3] = {{0, 0, 0}, {0, 90, 0}, {30, 0, 0}, {0, 0, 45}, {20, -70, 130}, {-15, 200, 5}};
  for (const auto& a : cases) {
    SCOPED_TRACE(testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    RotateListener(a[0], a[1], a[2]);
    snd::Update(0);
    snd::Update(0);
    const double x = a[0] * M_PI / 180, y = a[1] * M_PI / 180, z = a[2] * M_PI / 180;
    // The matrices act on row vectors, so in the product Z x Y x X row 2 is where the forward axis
    // ends up and row 1 where the up axis does. For the angles 0, 90, 0 row 2 is (1, 0, 0): the
    // listener faces along x.
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}};
    const double ry[3][3] = {{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}};
    const double rz[3][3] = {{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}};
    double zyx[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) zyx[i][j] += rz[i][k] * ry[k][l] * rx[l][j];
    ALfloat orientation[6] = {};
    // OpenAL gives six floats, the front vector first and then the top vector. With no rotation
    // row 2 is (0, 0, 1), and turning z over makes the expected front (0, 0, -1).
    alGetListenerfv(AL_ORIENTATION, orientation);
    for (int j = 0; j < 3; ++j) {
      const double flip = j == 2 ? -1.0 : 1.0;
      EXPECT_NEAR(orientation[j], flip * zyx[2][j], 1e-6) << "front " << j;
      EXPECT_NEAR(orientation[3 + j], flip * zyx[1][j], 1e-6) << "top " << j;
    }
  }
}

// A sounding 3D sound moved to the other side: at the commit its source takes
// the new place alone, and keeps the volume and distances it had.
TEST_F(SoundTest, AMovedSoundIsHeardAtItsNewPlaceAsLoudAsBefore) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 2.0}));
  Load3DSound("tone.wav", 1);
  // A volume below full makes a lost volume visible. 80 is the level -1920, a gain of about 0.11,
  // so a source put back to full volume by the move would be some nine times too loud for the 5%
  // tolerance below.
  SetSoundVolume(1, 80);
  PositionSound(1, 1000, 0, 0);
  snd::Update(0);
  snd::Update(0);
  PlaySound(1);
  Render(kRate / 20);
  std::vector<float> right = Render(kRate / 10);
  ASSERT_GT(Rms(right, 1), 2.0 * Rms(right, 0));

  PositionSound(1, -1000, 0, 0);
  snd::Update(0);
  snd::Update(0);
  Render(kRate / 20);
  std::vector<float> left = Render(kRate / 10);
  EXPECT_GT(Rms(left, 0), 2.0 * Rms(left, 1));
  // The two places mirror each other, so the loud and quiet channels should simply swap. Both
  // tolerances are taken from the loud channel, because 5% of the quiet one could be too small to
  // allow for rendering differences.
  EXPECT_NEAR(Rms(left, 0), Rms(right, 1), Rms(right, 1) * 0.05);
  EXPECT_NEAR(Rms(left, 1), Rms(right, 0), Rms(right, 1) * 0.05);
}

TEST_F(SoundTest, TheLoudestSoundsHoldTheSources) {
  Start(16);
  ASSERT_TRUE(ready_);
  // The tone is this quiet so that sixteen of them can be added up without reaching full scale:
  // their gains sum to about 7.9, which gives a peak near 0.16.
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 2.0, .amplitude = 0.02}));
  LoadSound("tone.wav", 1000);
  // Sound n gets volume n, so no two are equally loud and the sixteen that must hold sources are
  // exactly 85 to 100. Sound 1000 only supplies the samples and is not played.
  for (int32_t n = 1; n <= 100; ++n) {
    CloneSound(n, 1000);
    SetSoundVolume(n, n);
  }
  ASSERT_EQ(ErrorCode(), 0);

  // The level of one sound at full volume.
  PlaySound(100);
  Render(kRate / 10);
  float single = Peak(Render(kRate / 10), 0);
  // Stopped and then rendered past, so that nothing of the reference sound is left in the mix
  // measured below.
  StopSound(100);
  Render(kRate / 10);

  // All are started with no rendering in between, so the tones run in step and their peaks add.
  // That is what lets the mixed peak be predicted as the single peak times the sum of the gains.
  for (int32_t n = 1; n <= 100; ++n) PlaySound(n);
  snd::Update(0);
  EXPECT_EQ(snd::SourcesInUse(), 16);
  double heard = 0;
  for (int32_t n = 1; n <= 100; ++n) {
    EXPECT_EQ(SoundPlaying(n), 1) << n;
    snd::SoundInspection view;
    ASSERT_TRUE(snd::InspectSound(n, &view));
    EXPECT_EQ(view.hasSource, n > 84) << n;
    // Turns hundredths of a decibel into a gain: 0 gives 1.0 and -2000 gives 0.1.
    if (n > 84) heard += std::pow(10.0, view.volumeLevel / 2000.0);
  }
  Render(kRate / 10);
  float mixed = Peak(Render(kRate / 10), 0);
  EXPECT_NEAR(mixed, single * heard, single * heard * 0.03);

  // When a loud sound stops, the next loudest takes its source.
  StopSound(100);
  snd::Update(0);
  snd::SoundInspection view;
  ASSERT_TRUE(snd::InspectSound(84, &view));
  EXPECT_TRUE(view.hasSource);
}

// The voices are ranked again whenever what a sound's loudness comes from
// changes: the listener's place, the sound's place, its volume.
TEST_F(SoundTest, TheVoicesFollowTheListenerTheSoundsAndTheirVolumes) {
  Start(2);
  ASSERT_TRUE(ready_);
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 2.0, .amplitude = 0.02}));
  for (int32_t n = 1; n <= 3; ++n) {
    Load3DSound("tone.wav", n);
    // Sounds 1, 2 and 3 stand at x = 0, 5000 and 10000 with equal volumes, so with two sources the
    // two nearest the listener hold them.
    PositionSound(n, static_cast<float>(n - 1) * 5000.0f, 0, 0);
  }
  auto voiced = [] {
    snd::Update(0);
    snd::Update(0);  // deferred settings are committed at every second update
    std::vector<int32_t> holders;
    for (int32_t n = 1; n <= 3; ++n) {
      snd::SoundInspection view;
      EXPECT_TRUE(snd::InspectSound(n, &view));
      if (view.hasSource) holders.push_back(n);
    }
    return holders;
  };
  for (int32_t n = 1; n <= 3; ++n) LoopSound(n);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 2}));
  PositionListener(10000, 0, 0);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{2, 3}));
  // Sound 1 is now 1000 from the listener and sound 2 still 5000, so sound 1 takes the source
  // back.
  PositionSound(1, 9000, 0, 0);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 3}));
  // Volume 50 takes 48 decibels off sound 1, which outweighs its being nearer than sound 2.
  SetSoundVolume(1, 50);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{2, 3}));
  SetSoundVolume(1, 100);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 3}));
  // A stopped sound lets its source go and, played again, ranks where it stands now.
  StopSound(3);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 2}));
  PositionSound(3, 10000, 0, 0);
  PositionListener(0, 0, 0);
  // With the listener back at 0 the distances are 9000, 5000 and 10000, so sound 3 starts as the
  // quietest and gets no source until the listener returns to it.
  LoopSound(3);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 2}));
  PositionListener(10000, 0, 0);
  EXPECT_EQ(voiced(), (std::vector<int32_t>{1, 3}));
}

// Among sounds as loud as each other, a source that comes free goes to the
// one added first, whatever order they were played in; a sound deleted while
// it plays leaves nothing behind for the updates.
TEST_F(SoundTest, AFreedSourceGoesToTheEquallyLoudSoundAddedFirst) {
  Start(2);
  ASSERT_TRUE(ready_);
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 2.0, .amplitude = 0.02}));
  for (int32_t n : {5, 3, 9, 7}) LoadSound("tone.wav", n);
  // One update is enough here, as plain sounds have no 3D settings to commit. The numbers come
  // back in ascending order, whatever order the sources were given out in, and a deleted sound is
  // passed over because InspectSound fails for it.
  auto holders = [] {
    snd::Update(0);
    std::vector<int32_t> numbers;
    for (int32_t n : {3, 5, 7, 9}) {
      snd::SoundInspection view;
      if (snd::InspectSound(n, &view) && view.hasSource) numbers.push_back(n);
    }
    return numbers;
  };
  for (int32_t n : {7, 9, 3, 5}) LoopSound(n);
  // With equal loudness the sounds that already hold a source keep it: 7 and 9 were played first,
  // and 3 and 5 do not push them out.
  EXPECT_EQ(holders(), (std::vector<int32_t>{7, 9}));
  StopSound(7);
  // Sound 3 was played before 5, but 5 was loaded before 3, and the order of loading decides.
  EXPECT_EQ(holders(), (std::vector<int32_t>{5, 9}));
  DeleteSound(9);
  EXPECT_EQ(holders(), (std::vector<int32_t>{3, 5}));
  DeleteSound(5);
  StopSound(3);
  EXPECT_EQ(holders(), (std::vector<int32_t>{}));
  EXPECT_EQ(snd::SourcesInUse(), 0);
  // Played again after updates that found it idle, it takes a source again.
  PlaySound(7);
  EXPECT_EQ(holders(), (std::vector<int32_t>{7}));
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SoundTest, CloningStopsTheSourceAndRefusesANumberInUse) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  LoadSound("tone.wav", 1);
  LoadSound("tone.wav", 2);
  LoopSound(1);
  EXPECT_EQ(SoundLooping(1), 1);
  // Number 2 is taken, so the clone is refused. The error is then cleared so that the next check
  // shows the outcome of the second clone alone.
  CloneSound(2, 1);
  EXPECT_EQ(ErrorCode(), 3003);
  engine::core::ErrorState()->code = 0;
  CloneSound(3, 1);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(SoundPlaying(1), 0);
  EXPECT_EQ(SoundLooping(1), 0);
  CloneSound(4, 99);
  EXPECT_EQ(ErrorCode(), 3004);
  // The clone shares the samples: it outlives its source.
  DeleteSound(1);
  PlaySound(3);
  EXPECT_GT(Peak(Render(kRate / 10), 0), 0.05f);
}

TEST_F(SoundTest, ErrorsOfTheOtherOperations) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  Load3DSound("tone.wav", 1);
  struct Case {
    const char* what;
    void (*call)();
    int32_t error;
  };
  // All cases act on the same engine in this order. The one accepted speed comes after the refused
  // ones, and the refused pan must leave the pan at 0, as read after the loop. Setting a velocity
  // raises 116 whether or not the sound exists.
  const Case cases[] = {
      {"play missing", [] { PlaySound(7); }, 3004},
      {"play 0", [] { PlaySound(0); }, 3001},
      {"start above limit", [] { PlaySoundFrom(1, 22000001); }, 3000},
      {"speed low", [] { snd::SetSoundSpeed(1, 99); }, 3006},
      {"speed negative", [] { snd::SetSoundSpeed(1, -5); }, 3006},
      {"pan", [] { snd::SetSoundPan(1, 10001); }, 3007},
      {"save unrecorded", [] { snd::SaveSound("out.wav", 1); }, 3008},
      {"delete missing", [] { DeleteSound(3); }, 3004},
      {"speed ok", [] { snd::SetSoundSpeed(1, 100000); }, 0},
      {"velocity", [] { SetSoundVelocity(1, 5, 6, 7); }, 116},
      {"velocity of a missing sound", [] { SetSoundVelocity(9, 5, 6, 7); }, 116},
  };
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    c.call();
    EXPECT_EQ(ErrorCode(), c.error) << c.what;
  }
  EXPECT_EQ(snd::SoundSpeed(1), 100000);
  EXPECT_EQ(snd::SoundPan(1), 0);
}

// Velocities are not kept: the queries give 0 whatever was placed or turned,
// and setting one changes nothing.
TEST_F(SoundTest, VelocityQueriesAreZero) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  Load3DSound("tone.wav", 1);
  PositionSound(1, 300, 400, 500);
  PositionListener(10, 20, 30);
  RotateListener(15, 25, 35);
  SetSoundVelocity(1, 5, 6, 7);
  const float got[] = {SoundVelocityX(1),  SoundVelocityY(1),  SoundVelocityZ(1),
                       ListenerVelocityX(), ListenerVelocityY(), ListenerVelocityZ()};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(got[i], 0.0f) << "query " << i;
  // A number with no sound also reads as 0.
  EXPECT_EQ(SoundVelocityX(99), 0.0f);
  EXPECT_FLOAT_EQ(snd::SoundPositionX(1), 300.0f);
  EXPECT_FLOAT_EQ(snd::ListenerPositionY(), 20.0f);
  EXPECT_FLOAT_EQ(snd::ListenerAngleZ(), 35.0f);
}

// With a device, the sound number 0, the volume 500 and the velocity would raise 3001, 3005 and
// 116. Here the error code must stay 0, which shows that the commands return before they look at
// their arguments.
TEST_F(SoundTest, WithoutADeviceEveryCommandDoesNothing) {
  Start(0, "no such device");
  ASSERT_FALSE(ready_);
  // The file does exist, so the sound's absence afterwards comes from the absent device and not
  // from a failed load.
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  LoadSound("tone.wav", 1);
  PlaySound(0);
  SetSoundVolume(1, 500);
  SetSoundVelocity(1, 1, 2, 3);
  snd::Update(0);
  EXPECT_EQ(SoundExists(1), 0);
  EXPECT_EQ(SoundPlaying(0), 0);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SoundTest, SoundDataRoundTripsThroughMemory) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 1.0}));
  LoadSound("tone.wav", 1);
  int32_t bitRate = 0, rate = 0, seconds = 0, size = 0;
  uint8_t* data = nullptr;
  uint8_t format[20] = {};
  snd::GetSoundData(1, &bitRate, &rate, &seconds, &data, &size, 1, format);
  ASSERT_NE(data, nullptr);
  // One second of 16-bit mono at 22050 Hz is 44100 bytes, and the bit rate is those bytes times 8,
  // 352800.
  EXPECT_EQ(size, 22050 * 2);
  EXPECT_EQ(bitRate, 22050 * 2 * 8);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(format[0] | format[1] << 8, 1);   // PCM
  EXPECT_EQ(format[2] | format[3] << 8, 1);   // channels
  EXPECT_EQ(format[14] | format[15] << 8, 16);  // bits

  // The wave format's 16-bit words are packed in pairs, the first in the low half: format tag 1
  // with 1 channel, then a block size of 2 bytes with 16 bits per sample.
  const uint32_t tagChannels = 1 | 1u << 16, alignBits = 2 | 16u << 16;
  snd::MakeSoundFromData(2, data, size, tagChannels, 22050, 44100, alignBits);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(SoundExists(2), 1);
  EXPECT_EQ(snd::SoundSpeed(2), 22050);

  // Format words that do not describe the bytes are refused, and the old sound is gone.
  struct Case {
    const char* what;
    uint32_t tagChannels, rate, avg, alignBits;
    int32_t size;
  };
  // Where a case changes one field, those derived from it are mostly kept in step, so that the
  // named fault is what gets refused: six channels come with a block of 12 bytes and 264600 bytes
  // a second, 24 bits with 3 bytes and 66150.
  const Case bad[] = {
      {"not PCM", 2 | 1u << 16, 22050, 44100, alignBits, size},
      {"no channels", 1, 22050, 0, alignBits, size},
      {"many channels", 1 | 6u << 16, 22050, 264600, 12 | 16u << 16, size},
      {"align mismatch", tagChannels, 22050, 44100, 4 | 16u << 16, size},
      {"odd bits", tagChannels, 22050, 66150, 3 | 24u << 16, size},
      {"rate zero", tagChannels, 0, 0, alignBits, size},
      {"partial frame", tagChannels, 22050, 44100, alignBits, size - 1},
      {"negative size", tagChannels, 22050, 44100, alignBits, -4},
  };
  for (const Case& c : bad) {
    engine::core::ErrorState()->code = 0;
    snd::MakeSoundFromData(2, data, c.size, c.tagChannels, c.rate, c.avg, c.alignBits);
    EXPECT_EQ(ErrorCode(), 3002) << c.what;
    EXPECT_EQ(SoundExists(2), 0) << c.what;
  }
  // The pointer belongs to sound 1 and fed every call above, so it is handed back only now; the
  // call sets it to null.
  snd::GetSoundData(1, nullptr, nullptr, nullptr, &data, nullptr, 0, nullptr);
  EXPECT_EQ(data, nullptr);
}

TEST(SoundDecoder, MalformedWaveFilesFailCleanly) {
  std::string folder = testsupport::SourceFolder() + "/tests/malformed/wav";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // An int, because fgetc returns EOF outside the range of a byte; in a char, the byte 0xFF
    // could end the read early.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(platform::audio::DecodeSound(bytes.data(), bytes.size(), &error)) << entry.path();
    EXPECT_FALSE(error.empty()) << entry.path();
    ++checked;
  }
  // Without this an empty folder would let the test pass with nothing decoded.
  EXPECT_GT(checked, 0);
}

// Samples of a decoded sound's 16-bit data.
std::vector<int16_t> Samples16(const platform::audio::PcmSound& sound) {
  std::vector<int16_t> out(sound.data.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(sound.data[2 * i] | sound.data[2 * i + 1] << 8);
  return out;
}

// Files whose peaks go past full scale: both decoders clip them to the end of
// the 16-bit range instead of letting them wrap to the other sign.
TEST(SoundDecoder, PeaksPastFullScaleClipInsteadOfWrapping) {
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"loud.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
  };
  Tone tone;
  tone.sampleRate = 44100;
  // Scaled to 16 bits, a peak of 1.3 is about 42598, which would wrap to about -22938. Clipping
  // has to give 32767 instead.
  tone.amplitude = 1.3;
  const size_t frames = static_cast<size_t>(tone.seconds * tone.sampleRate);
  // A failed ASSERT in here leaves only the lambda, so the test goes on to the next decoder or
  // file.
  auto check = [&](const std::vector<int16_t>& got) {
    ASSERT_GE(got.size(), frames);
    int atTop = 0, atBottom = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double want = tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * double(i) / tone.sampleRate);
      // 0.8 of full scale is about 26214, so the limit of 20000 leaves room for Vorbis loss while
      // a wrapped sample, being negative, still fails. The counts then require that at least one
      // sample sits exactly at each end of the range.
      if (want > 0.8) {
        ASSERT_GT(got[i], 20000) << "frame " << i;
      } else if (want < -0.8) {
        ASSERT_LT(got[i], -20000) << "frame " << i;
      }
      atTop += got[i] == 32767;
      atBottom += got[i] == -32768;
    }
    EXPECT_GT(atTop, 0);
    EXPECT_GT(atBottom, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tone.format = c.format;
    ASSERT_TRUE(WriteTone(c.name, tone));
    // Both libsndfile and the stream decoder take the host path, while ReadWholeFile below takes
    // the game path of the same file.
    const std::string host = platform::fs::ResolveForWrite(c.name);
    {
      // The premise: read as floats, the file really holds samples beyond 1.0.
      SF_INFO info{};
      SNDFILE* file = sf_open(host.c_str(), SFM_READ, &info);
      ASSERT_NE(file, nullptr);
      std::vector<float> raw(frames);
      sf_readf_float(file, raw.data(), static_cast<sf_count_t>(frames));
      sf_close(file);
      EXPECT_GT(*std::max_element(raw.begin(), raw.end()), 1.05f);
      EXPECT_LT(*std::min_element(raw.begin(), raw.end()), -1.05f);
    }
    {
      SCOPED_TRACE("whole sound");
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(platform::fs::ReadWholeFile(c.name, bytes));
      auto sound = platform::audio::DecodeSound(bytes.data(), bytes.size());
      ASSERT_TRUE(sound);
      ASSERT_EQ(sound->format.bitsPerSample, 16);
      check(Samples16(*sound));
    }
    {
      SCOPED_TRACE("music stream");
      auto decoder = platform::audio::StreamDecoder::OpenFile(host);
      ASSERT_TRUE(decoder);
      std::vector<int16_t> streamed;
      // The 22050 samples are not a multiple of 1000, so the number Read returns decides how much
      // of the buffer is kept; 0 ends the stream.
      int16_t piece[1000];
      while (size_t n = decoder->Read(piece, 1000)) streamed.insert(streamed.end(), piece, piece + n);
      check(streamed);
    }
  }
}

TEST(SoundDecoder, WaveWrittenByTheLibraryReadsBack) {
  platform::audio::PcmFormat format{2, 8, 11025};
  // Three stereo frames of 8 bits, including both ends of the unsigned range and its midpoint,
  // which must come back byte for byte.
  std::vector<uint8_t> samples = {0, 255, 128, 64, 10, 20};
  std::vector<uint8_t> file = platform::audio::EncodeWave(format, samples.data(), samples.size());
  auto sound = platform::audio::DecodeSound(file.data(), file.size());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->format.channels, 2);
  EXPECT_EQ(sound->format.bitsPerSample, 8);
  EXPECT_EQ(sound->format.sampleRate, 11025u);
  EXPECT_EQ(sound->data, samples);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the tests below a suite name of their own with the same
// setup and helpers.
class SoundVoiceTest : public SoundTest {};

TEST_F(SoundVoiceTest, LoopRangeSendsTheCursorBackToItsStart) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 1.0}));  // 22,050 frames of 2 bytes
  LoadSound("tone.wav", 1);
  // The loop runs from byte 4000 to 8000 and play starts at 6000, so the first pass begins inside
  // the range.
  snd::LoopSound(1, 4000, 8000, 6000);
  snd::SoundInspection view;
  ASSERT_TRUE(snd::InspectSound(1, &view));
  EXPECT_EQ(view.cursorBytes, 6000);
  Render(kRate / 10);  // 0.1 s: about 4,400 bytes further, past the loop end
  ASSERT_TRUE(snd::InspectSound(1, &view));
  // The cursor runs on past the loop end, because rendering alone does not send it back; the next
  // update does.
  EXPECT_GT(view.cursorBytes, 8000);
  snd::Update(0);
  ASSERT_TRUE(snd::InspectSound(1, &view));
  EXPECT_EQ(view.cursorBytes, 4000);
  EXPECT_EQ(SoundLooping(1), 1);
}

TEST_F(SoundVoiceTest, ASoundWithoutASourceRunsOnInTime) {
  Start(1);
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 1.0}));
  LoadSound("tone.wav", 1);
  // Cloned before anything plays, since cloning stops the source sound, and before the volume
  // change, so that sound 2 stays the louder.
  CloneSound(2, 1);
  SetSoundVolume(1, 50);
  PlaySound(1);
  Render(kRate / 10);
  PlaySound(2);  // louder: takes the only source
  snd::SoundInspection view;
  ASSERT_TRUE(snd::InspectSound(1, &view));
  // PlaySound itself has moved the source from 1 to 2; no update was needed.
  EXPECT_FALSE(view.hasSource);
  Render(kRate / 5);
  snd::Update(0);
  EXPECT_EQ(SoundPlaying(1), 1);
  StopSound(2);
  snd::Update(0);  // the source comes back to sound 1, 0.3 s in
  ASSERT_TRUE(snd::InspectSound(1, &view));
  EXPECT_TRUE(view.hasSource);
  // 0.3 s is 13230 bytes at 2 bytes a frame. The tolerance of 300 frames is about 14 ms.
  EXPECT_NEAR(view.cursorBytes, 0.3 * 22050 * 2, 2 * 300);
  // Past its end without a source, a sound played once stops at the next update.
  PlaySound(2);
  Render(kRate);
  snd::Update(0);
  EXPECT_EQ(SoundPlaying(1), 0);
}

TEST_F(SoundVoiceTest, PanMovesAPlainSoundBetweenTheChannels) {
  ASSERT_TRUE(WriteTone("tone.wav", {.seconds = 1.0}));
  LoadSound("tone.wav", 1);
  struct Case {
    int32_t pan;
    int louder;  // 0 left, 1 right, -1 even
  };
  const Case cases[] = {{-10000, 0}, {6000, 1}, {0, -1}};
  for (const Case& c : cases) {
    snd::SetSoundPan(1, c.pan);
    EXPECT_EQ(snd::SoundPan(1), c.pan);
    PlaySound(1);
    // Dropped so that the start of the sound and the change of pan are not measured.
    Render(kRate / 20);
    std::vector<float> out = Render(kRate / 10);
    double left = Rms(out, 0), right = Rms(out, 1);
    if (c.louder < 0) {
      EXPECT_NEAR(left, right, left * 0.01) << c.pan;
    } else {
      // The channel named by louder must have over twice the level of the other; -10000 is the far
      // left, while 6000 is only part of the way right.
      EXPECT_GT(c.louder ? right : left, 2.0 * (c.louder ? left : right)) << c.pan;
    }
  }
}

TEST_F(SoundVoiceTest, RecordingWithoutACaptureDeviceLeavesNoSound) {
  ASSERT_TRUE(WriteTone("tone.wav", {}));
  LoadSound("tone.wav", 1);
  snd::RecordSound(1, 100);  // the null driver has no capture device
  snd::StopRecordingSound();
  // Sound 1 was loaded just above, so the attempt to record has given up the old sound although
  // nothing was captured.
  EXPECT_EQ(SoundExists(1), 0);
  snd::SaveSound("saved.wav", 1);
  // The error is that nothing was recorded, 3008, even though number 1 no longer has a sound at
  // all.
  EXPECT_EQ(ErrorCode(), 3008);
  snd::RecordSound(0, 100);
  EXPECT_EQ(ErrorCode(), 3001);
}

}  // namespace

#pragma once
// Sound files for the audio tests, written with libsndfile into the user
// overlay of the per-test folder (where game paths are read from first).
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace audiotest {

struct Tone {
  double frequency = 440.0;
  double seconds = 0.5;
  int sampleRate = 22050;
  int channels = 1;
  double amplitude = 0.5;
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

// Writes a sine tone (the same in every channel) under the game path; false when libsndfile refuses.
inline bool WriteTone(const std::string& gamePath, const Tone& tone) {
  std::string host = platform::fs::ResolveForWrite(gamePath);
  SF_INFO info{};
  info.samplerate = tone.sampleRate;
  info.channels = tone.channels;
  info.format = tone.format;
  SNDFILE* file = sf_open(host.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  sf_count_t frames = static_cast<sf_count_t>(tone.seconds * tone.sampleRate);
  std::vector<float> samples(static_cast<size_t>(frames * tone.channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    float v = static_cast<float>(tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * i / tone.sampleRate));
    for (int c = 0; c < tone.channels; ++c) samples[static_cast<size_t>(i * tone.channels + c)] = v;
  }
  sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return written == frames;
}

}  // namespace audiotest

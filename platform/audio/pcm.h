#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Sound and music data: whole sounds decoded into PCM, PCM written as WAVE
// files, and music files read a piece at a time. Everything libsndfile reads
// is accepted (PCM, IMA and MS ADPCM, mu-law, A-law, GSM, float WAVE, OGG,
// FLAC, MP3, ...); the decoded samples are 16-bit signed, or 8-bit unsigned
// when the file holds 8-bit samples.
namespace platform::audio {

struct PcmFormat {
  uint16_t channels = 1;
  uint16_t bitsPerSample = 16;  // 8 (unsigned) or 16 (signed little-endian)
  uint32_t sampleRate = 22050;

  uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * (bitsPerSample / 8)); }
  uint32_t AvgBytesPerSecond() const { return sampleRate * BlockAlign(); }
};

struct PcmSound {
  PcmFormat format;
  std::vector<uint8_t> data;  // interleaved frames
};

// Limits on what a decoded sound may hold (the data may come from a peer).
constexpr int kMaxChannels = 2;
constexpr uint32_t kMinSampleRate = 100;
constexpr uint32_t kMaxSampleRate = 200000;
constexpr size_t kMaxDecodedBytes = size_t{256} << 20;

// Decodes a whole sound file held in memory. No result (and a reason in
// `error`) when libsndfile does not read the data, when it holds no frames,
// more than kMaxChannels channels, a rate outside the limits, or decodes to
// more than kMaxDecodedBytes.
std::optional<PcmSound> DecodeSound(const uint8_t* bytes, size_t size, std::string* error = nullptr);

// A RIFF WAVE file (format chunk of 16 bytes, then the data chunk) holding the samples.
std::vector<uint8_t> EncodeWave(const PcmFormat& format, const uint8_t* data, size_t size);

// Reads a music file a piece at a time, as 16-bit interleaved frames.
// Not thread-safe: one thread at a time.
class StreamDecoder {
 public:
  // Opens a file on the host; null when libsndfile does not read it or its
  // channel count or rate is outside the limits above.
  static std::unique_ptr<StreamDecoder> OpenFile(const std::string& hostPath, std::string* error = nullptr);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  // Reads up to `frames` frames into out (frames x channels values); 0 at the end.
  size_t Read(int16_t* out, size_t frames);
  // Back to the first frame; false when the file cannot seek.
  bool Rewind();

 private:
  StreamDecoder() = default;
  void* file_ = nullptr;  // SNDFILE*
  int channels_ = 0;
  int sampleRate_ = 0;
  bool floats_ = false;         // float or double data, read as floats and scaled
  std::vector<float> scratch_;  // the float frames of one read
};

}  // namespace platform::audio

/*
 * Decodes sound files to PCM through libsndfile and writes PCM out as WAVE data. DecodeSound works
 * on bytes in memory: it checks the RIFF chunks, opens the bytes through the Mem callbacks, checks
 * channels and rate, then gathers frames chunk by chunk. StreamDecoder opens a host file under the
 * same limits and hands out frames as the caller asks. Both read through ReadFrames, whose path is
 * fixed by the sample format found at opening.
 */
#include "platform/audio/pcm.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {
namespace {

// A read-only file over a byte span for libsndfile's virtual I/O.
struct MemoryFile {
  // Borrowed, not copied: the bytes must stay alive as long as the SNDFILE that reads them.
  const uint8_t* bytes;
  sf_count_t size;
  sf_count_t position;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->position; break;
    case SEEK_END: base = f->size; break;
    default: return -1;
  }
  // Offsets come from the file's own fields: refuse overflow and negative targets.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  // A target past the end lands on the end: with 100 bytes, seeking to 150 gives 100. Position
  // thus stays within 0 to size.
  f->position = std::min(base + offset, f->size);
  return f->position;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  if (count <= 0 || f->position >= f->size) return 0;
  sf_count_t n = std::min(count, f->size - f->position);
  std::memcpy(ptr, f->bytes + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}

// The callback table has a slot for writing; the file is opened for reading, so this reports
// nothing written.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Data that decodes to floats: float and double samples and the lossy
// codecs. libsndfile hands float and double data to a 16-bit read unscaled
// (0.5 becomes 0), and converts the codecs' output without clipping, so a
// sample past full scale wraps to the other sign. Such files are read as
// floats and converted here, clipped to the 16-bit range.
bool HoldsFloatSamples(int format) {
  // The mask drops the container bits, so only the sample encoding decides, whatever kind of file
  // holds it.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// Reads up to `frames` frames as 16-bit values, float data scaled by 32767
// as libsndfile scales it and clipped.
sf_count_t ReadFrames(SNDFILE* file, bool floats, int channels, int16_t* out, sf_count_t frames,
                      std::vector<float>& scratch) {
  if (!floats) return sf_readf_short(file, out, frames);
  // The caller keeps scratch between calls, so equal reads reuse its storage.
  scratch.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  sf_count_t got = sf_readf_float(file, scratch.data(), frames);
  // The test of got comes first because a negative count cast to size_t would become a huge bound.
  for (size_t i = 0; got > 0 && i < static_cast<size_t>(got) * static_cast<size_t>(channels); ++i) {
    const float v = scratch[i] * 32767.0f;
    // NaN is caught first, since clamp would let it through and lrintf has no meaningful result
    // for it. A sample of 1.5 scales to 49150.5 and is held at 32767.
    out[i] = std::isnan(v) ? int16_t{0} : static_cast<int16_t>(std::lrintf(std::clamp(v, -32768.0f, 32767.0f)));
  }
  return got;
}

// libsndfile's own clipping, for every other 16-bit read of the file.
void ClipSamples(SNDFILE* file) { sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); }

bool Holds8BitSamples(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8;
}

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// Both ways of opening pass here before buffers are sized or frames read by the channel count.
bool InfoWithinLimits(const SF_INFO& info, std::string* error) {
  if (info.channels < 1 || info.channels > kMaxChannels) {
    SetError(error, "unsupported channel count");
    return false;
  }
  if (info.samplerate < static_cast<int>(kMinSampleRate) || info.samplerate > static_cast<int>(kMaxSampleRate)) {
    SetError(error, "sample rate out of range");
    return false;
  }
  return true;
}

// Takes the low 16 bits, low byte first; through PutLe32, 0x12345678 comes out as 78 56 34 12.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// A RIFF WAVE file whose chunks before its sample data claim more bytes than
// the file holds is refused before the decoder sees it: such a chunk made
// libsndfile walk on for minutes.
bool RiffChunksFit(const uint8_t* bytes, size_t size, std::string* error) {
  // Anything that is not RIFF WAVE passes, leaving the verdict to libsndfile.
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return true;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  size_t at = 12;
  while (at + 8 <= size) {
    // The walk ends at the sample data without checking its length, so a file cut short inside its
    // samples still reaches the decoder.
    if (std::memcmp(bytes + at, "data", 4) == 0) return true;
    const uint64_t length = le32(at + 4);
    // The loop condition keeps this subtraction from wrapping. With 100 bytes and a chunk at 12, a
    // length up to 80 fits.
    if (length > size - at - 8) {
      SetError(error, "a chunk runs past the end of the file");
      return false;
    }
    // Chunks start at even offsets, so an odd length skips a pad byte: length 5 advances 8 + 5 + 1
    // = 14.
    at += 8 + static_cast<size_t>(length) + static_cast<size_t>(length & 1);
  }
  return true;
}

}  // namespace

std::optional<PcmSound> DecodeSound(const uint8_t* bytes, size_t size, std::string* error) {
  if (!bytes || size == 0) {
    SetError(error, "no data");
    return std::nullopt;
  }
  if (!RiffChunksFit(bytes, size, error)) return std::nullopt;
  // Declared before closer, so mem is destroyed after sf_close, which may still use the callbacks.
  MemoryFile mem{bytes, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!file) {
    SetError(error, "not a sound file libsndfile reads");
    return std::nullopt;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, sf_close);
  if (!InfoWithinLimits(info, error)) return std::nullopt;
  ClipSamples(file);
  const bool floats = HoldsFloatSamples(info.format);

  PcmSound sound;
  sound.format.channels = static_cast<uint16_t>(info.channels);
  sound.format.sampleRate = static_cast<uint32_t>(info.samplerate);
  sound.format.bitsPerSample = Holds8BitSamples(info.format) ? 8 : 16;
  const size_t bytesPerSample = sound.format.bitsPerSample / 8;

  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info.channels));
  std::vector<float> scratch;
  for (;;) {
    sf_count_t got = ReadFrames(file, floats, info.channels, chunk.data(), kChunkFrames, scratch);
    if (got <= 0) break;
    size_t values = static_cast<size_t>(got) * static_cast<size_t>(info.channels);
    // Tested before appending, so data never grows past the limit; reaching it exactly is allowed.
    if (sound.data.size() + values * bytesPerSample > kMaxDecodedBytes) {
      SetError(error, "sound too long");
      return std::nullopt;
    }
    for (size_t i = 0; i < values; ++i) {
      if (bytesPerSample == 1) {
        // The 16-bit read carries an 8-bit sample in its high byte. Shifting and adding 128 makes
        // it unsigned: -32768 gives 0, 0 gives 128, 32512 gives 255.
        sound.data.push_back(static_cast<uint8_t>((chunk[i] >> 8) + 128));
      } else {
        auto v = static_cast<uint16_t>(chunk[i]);
        sound.data.push_back(static_cast<uint8_t>(v));
        sound.data.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
  }
  if (sound.data.empty()) {
    SetError(error, "no samples");
    return std::nullopt;
  }
  return sound;
}

std::vector<uint8_t> EncodeWave(const PcmFormat& format, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(44 + size);
  const uint32_t dataSize = static_cast<uint32_t>(size);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // 36 is what lies between this field and the samples: 4 bytes for WAVE, 24 for the format chunk,
  // 8 for the data header.
  PutLe32(out, 36 + dataSize);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, 1);  // PCM
  PutLe16(out, format.channels);
  PutLe32(out, format.sampleRate);
  PutLe32(out, format.AvgBytesPerSecond());
  PutLe16(out, format.BlockAlign());
  PutLe16(out, format.bitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(out, dataSize);
  if (size) out.insert(out.end(), data, data + size);
  if (size & 1) out.push_back(0);  // chunks are padded to an even length
  return out;
}

std::unique_ptr<StreamDecoder> StreamDecoder::OpenFile(const std::string& hostPath, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(hostPath.c_str(), SFM_READ, &info);
  if (!file) {
    // With no file handle, sf_strerror(nullptr) describes the last failed open.
    if (error) *error = std::string("not a sound file libsndfile reads (") + sf_strerror(nullptr) + ")";
    return nullptr;
  }
  if (!InfoWithinLimits(info, error)) {
    // No decoder owns the handle yet, so it is closed by hand; once file_ is set, the destructor
    // does it.
    sf_close(file);
    return nullptr;
  }
  ClipSamples(file);
  // The constructor is private, so make_unique could not reach it.
  std::unique_ptr<StreamDecoder> decoder(new StreamDecoder());
  decoder->file_ = file;
  decoder->floats_ = HoldsFloatSamples(info.format);
  decoder->channels_ = info.channels;
  decoder->sampleRate_ = info.samplerate;
  return decoder;
}

StreamDecoder::~StreamDecoder() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

size_t StreamDecoder::Read(int16_t* out, size_t frames) {
  sf_count_t got = ReadFrames(static_cast<SNDFILE*>(file_), floats_, channels_, out,
                              static_cast<sf_count_t>(frames), scratch_);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// sf_seek returns the new frame offset, or -1 on failure, so 0 means success.
bool StreamDecoder::Rewind() { return sf_seek(static_cast<SNDFILE*>(file_), 0, SEEK_SET) == 0; }

}  // namespace platform::audio

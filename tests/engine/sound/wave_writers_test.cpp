// Sound files as other audio tools write them: sample formats, the extensible
// format header, chunks of their own before and after the samples, odd chunk
// lengths. Each file is written byte by byte here, small.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/pcm.h"

namespace wave_writers_test {

using Bytes = std::vector<uint8_t>;

// Only the low 16 bits go out, low byte first; the casts drop the rest, so a caller may pass a
// wider value. 0x1234 becomes 34 12.
void Le16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so a rate of 44100 (0x0000AC44) is stored as 44 AC 00 00.
void Le32(Bytes& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// One chunk: its id, its length, its bytes and, when the length is odd, the pad byte.
Bytes Chunk(const char* id, const Bytes& body) {
  // Exactly four characters are copied, without the terminator, so a shorter id must be filled up
  // with a space, as in "fmt " and "cue ".
  Bytes out(id, id + 4);
  // The stored length leaves out the pad byte. The three-byte "junk" chunk says 3 but takes 4 + 4
  // + 3 + 1 = 12 bytes, and a reader has to skip the pad itself.
  Le32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
  return out;
}

// The file is itself one chunk whose body starts with the form name. The chunks passed in are
// already padded to even lengths, so the body is even too and gets no pad of its own.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes out;
  // Bytes per frame over all channels: 24-bit stereo gives 2 * 24 / 8 = 6, and at 48000 Hz a byte
  // rate of 288000.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Le16(out, tag);
  Le16(out, channels);
  Le32(out, rate);
  Le32(out, rate * align);
  Le16(out, align);
  Le16(out, bits);
  return out;
}

// The extensible header: cbSize 22, valid bits, speaker mask, sub-format GUID.
Bytes Extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subTag) {
  Bytes out = Format(kTagExtensible, channels, rate, bits);
  // This counts the bytes that follow it: 2 valid bits, 4 mask, 2 sub-format tag and 14 GUID tail.
  // With the 16 basic bytes and this field the body is 40 bytes long.
  Le16(out, 22);
  Le16(out, bits);
  Le32(out, channels == 2 ? 3 : 4);  // front left and right, or front centre
  // The leading tag only says "extensible"; whether the samples are integers or floats is told
  // here, in the first two bytes of the GUID.
  Le16(out, subTag);
  const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  out.insert(out.end(), guidTail, guidTail + 14);
  return out;
}

Bytes Pcm16(std::initializer_list<int16_t> values) {
  Bytes out;
  for (int16_t v : values) Le16(out, static_cast<uint16_t>(v));
  return out;
}
// The top byte of the 32-bit value is dropped, which keeps the sign for values that fit in 24
// bits: -0x800000 goes out as 00 00 80.
Bytes Pcm24(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
  }
  return out;
}
Bytes Float32(std::initializer_list<float> values) {
  Bytes out;
  for (float v : values) {
    uint32_t bits;
    // Copies the bit pattern, not the value: 0.5f is 0x3F000000 and is stored as 00 00 00 3F.
    std::memcpy(&bits, &v, 4);
    Le32(out, bits);
  }
  return out;
}

// A LIST/INFO chunk as editors write it: a name of odd length.
Bytes ListInfo() {
  Bytes body{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'};
  const std::string name = "Kanone";  // 6 bytes with its terminator: 7, odd
  Le32(body, static_cast<uint32_t>(name.size() + 1));
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  // The name's length stays 7, but the LIST body counts this byte: 8 + 4 + 7 + 1 = 20, so Chunk
  // adds no second pad.
  body.push_back(0);  // the sub-chunk's pad byte
  return Chunk("LIST", body);
}
// The body holds the letters "data", so a reader that searched for them instead of stepping from
// chunk to chunk by length would take this record for the samples.
Bytes Cue() {
  Bytes body;
  Le32(body, 1);  // one cue point
  Le32(body, 1);
  Le32(body, 0);
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  Le32(body, 0);
  Le32(body, 0);
  Le32(body, 2);
  return Chunk("cue ", body);
}
Bytes Bext() { return Chunk("bext", Bytes(602, 0)); }  // broadcast extension, description left empty
Bytes Fact(uint32_t frames) {
  Bytes body;
  Le32(body, frames);
  return Chunk("fact", body);
}

// Joins two bytes per sample, low byte first. The bytes widen to int before the shift, and the
// cast back restores the sign: 18 FC becomes 0xFC18, which is -1000.
std::vector<int16_t> Samples16(const platform::audio::PcmSound& sound) {
  std::vector<int16_t> out(sound.data.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(sound.data[2 * i] | sound.data[2 * i + 1] << 8);
  return out;
}

TEST(WaveWriters, FilesOfOtherToolsDecode) {
  struct Case {
    const char* what;
    Bytes file;
    uint16_t channels;
    uint32_t rate;
    // 8-bit files are expected to stay 8-bit, while 24-bit and float ones come out as 16-bit.
    uint16_t bits;                // of the decoded sound
    std::vector<int> samples;     // decoded values (8-bit: unsigned bytes)
    // Leaves room for rounding where samples are narrowed: 0.5f may become 16383 or 16384. Files
    // already in 8 or 16 bits must match exactly.
    int tolerance;
  };
  // Includes both ends of the 16-bit range, so a swapped byte or channel or a lost sign shows.
  const Bytes stereo16 = Pcm16({1000, -1000, 32767, -32768});
  const Case cases[] = {
      {"8-bit unsigned mono", Riff({Chunk("fmt ", Format(kTagPcm, 1, 11025, 8)), Chunk("data", {0x80, 0xFF, 0x00})}),
       1, 11025, 8, {0x80, 0xFF, 0x00}, 0},
      {"16-bit stereo", Riff({Chunk("fmt ", Format(kTagPcm, 2, 22050, 16)), Chunk("data", stereo16)}), 2, 22050, 16,
       {1000, -1000, 32767, -32768}, 0},
      {"24-bit mono", Riff({Chunk("fmt ", Format(kTagPcm, 1, 48000, 24)), Chunk("data", Pcm24({0x123456, -0x800000, 0x7FFFFF}))}),
       1, 48000, 16, {0x1234, -32768, 32767}, 1},
      {"32-bit float mono",
       Riff({Chunk("fmt ", Format(kTagFloat, 1, 44100, 32)), Fact(3), Chunk("data", Float32({0.5f, -1.0f, 0.0f}))}), 1,
       44100, 16, {16384, -32768, 0}, 2},
      {"extensible 16-bit stereo", Riff({Chunk("fmt ", Extensible(2, 44100, 16, kTagPcm)), Chunk("data", stereo16)}), 2,
       44100, 16, {1000, -1000, 32767, -32768}, 0},
      {"extensible float mono",
       Riff({Chunk("fmt ", Extensible(1, 44100, 32, kTagFloat)), Fact(2), Chunk("data", Float32({0.25f, -0.25f}))}), 1,
       44100, 16, {8192, -8192}, 2},
      {"extensible 24-bit stereo",
       Riff({Chunk("fmt ", Extensible(2, 48000, 24, kTagPcm)), Chunk("data", Pcm24({0x100000, -0x100000}))}), 2, 48000,
       16, {0x1000, -0x1000}, 1},
      {"LIST, cue and bext before the samples",
       Riff({Chunk("fmt ", Format(kTagPcm, 2, 22050, 16)), ListInfo(), Cue(), Bext(), Chunk("data", stereo16)}), 2,
       22050, 16, {1000, -1000, 32767, -32768}, 0},
      {"odd chunk with its pad byte before the samples",
       Riff({Chunk("fmt ", Format(kTagPcm, 1, 22050, 16)), Chunk("junk", {1, 2, 3}), Chunk("data", Pcm16({7, -7}))}), 1,
       22050, 16, {7, -7}, 0},
      {"odd 8-bit data with its pad byte, then a LIST",
       Riff({Chunk("fmt ", Format(kTagPcm, 1, 8000, 8)), Chunk("data", {0x10, 0x20, 0x30}), ListInfo()}), 1, 8000, 8,
       {0x10, 0x20, 0x30}, 0},
      {"format chunk of 18 bytes (cbSize 0)",
       [] {
         // Adds the two-byte cbSize to the plain 16-byte header, which a reader expecting exactly
         // 16 bytes would trip over.
         Bytes fmt = Format(kTagPcm, 1, 22050, 16);
         Le16(fmt, 0);
         return Riff({Chunk("fmt ", fmt), Chunk("data", Pcm16({5, -5}))});
       }(),
       1, 22050, 16, {5, -5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    auto sound = platform::audio::DecodeSound(c.file.data(), c.file.size(), &error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->format.channels, c.channels);
    EXPECT_EQ(sound->format.sampleRate, c.rate);
    // Stops here on a mismatch, because the depth decides how the bytes are read below.
    ASSERT_EQ(sound->format.bitsPerSample, c.bits);
    std::vector<int> got;
    if (c.bits == 8) {
      got.assign(sound->data.begin(), sound->data.end());
    } else {
      for (int16_t v : Samples16(*sound)) got.push_back(v);
    }
    // Guards the indexing below and also catches a pad byte taken for a sample: the odd 8-bit case
    // must give 3 values, not 4.
    ASSERT_EQ(got.size(), c.samples.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.samples[i], c.tolerance) << "sample " << i;
  }
}

}  // namespace wave_writers_test

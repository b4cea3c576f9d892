// The member decoders on short streams worked out by hand, and their refusals.
#include "engine/world/zip/zip_decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/zip/zip_archive.h"

namespace {

using namespace engine::world::zip;

// Packs (value, bit count) pairs least significant bit first.
std::vector<uint8_t> Bits(const std::vector<std::pair<uint32_t, int>>& fields) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int n = 0;
  for (auto [value, count] : fields) {
    acc |= static_cast<uint64_t>(value & ((1u << count) - 1)) << n;
    n += count;
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Unshrink, WidensToTenBitsThenClearsPartially) {
  // 65 'A'               -> "A"
  // 66 'B'               -> "B",   257 = "AB" (A + first byte of B)
  // 256, 1               -> codes are 10 bits from here
  // 257                  -> "AB",  258 = "BA"
  // 256, 2               -> 257 and 258 are no prefix of another entry: both freed
  // 66 'B'               -> "B",   257 = "AB" + "B" = "ABB" (the previous string was 257's "AB")
  // 257                  -> "ABB", 258 = "BA"
  // Without the clear, the last 257 would still read "AB".
  auto stream = Bits({{65, 9}, {66, 9}, {256, 9}, {1, 9}, {257, 10}, {256, 10}, {2, 10}, {66, 10}, {257, 10}});
  std::vector<uint8_t> out(8);
  ASSERT_TRUE(Unshrink(stream, out));
  EXPECT_EQ(Text(out), "ABABBABB");
}

TEST(Unshrink, RefusesBadStreams) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int>> fields;
    size_t size;
  } cases[] = {
      // 258 is neither defined nor the code this step defines (257).
      {"undefined code", {{65, 9}, {258, 9}}, 3},
      // After the clear 257 is free again and 258 is not the next code.
      {"code freed by the clear", {{65, 9}, {66, 9}, {257, 9}, {256, 9}, {2, 9}, {258, 9}}, 8},
      {"unknown control code", {{65, 9}, {256, 9}, {3, 9}, {66, 9}}, 2},
      {"first code not a literal", {{257, 9}}, 2},
      {"widening past 13 bits",
       {{256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 13}, {1, 13}, {65, 14}},
       1},
      {"stream ends short", {{65, 9}, {66, 9}}, 5},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.size);
    EXPECT_FALSE(Unshrink(Bits(c.fields), out)) << c.what;
  }
}

// Follower sets for 255 down to 0: all empty except `a` (97) = {'b'}.
std::vector<std::pair<uint32_t, int>> FollowerSets() {
  std::vector<std::pair<uint32_t, int>> fields;
  for (int c = 255; c >= 0; --c) {
    if (c == 'a') {
      fields.push_back({1, 6});
      fields.push_back({'b', 8});
    } else {
      fields.push_back({0, 6});
    }
  }
  return fields;
}

TEST(Unreduce, EscapeAndMatch) {
  // Factor 1: length mask 0x7F, distance = (V >> 7) * 256 + byte + 1.
  auto fields = FollowerSets();
  fields.insert(fields.end(), {
                                  {'a', 8},           // after 0 (empty set): 8 bits          -> "a"
                                  {0, 1}, {0, 1},     // after 'a': follower 0 = 'b'          -> "b"
                                  {'c', 8},           //                                      -> "c"
                                  {144, 8},           // escape
                                  {1, 8},             // V = 1: length 1 + 3 = 4
                                  {2, 8},             // distance 2 + 1 = 3                   -> "abca"
                                  {144, 8}, {0, 8},   // escape, 0: the byte 144 itself
                              });
  std::vector<uint8_t> out(8);
  ASSERT_TRUE(Unreduce(Bits(fields), 1, out));
  EXPECT_EQ(Text(out), std::string("abcabca\x90"));
}

TEST(Unreduce, LongLengthAndFactorFourDistance) {
  // Factor 4: mask 0x0F; V = 0x1F: distance high bits 1, length 15 = the
  // mask, so one more length byte (2): 15 + 2 + 3 = 20 bytes from 256 + 0 + 1 back,
  // before the start: zeros.
  std::vector<std::pair<uint32_t, int>> fields;
  for (int c = 255; c >= 0; --c) fields.push_back({0, 6});
  fields.insert(fields.end(), {{'q', 8}, {144, 8}, {0x1F, 8}, {2, 8}, {0, 8}});
  std::vector<uint8_t> out(21, 0xEE);
  ASSERT_TRUE(Unreduce(Bits(fields), 4, out));
  EXPECT_EQ(out[0], 'q');
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(Unreduce, RefusesBadStreams) {
  std::vector<uint8_t> out(4);
  EXPECT_FALSE(Unreduce(Bits({{33, 6}}), 1, out)) << "a follower set above 32";
  auto fields = FollowerSets();
  fields.push_back({'a', 8});
  EXPECT_FALSE(Unreduce(Bits(fields), 1, out)) << "stream ends short";
  EXPECT_FALSE(Unreduce({}, 5, out)) << "factor out of range";
}

TEST(Explode, LengthCodeSixtyThreeTakesEightMoreBits) {
  // No literal tree, 4 KB dictionary: literals are 8 plain bits, minimum match 2.
  // Length and distance trees: one byte of count - 1 (3), then four bytes of
  // (16 repeats, 6 bits) = 0xF5 each. All 64 codes are 6 bits; handed out from
  // the last symbol, so symbol s has the code 63 - s, read most significant bit first.
  std::vector<uint8_t> stream = {3, 0xF5, 0xF5, 0xF5, 0xF5, 3, 0xF5, 0xF5, 0xF5, 0xF5};
  auto body = Bits({
      {1, 1}, {'x', 8},          // literal "x"
      {0, 1},                    // a match:
      {0, 6},                    //   low distance bits 0
      {1, 1}, {1, 1}, {1, 1},    //   distance symbol 0 = code 111111 -> distance 1
      {1, 1}, {1, 1}, {1, 1},
      {0, 1}, {0, 1}, {0, 1},    //   length symbol 63 = code 000000
      {0, 1}, {0, 1}, {0, 1},
      {5, 8},                    //   63 + 5 + 2 = 70 bytes
  });
  stream.insert(stream.end(), body.begin(), body.end());
  std::vector<uint8_t> out(71);
  ASSERT_TRUE(Explode(stream, 0, out));
  EXPECT_EQ(Text(out), std::string(71, 'x'));
  // The same stream read with a literal tree expected finds no valid tree.
  std::vector<uint8_t> other(71);
  EXPECT_FALSE(Explode(stream, 4, other));
}

TEST(Explode, RefusesBadTrees) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  } cases[] = {
      // 64 codes of 1 bit: far more than the code space holds.
      {"over-subscribed", {3, 0xF0, 0xF0, 0xF0, 0xF0, 3, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF}},
      // Lengths 1, 2 and 62 of 6: the 6-bit codes end at 0xF800 (16-bit
      // aligned), where no 2-bit code can begin.
      {"misaligned", {5, 0x00, 0x01, 0xF5, 0xF5, 0xF5, 0xD5, 3, 0xF5, 0xF5, 0xF5, 0xF5, 0xFF}},
      // 48 lengths where 64 are needed.
      {"too few lengths", {2, 0xF5, 0xF5, 0xF5, 3, 0xF5, 0xF5, 0xF5, 0xF5, 0xFF}},
      {"tree bytes cut off", {3, 0xF5}},
      {"stream ends short", {3, 0xF5, 0xF5, 0xF5, 0xF5, 3, 0xF5, 0xF5, 0xF5, 0xF5, 0x01}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(4);
    EXPECT_FALSE(Explode(c.stream, 0, out)) << c.what;
  }
}

TEST(Inflate, RefusesInvalidAndShortStreams) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t size;
  } cases[] = {
      // BFINAL 1, BTYPE 3: a reserved block type.
      {"block type 3", {0x07, 0x00}, 1},
      // A stored block of "hi" whose complement length is wrong.
      {"stored length complement", {0x01, 0x02, 0x00, 0x00, 0x00, 'h', 'i'}, 2},
      // A valid stored block of "hi" for a member of 3 bytes.
      {"ends short", {0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, 3},
      // The same block for a member of 1 byte: the stream runs longer than the member.
      {"runs long", {0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.size);
    EXPECT_FALSE(Inflate(c.stream, out)) << c.what;
  }
  std::vector<uint8_t> good = {0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, out(2);
  ASSERT_TRUE(Inflate(good, out));
  EXPECT_EQ(Text(out), "hi");
}

// A local record: the 30-byte header, the name, then the data.
std::vector<uint8_t> LocalRecord(uint16_t flags, uint16_t method, uint32_t size, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r = {0x50, 0x4B, 0x03, 0x04, 20, 0};
  auto put16 = [&](uint32_t v) { r.push_back(v & 0xFF), r.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  put16(flags), put16(method), put16(0), put16(0x21), put32(0);
  put32(static_cast<uint32_t>(data.size())), put32(size), put16(1), put16(0);
  r.push_back('m');
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

TEST(InflateMember, MethodsAndRefusals) {
  const std::vector<uint8_t> hi = {'h', 'i'};
  const std::vector<uint8_t> deflatedHi = {0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'};
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    bool ok;
  } cases[] = {
      {"stored", LocalRecord(0, 0, 2, hi), true},
      {"deflated", LocalRecord(0, 8, 2, deflatedHi), true},
      {"encrypted", LocalRecord(1, 8, 2, deflatedHi), false},
      {"method 7", LocalRecord(0, 7, 2, hi), false},
      {"method 9", LocalRecord(0, 9, 2, hi), false},
      {"stored shorter than its size", LocalRecord(0, 0, 3, hi), false},
      {"above 256 MB", LocalRecord(0, 0, 0x40000000u, hi), false},
      {"record shorter than its header", std::vector<uint8_t>(20, 0), false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(InflateMember(c.record, out), c.ok) << c.what;
    if (c.ok) EXPECT_EQ(out, hi) << c.what;
    else EXPECT_TRUE(out.empty()) << c.what;
  }
  // A header whose compressed size runs past the record.
  auto record = LocalRecord(0, 0, 2, hi);
  record[18] = 200;
  std::vector<uint8_t> out;
  EXPECT_FALSE(InflateMember(record, out));
}

}  // namespace

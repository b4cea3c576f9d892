// The compile program's records and the cache entries: what is written reads
// back; cut, lying or altered records are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/effects/hlsl_wire.h"
#include "tests/support/test_helpers.h"

namespace engine::effects {
namespace {

// Builds a successful reply with each of its lists filled, which the tests send through the
// encoders and decoders. Replies and requests must come back with equal fields, and a cache entry
// opens only under the key it was written with. That key is derived from the request and the
// compile program's version string.
wire::Reply Sample() {
  wire::Reply r;
  r.ok = true;
  r.result.glsl = "#version 330\nvoid main() {}\n";
  r.result.uniforms = {{"World", "fx.World"}, {"Colour", "fx.Colour"}};
  r.result.samplers = {"BaseSampler"};
  r.result.inputs = {{0, 0, 0}, {5, 1, 1}};
  return r;
}

TEST(HlslWire, RecordsReadBackAsWritten) {
  const wire::Reply reply = Sample();
  auto back = wire::DecodeReply(wire::EncodeReply(reply));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->result.glsl, reply.result.glsl);
  EXPECT_EQ(back->result.uniforms, reply.result.uniforms);
  EXPECT_EQ(back->result.samplers, reply.result.samplers);
  EXPECT_EQ(back->result.inputs, reply.result.inputs);
  // ok is left at its default, so this reply stands for a failed compile and carries just a
  // message.
  wire::Reply failed;
  failed.message = "x.fx(3): error X3000: oops";
  auto message = wire::DecodeReply(wire::EncodeReply(failed));
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->ok);
  EXPECT_EQ(message->message, failed.message);

  const HlslRequest request{"float4 f() : COLOR { return 1; }", "x.fx", "f", "ps_2_0"};
  auto q = wire::DecodeRequest(wire::EncodeRequest(request));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->source, request.source);
  EXPECT_EQ(q->profile, "ps_2_0");
  // The key changes with the request and with the compile program.
  const uint64_t key = wire::RequestKey(request, "v1");
  EXPECT_NE(key, wire::RequestKey(request, "v2"));
  HlslRequest other = request;
  other.profile = "ps_3_0";
  EXPECT_NE(key, wire::RequestKey(other, "v1"));

  const std::vector<uint8_t> entry = wire::EncodeCacheEntry(key, reply);
  ASSERT_TRUE(wire::DecodeCacheEntry(entry, key));
  // The bytes are intact here; the wrong key alone must refuse them.
  EXPECT_FALSE(wire::DecodeCacheEntry(entry, key + 1));
  // A failed compile is never an entry.
  EXPECT_FALSE(wire::DecodeCacheEntry(wire::EncodeCacheEntry(key, failed), key));
}

TEST(HlslWire, MalformedRecordsAreRefused) {
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/effect_reply";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    // The same samples go to both decoders, so neither may take a damaged reply for a good record.
    EXPECT_FALSE(wire::DecodeReply(bytes)) << name;
    EXPECT_FALSE(wire::DecodeCacheEntry(bytes, 0x1122334455667788ull)) << name;
    ++seen;
  }
  // An empty folder would pass the loop without a check.
  EXPECT_GT(seen, 0u);
  // Every cut of a good record is refused.
  const std::vector<uint8_t> good = wire::EncodeReply(Sample());
  // n runs from 0 to one byte short of the whole, so the empty record is covered and the good one
  // is not.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(wire::DecodeReply(std::span(good.data(), n))) << n;
}

}  // namespace
}  // namespace engine::effects

// The wire records' parsers: what they refuse and what they cut.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/net/envelope.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace engine::net;

// Writes each word low byte first, whatever the byte order of the machine running the test: 4
// becomes 4, 0, 0, 0. The cases below use it for the kind and length in front of a message.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}
// Takes a by value, so appending leaves the caller's vector alone. It puts data that is not a
// whole number of words behind a header from Le.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NetMessage, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than its header", {1, 0, 0, 0, 4, 0, 0}},
      {"kind 0", Le({0, 4, 7})},
      {"kind 9", Le({9, 4, 7})},
      {"length past the packet", Cat(Le({4, 9}), {1, 2, 3, 4, 5, 6, 7, 8})},
      {"length short of the packet", Cat(Le({4, 2}), {1, 2, 3})},
      {"integer of 3 bytes", Cat(Le({1, 3}), {1, 2, 3})},
      {"float of 8 bytes", Le({2, 8, 0, 0})},
      {"text without its zero", Cat(Le({3, 3}), {'a', 'b', 'c'})},
      {"empty text", Le({3, 0})},
      {"negative length", Le({4, 0xFFFFFFFFu})},
  };
  // Each case is a kind, a length and the data. The length has to match the bytes that follow
  // exactly: {4, 9} before 8 bytes claims one too many, {4, 2} before 3 bytes one too few.
  for (const Case& c : cases) {
    NetMessage message;
    // 77 is none of the accepted kinds 1 to 8, so finding it unchanged shows that a refused
    // message did not overwrite the caller's kind.
    message.kind = 77;
    EXPECT_FALSE(ParseNetMessage(c.bytes.data(), c.bytes.size(), message)) << c.what;
    EXPECT_EQ(message.kind, 77) << c.what << ": touched on failure";
  }
}

TEST(NetMessage, EveryKindRoundTripsAndLongTextsAreCut) {
  for (int32_t kind = 1; kind <= 8; ++kind) {
    // Kinds 1 and 2 carry a four-byte number, and kind 3 is text that is refused without a closing
    // zero; data ending in 0 therefore suits kinds 3 to 8 alike.
    std::vector<uint8_t> data = kind <= 2 ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>{9, 8, 7, 0};
    const auto bytes = WriteNetMessage(kind, data.data(), data.size());
    // The 8 extra bytes are the kind and the length, four each.
    ASSERT_EQ(bytes.size(), data.size() + 8);
    NetMessage message;
    ASSERT_TRUE(ParseNetMessage(bytes.data(), bytes.size(), message)) << kind;
    EXPECT_EQ(message.kind, kind);
    EXPECT_EQ(message.data, data);
  }
  // 300 characters and their zero make 301 bytes; 256 come back, the last of them zero, so 255
  // characters survive the cut.
  std::string text(300, 'x');
  std::vector<uint8_t> long_(text.begin(), text.end());
  long_.push_back(0);
  const auto bytes = WriteNetMessage(3, long_.data(), long_.size());
  NetMessage message;
  ASSERT_TRUE(ParseNetMessage(bytes.data(), bytes.size(), message));
  EXPECT_EQ(message.data.size(), 256u);
  EXPECT_EQ(message.data.back(), 0);
  // A zero inside the text ends it.
  const std::vector<uint8_t> inner = {'a', 0, 'b', 0};
  // The same message object still holds the 256 bytes from above, so the comparison also shows
  // that parsing replaces old data instead of appending to it.
  const auto split = WriteNetMessage(3, inner.data(), inner.size());
  ASSERT_TRUE(ParseNetMessage(split.data(), split.size(), message));
  EXPECT_EQ(message.data, (std::vector<uint8_t>{'a', 0}));
}

TEST(Envelope, ClassesOutsideTheProtocolAndShortHeadersAreRefused) {
  const auto good = WriteEnvelope(Class::Data, 5, 0, nullptr, 0);
  Envelope e;
  ASSERT_TRUE(ParseEnvelope(good.data(), good.size(), e));
  EXPECT_EQ(e.sender, 5u);
  EXPECT_EQ(e.bodySize, 0u);
  // Tries every prefix from 0 bytes up to one less than the header; the whole header with an empty
  // body was accepted above.
  for (size_t cut = 0; cut < kEnvelopeSize; ++cut) EXPECT_FALSE(ParseEnvelope(good.data(), cut, e)) << cut;
  for (uint8_t kind : {0, 10, 255}) {
    // A fresh copy per value keeps the class in byte 0 the only difference from the envelope that
    // parsed.
    auto bad = good;
    bad[0] = kind;
    EXPECT_FALSE(ParseEnvelope(bad.data(), bad.size(), e)) << int(kind);
  }
}

TEST(Search, RequestsAndRepliesOfOtherGamesOrShortOnesAreRefused) {
  const auto request = WriteSearchRequest();
  ASSERT_EQ(request.size(), kSearchRequestSize);
  EXPECT_TRUE(ParseSearchRequest(request.data(), request.size()));
  EXPECT_FALSE(ParseSearchRequest(request.data(), request.size() - 1)) << "shorter than a reply could be";
  auto foreign = request;
  // XOR with 0xFF flips all eight bits, so the byte is certain to differ whatever the id is.
  foreign[8] ^= 0xFF;  // first byte of the application id
  EXPECT_FALSE(ParseSearchRequest(foreign.data(), foreign.size()));

  SearchReply reply{{1, 2, 3}, 2, 4, "Battle"};
  const auto bytes = WriteSearchReply(reply);
  EXPECT_LE(bytes.size(), kSearchReplyMaxSize);
  SearchReply back;
  ASSERT_TRUE(ParseSearchReply(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.name, "Battle");
  EXPECT_EQ(back.players, 2);
  EXPECT_EQ(back.maxPlayers, 4);
  EXPECT_EQ(back.instance, reply.instance);
  auto other = bytes;
  other[8] ^= 0xFF;
  EXPECT_FALSE(ParseSearchReply(other.data(), other.size(), back)) << "foreign application id";
  // The name comes last in the reply, so dropping one byte takes away just its zero.
  EXPECT_FALSE(ParseSearchReply(bytes.data(), bytes.size() - 1, back)) << "name without its zero";
  auto huge = WriteSearchReply({{}, 2, 300, "x"});
  EXPECT_FALSE(ParseSearchReply(huge.data(), huge.size(), back)) << "maximum over 255";
}

TEST(Players, TablesAndJoinRequestsCheckEveryField) {
  const auto table = WritePlayers(2, {{1, 0, "Host"}, {2, 1, "Me"}});
  uint32_t you = 0;
  std::vector<PlayerEntry> players;
  ASSERT_TRUE(ParsePlayers(table.data(), table.size(), you, players));
  EXPECT_EQ(you, 2u);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[1].name, "Me");
  EXPECT_EQ(players[1].local, 1);
  for (size_t cut = 0; cut < table.size(); ++cut) EXPECT_FALSE(ParsePlayers(table.data(), cut, you, players)) << cut;
  // Only the two leading words, receiver 2 and a count of 100000, with no entry behind them: a
  // reader that believed the count would run past the 8 bytes.
  const auto many = Le({2, 100000});
  EXPECT_FALSE(ParsePlayers(many.data(), many.size(), you, players)) << "a count no table can hold";

  JoinRequest request{kApplicationId, kProtocolVersion, {7}, "Anna"};
  auto bytes = WriteJoinRequest(request);
  JoinRequest back;
  ASSERT_TRUE(ParseJoinRequest(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.name, "Anna");
  // The request stays valid up to the zero of its name, so the single added byte is the reason for
  // the refusal.
  bytes.push_back(1);
  EXPECT_FALSE(ParseJoinRequest(bytes.data(), bytes.size(), back)) << "bytes after the name";
}

TEST(Peers, AddressTablesRoundTripAndWrongSizesAreRefused) {
  // Both ports are above 32767, so they would come back negative if handled as signed 16-bit
  // numbers.
  const std::vector<PeerEntry> peers = {{2, 0x0100007F, 40000}, {3, 0x0100007F, 40001}};
  const auto bytes = WritePeers(peers);
  std::vector<PeerEntry> back;
  ASSERT_TRUE(ParsePeers(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].id, 3u);
  EXPECT_EQ(back[1].port, 40001);
  EXPECT_EQ(back[1].host, 0x0100007Fu);
  EXPECT_FALSE(ParsePeers(bytes.data(), bytes.size() - 1, back));
  auto extra = bytes;
  extra.push_back(0);
  EXPECT_FALSE(ParsePeers(extra.data(), extra.size(), back));
  Guid instance{};
  uint32_t id = 0;
  const auto rejoin = WriteRejoin({4, 5}, 7);
  ASSERT_TRUE(ParseRejoin(rejoin.data(), rejoin.size(), instance, id));
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(instance[1], 5);
  EXPECT_FALSE(ParseRejoin(rejoin.data(), 19, instance, id));
}

// Every sample kept in tests/malformed/net_envelope fails as what it is named after.
TEST(Malformed, SamplesFailCleanly) {
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/net_envelope";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration. Stream buffer iterators also keep whitespace bytes, which formatted reading
    // would skip.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Envelope envelope;
    NetMessage message;
    SearchReply reply;
    const bool envelopeOk = ParseEnvelope(bytes.data(), bytes.size(), envelope);
    // The body is looked at only once the envelope has parsed and its class is Data, so a sample
    // may have a sound envelope and still count as refused.
    const bool messageOk =
        envelopeOk && envelope.kind == Class::Data && ParseNetMessage(envelope.body, envelope.bodySize, message);
    EXPECT_FALSE(messageOk) << entry.path();
    EXPECT_FALSE(ParseSearchReply(bytes.data(), bytes.size(), reply)) << entry.path();
    EXPECT_FALSE(ParseSearchRequest(bytes.data(), bytes.size())) << entry.path();
    ++count;
  }
  // Without this an empty folder would pass, since the loop would check nothing.
  EXPECT_GE(count, 5);
}

}  // namespace

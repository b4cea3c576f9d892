// The writer: the encoding of values and texts, the buffers' sizes, growth,
// overflow and flushes, and the host's throttling.
#include <cmath>

#include "tests/game/net/net_game_fixture.h"

namespace {

using namespace nettest;

// Copies the first mainUsed bytes of memblock 1 one at a time, so capacity reserved but not yet
// filled stays out of the comparisons. With mainUsed at 0 the block isn't touched and the result
// is empty.
std::vector<uint8_t> MainBytes() {
  const int32_t used = gn::NetOutputBuffer.mainUsed;
  std::vector<uint8_t> out(static_cast<size_t>(used));
  for (int32_t i = 0; i < used; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(MemblockByte(1, i));
  return out;
}
// Copies through memcpy because the floats in a record start at odd offsets such as 3 and 9. There
// is no bounds check, so at least four bytes must remain from `at`.
float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  float f;
  std::memcpy(&f, b.data() + at, 4);
  return f;
}
// Walks the queued records by their length and collects the type of each, read low byte first from
// bytes 1 and 2. Wrong lengths would put the walk inside a record and yield false types.
std::vector<int> TypesIn(const std::vector<uint8_t>& b) {
  std::vector<int> types;
  size_t at = 0;
  while (at + 3 <= b.size()) {
    const int type = b[at + 1] | (b[at + 2] << 8);
    // A zero type ends the walk, so zero filling after the last record isn't taken for records.
    if (type == 0) break;
    types.push_back(type);
    // Types 100 to 999 take 65 bytes whatever they carry; other types do so when the kind byte at
    // offset 8 is 3, a text. Everything else takes 13, so a 2001 with an integer moves the walk
    // from 0 to 13.
    const bool longRecord = type == 100 || (type >= 101 && type <= 999) || (at + 8 < b.size() && b[at + 8] == 3);
    at += longRecord ? 65 : 13;
  }
  return types;
}

TEST_F(NetGame, ValuesTravelAsTheirKindAndArriveAsTheySet) {
  struct Case {
    const char* what;
    int integer;
    float real;
    std::string text;
    int kind;
    float wire;        // the float on the wire (kinds 1 and 2)
    int length;
    int readInteger;
    float readReal;
    std::string readText;
  } cases[] = {
      {"an integer travels as its float", 5, 0.0f, "", 1, 5.0f, 13, 5, 0.0f, ""},
      {"a real travels times 1000, truncated", 0, 1.2345f, "", 2, 1234.0f, 13, 0, 1.234f, ""},
      {"a negative real truncates toward zero", 0, -2.0009f, "", 2, -2000.0f, 13, 0, -2.0f, ""},
      {"real 0.0 sends the integer", 7, 0.0f, "", 1, 7.0f, 13, 7, 0.0f, ""},
      {"a text wins over the values", 7, 2.5f, "Berlin", 3, 0.0f, 65, 0, 0.0f, "Berlin"},
      {"60 characters arrive as 54", 0, 0.0f, std::string(60, 'x'), 3, 0.0f, 65, 0, 0.0f, std::string(54, 'x')},
  };
  StartAsClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no queued bytes, so MainBytes returns this case's record alone and its
    // size can be compared with the record length.
    gn::ClearNetBuffers();
    gn::SendNetRecord(0, 1001, 0x1234, 5, 6, 7, c.integer, c.real, c.text.c_str());
    const auto bytes = MainBytes();
    ASSERT_EQ(bytes.size(), static_cast<size_t>(c.length));
    EXPECT_EQ(bytes[1] | (bytes[2] << 8), 1001);
    EXPECT_EQ(bytes[3] | (bytes[4] << 8), 0x1234);
    EXPECT_EQ(bytes[5], 5);
    EXPECT_EQ(bytes[6], 6);
    EXPECT_EQ(bytes[7], 7);
    EXPECT_EQ(bytes[8], c.kind);
    if (c.kind != 3) {
      EXPECT_EQ(FloatAt(bytes, 9), c.wire);
    } else {
      // The text field runs from byte 9 to byte 64. Of 60 characters, 55 go on the wire with a
      // zero in byte 64, and the reader then hands over 54 of them.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 9)), c.text.substr(0, 55));
      EXPECT_EQ(bytes[64], 0);
    }
    // The same bytes read back by the host's reader.
    applied_.clear();
    Deliver(bytes);
    // A pause still marked here could hold the reader back, so it is cleared before the record is
    // read.
    gd::SelectionState.replayBusy = 0;
    ASSERT_EQ(gn::ReadNetRecords(Now()), 1);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0].integer, c.readInteger);
    EXPECT_NEAR(applied_[0].real, c.readReal, 1e-6);
    EXPECT_EQ(applied_[0].text, c.readText);
  }
}

TEST_F(NetGame, NothingIsQueuedOutsideANetworkGame) {
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  gn::SendNetRecord(0, 5, 1, 0, 0, 0, 9, 0.0f, "");
  gn::SendNetEngineCommand(0, 203, 12, values);
  EXPECT_EQ(MemblockExists(1), 0);
  StartAsClient();
  // The object number 0x0102 makes the byte order visible: byte 3 must hold 2 and byte 4 must hold
  // 1, with the command number 203 in byte 5.
  gn::SendNetEngineCommand(0, 203, 0x0102, values);
  const auto bytes = MainBytes();
  ASSERT_EQ(bytes.size(), 65u);
  EXPECT_EQ(bytes[1], 100);
  EXPECT_EQ(bytes[3], 2);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 203);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(FloatAt(bytes, 6 + 4 * i), values[i]);
  // Eight floats from byte 6 end before byte 38, and the 27 bytes left of the 65 must be zero.
  for (size_t i = 38; i < 65; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(NetGame, TheMainBufferGrowsByThirtyLongRecordsUpToNinety) {
  StartAsClient();
  const float values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 1; i <= 90; ++i) {
    gn::PackNetRecord(0, 114, -1, 0, 0, 0, 0, 0.0f, "", -1, -1, values);
    // Thirty records of 65 bytes fill 1950, so the steps come at record 31 (3900) and record 61
    // (5850). Record 90 fills the last step exactly.
    const int32_t expected = i <= 30 ? 1950 : i <= 60 ? 3900 : 5850;
    ASSERT_EQ(gn::NetOutputBuffer.mainSize, expected) << "after record " << i;
    ASSERT_EQ(MemblockSize(1), expected);
  }
  EXPECT_EQ(MemblockExists(2), 0);
  EXPECT_EQ(MemblockExists(3), 0) << "the scratch block lives only while a buffer grows";
  // The 91st goes to the overflow; the records already queued kept their bytes.
  gn::PackNetRecord(0, 114, -1, 0, 0, 0, 0, 0.0f, "", -1, -1, values);
  EXPECT_EQ(gn::NetOutputBuffer.overflowUsed, 65);
  EXPECT_EQ(gn::NetOutputBuffer.overflowSize, 1950);
  const auto bytes = MainBytes();
  EXPECT_EQ(TypesIn(bytes), std::vector<int>(90, 114));
  // Record 90 starts at 89 * 65 = 5785. Its values follow a 3-byte header, and the tenth lies 36
  // bytes further on.
  EXPECT_EQ(FloatAt(bytes, 89 * 65 + 3 + 36), 10.0f);
  // Once the main buffer has been sent, the overflow becomes the main buffer.
  DeleteMemblock(1);
  gn::PackNetRecord(0, 114, -1, 0, 0, 0, 0, 0.0f, "", -1, -1, values);
  // The record moved over from the overflow and the new one make 130 bytes. The size is the 65
  // bytes carried over plus one growth step of 1950, which gives 2015.
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 130);
  EXPECT_EQ(gn::NetOutputBuffer.mainSize, 65 + 1950);
  EXPECT_EQ(MemblockExists(2), 0);
  EXPECT_EQ(gn::NetOutputBuffer.overflowUsed, 0);
}

// Full buffers: a sending run (and, mended, any writer) sends the main
// buffer at once; nothing queued is lost.
TEST_F(NetGame, FullBuffersSendAtOnceAndDropNothing) {
  for (bool run : {true, false}) {
    SCOPED_TRACE(run ? "sending run" : "outside a sending run");
    // Both passes share one test, so the fixture is rebuilt by hand; otherwise messages, reports
    // and buffers of the first pass would be counted in the second.
    TearDown();
    SetUp();
    StartAsClient();
    gd::NetSyncState.sendingRun = run ? 1 : 0;
    gd::NetSyncState.guaranteedSend = 1;
    const int total = 200;
    for (int i = 0; i < total; ++i) {
      // The first value is the record's serial number, by which it is found again after sending;
      // the other nine are zero.
      const float values[10] = {static_cast<float>(i)};
      gn::PackNetRecord(1, 114, -1, 0, 0, 0, 0, 0.0f, "", -1, -1, values);
    }
    const auto sent = Received();
    ASSERT_EQ(sent.size(), 1u);
    // One message carries the 90 records of a full main buffer, which leaves 110 of the 200 in the
    // two blocks.
    EXPECT_EQ(sent[0].size(), 5850u);
    EXPECT_EQ(frames_, 1);
    // Every record once and in order: the sent message, then the new main buffer, then the overflow.
    std::vector<float> order;
    for (size_t at = 0; at + 65 <= sent[0].size(); at += 65) order.push_back(FloatAt(sent[0], at + 3));
    for (int32_t at = 0; at < gn::NetOutputBuffer.mainUsed; at += 65) order.push_back(MemblockFloat(1, at + 3));
    for (int32_t at = 0; at < gn::NetOutputBuffer.overflowUsed; at += 65) order.push_back(MemblockFloat(2, at + 3));
    ASSERT_EQ(order.size(), static_cast<size_t>(total));
    std::vector<float> sorted = order;
    // The sorted serial numbers must equal 0 to 199, so a lost record and one sent twice both show
    // up.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < total; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], static_cast<float>(i));
    EXPECT_EQ(reports_.size(), run ? 0u : 1u);
  }
}

TEST_F(NetGame, TheHostInABattleAtHighLatencyKeepsOnlyTheNewRecordAndTheControls) {
  StartAsHost();
  gd::GameState = 3;
  gn::Hooks().battleModeActive = [] { return true; };
  gn::SendNetRecord(0, 2001, 4, 0, 0, 1, 10, 0.0f, "");
  gn::SendNetRecord(0, 1005, 0, 0, 0, 1, 1, 0.0f, "");
  gn::SendNetRecord(0, 2003, 5, 0, 0, 1, 10, 0.0f, "");
  gn::SendNetRecord(0, 1015, 0, 0, 0, 1, 3, 0.0f, "");
  EXPECT_EQ(TypesIn(MainBytes()), (std::vector<int>{2001, 1005, 2003, 1015})) << "latency below 1000";
  gd::MaxLatency = 1000;
  gn::SendNetRecord(0, 2004, 6, 0, 0, 1, 10, 0.0f, "");
  // With the latency at 1000, the queued 2001 and 2003 give way to the new 2004, while 1005 and
  // 1015 stay. Three short records make 39 bytes.
  EXPECT_EQ(TypesIn(MainBytes()), (std::vector<int>{1005, 1015, 2004}));
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 39);
  // Outside the battle a latency of 10,000 makes the writer wait and lower it.
  gd::GameState = 0;
  gd::MaxLatency = 10000;
  const int32_t before = Now();
  gn::SendNetRecord(0, 5, 1, 0, 0, 0, 1, 0.0f, "");
  // The wait shows on the test clock as 200 ms, and the latency falls by 300 to 9700 before the
  // record is queued behind the others.
  EXPECT_EQ(Now() - before, 200);
  EXPECT_EQ(gd::MaxLatency, 9700);
  EXPECT_EQ(TypesIn(MainBytes()), (std::vector<int>{1005, 1015, 2004, 5}));
}

TEST_F(NetGame, ASendingRunOutsideABattleStartsWithTheLargestBuffer) {
  StartAsClient();
  struct Case {
    bool run, battle;
    int32_t size;
  } cases[] = {{false, false, 1950}, {true, false, 5850}, {true, true, 1950}};
  for (const Case& c : cases) {
    // The size is chosen when the buffer is created, so the previous case's buffer has to go
    // first.
    gn::ClearNetBuffers();
    gd::NetSyncState.sendingRun = c.run;
    gd::GameState = c.battle ? 3 : 0;
    gn::SendNetRecord(0, 5, 1, 0, 0, 0, 1, 0.0f, "");
    EXPECT_EQ(gn::NetOutputBuffer.mainSize, c.size) << c.run << c.battle;
  }
}

}  // namespace

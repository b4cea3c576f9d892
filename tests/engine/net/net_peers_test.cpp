// Sessions over real ENet on 127.0.0.1 with other machines in other processes
// (tests/engine/net/net_peer.cpp), started with platform::spawn and stopped by
// their process ids. This process is one machine of each session. Every wait
// is for an event (a message, a player or session event); its limit is
// reached only when the event never comes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/support/session_port.h"
#include "tests/engine/net/start_net_modules.h"
#include "net_peer_program.h"

namespace {

namespace en = engine::net;

// What a wait for an event gives it: only a fault takes this long.
constexpr uint32_t kEventLimit = 120000;

struct Got {
  int32_t kind = 0;
  int32_t sender = 0;
  int32_t integer = 0;
  float real = 0;
  std::string text;
  std::vector<uint8_t> bytes;
};

class NetPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port for the session that no other test is handed now.
    port_ = std::to_string(testsupport::SessionPort());
    ASSERT_NE(port_, "0");
    setenv("VALTORIA_NET_PORT", port_.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_TIMEOUT_MS", "2000", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "200", 1);
    engine::core::ErrorState()->code = 0;
    core_ = nettest::StartNetModules(links_);
  }
  void TearDown() override {
    en::Destructor();
    engine::memblock::Destructor();
    for (int pid : peers_) {
      if (platform::spawn::Running(pid)) platform::spawn::Stop(pid);
    }
  }
  int Spawn(const std::vector<std::string>& arguments) {
    const int pid = platform::spawn::Start(NET_PEER_PROGRAM, arguments, "");
    EXPECT_GT(pid, 0);
    peers_.push_back(pid);
    return pid;
  }
  // Reads messages and player events until `done` or `ms` pass.
  bool Pump(uint32_t ms, const std::function<bool()>& done) {
    const uint32_t start = platform::Milliseconds();
    while (!done()) {
      if (platform::Milliseconds() - start > ms) return false;
      ReceiveNetMessage();
      if (NetMessageWaiting() != 0) {
        Got g;
        g.kind = NetMessageKind();
        g.sender = NetMessageSender();
        g.integer = CurrentNetInteger();
        g.real = CurrentNetFloat();
        if (g.kind == 3) g.text = CurrentNetString();
        if (g.kind == 4) {
          NetMessageToMemblock(2);
          const uint8_t* p = reinterpret_cast<const uint8_t*>(GetMemblockPtr(2));
          g.bytes.assign(p, p + MemblockSize(2));
        }
        got_.push_back(std::move(g));
        continue;
      }
      if (int32_t n = NetPlayerJoined(); n != 0) joined_.push_back(n);
      if (int32_t n = NetPlayerLeft(); n != 0) left_.push_back(n);
      platform::SleepMilliseconds(1);
    }
    return true;
  }
  // Texts, integers and floats are never guaranteed: a busy machine's transport
  // may drop them, so a question is asked again until its answer comes.
  bool Ask(const std::function<void()>& send, const std::function<bool()>& answered) {
    const uint32_t start = platform::Milliseconds();
    while (platform::Milliseconds() - start < kEventLimit) {
      send();
      if (Pump(700, answered)) return true;
    }
    return false;
  }
  // Polls the session events until `done`; false when it has not come within the event limit.
  bool AwaitSessionEvent(const std::function<bool()>& done) {
    const uint32_t start = platform::Milliseconds();
    while (!done()) {
      if (platform::Milliseconds() - start > kEventLimit) return false;
      lost_ += NetSessionLost();
      migrated_ += NetHostMigrated();
      platform::SleepMilliseconds(5);
    }
    return true;
  }
  // A further stretch of polls: an event reported twice would show here.
  void PollSessionEventsAgain() {
    for (int i = 0; i < 200; ++i) {
      lost_ += NetSessionLost();
      migrated_ += NetHostMigrated();
      platform::SleepMilliseconds(5);
    }
  }
  std::vector<Got> Texts(const std::string& text) const {
    std::vector<Got> out;
    for (const Got& g : got_) {
      if (g.kind == 3 && g.text == text) out.push_back(g);
    }
    return out;
  }

  std::string port_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  std::vector<int> peers_;
  std::vector<Got> got_;
  std::vector<int32_t> joined_, left_;
  int lost_ = 0, migrated_ = 0;
};

std::vector<std::string> RowTexts() {
  std::vector<std::string> out;
  const auto& list = engine::core::GetCoreData()->Checklist;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.rows[i].text);
  return out;
}

TEST_F(NetPeers, AHostAndTwoJoinersExchangeEveryKindAndLeaveOnePerCall) {
  // Nobody is lost here: a time-out that a megabyte's transfer on a busy
  // machine never reaches.
  setenv("VALTORIA_NET_TIMEOUT_MS", "30000", 1);
  HostNetSession("Battle", "Host", 4, 2);
  ASSERT_EQ(NetSessionActive(), 1);
  Spawn({"join", "Anna"});
  Spawn({"join", "Ben"});
  ASSERT_TRUE(Pump(kEventLimit, [&] { return joined_.size() == 2; }));
  EXPECT_NE(joined_[0], joined_[1]);

  ChooseNetConnection(1, ("127.0.0.1:" + port_).c_str());
  ListNetSessions();
  ASSERT_EQ(RowTexts(), std::vector<std::string>{"Battle (3/4)"});
  EXPECT_EQ(core_->Checklist.rows[0].a, 3);
  EXPECT_EQ(core_->Checklist.rows[0].b, 4);

  ListNetPlayers();
  ASSERT_EQ(core_->Checklist.count, 3);
  const auto& host = core_->Checklist.rows[0];
  EXPECT_STREQ(host.text, "Host");
  EXPECT_EQ(host.b, 1);
  EXPECT_EQ(host.c, 1);
  EXPECT_EQ(host.d, 1);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(core_->Checklist.rows[i].c, 0);
    EXPECT_EQ(core_->Checklist.rows[i].d, 0);
  }
  // The joiners come in either order.
  const int annaRow = std::strcmp(core_->Checklist.rows[1].text, "Anna") == 0 ? 1 : 2;
  ASSERT_STREQ(core_->Checklist.rows[annaRow].text, "Anna");
  const int32_t anna = core_->Checklist.rows[annaRow].a;

  // To everyone: both answer.
  ASSERT_TRUE(Ask([] { SendNetString("hello", 0); }, [&] {
    const auto echoes = Texts("echo:hello");
    for (const Got& g : echoes) {
      if (g.sender != echoes[0].sender) return true;
    }
    return false;
  }));
  // To a number without a player: nothing, and no error recorded.
  SendNetString("nobody", 9);
  EXPECT_EQ(engine::core::ErrorState()->code, 0);

  // The player list as a joiner sees it.
  ASSERT_TRUE(Ask([&] { SendNetString("players", anna); },
                  [&] { return !got_.empty() && got_.back().text.find(';') != std::string::npos; }));
  const std::string list = got_.back().text;
  // Numbers are each machine's own; ids, the local and the host flags are the session's.
  EXPECT_TRUE(std::regex_search(list, std::regex("(^|;)Host:[0-9]+:1:0:1;"))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("(^|;)Anna:[0-9]+:[23]:1:0;"))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("(^|;)Ben:[0-9]+:[23]:0:0;"))) << list;

  // Kinds 1-4 to one player and back.
  auto kind = [&](int32_t k) {
    for (const Got& g : got_) {
      if (g.kind == k) return &g;
    }
    return static_cast<const Got*>(nullptr);
  };
  got_.clear();
  ASSERT_TRUE(Ask([&] { SendNetInteger(-123456, anna); }, [&] { return kind(1) != nullptr; }));
  EXPECT_EQ(kind(1)->integer, -123456);
  ASSERT_TRUE(Ask([&] { SendNetFloat(3.25f, anna); }, [&] { return kind(2) != nullptr; }));
  EXPECT_EQ(kind(2)->real, 3.25f);
  MakeMemblock(1, 1 << 20);
  for (int i = 0; i < (1 << 20); i += 4099) WriteMemblockByte(1, i, i & 0xFF);
  SendNetMemblock(anna, 1, 1);  // guaranteed, and so is the answer
  ASSERT_TRUE(Pump(kEventLimit, [&] { return kind(4) != nullptr; }));
  ASSERT_EQ(kind(4)->bytes.size(), 1u << 20);
  EXPECT_EQ(0, std::memcmp(kind(4)->bytes.data(), reinterpret_cast<const void*>(GetMemblockPtr(1)), 1 << 20));

  // A text read twice: the second time empty.
  bool read = false;
  const uint32_t asked = platform::Milliseconds();
  while (!read && platform::Milliseconds() - asked < kEventLimit) {
    SendNetString("twice", anna);
    const uint32_t start = platform::Milliseconds();
    while (!read && platform::Milliseconds() - start < 700) {
      ReceiveNetMessage();
      read = NetMessageWaiting() != 0 && NetMessageKind() == 3;
      if (!read) platform::SleepMilliseconds(1);
    }
  }
  ASSERT_TRUE(read);
  EXPECT_STREQ(CurrentNetString(), "echo:twice");
  EXPECT_STREQ(CurrentNetString(), "");

  // Both leave: reported one per call.
  ASSERT_TRUE(Ask([] { SendNetString("quit", 0); }, [&] { return left_.size() == 2; }));
  EXPECT_NE(left_[0], left_[1]);
}

TEST_F(NetPeers, AKilledHostIsReportedLostOnce) {
  const int host = Spawn({"host", "Boss", "4", "2"});
  ChooseNetConnection(1, ("127.0.0.1:" + port_).c_str());
  const uint32_t start = platform::Milliseconds();
  while (NetSessionActive() == 0 && platform::Milliseconds() - start < kEventLimit) JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  ListNetPlayers();
  ASSERT_EQ(core_->Checklist.count, 2);
  ASSERT_EQ(core_->Checklist.rows[0].d, 1);
  const int32_t boss = core_->Checklist.rows[0].a;
  ASSERT_TRUE(Ask([&] { SendNetString("ping", boss); }, [&] { return !Texts("echo:ping").empty(); }));
  ASSERT_TRUE(platform::spawn::Stop(host));
  // After the transport's time-out.
  ASSERT_TRUE(AwaitSessionEvent([&] { return lost_ > 0; })) << "never reported lost";
  PollSessionEventsAgain();
  EXPECT_EQ(lost_, 1);
  EXPECT_EQ(migrated_, 0);
  EXPECT_EQ(NetSessionActive(), 0);
}

TEST_F(NetPeers, WhenTheHostOfAKindOneSessionIsKilledAJoinerTakesOverAndTheOthersGoOn) {
  const int host = Spawn({"host", "Boss", "4", "1"});
  ChooseNetConnection(1, ("127.0.0.1:" + port_).c_str());
  const uint32_t start = platform::Milliseconds();
  while (NetSessionActive() == 0 && platform::Milliseconds() - start < kEventLimit) JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  ASSERT_EQ(en::OwnPlayerId(), 2u) << "the first joiner: the lowest id after the host's";
  Spawn({"join", "Other"});
  ASSERT_TRUE(Pump(kEventLimit, [&] { return joined_.size() == 1; }));
  const int32_t other = joined_[0];
  ASSERT_TRUE(Ask([&] { SendNetString("before", other); }, [&] { return !Texts("echo:before").empty(); }));

  ASSERT_TRUE(platform::spawn::Stop(host));
  // After the transport's time-out: taken over, or lost.
  ASSERT_TRUE(AwaitSessionEvent([&] { return migrated_ > 0 || lost_ > 0; })) << "neither taken over nor lost";
  PollSessionEventsAgain();
  EXPECT_EQ(migrated_, 1);
  EXPECT_EQ(lost_, 0);
  EXPECT_EQ(NetSessionActive(), 1);
  // The other joiner came back under its old id and number.
  ASSERT_TRUE(Ask([&] { SendNetString("after", other); }, [&] { return !Texts("echo:after").empty(); }));
  EXPECT_EQ(Texts("echo:after")[0].sender, other);
  ListNetPlayers();
  ASSERT_EQ(core_->Checklist.count, 2);
  EXPECT_STREQ(core_->Checklist.rows[0].text, "Me");
  EXPECT_EQ(core_->Checklist.rows[1].b, 3);
  SendNetString("quit", 0);
}

TEST_F(NetPeers, APeerInALongEngineWaitStaysConnected) {
  HostNetSession("Battle", "Host", 4, 2);
  Spawn({"join", "Sleeper"});
  ASSERT_TRUE(Pump(kEventLimit, [&] { return joined_.size() == 1; }));
  // Asked once: a second ask would only queue a second wait.
  SendNetString("wait 10000", joined_[0]);
  ASSERT_TRUE(Pump(kEventLimit, [&] { return !Texts("back").empty(); }));
  EXPECT_TRUE(left_.empty());
  SendNetString("quit", 0);
}

}  // namespace

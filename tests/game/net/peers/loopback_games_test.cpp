// Whole network games on 127.0.0.1: a host and its clients, each a process of
// net_game_player running the sample scenario headless at four times real
// speed, meet, give their orders, and play the month out. This process only
// starts them, gives the signals, and compares what they leave behind. It
// waits for what the processes do (the files they leave), never for a time:
// the limits of its waits are reached only when a process never gets there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "loopback_game.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/support/session_port.h"
#include "net_game_player_program.h"

namespace {

namespace fs = std::filesystem;
using namespace loopback;

// Every process ends by itself after this long at the latest: a limit only a
// fault reaches, even on a small busy machine under the sanitizers.
constexpr int kProcessSeconds = 300;
// The transport's time-out: a connection no process of these games answers
// for this long is lost. The program's own is 5 s; a busy machine that keeps
// a process from its transport while it works through a month (or sends the
// month's upload to a client that is slow to read it) would reach that, so
// these games take one that only a process that is really gone reaches.
constexpr int32_t kTransportTimeout = 30000;
// Every player starts its game from this seed (the program takes it from
// VALTORIA_SEED, else from the clock): the computer's nations move and fight
// in every run alike. VALTORIA_LOOPBACK_SEED plays the tests from another
// seed. Seed 1's games hold moves whose units are on their way longer than
// the client's pause ceiling: the client's replay must wait for them.
constexpr const char* kSeed = "1";
// The battle test plays one more seed, whose game fights its land battle in
// another province.
constexpr const char* kSecondBattleSeed = "2";

// Where the tests' random numbers start: VALTORIA_LOOPBACK_SEED, else the default.
std::string Seed() {
  const char* seed = std::getenv("VALTORIA_LOOPBACK_SEED");
  return seed != nullptr && *seed != '\0' ? seed : kSeed;
}

class LoopbackGames : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = std::to_string(testsupport::SessionPort());
    ASSERT_NE(port_, "0");
    setenv("VALTORIA_NET_PORT", port_.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_TIMEOUT_MS", std::to_string(kTransportTimeout).c_str(), 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    setenv("VALTORIA_SEED", Seed().c_str(), 1);
    root_ = testing::TempDir() + "loopback_games_" + port_;
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    for (const auto& [name, pid] : pids_) Kill(name);
    if (!HasFailure() && std::getenv("VALTORIA_KEEP_PEER_FILES") == nullptr) fs::remove_all(root_);
  }
  std::string Folder(const std::string& name) const { return root_ + "/" + name; }
  std::string File(const std::string& name, const char* file) const { return Folder(name) + "/" + file; }
  bool Has(const std::string& name, const char* file) const { return fs::exists(File(name, file)); }

  static std::string List(const std::vector<int32_t>& nations) {
    std::string out;
    for (int32_t n : nations) out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
  }
  void Start(const std::string& name, std::vector<std::string> arguments) {
    fs::create_directories(Folder(name));
    arguments.insert(arguments.begin() + 1, {Folder(name), std::to_string(kProcessSeconds)});
    const int pid = platform::spawn::Start(NET_GAME_PLAYER_PROGRAM, arguments, "");
    ASSERT_GT(pid, 0) << name;
    pids_[name] = pid;
  }
  void Host(int32_t nation, const std::vector<int32_t>& clients, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {"host", std::to_string(nation), List(clients)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Start("host", arguments);
  }
  void Client(const std::string& name, int32_t nation, int32_t host, const std::vector<int32_t>& clients,
              std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {"client", std::to_string(nation), std::to_string(host), List(clients)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Start(name, arguments);
  }
  void Rogue(const std::string& name, int32_t nation, int32_t host, const std::vector<int32_t>& clients,
             const std::string& kind) {
    Start(name, {"rogue", std::to_string(nation), std::to_string(host), List(clients), kind});
  }
  // Waits on the real clock until `done` or the process limit.
  template <typename Done>
  bool Await(Done done, int64_t ms = kProcessSeconds * 1000) {
    const int64_t start = RealMilliseconds();
    while (!done()) {
      if (RealMilliseconds() - start > ms) return false;
      platform::SleepMilliseconds(20);
    }
    return true;
  }
  // Ends a process at once, as a crash or a pulled plug would: its
  // connections say nothing more.
  void Kill(const std::string& name) {
    if (!platform::spawn::Running(pids_[name])) return;
    ::kill(pids_[name], SIGKILL);
    Await([&] { return !platform::spawn::Running(pids_[name]); }, 5000);
  }
  bool Ended(const std::string& name) { return !platform::spawn::Running(pids_[name]); }
  void AwaitEnd(const std::vector<std::string>& names) {
    for (const std::string& name : names) EXPECT_TRUE(Await([&] { return Ended(name); })) << name << " still runs";
  }
  // The end of a game: once every client has ended its month (or its
  // process), the host may leave; then every process ends.
  void EndGame(const std::string& host, const std::vector<std::string>& clients) {
    for (const std::string& client : clients)
      EXPECT_TRUE(Await([&] { return Has(client, kMonthSave) || Ended(client); })) << client << " never ended its month";
    WriteText(File(host, kLeaveSignal), "");
    std::vector<std::string> all = clients;
    all.insert(all.begin(), host);
    AwaitEnd(all);
  }
  std::string Outcome(const std::string& name) { return ReadText(File(name, kDone)); }
  void Go(const std::string& name) { WriteText(File(name, kGoSignal), ""); }

  // The shared tables of two machines' temporary savegames (of the last
  // month end, or of another file name) are equal.
  void ExpectSameSharedTables(const std::string& a, const std::string& b, const std::string& save = kMonthSave) {
    SCOPED_TRACE(save);
    const std::vector<uint8_t> left = ReadFile(File(a, save.c_str())), right = ReadFile(File(b, save.c_str()));
    ASSERT_FALSE(left.empty()) << a << " wrote no savegame";
    ASSERT_FALSE(right.empty()) << b << " wrote no savegame";
    const std::vector<std::string> differences = SharedTableDifferences(left, right);
    std::string first;
    for (size_t i = 0; i < differences.size() && i < 10; ++i) first += "\n  " + differences[i];
    EXPECT_TRUE(differences.empty()) << a << " and " << b << " differ in " << differences.size() << " places:" << first;
  }
  // Every move call the host sent during the game started on the client, in
  // the same order: a client that refuses one plays another game from there
  // on. The moves files name the first move that differs and how many moves
  // each machine made month by month.
  void ExpectSameMoves(const std::string& host, const std::string& client) {
    auto lines = [&](const std::string& name) {
      std::vector<std::string> out;
      std::istringstream in(ReadText(File(name, kMoves)));
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    };
    const std::vector<std::string> sent = lines(host), replayed = lines(client);
    EXPECT_FALSE(sent.empty()) << host << " sent no move";
    if (sent == replayed) return;
    auto perMonth = [](const std::vector<std::string>& moves) {
      std::map<std::string, int32_t> counts;
      for (const std::string& m : moves) ++counts[m.substr(0, m.find(" |"))];
      std::string out;
      for (const auto& [month, count] : counts) out += " " + month + ": " + std::to_string(count);
      return out;
    };
    size_t i = 0;
    while (i < sent.size() && i < replayed.size() && sent[i] == replayed[i]) ++i;
    ADD_FAILURE() << client << " replayed other moves than " << host << " sent; move " << i + 1 << ": "
                  << (i < sent.size() ? sent[i] : "none") << " sent, " << (i < replayed.size() ? replayed[i] : "none")
                  << " replayed\n  sent" << perMonth(sent) << "\n  replayed" << perMonth(replayed);
  }
  // The lines of a process's events file.
  std::vector<std::string> Events(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(ReadText(File(name, kEvents)));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The events of the month (from the game's start to the end of its first month).
  std::vector<std::string> MonthEvents(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : Events(name))
      if (line.rfind("month |", 0) == 0) out.push_back(line);
    return out;
  }
  // Every file under a process's user folder with its bytes.
  std::map<std::string, std::vector<uint8_t>> Files(const std::string& name) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& entry : fs::recursive_directory_iterator(Folder(name) + "/data"))
      if (entry.is_regular_file()) out[entry.path().string()] = ReadFile(entry.path().string());
    return out;
  }
  // A nation's order file as the order file reader reads it.
  static game::data::NationOrders ReadOrders(const std::vector<uint8_t>& bytes, int32_t nation) {
    game::data::ResetNationOrders(nation);
    EXPECT_TRUE(game::data::ReadOrderBytes(bytes, nation, "order file"));
    return game::data::NationOrderTable[nation];
  }

  std::string port_, root_;
  std::map<std::string, int> pids_;
};

// A port for a second session that no other test is handed now.
std::string FreePort() {
  const uint16_t port = testsupport::SessionPort();
  return port == 0 ? "" : std::to_string(port);
}

// Two hosts hold their lobbies open, each on a port of its own; a client's
// lobby, whose searches reach both as they would on a local network, joins
// the first it finds and, while its frames go on, lists the other session
// in the row below its game's name (the joined host's settings).
TEST_F(LoopbackGames, AClientLobbyListsTheSessionsOfTwoHosts) {
  const std::string second = FreePort();
  ASSERT_FALSE(second.empty());
  ASSERT_NE(second, port_);
  Start("hostA", {"lobby-host", "0", "1"});
  setenv("VALTORIA_NET_PORT", second.c_str(), 1);
  Start("hostB", {"lobby-host", "3", "1,2"});
  setenv("VALTORIA_NET_PORT", port_.c_str(), 1);
  // Both sessions open before the client searches: a client that joined one
  // would listen on the other's port were it still free.
  ASSERT_TRUE(Await([&] { return Has("hostA", kOpenMark) && Has("hostB", kOpenMark); })) << "a session did not open";
  Start("client", {"lobby-client", "1", port_ + "," + second});
  EXPECT_TRUE(Await([&] { return Ended("client"); })) << "the client still runs";
  EXPECT_EQ(Outcome("client"), "ok\n");
  std::vector<std::string> rows;
  std::istringstream in(ReadText(File("client", kSessionRows)));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 5u);
  // Row 1: the joined host's settings; row 2: the other host's session,
  // named by its settings, with its players and the most it takes.
  const bool joinedA = rows[0].find("2 players") != std::string::npos;
  EXPECT_EQ(rows[0].rfind("NEW   ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("NEW   ", 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find(joinedA ? "3 players" : "2 players"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(joinedA ? "(1/3)" : "(1/2)"), std::string::npos) << rows[1];
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i], "---") << "row " << i + 1;
  Go("hostA");
  Go("hostB");
  AwaitEnd({"hostA", "hostB"});
  EXPECT_EQ(Outcome("hostA"), "ok\n");
  EXPECT_EQ(Outcome("hostB"), "ok\n");
}

// A client's orders reach the host's order file for its nation, and both
// machines start phase 50 of the same month.
TEST_F(LoopbackGames, AClientsOrdersReachTheHostsOrderFile) {
  Host(0, {3});
  Client("client", 3, 0, {3}, {"research"});
  EndGame("host", {"client"});
  EXPECT_EQ(Outcome("host"), "ok\n");
  EXPECT_EQ(Outcome("client"), "ok\n");
  const std::vector<uint8_t> sent = ReadFile(File("client", kOwnOrders));
  const std::vector<uint8_t> received = ReadFile(File("host", "w3.ord"));
  ASSERT_FALSE(sent.empty());
  ASSERT_FALSE(received.empty());
  ASSERT_TRUE(game::data::ReadOrderBytes(sent, 3, "sent"));
  const game::data::NationOrders client = game::data::NationOrderTable[3];
  ASSERT_TRUE(game::data::ReadOrderBytes(received, 3, "received"));
  const game::data::NationOrders host = game::data::NationOrderTable[3];
  EXPECT_GT(client.moves[0].orderNumber, 0);
  EXPECT_GT(client.production[0].orderNumber, 0);
  EXPECT_GT(client.research[0].orderNumber, 0);
  const game::data::MoveOrder &m = host.moves[0], &want = client.moves[0];
  EXPECT_EQ(m.fromProvince, want.fromProvince);
  EXPECT_EQ(m.fromSlot, want.fromSlot);
  EXPECT_EQ(m.toProvince, want.toProvince);
  EXPECT_EQ(m.count, want.count);
  EXPECT_EQ(m.orderNumber, want.orderNumber);
  EXPECT_EQ(host.production[0].city, client.production[0].city);
  EXPECT_EQ(host.production[0].unitType, client.production[0].unitType);
  EXPECT_EQ(host.production[0].count, client.production[0].count);
  EXPECT_EQ(host.research[0].city, client.research[0].city);
  EXPECT_EQ(host.research[0].researchClass, client.research[0].researchClass);
  EXPECT_EQ(host.research[0].level, client.research[0].level);
  EXPECT_EQ(ReadText(File("host", kExecutionMark)), ReadText(File("client", kExecutionMark)));
  EXPECT_FALSE(ReadText(File("host", kExecutionMark)).empty());
  ExpectSameSharedTables("host", "client");
}

// The same stacks fight two battles in one month. In the sample scenario's
// first month nation 5 (the computer's) fights a land battle next to
// province 27, its beaten stacks falling back there with hits below a whole
// unit; nation 0's air stacks attack 27 in the air phase. The host sets each
// battle up afresh (the hits a stack carried out of the first battle are
// dropped), and the client follows the host's begin of each battle: when the
// execution ends, before the month's upload could hide a difference, both
// machines hold the same units and hits in every stack. Nation 0's aircraft
// fly home after the air phase; the month ends with them ready for orders on
// both machines, not only on the host. Which province the land battle is
// fought in depends on where the random numbers start: the test names none,
// and plays two starts.
TEST_F(LoopbackGames, AClientSetsUpEachBattleAsTheHostDoes) {
  std::vector<std::string> seeds = {Seed()};
  if (seeds[0] != kSecondBattleSeed) seeds.push_back(kSecondBattleSeed);
  for (const std::string& seed : seeds) {
    SCOPED_TRACE("seed " + seed);
    if (seed != seeds[0]) {
      const std::string port = FreePort();
      ASSERT_FALSE(port.empty());
      setenv("VALTORIA_NET_PORT", port.c_str(), 1);
    }
    setenv("VALTORIA_SEED", seed.c_str(), 1);
    const std::string host = "host" + seed, client = "client" + seed;
    Start(host, {"host", "0", "3", "air-attacks=27"});
    Client(client, 3, 0, {3});
    EndGame(host, {client});
    EXPECT_EQ(Outcome(host), "ok\n");
    EXPECT_EQ(Outcome(client), "ok\n");
    // Both kinds of battle were fought (each with a box, as a player fights in each).
    const std::string boxes = ReadText(File(host, kBattleBoxes));
    EXPECT_EQ(boxes.rfind("51 ", 0), 0u) << "no land battle first:\n" << boxes;
    EXPECT_NE(boxes.find("53 27\n"), std::string::npos) << boxes;
    const std::string hostStacks = ReadText(File(host, kExecutionEnd));
    ASSERT_FALSE(hostStacks.empty());
    // The stacks in 27 are there, the hits of those that fell back dropped
    // by the air battle's set-up.
    std::istringstream lines(hostStacks);
    int32_t defenders = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("27 0 ", 0) != 0) continue;
      ++defenders;
      EXPECT_EQ(line.substr(line.size() - 7), " hits 0") << line;
    }
    EXPECT_GT(defenders, 0) << hostStacks;
    EXPECT_EQ(ReadText(File(client, kExecutionEnd)), hostStacks);
    ExpectSameSharedTables(host, client);
    ExpectSameMoves(host, client);
  }
}

// A host and a client play the first month of the sample scenario twice
// from the same seed: the second game is the first again, its battles, the
// stacks the execution leaves and the tables of the month end, on both
// machines.
TEST_F(LoopbackGames, TwoGamesFromOneSeedArePlayedAlike) {
  for (const char* game : {"1", "2"}) {
    SCOPED_TRACE(std::string("game ") + game);
    if (std::string(game) == "2") {
      const std::string port = FreePort();
      ASSERT_FALSE(port.empty());
      setenv("VALTORIA_NET_PORT", port.c_str(), 1);
    }
    const std::string host = std::string("host") + game, client = std::string("client") + game;
    Start(host, {"host", "0", "3"});
    Client(client, 3, 0, {3});
    EndGame(host, {client});
    EXPECT_EQ(Outcome(host), "ok\n");
    EXPECT_EQ(Outcome(client), "ok\n");
  }
  const std::string boxes = ReadText(File("host1", kBattleBoxes));
  EXPECT_FALSE(boxes.empty()) << "no battle in the first month";
  EXPECT_EQ(ReadText(File("host2", kBattleBoxes)), boxes);
  const std::string stacks = ReadText(File("host1", kExecutionEnd));
  ASSERT_FALSE(stacks.empty());
  for (const char* name : {"client1", "host2", "client2"}) EXPECT_EQ(ReadText(File(name, kExecutionEnd)), stacks) << name;
  for (const char* name : {"client1", "host2", "client2"}) ExpectSameSharedTables("host1", name);
  ExpectSameMoves("host1", "client1");
  ExpectSameMoves("host2", "client2");
  EXPECT_EQ(ReadText(File("host2", kMoves)), ReadText(File("host1", kMoves)));
}

// Three machines play the first month of the sample scenario: the host
// evaluates it, the clients replay it and take the month-end upload, and all
// three temporary savegames hold the same shared tables.
TEST_F(LoopbackGames, AHostAndTwoClientsEndTheMonthWithTheSameTables) {
  Host(0, {3, 5});
  Client("east", 3, 0, {3, 5});
  Client("west", 5, 0, {3, 5});
  EndGame("host", {"east", "west"});
  for (const char* name : {"host", "east", "west"}) {
    EXPECT_EQ(Outcome(name), "ok\n") << name;
    EXPECT_EQ(MonthEvents(name), std::vector<std::string>{}) << name << ": nobody is lost during the month";
  }
  EXPECT_EQ(ReadText(File("east", kExecutionMark)), ReadText(File("host", kExecutionMark)));
  EXPECT_EQ(ReadText(File("west", kExecutionMark)), ReadText(File("host", kExecutionMark)));
  ExpectSameSharedTables("host", "east");
  ExpectSameSharedTables("host", "west");
  ExpectSameMoves("host", "east");
  ExpectSameMoves("host", "west");

  // The comparison sees a stack that differs, and passes over a slot without a count.
  const std::vector<uint8_t> save = ReadFile(File("host", kMonthSave));
  const std::vector<Section> sections = SplitSaveGame(save);
  size_t province = 0;
  for (const Section& s : sections) {
    if (s.tag == "Province:") break;
    province += s.tag.size() + 2 + s.bytes.size();
  }
  province += std::string("Province:\r\n").size();
  std::vector<uint8_t> changed = save;
  bool stack = false, empty = false;
  for (size_t slot = 0; slot < 160 * 32 && !(stack && empty); ++slot) {
    const size_t at = province + (slot / 32) * (36 + 32 * 64) + 36 + (slot % 32) * 64;
    const bool counted = changed[at + 8] != 0;
    if (counted && !stack) {
      changed[at + 4] ^= 1;  // the unit type of a stack
      EXPECT_EQ(SharedTableDifferences(save, changed).size(), 1u);
      changed[at + 4] ^= 1;
      stack = true;
    } else if (!counted && !empty) {
      changed[at + 4] ^= 1;
      EXPECT_TRUE(SharedTableDifferences(save, changed).empty());
      changed[at + 4] ^= 1;
      empty = true;
    }
  }
  EXPECT_TRUE(stack && empty);
}

// A host and a client play the sample scenario to its end, moved two months
// after its start in each machine's own copy of the data: three months, each
// with both players' orders, then the month end finds the scenario over.
// Both machines played the same months, reach the end of the game with the
// same result (a draw: nobody conquers that quickly), hold the same tables
// in their last temporary savegames and lose nobody on the way; then each
// leaves the game as the end screen's O.K. does, and every process ends
// without a machine left waiting for another.
TEST_F(LoopbackGames, AHostAndAClientPlayTheGameToItsEnd) {
  if (kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  constexpr int32_t kMonthsToTheEnd = 2;
  const std::string toTheEnd = "to-the-end=" + std::to_string(kMonthsToTheEnd);
  Host(0, {3}, {toTheEnd});
  Client("client", 3, 0, {3}, {toTheEnd});
  for (const char* name : {"host", "client"})
    EXPECT_TRUE(Await([&] { return Has(name, kGameEnd) || Ended(name); })) << name << " never reached the end";
  AwaitEnd({"host", "client"});
  for (const char* name : {"host", "client"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(name), "ok\n");
    EXPECT_EQ(Events(name), std::vector<std::string>{}) << "nobody is lost, dropped or left waiting";
    std::istringstream months(ReadText(File(name, kMonths)));
    int32_t played = 0;
    for (std::string line; std::getline(months, line);) ++played;
    EXPECT_EQ(played, kMonthsToTheEnd + 1) << ReadText(File(name, kMonths));
  }
  EXPECT_EQ(ReadText(File("client", kMonths)), ReadText(File("host", kMonths)));
  const std::string end = ReadText(File("host", kGameEnd));
  EXPECT_EQ(end.rfind("3 11 ", 0), 0u) << "a draw and the end-of-game screen: " << end;
  EXPECT_EQ(ReadText(File("client", kGameEnd)), end);
  ExpectSameSharedTables("host", "client");
  ExpectSameMoves("host", "client");
}

// A host and two clients play the sample scenario to its end, moved three
// months after its start: at every month end the three machines hold the
// same shared tables, every field of every stack included (the counts of a
// stack that took units in and sent more away than it started with too).
TEST_F(LoopbackGames, AHostAndTwoClientsHoldTheSameTablesAtEveryMonthEnd) {
  if (kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  constexpr int32_t kMonthsToTheEnd = 3;
  const std::string toTheEnd = "to-the-end=" + std::to_string(kMonthsToTheEnd);
  Host(0, {3, 5}, {toTheEnd});
  Client("east", 3, 0, {3, 5}, {toTheEnd});
  Client("west", 5, 0, {3, 5}, {toTheEnd});
  for (const char* name : {"host", "east", "west"})
    EXPECT_TRUE(Await([&] { return Has(name, kGameEnd) || Ended(name); })) << name << " never reached the end";
  AwaitEnd({"host", "east", "west"});
  for (const char* name : {"host", "east", "west"}) EXPECT_EQ(Outcome(name), "ok\n") << name;
  for (int32_t month = 0; month <= kMonthsToTheEnd; ++month) {
    const std::string save = MonthSaveOf(month);
    ASSERT_TRUE(Has("host", save.c_str())) << save;
    ExpectSameSharedTables("host", "east", save);
    ExpectSameSharedTables("host", "west", save);
  }
  ExpectSameMoves("host", "east");
  ExpectSameMoves("host", "west");
}

// A client killed in the middle of the turn: the host notices (by its
// transport's time-out or by the game's own silence limit, whichever comes
// first), the computer plays its nation, the turn ends, and the other client
// still ends with the host's tables.
TEST_F(LoopbackGames, AKilledClientIsNoticedAndTheOtherClientStillEndsEqual) {
  Host(0, {3, 5});
  Client("east", 3, 0, {3, 5}, {"hold"});
  Client("west", 5, 0, {3, 5});
  // West has given its orders; east holds the turn open. Whether west's
  // orders have reached the host before the kill changes nothing checked
  // here: the host drops west either way and the computer plays its nation.
  ASSERT_TRUE(Await([&] { return Has("west", kFinishedMark) && Has("east", kEntryMark); }));
  Kill("west");
  ASSERT_TRUE(Await([&] { return !MonthEvents("host").empty(); })) << "the host never noticed";
  const std::vector<std::string> events = MonthEvents("host");
  ASSERT_EQ(events.size(), 1u);
  std::vector<std::string> parts;
  std::istringstream line(events[0]);
  for (std::string part; std::getline(line, part, '|');) parts.push_back(part.substr(part.find_first_not_of(' ')));
  ASSERT_EQ(parts.size(), 5u) << events[0];
  EXPECT_EQ(parts[1], "box ");
  EXPECT_EQ(parts[2], "LOST PLAYER !!! ");
  // The host's log says why it let nation 5 go.
  const std::string log = ReadText(File("host", kLog));
  EXPECT_NE(log.find("| 5 | lost player | "), std::string::npos) << log;
  Go("east");
  EndGame("host", {"east"});
  EXPECT_EQ(Outcome("host"), "ok\n");
  EXPECT_EQ(Outcome("east"), "ok\n");
  ExpectSameSharedTables("host", "east");
  // Nation 5 is the computer's on both machines.
  for (const char* name : {"host", "east"}) {
    for (const Section& s : SplitSaveGame(ReadFile(File(name, kMonthSave))))
      if (s.tag == "Nations:") {
        const size_t at = 5 * (4 + 8 * 8);
        EXPECT_EQ(s.bytes.at(at), 0) << name;
        EXPECT_EQ(s.bytes.at(3 * (4 + 8 * 8)), 1) << name;
      }
  }
}

// Rogue clients join through the engine module like any other, each with a
// crafted record: the host refuses each with a line in its log and drops
// that client, its savegames and order files stay as they were, and the
// game goes on with the honest client. The sample scenario offers four
// nations (0, 1, 3 and 5): the rogues come two to a game, each asking for
// its nation in the lobby as a client does.
TEST_F(LoopbackGames, TheHostDropsRogueClientsAndTheGameGoesOn) {
  const std::vector<std::vector<std::string>> games = {
      {"orders-for-the-host", "orders-for-another-client"},
      {"move-from-province-200", "production-entry-100"},
      {"politics-field-13", "done-for-the-host"},
      {"start-message", "cut-short"}};
  const std::vector<int32_t> rogueNations = {1, 5};
  std::vector<int32_t> clients = {3};
  clients.insert(clients.end(), rogueNations.begin(), rogueNations.end());
  for (size_t g = 0; g < games.size(); ++g) {
    SCOPED_TRACE("game " + std::to_string(g + 1));
    const std::vector<std::string>& cases = games[g];
    const std::string host = "host" + std::to_string(g + 1), honest = "honest" + std::to_string(g + 1);
    if (g > 0) {
      // A fresh port for the next game.
      const uint16_t port = testsupport::SessionPort();
      ASSERT_NE(port, 0);
      setenv("VALTORIA_NET_PORT", std::to_string(port).c_str(), 1);
    }
    Start(host, {"host", "0", List(clients)});
    Client(honest, 3, 0, clients, {"hold", "research"});  // orders the order entry allows
    for (size_t i = 0; i < cases.size(); ++i) Rogue(cases[i], rogueNations[i], 0, clients, cases[i]);
    // The host has written its order files; nothing more until the honest
    // client gives its orders.
    ASSERT_TRUE(Await([&] { return Has(host, kFinishedMark) && Has(honest, kEntryMark); }));
    const auto before = Files(host);
    ASSERT_FALSE(before.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i]);
      const std::string row = std::to_string(rogueNations[i]);
      Go(cases[i]);
      const bool dropped = Await(
          [&] {
            for (const std::string& line : MonthEvents(host))
              if (line.rfind("month | dropped | " + row + " |", 0) == 0) return true;
            return false;
          });
      EXPECT_TRUE(dropped) << "not dropped";
      bool logged = false;
      std::istringstream log(ReadText(File(host, kLog)));
      for (std::string line; std::getline(log, line);)
        logged = logged || line.find("| " + row + " | type ") != std::string::npos;
      EXPECT_TRUE(logged) << "no line in the host's log:\n" << ReadText(File(host, kLog));
    }
    const auto after = Files(host);
    for (const auto& [path, bytes] : before) {
      auto it = after.find(path);
      ASSERT_TRUE(it != after.end()) << path << " is gone";
      EXPECT_TRUE(it->second == bytes) << path << " changed";
    }
    Go(honest);
    EndGame(host, {honest});
    EXPECT_EQ(Outcome(host), "ok\n");
    EXPECT_EQ(Outcome(honest), "ok\n");
    ExpectSameSharedTables(host, honest);
    // The honest client's orders reached the host as it gave them.
    const game::data::NationOrders given = ReadOrders(ReadFile(File(honest, kOwnOrders)), 3);
    const game::data::NationOrders received = ReadOrders(ReadFile(File(host, "w3.ord")), 3);
    EXPECT_EQ(received.production[0].count, given.production[0].count);
    EXPECT_EQ(received.production[0].unitType, given.production[0].unitType);
    EXPECT_EQ(received.moves[0].toProvince, given.moves[0].toProvince);
    AwaitEnd(cases);
  }
}

}  // namespace

/*
 * Runs a multiplayer session over a message transport and offers it to the engine as commands.
 * ServiceNetTransport polls the transport, and HandleTransportEvent gives each event to HostEvent
 * or ClientEvent depending on State::session. Those turn events into Delivered items, which
 * DrainNetReceive moves into the game's queues and ReceiveNetMessage makes current one at a time.
 * The host numbers the players, announces them and relays data, so a joined machine exchanges
 * messages with its host alone. One State holds everything; its NetLink is made by the first
 * command that needs it and dropped by LeaveNetSession.
 */
#include "engine/net/net.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "engine/core/checklist.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/net/envelope.h"
#include "engine/net/ftp.h"
#include "engine/net/names.h"
#include "platform/services.h"

namespace engine::net {

// Hands one transport event to the host's or the joined machine's side.
void HandleTransportEvent(platform::net::Event& event);
// The host's side alone (a machine that has just become the host).
void HostEventEntry(platform::net::Event& event);

namespace {

namespace pn = platform::net;

// Lies outside the 1 to 255 that SendNetMemblock and NetMessageToMemblock accept, so those
// commands cannot name the block used for conversions.
constexpr int32_t kScratchBlock = 257;
// The player of the machine that opened the session; further ids count up from 2.
// HostRemovePlayers leaves this id alone.
constexpr uint32_t kHostId = 1;
// Connections that have not finished their join hold a slot of the host:
// each for this long at most, this many from one address, and when the
// slots run low (fewer than kSpareSlots free) the oldest of them goes.
constexpr uint32_t kJoinWindowMs = 2000;
constexpr size_t kUnjoinedPerAddress = 4;
constexpr size_t kIncomingSlots = 254;
constexpr size_t kSpareSlots = 4;
constexpr uint32_t kRejoinWindowMs = 5000;  // a player that does not come back to a new host has left
constexpr size_t kMaxPlayers = 255;         // player numbers 1-255: a joined machine's table holds no more
constexpr int kRepliesPerSecond = 50;      // search answers a host gives at most
// System events as the receive loop reports them.
constexpr int32_t kPlayerCreated = 3, kPlayerDestroyed = 5, kSessionLost = 0x31, kBecameHost = 0x101;
// Refusal reasons of a join.
constexpr uint32_t kRefuseFull = 1, kRefuseWrong = 2, kRefuseName = 3;

struct Connection {
  std::string name;
};

// One row of the last search. The instance identifies the session: JoinRow uses it to find the
// same session again after a fresh search has reordered the rows.
struct SessionRow {
  Guid instance{};
  std::string text;  // "%s (%d/%d)"
  int32_t players = 0, maxPlayers = 0;
  pn::Address address;
};

// On a joined machine `connection` is 0 for every player, since all traffic goes through the host.
// On a machine that became host, a player with connection 0 that is not local has yet to come
// back. `local` therefore has to be tested before 0 is read as this machine.
struct Player {
  uint32_t id = 0;
  std::string name;
  uint32_t connection = 0;  // host: the connection it came by (0: this machine)
  bool local = false;
};

// What the transport delivered, in order: data messages and system events.
struct Delivered {
  int32_t system = 0;  // 0: a data message
  uint32_t id = 0;     // the player of a system event
  uint32_t sender = 0, addressee = 0;
  uint32_t connection = 0;  // whose queue limit the message counts against
  NetMessage message;
};

// A data message waiting for ReceiveNetMessage. The connection stays with it so that Unwait can
// take its bytes off the right peer's count once the game reads it.
struct Queued {
  NetMessage message;
  uint32_t sender = 0, addressee = 0;
  uint32_t connection = 0;
};

// The module's one object while it has work: the transport and the session.
struct NetLink {
  uint32_t ownId = 0;
  std::unique_ptr<pn::Transport> transport;
  size_t receiveLimit = 0;  // the receive buffer's ceiling
  int32_t sessionIndex = 0;
  pn::Address address{pn::kBroadcastHost, 0};  // where searches go
  Settings settings;

  // Random bytes chosen by the host that name this session. Search answers carry them, and a join
  // or rejoin with other bytes is turned away.
  Guid instance{};
  std::string sessionName;
  int32_t maxPlayers = 0;
  int32_t kind = 0;
  std::vector<Player> players;  // in order of creation
  uint32_t hostConnection = 0;  // a joined machine's connection to the host
  // Used on the host's side, where it only rises, so a host does not give a departed player's id
  // to someone else. Migrate lifts it above the ids that a new host takes over.
  uint32_t nextId = 2;
  // Set by ClientEvent when the host confirms a player asked for here; AddNetPlayer clears it and
  // then waits for it.
  uint32_t lastAddedLocal = 0;
  struct Unjoined {
    uint32_t since = 0;  // when it connected
    uint32_t host = 0;   // its address
    // Decides which connection is the oldest, since several can arrive within one millisecond and
    // the clock wraps.
    uint64_t order = 0;  // of arrival
  };
  std::map<uint32_t, Unjoined> joining;  // host: connections that have not finished their join
  uint64_t arrivals = 0;
  bool playerLimitLogged = false;        // a joined machine: announcements past the limit were refused
  std::map<uint32_t, size_t> waitingBytes;  // per connection
  std::deque<Delivered> delivered;
  uint32_t replyWindow = 0;
  int repliesInWindow = 0;
  std::vector<SearchReply> found;  // answers gathered by a running search
  // Runs parallel to `found`: the answer at an index came from the address at the same index, so
  // both must be filled and cleared together.
  std::vector<pn::Address> foundFrom;
  // A search in steps (SearchNetSessions): running since when.
  bool stepSearch = false;
  uint32_t stepSearchStart = 0;

  // Host migration (sessions of kind 1).
  bool migrates = false;                 // a joined machine: the host shared where everyone listens
  std::vector<PeerEntry> peers;          // the last table the host shared
  bool rejoining = false;                // a joined machine reconnecting to the new host
  std::map<uint32_t, uint32_t> awaitingRejoin;  // a new host: player id -> since when
  std::vector<pn::Event> early;          // connections to a machine that may become host, before it knows
};

struct CNetQueue {
  CNetQueue* next = nullptr;
  CNetQueue* previous = nullptr;
  std::vector<uint8_t> message;
  uint32_t sender = 0, addressee = 0;
  virtual ~CNetQueue() = default;
};

// What outlives a link stands here beside it: the results of the last search, the core data and
// the transport factory remain after LeaveNetSession. The message queue is here too, so messages
// can still be read once the session is lost.
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;

  std::unique_ptr<NetLink> link;
  std::vector<Connection> connections;
  int32_t chosen = -1;  // 0-based; -1 none
  std::vector<SessionRow> sessions;
  // Player ids by the number the game knows them under. Slot 0 is not handed out, and an id of 0
  // marks a free slot. The numbers are this machine's own; other machines may number the same
  // players differently.
  uint32_t numbers[256] = {};
  int32_t session = 0;  // 0 none, 1 hosting, 2 joined
  // `lost` and `becameHost` stay set until NetSessionLost or NetHostMigrated reads them, each
  // reading clearing its flag. `stop` ends one run of DrainNetReceive.
  uint8_t lost = 0, becameHost = 0, stop = 0;
  std::deque<uint32_t> created, destroyed;
  std::deque<Queued> queue;
  CNetQueue* queueHead = nullptr;  // no code appends to it

  // The current message.
  int32_t kind = 0;
  uint32_t sender = 0, addressee = 0;
  uint8_t waiting = 0;
  // The raw four bytes of an integer or a float message; `kind` tells which, and CurrentNetFloat
  // copies the bits back out.
  int32_t value = 0;
  std::vector<uint8_t> data;
  // Tells a message with empty data from one whose data has already been handed out.
  bool hasData = false;
  char text[256] = {};

  std::function<std::unique_ptr<pn::Transport>()> factory;
};
// The object is built on first use, so calls made during static initialisation of other code find
// it ready.
State& S() {
  static State state;
  return state;
}

void Raise(int32_t code) { core::RaiseRunTimeError(code); }
void Drop(int32_t code) { core::DropRunTimeError(code); }

void Log(const std::string& line) { std::fprintf(stderr, "network: %s\n", line.c_str()); }

size_t EnvNumber(const char* name, size_t fallback) { return platform::EnvironmentNumber(name, fallback); }

void ClearNumbers() { std::fill(std::begin(S().numbers), std::end(S().numbers), 0u); }

void ReleaseCurrentData() {
  S().data.clear();
  S().data.shrink_to_fit();
  S().hasData = false;
}

// Prefers the core data passed in by PassCoreData and falls back on the global one. The result is
// null when neither gives a table, so callers test it, or rely on ScratchFromMessage having done
// so.
core::ModuleLinkTable* Links() {
  core::CoreData* core = S().core != nullptr ? S().core : core::GetCoreData();
  return core != nullptr ? core->Links : nullptr;
}

// ---- The link ----

void ListConnections() {
  // Only the internet connection exists here; the lobbies look for "TCP" in its name.
  S().connections = {{"Internet TCP/IP connection (UDP)"}};
}

// Settings are read anew for each link, so a changed environment takes effect after
// LeaveNetSession. `createdHere` lets JoinNetSession see that no search has run on this link yet.
NetLink* EnsureLink(bool* createdHere = nullptr) {
  if (createdHere != nullptr) *createdHere = false;
  if (S().link) return S().link.get();
  auto link = std::make_unique<NetLink>();
  link->settings = LoadSettings();
  // The message limit counts the payload alone, while the transport sees the envelope around it as
  // well, so its ceiling is higher: a limit of 1000 gives 1008 plus kEnvelopeSize.
  link->receiveLimit = link->settings.messageLimit + kEnvelopeSize + 8;
  S().link = std::move(link);
  ListConnections();
  if (createdHere != nullptr) *createdHere = true;
  return S().link.get();
}

std::unique_ptr<pn::Transport> MakeTransport() {
  return S().factory ? S().factory() : pn::MakeEnetTransport();
}

bool SearchDatagram(const pn::Address& from, const uint8_t* data, size_t size);

// Opens the link's transport on `port` of the listening address (0: any free port).
bool OpenTransport(NetLink& link, uint16_t port, size_t incoming) {
  // Port 0 accepts a transport that is already open, whatever its port. Searches depend on this:
  // one that runs during a session must not close the session's connections. A definite port
  // closes and reopens, which ends every connection.
  if (link.transport && link.transport->IsOpen()) {
    if (port == 0) return true;
    link.transport->Close();
  }
  pn::Address local;
  if (!pn::ParseAddress(link.settings.listen, port, local)) {
    Log("the listening address \"" + link.settings.listen + "\" is not an address");
    return false;
  }
  // The requested port wins even if the text of the listening address carried one of its own.
  local.port = port;
  if (!link.transport) link.transport = MakeTransport();
  pn::Options options;
  options.maxIncoming = incoming;
  options.maxMessage = link.receiveLimit;
  options.timeoutMs = link.settings.timeoutMs;
  if (!link.transport->Open(local, options)) return false;
  // The handler is a plain function without a link argument; it finds the link through S().
  link.transport->SetDatagramHandler(&SearchDatagram);
  return true;
}

// A command that needs a connection and finds none chosen takes the first one.
void EnsureConnection(NetLink& link) {
  if (S().chosen < 0 && !S().connections.empty()) {
    S().chosen = 0;
    link.address = {pn::kBroadcastHost, link.settings.port};
    link.sessionIndex = 0;
  }
}

// The pointer goes into the `players` vector, so adding or removing a player makes it invalid.
// Copy what is needed before such a call.
Player* FindPlayer(uint32_t id) {
  if (!S().link) return nullptr;
  for (Player& p : S().link->players) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Queues an item for DrainNetReceive. Data messages count against their connection's limit, system
// events do not. Going over the limit removes the peer's players on the host, so callers must not
// use player pointers or iterators after the call.
void Deliver(Delivered item) {
  NetLink& link = *S().link;
  if (item.system == 0) {
    size_t& bytes = link.waitingBytes[item.connection];
    // The fixed charge per message makes empty messages count too; without it a peer could queue
    // any number of them under the limit.
    bytes += item.message.data.size() + sizeof(Queued);
    if (bytes > link.settings.queueLimit) {
      Log("a peer sent more than " + std::to_string(link.settings.queueLimit) +
          " bytes that the game has not read: disconnected");
      // Delivered as if it had left.
      link.transport->Disconnect(item.connection);
      pn::Event gone{pn::EventKind::Disconnected, item.connection, {}};
      // Must come before the handler runs: HostEvent erases this map entry, and `bytes` then
      // refers to nothing. The system events the handler delivers are not counted, so this branch
      // is not entered again from there.
      bytes = 0;
      HandleTransportEvent(gone);
      return;
    }
  }
  link.delivered.push_back(std::move(item));
}

void Unwait(uint32_t connection, size_t size) {
  if (!S().link) return;
  auto it = S().link->waitingBytes.find(connection);
  if (it == S().link->waitingBytes.end()) return;
  // Takes off what Deliver added, stopping at 0. The count may already have been reset by a
  // disconnection while older messages of that peer were still waiting to be read, and a plain
  // subtraction would then wrap to a huge number.
  it->second = it->second > size + sizeof(Queued) ? it->second - size - sizeof(Queued) : 0;
}

// A failed send is reported as 8506 and not returned, so loops over several connections carry on
// with the next one.
void SendEnvelope(uint32_t connection, Class kind, uint32_t sender, uint32_t addressee,
                  const std::vector<uint8_t>& body, bool reliable) {
  const std::vector<uint8_t> bytes = WriteEnvelope(kind, sender, addressee, body.data(), body.size());
  if (!S().link->transport->Send(connection, bytes.data(), bytes.size(), reliable)) Drop(8506);
}

// One machine can have several players, so each connection is listed once and a broadcast reaches
// a machine a single time. On a joined machine the list is empty, as its players all have
// connection 0.
std::vector<uint32_t> RemoteConnections() {
  std::vector<uint32_t> out;
  for (const Player& p : S().link->players) {
    if (p.connection != 0 && std::find(out.begin(), out.end(), p.connection) == out.end()) out.push_back(p.connection);
  }
  return out;
}

int32_t PlayerCount() { return S().link ? static_cast<int32_t>(S().link->players.size()) : 0; }

// ---- Host side ----

// Sessions of kind 1: tells every machine where the others listen.
void SharePeers() {
  NetLink& link = *S().link;
  if (link.kind != 1) return;
  std::vector<PeerEntry> table;
  // The host's own players have connection 0 and so stay out of the table. Migrate relies on that:
  // whoever is missing from the table and is not local went away with the host.
  for (const Player& p : link.players) {
    pn::Address address;
    if (p.connection != 0 && link.transport->PeerAddress(p.connection, address)) {
      table.push_back({p.id, address.host, address.port});
    }
  }
  const std::vector<uint8_t> body = WritePeers(table);
  for (uint32_t other : RemoteConnections()) SendEnvelope(other, Class::Peers, kHostId, 0, body, true);
}

// Called both for a machine that joins and for a further player of a known machine. The player is
// stored before the announcements go out, so its own connection is among the receivers and gets
// the entry marked as local.
void HostAddPlayer(uint32_t connection, const std::string& name, bool announceHere) {
  NetLink& link = *S().link;
  // The id is the value `nextId` had before the call. HostJoin and AddNetPlayer read it beforehand
  // to know which id will be given.
  Player player{link.nextId++, name, connection, connection == 0};
  link.players.push_back(player);
  for (uint32_t other : RemoteConnections()) {
    PlayerEntry entry{player.id, static_cast<uint8_t>(other == connection), player.name};
    SendEnvelope(other, Class::PlayerAdded, kHostId, 0, WritePlayerAdded(entry), true);
  }
  if (announceHere) Deliver({kPlayerCreated, player.id, 0, 0, 0, {}});
  SharePeers();
}

// With `onlyId` set, that one player goes and `connection` is ignored; with 0, all players of the
// connection go. `announce` is false when the game itself asked for the removal and needs no event
// about it.
void HostRemovePlayers(uint32_t connection, uint32_t onlyId, bool announce) {
  NetLink& link = *S().link;
  std::vector<uint32_t> gone;
  for (auto it = link.players.begin(); it != link.players.end();) {
    if (it->id != kHostId && ((onlyId != 0 && it->id == onlyId) || (onlyId == 0 && it->connection == connection))) {
      gone.push_back(it->id);
      it = link.players.erase(it);
    } else {
      ++it;
    }
  }
  for (uint32_t id : gone) {
    // The id goes out with its lowest byte first: 258 becomes 2, 1, 0, 0.
    uint8_t body[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                       static_cast<uint8_t>(id >> 24)};
    // The players are already erased here, so a machine that lost its last player is not among the
    // receivers. RemoveNetPlayer closes such a connection instead.
    for (uint32_t other : RemoteConnections()) {
      SendEnvelope(other, Class::PlayerRemoved, kHostId, 0, std::vector<uint8_t>(body, body + 4), true);
    }
    if (announce) Deliver({kPlayerDestroyed, id, 0, 0, 0, {}});
  }
  if (!gone.empty()) SharePeers();
}

// A machine of a kind-1 session coming back after the host was lost, under its old id.
void HostRejoin(uint32_t connection, const Envelope& envelope) {
  NetLink& link = *S().link;
  link.joining.erase(connection);
  Guid instance{};
  uint32_t id = 0;
  // Only an id that is still awaited is accepted, so a second machine cannot come back as a player
  // who has already returned or was given up after the window.
  if (!ParseRejoin(envelope.body, envelope.bodySize, instance, id) || instance != link.instance ||
      link.awaitingRejoin.count(id) == 0) {
    link.transport->Disconnect(connection);
    return;
  }
  // The machine's other players come back with it.
  const PeerEntry* where = nullptr;
  for (const PeerEntry& p : link.peers) where = p.id == id ? &p : where;
  for (Player& p : link.players) {
    bool same = p.id == id;
    for (const PeerEntry& e : link.peers) {
      same = same || (where != nullptr && e.id == p.id && e.host == where->host && e.port == where->port);
    }
    // Erasing the waiting mark is also the test: a player already back keeps its connection. If
    // ids 3 and 5 were shared with the same address and port, a rejoin as 3 brings both back.
    if (same && link.awaitingRejoin.erase(p.id) != 0) p.connection = connection;
  }
  SharePeers();
}

// A name that a player other than the host takes for the host's own.
bool ClaimsHostName(const std::string& name) {
  const Player* host = FindPlayer(kHostId);
  return host != nullptr && NamesLookAlike(name, host->name);
}

// Handles the first message of a connection still in `joining`. The reasons are tested in order: a
// malformed or mismatched request, then the name, then a full session, so a wrong request is not
// told that the session is full.
void HostJoin(uint32_t connection, const Envelope& envelope) {
  NetLink& link = *S().link;
  if (envelope.kind == Class::Rejoin) return HostRejoin(connection, envelope);
  JoinRequest request;
  uint32_t reason = 0;
  if (envelope.kind != Class::JoinRequest || !ParseJoinRequest(envelope.body, envelope.bodySize, request) ||
      request.application != kApplicationId || request.version != kProtocolVersion ||
      request.instance != link.instance || request.name.empty()) {
    reason = kRefuseWrong;
  } else if (ClaimsHostName(request.name)) {
    Log("a machine asked to join under the host's name \"" + request.name + "\": refused");
    reason = kRefuseName;
  } else if (PlayerCount() >= link.maxPlayers) {
    reason = kRefuseFull;
  }
  // The join window ends here for accepted and refused peers alike. A refused one that keeps
  // sending owns no player, so HostEvent and HostData drop what it sends.
  link.joining.erase(connection);
  if (reason != 0) {
    uint8_t body[4] = {static_cast<uint8_t>(reason), 0, 0, 0};
    SendEnvelope(connection, Class::JoinRefuse, kHostId, 0, std::vector<uint8_t>(body, body + 4), true);
    link.transport->Disconnect(connection);
    return;
  }
  // The id HostAddPlayer is about to give. Nothing between here and that call may add a player, or
  // the accepted machine would be told another id than it gets.
  const uint32_t id = link.nextId;
  std::vector<PlayerEntry> table;
  for (const Player& p : link.players) table.push_back({p.id, 0, p.name});
  table.push_back({id, 1, request.name});
  // Sent before HostAddPlayer announces the player, so the newcomer has its table first. The
  // announcement that follows names a player it already knows, and ClientEvent ignores it.
  SendEnvelope(connection, Class::JoinAccept, kHostId, id, WritePlayers(id, table), true);
  HostAddPlayer(connection, request.name, true);
}

void HostData(uint32_t connection, const Envelope& envelope) {
  NetLink& link = *S().link;
  NetMessage message;
  if (!ParseNetMessage(envelope.body, envelope.bodySize, message)) return;
  // The sender is the connection's player: a named sender is believed only when it is one of them.
  uint32_t sender = 0;
  for (const Player& p : link.players) {
    if (p.connection != connection) continue;
    // Takes the connection's first player unless the named sender is also one of its players. With
    // players 3 and 5 on it, an envelope naming 5 counts as 5, and one naming 7 counts as 3.
    if (sender == 0 || p.id == envelope.sender) sender = p.id;
  }
  if (sender == 0) return;
  // Relayed data goes out reliably, however it was sent to the host.
  const bool reliable = true;
  if (envelope.addressee == 0) {
    // The message is copied here, not moved, because the body for the other machines is written
    // from it afterwards. The sender's own connection is left out of the relay.
    Deliver({0, 0, sender, link.ownId, connection, message});
    const std::vector<uint8_t> body = WriteNetMessage(message.kind, message.data.data(), message.data.size());
    for (uint32_t other : RemoteConnections()) {
      if (other != connection) SendEnvelope(other, Class::Data, sender, 0, body, reliable);
    }
    return;
  }
  Player* to = FindPlayer(envelope.addressee);
  if (to == nullptr) return;
  if (to->local) {
    Deliver({0, 0, sender, to->id, connection, std::move(message)});
  } else if (to->connection != 0) {
    // A player that has neither a connection nor `local` set is still awaited after a migration; a
    // message to it is dropped.
    const std::vector<uint8_t> body = WriteNetMessage(message.kind, message.data.data(), message.data.size());
    SendEnvelope(to->connection, Class::Data, sender, to->id, body, reliable);
  }
}

// Closes the oldest connection that has not finished its join, of one
// address (host 0: of any).
void DropOldestUnjoined(uint32_t host) {
  NetLink& link = *S().link;
  auto oldest = link.joining.end();
  for (auto it = link.joining.begin(); it != link.joining.end(); ++it) {
    if ((host == 0 || it->second.host == host) && (oldest == link.joining.end() || it->second.order < oldest->second.order))
      oldest = it;
  }
  if (oldest == link.joining.end()) return;
  // The key is copied first, since erasing invalidates the iterator. The later Disconnected event
  // may erase the same key again, which does nothing.
  const uint32_t connection = oldest->first;
  link.joining.erase(oldest);
  link.transport->Disconnect(connection);
}

// A new connection to the host: it must finish its join within the window.
// Connections from one address that have not joined yet are held to a few,
// and slots that run low are freed from the oldest such connection, so that
// connections left open on purpose cannot keep the players out.
void HostConnected(uint32_t connection) {
  NetLink& link = *S().link;
  pn::Address from;
  // A connection whose address cannot be told is left out of the limit per address; 0 stands for
  // unknown here, as it stands for any address in DropOldestUnjoined.
  if (!link.transport->PeerAddress(connection, from)) from.host = 0;
  if (from.host != 0) {
    size_t same = 0;
    for (const auto& [other, unjoined] : link.joining) same += unjoined.host == from.host ? 1 : 0;
    // Makes room before the new one is added: with four waiting from this address the oldest goes,
    // three remain, and the newcomer is the fourth.
    for (; same >= kUnjoinedPerAddress; --same) DropOldestUnjoined(from.host);
  }
  link.joining[connection] = {platform::Milliseconds(), from.host, link.arrivals++};
  // Joined connections are not closed to make room. With 200 of them and 4 spare slots, the 51st
  // waiting connection pushes out the oldest. The newcomer has the highest order, and the loop
  // stops at one entry, so it does not drop itself.
  const size_t joined = RemoteConnections().size();
  while (link.joining.size() > 1 && link.joining.size() + joined + kSpareSlots > kIncomingSlots) DropOldestUnjoined(0);
}

// A connection is either in `joining`, where its next valid envelope is treated as a join, or past
// it, where data and further players are accepted. Other kinds of envelope are ignored.
void HostEvent(pn::Event& event) {
  NetLink& link = *S().link;
  switch (event.kind) {
    case pn::EventKind::Connected:
      HostConnected(event.peer);
      break;
    case pn::EventKind::Disconnected:
      link.joining.erase(event.peer);
      link.waitingBytes.erase(event.peer);
      HostRemovePlayers(event.peer, 0, true);
      break;
    case pn::EventKind::Received: {
      Envelope envelope;
      if (!ParseEnvelope(event.data.data(), event.data.size(), envelope)) return;
      if (link.joining.count(event.peer) != 0) return HostJoin(event.peer, envelope);
      if (envelope.kind == Class::Data) return HostData(event.peer, envelope);
      if (envelope.kind == Class::AddPlayer) {
        std::string name;
        // These refusals are silent: the asking machine's AddNetPlayer waits until its time-out
        // and then reports 8516.
        if (!ParseName(envelope.body, envelope.bodySize, name) || name.empty() || ClaimsHostName(name)) return;
        bool known = false;
        // Requires a player already on this connection, so AddPlayer cannot take the place of a
        // proper join.
        for (const Player& p : link.players) known = known || p.connection == event.peer;
        if (known && PlayerCount() < link.maxPlayers) HostAddPlayer(event.peer, name, true);
      }
      break;
    }
  }
}

// ---- Joined side ----

// The host of a kind-1 session is gone: the remaining machine with the lowest
// player id takes over, the others reconnect to it keeping their ids.
void Migrate() {
  // Every machine works out the new host by itself from the last shared table, so no vote is
  // needed. With players 1, 2 and 3, where 1 was the host, the table holds 2 and 3; player 1 is
  // removed and the machine of player 2 takes over.
  NetLink& link = *S().link;
  link.migrates = false;
  link.hostConnection = 0;
  std::vector<uint32_t> kept;
  for (const PeerEntry& e : link.peers) kept.push_back(e.id);
  for (const Player& p : link.players) {
    if (p.local) kept.push_back(p.id);
  }
  // The ids are collected first, because erasing while walking over the players would invalidate
  // the loop.
  std::vector<uint32_t> gone;
  for (const Player& p : link.players) {
    if (std::find(kept.begin(), kept.end(), p.id) == kept.end()) gone.push_back(p.id);
  }
  for (uint32_t id : gone) {
    link.players.erase(std::find_if(link.players.begin(), link.players.end(), [&](const Player& p) { return p.id == id; }));
    Deliver({kPlayerDestroyed, id, 0, 0, 0, {}});
  }
  if (link.players.empty()) return Deliver({kSessionLost, 0, 0, 0, 0, {}});
  uint32_t newHost = UINT32_MAX, highest = 0;
  for (const Player& p : link.players) {
    newHost = std::min(newHost, p.id);
    highest = std::max(highest, p.id);
  }
  Player* first = FindPlayer(newHost);
  if (first->local) {
    S().session = 1;
    link.kind = 1;
    // A joined machine does not count ids along with the host, so the next one is lifted past the
    // highest in use: with players 2 and 3 left and `nextId` at 2, it becomes 4.
    link.nextId = std::max(link.nextId, highest + 1);
    const uint32_t now = platform::Milliseconds();
    // The other machines' players stay listed but unconnected until HostRejoin binds them again.
    // ServiceNetTransport removes those that take longer than kRejoinWindowMs.
    for (Player& p : link.players) {
      if (!p.local) {
        p.connection = 0;
        link.awaitingRejoin[p.id] = now;
      }
    }
    Deliver({kBecameHost, 0, 0, 0, 0, {}});
    // Machines that found this one before it knew.
    std::vector<pn::Event> early = std::move(link.early);
    link.early.clear();
    // Replayed in order of arrival, so a peer's connection is registered before its Rejoin is
    // read. This has to follow the filling of `awaitingRejoin`, or HostRejoin would turn those
    // machines away.
    for (pn::Event& e : early) HostEventEntry(e);
    return;
  }
  for (const PeerEntry& e : link.peers) {
    if (e.id != newHost) continue;
    link.hostConnection = link.transport->Connect({e.host, e.port});
    // Only the connection is started here; ClientEvent sends the Rejoin once it stands.
    link.rejoining = link.hostConnection != 0;
  }
  // Reached with no connection when the table has no entry for the new host or the attempt could
  // not be started.
  if (link.hostConnection == 0) Deliver({kSessionLost, 0, 0, 0, 0, {}});
}

// Handles events on a machine that joined. The host's connection carries the session; other peers
// are either kept for a possible migration or turned away.
void ClientEvent(pn::Event& event) {
  NetLink& link = *S().link;
  if (event.peer != link.hostConnection) {
    // Only the host speaks to a joined machine; in a kind-1 session a machine
    // that may become the host keeps what others send it until it knows.
    const bool early = std::any_of(link.early.begin(), link.early.end(), [&](const pn::Event& e) { return e.peer == event.peer; });
    if (link.migrates && (event.kind == pn::EventKind::Connected || early)) {
      if (event.kind == pn::EventKind::Disconnected) {
        // A peer that leaves again takes all its kept events with it, so the replay in Migrate
        // does not register a dead connection.
        link.early.erase(std::remove_if(link.early.begin(), link.early.end(), [&](const pn::Event& e) { return e.peer == event.peer; }),
                         link.early.end());
      } else if (link.early.size() < 64) {
        // At most 64 events are kept for all early peers together; later ones are discarded.
        link.early.push_back(std::move(event));
      }
      return;
    }
    if (event.kind == pn::EventKind::Connected) link.transport->Disconnect(event.peer);
    return;
  }
  switch (event.kind) {
    case pn::EventKind::Connected:
      if (link.rejoining) {
        link.rejoining = false;
        // Gives the old player id, so the new host can match it with an awaited player instead of
        // adding a new one.
        SendEnvelope(link.hostConnection, Class::Rejoin, link.ownId, 0, WriteRejoin(link.instance, link.ownId), true);
      }
      break;
    case pn::EventKind::Disconnected:
      link.hostConnection = 0;
      // Migrate clears `migrates`, and only a new table from the next host sets it again. A host
      // lost before it shared one, or during the reconnection, therefore ends the session.
      if (link.migrates && !link.rejoining) {
        Migrate();
      } else {
        link.rejoining = false;
        Deliver({kSessionLost, 0, 0, 0, 0, {}});
      }
      break;
    case pn::EventKind::Received: {
      Envelope envelope;
      if (!ParseEnvelope(event.data.data(), event.data.size(), envelope)) return;
      if (envelope.kind == Class::Data) {
        NetMessage message;
        // Data from a sender that is not in the player list is dropped, so the game does not
        // receive messages from a player it cannot list.
        if (!ParseNetMessage(envelope.body, envelope.bodySize, message) || FindPlayer(envelope.sender) == nullptr) {
          return;
        }
        // A message to everyone arrives once per machine and is addressed to this machine's own
        // first player.
        uint32_t to = envelope.addressee == 0 ? link.ownId : envelope.addressee;
        Deliver({0, 0, envelope.sender, to, event.peer, std::move(message)});
      } else if (envelope.kind == Class::PlayerAdded) {
        PlayerEntry entry;
        // A known id is ignored. This happens after every join, when the announcement of this
        // machine's own player follows the table that already named it.
        if (!ParsePlayerAdded(envelope.body, envelope.bodySize, entry) || FindPlayer(entry.id) != nullptr) return;
        // A session numbers 255 players at most: a host that announces more is not believed.
        if (link.players.size() >= kMaxPlayers) {
          if (!link.playerLimitLogged) {
            Log("the host announced more than " + std::to_string(kMaxPlayers) + " players: the others are refused");
            link.playerLimitLogged = true;
          }
          return;
        }
        link.players.push_back({entry.id, entry.name, 0, entry.local != 0});
        if (entry.local != 0) {
          // Gives no creation event: AddNetPlayer is waiting for this id and returns its number to
          // the game directly.
          link.lastAddedLocal = entry.id;
        } else {
          Deliver({kPlayerCreated, entry.id, 0, 0, 0, {}});
        }
      } else if (envelope.kind == Class::Peers) {
        if (ParsePeers(envelope.body, envelope.bodySize, link.peers)) link.migrates = true;
      } else if (envelope.kind == Class::PlayerRemoved) {
        uint32_t id = 0;
        if (!ParseUint32(envelope.body, envelope.bodySize, id)) return;
        auto it = std::find_if(link.players.begin(), link.players.end(), [&](const Player& p) { return p.id == id; });
        if (it == link.players.end()) return;
        link.players.erase(it);
        Deliver({kPlayerDestroyed, id, 0, 0, 0, {}});
      }
      break;
    }
  }
}

// Handles the datagrams of session searches, on the asking and on the answering side. Returns
// false for other datagrams and when there is no link; true means the datagram was dealt with,
// even if it was ignored.
bool SearchDatagram(const pn::Address& from, const uint8_t* data, size_t size) {
  if (!LooksLikeSearchDatagram(data, size) || !S().link) return false;
  NetLink& link = *S().link;
  SearchReply reply;
  if (ParseSearchReply(data, size, reply)) {
    for (size_t i = 0; i < link.found.size(); ++i) {
      // A session may answer more than once; the first answer and its address are kept.
      if (link.found[i].instance == reply.instance) return true;
    }
    link.found.push_back(reply);
    link.foundFrom.push_back(from);
    return true;
  }
  if (S().session == 1 && ParseSearchRequest(data, size)) {
    const uint32_t now = platform::Milliseconds();
    // Unsigned subtraction stays right when the clock wraps: a window begun at 4294967000 and a
    // time of 500 give 796, still inside the second.
    if (now - link.replyWindow >= 1000) {
      link.replyWindow = now;
      link.repliesInWindow = 0;
    }
    // The 51st request within one window gets no answer but still counts as handled.
    if (link.repliesInWindow >= kRepliesPerSecond) return true;
    ++link.repliesInWindow;
    SearchReply answer{link.instance, PlayerCount(), link.maxPlayers, link.sessionName};
    const std::vector<uint8_t> bytes = WriteSearchReply(answer);
    link.transport->SendDatagram(from, bytes.data(), bytes.size());
  }
  return true;
}

// Sends a search request to the chosen address, the answers gathered from
// now on (false when nothing could be sent).
bool SendSearch(NetLink& link, pn::Address& to) {
  // Joined machines listen too: after a host is lost, one of them may become the host.
  if (!OpenTransport(link, 0, kIncomingSlots)) return false;
  // Answers to an earlier search would otherwise mix with the new ones. Both lists are cleared to
  // keep their indexes in step.
  link.found.clear();
  link.foundFrom.clear();
  const std::vector<uint8_t> request = WriteSearchRequest();
  to = link.address;
  if (to.port == 0) to.port = link.settings.port;
  return link.transport->SendDatagram(to, request.data(), request.size());
}

// The answers gathered become the session list.
void ListFound(NetLink& link);

// Searches the chosen address and fills the session list (false when nothing could be sent).
bool Search(NetLink& link) {
  link.stepSearch = false;  // a search in steps that ran gives way to this one
  pn::Address to;
  if (!SendSearch(link, to)) return false;
  const uint32_t start = platform::Milliseconds();
  // Blocks the caller for the whole search time when broadcasting, since there is no telling how
  // many hosts will answer.
  while (platform::Milliseconds() - start < link.settings.searchMs) {
    pn::Event event;
    // A session that runs meanwhile keeps its events.
    while (link.transport->Poll(event)) HandleTransportEvent(event);
    // A search of one address ends with its answer.
    if (to.host != pn::kBroadcastHost && !link.found.empty()) break;
    platform::SleepMilliseconds(1);
  }
  ListFound(link);
  return true;
}

void ListFound(NetLink& link) {
  S().sessions.clear();
  // 256 rows match the highest session number JoinNetSession accepts.
  for (size_t i = 0; i < link.found.size() && i < 256; ++i) {
    const SearchReply& r = link.found[i];
    SessionRow row;
    row.instance = r.instance;
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d/%d)", r.name.c_str(), r.players, r.maxPlayers);
    // The text is cut to 255 characters, so a very long name can lose the player counts at its
    // end.
    row.text.assign(text, std::min<size_t>(std::strlen(text), 255));
    row.players = r.players;
    row.maxPlayers = r.maxPlayers;
    row.address = link.foundFrom[i];
    S().sessions.push_back(row);
  }
}

void FillChecklist(const std::vector<std::string>& texts, const std::vector<std::array<int32_t, 4>>* values) {
  core::StartChecklist();
  // All rows are sized before the first is filled. When `values` is given it needs an entry for
  // each text, as both are read by the same index.
  for (size_t i = 0; i < texts.size(); ++i) core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(texts[i].size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto v = values != nullptr ? (*values)[i] : std::array<int32_t, 4>{0, 0, 0, 0};
    core::SetChecklistRow(static_cast<int32_t>(i), texts[i].c_str(), v[0], v[1], v[2], v[3]);
  }
  core::FinishChecklist(values != nullptr, true);
}

// Sets the session to 0, so callers that open one set the new state after this call. The link and
// its player list are not touched.
void ResetSession() {
  State& s = S();
  s.session = 0;
  ClearNumbers();
  s.queue.clear();
  s.created.clear();
  s.destroyed.clear();
}

// True for a host as well as for a joined machine.
bool Joined() { return S().link && S().session != 0; }

// Waits for the transport while `done` is false, up to `ms`; false on time-out.
template <typename Done>
bool Await(NetLink& link, uint32_t ms, Done done, const std::function<void(pn::Event&)>& sink) {
  const uint32_t start = platform::Milliseconds();
  while (!done()) {
    if (platform::Milliseconds() - start > ms) return false;
    pn::Event event;
    bool any = false;
    while (link.transport->Poll(event)) {
      any = true;
      sink(event);
      // Tested after each event, so the events behind the awaited one stay in the transport.
      // JoinRow needs this: player announcements that follow the acceptance must reach
      // ClientEvent, not the join's own sink. `done` must not depend on time, as the time-out is
      // checked only between polls.
      if (done()) return true;
    }
    if (!any) platform::SleepMilliseconds(1);
  }
  return true;
}

// Sends to one player, or to everyone for player 0. A message to everyone is not delivered to the
// sender itself: the host skips its own machine, and HostData skips the connection the message
// came from.
void SendNetMessage(const uint8_t* data, size_t length, int32_t kind, int32_t player, bool guaranteed) {
  State& s = S();
  if (!Joined()) return Drop(8513);
  if (player < 0 || player > 256) return Raise(8512);
  NetLink& link = *s.link;
  uint32_t to = 0;
  if (player > 0) {
    // 256 passes the range check but has no slot in `numbers`, so it is reported as an unknown
    // player instead of being used as an index.
    to = player < 256 ? s.numbers[player] : 0;
    if (to == 0 || FindPlayer(to) == nullptr) return Drop(8514);
  }
  if (length > link.settings.messageLimit) return Drop(8506);
  const std::vector<uint8_t> body = WriteNetMessage(kind, data, length);
  NetMessage message{kind, std::vector<uint8_t>(data, data + length)};
  // Text is read back from its encoded body, so a local player gets it in the form a remote one
  // would after the transfer.
  if (kind == kKindString && !ParseNetMessage(body.data(), body.size(), message)) return Drop(8506);
  if (s.session == 2) {
    Player* target = to != 0 ? FindPlayer(to) : nullptr;
    // A player on this same machine gets the message directly, without the way through the host.
    // Its bytes count under connection 0.
    if (target != nullptr && target->local) {
      Deliver({0, 0, link.ownId, to, 0, std::move(message)});
      return;
    }
    if (link.hostConnection == 0) return Drop(8506);
    return SendEnvelope(link.hostConnection, Class::Data, link.ownId, to, body, guaranteed);
  }
  if (to == 0) {
    for (uint32_t other : RemoteConnections()) SendEnvelope(other, Class::Data, link.ownId, 0, body, guaranteed);
    return;
  }
  Player* target = FindPlayer(to);
  if (target->local) {
    Deliver({0, 0, link.ownId, to, 0, std::move(message)});
  } else if (target->connection != 0) {
    SendEnvelope(target->connection, Class::Data, link.ownId, to, body, guaranteed);
  } else {
    Drop(8506);  // a player that has not come back to a new host yet
  }
}

// Sends memory block 257 as `kind` (after a conversion filled it).
void SendScratch(int32_t player, int32_t kind, bool guaranteed) {
  core::ModuleLinkTable* links = Links();
  // A missing block means that the conversion before this call failed, and nothing is sent.
  if (links == nullptr || !links->memblock.BlockBytes) return;
  const uint8_t* bytes = links->memblock.BlockBytes(kScratchBlock);
  if (bytes == nullptr) return;
  SendNetMessage(bytes, static_cast<size_t>(links->memblock.BlockSize(kScratchBlock)), kind, player, guaranteed);
}

// Remakes block 257 from the current message's data; false (7000) when it could not be made.
bool ScratchFromMessage() {
  core::ModuleLinkTable* links = Links();
  if (links == nullptr || !links->memblock.MakeBlockBytes) return false;
  uint8_t* bytes = links->memblock.MakeBlockBytes(kScratchBlock, static_cast<int32_t>(S().data.size()));
  if (bytes == nullptr) {
    Raise(7000);
    return false;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (!S().data.empty()) std::memcpy(bytes, S().data.data(), S().data.size());
  return true;
}

}  // namespace

void HostEventEntry(pn::Event& event) {
  if (S().link && S().session == 1) HostEvent(event);
}

void HandleTransportEvent(pn::Event& event) {
  if (!S().link) return;
  if (event.kind == pn::EventKind::Disconnected && event.oversized > 0) {
    Log("a peer began a message of " + std::to_string(event.oversized) + " bytes, over the limit of " +
        std::to_string(S().link->receiveLimit) + ": disconnected");
  }
  // Outside a session the transport is open for searches alone, so a machine that connects is sent
  // away.
  if (S().session == 1) {
    HostEvent(event);
  } else if (S().session == 2) {
    ClientEvent(event);
  } else if (event.kind == pn::EventKind::Connected) {
    S().link->transport->Disconnect(event.peer);
  }
}

// ---- Settings ----

Settings LoadSettings() {
  Settings settings;
  // Keeps the port usable: 0 becomes 1 and 70000 becomes 65535. A 0 would mean any free port to
  // OpenTransport, where searches could not reach the host by its known port.
  settings.port = static_cast<uint16_t>(std::clamp<size_t>(EnvNumber("VALTORIA_NET_PORT", settings.port), 1, 65535));
  // A variable set to an empty text counts as not set.
  if (const char* listen = std::getenv("VALTORIA_NET_LISTEN"); listen != nullptr && *listen != 0) settings.listen = listen;
  settings.timeoutMs = static_cast<uint32_t>(EnvNumber("VALTORIA_NET_TIMEOUT_MS", settings.timeoutMs));
  settings.searchMs = static_cast<uint32_t>(EnvNumber("VALTORIA_NET_SEARCH_MS", settings.searchMs));
  settings.messageLimit = EnvNumber("VALTORIA_NET_MESSAGE_LIMIT", settings.messageLimit);
  settings.queueLimit = EnvNumber("VALTORIA_NET_QUEUE_LIMIT", settings.queueLimit);
  return settings;
}

// Affects the next transport that is made; a link that has one keeps it until LeaveNetSession.
void SetTransportFactory(std::function<std::unique_ptr<pn::Transport>()> factory) { S().factory = std::move(factory); }

// ---- Module routines ----

int32_t NetPlayerIndex(uint32_t id) {
  // Looks for the id in all slots before taking a free one, because a free slot may come first.
  // With slot 1 free and id 7 in slot 2, id 7 gives 2, while the unknown id 9 takes slot 1. With
  // all 255 slots taken the result is -1, which most callers turn into 0.
  uint32_t* numbers = S().numbers;
  for (int32_t n = 1; n < 256; ++n) {
    if (numbers[n] == id) return n;
  }
  for (int32_t n = 1; n < 256; ++n) {
    if (numbers[n] == 0) {
      numbers[n] = id;
      return n;
    }
  }
  return -1;
}

uint32_t OwnPlayerId() { return S().link ? S().link->ownId : 0; }

// Runs as a pump step while a session is open and also at the start of DrainNetReceive. After the
// events it applies the host's two time limits, so these are checked only as often as it is
// called.
void ServiceNetTransport() {
  State& s = S();
  if (!s.link || !s.link->transport || !s.link->transport->IsOpen()) return;
  NetLink& link = *s.link;
  pn::Event event;
  while (s.link && link.transport->Poll(event)) HandleTransportEvent(event);
  if (s.session == 1) {
    const uint32_t now = platform::Milliseconds();
    // Late connections are gathered first, since erasing from the map inside the loop would
    // invalidate its iterator. The same holds for the missing players below.
    std::vector<uint32_t> late;
    for (auto& [connection, unjoined] : link.joining) {
      if (now - unjoined.since > kJoinWindowMs) late.push_back(connection);
    }
    for (uint32_t connection : late) {
      link.joining.erase(connection);
      link.transport->Disconnect(connection);
    }
    // Players that did not come back to a new host have left.
    std::vector<uint32_t> missing;
    for (auto& [id, since] : link.awaitingRejoin) {
      if (now - since > kRejoinWindowMs) missing.push_back(id);
    }
    for (uint32_t id : missing) {
      link.awaitingRejoin.erase(id);
      // The id alone selects the player here; the 0 for the connection plays no part.
      HostRemovePlayers(0, id, true);
    }
  }
}

void HandleNetSystemMessage(int32_t type, uint32_t id) {
  State& s = S();
  switch (type) {
    case kPlayerCreated: s.created.push_back(id); break;
    case kPlayerDestroyed: s.destroyed.push_back(id); break;
    case kSessionLost:
      // The link and the message queue stay, so the game can read what arrived before the loss and
      // then call LeaveNetSession.
      s.lost = 1;
      s.session = 0;
      break;
    case kBecameHost: s.becameHost = 1; break;
    default: break;
  }
}

// Moves delivered items to where the commands read them and stops after one system event that the
// game can see. From message A, a new player and message B, the first call takes A and the player,
// the next one B, so the game can learn of a player before it reads that player's messages.
void DrainNetReceive() {
  State& s = S();
  s.stop = 0;
  if (!s.link) return;
  ServiceNetTransport();
  while (s.link && !s.link->delivered.empty() && s.stop == 0) {
    Delivered item = std::move(s.link->delivered.front());
    s.link->delivered.pop_front();
    if (item.system == 0) {
      s.queue.push_back({std::move(item.message), item.sender, item.addressee, item.connection});
      continue;
    }
    HandleNetSystemMessage(item.system, item.id);
    if (item.system == kPlayerCreated || item.system == kPlayerDestroyed || item.system == kSessionLost ||
        item.system == kBecameHost) {
      s.stop = 1;
    }
  }
}

// ---- Commands ----

int32_t ListNetConnections() {
  EnsureLink();
  std::vector<std::string> names;
  for (const Connection& c : S().connections) names.push_back(c.name);
  FillChecklist(names, nullptr);
  return 1;
}

void ChooseNetConnection(int32_t connection, const char* address) {
  if (connection < 1 || connection > 64) return Raise(8510);
  NetLink& link = *EnsureLink();
  if (connection > static_cast<int32_t>(S().connections.size())) return Drop(8501);
  // Set before the address is read: a bad address still leaves the connection chosen, with the
  // link's earlier search address in place.
  S().chosen = connection - 1;
  const std::string text = address != nullptr ? address : "";
  // No address means a broadcast on the session port.
  pn::Address to{pn::kBroadcastHost, link.settings.port};
  if (!text.empty() && !pn::ParseAddress(text, link.settings.port, to)) return Drop(8502);
  link.address = to;
  if (!Search(link)) Drop(8502);
}

namespace {
// The session list as the checklist: the text, the players, the most
// players, and 1 for the session this machine is in.
void SessionsToChecklist() {
  std::vector<std::string> texts;
  std::vector<std::array<int32_t, 4>> values;
  const NetLink* link = S().link.get();
  for (const SessionRow& row : S().sessions) {
    texts.push_back(row.text);
    // The link keeps its instance after a session was lost, so the session state has to be tested
    // as well.
    const bool own = link != nullptr && S().session != 0 && row.instance == link->instance;
    values.push_back({row.players, row.maxPlayers, own ? 1 : 0, 0});
  }
  FillChecklist(texts, &values);
}
}  // namespace

void ListNetSessions() {
  NetLink& link = *EnsureLink();
  EnsureConnection(link);
  if (!Search(link)) Drop(8502);
  SessionsToChecklist();
}

// Made to be called repeatedly, for example once per frame. The first call sends the request,
// later ones return 0 until the search time is over, and the call that returns 1 has filled the
// list for ListFoundNetSessions. With a search time of 500 ms, a search first stepped again after
// 2000 ms or more starts over.
int32_t SearchNetSessions() {
  NetLink& link = *EnsureLink();
  EnsureConnection(link);
  // A search nobody stepped for long (its screen was left) starts afresh
  // rather than listing answers from back then.
  if (link.stepSearch && platform::Milliseconds() - link.stepSearchStart >= 2 * link.settings.searchMs + 1000)
    link.stepSearch = false;
  if (!link.stepSearch) {
    pn::Address to;
    if (!SendSearch(link, to)) {
      Drop(8502);
      return 0;
    }
    link.stepSearch = true;
    link.stepSearchStart = platform::Milliseconds();
    return 0;
  }
  // Outside a session nothing else services the transport.
  if (S().session == 0 && link.transport && link.transport->IsOpen()) {
    pn::Event event;
    while (link.transport->Poll(event)) HandleTransportEvent(event);
  }
  // Answers are gathered for the full time, even when a single address was searched and has
  // already answered.
  if (platform::Milliseconds() - link.stepSearchStart < link.settings.searchMs) return 0;
  link.stepSearch = false;
  ListFound(link);
  return 1;
}

void ListFoundNetSessions() {
  EnsureLink();
  SessionsToChecklist();
}

// Opens a session with this machine as host. Every check comes before a change to the session
// state, so a refused call leaves the session state at none.
void HostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind) {
  if (S().session != 0) return Drop(8515);
  if (gameName == nullptr || playerName == nullptr) return Drop(8504);
  if (*gameName == 0) return Raise(8509);
  if (*playerName == 0) return Raise(8508);
  if (maxPlayers < 2 || maxPlayers > 255) return Raise(8507);
  NetLink& link = *EnsureLink();
  EnsureConnection(link);
  // The session port is never 0, so a transport left open by a search is closed and opened again
  // on that port, where searches expect a host.
  if (!OpenTransport(link, link.settings.port, kIncomingSlots)) {
    Log("cannot host a session: port " + std::to_string(link.settings.port) + " on " + link.settings.listen +
        " is in use or cannot be bound");
    return Drop(8504);
  }
  std::random_device random;
  for (uint8_t& byte : link.instance) byte = static_cast<uint8_t>(random());
  link.sessionName.assign(gameName, std::min<size_t>(std::strlen(gameName), kMaxNameLength));
  link.maxPlayers = maxPlayers;
  link.kind = kind;
  // The host is the first player and counts towards `maxPlayers`: with a limit of 2 there is room
  // for one more.
  link.players = {{kHostId, std::string(playerName, std::min<size_t>(std::strlen(playerName), kMaxNameLength)), 0, true}};
  link.ownId = kHostId;
  link.nextId = 2;
  link.hostConnection = 0;
  ResetSession();
  // Has to follow ResetSession, which sets the session to 0.
  S().session = 1;
  core::AddPumpStep(&ServiceNetTransport);
}

namespace {
// Joins row `index` of a fresh search; the error code of a failure (0: joined).
int32_t JoinRow(NetLink& link, int32_t index, const char* playerName) {
  // Remembers the session behind the row before the fresh search replaces the list. Without an
  // earlier list the index simply picks from the new one.
  const Guid wanted = index < static_cast<int32_t>(S().sessions.size()) ? S().sessions[index].instance : Guid{};
  if (!Search(link)) return 8505;
  // The fresh list may be in another order: the row keeps its session.
  for (size_t i = 0; i < S().sessions.size(); ++i) {
    if (S().sessions[i].instance == wanted) index = static_cast<int32_t>(i);
  }
  if (index >= static_cast<int32_t>(S().sessions.size())) return 8518;
  // A copy, so that the address and instance stay valid whatever happens to the list during the
  // waits below.
  const SessionRow row = S().sessions[index];
  link.sessionIndex = index;
  // A joined machine may become the host: it listens on the session port when
  // that is free here, so that searches find the session there after such a
  // change; else it keeps its free port. (Only searches ran on it so far.)
  if (link.transport->LocalPort() != link.settings.port) {
    link.transport->Close();
    if (!OpenTransport(link, link.settings.port, kIncomingSlots) && !OpenTransport(link, 0, kIncomingSlots)) return 8505;
  }
  bool connected = false, refused = false, accepted = false;
  const uint32_t connection = link.transport->Connect(row.address);
  if (connection == 0) return 8505;
  std::vector<PlayerEntry> table;
  uint32_t yourId = 0;
  // Stands in for HandleTransportEvent during the join, when no session is set yet and ordinary
  // handling would send peers away. A disconnection counts as a refusal, which separates 8518 from
  // the time-out's 8505.
  auto sink = [&](pn::Event& event) {
    if (event.peer != connection) {
      if (event.kind == pn::EventKind::Connected) link.transport->Disconnect(event.peer);
      return;
    }
    if (event.kind == pn::EventKind::Connected) connected = true;
    if (event.kind == pn::EventKind::Disconnected) refused = true;
    if (event.kind != pn::EventKind::Received) return;
    Envelope envelope;
    if (!ParseEnvelope(event.data.data(), event.data.size(), envelope)) return;
    if (envelope.kind == Class::JoinRefuse) refused = true;
    if (envelope.kind == Class::JoinAccept && ParsePlayers(envelope.body, envelope.bodySize, yourId, table)) {
      accepted = true;
    }
  };
  // The connection attempt is bounded by the transport's time-out.
  if (!Await(link, link.settings.timeoutMs, [&] { return connected || refused; }, sink) || refused) {
    link.transport->Disconnect(connection);
    return refused ? 8518 : 8505;
  }
  JoinRequest request{kApplicationId, kProtocolVersion, row.instance, playerName};
  const std::vector<uint8_t> body = WriteJoinRequest(request);
  const std::vector<uint8_t> bytes = WriteEnvelope(Class::JoinRequest, 0, 0, body.data(), body.size());
  link.transport->Send(connection, bytes.data(), bytes.size(), true);
  if (!Await(link, link.settings.timeoutMs, [&] { return accepted || refused; }, sink) || refused) {
    link.transport->Disconnect(connection);
    return refused ? 8518 : 8505;
  }
  // The table must contain the id the host assigned; without it this machine would have no player
  // of its own to send as.
  bool ownFound = false;
  link.players.clear();
  for (const PlayerEntry& p : table) {
    link.players.push_back({p.id, p.name, 0, p.id == yourId});
    ownFound = ownFound || p.id == yourId;
  }
  if (!ownFound) {
    link.transport->Disconnect(connection);
    return 8516;
  }
  link.ownId = yourId;
  // Set only after everything has succeeded: from here on ClientEvent knows the host by this
  // connection.
  link.hostConnection = connection;
  link.instance = row.instance;
  link.maxPlayers = row.maxPlayers;
  return 0;
}
}  // namespace

void JoinNetSession(int32_t session, const char* playerName) {
  if (S().session != 0) return Drop(8515);
  if (playerName == nullptr) return Raise(8508);
  bool createdHere = false;
  NetLink* link = EnsureLink(&createdHere);
  if (session - 1 >= 256 || session < 1) return Raise(8511);
  if (*playerName == 0) return Raise(8508);
  EnsureConnection(*link);
  // On a link that was made by this very call no list was searched, so the number cannot point
  // into one and the first session found is taken.
  const int32_t index = createdHere ? 0 : session - 1;
  const int32_t code = JoinRow(*link, index, playerName);
  if (code != 0) return Drop(code);
  ResetSession();
  S().session = 2;
  core::AddPumpStep(&ServiceNetTransport);
}

// Tries the first session that a search finds and hosts one if that fails for any reason. Returns
// this machine's own player number, or 0 when hosting failed as well.
int32_t JoinOrHostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind) {
  if (S().session == 0 && playerName != nullptr && *playerName != 0) {
    NetLink& link = *EnsureLink();
    EnsureConnection(link);
    if (JoinRow(link, 0, playerName) == 0) {
      ResetSession();
      S().session = 2;
      core::AddPumpStep(&ServiceNetTransport);
      // The others are numbered first, so the own number comes after them: with three players
      // already in the session it is 4. A host gets 1.
      for (const Player& p : link.players) {
        if (p.id != link.ownId) NetPlayerIndex(p.id);
      }
    }
  }
  if (S().session == 0) HostNetSession(gameName, playerName, maxPlayers, kind);
  return S().session != 0 ? NetPlayerIndex(OwnPlayerId()) : 0;
}

void LeaveNetSession() {
  State& s = S();
  ResetSession();
  ReleaseCurrentData();
  s.kind = 0;
  s.waiting = 0;
  // The pump step goes first, before the link it works on is destroyed.
  core::RemovePumpStep(&ServiceNetTransport);
  if (s.link && s.link->transport) s.link->transport->Close();
  s.link.reset();
  // Makes the next command choose again, and EnsureConnection then gives the new link its search
  // address.
  s.chosen = -1;
}

int32_t NetSessionActive() { return S().session != 0 ? 1 : 0; }

int32_t NetSessionLost() {
  DrainNetReceive();
  const int32_t lost = S().lost;
  S().lost = 0;
  return lost;
}

int32_t NetHostMigrated() {
  DrainNetReceive();
  const int32_t became = S().becameHost;
  S().becameHost = 0;
  return became;
}

// Hands out one arrival per call, 0 when there is none, so the game calls it until it gets 0.
int32_t NetPlayerJoined() {
  DrainNetReceive();
  if (S().created.empty()) return 0;
  const uint32_t id = S().created.front();
  S().created.pop_front();
  return std::max(NetPlayerIndex(id), 0);
}

int32_t NetPlayerLeft() {
  DrainNetReceive();
  if (S().destroyed.empty()) return 0;
  const uint32_t id = S().destroyed.front();
  S().destroyed.pop_front();
  // The number is not freed here, so messages still queued from that player keep their sender
  // number. ListNetPlayers frees it.
  const int32_t number = NetPlayerIndex(id);
  return std::max(number, 0);
}

void ListNetPlayers() {
  State& s = S();
  if (!Joined()) return Drop(8513);
  DrainNetReceive();
  if (!s.link) return;
  std::vector<std::string> names;
  std::vector<std::array<int32_t, 4>> values;
  bool seen[256] = {};
  for (const Player& p : s.link->players) {
    if (names.size() >= 255) break;
    const int32_t number = NetPlayerIndex(p.id);
    if (number > 0) seen[number] = true;
    names.push_back(p.name);
    // Each row holds the player's number, its id, whether it is on this machine, and whether it is
    // the player with the first host's id.
    values.push_back({number, static_cast<int32_t>(p.id), p.local ? 1 : 0, p.id == kHostId ? 1 : 0});
  }
  // Frees the numbers whose players are no longer listed, so that new players can get them.
  for (int n = 1; n < 256; ++n) {
    if (!seen[n]) s.numbers[n] = 0;
  }
  FillChecklist(names, &values);
}

int32_t AddNetPlayer(const char* name) {
  State& s = S();
  if (!Joined()) {
    Drop(8513);
    return 0;
  }
  if (name == nullptr || *name == 0) {
    Raise(8508);
    return 0;
  }
  NetLink& link = *s.link;
  const std::string player(name, std::min<size_t>(std::strlen(name), kMaxNameLength));
  if (s.session == 1) {
    if (PlayerCount() >= link.maxPlayers) {
      Drop(8516);
      return 0;
    }
    const uint32_t id = link.nextId;
    HostAddPlayer(0, player, false);
    return std::max(NetPlayerIndex(id), 0);
  }
  // Cleared before the request goes out, so an earlier confirmation is not taken for this one.
  link.lastAddedLocal = 0;
  // One byte more than the name is sent: its terminating zero.
  const std::vector<uint8_t> body(player.c_str(), player.c_str() + player.size() + 1);
  SendEnvelope(link.hostConnection, Class::AddPlayer, link.ownId, 0, body, true);
  // Blocks until the host's announcement arrives, with normal event handling going on. A migration
  // during the wait can make this machine the host, which is why a session other than 2 ends the
  // wait as a failure.
  if (!Await(link, link.settings.timeoutMs, [&] { return S().session != 2 || link.lastAddedLocal != 0; },
             [](pn::Event& event) { HandleTransportEvent(event); }) ||
      S().session != 2 || link.lastAddedLocal == 0) {
    Drop(8516);
    return 0;
  }
  return std::max(NetPlayerIndex(link.lastAddedLocal), 0);
}

void RemoveNetPlayer(int32_t player) {
  State& s = S();
  if (player < 1 || player > 256) return Raise(8512);
  if (!Joined()) return Drop(8513);
  // Only the host removes players, and never its own first player.
  if (s.session != 1) return Drop(8517);
  const uint32_t id = player < 256 ? s.numbers[player] : 0;
  Player* target = id != 0 ? FindPlayer(id) : nullptr;
  if (target == nullptr) return Drop(8514);
  if (id == kHostId) return Drop(8517);
  // Copied now, because removing the player makes `target` invalid.
  const uint32_t connection = target->connection;
  HostRemovePlayers(connection, id, false);
  if (connection != 0) {
    bool more = false;
    for (const Player& p : s.link->players) more = more || p.connection == connection;
    // The machine stays connected while another of its players is left in the session.
    if (!more) s.link->transport->Disconnect(connection);
  }
}

void SendNetInteger(int32_t value, int32_t player) {
  uint8_t bytes[4];
  // The bytes go out in this machine's own order, and ReceiveNetMessage copies them back the same
  // way.
  std::memcpy(bytes, &value, 4);
  SendNetMessage(bytes, 4, kKindInteger, player, false);
}

void SendNetFloat(float value, int32_t player) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  SendNetMessage(bytes, 4, kKindFloat, player, false);
}

void SendNetString(const char* text, int32_t player) {
  const char* t = text != nullptr ? text : "";
  // Longer text is cut without an error. The terminating zero is added after the cut, so it is
  // always present.
  const size_t length = std::min<size_t>(std::strlen(t), kMaxNameLength);
  std::vector<uint8_t> bytes(t, t + length);
  bytes.push_back(0);
  SendNetMessage(bytes.data(), bytes.size(), kKindString, player, false);
}

void SendNetMemblock(int32_t player, int32_t block, int32_t guaranteed) {
  if (block < 1 || block > 255) return Raise(5101);
  core::ModuleLinkTable* links = Links();
  const uint8_t* bytes = links != nullptr && links->memblock.BlockBytes ? links->memblock.BlockBytes(block) : nullptr;
  if (bytes == nullptr) return Raise(5103);
  SendNetMessage(bytes, static_cast<size_t>(links->memblock.BlockSize(block)), kKindMemblock, player, guaranteed != 0);
}

void SendNetImage(int32_t player, int32_t image, int32_t guaranteed) {
  if (image < 1 || image > 22000000) return Raise(501);
  core::ModuleLinkTable* links = Links();
  if (links == nullptr || !links->image.GetImageData || !links->memblock.MakeImageBlock) return;
  int32_t width = 0, height = 0, bits = 0, size = 0;
  uint8_t* data = nullptr;
  // The two GetImageData calls form a pair: the one with 1 fetches the pixels, the one with 0 ends
  // their use. The block is made from them in between, and the second call is made even when that
  // failed.
  links->image.GetImageData(image, &width, &height, &bits, &data, &size, 1);
  if (data == nullptr) return Raise(502);
  core::ImageMemblockHeader header{static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(bits)};
  const int32_t made = links->memblock.MakeImageBlock(kScratchBlock, header, data, static_cast<size_t>(size));
  links->image.GetImageData(image, nullptr, nullptr, nullptr, &data, nullptr, 0);
  if (made == 1) SendScratch(player, kKindImage, guaranteed != 0);
}

void SendNetBitmap(int32_t player, int32_t bitmap, int32_t guaranteed) {
  // Bitmap 0 can be sent, whereas NetMessageToBitmap accepts targets from 1 upwards.
  if (bitmap < 0 || bitmap > 21999999) return Raise(1001);
  core::ModuleLinkTable* links = Links();
  if (links == nullptr || !links->bitmap.GetBitmapData || !links->memblock.MakeImageBlock) return;
  int32_t width = 0, height = 0, bits = 0, size = 0;
  uint8_t* data = nullptr;
  links->bitmap.GetBitmapData(bitmap, &width, &height, &bits, &data, &size, 1);
  if (data == nullptr) return Raise(1002);
  core::ImageMemblockHeader header{static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(bits)};
  const int32_t made = links->memblock.MakeImageBlock(kScratchBlock, header, data, static_cast<size_t>(size));
  links->bitmap.GetBitmapData(bitmap, nullptr, nullptr, nullptr, &data, nullptr, 0);
  if (made == 1) SendScratch(player, kKindBitmap, guaranteed != 0);
}

void SendNetSound(int32_t player, int32_t sound, int32_t guaranteed) {
  core::ModuleLinkTable* links = Links();
  if (links == nullptr || !links->memblock.SoundToMemblock || !links->memblock.ReleaseBlock) return;
  // The conversion raises its own codes (3001, 3004); a failed one leaves no block to send.
  links->memblock.ReleaseBlock(kScratchBlock);
  links->memblock.SoundToMemblock(sound, kScratchBlock);
  SendScratch(player, kKindSound, guaranteed != 0);
}

void SendNetMesh(int32_t player, int32_t mesh, int32_t guaranteed) {
  core::ModuleLinkTable* links = Links();
  if (links == nullptr || !links->memblock.MeshToMemblock || !links->memblock.ReleaseBlock) return;
  // Released first so that a failed conversion leaves no block and SendScratch sends nothing,
  // instead of the bytes of an earlier transfer.
  links->memblock.ReleaseBlock(kScratchBlock);
  links->memblock.MeshToMemblock(mesh, kScratchBlock);
  SendScratch(player, kKindMesh, guaranteed != 0);
}

// Makes the next queued message the current one, which the NetMessage and CurrentNet functions
// then read. With an empty queue the kind and the waiting flag become 0.
void ReceiveNetMessage() {
  State& s = S();
  if (!s.link || s.session == 0) {
    // Messages that arrived before the session was lost can still be read.
    if (s.queue.empty()) return Drop(8513);
  } else {
    DrainNetReceive();
  }
  // Integers and floats sit in `value`; the kinds from kKindString up keep their bytes in `data`,
  // which is let go before the next message.
  if (s.kind >= kKindString) ReleaseCurrentData();
  if (s.queue.empty()) {
    s.kind = 0;
    s.waiting = 0;
    return;
  }
  Queued entry = std::move(s.queue.front());
  s.queue.pop_front();
  // From here the message no longer counts against its sender's limit.
  Unwait(entry.connection, entry.message.data.size());
  s.kind = entry.message.kind;
  s.sender = entry.sender;
  s.addressee = entry.addressee;
  s.waiting = 1;
  s.value = 0;
  if (s.kind == kKindInteger || s.kind == kKindFloat) {
    std::memcpy(&s.value, entry.message.data.data(), 4);
  } else {
    s.data = std::move(entry.message.data);
    s.hasData = true;
  }
}

int32_t NetMessageWaiting() { return S().waiting; }
int32_t NetMessageKind() { return S().kind; }
// Gives 0 when there is no current message. A sender without a number gets one by being asked for
// here.
int32_t NetMessageSender() { return S().kind != 0 ? std::max(NetPlayerIndex(S().sender), 0) : 0; }
int32_t NetMessageReceiver() { return S().kind != 0 ? std::max(NetPlayerIndex(S().addressee), 0) : 0; }
int32_t CurrentNetInteger() { return S().kind == kKindInteger ? S().value : 0; }
float CurrentNetFloat() {
  float value = 0;
  if (S().kind == kKindFloat) std::memcpy(&value, &S().value, 4);
  return value;
}

// The text can be fetched once per message: the data is released, and a second call gives an empty
// text. The returned buffer is reused by the next call, so a caller that needs the text longer
// copies it.
const char* CurrentNetString() {
  State& s = S();
  s.text[0] = 0;
  if (s.kind == kKindString && s.hasData) {
    // Stops at the first zero or the end of the data, so text without a terminator is not read
    // past its end. 255 leaves room for the zero in `text`.
    const size_t length = std::min<size_t>(strnlen(reinterpret_cast<const char*>(s.data.data()), s.data.size()), 255);
    std::memcpy(s.text, s.data.data(), length);
    s.text[length] = 0;
    ReleaseCurrentData();
  }
  return s.text;
}

void NetMessageToMemblock(int32_t block) {
  State& s = S();
  if (s.kind != kKindMemblock) return;
  if (block < 1 || block > 255) return Raise(5101);
  if (!s.hasData) return;
  core::ModuleLinkTable* links = Links();
  uint8_t* bytes = links != nullptr && links->memblock.MakeBlockBytes
                       ? links->memblock.MakeBlockBytes(block, static_cast<int32_t>(s.data.size()))
                       : nullptr;
  if (bytes == nullptr) return Raise(5104);
  if (!s.data.empty()) std::memcpy(bytes, s.data.data(), s.data.size());
  // Released only after the copy succeeded: after error 5104 the same message can be tried again
  // with another block.
  ReleaseCurrentData();
}

namespace {

// The picture of the current message (kind image or bitmap) as the scratch
// block holds it: false when it cannot be read or is too large.
bool ReadMessagePicture(core::ImageMemblockHeader& header, const uint8_t*& pixels, size_t& length) {
  if (!ScratchFromMessage()) return false;
  core::ModuleLinkTable* links = Links();
  if (!links->memblock.ReadImageBlock || !links->memblock.ReadImageBlock(kScratchBlock, &header, &pixels, &length))
    return false;
  // The bound also keeps both sizes well inside int32_t for the casts that the callers make.
  return header.width <= 16384 && header.height <= 16384;
}

}  // namespace

// Leaves the message data in place, unlike NetMessageToMemblock, so the same message can be turned
// into further images until the next one is received.
void NetMessageToImage(int32_t image) {
  if (S().kind != kKindImage || !S().hasData) return;
  if (image < 1 || image > 22000000) return Raise(501);
  core::ImageMemblockHeader header;
  const uint8_t* pixels = nullptr;
  size_t length = 0;
  // Links() needs no null test at this point: ReadMessagePicture succeeds only when the table was
  // there.
  if (!ReadMessagePicture(header, pixels, length) || !Links()->image.SetImageData) return;
  Links()->image.SetImageData(image, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                              static_cast<int32_t>(header.bitsPerPixel), pixels, length);
}

void NetMessageToBitmap(int32_t bitmap) {
  if (S().kind != kKindBitmap || !S().hasData) return;
  if (bitmap < 1 || bitmap > 21999999) return Raise(1001);
  core::ImageMemblockHeader header;
  const uint8_t* pixels = nullptr;
  size_t length = 0;
  if (!ReadMessagePicture(header, pixels, length) || !Links()->bitmap.SetBitmapData) return;
  Links()->bitmap.SetBitmapData(bitmap, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                                static_cast<int32_t>(header.bitsPerPixel), pixels, length);
}

void NetMessageToSound(int32_t sound) {
  if (S().kind != kKindSound || !S().hasData) return;
  if (sound < 1 || sound > 22000000) return Raise(3001);
  if (!ScratchFromMessage()) return;
  // The table was already tested inside ScratchFromMessage; only the entry itself is checked here.
  if (core::ModuleLinkTable* links = Links(); links->memblock.MemblockToSound) {
    links->memblock.MemblockToSound(kScratchBlock, sound);
  }
}

void NetMessageToMesh(int32_t mesh) {
  if (S().kind != kKindMesh || !S().hasData) return;
  if (mesh < 1 || mesh > 22000000) return Raise(7001);
  if (!ScratchFromMessage()) return;
  if (core::ModuleLinkTable* links = Links(); links->memblock.MemblockToMesh) {
    links->memblock.MemblockToMesh(kScratchBlock, mesh);
  }
}

int32_t NetQueueLength() {
  int32_t length = 0;
  for (CNetQueue* node = S().queueHead; node != nullptr; node = node->next) ++length;
  return length;
}

// ---- Entries ----

int32_t Constructor() {
  ReleaseCurrentData();
  return 1;
}

// LeaveNetSession keeps the lists of sessions and connections, so they are cleared separately
// here.
void Destructor() {
  ReleaseCurrentData();
  LeaveNetSession();
  S().sessions.clear();
  S().connections.clear();
}

void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }
void MultiplayerRefreshD3D(int32_t) {}

int32_t FtpConstructor() { return ftp::Constructor(); }
void FtpDestructor() { ftp::Destructor(); }
void FtpSetErrorHandler(core::ErrorHandlerState* state) { ftp::SetErrorHandler(state); }
void FtpPassCoreData(core::CoreData* core) { ftp::PassCoreData(core); }

// Writes this module's and the FTP module's entry points into the shared table through which the
// engine calls them. Other fields of the table are left as they were.
void FillEntries(core::ModuleLinkTable& links) {
  auto& m = links.multiplayer;
  m.Constructor = &Constructor;
  m.Destructor = &Destructor;
  m.SetErrorHandler = &SetErrorHandler;
  m.PassCoreData = &PassCoreData;
  m.RefreshD3D = &MultiplayerRefreshD3D;
  auto& f = links.ftp;
  f.Constructor = &FtpConstructor;
  f.Destructor = &FtpDestructor;
  f.SetErrorHandler = &FtpSetErrorHandler;
  f.PassCoreData = &FtpPassCoreData;
}

}  // namespace engine::net

#pragma once
// The session protocol's records as they travel: the envelope around every
// message between machines, the game's typed message inside it, and the
// search datagrams. All integers little-endian. Parsers take a byte span and
// return false for anything malformed, touching nothing they were not given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::net {

using Guid = std::array<uint8_t, 16>;
// The game's application id: sessions of anything else are not ours.
extern const Guid kApplicationId;
constexpr uint32_t kProtocolVersion = 1;
// Characters of session and player names; longer ones are cut. Control
// characters in a received name are dropped.
constexpr size_t kMaxNameLength = 255;

// ---- Envelope: class (1 byte), sender id (4), addressee id (4), then the body ----
enum class Class : uint8_t {
  JoinRequest = 1,  // body: application id, version, instance id, player name (zero-terminated)
  JoinAccept = 2,   // body: the joiner's id, then the player table (see PlayerTable)
  JoinRefuse = 3,   // body: reason (4 bytes)
  PlayerAdded = 4,  // body: id, local-to-you byte, name
  PlayerRemoved = 5,  // body: id
  Data = 6,         // body: a NetMessage
  AddPlayer = 7,    // body: name (a client asking the host for a further local player)
  Peers = 8,        // body: count, then per player its id and its machine's address (host, port)
  Rejoin = 9,       // body: instance id, the rejoining machine's player id (after the host was lost)
};
constexpr size_t kEnvelopeSize = 9;
struct Envelope {
  Class kind = Class::Data;
  uint32_t sender = 0;
  uint32_t addressee = 0;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
};
std::vector<uint8_t> WriteEnvelope(Class kind, uint32_t sender, uint32_t addressee, const uint8_t* body, size_t size);
bool ParseEnvelope(const uint8_t* data, size_t size, Envelope& out);

// ---- The game's typed message: kind (4), length (4), data ----
constexpr int32_t kKindInteger = 1, kKindFloat = 2, kKindString = 3, kKindMemblock = 4, kKindImage = 5,
                  kKindBitmap = 6, kKindSound = 7, kKindMesh = 8;
struct NetMessage {
  int32_t kind = 0;
  std::vector<uint8_t> data;  // kind 3: the text with its zero, cut to 255 characters
};
std::vector<uint8_t> WriteNetMessage(int32_t kind, const uint8_t* data, size_t size);
// Refuses a kind outside 1-8, a length other than the bytes that follow, kinds 1
// and 2 not 4 bytes long and a text without its terminating zero.
bool ParseNetMessage(const uint8_t* data, size_t size, NetMessage& out);

// ---- Bodies ----
struct JoinRequest {
  Guid application{};
  uint32_t version = 0;
  Guid instance{};
  std::string name;
};
std::vector<uint8_t> WriteJoinRequest(const JoinRequest& request);
bool ParseJoinRequest(const uint8_t* data, size_t size, JoinRequest& out);

struct PlayerEntry {
  uint32_t id = 0;
  uint8_t local = 0;  // 1: a player of the machine the record is sent to
  std::string name;
};
// count (4), then per player id (4), local (1), name (zero-terminated). At most 255 players.
std::vector<uint8_t> WritePlayers(uint32_t yourId, const std::vector<PlayerEntry>& players);
bool ParsePlayers(const uint8_t* data, size_t size, uint32_t& yourId, std::vector<PlayerEntry>& out);
std::vector<uint8_t> WritePlayerAdded(const PlayerEntry& player);
bool ParsePlayerAdded(const uint8_t* data, size_t size, PlayerEntry& out);
bool ParseUint32(const uint8_t* data, size_t size, uint32_t& out);  // exactly 4 bytes
// The players of the other machines with where those machines listen, so that
// they can find each other when the host is lost.
struct PeerEntry {
  uint32_t id = 0;
  uint32_t host = 0;  // network byte order
  uint16_t port = 0;
};
std::vector<uint8_t> WritePeers(const std::vector<PeerEntry>& peers);
bool ParsePeers(const uint8_t* data, size_t size, std::vector<PeerEntry>& out);
std::vector<uint8_t> WriteRejoin(const Guid& instance, uint32_t id);
bool ParseRejoin(const uint8_t* data, size_t size, Guid& instance, uint32_t& id);
// A zero-terminated name filling the span exactly, cut to 255 characters.
bool ParseName(const uint8_t* data, size_t size, std::string& out);

// ---- Search datagrams ----
// A request is padded to kSearchRequestSize, longer than any reply, so that a
// forged source address cannot turn a host into an amplifier.
constexpr size_t kSearchRequestSize = 320;
constexpr size_t kSearchReplyMaxSize = 4 + 4 + 16 + 16 + 4 + 4 + kMaxNameLength + 1;
static_assert(kSearchRequestSize > kSearchReplyMaxSize);
std::vector<uint8_t> WriteSearchRequest();
// True only for a whole request of this game and version.
bool ParseSearchRequest(const uint8_t* data, size_t size);
struct SearchReply {
  Guid instance{};
  int32_t players = 0;
  int32_t maxPlayers = 0;
  std::string name;
};
std::vector<uint8_t> WriteSearchReply(const SearchReply& reply);
bool ParseSearchReply(const uint8_t* data, size_t size, SearchReply& out);
// Whether a datagram starts like one of ours (the transport's own traffic does not).
bool LooksLikeSearchDatagram(const uint8_t* data, size_t size);

}  // namespace engine::net

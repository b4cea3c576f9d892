/*
 * Builds and reads the byte records of the session protocol: the writers append fields to a
 * growing vector, and the parsers take them back in the same order through a bounds-checked
 * cursor. A game message is wrapped by WriteNetMessage and then by WriteEnvelope, and unwrapped
 * the other way round; search datagrams travel without an envelope. Outputs are assigned once the
 * last check has passed, so a refused record leaves the caller's values as they were. No state is
 * kept between calls, so a field's order or width must change in a writer and its parser together.
 */
#include "engine/net/envelope.h"

#include <cstring>

namespace engine::net {

// The search parsers compare these bytes themselves; ParseJoinRequest only hands on the id it
// read, leaving the comparison to its caller.
const Guid kApplicationId = {0x5a, 0x1d, 0x7e, 0x03, 0xc4, 0x48, 0x4b, 0x19,
                             0x9e, 0x2f, 0x61, 0xa0, 0x83, 0x36, 0xd5, 0x0c};

namespace {
// The two magics differ in their last byte, which keeps a request from being read as a reply.
constexpr uint8_t kRequestMagic[4] = {'V', 'T', 'S', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'V', 'T', 'S', 'A'};

// Shifting sends the low byte first whatever the machine's own byte order: 0x01020304 goes out as
// 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
// Takes at most 256 bytes: up to 255 of the name and the zero that Reader::Text looks for.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  const size_t length = std::min(name.size(), kMaxNameLength);
  PutBytes(out, reinterpret_cast<const uint8_t*>(name.data()), length);
  out.push_back(0);
}

// A cursor over received bytes: every read checks what remains first.
struct Reader {
  const uint8_t* data;
  size_t size;
  // Never passes size, since each read compares with Left() before it advances; otherwise the
  // subtraction in Left() would wrap to a huge value.
  size_t at = 0;
  size_t Left() const { return size - at; }
  bool U8(uint8_t& v) {
    if (Left() < 1) return false;
    v = data[at++];
    return true;
  }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    v = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
        static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    at += 4;
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (Left() < n) return false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  }
  // A zero-terminated text; the part past 255 characters is dropped but read
  // over. A name loses its control characters (escape, line breaks and tabs
  // would reach every screen and log that shows it); a message's text is the
  // sender's own.
  bool Text(std::string& out, bool name = false) {
    const void* zero = std::memchr(data + at, 0, Left());
    if (zero == nullptr) return false;
    const size_t length = static_cast<const uint8_t*>(zero) - (data + at);
    out.clear();
    // The limit counts characters kept, not read, so dropped control characters use up none of the
    // 255.
    for (size_t i = 0; i < length && out.size() < kMaxNameLength; ++i) {
      // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
      // characters.
      const uint8_t c = data[at + i];
      if (!name || (c >= 0x20 && c != 0x7F)) out.push_back(static_cast<char>(c));
    }
    // Passes the whole text even when it was cut, or the next field would be read from its tail:
    // of 300 characters 255 are kept and 301 bytes passed.
    at += length + 1;
    return true;
  }
  bool Name(std::string& out) { return Text(out, true); }
};
}  // namespace

std::vector<uint8_t> WriteEnvelope(Class kind, uint32_t sender, uint32_t addressee, const uint8_t* body, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(kEnvelopeSize + size);
  out.push_back(static_cast<uint8_t>(kind));
  Put32(out, sender);
  Put32(out, addressee);
  if (size != 0) PutBytes(out, body, size);
  return out;
}

// The body is not copied: it points into `data` and is valid only as long as the caller's buffer.
bool ParseEnvelope(const uint8_t* data, size_t size, Envelope& out) {
  Reader r{data, size};
  uint8_t kind = 0;
  Envelope e;
  if (!r.U8(kind) || !r.U32(e.sender) || !r.U32(e.addressee)) return false;
  // Must be widened when a class is added after Rejoin, or its envelopes are refused here.
  if (kind < static_cast<uint8_t>(Class::JoinRequest) || kind > static_cast<uint8_t>(Class::Rejoin)) return false;
  e.kind = static_cast<Class>(kind);
  e.body = data + r.at;
  e.bodySize = r.Left();
  out = e;
  return true;
}

// Adds no zero to a text: for kind 3 the caller's size must include one, or ParseNetMessage
// refuses the message.
std::vector<uint8_t> WriteNetMessage(int32_t kind, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(8 + size);
  Put32(out, static_cast<uint32_t>(kind));
  Put32(out, static_cast<uint32_t>(size));
  if (size != 0) PutBytes(out, data, size);
  return out;
}

bool ParseNetMessage(const uint8_t* data, size_t size, NetMessage& out) {
  Reader r{data, size};
  uint32_t kind = 0, length = 0;
  if (!r.U32(kind) || !r.U32(length)) return false;
  // A negative kind arrives as a large unsigned number and fails the upper bound.
  if (kind < 1 || kind > 8 || length != r.Left() || length > 0x7FFFFFFFu) return false;
  if ((kind == kKindInteger || kind == kKindFloat) && length != 4) return false;
  const uint8_t* body = data + r.at;
  if (kind == kKindString) {
    std::string text;
    // The empty case comes first, because length - 1 would wrap at 0.
    if (length == 0 || body[length - 1] != 0) return false;
    // Stops at the first zero, so a 6-byte body "ab", zero, "cd", zero yields "ab" and its zero, 3
    // bytes.
    if (!r.Text(text)) return false;
    out.kind = kKindString;
    out.data.assign(text.begin(), text.end());
    out.data.push_back(0);
    return true;
  }
  out.kind = static_cast<int32_t>(kind);
  out.data.assign(body, body + length);
  return true;
}

std::vector<uint8_t> WriteJoinRequest(const JoinRequest& request) {
  std::vector<uint8_t> out;
  PutBytes(out, request.application.data(), 16);
  Put32(out, request.version);
  PutBytes(out, request.instance.data(), 16);
  PutName(out, request.name);
  return out;
}

bool ParseJoinRequest(const uint8_t* data, size_t size, JoinRequest& out) {
  Reader r{data, size};
  JoinRequest q;
  if (!r.Bytes(q.application.data(), 16) || !r.U32(q.version) || !r.Bytes(q.instance.data(), 16) || !r.Name(q.name)) {
    return false;
  }
  // Bytes left over mean a different layout, so the record is refused rather than half understood.
  if (r.Left() != 0) return false;
  out = std::move(q);
  return true;
}

std::vector<uint8_t> WritePlayers(uint32_t yourId, const std::vector<PlayerEntry>& players) {
  std::vector<uint8_t> out;
  Put32(out, yourId);
  Put32(out, static_cast<uint32_t>(players.size()));
  for (const PlayerEntry& p : players) {
    Put32(out, p.id);
    out.push_back(p.local);
    PutName(out, p.name);
  }
  return out;
}

bool ParsePlayers(const uint8_t* data, size_t size, uint32_t& yourId, std::vector<PlayerEntry>& out) {
  Reader r{data, size};
  uint32_t you = 0, count = 0;
  // The count is bounded before the vector is sized by it, so a received number cannot demand a
  // huge allocation.
  if (!r.U32(you) || !r.U32(count) || count > 255) return false;
  std::vector<PlayerEntry> players(count);
  for (PlayerEntry& p : players) {
    // Id 0 is refused as no player; the local byte is passed on with whatever value it has.
    if (!r.U32(p.id) || !r.U8(p.local) || !r.Name(p.name) || p.id == 0) return false;
  }
  if (r.Left() != 0) return false;
  yourId = you;
  out = std::move(players);
  return true;
}

std::vector<uint8_t> WritePlayerAdded(const PlayerEntry& player) {
  std::vector<uint8_t> out;
  Put32(out, player.id);
  out.push_back(player.local);
  PutName(out, player.name);
  return out;
}

bool ParsePlayerAdded(const uint8_t* data, size_t size, PlayerEntry& out) {
  Reader r{data, size};
  PlayerEntry p;
  if (!r.U32(p.id) || !r.U8(p.local) || !r.Name(p.name) || r.Left() != 0 || p.id == 0) return false;
  out = std::move(p);
  return true;
}

bool ParseUint32(const uint8_t* data, size_t size, uint32_t& out) {
  Reader r{data, size};
  // The size is tested first, so a longer span leaves `out` unwritten.
  return size == 4 && r.U32(out);
}

std::vector<uint8_t> WritePeers(const std::vector<PeerEntry>& peers) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(peers.size()));
  for (const PeerEntry& p : peers) {
    Put32(out, p.id);
    // Already in network order, so the bytes are copied as they lie in memory; the port below goes
    // low byte first, 0x1234 as 34 12.
    PutBytes(out, reinterpret_cast<const uint8_t*>(&p.host), 4);
    out.push_back(static_cast<uint8_t>(p.port));
    out.push_back(static_cast<uint8_t>(p.port >> 8));
  }
  return out;
}

bool ParsePeers(const uint8_t* data, size_t size, std::vector<PeerEntry>& out) {
  Reader r{data, size};
  uint32_t count = 0;
  // An entry is 4 + 4 + 2 = 10 bytes, so 3 peers need exactly 30 after the count. With that
  // settled, only a zero id can fail in the loop.
  if (!r.U32(count) || count > 255 || r.Left() != static_cast<size_t>(count) * 10) return false;
  std::vector<PeerEntry> peers(count);
  for (PeerEntry& p : peers) {
    uint8_t port[2];
    if (!r.U32(p.id) || !r.Bytes(reinterpret_cast<uint8_t*>(&p.host), 4) || !r.Bytes(port, 2) || p.id == 0) {
      return false;
    }
    p.port = static_cast<uint16_t>(port[0] | port[1] << 8);
  }
  out = std::move(peers);
  return true;
}

std::vector<uint8_t> WriteRejoin(const Guid& instance, uint32_t id) {
  std::vector<uint8_t> out(instance.begin(), instance.end());
  Put32(out, id);
  return out;
}

bool ParseRejoin(const uint8_t* data, size_t size, Guid& instance, uint32_t& id) {
  Reader r{data, size};
  Guid g{};
  uint32_t v = 0;
  // 16 bytes of instance id and 4 of player id, with nothing after them.
  if (size != 20 || !r.Bytes(g.data(), 16) || !r.U32(v) || v == 0) return false;
  instance = g;
  id = v;
  return true;
}

bool ParseName(const uint8_t* data, size_t size, std::string& out) {
  Reader r{data, size};
  std::string name;
  if (!r.Name(name) || r.Left() != 0) return false;
  out = std::move(name);
  return true;
}

std::vector<uint8_t> WriteSearchRequest() {
  std::vector<uint8_t> out;
  PutBytes(out, kRequestMagic, 4);
  Put32(out, kProtocolVersion);
  PutBytes(out, kApplicationId.data(), 16);
  // The fields take 4 + 4 + 16 = 24 bytes; the other 296 are zeros, which ParseSearchRequest
  // counts but does not inspect.
  out.resize(kSearchRequestSize, 0);
  return out;
}

bool ParseSearchRequest(const uint8_t* data, size_t size) {
  if (size != kSearchRequestSize) return false;
  Reader r{data, size};
  uint8_t magic[4];
  uint32_t version = 0;
  Guid application{};
  if (!r.Bytes(magic, 4) || !r.U32(version) || !r.Bytes(application.data(), 16)) return false;
  return std::memcmp(magic, kRequestMagic, 4) == 0 && version == kProtocolVersion && application == kApplicationId;
}

std::vector<uint8_t> WriteSearchReply(const SearchReply& reply) {
  std::vector<uint8_t> out;
  PutBytes(out, kReplyMagic, 4);
  Put32(out, kProtocolVersion);
  PutBytes(out, kApplicationId.data(), 16);
  PutBytes(out, reply.instance.data(), 16);
  Put32(out, static_cast<uint32_t>(reply.players));
  Put32(out, static_cast<uint32_t>(reply.maxPlayers));
  PutName(out, reply.name);
  return out;
}

bool ParseSearchReply(const uint8_t* data, size_t size, SearchReply& out) {
  Reader r{data, size};
  uint8_t magic[4];
  uint32_t version = 0, players = 0, maxPlayers = 0;
  Guid application{};
  SearchReply reply;
  if (!r.Bytes(magic, 4) || !r.U32(version) || !r.Bytes(application.data(), 16) ||
      !r.Bytes(reply.instance.data(), 16) || !r.U32(players) || !r.U32(maxPlayers) || !r.Name(reply.name) ||
      r.Left() != 0) {
    return false;
  }
  if (std::memcmp(magic, kReplyMagic, 4) != 0 || version != kProtocolVersion || application != kApplicationId) {
    return false;
  }
  // Compared while unsigned, so a negative count written by the sender is refused too, and the
  // casts below cannot overflow.
  if (players > 255 || maxPlayers < 2 || maxPlayers > 255) return false;
  reply.players = static_cast<int32_t>(players);
  reply.maxPlayers = static_cast<int32_t>(maxPlayers);
  out = std::move(reply);
  return true;
}

bool LooksLikeSearchDatagram(const uint8_t* data, size_t size) {
  // Looks at the magic alone: a datagram of another version also passes here and is refused by its
  // parser.
  return size >= 4 && (std::memcmp(data, kRequestMagic, 4) == 0 || std::memcmp(data, kReplyMagic, 4) == 0);
}

}  // namespace engine::net

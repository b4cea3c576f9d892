// The network records' parsers over arbitrary bytes: the envelope, the typed
// message inside it, the player table, join requests and search datagrams.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::net;
  Envelope envelope;
  if (ParseEnvelope(data, size, envelope)) {
    NetMessage message;
    if (ParseNetMessage(envelope.body, envelope.bodySize, message) && message.kind == kKindString) {
      if (message.data.empty() || message.data.back() != 0 || message.data.size() > kMaxNameLength + 1) __builtin_trap();
    }
    uint32_t you = 0;
    std::vector<PlayerEntry> players;
    ParsePlayers(envelope.body, envelope.bodySize, you, players);
    PlayerEntry player;
    ParsePlayerAdded(envelope.body, envelope.bodySize, player);
    JoinRequest request;
    ParseJoinRequest(envelope.body, envelope.bodySize, request);
  }
  SearchReply reply;
  if (ParseSearchReply(data, size, reply) && (reply.maxPlayers < 2 || reply.maxPlayers > 255)) __builtin_trap();
  ParseSearchRequest(data, size);
  return 0;
}

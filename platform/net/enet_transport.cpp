// The ENet backend: one ENet host per endpoint on one channel, serviced only
// by Poll. Session searches share the port through ENet's intercept hook.
#include <enet/enet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/net/transport.h"

namespace platform::net {
namespace {

// ENet thins a connection's unreliable messages on the sending side while
// the other side's acknowledgements come later than before, as they do from
// a machine that reads its connection only now and then or is busy. The
// game's unguaranteed messages (the lobby's nation answers and start texts,
// the records of a turn) are sent once or a few times on purpose: the
// sender keeps all of them, whatever the round trip does.
void KeepEveryUnreliableSend(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void InitialiseEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() == 0) std::atexit(enet_deinitialize);
  });
}

class EnetTransport;
// The endpoint whose host is being serviced: the intercept hook has no user pointer.
thread_local EnetTransport* servicing = nullptr;

class EnetTransport : public Transport {
 public:
  ~EnetTransport() override { Close(); }

  bool Open(const Address& local, const Options& options) override {
    if (host_ != nullptr) return false;
    InitialiseEnetOnce();
    ENetAddress address{};
    address.host = local.host;
    address.port = local.port;
    // Room for the accepted connections and for the ones this side starts.
    const size_t slots = options.maxIncoming + 64;
    host_ = enet_host_create(&address, slots, 1, 0, 0);
    if (host_ == nullptr) return false;
    host_->maximumPacketSize = options.maxMessage;
    // Handshakes from one address cannot take every slot of the host.
    if (options.peersPerAddress > 0) host_->duplicatePeers = options.peersPerAddress;
    host_->intercept = &Intercept;
    slots_.assign(host_->peerCount, {});
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_BROADCAST, 1);
    // Room for the datagrams of a flood that come between two polls (the
    // system caps the size at its own limit).
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kReceiveBuffer);
    options_ = options;
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
    return true;
  }

  void Close() override {
    if (host_ == nullptr) return;
    // Tell the other sides at once rather than letting them time out.
    for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
    peers_.clear();
    pending_.clear();
    slots_.clear();
    begun_.clear();
    begunInWindow_ = 0;
    incoming_ = 0;
    port_ = 0;
  }

  bool IsOpen() const override { return host_ != nullptr; }
  uint16_t LocalPort() const override { return port_; }

  uint32_t Connect(const Address& remote) override {
    if (host_ == nullptr) return 0;
    ENetAddress address{remote.host, remote.port};
    ENetPeer* peer = enet_host_connect(host_, &address, 1, 0);
    if (peer == nullptr) return 0;
    const uint32_t id = Adopt(peer, false);
    enet_peer_timeout(peer, 0, options_.timeoutMs, options_.timeoutMs);
    return id;
  }

  bool Send(uint32_t id, const uint8_t* data, size_t size, bool reliable) override {
    auto it = peers_.find(id);
    if (it == peers_.end() || size > options_.maxMessage) return false;
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return false;
    if (enet_peer_send(it->second, 0, packet) != 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  void Disconnect(uint32_t id) override {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Forget(it->second);
    enet_peer_disconnect_now(it->second, 0);
    peers_.erase(it);
  }

  bool PeerAddress(uint32_t id, Address& out) const override {
    auto it = peers_.find(id);
    if (it == peers_.end()) return false;
    out = {it->second->address.host, it->second->address.port};
    return true;
  }

  bool Poll(Event& event) override {
    if (host_ == nullptr) return false;
    if (!pending_.empty()) return Take(event);
    servicing = this;
    // One service reads at most 256 datagrams: under a flood the socket is
    // read on while it holds more, up to a bound, so that a player's
    // datagrams wait behind as few as can be.
    for (int round = 0; round < kServiceRounds; ++round) {
      ENetEvent raw{};
      int result = enet_host_service(host_, &raw, 0);
      while (result > 0) {
        Handle(raw);
        result = enet_host_check_events(host_, &raw);
      }
      enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
      if (result < 0 || enet_socket_wait(host_->socket, &wait, 0) != 0 || (wait & ENET_SOCKET_WAIT_RECEIVE) == 0) break;
    }
    servicing = nullptr;
    NoteHandshakes();
    DropOversized();
    return Take(event);
  }

  void SetDatagramHandler(DatagramHandler handler) override { handler_ = std::move(handler); }

  bool SendDatagram(const Address& to, const uint8_t* data, size_t size) override {
    if (host_ == nullptr) return false;
    ENetAddress address{to.host, to.port};
    ENetBuffer buffer{};
    buffer.data = const_cast<uint8_t*>(data);
    buffer.dataLength = size;
    return enet_socket_send(host_->socket, &address, &buffer, 1) == static_cast<int>(size);
  }

 private:
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    EnetTransport* self = servicing;
    if (self == nullptr || self->host_ != host) return 0;
    if (self->AsksToConnect()) {
      self->MakeRoomForHandshake();
      return 0;
    }
    if (self->TakeOversized()) return 1;
    if (!self->handler_) return 0;
    const Address from{host->receivedAddress.host, host->receivedAddress.port};
    return self->handler_(from, host->receivedData, host->receivedDataLength) ? 1 : 0;
  }

  // A peer still in the handshake that someone else began: asked for, not yet
  // confirmed by the other side (the game's own connections are adopted at once).
  static bool InHandshake(const ENetPeer& peer) {
    return peer.data == nullptr &&
           (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || peer.state == ENET_PEER_STATE_CONNECTION_PENDING);
  }

  // Brings the slots' handshake marks up to date: a new handshake gets the
  // next number in the order they began, and no longer than the connection's
  // time-out to finish (ENet's own default is 30 s).
  void NoteHandshakes() {
    for (size_t i = 0; i < host_->peerCount; ++i) {
      ENetPeer& peer = host_->peers[i];
      Slot& slot = slots_[i];
      if (!InHandshake(peer)) {
        slot.handshake = false;
        continue;
      }
      if (slot.handshake && slot.connectId == peer.connectID && slot.host == peer.address.host &&
          slot.port == peer.address.port)
        continue;
      slot = {true, peer.address.host, peer.address.port, peer.connectID, ++handshakeOrder_};
      enet_peer_timeout(&peer, 0, options_.timeoutMs, options_.timeoutMs);
      NoteBegun(slot.host);
    }
  }

  // The addresses' recent handshakes: each adds kBegunStep to its address's
  // score (up to a cap), and every score is halved after each kBegunWindow
  // handshakes, so that a score follows what an address does now and keeps
  // some memory of it over several windows: an address that asks again and
  // again stays far above one that asked once. A table grown past its bound
  // is halved until half of it is left.
  void NoteBegun(uint32_t host) {
    uint32_t& score = begun_[host];
    score = std::min(score + kBegunStep, kBegunCap);
    if (++begunInWindow_ >= kBegunWindow) {
      begunInWindow_ = 0;
      HalveBegun();
    }
    if (begun_.size() > kBegunAddresses) {
      while (begun_.size() > kBegunAddresses / 2) HalveBegun();
    }
  }
  void HalveBegun() {
    for (auto it = begun_.begin(); it != begun_.end();) {
      it->second /= 2;
      it = it->second == 0 ? begun_.erase(it) : std::next(it);
    }
  }

  // The datagram being received asks for a new connection (ENet's connect
  // command, sent to no peer yet); a repeat of a handshake under way does not count.
  bool AsksToConnect() const {
    const uint8_t* data = host_->receivedData;
    const size_t size = host_->receivedDataLength;
    if (size < sizeof(enet_uint16)) return false;
    const enet_uint16 word = static_cast<enet_uint16>(data[0] << 8 | data[1]);
    if ((word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
      return false;
    const size_t at = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    if (at + sizeof(ENetProtocolConnect) > size ||
        (data[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
      return false;
    ENetProtocolConnect connect;
    std::memcpy(&connect, data + at, sizeof connect);
    for (size_t i = 0; i < host_->peerCount; ++i) {
      const ENetPeer& peer = host_->peers[i];
      if (InHandshake(peer) && peer.connectID == connect.connectID &&
          peer.address.host == host_->receivedAddress.host && peer.address.port == host_->receivedAddress.port)
        return false;
    }
    return true;
  }

  // Before a new handshake: the address's oldest goes when it holds its
  // share; then, while the handshakes fill their share of the host or free
  // slots run low, the oldest of the address that holds the most, and of
  // those of the address that began the most of late. A player who connects
  // once loses its handshake only to a flood that never uses an address twice.
  void MakeRoomForHandshake() {
    NoteHandshakes();
    const uint32_t from = host_->receivedAddress.host;
    // The addresses of the handshakes held, sorted: how many each holds.
    held_.clear();
    for (const Slot& slot : slots_)
      if (slot.handshake) held_.push_back(slot.host);
    std::sort(held_.begin(), held_.end());
    auto heldBy = [&](uint32_t host) {
      const auto [first, last] = std::equal_range(held_.begin(), held_.end(), host);
      return static_cast<size_t>(last - first);
    };
    size_t free = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) free += host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED ? 1 : 0;
    auto drop = [&](Slot& slot) {
      enet_peer_reset(&host_->peers[&slot - slots_.data()]);
      slot.handshake = false;
      held_.erase(std::lower_bound(held_.begin(), held_.end(), slot.host));
      ++free;
    };
    if (options_.handshakesPerAddress > 0) {
      while (heldBy(from) >= options_.handshakesPerAddress) {
        Slot* oldest = nullptr;
        for (Slot& slot : slots_) {
          if (slot.handshake && slot.host == from && (oldest == nullptr || slot.order < oldest->order)) oldest = &slot;
        }
        drop(*oldest);
      }
    }
    while (!held_.empty() && ((options_.handshakes > 0 && held_.size() >= options_.handshakes) || free < kSpareSlots)) {
      Slot* pick = nullptr;
      std::tuple<size_t, uint32_t, uint64_t> pickRank{};
      for (Slot& slot : slots_) {
        if (!slot.handshake) continue;
        const auto begun = begun_.find(slot.host);
        const auto rank = std::make_tuple(heldBy(slot.host), begun != begun_.end() ? begun->second : 0u, ~slot.order);
        if (pick == nullptr || rank > pickRank) {
          pick = &slot;
          pickRank = rank;
        }
      }
      drop(*pick);
    }
  }

  // The connected peer that sent the datagram being received, or nullptr.
  ENetPeer* SenderOf(const uint8_t* data, size_t size) const {
    if (size < sizeof(enet_uint16)) return nullptr;
    const enet_uint16 word = static_cast<enet_uint16>(data[0] << 8 | data[1]);
    const enet_uint16 peerId = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId >= host_->peerCount) return nullptr;
    ENetPeer* peer = &host_->peers[peerId];
    if (peer->data == nullptr || peer->address.host != host_->receivedAddress.host ||
        peer->address.port != host_->receivedAddress.port)
      return nullptr;
    return peer;
  }

  // A datagram of a known peer that begins a message over the limit: the peer
  // is marked for disconnection (after the service) and the datagram is taken
  // before ENet would buffer or silently drop it. ENet itself refuses such a
  // message without telling anyone, and the peer would go on resending it.
  bool TakeOversized() {
    const uint8_t* data = host_->receivedData;
    const size_t size = host_->receivedDataLength;
    ENetPeer* peer = SenderOf(data, size);
    if (peer == nullptr) return false;
    const uint32_t id = IdOf(peer);
    if (oversized_.count(id) != 0) return true;
    const enet_uint16 word = static_cast<enet_uint16>(data[0] << 8 | data[1]);
    // Compressed or checksummed datagrams are not ours to read (neither is used here).
    if ((word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0 || host_->checksum != nullptr) return false;
    size_t at = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    while (at + sizeof(ENetProtocolCommandHeader) <= size) {
      const uint8_t number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
      if (number == 0 || number >= ENET_PROTOCOL_COMMAND_COUNT) return false;
      const size_t commandSize = enet_protocol_command_size(number);
      if (commandSize == 0 || at + commandSize > size) return false;
      ENetProtocol command;
      std::memcpy(&command, data + at, commandSize);
      size_t payload = 0;
      switch (number) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: payload = ENET_NET_TO_HOST_16(command.sendReliable.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: payload = ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: payload = ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
          const size_t total = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
          if (total > options_.maxMessage) {
            oversized_[id] = total;
            return true;
          }
          payload = ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
          break;
        }
        default: break;
      }
      at += commandSize + payload;
    }
    return false;
  }

  void DropOversized() {
    for (const auto& [id, total] : oversized_) {
      auto it = peers_.find(id);
      if (it == peers_.end()) continue;
      Forget(it->second);
      enet_peer_disconnect_now(it->second, 0);
      peers_.erase(it);
      Event gone{EventKind::Disconnected, id, {}};
      gone.oversized = total;
      pending_.push_back(std::move(gone));
    }
    oversized_.clear();
  }

  uint32_t Adopt(ENetPeer* peer, bool incoming) {
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id) << 1 | (incoming ? 1u : 0u));
    peers_[id] = peer;
    if (incoming) ++incoming_;
    return id;
  }
  void Forget(ENetPeer* peer) {
    if (reinterpret_cast<uintptr_t>(peer->data) & 1u) --incoming_;
    peer->data = nullptr;
  }
  static uint32_t IdOf(const ENetPeer* peer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data) >> 1);
  }

  void Handle(ENetEvent& raw) {
    switch (raw.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        uint32_t id = IdOf(raw.peer);
        if (id == 0) {  // someone connected to us
          if (incoming_ >= options_.maxIncoming) {
            enet_peer_reset(raw.peer);
            return;
          }
          id = Adopt(raw.peer, true);
          enet_peer_timeout(raw.peer, 0, options_.timeoutMs, options_.timeoutMs);
        }
        KeepEveryUnreliableSend(raw.peer);
        pending_.push_back({EventKind::Connected, id, {}});
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const uint32_t id = IdOf(raw.peer);
        if (id == 0) return;
        Forget(raw.peer);
        peers_.erase(id);
        pending_.push_back({EventKind::Disconnected, id, {}});
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const uint32_t id = IdOf(raw.peer);
        if (id != 0) {
          pending_.push_back({EventKind::Received, id,
                              std::vector<uint8_t>(raw.packet->data, raw.packet->data + raw.packet->dataLength)});
        }
        enet_packet_destroy(raw.packet);
        break;
      }
      default:
        break;
    }
  }

  bool Take(Event& event) {
    if (pending_.empty()) return false;
    event = std::move(pending_.front());
    pending_.pop_front();
    return true;
  }

  // Free slots a new handshake leaves at least: the ones below go to the
  // oldest handshakes first.
  static constexpr size_t kSpareSlots = 4;
  // One per ENet peer slot: the handshake it holds, if any.
  struct Slot {
    bool handshake = false;
    uint32_t host = 0;
    uint16_t port = 0;
    uint32_t connectId = 0;
    uint64_t order = 0;  // when it began, among all handshakes
  };

  static constexpr uint32_t kBegunStep = 16;
  static constexpr uint32_t kBegunCap = 1u << 20;
  static constexpr uint32_t kBegunWindow = 16384;
  static constexpr size_t kBegunAddresses = 16384;
  // Services of one poll at most, each reading up to 256 datagrams.
  static constexpr int kServiceRounds = 32;
  static constexpr int kReceiveBuffer = 4 << 20;

  ENetHost* host_ = nullptr;
  std::vector<Slot> slots_;
  uint64_t handshakeOrder_ = 0;
  std::unordered_map<uint32_t, uint32_t> begun_;  // each address's score of handshakes begun of late
  uint32_t begunInWindow_ = 0;
  std::vector<uint32_t> held_;  // room for the addresses of the handshakes held
  Options options_;
  uint16_t port_ = 0;
  uint32_t nextId_ = 1;
  size_t incoming_ = 0;
  std::map<uint32_t, ENetPeer*> peers_;
  std::deque<Event> pending_;
  std::map<uint32_t, size_t> oversized_;  // peers to drop after the service: the message size they began
  DatagramHandler handler_;
};

}  // namespace

std::unique_ptr<Transport> MakeEnetTransport() { return std::make_unique<EnetTransport>(); }

}  // namespace platform::net

/*
 * Passes messages between endpoints in one process by pushing events straight into the other
 * endpoint's inbox. Open enters an endpoint in the network's port map, where Connect and
 * SendDatagram look up the others. A connection is a pair of links, one in each endpoint's table
 * and each holding the other side's id, so whoever drops one must drop both. Events wait in the
 * inbox until Poll takes them, while datagrams skip it and reach the handler during the sender's
 * own call.
 */
#include "platform/net/transport.h"

namespace platform::net {

std::unique_ptr<NullTransport> NullNetwork::MakeEndpoint() { return std::make_unique<NullTransport>(*this); }

// The port map and the other endpoints' links hold raw pointers to this object, so they must be
// cleared before it goes.
NullTransport::~NullTransport() { Close(); }

bool NullTransport::Open(const Address& local, const Options& options) {
  if (open_) return false;
  uint16_t port = local.port;
  // With 40000 already taken by number, port 0 yields 40001 and the next search starts at 40002.
  if (port == 0) {
    while (network_.endpoints_.count(network_.nextPort_) != 0) ++network_.nextPort_;
    port = network_.nextPort_++;
  } else if (network_.endpoints_.count(port) != 0) {
    return false;
  }
  port_ = port;
  // An endpoint bound to one address is seen from there; the others from 127.0.0.1.
  host_ = local.host != kAnyHost && local.host != kBroadcastHost ? local.host : LoopbackHost();
  options_ = options;
  open_ = true;
  network_.endpoints_[port_] = this;
  return true;
}

void NullTransport::Close() {
  if (!open_) return;
  while (!links_.empty()) Disconnect(links_.begin()->first);
  network_.endpoints_.erase(port_);
  // Events not yet polled are lost here. nextPeer_ is kept, so ids from before are not given out
  // again after a new Open.
  inbox_.clear();
  open_ = false;
  port_ = 0;
}

uint32_t NullTransport::Connect(const Address& remote) {
  if (!open_) return 0;
  const uint32_t peer = nextPeer_++;
  auto it = network_.endpoints_.find(remote.port);
  NullTransport* other = it == network_.endpoints_.end() ? nullptr : it->second;
  // links_ also counts the connections the other side started itself, so those use up its
  // maxIncoming too.
  if (other == nullptr || other == this || other->links_.size() >= other->options_.maxIncoming) {
    inbox_.push_back({EventKind::Disconnected, peer, {}});
    return peer;
  }
  const uint32_t otherPeer = other->nextPeer_++;
  links_[peer] = {other, otherPeer};
  other->links_[otherPeer] = {this, peer};
  inbox_.push_back({EventKind::Connected, peer, {}});
  other->inbox_.push_back({EventKind::Connected, otherPeer, {}});
  return peer;
}

bool NullTransport::Send(uint32_t peer, const uint8_t* data, size_t size, bool reliable) {
  auto it = links_.find(peer);
  if (it == links_.end() || size > options_.maxMessage) return false;
  // Recorded before the receiver's limit is checked, so a message that ends the connection still
  // shows in Sends.
  network_.sends_.push_back({port_, peer, std::vector<uint8_t>(data, data + size), reliable});
  NullTransport* other = it->second.other;
  if (size > other->options_.maxMessage) {
    // The receiving side ends the connection, as the real transport does.
    const Link link = it->second;
    links_.erase(it);
    other->links_.erase(link.otherPeer);
    inbox_.push_back({EventKind::Disconnected, peer, {}});
    Event gone{EventKind::Disconnected, link.otherPeer, {}};
    // With a receiver limit of 1000, a message of 1200 bytes gives the receiver oversized = 1200
    // and the sender a Disconnected with 0.
    gone.oversized = size;
    other->inbox_.push_back(std::move(gone));
    return true;
  }
  other->inbox_.push_back({EventKind::Received, it->second.otherPeer, std::vector<uint8_t>(data, data + size)});
  return true;
}

void NullTransport::Disconnect(uint32_t peer) {
  auto it = links_.find(peer);
  if (it == links_.end()) return;
  // A copy, because the erase below destroys the link that `it` points to.
  const Link link = it->second;
  links_.erase(it);
  link.other->links_.erase(link.otherPeer);
  link.other->inbox_.push_back({EventKind::Disconnected, link.otherPeer, {}});
}

bool NullTransport::PeerAddress(uint32_t peer, Address& out) const {
  auto it = links_.find(peer);
  if (it == links_.end()) return false;
  out = {it->second.other->host_, it->second.other->port_};
  return true;
}

bool NullTransport::Poll(Event& event) {
  if (inbox_.empty()) return false;
  event = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

bool NullTransport::SendDatagram(const Address& to, const uint8_t* data, size_t size) {
  if (!open_) return false;
  const Address from{host_, port_};
  if (to.host == kBroadcastHost) {
    // Collected first, so a handler that closes its endpoint does not erase a map entry under the
    // loop.
    std::vector<NullTransport*> targets;
    for (auto& [port, endpoint] : network_.endpoints_) {
      if (endpoint != this && (to.port == 0 || port == to.port)) targets.push_back(endpoint);
    }
    for (NullTransport* target : targets) target->InjectDatagram(from, data, size);
    return true;
  }
  auto it = network_.endpoints_.find(to.port);
  if (it != network_.endpoints_.end()) it->second->InjectDatagram(from, data, size);
  return true;  // a datagram to nobody is lost, as on a real network
}

bool NullTransport::InjectDatagram(const Address& from, const uint8_t* data, size_t size) {
  return handler_ ? handler_(from, data, size) : false;
}

}  // namespace platform::net

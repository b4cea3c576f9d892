#pragma once
// While a machine loads a scenario it calls no network command for seconds:
// its connections then answer nothing, and the other machines' transport
// takes the silence for a lost connection (with a time-out of a few seconds a
// client was dropped right after the start of the game). While the link is
// held, a second thread services the transport: it answers the connections
// and moves arriving messages into the network module's queue, where the
// reader finds them afterwards. The thread of the game calls network
// commands during a load only under NetLinkMutex (the writer's send of a
// full buffer).
#include <mutex>

namespace game::net {

// on: holds the link (a network game with an open session only); off: lets
// it go and waits for the second thread. Holding twice holds once.
void HoldNetLink(bool on);
bool NetLinkHeld();
// Taken by the second thread around each service of the transport.
std::mutex& NetLinkMutex();

}  // namespace game::net

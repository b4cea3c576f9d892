#pragma once
// The engine's multiplayer module: network sessions, players numbered 1-255
// and typed messages, over the platform's network transport. Every kind of
// session runs as a star: the host relays messages between the other
// machines and fills in their true sender. The module polls: the core's
// message pump services the transport (so connections stay alive while the
// game waits), and the commands take what has been queued.
// Also the FTP module's entries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/module_link_table.h"
#include "platform/net/transport.h"

namespace engine::net {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void MultiplayerRefreshD3D(int32_t mode);

int32_t FtpConstructor();
void FtpDestructor();
void FtpSetErrorHandler(core::ErrorHandlerState* state);
void FtpPassCoreData(core::CoreData* core);

void FillEntries(core::ModuleLinkTable& links);

// ---- Settings (read when the module makes its link; VALTORIA_NET_* override) ----
struct Settings {
  uint16_t port = 24750;                // the session port (VALTORIA_NET_PORT)
  std::string listen = "0.0.0.0";       // the address a host binds (VALTORIA_NET_LISTEN)
  uint32_t timeoutMs = 5000;            // a silent connection is lost (VALTORIA_NET_TIMEOUT_MS)
  uint32_t searchMs = 1000;             // how long a search waits for answers (VALTORIA_NET_SEARCH_MS)
  size_t messageLimit = 16u << 20;      // largest message in bytes (VALTORIA_NET_MESSAGE_LIMIT)
  size_t queueLimit = 64u << 20;        // bytes one sender may have waiting (VALTORIA_NET_QUEUE_LIMIT)
};
Settings LoadSettings();
// Replaces how the module makes its transport (tests: the null network); null restores ENet.
void SetTransportFactory(std::function<std::unique_ptr<platform::net::Transport>()> factory);

// ---- Commands ----
int32_t ListNetConnections();
void ChooseNetConnection(int32_t connection, const char* address);
void ListNetSessions();
// A search that does not wait, one step a call: the first call sends the
// request and returns 0, later calls take the answers that came; the first
// call after the search time returns 1 with the session list filled (the
// next call starts a new search). A blocking search ends a running one.
int32_t SearchNetSessions();
// The checklist of the session list as the last finished search left it
// (values: players, most players, 1 for the session this machine is in).
void ListFoundNetSessions();
void HostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind);
void JoinNetSession(int32_t session, const char* playerName);
int32_t JoinOrHostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind);
void LeaveNetSession();
int32_t NetSessionActive();
int32_t NetSessionLost();
int32_t NetHostMigrated();
int32_t NetPlayerJoined();
int32_t NetPlayerLeft();
void ListNetPlayers();
int32_t AddNetPlayer(const char* name);
void RemoveNetPlayer(int32_t player);
void SendNetInteger(int32_t value, int32_t player);
void SendNetFloat(float value, int32_t player);
void SendNetString(const char* text, int32_t player);
void SendNetMemblock(int32_t player, int32_t block, int32_t guaranteed);
void SendNetImage(int32_t player, int32_t image, int32_t guaranteed);
void SendNetBitmap(int32_t player, int32_t bitmap, int32_t guaranteed);
void SendNetSound(int32_t player, int32_t sound, int32_t guaranteed);
void SendNetMesh(int32_t player, int32_t mesh, int32_t guaranteed);
void ReceiveNetMessage();
int32_t NetMessageWaiting();
int32_t NetMessageKind();
int32_t NetMessageSender();
int32_t NetMessageReceiver();
int32_t CurrentNetInteger();
float CurrentNetFloat();
const char* CurrentNetString();
void NetMessageToMemblock(int32_t block);
void NetMessageToImage(int32_t image);
void NetMessageToBitmap(int32_t bitmap);
void NetMessageToSound(int32_t sound);
void NetMessageToMesh(int32_t mesh);
int32_t NetQueueLength();

// ---- The module's own routines ----
// The number under which a platform id is stored, storing it under the lowest
// free number 1-255 when new; -1 when all 255 are taken.
int32_t NetPlayerIndex(uint32_t id);
// Moves what the transport delivered into the message queue, stopping after
// one player, session or host event so that each is read on its own.
void DrainNetReceive();
// One system event: 3 player created, 5 player destroyed, 0x31 session lost,
// 0x101 this machine became the host; others are ignored.
void HandleNetSystemMessage(int32_t type, uint32_t id);
// Services the transport (the core's pump runs this).
void ServiceNetTransport();
// The platform id of this machine's first player (0 while none).
uint32_t OwnPlayerId();

}  // namespace engine::net

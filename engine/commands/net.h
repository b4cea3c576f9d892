#pragma once
#include <cstdint>

// The multiplayer commands: sessions, players 1-255 and typed messages (see
// engine/net/net.h). Argument errors are raised as run-time codes; failures of
// the network and calls at the wrong moment are silent and show only in the
// results (NetSessionActive, NetMessageWaiting, player number 0).

// ---- Connections and sessions
int32_t ListNetConnections();
void ChooseNetConnection(int32_t connection, const char* address = nullptr);
void ListNetSessions();
// A session search in steps that never waits (1 once a search has ended and
// the session list holds its answers), and the list it left as the checklist.
int32_t SearchNetSessions();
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
// ---- Players
void ListNetPlayers();
int32_t AddNetPlayer(const char* name);
void RemoveNetPlayer(int32_t player);
// ---- Sending (player 0: every player)
void SendNetInteger(int32_t value, int32_t player);
void SendNetFloat(float value, int32_t player);
void SendNetString(const char* text, int32_t player);
void SendNetMemblock(int32_t player, int32_t block, int32_t guaranteed = 0);
void SendNetImage(int32_t player, int32_t image, int32_t guaranteed);
void SendNetBitmap(int32_t player, int32_t bitmap, int32_t guaranteed);
void SendNetSound(int32_t player, int32_t sound, int32_t guaranteed);
void SendNetMesh(int32_t player, int32_t mesh, int32_t guaranteed);
// ---- Receiving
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

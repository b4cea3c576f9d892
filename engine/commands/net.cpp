/*
 * Exposes the multiplayer module as global commands, each a single call into engine::net with the
 * same arguments in the same order. Sessions, players and the current message are module state, so
 * the order of calls matters there and not here: a message is received first, then its kind,
 * sender and value are read. The mp:: prefix keeps a command from calling itself.
 */
#include "engine/commands/net.h"

#include "engine/net/net.h"

namespace mp = engine::net;

int32_t ListNetConnections() { return mp::ListNetConnections(); }
// The default for address stands in the header alone, because C++ does not allow it to be repeated
// here. ChooseNetConnection(3) therefore reaches the module as (3, nullptr).
void ChooseNetConnection(int32_t connection, const char* address) { mp::ChooseNetConnection(connection, address); }
void ListNetSessions() { mp::ListNetSessions(); }
int32_t SearchNetSessions() { return mp::SearchNetSessions(); }
void ListFoundNetSessions() { mp::ListFoundNetSessions(); }
void HostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind) { mp::HostNetSession(gameName, playerName, maxPlayers, kind); }
void JoinNetSession(int32_t session, const char* playerName) { mp::JoinNetSession(session, playerName); }
int32_t JoinOrHostNetSession(const char* gameName, const char* playerName, int32_t maxPlayers, int32_t kind) { return mp::JoinOrHostNetSession(gameName, playerName, maxPlayers, kind); }
void LeaveNetSession() { mp::LeaveNetSession(); }
int32_t NetSessionActive() { return mp::NetSessionActive(); }
int32_t NetSessionLost() { return mp::NetSessionLost(); }
int32_t NetHostMigrated() { return mp::NetHostMigrated(); }
int32_t NetPlayerJoined() { return mp::NetPlayerJoined(); }
int32_t NetPlayerLeft() { return mp::NetPlayerLeft(); }
void ListNetPlayers() { mp::ListNetPlayers(); }
int32_t AddNetPlayer(const char* name) { return mp::AddNetPlayer(name); }
void RemoveNetPlayer(int32_t player) { mp::RemoveNetPlayer(player); }
// For integers, floats and strings the value comes first and the player second. From
// SendNetMemblock on the player leads. Swapped integers still compile, so check the order when
// adding a send command.
void SendNetInteger(int32_t value, int32_t player) { mp::SendNetInteger(value, player); }
void SendNetFloat(float value, int32_t player) { mp::SendNetFloat(value, player); }
void SendNetString(const char* text, int32_t player) { mp::SendNetString(text, player); }
void SendNetMemblock(int32_t player, int32_t block, int32_t guaranteed) { mp::SendNetMemblock(player, block, guaranteed); }
void SendNetImage(int32_t player, int32_t image, int32_t guaranteed) { mp::SendNetImage(player, image, guaranteed); }
void SendNetBitmap(int32_t player, int32_t bitmap, int32_t guaranteed) { mp::SendNetBitmap(player, bitmap, guaranteed); }
void SendNetSound(int32_t player, int32_t sound, int32_t guaranteed) { mp::SendNetSound(player, sound, guaranteed); }
void SendNetMesh(int32_t player, int32_t mesh, int32_t guaranteed) { mp::SendNetMesh(player, mesh, guaranteed); }
void ReceiveNetMessage() { mp::ReceiveNetMessage(); }
int32_t NetMessageWaiting() { return mp::NetMessageWaiting(); }
int32_t NetMessageKind() { return mp::NetMessageKind(); }
int32_t NetMessageSender() { return mp::NetMessageSender(); }
int32_t NetMessageReceiver() { return mp::NetMessageReceiver(); }
int32_t CurrentNetInteger() { return mp::CurrentNetInteger(); }
float CurrentNetFloat() { return mp::CurrentNetFloat(); }
// The module's pointer is returned without a copy, so the caller does not own the text.
const char* CurrentNetString() { return mp::CurrentNetString(); }
void NetMessageToMemblock(int32_t block) { mp::NetMessageToMemblock(block); }
void NetMessageToImage(int32_t image) { mp::NetMessageToImage(image); }
void NetMessageToBitmap(int32_t bitmap) { mp::NetMessageToBitmap(bitmap); }
void NetMessageToSound(int32_t sound) { mp::NetMessageToSound(sound); }
void NetMessageToMesh(int32_t mesh) { mp::NetMessageToMesh(mesh); }
int32_t NetQueueLength() { return mp::NetQueueLength(); }

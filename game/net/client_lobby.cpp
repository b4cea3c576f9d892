// The client's lobby: the screen on which a player joins a network game,
// takes a free nation and follows the host into the game.
#include <cstring>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/net.h"
#include "engine/commands/sprite.h"
#include "engine/commands/system.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "game/net/lobby.h"
#include "game/net/lobby_common.h"
#include "game/net/net_records.h"

namespace game::net {

namespace {

namespace gd = game::data;
namespace gm = game::map;
using namespace lobby;

constexpr int32_t kStringMessage = 3;
constexpr int32_t kSessionRowsShown = 5;

// Column 0 is the middle of the screen; columns 1 to 6 run from left to right.
constexpr float kColumns[7] = {0.5f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f};
int32_t Column(int32_t c) { return AtX(kColumns[c]); }
// Rows 1 to 18 at 0.05, 0.1 ... 0.9 of the height.
int32_t Row(int32_t r) { return AtY(0.05f * static_cast<float>(r)); }

// The session rows stand in rows 3-7; the offered nations five to a row in
// rows 11 and 14 (flags above the names).
int32_t SessionRowY(int32_t index) { return Row(2 + index); }
struct Place {
  int32_t nation, x, y;
};
// Drawing, clicks and flag shading take their places from here, so a flag and its click area
// always agree. The place counts only offered nations: the seventh has i = 6 and stands in column
// 3, row 14.
std::vector<Place> NationPlaces(int32_t scenario) {
  std::vector<Place> out;
  for (int32_t n = 0, i = 0; n < gd::kMajorCount; ++n) {
    if (!Offered(scenario, n)) continue;
    out.push_back({n, Column(2 + i % 5), Row(11 + 3 * (i / 5))});
    ++i;
  }
  return out;
}

// Ignores a number out of range, so callers can pass a chosen nation of -1.
void ClearMarks(int32_t nation) {
  if (nation < 0 || nation >= gd::kMajorCount) return;
  gd::NationTable[nation].playerControl = 0;
  gd::PlayerSlotTable[nation].playerNumber = 0;
  gd::PlayerSlotTable[nation].platformId = 0;
}

// The nation has to be a valid index. The player's own choice counts as taken too, since choosing
// sets its control mark.
bool Taken(int32_t nation) { return gd::PlayerSlotTable[nation].platformId > 0 || gd::NationTable[nation].playerControl != 0; }

void LeaveSession() {
  if (NetSessionActive() == 1) LeaveNetSession();
}

// The sessions of the rows below the game's name: every session found but
// the one this machine is in once its game's name stands in row 1.
std::vector<const ClientLobbyState::Session*> ListedRows(const ClientLobbyState& c) {
  // The pointers lead into c.sessions and hold only until StepSessionSearch replaces that list.
  std::vector<const ClientLobbyState::Session*> out;
  for (const ClientLobbyState::Session& s : c.sessions)
    if (c.gameName.empty() || !s.own) out.push_back(&s);
  return out;
}

// The session of drawn row `row` (from 1); nullptr for the game's name and
// the rows beyond the sessions found.
const ClientLobbyState::Session* ListedSession(const ClientLobbyState& c, int32_t row) {
  const std::vector<const ClientLobbyState::Session*> rows = ListedRows(c);
  // With a game name in row 1 the sessions start one row lower: row 3 is index 1, without a name
  // index 2. A negative result wraps to a huge unsigned value, but such rows are turned away by
  // the tests on row below.
  const size_t index = static_cast<size_t>(row - 1 - (c.gameName.empty() ? 0 : 1));
  if (row < 1 || (!c.gameName.empty() && row == 1) || index >= rows.size()) return nullptr;
  return rows[index];
}

// A session's text without the player count the engine puts after its name,
// which changes as players join: the session's place in the list follows it.
std::string SessionKey(const std::string& text) {
  // Searches from the end, so only the last bracket is cut: "War (old) (2)" becomes "War (old)".
  const size_t open = text.rfind(" (");
  return open == std::string::npos ? text : text.substr(0, open);
}

void FirstFrame(ClientLobbyState& c) {
  OpenScreen(kClientLobbyPicture);
  const std::string waiting = kWaitingPicture;
  if (ImageExists(kLobbyWaitingImage) != 1) LoadImage(waiting.c_str(), kLobbyWaitingImage);
  if (ImageExists(kLobbyWaitingImage) == 1) {
    PlaceSprite(kLobbyWaitingImage, static_cast<float>(Column(6) - 16), static_cast<float>(Row(1)), kLobbyWaitingImage);
    SetSprite(kLobbyWaitingImage, 0, 1);
  }
  DrawBackground();
  DrawCenteredText(Column(0), Row(2), Say("SEARCHING FOR CONNECTIONS - PLEASE WAIT", "SUCHE VERBINDUNGEN - BITTE WARTEN"));
  // The reset marks the lobby as done, so done has to be set back to 0 after it, or the screen
  // would end as soon as it had opened.
  ResetClientLobby();
  c.done = 0;
  c.accepted = 0;
  c.startReceived = 0;
  c.lost = 0;
  c.computerOnly = 0;
  c.settings = HostSettings{};
  c.settings.gameId = 0;
  c.sessions.clear();
  c.frame = 0;
  // The first network pass thus waits a full interval after the screen opens.
  c.lastPass = Now();
}

void Draw(ClientLobbyState& c) {
  DrawBackground();
  SetTextTransparent();
  SetTextSize(12);
  for (int32_t i = 1; i <= kSessionRowsShown; ++i) {
    const std::string text = std::to_string(i) + ": " + SessionRowText(i);
    DrawTextAt(Column(1) - 60, SessionRowY(i), text.c_str());
  }
  SetTextSize(16);
  DrawTextAt(Column(1) - 60, Row(9), Say("NATIONS:", "NATIONEN:"));
  SetTextSize(12);
  for (const Place& p : NationPlaces(c.settings.scenario)) {
    ShowFlag(p.nation, p.x, p.y, Taken(p.nation));
    DrawCenteredText(p.x, p.y, NationName(p.nation).c_str());
  }
  SetTextSize(16);
  if (c.joined) {
    // The game's name up to its date: the mode, scenario, players and host.
    std::string name = CutLobbyText(c.gameName, 80);
    // The joined game's name is the host's whole settings text, from which only the part before
    // the date is shown.
    const size_t date = name.find(" * date:");
    if (date != std::string::npos) name.resize(date);
    std::string line = name + " (" + std::to_string(c.clients) +
                       Say(" clients connected)", " Clients angemeldet)");
    DrawCenteredText(Column(0), Row(16), line.c_str());
  }
  DrawButton(Column(5), Row(18), Say("CANCEL", "ABBRUCH"));
}

void LostConnection(ClientLobbyState& c) {
  c.lost = 1;
  ShowConnectionLostBox();
}

// Empties the queue of waiting messages, except where a start text or a finished lobby ends the
// reading early. The flag anything is raised by a message from any sender, while lastHostHeard
// moves only for the host's.
void ReadHostTexts(ClientLobbyState& c, int32_t now, bool& anything) {
  for (ReceiveNetMessage(); NetMessageWaiting() == 1; ReceiveNetMessage()) {
    anything = true;
    // Lobby texts count only from the host.
    if (NetMessageSender() != gd::NetSyncState.hostPlayer) continue;
    if (c.chosenNation >= 0 && c.chosenNation < gd::kMajorCount) gd::PlayerSlotTable[c.chosenNation].lastHeard = now;
    c.lastHostHeard = now;
    if (NetMessageKind() != kStringMessage) continue;
    const char* raw = CurrentNetString();
    const std::string text = raw ? raw : "";
    if (text == kGameStartingText) {
      // Only noted here. StartFromClientLobby checks it after the pass and does the actual start.
      c.startReceived = 1;
      gd::NetSyncState.battlePreparing = 1;
      return;
    }
    if (text == kComputerGameStartingText) {
      c.computerOnly = 1;
      c.startReceived = 1;
      gd::NetSyncState.battlePreparing = 1;
      // In the computer-only game the marks are the other way round: the offered nations get 1 and
      // the player's own gets 0. StartGame leaves them alone when computerOnly is set.
      for (int32_t n = 0; n < gd::kMajorCount; ++n) {
        if (Offered(c.settings.scenario, n)) gd::NationTable[n].playerControl = 1;
      }
      if (c.chosenNation >= 0 && c.chosenNation < gd::kMajorCount) gd::NationTable[c.chosenNation].playerControl = 0;
      return;
    }
    if (text == kNationRefusedText) {
      if (c.chosenNation >= 0) {
        ClearMarks(c.chosenNation);
        SetFlagAlpha(c.chosenNation, false);
      }
      // A refusal falls back to the nation held before: after 3 and then 5, refusing 5 restores 3.
      // Without an earlier one, the choice stays unaccepted and StartGame will not start with it.
      if (c.previousNation >= 0 && c.previousNation < gd::kMajorCount) {
        c.chosenNation = c.previousNation;
        gd::PlayerNation = c.chosenNation;
        gd::NationTable[c.chosenNation].playerControl = 1;
      } else {
        c.accepted = 0;
      }
      // Used up, so a second refusal cannot fall back to the same nation again.
      c.previousNation = -1;
      PlayRefused();
      continue;
    }
    if (text == kNationGrantedText) {
      c.accepted = 1;
      continue;
    }
    // Whatever is none of the fixed texts is tried as host settings; a text that cannot be read as
    // such changes nothing there.
    ParseHostSettings(text.c_str());
    if (c.done) return;  // the box of a save this machine does not hold
    if (c.chosenNation >= 0 && c.chosenNation < gd::kMajorCount) {
      // Has to follow the parsing, which gives the slots of players in the game the number 2, the
      // own slot included.
      gd::PlayerSlotTable[c.chosenNation].playerNumber = 1;
      gd::NationTable[c.chosenNation].playerControl = 1;
      gd::PlayerNation = gd::LocalNation = gd::TurnNation = c.chosenNation;
    }
    for (const Place& p : NationPlaces(c.settings.scenario)) SetFlagAlpha(p.nation, Taken(p.nation));
  }
}

// ResetClientLobby also marks the lobby as done, so RunClientLobby closes the screen at the end of
// the same frame.
void BackToMenu(ClientLobbyState& c) {
  gd::FrontEndState = gm::kFrontEndMainMenu;
  c.gameName.clear();
  for (int32_t n = 0; n < gd::kMajorCount; ++n) gd::NationTable[n].playerControl = 0;
  ResetClientLobby();
  c.accepted = 0;
}

void Clicks(ClientLobbyState& c) {
  if (!ClickReady()) return;
  const int32_t mx = MouseX(), my = MouseY();
  bool handled = false;
  for (int32_t i = 1; i <= kSessionRowsShown && !handled; ++i) {
    const int32_t y = SessionRowY(i);
    // The click area reaches from 6 above the row to 22 below it, so a row at height 100 takes
    // clicks from 94 to 122.
    if (my < y - 6 || my > y + 22 || mx < Column(1) - 75 || mx > Column(6) + 75) continue;
    handled = true;
    // The click counts as handled even if it joins nothing: a game is already joined, no nation is
    // chosen, or the settings are for a saved game.
    if (c.joined || c.chosenNation < 0 || c.settings.mode == 1) continue;
    PlayClick();
    if (NetSessionActive() == 1) {
      LeaveNetSession();
      Wait(100);
      RenderFrame();
    }
    // The session drawn in the row, found again in a fresh list (the join
    // takes its row there).
    const ClientLobbyState::Session* listed = ListedSession(c, i);
    // The key is taken before the engine lists again, since row numbers may differ between the two
    // lists. The join needs the row of the fresh list, not the one drawn.
    const std::string key = listed != nullptr ? SessionKey(listed->text) : std::string();
    int32_t row = 0;
    if (listed != nullptr) {
      ListNetSessions();
      for (int32_t r = 1; r <= ChecklistQuantity() && row == 0; ++r) {
        const char* text = ChecklistString(r);
        if (SessionKey(text != nullptr ? text : "") == key) row = r;
      }
    }
    // A row above 0 is found only if listed is set, so the pointer can be used here. If the
    // session has vanished from the fresh list, nothing is joined.
    if (row > 0) {
      const std::string name = CutLobbyText(listed->text);
      JoinNetSession(row, EnglishNationName(c.chosenNation).c_str());
      c.sessionIndex = i;
      c.gameName = name;
      c.joined = 1;
      c.clients = 0;
      c.settings.mode = 2;
    }
  }
  for (const Place& p : NationPlaces(c.settings.scenario)) {
    // The handled flag lets one click do one thing: a session row goes before a nation and a
    // nation before the cancel button.
    if (handled || !InButton(mx, my, p.x, p.y)) continue;
    handled = true;
    if (ChooseClientNation(p.nation)) PlayClick();
  }
  if (!handled && InButton(mx, my, Column(5), Row(18))) {
    handled = true;
    PlayClick();
    BackToMenu(c);
    c.done = 1;
    if (NetSessionActive() == 1) {
      LeaveNetSession();
      Wait(100);
    }
  }
  // Set after the waits above, so the time between clicks counts from the end of the handling.
  if (handled) gd::MenuClickTime = Now();
}

void StartGame(ClientLobbyState& c) {
  if (c.chosenNation < 0 || c.chosenNation >= gd::kMajorCount) return;
  // The host has not granted the last choice. The player goes in with the nation held before, or,
  // if there was none, leaves the session and returns to the menu.
  if (!c.accepted) {
    gd::NationTable[c.chosenNation].playerControl = 0;
    if (c.previousNation < 0 || c.previousNation >= gd::kMajorCount) {
      LeaveSession();
      BackToMenu(c);
      c.done = 1;
      return;
    }
    c.chosenNation = c.previousNation;
    gd::NationTable[c.chosenNation].playerControl = 1;
  }
  if (!c.computerOnly) {
    for (int32_t n = 0; n < gd::kMajorCount; ++n) {
      // The own nation gets 1, and the others take over their slot's number: 2 for a player named
      // in the host's settings, 0 for a slot that was cleared.
      gd::NationTable[n].playerControl = n == c.chosenNation ? 1 : gd::PlayerSlotTable[n].playerNumber;
    }
  }
  MarkPlayedNations();
  gd::NetSyncState.sendingRun = 0;
  const HostSettings& s = c.settings;
  // Mode 2 starts a fresh scenario and sets the network values before it; otherwise a save is
  // loaded first and the values are set over it.
  if (s.mode == 2) {
    SetNetworkGameValues(s.scenario, false, c.chosenNation, c.gameName, true);
    gd::ComputerOnlyGame = c.computerOnly;
    gd::GameId = s.gameId;
    gd::SaveCounter = 0;
    StartScenario(s.scenario);
    gd::FrontEndState = gm::kFrontEndNone;
  } else {
    LoadSave(c.savedSlot >= 0 ? c.savedSlot : 0);
    SetNetworkGameValues(s.scenario, false, c.chosenNation, c.gameName, false);
    gd::FrontEndState = gm::kFrontEndNone;
    // A save standing at phase 14 is put back to 13; other phases stay as loaded.
    if (gd::PhaseCode == 14) gd::PhaseCode = 13;
  }
  c.done = 1;
}

}  // namespace

// One state for the whole program, made at the first call. References to it stay good, because
// ForgetClientLobby assigns into the same object.
ClientLobbyState& ClientLobby() {
  static ClientLobbyState state;
  return state;
}

// Goes further than ResetClientLobby, which leaves the game's name, the sessions and the host's
// settings in place.
void ForgetClientLobby() { ClientLobby() = ClientLobbyState{}; }

void ResetClientLobby() {
  ClientLobbyState& c = ClientLobby();
  // At rest the lobby counts as done, so StartFromClientLobby does nothing until FirstFrame opens
  // it again.
  c.done = 1;
  c.sessionIndex = -1;
  c.searching = 0;
  c.joined = 0;
  c.clients = 0;
  c.chosenNation = -1;
  c.previousNation = -1;
  c.accepted = 0;
}

bool StepSessionSearch() {
  ClientLobbyState& c = ClientLobby();
  // Until the search reports a result, the old list stays and the screen goes on showing it.
  if (SearchNetSessions() != 1) return false;
  ListFoundNetSessions();
  std::vector<ClientLobbyState::Session> found;
  const int32_t count = ChecklistQuantity();
  for (int32_t i = 1; i <= count; ++i) {
    const char* text = ChecklistString(i);
    found.push_back({i, text != nullptr ? text : "", static_cast<uint8_t>(ChecklistValueC(i) == 1 ? 1 : 0)});
  }
  // Those listed before keep their places, in the order first seen.
  std::vector<ClientLobbyState::Session> next;
  // Lets each session found be used once, so two with the same name keep two rows. With A and B
  // listed before and B, C, A found now, the new order is A, B, C.
  std::vector<bool> placed(found.size(), false);
  for (const ClientLobbyState::Session& old : c.sessions) {
    for (size_t i = 0; i < found.size(); ++i) {
      if (placed[i] || SessionKey(found[i].text) != SessionKey(old.text)) continue;
      placed[i] = true;
      // Takes the new entry rather than the old one, so the place is kept while the player count
      // and the engine's row are fresh.
      next.push_back(found[i]);
      break;
    }
  }
  for (size_t i = 0; i < found.size(); ++i)
    if (!placed[i]) next.push_back(found[i]);
  // From here on, pointers from an earlier ListedRows or ListedSession are no longer valid.
  c.sessions = std::move(next);
  return true;
}

std::string SessionRowText(int32_t row) {
  const ClientLobbyState& c = ClientLobby();
  if (row == 1 && !c.gameName.empty()) return CutLobbyText(c.gameName);
  const ClientLobbyState::Session* s = ListedSession(c, row);
  return s != nullptr ? CutLobbyText(s->text) : "---";
}

int32_t CountSessions() {
  ListNetSessions();
  Wait(100);
  return ChecklistQuantity();
}

void JoinLobbySession() {
  ClientLobbyState& c = ClientLobby();
  if (NetSessionActive() == 1) {
    LeaveNetSession();
    Wait(1000);
    RenderFrame();
  }
  const int32_t tcp = FindTcpConnection();
  const std::string player = LocalPlayerName("Player");
  // Without a TCP connection the game is joined or hosted by name, for at least 2 players;
  // otherwise the first session of that connection is joined.
  if (tcp == 0) {
    JoinOrHostNetSession(c.gameName.empty() ? "Valtoria" : c.gameName.c_str(), player.c_str(),
                         std::max(2, c.settings.maxPlayers), 2);
  } else {
    ChooseNetConnection(tcp, nullptr);
    Wait(100);
    JoinNetSession(1, player.c_str());
  }
  // Joining drops an earlier choice of nation, so the player has to pick one afterwards.
  c.chosenNation = -1;
  c.sessionIndex = 1;
  c.searching = 1;
  c.joined = 1;
  Wait(200);
  ListNetPlayers();
  c.clients = ChecklistQuantity();
  for (int32_t i = 1; i <= c.clients; ++i) {
    // The host is the player whose D value is 1. Its number is needed twice later: requests are
    // sent to it, and ReadHostTexts drops lobby texts from other senders.
    if (ChecklistValueD(i) == 1) gd::NetSyncState.hostPlayer = ChecklistValueA(i);
  }
  // Starts the silence limit at the join, so the host has the full time for its first message.
  c.lastHostHeard = Now();
}

bool ChooseClientNation(int32_t n) {
  ClientLobbyState& c = ClientLobby();
  // False means that nothing changed: the nation is not offered, is already the player's or
  // belongs to another player.
  if (!Offered(c.settings.scenario, n) || n == c.chosenNation) return false;
  if (gd::PlayerSlotTable[n].platformId > 0) return false;  // another player's
  if (c.chosenNation >= 0) {
    SetFlagAlpha(c.chosenNation, false);
    ClearMarks(c.chosenNation);
    gd::PlayerNation = -1;
  }
  SetFlagAlpha(n, true);
  // Has to be stored before the choice is replaced, since a refusal from the host goes back to it.
  c.previousNation = c.chosenNation;
  c.chosenNation = n;
  gd::PlayerNation = gd::LocalNation = gd::TurnNation = n;
  // Provisional: the next settings text from the host turns this number into 1 in ReadHostTexts.
  gd::PlayerSlotTable[n].playerNumber = 2;
  gd::NationTable[n].playerControl = 1;
  // A new choice needs the host's grant again, even if the one before had been accepted.
  c.accepted = 0;
  return true;
}

bool StartFromClientLobby() {
  ClientLobbyState& c = ClientLobby();
  if (c.done || !c.joined || NetSessionActive() != 1 || !c.startReceived || !Offered(c.settings.scenario, c.chosenNation))
    return false;
  StartGame(c);
  return true;
}

// One exchange with the host, run at intervals by RunClientLobby. A lost session ends it at once,
// before anything is sent or read.
void RunClientLobbyPass(int32_t now) {
  ClientLobbyState& c = ClientLobby();
  ++c.passes;
  if (NetSessionLost() == 1 || NetSessionActive() != 1) {
    LostConnection(c);
    return;
  }
  // Sent again on each pass as long as a nation is chosen, so nation 4 goes out as "4*" every
  // time. Only single digits are sent.
  if (c.chosenNation >= 0 && c.chosenNation <= 9) {
    const std::string request = std::to_string(c.chosenNation) + "*";
    SendNetString(request.c_str(), gd::NetSyncState.hostPlayer);
  }
  ListNetPlayers();
  c.clients = ChecklistQuantity();
  bool anything = false;
  ReadHostTexts(c, now, anything);
  // The reading may already have shown the lost box and reset the lobby, so the silence test must
  // not show it a second time.
  if (c.done) return;
  // Any message in this pass, even from another player, puts the verdict off until a later one.
  if (!anything && now - c.lastHostHeard > kClientHostSilence) LostConnection(c);
}

void ParseHostSettings(const char* text) {
  ClientLobbyState& c = ClientLobby();
  HostSettings s;
  // Read into a local record first, so a text that cannot be read leaves the lobby's settings
  // untouched.
  if (text == nullptr || !ReadHostSettings(text, s)) return;
  c.gameName = text;
  c.settings = s;
  // The other nations are cleared first, so a player who has left disappears; the loop below then
  // marks those the host still names. The own choice is spared.
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (n != c.chosenNation) ClearMarks(n);
  }
  for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) {
    if (s.platformIds[n] <= 0) continue;
    gd::PlayerSlotTable[n].platformId = s.platformIds[n];
    gd::PlayerSlotTable[n].playerNumber = 2;
    gd::NationTable[n].playerControl = n == c.chosenNation ? 1 : 2;
  }
  // Only mode 1, a saved game, goes on from here, as this machine needs the matching save of its
  // own.
  if (s.mode != 1) return;
  const int32_t row = gm::FindMatchingSavedGame(s.scenario, s.maxPlayers, s.hostNation, s.month, s.year, s.gameId,
                                                s.saveCounter);
  // The box resets the lobby and sets done, which ReadHostTexts checks right after this call.
  if (row < 0) {
    ShowConnectionLostBox();
    return;
  }
  gd::ChosenSaveSlot = row;
  c.savedSlot = row;
  c.sessionIndex = row;
  // A saved game needs no grant from the host, so StartGame can go straight on.
  c.accepted = 1;
  // The matched save names this machine's nation.
  if (c.chosenNation < 0 && gd::LocalNation >= 0 && gd::LocalNation < gd::kMajorCount) {
    c.chosenNation = gd::LocalNation;
    gd::PlayerNation = gd::LocalNation;
  }
}

void ShowConnectionLostBox() {
  ClientLobbyState& c = ClientLobby();
  // Has to come before ResetClientLobby, which forgets the chosen nation.
  ClearMarks(c.chosenNation);
  PlayRefused();
  gd::FrontEndReturnState = gm::kFrontEndMainMenu;
  gd::FrontEndState = gm::kFrontEndMainMenu;
  c.gameName.clear();
  for (int32_t n = 0; n < gd::kNationCount; ++n) {
    gd::NationTable[n].playerControl = 0;
    SetFlagAlpha(n, false);
  }
  gd::ChosenSaveSlot = -1;
  c.savedSlot = -1;
  ResetClientLobby();
  LeaveSession();
  // Kept as strings up to the end of the function, since the message box gets pointers into them.
  const std::string title = Say("NETWORK GAME LOST !!!", "NETZWERK-SPIEL VERLOREN !!!");
  const std::string line1 = Say("There is a possible connection problem to the host",
                                "Es besteht wom\xF6glich ein Verbindungsproblem zum Server");
  const std::string line2 = Say("The game will be left now.", "Das Spiel wird nun verlassen.");
  // A hook, if set, takes the place of the drawn box. The frame and the wait after it run in both
  // cases, so the call blocks for that time.
  if (LobbyHooksRecord().showLostBox) {
    LobbyHooksRecord().showLostBox(title, line1, line2);
  } else {
    gm::DrawMessageBox(Width() / 2, Height() / 4, RGB(255, 255, 0), RGB(212, 61, 26),
                       {{-50, title.c_str()}, {0, line1.c_str()}, {50, line2.c_str()}});
  }
  RenderFrame();
  Wait(kLostBoxWait);
  if (LobbyHooksRecord().restoreTextStyle) {
    LobbyHooksRecord().restoreTextStyle();
  } else {
    SetInk(gm::ColourTable[gm::kColourBlack], gm::ColourTable[gm::kColourSnow]);
    SetTextSize(16);
    SetTextBold();
    SetTextTransparent();
  }
}

// Called once per frame. The first call opens the screen, the next one joins, and those after it
// search, talk to the host, draw and take clicks. Splitting it this way puts the waiting text on
// screen before the slow joining begins.
void RunClientLobby() {
  ClientLobbyState& c = ClientLobby();
  // The qualified name is the lobby helper that tells whether this is the first frame; the plain
  // one below is this screen's own setup.
  if (lobby::FirstFrame()) {
    FirstFrame(c);
    return;
  }
  ++c.frame;
  if (!c.searching) {
    JoinLobbySession();
    c.searching = 1;
    return;
  }
  // The session list is searched all the time, without waiting in the frame.
  StepSessionSearch();
  const int32_t now = Now();
  if (c.searching && c.joined && now - c.lastPass >= kLobbyPassInterval) {
    c.lastPass = now;
    RunClientLobbyPass(now);
  }
  // The pass may have ended the lobby. Drawing now would put the lobby over the box or the menu,
  // and a click would act on a state already reset.
  if (!c.done) {
    Draw(c);
    Clicks(c);
  }
  // Comes after the clicks, so a start text read in this frame takes effect in this frame. It
  // tests done itself, so a cancelled lobby does not start.
  StartFromClientLobby();
  // The one place where the screen is closed, whether by start, cancel or lost connection. The
  // click time is renewed so that it counts from the closing.
  if (c.done) {
    gd::MenuClickTime = Now();
    if (SpriteExists(kLobbyWaitingImage) == 1) DeleteSprite(kLobbyWaitingImage);
    CloseScreen();
    ResetClientLobby();
  }
}

}  // namespace game::net

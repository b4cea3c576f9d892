// The host's lobby: the screen on which the host prepares a network game,
// opens the session, gives the clients their nations and starts the game.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/input.h"
#include "engine/commands/net.h"
#include "engine/commands/system.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/saved_games.h"
#include "game/net/lobby.h"
#include "game/net/lobby_common.h"
#include "game/net/net_records.h"

namespace game::net {

namespace {

namespace gd = game::data;
namespace gm = game::map;
using namespace lobby;

constexpr int32_t kHostStringMessage = 3;

// Column 0 is the middle of the width, for centred lines; columns 1 to 6 run from 0.1 to 0.85 in
// steps of 0.15. Valid indexes are 0 to 6.
constexpr float kHostColumns[7] = {0.5f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f};
int32_t LobbyColumn(int32_t c) { return AtX(kHostColumns[c]); }
// Rows 1 to 10 at 0.05, 0.15 ... 0.95 of the height.
int32_t LobbyRow(int32_t r) { return AtY(0.05f + 0.1f * static_cast<float>(r - 1)); }

// Where each choice stands: player counts in rows 3-4, scenarios in row 5,
// the offered nations in rows 7-8 (their flags above the names), five to a
// row from the second column.
struct HostPlace {
  // The value is a player count, a ScenarioTable row or a nation index, depending on the list.
  // Draw and Clicks build the same lists, so a click at x, y always takes what was drawn there.
  int32_t value, x, y;
};
// The choices run from 2 up to the number of nations the scenario offers, and 2 is there even when
// fewer are offered. With 7 offered, 2 to 6 fill columns 2 to 6 of row 3 and 7 goes to column 2 of
// row 4.
std::vector<HostPlace> PlayerPlaces(int32_t scenario) {
  std::vector<HostPlace> out;
  const int32_t top = std::max(2, OfferedCount(scenario));
  for (int32_t n = 2, i = 0; n <= top; ++n, ++i) out.push_back({n, LobbyColumn(2 + i % 5), LobbyRow(3 + i / 5)});
  return out;
}
std::vector<HostPlace> ScenarioPlaces() {
  std::vector<HostPlace> out;
  for (int32_t s = 0, i = 0; s < gd::kScenarioCount; ++s) {
    // Scenarios without a year get no button. Only shown ones advance i, so the buttons stand
    // without gaps while value stays the table row. The row does not wrap: columns 2 to 6 have
    // room for five.
    if (gd::ScenarioTable[s].turnYear <= 0) continue;
    out.push_back({s, LobbyColumn(2 + i), LobbyRow(5)});
    ++i;
  }
  return out;
}
std::vector<HostPlace> HostNationPlaces(int32_t scenario) {
  std::vector<HostPlace> out;
  for (int32_t n = 0, i = 0; n < gd::kMajorCount; ++n) {
    if (!Offered(scenario, n)) continue;
    // i counts offered nations only: the seventh one (i = 6) lands in column 3 of row 8, whatever
    // its nation index is.
    out.push_back({n, LobbyColumn(2 + i % 5), LobbyRow(7 + i / 5)});
    ++i;
  }
  return out;
}

// playerControl is 1 for the host's nation and the client's engine player number for a client's,
// so anything but 0 means taken.
bool HostTaken(int32_t nation) { return gd::NationTable[nation].playerControl != 0; }

// Slot rows and nations share one index, so both tables are cleared together. If one kept its
// value, the nation would still count as taken when a client asks for it.
void ClearRow(int32_t row) {
  gd::PlayerSlotTable[row].playerNumber = 0;
  gd::PlayerSlotTable[row].platformId = 0;
  gd::NationTable[row].playerControl = 0;
}

// Puts all slot rows back to empty, then takes the settings either from the save chosen on the
// load screen or from the defaults of a new game.
void FirstFrame(HostLobbyState& h) {
  const int32_t now = Now();
  for (gd::PlayerSlotRecord& row : gd::PlayerSlotTable) {
    // Starting from the present clock keeps the silence check from measuring against a time left
    // over from before.
    row.lastHeard = now;
    row.ready = 0;
    row.orderFileDue = 0;
    row.reportedLatency = 0;
    row.firstHeard = 0;
    row.platformId = 0;
    row.playerNumber = -1;
  }
  OpenScreen(kHostLobbyPicture);
  HostSettings& s = h.settings;
  // The chosen slot counts only when it is in range, used and holds a network game. In every other
  // case the lobby starts as a new game with savedSlot -1.
  const int32_t slot = gd::ChosenSaveSlot;
  if (slot >= 0 && slot < gm::kSavedGameRows && gm::SlotUsed(gm::SavedGamesIndex[slot]) &&
      gm::SavedGamesIndex[slot].kind == gm::kKindNetwork) {
    const gm::SavedGameSlot& row = gm::SavedGamesIndex[slot];
    h.savedSlot = slot;
    s.mode = 1;
    s.scenario = row.scenario;
    s.maxPlayers = row.players;
    s.month = row.month;
    s.year = row.year;
    // A nation outside the major nations becomes -1, and CREATE then does nothing until the host
    // has chosen one.
    s.hostNation = row.nation >= 0 && row.nation < gd::kMajorCount ? row.nation : -1;
    s.gameId = row.gameId;
    s.saveCounter = row.saveCounter;
    if (s.hostNation >= 0) {
      gd::LocalNation = gd::TurnNation = gd::PlayerNation = s.hostNation;
      gd::NationTable[s.hostNation].playerControl = 1;
    }
  } else {
    h.savedSlot = -1;
    s = HostSettings{};
    h.gameName.clear();
  }
  h.sessionOpen = 0;
  h.lastPass = now;
  h.firstFrameDone = true;
  // A game of computer players only is chosen in this lobby, not left over
  // from a game before: it starts the game by itself once the session is open.
  gd::ComputerOnlyGame = 0;
}

void Draw(HostLobbyState& h) {
  const HostSettings& s = h.settings;
  DrawBackground();
  SetTextTransparent();
  DrawButton(LobbyColumn(2), LobbyRow(1), Say("NEW GAME", "NEUES SPIEL"));
  DrawButton(LobbyColumn(4), LobbyRow(1), Say("SAVED GAME", "GESPEICHERTES SPIEL"));
  DrawTextAt(LobbyColumn(1) - 60, LobbyRow(2), Say("GAME NAME:", "SPIELNAME:"));
  if (h.sessionOpen) {
    SetTextSize(12);
    DrawTextAt(LobbyColumn(2) - 60, LobbyRow(2) + 2, CutLobbyText(h.gameName).c_str());
    SetTextSize(16);
  }
  DrawTextAt(LobbyColumn(1) - 60, LobbyRow(3), Say("PLAYERS:", "SPIELER:"));
  for (const HostPlace& p : PlayerPlaces(s.scenario)) {
    DrawButton(p.x, p.y, (std::to_string(p.value) + Say(" player", " Spieler")).c_str());
  }
  DrawTextAt(LobbyColumn(1) - 60, LobbyRow(5), Say("SCENARIOS:", "SZENARIEN:"));
  for (const HostPlace& p : ScenarioPlaces()) DrawButton(p.x, p.y, ScenarioName(p.value).c_str());
  DrawTextAt(LobbyColumn(1) - 60, LobbyRow(7), Say("NATIONS:", "NATIONEN:"));
  SetTextSize(12);
  for (const HostPlace& p : HostNationPlaces(s.scenario)) {
    ShowFlag(p.value, p.x, p.y, HostTaken(p.value));
    DrawCenteredText(p.x, p.y, NationName(p.value).c_str());
  }
  SetTextSize(16);
  std::string line = Say("-> actual settings: ", "-> aktuelle Einstellungen: ");
  // Slot 0 is the temporary save, hence the other wording; further slots are named as saved games.
  if (s.mode == 1 && h.savedSlot == 0) {
    line += Say(" LAST GAME", " LETZTES SPIEL");
  } else if (s.mode == 1) {
    line += Say(" SAVED GAME", " GESPEICHERTES SPIEL");
  } else {
    line += Say(" NEW GAME", " NEUES SPIEL");
  }
  line += Say(" - Scenario: ", " - Szenario: ") + ScenarioName(s.scenario) + Say(" ( from max.", " ( von max.") +
          std::to_string(s.maxPlayers) + ")";
  DrawCenteredText(LobbyColumn(0), LobbyRow(9) - 10, line.c_str());
  std::string taken = Say(" - player nations: ", " - Besetzte Nationen: ");
  bool first = true;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (!HostTaken(n)) continue;
    if (!first) taken += " & ";
    taken += NationName(n);
    first = false;
  }
  DrawCenteredText(LobbyColumn(0), LobbyRow(9) + 12, taken.c_str());
  // One button with two meanings: it opens the session first and starts the game once the session
  // is open. Clicks makes the same distinction by sessionOpen.
  DrawButton(LobbyColumn(2), LobbyRow(10), h.sessionOpen ? "START" : Say("CREATE", "ERSTELLE"));
  DrawButton(LobbyColumn(5), LobbyRow(10), Say("CANCEL", "ABBRUCH"));
}

void Send(const char* text, int32_t player) { SendNetString(text, player); }

// Tells the clients first, then puts the game in place on this machine. The caller has to check
// the conditions, as StartHostLobbyGame does. It blocks for at least 5.6 seconds: three gaps of
// 200 ms and the settling wait of 5000 ms.
void Start(HostLobbyState& h) {
  HostSettings& s = h.settings;
  gd::NetSyncState.battlePreparing = 1;
  const char* text = h.computerOnly ? kComputerGameStartingText : kGameStartingText;
  for (int32_t i = 0; i < 3; ++i) {
    RenderFrame();
    // Player 0 addresses everybody in the session.
    Send(text, 0);
    Wait(kStartMessageGap);
  }
  gd::NetSyncState.sendingRun = 0;
  if (s.mode == 2) {
    SetNetworkGameValues(s.scenario, true, s.hostNation, h.gameName, true);
    gd::ComputerOnlyGame = h.computerOnly;
    gd::GameId = s.gameId;
    gd::SaveCounter = 0;
    MarkPlayedNations();
    StartScenario(s.scenario);
  } else {
    // Without a chosen slot the temporary save is loaded. The load comes before the network values
    // are set, so that those values are the ones that stand afterwards; a new game sets them
    // before its scenario starts.
    LoadSave(h.savedSlot >= 0 ? h.savedSlot : 0);
    SetNetworkGameValues(s.scenario, true, s.hostNation, h.gameName, false);
    MarkPlayedNations();
    // A save at phase 14 goes on at 13 with every ready mark cleared, one at phase 10 stays at 10
    // with the marks cleared, and one at 15 keeps both its phase and its marks.
    if (gd::PhaseCode <= 14) {
      for (gd::PlayerSlotRecord& row : gd::PlayerSlotTable) row.ready = 0;
    }
    if (gd::PhaseCode == 14) gd::PhaseCode = 13;
  }
  gd::FrontEndState = gm::kFrontEndNone;
  Wait(kHostStartSettle);
  for (gd::PlayerSlotRecord& row : gd::PlayerSlotTable) {
    // Only rows with a player are marked; rows of nations without one keep their value.
    if (row.playerNumber > 0) row.finished = 1;
  }
  CloseScreen();
  h.firstFrameDone = false;
}

// Gives up all choices and all nations, and leaves the session only if this lobby opened one that
// is still active.
void Cancel(HostLobbyState& h) {
  gd::FrontEndState = gm::kFrontEndMainMenu;
  h.gameName.clear();
  for (gd::NationRecord& nation : gd::NationTable) nation.playerControl = 0;
  h.settings = HostSettings{};
  h.savedSlot = -1;
  if (h.sessionOpen && NetSessionActive() == 1) LeaveNetSession();
  h.sessionOpen = 0;
  gd::PlayerNation = -1;
  CloseScreen();
  h.firstFrameDone = false;
}

// Takes at most one action per click: the first area hit sets handled, and the later tests then do
// nothing. It runs without a click only to start a game of computer players once the session is
// open.
void Clicks(HostLobbyState& h) {
  HostSettings& s = h.settings;
  const bool startNow = h.computerOnly && h.sessionOpen;
  if (!ClickReady() && !startNow) return;
  const int32_t mx = MouseX(), my = MouseY();
  bool handled = false;
  if (InButton(mx, my, LobbyColumn(2), LobbyRow(1)) && !h.sessionOpen) {
    s.mode = 2;
    h.savedSlot = -1;
    handled = true;
  } else if (InButton(mx, my, LobbyColumn(4), LobbyRow(1)) && !h.sessionOpen) {
    s.mode = 1;
    // The return state is set before the switch, so that the load screen can lead back here;
    // FirstFrame then reads the slot chosen there.
    gd::FrontEndReturnState = gm::kFrontEndHostLobby;
    gd::FrontEndState = gm::kFrontEndLoad;
    CloseScreen();
    handled = true;
  }
  for (const HostPlace& p : PlayerPlaces(s.scenario)) {
    if (!handled && InButton(mx, my, p.x, p.y)) {
      s.maxPlayers = p.value;
      handled = true;
    }
  }
  for (const HostPlace& p : ScenarioPlaces()) {
    // The scenario is fixed while the session is open, because the nations that clients may hold
    // depend on what it offers.
    if (!handled && InButton(mx, my, p.x, p.y) && !h.sessionOpen) {
      s.scenario = p.value;
      h.gameName = ScenarioName(p.value) + "-" + std::to_string(1 + RandomInteger(998));
      handled = true;
    }
  }
  for (const HostPlace& p : HostNationPlaces(s.scenario)) {
    if (handled || !InButton(mx, my, p.x, p.y)) continue;
    handled = true;
    ChooseHostNation(p.value);
  }
  const bool onFirst = InButton(mx, my, LobbyColumn(2), LobbyRow(10)) || startNow;
  if (!handled && onFirst && !h.sessionOpen) {
    // CREATE needs a host nation, a mode and a scenario. The click counts as handled even when one
    // is missing, so it still sets the click time.
    if (s.hostNation >= 0 && (s.mode == 1 || s.mode == 2) && s.scenario >= 0) OpenHostSession();
    handled = true;
  } else if (!handled && onFirst && h.sessionOpen) {
    handled = true;
    // After a start the screen is already closed, so the rest is skipped. A refused start falls
    // through and is treated like any other click.
    if (StartHostLobbyGame()) {
      gd::MenuClickTime = Now();
      return;
    }
  } else if (!handled && InButton(mx, my, LobbyColumn(5), LobbyRow(10))) {
    Cancel(h);
    gd::MenuClickTime = Now();
    return;
  }
  if (handled) {
    gd::MenuClickTime = Now();
    // A click can change the scenario and with it the offered nations, so the flags are dropped
    // here; Draw calls ShowFlag for the currently offered ones on the next frame.
    DeleteFlags();
  }
}

// What the lobby pass keeps of each player in the engine's list. Local and host together mark the
// host's own player; local alone is enough for its messages to be ignored as requests.
struct Listed {
  int32_t platformId;
  bool local, host;
};

}  // namespace

HostLobbyState& HostLobby() {
  static HostLobbyState state;
  return state;
}

// Assigns into the one static object, so references obtained from HostLobby earlier stay valid and
// see the reset values.
void ResetHostLobby() { HostLobby() = HostLobbyState{}; }

// Opens the session under the settings string and empties all slot rows, the host's included. The
// host's row is filled again by the first lobby pass, which comes 500 ms later at the earliest
// because lastPass is set here.
void OpenHostSession() {
  HostLobbyState& h = HostLobby();
  // A session still active from before is left first, so that the check further down speaks of the
  // new one.
  if (NetSessionActive() == 1) LeaveNetSession();
  const int32_t tcp = FindTcpConnection();
  const std::string player = LocalPlayerName("Host");
  if (h.gameName.empty()) h.gameName = BuildSettingsString(h.settings);
  if (tcp == 0) {
    const std::string nation = EnglishNationName(h.settings.hostNation);
    // On this path the player's name is the host nation's English name, and the local player name
    // only when the nation has none.
    JoinOrHostNetSession(h.gameName.c_str(), nation.empty() ? player.c_str() : nation.c_str(),
                         h.settings.maxPlayers, 2);
  } else {
    // The address only chooses the connection: the session listens where the
    // network settings say (every interface unless told otherwise).
    ChooseNetConnection(tcp, "127.0.0.1");
    Wait(100);
    HostNetSession(h.gameName.c_str(), player.c_str(), h.settings.maxPlayers, 2);
    Wait(100);
  }
  // A session that could not be opened (its port taken) is not reported as open.
  h.sessionOpen = NetSessionActive() == 1 ? 1 : 0;
  h.lastPass = Now();
  for (gd::PlayerSlotRecord& row : gd::PlayerSlotTable) {
    row.ready = 0;
    row.orderFileDue = 0;
    row.reportedLatency = 0;
    row.firstHeard = 0;
    row.platformId = 0;
    // Here 0 marks an empty row, where FirstFrame writes -1; the lobby pass takes any number up to
    // 0 as free.
    row.playerNumber = 0;
    row.lastHeard = h.lastPass;
  }
  gd::NetSyncState.hostPlayer = 1;
}

// Three cases: the host's own nation is given back, a free one is taken in exchange for the old
// one, and one held by a client is left alone. With nation 2 held, a click on a free 4 clears row
// 2 and sets playerControl of 4 to 1. The slot row of 4 gets its number and platform id in the
// next lobby pass.
void ChooseHostNation(int32_t n) {
  HostSettings& s = HostLobby().settings;
  if (!Offered(s.scenario, n)) return;
  if (n == s.hostNation) {
    gd::NationTable[n].playerControl = 0;
    gd::PlayerSlotTable[n].platformId = 0;
    gd::PlayerSlotTable[n].playerNumber = 0;
    gd::PlayerNation = -1;
    s.hostNation = -1;
    SetFlagAlpha(n, false);
  } else if (!HostTaken(n)) {
    if (s.hostNation >= 0) {
      ClearRow(s.hostNation);
      SetFlagAlpha(s.hostNation, false);
    }
    s.hostNation = n;
    gd::NationTable[n].playerControl = 1;
    gd::PlayerNation = n;
    SetFlagAlpha(n, true);
  }
}

bool StartHostLobbyGame() {
  HostLobbyState& h = HostLobby();
  const HostSettings& s = h.settings;
  if (!h.sessionOpen || !(s.hostNation >= 0 || h.computerOnly) || !(s.mode == 1 || s.mode == 2)) return false;
  Start(h);
  return true;
}

// The order of the steps matters: players who are gone free their nations before requests are
// read, so a freed nation can be granted in the same pass, and the state goes out last so that it
// shows the outcome.
void RunHostLobbyPass(int32_t now) {
  HostLobbyState& h = HostLobby();
  HostSettings& s = h.settings;
  ++h.passes;
  // 1. Players gone: not listed, reported as left, or silent too long. The
  // host's own row is this machine and never falls silent.
  ListNetPlayers();
  std::map<int32_t, Listed> listed;  // by engine player number
  std::set<int32_t> listedIds;
  int32_t ownId = 0, ownNumber = 0;
  // The engine's list counts from 1.
  for (int32_t i = 1; i <= ChecklistQuantity(); ++i) {
    const Listed l{ChecklistValueB(i), ChecklistValueC(i) == 1, ChecklistValueD(i) == 1};
    listed[ChecklistValueA(i)] = l;
    listedIds.insert(l.platformId);
    if (l.local && l.host) {
      ownId = l.platformId;
      ownNumber = ChecklistValueA(i);
    }
  }
  std::set<int32_t> left;
  // Each call hands over one departed player, and 0 ends the series. The numbers are gathered
  // first because each row below is compared with all of them.
  for (int32_t number = NetPlayerLeft(); number != 0; number = NetPlayerLeft()) left.insert(number);
  for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) {
    gd::PlayerSlotRecord& row = gd::PlayerSlotTable[n];
    // Rows without a platform id hold no client. For the rest, one of the three signs is enough: a
    // client last heard at 15000 is kept at 20000 and dropped at 20001.
    if (row.platformId <= 0 || n == s.hostNation) continue;
    const bool gone = listedIds.count(row.platformId) == 0 || left.count(row.playerNumber) != 0 ||
                      now - row.lastHeard > kLobbySilenceLimit;
    if (!gone) continue;
    // The host's own engine player is spared even if a row carries its number, since removing it
    // would take this machine out of its own session.
    if (row.playerNumber > 0 && row.playerNumber != ownNumber) RemoveNetPlayer(row.playerNumber);
    row.platformId = 0;
    row.playerNumber = 0;
    gd::NationTable[n].playerControl = 0;
  }
  // 2. The host's own nation.
  if (s.hostNation >= 0 && Offered(s.scenario, s.hostNation)) {
    gd::PlayerSlotRecord& row = gd::PlayerSlotTable[s.hostNation];
    row.playerNumber = 1;
    row.platformId = ownId;
    row.lastHeard = now;
    gd::NationTable[s.hostNation].playerControl = 1;
    gd::PlayerNation = s.hostNation;
  }
  // 3. The clients' requests, from listed players only. The engine numbers
  // the players of this machine as it likes: a client may have number 1,
  // the number the host's own row carries, so that row is never a client's.
  for (ReceiveNetMessage(); NetMessageWaiting() == 1; ReceiveNetMessage()) {
    // Messages of other kinds are taken and dropped. The loop header fetches the next message, so
    // each continue here still moves on.
    if (NetMessageKind() != kHostStringMessage) continue;
    const int32_t sender = NetMessageSender();
    const auto who = listed.find(sender);
    if (sender <= 0 || who == listed.end() || who->second.local) continue;
    // A null string becomes an empty text, which asks for no nation and is answered with a
    // refusal.
    const char* raw = CurrentNetString();
    const std::string text = raw ? raw : "";
    auto holds = [&](int32_t n) { return n != s.hostNation && gd::PlayerSlotTable[n].playerNumber == sender; };
    for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) {
      // Any string from a listed client counts as a sign of life, even one whose request is
      // refused below.
      if (holds(n)) gd::PlayerSlotTable[n].lastHeard = now;
    }
    const int32_t asked = ReadNationRequest(text);
    // Free needs both tables to agree that nobody holds the nation. The test for asked >= 0 comes
    // first because -1 must not be used as an index.
    const bool free = asked >= 0 && asked != s.hostNation && gd::PlayerSlotTable[asked].playerNumber <= 0 &&
                      gd::NationTable[asked].playerControl == 0;
    const bool own = asked >= 0 && holds(asked);
    if (asked < 0 || !Offered(s.scenario, asked) || !(free || own)) {
      Send(kNationRefusedText, sender);
      RenderFrame();
      continue;
    }
    // Clients repeat their request every 500 ms, so only a new grant is answered. If client 3 asks
    // for free nation 2, it gets the row and three OKAYs; the same request again only renews
    // lastHeard. If it then asks for 4, row 2 is cleared and 4 is granted, but if 4 is held by
    // another client it gets CANCEL and keeps 2.
    const bool changed = !own;
    for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) {
      // A client holds one nation at a time. Its old rows are cleared only now that the new
      // request is known to be good.
      if (n != asked && holds(n)) ClearRow(n);
    }
    gd::PlayerSlotRecord& row = gd::PlayerSlotTable[asked];
    row.playerNumber = sender;
    gd::NationTable[asked].playerControl = sender;
    row.platformId = who->second.platformId;
    row.lastHeard = now;
    if (changed) {
      for (int32_t i = 0; i < 3; ++i) {
        Send(kNationGrantedText, sender);
        RenderFrame();
      }
    }
  }
  // 4. The state of the lobby to everybody.
  for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) s.platformIds[n] = gd::PlayerSlotTable[n].platformId;
  Send(BuildLobbyStateText(s).c_str(), 0);
  // 5. The flags.
  for (const HostPlace& p : HostNationPlaces(s.scenario)) SetFlagAlpha(p.value, HostTaken(p.value));
}

void RunHostLobby() {
  HostLobbyState& h = HostLobby();
  if (lobby::FirstFrame()) FirstFrame(h);
  HostSettings& s = h.settings;
  // Read after FirstFrame, which sets the global to 0, so a value left from an earlier game does
  // not reach the lobby.
  h.computerOnly = gd::ComputerOnlyGame;
  Draw(h);
  // The settings string; a new game draws its id first.
  if (s.mode == 2 && s.gameId < 10000) s.gameId = 10000 + RandomInteger(25000);
  // Only a new game takes its date from the scenario; a saved game keeps the month and year read
  // from its save row.
  if (s.mode == 2 && s.scenario >= 0 && s.scenario < gd::kScenarioCount) {
    s.month = gd::ScenarioTable[s.scenario].turnMonth;
    s.year = gd::ScenarioTable[s.scenario].turnYear;
  }
  // Rebuilt every frame before the clicks are read, so that CREATE opens the session under a name
  // that matches the settings at that moment.
  h.gameName = BuildSettingsString(s);
  const int32_t now = Now();
  if (h.sessionOpen && NetSessionActive() == 1 && now - h.lastPass >= kLobbyPassInterval) {
    h.lastPass = now;
    RunHostLobbyPass(now);
  }
  // The clicks come last because they may close the screen or start the game, after which nothing
  // more of this frame may run.
  Clicks(h);
}

}  // namespace game::net

#pragma once
// The lobbies of a network game: the host's screen (FrontEndState 4), where
// the host chooses a new or saved game, its scenario, the number of players
// and his nation and opens the session, and the client's screen
// (FrontEndState 3), where a player finds the session, takes a free nation
// and follows the host into the game. While the session is open the two
// sides speak a small text protocol through the engine's string messages:
//   host -> all     the settings string, " * " and the platform id of each of
//                   the ten player slots (0 for a free nation), every 500 ms
//   client -> host  the asked nation as one digit and "*", every 500 ms
//   host -> client  "OKAY" (three times) or "CANCEL"
//   host -> all     the start texts below, three times 200 ms apart
// A client takes lobby texts only from the host's player number, the host
// only from players listed in the session.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace game::net {

constexpr const char* kGameStartingText = "VALTORIA: Game is starting !";
constexpr const char* kComputerGameStartingText = "VALTORIA: AI is starting !";
constexpr const char* kNationGrantedText = "OKAY";
constexpr const char* kNationRefusedText = "CANCEL";

constexpr int32_t kLobbyPassInterval = 500;     // ms between two lobby passes
constexpr int32_t kLobbyClickInterval = 600;    // at most one click in this many ms
constexpr int32_t kLobbySilenceLimit = 5000;    // the host drops a client silent this long
constexpr int32_t kClientHostSilence = 10000;   // a client gives the host up after this long
constexpr int32_t kStartMessageGap = 200;       // ms between the three start messages
constexpr int32_t kHostStartSettle = 5000;      // the host's wait after the start
constexpr int32_t kLostBoxWait = 8000;          // the lost-connection box stays this long
constexpr int32_t kFlagTaken = 85, kFlagFree = 255;
constexpr int32_t kLobbyWaitingImage = 1990;    // image and sprite of the client's waiting sign
constexpr const char* kHostLobbyPicture = "menues\\MultiplayerServer.png";
constexpr const char* kClientLobbyPicture = "menues\\MultiPlayerClient.png";
constexpr const char* kWaitingPicture = "media\\images\\waiting.png";
// Longest session text and player name drawn, in characters.
constexpr size_t kLobbyTextLimit = 120;

// ---- What the lobbies reach of the rest of the game ---------------------------
// Members left empty do what happens without them.
struct LobbyHooks {
  // Starts a new game of ScenarioTable row `scenario` with its data files
  // (empty: only the new game's values are set).
  std::function<void(int32_t scenario)> startGame;
  // Loads savegame `slot` (0 the temporary one); false when it was refused
  // (empty: game/data's LoadGame).
  std::function<bool(int32_t slot)> loadGame;
  // Draws the lost-connection box's lines (empty: the engine's 2D commands,
  // then one frame).
  std::function<void(const std::string& title, const std::string& line1, const std::string& line2)> showLostBox;
  // The HUD's text style back after the box.
  std::function<void()> restoreTextStyle;
};
LobbyHooks& LobbyHooksRecord();

// ---- The settings string --------------------------------------------------------
struct HostSettings {
  int32_t mode = 2;          // 1 saved game, 2 new game
  int32_t scenario = 0;
  int32_t maxPlayers = 2;
  int32_t hostNation = -1;   // -1 none ("NONE")
  int32_t month = 0, year = 0;
  int32_t gameId = 0, saveCounter = 0;
  int32_t platformIds[10] = {};
};

// "SAVED " or "NEW   ", the scenario's English name, " * ", the players,
// " players * server: ", the host nation's English name or "NONE",
// " * date: ", month, " / ", year, " * ID: ", game id, " * saves: ", counter.
std::string BuildSettingsString(const HostSettings& s);
// The settings string followed by " * " and each of the ten platform ids.
std::string BuildLobbyStateText(const HostSettings& s);

// The characters of `text` before its first separator (one of `separators`),
// less the space before the separator. `advance` becomes the number of
// characters the parser moves on: past the separator, or the whole text
// when no separator is left (the field is then the rest of the text and the
// parsing ends). A separator at the start gives an empty field.
std::string SettingsField(std::string_view text, std::string_view separators, size_t* advance);

// Takes a host's state message apart into `out` without changing the game:
// false (and `out` as it was) when any field is missing or out of range.
// The scenario is found by its name or English name (else 0), the host
// nation by its exact English name or "NONE" (0).
bool ReadHostSettings(std::string_view text, HostSettings& out);

// The nation a client's request asks for: its first character "0" to "9";
// -1 for anything else.
int32_t ReadNationRequest(std::string_view text);

// A text from another machine as it may be drawn: at most `limit`
// characters, control characters left out.
std::string CutLobbyText(std::string_view text, size_t limit = kLobbyTextLimit);

// ---- Host lobby ---------------------------------------------------------------
struct HostLobbyState {
  HostSettings settings;
  std::string gameName;      // the settings string while the session is open
  int32_t savedSlot = -1;    // the chosen save (0 the temporary one); -1 none
  uint8_t sessionOpen = 0;
  uint8_t computerOnly = 0;  // a game of computer players only: START is taken as clicked
  int32_t lastPass = 0;      // clock of the last lobby pass
  int32_t passes = 0;        // lobby passes run
  bool firstFrameDone = false;
};
HostLobbyState& HostLobby();

// One frame of the host's screen.
void RunHostLobby();
// Opens the session (the "CREATE" button).
void OpenHostSession();
// The lobby pass alone (players listed, requests answered, the state sent),
// run by RunHostLobby every 500 ms while the session is open.
void RunHostLobbyPass(int32_t now);
// The click on an offered nation's flag: it becomes the host's nation when
// free, and is given back when it already is.
void ChooseHostNation(int32_t nation);
// The START button: sends the start three times 200 ms apart and starts the
// new or saved game as the host. false (nothing done) before the session is
// open or without a host nation (outside a game of computer players only).
bool StartHostLobbyGame();
// Forgets the host lobby (the next RunHostLobby is a first frame).
void ResetHostLobby();

// ---- Client lobby -------------------------------------------------------------
struct ClientLobbyState {
  uint8_t searching = 0, joined = 0, done = 0;
  int32_t clients = 0;          // players listed in the session
  int32_t chosenNation = -1, previousNation = -1;
  uint8_t accepted = 0, startReceived = 0, lost = 0;
  uint8_t computerOnly = 0;     // the host started a game of computer players only
  HostSettings settings;        // from the host's settings string
  int32_t sessionIndex = -1;
  int32_t savedSlot = -1;       // this machine's save of the host's saved game
  int32_t lastPass = 0;
  int32_t lastHostHeard = 0;    // clock of the host's last message
  int32_t passes = 0;           // lobby passes run
  int32_t frame = 0;            // frames since the first one
  std::string gameName;
  // The sessions the lobby's search found on the network, in the order in
  // which they were first seen: the row of the engine's session list, the
  // session's text, and 1 for the session this machine is in.
  struct Session {
    int32_t row = 0;
    std::string text;
    uint8_t own = 0;
  };
  std::vector<Session> sessions;
};
ClientLobbyState& ClientLobby();

// One frame of the client's screen.
void RunClientLobby();
// Looks for the host's session and joins it (the second frame).
void JoinLobbySession();
// The lobby pass alone: the request sent, the players listed, the host's
// texts read; RunClientLobby runs it every 500 ms while joined.
void RunClientLobbyPass(int32_t now);
// The click on an offered nation's flag that no other player holds: it
// becomes the chosen nation, the one before it the previous choice. false
// when the nation cannot be chosen.
bool ChooseClientNation(int32_t nation);
// The start once the host's start text has come, with a chosen nation the
// scenario offers: back to the main menu when the host never granted one,
// else the new or saved game as a client. false when nothing was due.
bool StartFromClientLobby();
// Takes the host's state message apart and applies it; a text that fails
// anywhere changes nothing.
void ParseHostSettings(const char* text);
// The lobby's lost-connection box; back to the main menu.
void ShowConnectionLostBox();
// Clears the lobby state: done 1, no session index, not searching, not
// joined, 0 clients, no chosen or previous nation, not accepted.
void ResetClientLobby();
// Lists the sessions, waits 100 ms and returns their number.
int32_t CountSessions();
// One step of the lobby's session search, which never waits: each frame
// takes the answers that came, and when a search has ended the sessions it
// found replace the list (those listed before keep their places, new ones
// follow, gone ones leave) and the next search starts. True when the list
// was renewed.
bool StepSessionSearch();
// The text of session row `row` (1 to 5) as the lobby draws it: row 1 the
// game's name once the host's settings came, then the other sessions found;
// "---" beyond them.
std::string SessionRowText(int32_t row);
// Forgets the client lobby wholly (the next RunClientLobby is a first frame).
void ForgetClientLobby();

}  // namespace game::net

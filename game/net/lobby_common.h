#pragma once
// What the two lobby screens share: the layout, buttons, flags, frames and
// waits, the start of a network game. Private to the lobbies.
#include <cstdint>
#include <string>

namespace game::net::lobby {

int32_t Width();
int32_t Height();
int32_t AtX(float f);
int32_t AtY(float f);
const char* Say(const char* english, const char* german);
int32_t Now();

// A lobby's background on the first frame (the menu background bitmap does
// not exist): the picture from the data folder and the menu text style.
bool FirstFrame();
void OpenScreen(const char* picture);
// The background as one picture (read from the bitmap on its first frame).
void DrawBackground();
void DrawButton(int32_t x, int32_t y, const char* label);
// Within 75 pixels of the column and within the row (6 above to 22 below).
bool InButton(int32_t mx, int32_t my, int32_t x, int32_t y);
// The left button alone and more than 600 ms since the last handled click.
bool ClickReady();
void PlayClick();
void PlayRefused();
void RenderFrame();
void Wait(int32_t ms);

bool Offered(int32_t scenario, int32_t nation);
int32_t OfferedCount(int32_t scenario);
std::string NationName(int32_t nation);         // by Language
std::string EnglishNationName(int32_t nation);
std::string ScenarioName(int32_t scenario);     // by Language
// The nation's flag as a sprite at (x - 25, y - 45), 85 taken or 255 free.
void ShowFlag(int32_t nation, int32_t x, int32_t y, bool taken);
void SetFlagAlpha(int32_t nation, bool taken);
void DeleteFlags();
// The background bitmap and its picture deleted: the next frame of a lobby is
// a first frame.
void CloseScreen();

// The connections listed; the number of the first whose name holds "TCP"
// (0: none).
int32_t FindTcpConnection();
// The player name of the game settings, or the fallback when it is empty.
std::string LocalPlayerName(const char* fallback);

// The values every start of a network game from a lobby sets: the kind of
// game, the lobby values, the scenario's dates (a new game), the nation.
void SetNetworkGameValues(int32_t scenario, bool host, int32_t nation, const std::string& gameName, bool newGame);
// Once the game starts, a nation a player holds has player control 1 on
// every machine: the lobby's marks (the client's player number on the host,
// 2 for the other players on a client) are this machine's own and would
// make the machines' savegames differ in their shared nation table.
void MarkPlayedNations();
bool LoadSave(int32_t slot);
void StartScenario(int32_t scenario);

}  // namespace game::net::lobby

#pragma once
#include <cstdint>
#include <string>

// Phase 56: the politics of the month, one step per call after the computer
// players' politics. First the foreign allied land and air units standing in
// provinces of nation 5 pass to that nation, then every nation's politics
// orders are carried out: unit transfers, province transfers, influence and
// declarations of war. A step that concerns the player at this machine, and
// every influence that makes a nation join a side and every declaration of
// war, opens the politics report box (WindowMode 11002); the phase waits
// until it is closed. Closing the report of a major that joined a side draws
// it into a war of the nation that brought it in, free of cost.
namespace game::flow {

constexpr int32_t kPoliticsReportWindowMode = 11002;
constexpr int32_t kRemoteUnitTransfer = 116;
constexpr int32_t kRemoteProvinceTransfer = 117;
// The nation that takes over the allied land and air units in its provinces.
constexpr int32_t kHandOverNation = 5;
// The image of the report picture and the sound of the war speech.
constexpr int32_t kReportImage = 100;
constexpr int32_t kWarSpeechSound = 28;

// One step of the phase; PhaseCode + 1 when no order is left.
void RunPoliticsPhase();
// The report box of the last politics step.
void FormatPoliticsEventText();
// A click while the report box is open. The nation is the one the box was
// opened for; the box itself decides.
void HandlePoliticsBoxClick(int32_t x, int32_t y, int32_t nation);
// The enemy that major b, new member of the side of major a, declares war
// on: among the majors in the game at war with a, the one with the highest
// draw weighted by b's learned nation weights. a and b become allied. -1
// when b is no major, is already at war, or a has no enemy.
int32_t ChooseWarEnemy(int32_t a, int32_t b);

// The report picture of a declaration of war by the nation, and the file of
// its war speech ("" when it has none, or when the scenario's file name
// leaves the game's folders, which is reported as a data error).
std::string WarReportPicture(int32_t nation);
std::string WarSpeechPath(int32_t nation);

}  // namespace game::flow

/*
 * Draws the three battle boxes and the box that asks whether to end the orders phase, and works
 * out where their buttons lie. The battle boxes share one drawing routine, fed by a constant
 * description and the running OrderExecutionState. Button labels come from small functions used
 * for both drawing and hit testing, so the two agree as long as the state does not change in
 * between. An empty label stands for a button that is not offered.
 */
#include <string>

#include "game/data/income.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

// The title holds English at 0 and German at 1. The picture paths stop before the nation number,
// which LoadNationPicture adds.
struct BattleBox {
  int32_t windowMode;
  const char* title[2];
  const char* attackerPicture;
  int32_t attackerX, attackerY;
  const char* defenderPicture;
  int32_t defenderX, defenderY;
};

// The attacker's picture stands at the left border of the box's inner field,
// as far inside its frame as the text keeps; the defender's lower and to the right.
constexpr int32_t kAttackerX = 16;
constexpr BattleBox kLand = {10001, {"OFFENSIVE BATTLE", "OFFENSIV-SCHLACHT"}, "\\menues\\infobox\\LandBattle\\TankLeft",
                             kAttackerX, 80, "\\menues\\infobox\\LandBattle\\GunRight", 150, 150};
constexpr BattleBox kSea = {10002, {"SEA BATTLE", "SEESCHLACHT"}, "\\menues\\infobox\\SeaBattle\\ShipLeft",
                            kAttackerX, 75, "\\menues\\infobox\\SeaBattle\\ShipRight", 150, 145};
constexpr BattleBox kAir = {10003, {"AIR BATTLE", "LUFTSCHLACHT"}, "\\menues\\infobox\\AirBattle\\BomberLeft",
                            kAttackerX, 60, "\\menues\\infobox\\AirBattle\\FighterRight", 150, 130};

void LoadNationPicture(const char* path, int32_t nation, int32_t image) {
  // A nation outside 0-39 has no picture.
  if (!hud::IsNation(nation)) return;
  // For nation 4 the land attacker's path ends in "TankLeft4.BMP".
  hud::LoadBoxPicture(hud::DataPath(std::string(path) + std::to_string(nation) + ".BMP"), image, 1);
}

// The attacker's picture goes into image 100 and the defender's into 101, the numbers
// DrawCentreBox is given below.
void DrawBattleBox(const BattleBox& box) {
  const OrderExecutionRecord& o = OrderExecutionState;
  WindowMode = box.windowMode;
  LoadNationPicture(box.attackerPicture, o.attackerNation, 100);
  LoadNationPicture(box.defenderPicture, o.defenderNation, 101);
  const char* province = "";
  // A province outside the table leaves the first line empty instead of reading past it.
  if (o.battleProvince >= 0 && o.battleProvince < kProvinceCount)
    province = hud::German() ? ProvinceTable[o.battleProvince].name : ProvinceTable[o.battleProvince].nameEngl;
  // Unused lines are empty strings, because an entry left out would be a null pointer.
  const char* lines[kInfoLineCount] = {province, "", "", "", "", "", "", "", "", "", "", ""};
  DrawCentreBox(o.attackerNation, o.defenderNation, box.title[hud::German() ? 1 : 0], 100, box.attackerX,
                box.attackerY, 101, box.defenderX, box.defenderY, 200, 290, lines, BattleBoxLabel(),
                BattleBoxSecondLabel(), "");
}

const char* EndPhaseYes() { return hud::Text("YES", "JA"); }
const char* EndPhaseNo() { return hud::Text("NO", "NEIN"); }

}  // namespace

// Outside a network game the label can appear whoever's turn it is; in one, only for the two
// nations in the battle or in a computer-only game. It disappears once the nation whose turn it is
// has chosen: with attackerChoice 1 and the attacker's turn it is empty, while on the defender's
// turn it stays until defenderChoice is above 0.
const char* BattleBoxLabel() {
  const OrderExecutionRecord& o = OrderExecutionState;
  const bool mayAnswer = NetworkGame == 0 || TurnNation == o.attackerNation || TurnNation == o.defenderNation ||
                         ComputerOnlyGame == 1;
  if (!mayAnswer) return "";
  if (o.attackerChoice > 0 && TurnNation == o.attackerNation) return "";
  if (o.defenderChoice > 0 && TurnNation == o.defenderNation) return "";
  return hud::Text("CALCULATE", "BERECHNEN");
}

// The second button depends on the first, so it cannot stand alone.
const char* BattleBoxSecondLabel() {
  const char* first = BattleBoxLabel();
  if (first[0] == '\0' || !FirstPersonBattleOffered()) return "";
  return hud::Text("FIRST PERSON", "EGO-SHOOTER");
}

CentreBoxButtons BattleBoxButtons() { return CentreBoxButtonLayout(BattleBoxLabel(), BattleBoxSecondLabel(), ""); }

// Takes screen coordinates and makes them relative to the box: with BoxOrigin at 300, 200, a click
// at 350, 420 is tested as 50, 220. BoxOrigin must therefore belong to the box now shown.
int32_t BattleBoxButtonAt(int32_t x, int32_t y) {
  return CentreBoxButtonAt(BattleBoxButtons(), x - BoxOrigin[0], y - BoxOrigin[1]);
}

void DrawLandBattleBox() { DrawBattleBox(kLand); }
void DrawSeaBattleBox() { DrawBattleBox(kSea); }
void DrawAirBattleBox() { DrawBattleBox(kAir); }

void DrawEndPhaseBox() {
  WindowMode = 100;
  // The nation is part of the file name, so the picture is loaded only for a valid one.
  if (hud::IsNation(PlayerNation))
    hud::LoadBoxPicture(hud::DataPath("\\menues\\infobox\\Orders\\orders" + std::to_string(PlayerNation) + ".JPG"),
                        100, 0);
  const char* lines[kInfoLineCount] = {"", "", "",
                                       hud::Text("Do you want to end this orders phase ?",
                                                 "Sollen die Befehle fuer diese Phase abgeschlossen werden ?"),
                                       "", "", "", "", "", "", "", ""};
  // One nation fills both places. There is no second picture, so its image and position are 0.
  DrawCentreBox(PlayerNation, PlayerNation, hud::Text("END PHASE", "BEENDE PHASE"), 100, 50, 80, 0, 0, 0, 200, 230,
                lines, EndPhaseYes(), EndPhaseNo(), "");
}

// Uses the same label functions as DrawEndPhaseBox, so a changed text moves the drawn button and
// its hit area together.
CentreBoxButtons EndPhaseBoxButtons() { return CentreBoxButtonLayout(EndPhaseYes(), EndPhaseNo(), ""); }

}  // namespace game::map

/*
 * Draws the help box for each order phase and steps PhaseCode over phases that have nothing to
 * offer the player. A drawing function stores its number in WindowMode, loads a picture into image
 * 100 and hands title, lines and button label to the centre box; the click dispatcher later uses
 * WindowMode to find the handler for the button. The three attack boxes first ask PlayerHasEnemy
 * and, without an enemy, raise PhaseCode and draw nothing. The support box also uses PhaseCode to
 * count through the allies, so it depends on the selection being cleared between phases.
 */
#include <cstdio>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

using Lines = const char* [kInfoLineCount];

// A picture path ending in a nation number; "" for a nation outside 0-39,
// which has no picture.
std::string NationPicture(const char* path, int32_t nation, const char* extension) {
  // The empty result is what LoadPicture tests for, so such a nation gets its box without a new
  // picture instead of a path to a file that cannot exist.
  if (!hud::IsNation(nation)) return "";
  return hud::DataPath(std::string(path) + std::to_string(nation) + extension);
}

void LoadPicture(const std::string& file, int32_t image, int32_t flag) {
  if (!file.empty()) hud::LoadBoxPicture(file, image, flag);
}

// The common help box: both flags of PlayerNation, image 100 at (50, 75),
// text from y 225.
void DrawHelpBox(const char* title, const Lines& lines, const char* button = nullptr, int32_t imageY = 75,
                 int32_t textY = 225, int32_t imageX = 50) {
  // Only a null pointer selects the default label. An empty string is kept as given, which the
  // turn start and execution boxes use when the player may not start yet.
  if (!button) button = hud::Text("READY", "BEREIT");
  DrawCentreBox(PlayerNation, PlayerNation, title, 100, imageX, imageY, 0, 0, 0, 200, textY, lines, button, "", "");
}

std::string DateText(int32_t day, int32_t month, int32_t year) {
  // The month is checked before the name is looked up; outside 1 to 12 the date keeps its day and
  // year with an empty name between them.
  const char* name = (month >= 1 && month <= 12) ? GetMonthName(month) : "";
  return std::to_string(day) + ". " + name + " " + std::to_string(year);
}

std::string NextDateText() {
  // The result comes back in SharedScratch, which other code may overwrite, so it is turned into a
  // string of its own at once.
  ComputeNextTurnDate(TurnDay, TurnMonth, TurnYear);
  return DateText(SharedScratch.date[0], SharedScratch.date[1], SharedScratch.date[2]);
}

// Lines 3-5 of the support-offensive box, shared with the attack box.
const char* SelectLine(int line) {
  switch (line) {
    case 3: return hud::Text("left mouse click selects one unit more from the box.",
                             "Links-Klick waehlt eine Einheit mehr von der Box aus.");
    case 4: return hud::Text("right mouse click unselects one unit from the box.",
                             "Rechts-Klick waehlt eine Einheit weniger von der Box aus.");
    default: return hud::Text("double click selects all units from the box.",
                              "Doppel-Klick waehlt alle Einheiten der Box aus.");
  }
}

const char* CancelLine(bool typo = true) {
  return hud::Text("CANCEL: 'Undo' button at left bottom menu.",
                   typo ? "ABWAHL: 'Undo'-Button links untem im Menue." : "ABWAHL: 'Undo'-Button links unten im Menue.");
}
const char* ReadyLine() {
  return hud::Text("READY:  'Next' button at left bottom menu.", "FERTIG: 'Next'-Button links unten im Menue.");
}

// Whether ally n qualifies for support by PlayerNation in this turn.
bool QualifiesForSupport(int32_t n) {
  // The caller must pass n within the major nations, as it indexes the tables unchecked. The
  // player's own index is tested here before its first use.
  const int32_t p = PlayerNation;
  if (!hud::IsMajor(p) || n == p) return false;
  const int32_t member = SideTable[p].member;
  // Member 0 or less means no side, so two nations that both have 0 are not taken for allies.
  if (member <= 0 || member != SideTable[n].member) return false;
  if (ScenarioIndex < 0 || ScenarioIndex >= kScenarioCount || PlayableNationTable[ScenarioIndex][n] <= 0) return false;
  if (RelationTable[p][n] != 1) return false;
  // Normally the ally must have entered its first offensive. In a mail game that condition is
  // dropped, and the support box then asks for a possible target instead.
  return MailGame != 0 || NationOrderTable[n].offensives[0].orderNumber > 0;
}

}  // namespace

bool PlayerHasEnemy() {
  // A nation outside 0-9 (none, a minor during an event) is at war with nobody.
  if (!hud::IsMajor(PlayerNation)) return false;
  // Nations with a negative playerControl are ignored even if their relation is 2, so they do not
  // keep the attack phases alive.
  for (int32_t i = 0; i < kMajorCount; ++i)
    if (NationTable[i].playerControl >= 0 && RelationTable[PlayerNation][i] == 2) return true;
  return false;
}

// The argument is the index counted from 0: 0 costs 50, 1 costs 200 and 2 costs 400. Values
// outside that range also give 50, unlike OffensiveCostOf, which gives 0.
int32_t OffensiveCost(int32_t offensiveNumber) {
  if (offensiveNumber == 1) return 200;
  if (offensiveNumber == 2) return 400;
  return 50;
}

// One satisfied condition is enough. Outside a network game the start is free at once; in one, it
// opens when all clients are ready, when the wait has run out, when a save slot was chosen, or in
// the scenario's opening month.
bool TurnMayStart() {
  if (NetworkGame == 0) return true;
  if (Services().allClientsReady() != 0) return true;
  // The wait must exceed 30 seconds: 30000 ms is still too early, 30001 is enough. It keeps one
  // silent client from blocking the start for good.
  if (static_cast<int64_t>(TimerMilliseconds()) - TurnStartBoxTime > 30000) return true;
  if (Services().chosenSaveSlot() >= 0) return true;
  if (ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount) {
    const ScenarioRecord& s = ScenarioTable[ScenarioIndex];
    if (s.turnMonth == TurnMonth && s.turnYear == TurnYear) return true;
  }
  return false;
}

void DrawTurnStartBox() {
  WindowMode = 1;
  Services().clearPeerTimeoutPause();
  // Image 100 is missing only when the box has just opened, so the waiting time is taken once.
  // Setting it on every draw would keep the 30 seconds from ever passing.
  if (!ImageExists(100)) {
    LoadPicture(NationPicture("\\menues\\infobox\\NextTurn\\player", PlayerNation, ".BMP"), 100, 1);
    TurnStartBoxTime = TimerMilliseconds();
  }
  // The lines hold bare pointers, so this string needs a name that lives until the box is drawn; a
  // temporary would be gone by then.
  const std::string dates = DateText(TurnDay, TurnMonth, TurnYear) + hud::Text("  to  ", "  bis  ") + NextDateText();
  Lines lines = {hud::Text("NEXT TURN:", "NAECHSTER ZUG:"), dates.c_str(), "", "", "", "", "", "", "", "", "", ""};
  // The start label depends on TurnMayStart and is worked out anew on each draw, so it appears as
  // soon as a condition is met. The text begins at y 290 here instead of the usual 225.
  DrawHelpBox(hud::NationName(PlayerNation), lines, TurnMayStart() ? "START" : "", 75, 290);
}

void DrawOffensiveBox() {
  // This test comes before WindowMode is set, so a skipped phase leaves no box number behind for
  // the click dispatcher.
  if (!PlayerHasEnemy()) {
    ++PhaseCode;
    return;
  }
  WindowMode = 2;
  // The title counts from 1 while the index counts from 0: index 1 reads as number 2 and shows a
  // cost of 200 PP.
  const std::string title = std::string(hud::Text("OFFENSIVE No ", "OFFENSIVE NR.")) + std::to_string(OffensiveIndex + 1);
  const std::string cost = std::string(hud::Text("OFFENSIVE COSTS = ", "OFFENSIVE-KOSTEN = ")) +
                           std::to_string(OffensiveCost(OffensiveIndex)) + " PP";
  LoadPicture(NationPicture("\\menues\\infobox\\Offensive\\offensive", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      cost.c_str(),
      "",
      hud::Text("SELECT TARGET: right mouse click on city box in enemy province.",
                "ZIEL-AUSWAHL: Maus Rechts-Klick auf Stadt-Box in feindlicher Provinz."),
      hud::Text("UNITS:\tClick on a Unit which can reach the target province.",
                "EINHEITEN: Klick auf eigene Einheiten, welche das Ziel erreichen koennen."),
      hud::Text("MOVE: right click on the target city box.", "ZIEHE: Rechts-Klick auf die Stadt-Box in der Ziel-Provinz"),
      CancelLine(false),
      ReadyLine(),
      "", "", "", "", ""};
  DrawHelpBox(title.c_str(), lines);
}

void DrawSupportOffensiveBox() {
  if (!PlayerHasEnemy()) {
    ++PhaseCode;
    return;
  }
  // The search runs only while no ally is chosen; later draws of the same phase reuse the stored
  // one. The target marker of the previous ally is removed at the same time.
  if (SelectionState.selectedNation < 0) {
    if (ObjectExist(kTargetMarkerObject)) DeleteObject(kTargetMarkerObject);
    // The counter starts at 1, so the first qualifying ally belongs to phase 2 and the second to
    // phase 3. If nations 3 and 5 qualify, phase 2 picks 3, and phase 3, once the selection is
    // cleared, picks 5.
    int32_t k = 1;
    bool found = false;
    for (int32_t n = 0; n < kMajorCount && !found; ++n) {
      if (!QualifiesForSupport(n)) continue;
      ++k;
      if (k == PhaseCode) {
        SelectionState.selectedNation = n;
        found = true;
      }
    }
    if (!found) {
      // No ally is left for this phase number, so the remaining support phases are jumped over in
      // one step rather than one by one.
      PhaseCode = 7;
      return;
    }
  }
  const int32_t ally = SelectionState.selectedNation;
  WindowMode = 3;
  LoadPicture(NationPicture("\\menues\\infobox\\Offensive\\offensive", ally, ".JPG"), 100, 1);
  // An ally without an entered offensive can get this far only in a mail game; the first line then
  // asks for a guess at the target.
  const bool entered = hud::IsMajor(ally) && NationOrderTable[ally].offensives[0].orderNumber > 0;
  Lines lines = {
      entered ? hud::Text("SELECT OFFENSIVE PROVINCE: right mouse click on city box.",
                          "OFFENSIVE-PROVINZ ANWAEHLEN: Maus Rechts-Klick auf Stadt-Box.")
              : hud::Text("SELECT A POSSIBLE TARGET: right mouse click on city box.",
                          "VERMUTLICHES ZIEL AUSWAEHLEN: Maus Rechts-Klick auf Stadt-Box."),
      hud::Text("UNITS:\tClick on a Unit which can reach the target province.",
                "EINHEITEN: Klick auf eigene Einheiten, welche das Ziel erreichen koennen."),
      SelectLine(3),
      SelectLine(4),
      SelectLine(5),
      hud::Text("MOVE: right click on the target city box.",
                "ZIEHE: Rechts-Klick auf die Stadt-Box in der Ziel-Provinz."),
      CancelLine(),
      ReadyLine(),
      "", "", "", ""};
  // The box shows the ally's flag first and the player's second, which is why DrawHelpBox, with
  // the player on both sides, is not used. The \xDC escape ends by itself because the T after it
  // is no hexadecimal digit; a letter from A to F there would be swallowed.
  DrawCentreBox(ally, PlayerNation, hud::Text("SUPPORT OFFENSIVE", "UNTERST\xDCTZE OFFENSIVE"), 100, 50, 75, 0, 0, 0,
                200, 225, lines, hud::Text("READY", "BEREIT"), "", "");
}

void DrawAirSeaAttackBox() {
  if (!PlayerHasEnemy()) {
    ++PhaseCode;
    return;
  }
  WindowMode = 4;
  LoadPicture(NationPicture("\\menues\\infobox\\attack\\attack", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      hud::Text("SELECT TARGET: right mouse click on enemy unit or city.",
                "ZIEL-AUSWAHL: Maus Rechts-Klick auf feindliche Einheit oder Stadt."),
      hud::Text("UNITS:\tleft click on a sea or air unit which can reach the target province.",
                "EINHEITEN: Links-Klick auf eigene See- und Luft-Einheiten."),
      SelectLine(3),
      SelectLine(4),
      SelectLine(5),
      hud::Text("MOVE: right click on the target city box.", "ZIEHE: Rechts-Klick auf die Stadt-Box in der Ziel-Provinz"),
      CancelLine(),
      ReadyLine(),
      "", "", "", ""};
  DrawHelpBox(hud::Text("AIR & SEA ATTACKS", "LUFT & SEE-ANGRIFFE"), lines);
}

void DrawMovementBox() {
  // Once per turn (a new turn date or CleanUpTurnMarks clears the mark): the
  // computer nations' free units are marked before a human nation enters its moves.
  static int64_t markedTurn = -1;
  // The date is packed into one number that differs for every day, since months stay below 16 and
  // days below 64. 31 May 1940 gives 1986911 and 1 June 1940 gives 1986945.
  const int64_t turn = (int64_t{TurnYear} * 16 + TurnMonth) * 64 + TurnDay;
  if (turn != markedTurn) FreeUnitsMarked = 0;
  // The box is drawn repeatedly, so the flag is set before the work and the marking is not
  // repeated on the next draw. CleanUpTurnMarks can ask for another pass within the same date.
  if (!FreeUnitsMarked) {
    markedTurn = turn;
    FreeUnitsMarked = 1;
    // Only a network host or a single-player game marks the computer nations' units. Other
    // machines still set the flag and undim the units.
    if ((NetworkGame == 1 && NetworkHost == 1) || SinglePlayerGame == 1)
      for (int32_t n = 0; n < kMajorCount; ++n)
        if (NationTable[n].playerControl == 0) Services().markFreeUnitsForOrders(n);
    Services().undimAllUnitObjects();
  }
  WindowMode = 5;
  LoadPicture(NationPicture("\\menues\\infobox\\Movement\\movement", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      hud::Text("SELECT UNIT: left mouse click on a own unit.", "AUSWAHL EINHEIT: Links-Klick auf eigene Einheit."),
      hud::Text("SELECT TARGET:\tright mouse click on a city in an own or allied province",
                "AUSWAHL ZIEL: Rechts-Klick auf Stadt in eigener oder verbuendeter Provinz"),
      hud::Text("or on a sea zone marker or a own or allied fleet.",
                "oder auf Seezonen-Marker bzw andere eigene oder verbuendete Flotte dort."),
      hud::Text("LOADING: right mouse click on the transport unit.", "EINLADEN: Rechts-Klick auf Transport-Einheit."),
      "",
      "",
      CancelLine(),
      ReadyLine(),
      "", "", "", ""};
  DrawHelpBox(hud::Text("MOVEMENTS", "BEWEGUNGEN"), lines);
}

// These two phases have no box: they raise PhaseCode and leave WindowMode alone.
void SkipTransportPhase() { ++PhaseCode; }
void SkipConstructionPhase() { ++PhaseCode; }

void DrawPoliticsBox() {
  WindowMode = 7;
  LoadPicture(NationPicture("\\menues\\infobox\\politics\\politics", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      hud::Text("INFLUENCE NATION: right mouse click on a city of this nation.",
                "NATION BEEINFLUSSEN: Rechts-Klick auf eine Stadt der Nation."),
      hud::Text("TRANSFER PROVINCE:\tright mouse click on a city in the province,",
                "PROVINZ ABGEBEN: Rechts-Klick auf Stadt in der Provinz, in der sich"),
      hud::Text("where there must be at minimum one unit of only one ally.",
                "von einem Verbuendeten zumindest eine Landeinheit befinden muss."),
      hud::Text("TRANSFER UNIT: right mouse click on a unit which must be in",
                "EINHEIT UEBERGEBEN: Rechts-Klick auf eine eigene Einheit, welche"),
      hud::Text("an province of the ally.", "sich in der Provinz des Verbuendeten befinden muss."),
      "",
      CancelLine(),
      ReadyLine(),
      "", "", "", ""};
  DrawHelpBox(hud::Text("POLITICS", "POLITIK"), lines);
}

void DrawResearchBox() {
  WindowMode = 9;
  LoadPicture(NationPicture("\\menues\\infobox\\Research\\research", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      hud::Text("SELECT RESEARCH-CENTER: right mouse click on a own factory.",
                "AUSWAHL FORSCHUNGS-ZENTRUM: Rechts-Klick auf eigene Fabrik."),
      hud::Text("SELECT RESEARCH GROUP:\tleft mouse click on a group in the ",
                "AUSWAHL FORSCHUNGS-GRUPPE: im angezeigten Menue Links-Klick"),
      hud::Text("following visible menu.", "auf Gruppe."),
      hud::Text("SELECT INVESTMENT: set value.", "AUSWAHL INVESTITION: Summe einstellen."),
      "",
      "",
      CancelLine(),
      ReadyLine(),
      "", "", "", ""};
  DrawHelpBox(hud::Text("RESEARCH", "FORSCHUNG"), lines);
}

void DrawProductionBox() {
  WindowMode = 10;
  LoadPicture(NationPicture("\\menues\\infobox\\Production\\production", PlayerNation, ".JPG"), 100, 1);
  Lines lines = {
      hud::Text("SELECT FACTORY: right mouse click on a own factory.", "AUSWAHL FABRIK: Rechts-Klick auf eigene Fabrik."),
      hud::Text("SELECT PRODUCT: left mouse click on a unit in the",
                "PRODUKTIONS-AUSWAHL: im  Menue Links-Klick auf Einheit"),
      hud::Text("left column (right click reduce the number).",
                "in linker Spalte je Stueck (Rechts-Klick Reduzierung)"),
      hud::Text("MIDDLE COLUMN: all units under production there.",
                "MITTLERE SPALTE: alle dortigen Einheiten unter Herstellung."),
      hud::Text("RIGHT COLUMN: all units under production everywhere.", "RECHTE SPALTE: alle Einheiten unter Herstellung."),
      hud::Text("TOP: Filter for different unit groups.", "GANZ OBEN: Filter fuer Einheiten-Gruppen."),
      hud::Text("CLOSE: Closing of the production window", "SCHLIESSEN: Schliesst das Produktions-Fenster."),
      hud::Text("OK: Accepts the actual production order.", "OK: Uebernimmt den Produktionsauftrag"),
      "", "", "", ""};
  DrawHelpBox(hud::Text("PRODUCTION", "PRODUKTION"), lines);
}

void DrawOrdersCompleteBox() {
  WindowMode = 11;
  Services().clearPeerTimeoutPause();
  hud::LoadBoxPicture(hud::DataPath("\\menues\\infobox\\OrderExecution\\Universal.jpg"), 100, 1);
  const std::string today = DateText(TurnDay, TurnMonth, TurnYear);
  // This string and the one above are kept in named variables because the lines below store only
  // pointers into them.
  const std::string next = NextDateText();
  Lines lines = {hud::Text("ORDERS EXECUTION TURN:", "AUSWERTUNG ZUG:"),
                 today.c_str(),
                 hud::Text(" to ", " bis "),
                 next.c_str(),
                 "", "", "", "", "", "", "", ""};
  // A network host needs the other slots to be ready, and a client is not offered the start label
  // at all.
  const bool host = NetworkGame == 1 && NetworkHost == 1 && Services().otherSlotsReady() != 0;
  const bool mayStart = SinglePlayerGame == 1 || host;
  // The picture and the lines take the common places: the dates stand below
  // the picture, not over it.
  DrawHelpBox(hud::Text("ORDERS EXECUTION", "AUSWERTUNG ZUG"), lines, mayStart ? "START" : "");
}

void CleanUpTurnMarks() { FreeUnitsMarked = 0; }

void DrawSupplyCentreList(int32_t nation, int32_t x, int32_t y) {
  // The nation indexes two tables below. Leaving here also happens before the ink is changed, so
  // there is no style to restore.
  if (!hud::IsMajor(nation)) return;
  hud::InkEntries(kColourYellow, kColourSnow);
  // The longest 32-bit number takes 11 characters, and the separator and closing zero bring it to
  // 15, so the buffer has room to spare. Names are appended in a string, not here.
  char number[32];
  for (int32_t i = 0; i < kSupplyCenterCount; ++i) {
    const SupplyCenter& c = NationTable[nation].supplyCenters[i];
    // An entry without a valid province is left out and does not use up a row, so the list has no
    // gaps, but the printed numbers can jump.
    if (c.province < 0 || c.province >= kProvinceCount) continue;
    std::snprintf(number, sizeof number, "%d = ", i);
    std::string line = std::string(number) + ProvinceTable[c.province].name + " (" +
                       std::to_string(ObjectiveCounterTable[nation][i]) + ")";
    // The arrow appears only when the target is a valid province: entry 2 with a counter of 3
    // reads as 2 = name (3) -> target name.
    if (c.target >= 0 && c.target < kProvinceCount) line += std::string(" -> ") + ProvinceTable[c.target].name;
    hud::Write(x, y, line.c_str());
    y += 10;
  }
  // The second part lists every marked province whatever nation was passed, and carries on at the
  // row where the first part ended.
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!ProvinceTable[p].marked) continue;
    std::snprintf(number, sizeof number, "%d = ", p);
    const std::string line = std::string(number) + ProvinceTable[p].name + "(IV)";
    hud::Write(x, y, line.c_str());
    y += 10;
  }
  // The ink set at the start would otherwise colour whatever text is written next.
  ResetTextStyle();
}

}  // namespace game::map

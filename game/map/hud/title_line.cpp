#include <string>

#include "game/data/calendar.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

constexpr const char* kSeparator = "  *  ";

struct PhaseName {
  int32_t phase;
  const char* english;
  const char* german;
};

constexpr PhaseName kPhaseNames[] = {
    {7, "Air and Sea attacks", "Luft-und Seeangriffe"},
    {8, "Movement", "Bewegungen"},
    {9, "Transport of goods", "Warentransport"},
    {10, "Politics", "Politik"},
    {11, "Construction Buildings", "Bau Geb\xE4ude"},
    {12, "Research", "Forschung"},
    {13, "Production", "Produktion"},
    {50, "Execution orders", "Start Befehle"},
    {51, "Land battles", "Landschlachten"},
    {52, "Sea battles", "Seeschlachten"},
    {53, "Air attacks", "Luftangriffe"},
    {54, "Movement", "Bewegungen"},
    {55, "Transportation of goods", "Warentransport"},
    {56, "Politics", "Politik"},
    {57, "Construction Buildings", "Bau Geb\xE4ude"},
    {58, "Research", "Forschung"},
    {59, "Production", "Produktion"},
    {60, "End orders", "Ende Befehle"},
};

std::string PhasePart() {
  if (PhaseCode == 1)
    return std::string(hud::Text("Offensive No ", "Offensive Nr.")) + std::to_string(OffensiveIndex + 1);
  if (PhaseCode >= 2 && PhaseCode <= 6)
    return std::string(hud::Text("Support Offensive ", "Unterstuetze Offensive ")) +
           hud::NationName(SelectionState.selectedNation);
  for (const PhaseName& p : kPhaseNames)
    if (p.phase == PhaseCode) return hud::Text(p.english, p.german);
  return "";
}

// What the line was last built for: the phase part and the nation part.
struct TitleSubject {
  int32_t phase, offensive, supported, nation, language;
  bool operator==(const TitleSubject&) const = default;
};
TitleSubject builtFor{-1, -1, -1, -1, -1};

TitleSubject CurrentSubject() {
  return {PhaseCode, OffensiveIndex, SelectionState.selectedNation, TurnNation, Language};
}

// The stock the line shows: the local nation's PP and oil when it was built
// (nation -1: none shown).
struct ShownStock {
  int32_t nation, pp, oil;
  bool operator==(const ShownStock&) const = default;
};
ShownStock stockShown{-1, 0, 0};

ShownStock CurrentStock() {
  if (!hud::IsMajor(TurnNation)) return {-1, 0, 0};
  return {TurnNation, StockTable[TurnNation].pp, StockTable[TurnNation].oil};
}

}  // namespace

namespace hud {

void NamePhaseInTitle() {
  if (!(builtFor == CurrentSubject())) BuildPhaseTitleText();
}

// Every order that spends or gives back PP or oil changes the stock at once,
// in whatever phase and window: the line shows it as the order windows do.
void FollowStockInTitle() {
  const ShownStock now = CurrentStock();
  if (stockShown.nation >= 0 && stockShown.nation == now.nation && !(stockShown == now)) BuildPhaseTitleText();
}

}  // namespace hud

const char* BuildPhaseTitleText() {
  const bool local = hud::IsMajor(TurnNation);
  std::string line = ">>> ";
  if (local) line += std::string(hud::NationName(TurnNation)) + kSeparator;
  // A month outside 1-12 has no name (the month-name buffer keeps its last one).
  line += (TurnMonth >= 1 && TurnMonth <= 12) ? GetMonthName(TurnMonth) : "";
  line += " " + std::to_string(TurnYear) + kSeparator;
  line += PhasePart();
  if (local) {
    const int32_t n = TurnNation;
    line += kSeparator + std::to_string(StockTable[n].pp) + " PP" + " ( ";
    const int32_t income = ComputeIncomePP(n);
    NationAdminTable[n].income = income;
    line += std::to_string(income) + " - ";
    const int32_t cost = ComputeMaintenanceCost(n);
    NationAdminTable[n].maintenance = cost;
    line += std::to_string(cost) + " = ";
    line += std::to_string(static_cast<int64_t>(income) - cost) + " PP) * ";
    line += std::to_string(StockTable[n].oil) + hud::Text(" Oil *", " Oel *");
  }
  line += " <<<";
  CopyField(PhaseTitleText, line.c_str());
  builtFor = CurrentSubject();
  stockShown = CurrentStock();
  return PhaseTitleText;
}

}  // namespace game::map

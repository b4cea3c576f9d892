#include "game/flow/politics_phase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <initializer_list>

#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/sound.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/order_hooks.h"
#include "game/flow/research_phase.h"
#include "game/flow/transfers.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::flow {

using namespace game::data;

namespace {

bool PoliticsInRange(int32_t v, int32_t n) { return v >= 0 && v < n; }
bool PoliticsIsMajor(int32_t n) { return PoliticsInRange(n, kMajorCount); }
bool PoliticsHuman(int32_t n) { return PoliticsInRange(n, kNationCount) && NationTable[n].playerControl > 0; }

template <size_t N>
std::string PoliticsField(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}


bool PoliticsHost() { return NetworkGame && NetworkHost && PhaseCode > 49; }

void LoadReportPicture(const std::string& name) {
  const std::string path = PoliticsField(DataFolder) + name;
  LoadImage(path.c_str(), kReportImage);
  ReportIndex = kReportImage;
}

std::string PoliticsPicture(int32_t nation) {
  return "\\menues\\infobox\\Politics\\politics" + std::to_string(nation % 10) + ".jpg";
}

// The fields the report box reads, back to "nothing to report".
void ClearReportFields() {
  SelectionStateRecord& sel = SelectionState;
  sel.dialogProvince = sel.dialogCity = sel.dialogBuilding = -1;
  sel.selectedNation = sel.reportNation = sel.selectedProvince = -1;
  sel.dialogAmount = sel.reportValueA = sel.reportValueB = 0;
  sel.dialogCity = 0;
}

// The speech of a declaration of war as sound 28, replacing an older one.
void LoadWarSpeech(int32_t nation) {
  const std::string path = WarSpeechPath(nation);
  if (path.empty()) return;
  if (SoundExists(kWarSpeechSound)) DeleteSound(kWarSpeechSound);
  LoadSound(path.c_str(), kWarSpeechSound);
  if (SoundExists(kWarSpeechSound)) SetSoundVolume(kWarSpeechSound, GameSettings.soundVolume);
}

// Step 1: one allied land or air stack in a province of nation 5 passes to
// it. True when the step shows its report and the call ends.
bool HandOverToNationFive() {
  const int32_t five = kHandOverNation;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& prov = ProvinceTable[p];
    if (prov.markerObject <= 0 || prov.terrain <= 0 || prov.control != five) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[p][0][k];
      if (s.markerObject <= 0 || s.numbers <= 0 || s.nation == five || !PoliticsInRange(s.nation, kNationCount)) continue;
      if (SideTable[s.nation].member != SideTable[five].member) continue;
      if (!PoliticsInRange(s.unitType, kUnitTypeCount)) continue;
      const int32_t code = UnitTypeTable[s.unitType].categoryCode;
      if (code >= 5 && code <= 12) continue;  // ships stay with their nation
      const int32_t giver = s.nation, count = s.numbers;
      const bool shown = PoliticsHuman(TurnNation) && (TurnNation == giver || TurnNation == prov.control);
      if (shown) {
        // Nothing of an earlier report may show through in this one.
        ClearReportFields();
        LoadReportPicture("\\menues\\infobox\\Politics\\UnitTransfer.JPG");
      }
      TransferUnits(p, 0, k, giver, count, 0);
      if (PoliticsHost())
        SendToAll(kRemoteUnitTransfer, {float(p), 0.0f, float(k), float(giver), float(count), float(PhaseCode)});
      if (shown) {
        WindowMode = kPoliticsReportWindowMode;
        OrderWindowFlag = 0;
        PlayerNation = giver;
        return true;
      }
    }
  }
  return false;
}

bool Pending(const PoliticsOrder& o) {
  return o.orderNumber > 0 && (o.diplomacyKind > 0 || o.unitCount > 0 || o.transferProvince >= 0);
}

// Carries out one record; true when a report picture was loaded.
bool CarryOut(int32_t r, PoliticsOrder& o) {
  bool picture = false;
  PlayerNation = r;
  ClearReportFields();

  if (o.unitCount > 0) {
    const int32_t p = o.unitProvince, side = o.unitSide, slot = o.unitSlot, count = o.unitCount;
    o.unitCount = 0;
    if (PoliticsInRange(p, kProvinceCount) && PoliticsInRange(side, kSideCount) && PoliticsInRange(slot, kSlotCount)) {
      const int32_t holder = ProvinceTable[p].control;
      TransferUnits(p, side, slot, r, count, 0);
      // A transfer that the stack no longer allows has nothing to report.
      if (SelectionState.dialogAmount > 0 && PoliticsHuman(TurnNation) && (TurnNation == r || TurnNation == holder)) {
        LoadReportPicture("\\menues\\infobox\\Politics\\UnitTransfer.JPG");
        picture = true;
      }
      if (PoliticsHost())
        SendToAll(kRemoteUnitTransfer, {float(p), float(side), float(slot), float(r), float(count), float(PhaseCode)});
    }
  }

  if (o.transferProvince >= 0) {
    const int32_t p = o.transferProvince;
    o.transferProvince = -1;
    int32_t city = -1;
    if (PoliticsInRange(p, kProvinceCount))
      for (int32_t c : ProvinceCityTable[p])
        if (PoliticsInRange(c, kCityCount)) {
          city = c;
          break;
        }
    // A cityless province, or one that is no longer the nation's: handing
    // over the city's province would give away what another nation holds.
    if (city >= 0 && ProvinceTable[p].control == r && TransferProvince(city, 0) == 1) {
      if (PoliticsHuman(TurnNation) && (TurnNation == r || TurnNation == ProvinceTable[p].control)) {
        LoadReportPicture("\\menues\\infobox\\Politics\\ProvinceTransfer.JPG");
        picture = true;
        PlayerNation = r;
        LookAtObjectFromAbove(CityTable[city].badgeObject);
      }
      if (PoliticsHost()) SendToAll(kRemoteProvinceTransfer, {float(p), float(city), float(PhaseCode)});
    }
  }

  if (o.diplomacyKind > 0) {
    const int32_t t = o.targetNation;
    SelectionStateRecord& sel = SelectionState;
    sel.reportValueC = StockTable[r].pp;
    if (!PoliticsInRange(t, kNationCount)) {
      // a record that names no nation does nothing
    } else if (o.diplomacyKind == 1) {
      if (o.strength > 0 && BuyInfluence(r, t, 0, o.strength) == 2) {
        LoadReportPicture(PoliticsPicture(r));
        picture = true;
        sel.reportKind = 1;
        sel.selectedNation = r;
        sel.reportNation = t;
        PlayerNation = r;
      }
    } else if (o.diplomacyKind == 2) {
      if (DeclareWar(r, t, 0) == 1) {
        LoadReportPicture(WarReportPicture(r));
        picture = true;
        LoadWarSpeech(r);
        sel.reportKind = 2;
        sel.selectedNation = r;
        sel.reportNation = t;
        PlayerNation = t;
      }
    }
    o.diplomacyKind = 0;
  }

  o.orderNumber = 0;
  return picture;
}

std::string NationName(int32_t n) {
  if (!PoliticsInRange(n, kNationCount)) return "";
  return Language == 1 ? PoliticsField(NationTable[n].empireName) : PoliticsField(NationTable[n].empireNameEngl);
}

}  // namespace

std::string WarReportPicture(int32_t nation) {
  if (nation == 0 || (nation >= 1 && nation <= 3 && Language == 1))
    return "\\menues\\infobox\\Politics\\DeclarationWar.JPG";
  return PoliticsPicture(nation);
}

std::string WarSpeechPath(int32_t nation) {
  if (!PoliticsIsMajor(nation)) return "";
  const std::string file = PoliticsField(NationAdminTable[nation].warSpeechFile);
  if (file.size() <= 3) return "";
  if (nation == 0 && Language == 1) return PoliticsField(DataFolder) + "speeches\\Brenwick-Declaration_of_War.wav";
  // The file name comes from the scenario data: it must stay inside the game's folders.
  if (!platform::fs::IsSafeRelativePath(file)) {
    platform::ReportDataError(PoliticsField(ScenarioDataFile), 0, "warSpeechFile",
                              "the war speech of nation " + std::to_string(nation) +
                                  " lies outside the game's folders: " + file);
    return "";
  }
  return PoliticsField(DataFolder) + file;
}

void RunPoliticsPhase() {
  if (HandOverToNationFive()) return;
  for (int32_t r = 0; r < kMajorCount; ++r) {
    for (PoliticsOrder& o : NationOrderTable[r].politics) {
      if (!Pending(o)) continue;
      if (CarryOut(r, o)) {
        WindowMode = kPoliticsReportWindowMode;
        OrderWindowFlag = 0;
      }
      PlayerNation = TurnNation;
      return;
    }
  }
  ++PhaseCode;
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
}

void FormatPoliticsEventText() {
  ShowMouse();
  const SelectionStateRecord& sel = SelectionState;
  const bool german = Language == 1;
  std::string text;
  int32_t sound = kReportSound;
  if (sel.dialogAmount > 0) {
    std::string type;
    if (PoliticsInRange(sel.dialogProvince, kProvinceCount) && PoliticsInRange(sel.dialogCity, kSideCount) &&
        PoliticsInRange(sel.dialogBuilding, kSlotCount)) {
      const int32_t t = UnitSlotTable[sel.dialogProvince][sel.dialogCity][sel.dialogBuilding].unitType;
      if (PoliticsInRange(t, kUnitTypeCount))
        type = german ? PoliticsField(UnitTypeTable[t].name) : PoliticsField(UnitTypeTable[t].nameEngl);
    }
    text = std::string(german ? "Einheiten-Transfer: " : "Unit transfer: ") + std::to_string(sel.dialogAmount) +
           " x " + type + (german ? " von " : " from ") + NationName(sel.selectedNation) + (german ? " an " : " to ") +
           NationName(sel.reportNation);
  }
  if (sel.selectedNation >= 0 && sel.selectedProvince >= 0) {
    std::string province;
    if (PoliticsInRange(sel.selectedProvince, kProvinceCount))
      province = german ? PoliticsField(ProvinceTable[sel.selectedProvince].name)
                        : PoliticsField(ProvinceTable[sel.selectedProvince].nameEngl);
    text = std::string(german ? "Provinz-Transfer: " : "Province transfer: ") + province +
           (german ? " von " : " from ") + NationName(sel.selectedNation) + (german ? " an " : " to ") +
           NationName(sel.reportNation);
  }
  if (sel.reportKind == 1 && sel.dialogCity > 0) {
    text = std::string(german ? "NEUES MITGLIED " : "NEW MEMBER ") +
           (sel.dialogCity == 1 ? (german ? "ACHSE: " : "AXIS: ") : (german ? "ALLIIERTE: " : "ALLIES: ")) +
           NationName(sel.reportNation);
    if (sel.selectedNation >= 0) text += (german ? " (durch " : " (by ") + NationName(sel.selectedNation);
  }
  if (sel.reportKind == 2) {
    text = std::string(german ? "KRIEGSERKLAERUNG von " : "DECLARATION OF WAR from ") +
           NationName(sel.selectedNation) + (german ? " an " : " to ") + NationName(sel.reportNation);
    sound = SoundExists(kWarSpeechSound) ? kWarSpeechSound : kReportSound;
  }
  const int32_t picture = ReportIndex >= 1 ? ReportIndex : kInfoBoxPicture;
  if (Map().showPictureInfoBox) Map().showPictureInfoBox(picture, sound, text.c_str(), "OK", "");
  ClearEntryBuffer();
}

void HandlePoliticsBoxClick(int32_t x, int32_t y, int32_t) {
  if (Map().handleInfoBoxClick) Map().handleInfoBoxClick(x, y);
  if (WindowMode != 0) return;  // the click missed the box's button
  OrderWindowFlag = 1;
  if (SoundExists(kWarSpeechSound)) {
    StopSound(kWarSpeechSound);
    DeleteSound(kWarSpeechSound);
  }
  const SelectionStateRecord& sel = SelectionState;
  const int32_t n = sel.reportNation;
  if (!RunsTheRules() || sel.reportKind != 1 || !PoliticsIsMajor(n)) return;
  const int32_t e = ChooseWarEnemy(sel.selectedNation, n);
  if (!PoliticsInRange(e, kNationCount)) return;
  // The war is recorded as n's order and paid when the phase carries it
  // out; the cost given beforehand makes it free for the new member.
  const int32_t cost = ComputeDiplomacyCost(n, e, 1);
  StockTable[n].pp += cost;
  if (DeclareWar(n, e, 2) != 1) StockTable[n].pp -= cost;
}

int32_t ChooseWarEnemy(int32_t a, int32_t b) {
  // b must index the relations and the learned weights: 0-9, not 10.
  if (!PoliticsIsMajor(a) || !PoliticsIsMajor(b)) return -1;
  for (int32_t i = 0; i < kMajorCount; ++i)
    if (RelationTable[b][i] == 2 || RelationTable[i][b] == 2) return -1;
  int32_t chosen = -1, highest = -1;
  for (int32_t i = 0; i < kMajorCount; ++i) {
    if (i == a || i == b || NationTable[i].playerControl == -1) continue;
    if (RelationTable[a][i] != 2 && RelationTable[i][a] != 2) continue;
    const int64_t bound = std::clamp<int64_t>(int64_t{AINationWeightTable[b][i][0]} + 1, 0, INT32_MAX);
    const int32_t draw = RandomInteger(static_cast<int32_t>(bound));
    if (draw > highest) {
      highest = draw;
      chosen = i;
    }
  }
  RelationTable[a][b] = RelationTable[b][a] = 1;
  return chosen;
}

}  // namespace game::flow

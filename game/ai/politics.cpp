/*
 * Drives the computer nations' politics as a pass that can stop and resume. The first call of a
 * phase runs the majors' diplomacy once; after that, calls only drift the status of neutral
 * nations until one joins a side or the list ends. SelectionState.reportNation carries the
 * position between calls, and ComputerPoliticsDone is set only when the loop runs to its end.
 * NationRankList is shared working space: the war step and the influence step each refill it
 * through RankNations before reading it.
 */
#include "game/ai/politics.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/commands/core.h"
#include "game/ai/choices_common.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy.h"
#include "game/flow/order_hooks.h"
#include "game/flow/transfers.h"

namespace game::ai {

using namespace game::data;
using namespace rules;

int32_t NationRankList[40];

namespace {

// Column 0 holds the war weights and column 1 the influence weights. An index out of range gives
// 0, so such a pair adds nothing to a weighted sum.
int32_t NationWeight(int32_t n, int32_t q, int32_t which) {
  return ValidMajor(n) && ValidNation(q) ? AINationWeightTable[n][q][which] : 0;
}

// The length is bounded by the field size, so a name that fills its field without a terminator is
// not read past its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The event of nation c joining a side: the politics box with its picture,
// the map camera on the nation's city, the peers told.
void ShowJoinEvent(int32_t c, int32_t side, int32_t city) {
  // A major stands for itself; for a minor the major is read from the shared scratch word as it
  // stands after JoinSide. Code placed between the two calls must leave that word alone.
  const int32_t m = c < kMajorCount ? c : SharedScratch.words[0];
  WindowMode = kPoliticsEventWindowMode;
  OrderWindowFlag = 0;
  if (game::flow::OrderHooksInUse().setMapInput) game::flow::OrderHooksInUse().setMapInput(false);
  SelectionStateRecord& sel = SelectionState;
  sel.selectedNation = m;
  sel.selectedProvince = -1;
  sel.dialogCity = side;
  sel.dialogAmount = 0;
  sel.reportKind = 1;
  // This is also the resume point: the next RunComputerPolitics call starts its loop at this
  // nation.
  sel.reportNation = c;
  PlayerNation = c;
  ReportIndex = kPoliticsPictureImage;
  std::string picture = Field(DataFolder, sizeof DataFolder) + "\\menues\\infobox\\Politics\\politics";
  // Pictures are numbered by the major's last digit, so a minor with m = 4 shows politics4.jpg.
  // The language exception tests the joining nation itself, not m.
  if (Language == 1 && (c == 1 || c == 3))
    picture += "0.JPG";
  else
    picture += std::to_string((c >= kMajorCount ? m : c) % 10) + ".jpg";
  svc::LoadPoliticsPicture(picture.c_str(), kPoliticsPictureImage);
  if (ValidCity(city)) game::flow::LookAtObjectFromAbove(CityTable[city].badgeObject);
  if (NetworkGame && NetworkHost && PhaseCode >= 50)
    SendGameAction(0, kRemotePoliticsEvent, static_cast<float>(m), static_cast<float>(c), 0.0f, 0.0f,
                   static_cast<float>(side), static_cast<float>(PhaseCode), ValidNation(m) ? SideTable[m].status : 0.0f,
                   0.0f);
  svc::FormatPoliticsEventText();
}

}  // namespace

void RunComputerPolitics() {
  SelectionStateRecord& sel = SelectionState;
  // Storing 0 below keeps the majors from acting a second time when the phase calls again after an
  // event.
  if (sel.reportNation == -1) {
    for (int32_t n = 0; n < kMajorCount; ++n)
      if (NationTable[n].playerControl == 0) ComputerDiplomacy(n);
    sel.reportNation = 0;
  }
  // Scales every random step of the drift. With a factor of 100, s is 0.1 and a draw of 75 moves
  // the status by (75 - 25) x 0.1 = 5.
  const float s = game::flow::DiplomacyFactor * 0.1f / 100.0f;
  for (int32_t c = std::max(0, sel.reportNation); c < kNationCount; ++c) {
    if (NationTable[c].playerControl != 0 || SideTable[c].member != 0) continue;
    SideRecord& side = SideTable[c];
    side.status += s * static_cast<float>(RandomInteger(100) - 25);
    // Both steps pull the status toward the nation's tendency. The second test reads the result of
    // the first, so a pull that overshoots can be partly undone in the same pass.
    if (side.tendency < static_cast<int32_t>(side.status)) side.status -= static_cast<float>(RandomInteger(50)) * s;
    if (static_cast<int32_t>(side.status) < side.tendency) side.status += static_cast<float>(RandomInteger(50)) * s;
    int32_t joined = 0;
    if (side.status >= 100.0f) {
      // A nation whose tendency is fully on the opposite side cannot join this one; it is set back
      // to 90 and goes on drifting. The branch for -100 mirrors this.
      if (side.tendency == -100) {
        side.status = 90.0f;
      } else {
        joined = 2;
        side.status = 100.0f;
      }
    } else if (side.status <= -100.0f) {
      if (side.tendency == 100) {
        side.status = -90.0f;
      } else {
        joined = 1;
        side.status = -100.0f;
      }
    }
    if (joined) {
      const int32_t city = game::flow::JoinSide(c, joined, -1);
      ShowJoinEvent(c, joined, city);
      // Only one event is shown per call. ComputerPoliticsDone is not set here, and nations before
      // this one do not drift again, because the next call starts at reportNation.
      return;
    }
  }
  ComputerPoliticsDone = 1;
}

void ComputerDiplomacy(int32_t n) {
  if (!ValidMajor(n)) return;
  const int32_t set = NationAdminTable[n].weightSet;
  if (set < 0 || set > 99) return;
  // The larger of stock and income is the base, so a nation with an empty stock can still have a
  // budget. With stock 400 and income 600, 5% is 30, and a draw of 3 makes the budget 90.
  const int32_t stock = std::max(StockTable[n].pp, NationAdminTable[n].income);
  int32_t budget = SaturateToInt(double(SaturateToInt(0.05 * stock)) * RandomInteger(5));
  // War comes first because its cost is taken from the budget that influence may then spend.
  budget = DeclareWarByPlan(n, set, budget);
  BuyInfluenceWithNeutrals(n, set, budget);
  ReturnAlliedProvinces(n);
  HandOverUnitsInSovietProvinces(n);
}

// Picks one target by weight, then lets it through only if further draws, the cost and a reason
// for war all agree. Every refusal returns the budget unchanged.
int32_t DeclareWarByPlan(int32_t n, int32_t set, int32_t budget) {
  (void)set;  // the weights of the current set are the nation's rows
  if (!ValidMajor(n) || SideTable[n].member == 0) return budget;
  if (RandomInteger(10) <= 5) return budget;
  RankNations(n, set, 1);
  const int32_t tendency = SideTable[n].tendency;
  int64_t sum = 0;
  for (int32_t x : NationRankList)
    if (x >= 0 && SideTable[x].tendency != tendency) sum += NationWeight(n, x, 0);
  if (sum <= 0) return budget;
  // Weighted pick: with weights 30, 50 and 20 in rank order, a draw of 40 passes the first (30 <
  // 41) and stops at the second (80 >= 41).
  const int64_t r = RandomInteger(SaturateToInt(double(sum - 1)));
  int64_t running = 0;
  int32_t d = -1;
  for (int32_t x : NationRankList) {
    if (x < 0 || SideTable[x].tendency == tendency) continue;
    running += NationWeight(n, x, 0);
    if (running >= r + 1) {
      d = x;
      break;
    }
  }
  if (d < 0) return budget;
  // The weight counts a second time here, as a chance in a thousand, so a low weight rarely leads
  // to war even when it was picked.
  if (RandomInteger(1000) >= NationWeight(n, d, 0)) return budget;
  const int32_t cost = game::flow::ComputeDiplomacyCost(n, d, 1);
  if (cost > StockTable[d].pp || RandomInteger(budget) < cost) return budget;
  bool reason = false;
  // A reason exists when a major on the same side, or with the same tendency, has relation 2 with
  // the target. A minor target never gets its reason here.
  for (int32_t i = 0; i < kMajorCount && !reason; ++i) {
    const bool sameSide = SideTable[n].member != 0 && SideTable[i].member == SideTable[n].member;
    if ((sameSide || SideTable[i].tendency == tendency) && ValidMajor(d) && Relation(i, d) == 2) reason = true;
  }
  // On maps of scale 2 a shared land border also serves as a reason: a link of type 1 from a land
  // province of the target to one of this nation.
  if (!reason && Scenario().mapScale == 2) {
    for (int32_t p = 0; p < kProvinceCount && !reason; ++p) {
      if (!IsLand(p) || Holder(p) != d) continue;
      for (const PathRecord& l : PathTable[p])
        if (l.distance > 0 && l.type == 1 && IsLand(l.province) && Holder(l.province) == n) reason = true;
    }
  } else if (!reason) {
    reason = true;  // other maps need no reason
  }
  if (!reason) return budget;
  // The cost is charged only when the declaration reports success.
  if (game::flow::DeclareWar(n, d, 2) == 1) budget -= cost;
  return budget;
}

void BuyInfluenceWithNeutrals(int32_t n, int32_t set, int32_t budget) {
  if (!ValidMajor(n) || budget <= 0) return;
  RankNations(n, set, 0);
  bool bought = true;
  while (budget > 0 && bought) {
    bought = false;
    // The entry is taken by reference because a purchase strikes it out with -1. Each nation is
    // thus bought from at most once, and the outer loop must end, since another pass needs a
    // purchase in the last one.
    for (int32_t& d : NationRankList) {
      if (d < 0 || d == n || SideTable[d].member != 0) continue;
      if (RandomInteger(1000) >= 10 * NationWeight(n, d, 1)) continue;
      const int32_t f = RandomInteger(3);
      const int32_t g = game::flow::ComputeDiplomacyCost(n, d, 0);
      const int64_t price = static_cast<int64_t>(f) * g;
      // The purchase rule checks the turn's influence budget: here the computer's own.
      const int32_t turnBudget = SelectionState.reportValueC;
      SelectionState.reportValueC = budget;
      const bool done = budget >= price && game::flow::BuyInfluence(n, d, 0, f) > 0;
      // Restored whether or not the purchase went through, so the borrowed field never leaks the
      // computer's budget.
      SelectionState.reportValueC = turnBudget;
      if (done) {
        d = -1;
        budget -= SaturateToInt(double(price));
        bought = true;
      }
    }
  }
}

// Gives back provinces whose nationality is another major on the same side. The transfer goes
// through a city, so a province without a valid one stays with its holder.
void ReturnAlliedProvinces(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (Holder(p) != n || !OnMap(p)) continue;
    const int32_t owner = ProvinceTable[p].nationality;
    if (!ValidMajor(owner) || owner == n || SideTable[owner].member == 0 ||
        SideTable[owner].member != SideTable[n].member)
      continue;
    for (int32_t city : ProvinceCityTable[p])
      if (ValidCity(city)) {
        game::flow::TransferProvince(city, 0);
        // One call per province is enough, so the first valid city ends the search.
        break;
      }
  }
}

void HandOverUnitsInSovietProvinces(int32_t n) {
  (void)n;  // the rule concerns nations 3, 4 and 5 whoever runs it
  constexpr int32_t kSoviet = 5;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p) || !IsLand(p) || Holder(p) != kSoviet) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& u = UnitSlotTable[p][0][k];
      if ((u.nation != 3 && u.nation != 4) || u.numbers <= 0 || u.markerObject <= 0) continue;
      if (SideTable[u.nation].member != SideTable[kSoviet].member) continue;
      // Passes the stack's full count, so the whole stack is offered for transfer, not a part.
      game::flow::TransferUnits(p, 0, k, u.nation, u.numbers, 0);
    }
  }
}

void RankNations(int32_t n, int32_t set, int32_t war) {
  (void)set;
  for (int32_t& x : NationRankList) x = -1;
  int32_t draw[kNationCount];
  bool left[kNationCount];
  for (int32_t q = 0; q < kNationCount; ++q) {
    left[q] = NationTable[q].playerControl >= 0;
    // The weight only bounds the draw, so the order varies: weights 80 and 20 may draw 5 and 12,
    // and the lower weight then ranks first.
    draw[q] = left[q] ? RandomInteger(NationWeight(n, q, war ? 0 : 1)) : 0;
  }
  for (int32_t place = 0; place < kNationCount; ++place) {
    int32_t best = -1;
    // The strict comparison gives equal draws to the lower nation number. Nations with a negative
    // control word are left out, which leaves -1 at the end of the list.
    for (int32_t q = 0; q < kNationCount; ++q)
      if (left[q] && (best < 0 || draw[q] > draw[best])) best = q;
    if (best < 0) break;
    NationRankList[place] = best;
    left[best] = false;
  }
}

int32_t PoliticsNoOp() { return 0; }

}  // namespace game::ai

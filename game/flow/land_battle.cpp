/*
 * Runs the land battles one small step per call, so that at most one stack starts moving each
 * time. RunLandBattleStep picks a battle, lets the attacker, its allies and then the defender's
 * allies move in over repeated calls, and finally starts the battle or opens the box whose clicks
 * reach StartPendingBattle. Progress between calls lives in OrderExecutionState, LandBattle and
 * ContactScanProvince, while SharedScratch carries the attacker from the choosing functions and
 * must be read at once. In a network game the host decides and sends the results, and clients only
 * send their choice.
 */
#include "game/flow/land_battle.h"

#include <algorithm>

#include "engine/commands/core.h"
#include "engine/commands/input.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"

namespace game::flow {

using namespace game::data;

LandBattleFlags LandBattle;

namespace {

bool BattleInRange(int32_t v, int32_t n) { return v >= 0 && v < n; }
bool BattleIsMajor(int32_t n) { return BattleInRange(n, kMajorCount); }
// Outside a network game both IsHost and IsClient are false, so neither may be used as the
// opposite of the other.
bool IsHost() { return NetworkGame && NetworkHost; }
bool IsClient() { return NetworkGame && !NetworkHost; }
bool BattleHuman(int32_t n) { return BattleInRange(n, kNationCount) && NationTable[n].playerControl >= 1; }
// The code here treats 1 as allied and 2 as at war. A nation that is not a major gets 0, which
// matches neither.
int32_t BattleRelation(int32_t a, int32_t b) { return BattleIsMajor(a) && BattleIsMajor(b) ? RelationTable[a][b] : 0; }
int32_t BattleMember(int32_t n) { return BattleInRange(n, kNationCount) ? SideTable[n].member : 0; }

const UnitTypeRecord* TypeOf(const UnitSlot& s) {
  return BattleInRange(s.unitType, kUnitTypeCount) ? &UnitTypeTable[s.unitType] : nullptr;
}
// An unknown unit type gives -1, which still passes a test such as c <= 29; a range test that must
// leave it out also needs c >= 0.
int32_t ClassOf(const UnitSlot& s) { return TypeOf(s) ? TypeOf(s)->unitClass : -1; }
bool Present(const UnitSlot& s) { return s.numbers > 0 && s.markerObject > 0; }


bool CarrierBased(int32_t province, int32_t side, int32_t slot) {
  return Units().isCarrierBased && Units().isCarrierBased(province, side, slot) != 0;
}

// Moves on to the next phase, 51 becoming 52, when no battle is left. The title text is rebuilt
// after the increment so that it can show the new phase, and battleProvince -1 marks that no
// battle is running.
void EndLandBattles() {
  ++PhaseCode;
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
  OrderExecutionRecord& e = OrderExecutionState;
  e.attackerChoice = e.defenderChoice = -1;
  e.BattleSubState = 0;
  e.battleProvince = e.attackerNation = e.defenderNation = -1;
  e.movesStarted = 0;
  e.battleCounterA = e.battleCounterB = e.battleCounterC = 0;
}

void Reseat(int32_t province, int32_t side, int32_t slot) {
  if (Turn().reseatStack) Turn().reseatStack(province, side, slot);
}

// After the reinforcements: air stacks of the battle province seated again,
// and in a land battle every carried stack set down on land.
void FinishReinforcements(int32_t province) {
  LandBattle.reinforcementsDone = 1;
  for (int32_t slot = 0; slot < kSlotCount; ++slot) {
    const UnitSlot& s = UnitSlotTable[province][0][slot];
    const UnitTypeRecord* t = TypeOf(s);
    if (!Present(s) || !t || t->movementCode != 5) continue;
    bool onCv = false;
    if (BattleInRange(s.carriedBy, kSlotCount)) {
      const UnitTypeRecord* c = TypeOf(UnitSlotTable[province][0][s.carriedBy]);
      onCv = c && c->categoryCode == 5;
    }
    // A stack standing on its own, or on a carrier of category 5, is seated again; one carried by
    // anything else is left where it is.
    if (s.carriedBy < 0 || onCv) Reseat(province, 0, slot);
  }
  // Terrain 0 is sea, where carried stacks have to stay aboard.
  if (PhaseCode != 51 || ProvinceTable[province].terrain == 0) return;
  for (int32_t side = 0; side < kSideCount; ++side)
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      UnitSlot& s = UnitSlotTable[province][side][slot];
      if (!Present(s) || s.carriedBy < 0) continue;
      // carriedBy is the carrier's slot index, so the carrier's load is cleared before the link is
      // cut. An index beyond the table frees the stack without touching any carrier.
      if (s.carriedBy < kSlotCount) UnitSlotTable[province][side][s.carriedBy].loadUsed = 0;
      s.carriedBy = -1;
      Reseat(province, side, slot);
    }
}

}  // namespace

int32_t FindContactProvince() {
  // A find returns without advancing the counter, so the next call looks at the same province
  // again and moves on only when no enemy pair is left there.
  for (; ContactScanProvince < kProvinceCount; ++ContactScanProvince) {
    const int32_t p = ContactScanProvince;
    if (ProvinceTable[p].markerObject <= 0 || ProvinceTable[p].terrain <= 0) continue;
    for (const UnitSlot& a : UnitSlotTable[p][0]) {
      if (!Present(a) || !BattleIsMajor(a.nation)) continue;
      for (const UnitSlot& b : UnitSlotTable[p][1]) {
        if (!Present(b) || !BattleIsMajor(b.nation) || b.nation == a.nation) continue;
        // War declared in either direction is enough. The first matching pair decides, and its
        // side-1 nation becomes the attacker.
        if (BattleRelation(a.nation, b.nation) == 2 || BattleRelation(b.nation, a.nation) == 2) {
          SharedScratch.words[0] = b.nation;
          return p;
        }
      }
    }
  }
  return -1;
}

void CancelOffensive(int32_t nation, int32_t index) {
  if (!BattleIsMajor(nation) || !BattleInRange(index, kOffensiveOrderCount)) return;
  OffensiveOrder& o = NationOrderTable[nation].offensives[index];
  // The moves are matched by the offensive's province, so that field must still hold the target
  // here and is cleared only after the loop.
  for (MoveOrder& m : NationOrderTable[nation].moves)
    if (m.orderNumber > 0 && m.toProvince == o.province && m.count > 0) {
      m.orderNumber = 0;
      m.toProvince = -1;
      m.count = 0;
    }
  o.province = -1;
  o.orderNumber = 0;
}

int32_t ChooseNextLandBattle() {
  // Armies already in contact come before any ordered offensive; the offensives get their turn
  // once the scan has run through all provinces.
  if (ContactScanProvince < kProvinceCount) {
    const int32_t p = FindContactProvince();
    if (p >= 0) {
      LandBattle.contact = 1;
      return p;
    }
    LandBattle.contact = 0;
  }
  LandBattle.contact = 0;
  int32_t index = -1;
  // Finds the lowest offensive index at which some major has an order that still stands. The inner
  // loop runs on after a hit, so every major's order at that index is checked and the lapsed ones
  // are cancelled. An order lapses, for example, when the province has meanwhile passed to the
  // attacker or to a nation it is not at war with.
  for (int32_t i = 0; i < kOffensiveOrderCount && index < 0; ++i) {
    for (int32_t n = 0; n < kMajorCount; ++n) {
      const OffensiveOrder& o = NationOrderTable[n].offensives[i];
      if (!BattleInRange(o.province, kProvinceCount) || o.orderNumber <= 0) continue;
      const int32_t h = ProvinceTable[o.province].control;
      const bool stands = BattleIsMajor(h) && BattleRelation(n, h) == 2 && h != n && BattleMember(n) != BattleMember(h) &&
                          (!Turn().hasSupportingNeighbour || Turn().hasSupportingNeighbour(n, o.province));
      if (!stands)
        CancelOffensive(n, i);
      else if (index < 0)
        index = i;
    }
  }
  if (index < 0) return -1;
  OffensiveIndex = index;

  int64_t weights[kMajorCount] = {};
  int64_t sum = 0;
  bool land = false;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    OffensiveOrder& o = NationOrderTable[n].offensives[index];
    if (!BattleInRange(o.province, kProvinceCount) || o.orderNumber <= 0) continue;
    int64_t w = 0;
    for (const MoveOrder& m : NationOrderTable[n].moves) {
      if (m.orderNumber <= 0 || m.toProvince != o.province || m.count <= 0) continue;
      if (!BattleInRange(m.fromProvince, kProvinceCount) || !BattleInRange(m.fromSide, kSideCount) ||
          !BattleInRange(m.fromSlot, kSlotCount))
        continue;
      const UnitTypeRecord* t = TypeOf(UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot]);
      if (!t) continue;
      // A nation's weight in the draw is the sum of count times strikeRange over its moves into
      // the target: 3 units of range 4 and 2 of range 5 give 22.
      w += static_cast<int64_t>(m.count) * t->strikeRange;
      if (t->unitClass < 30) land = true;
    }
    if (w < 1 || StockTable[n].pp < o.costPP || !land) {
      for (MoveOrder& m : NationOrderTable[n].moves)
        if (m.orderNumber > 0 && m.toProvince == o.province) {
          m.orderNumber = 0;
          m.count = 0;
        }
      o.province = -1;
      o.orderNumber = 0;
      continue;
    }
    weights[n] = w;
    sum += w;
  }
  // At this point each offensive at this index has been cleared, so the repeated call finds a
  // later index or returns -1, and the recursion ends.
  if (sum <= 0) return ChooseNextLandBattle();  // the next index, if any
  // Weighted draw among the nations attacking at this index. With weights 30 and 10, r = 30 stops
  // at the first nation and r = 31 at the second. The sum is 64-bit and is capped because
  // RandomInteger is given a 32-bit value.
  const int64_t r = RandomInteger(static_cast<int32_t>(std::min<int64_t>(sum - 1, INT32_MAX))) + 1;
  int64_t walked = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    OffensiveOrder& o = NationOrderTable[n].offensives[index];
    if (weights[n] <= 0 || o.orderNumber <= 0 || StockTable[n].pp < o.costPP) continue;
    walked += weights[n];
    if (walked < r) continue;
    // The cost is paid now and remembered in OffensiveCostPaid, so that ExecuteMovesIntoProvince
    // can return it if no force gets under way.
    StockTable[n].pp -= o.costPP;
    OffensiveCostPaid = o.costPP;
    LandBattle.chosenOffensive = index;
    const int32_t province = o.province;
    // Clearing the order keeps it from being drawn twice, while its moves stay in place to be
    // executed. Nations that lost the draw keep their offensives, which are checked again at the
    // next choice.
    o.province = -1;
    o.orderNumber = 0;
    o.costPP = 0;
    SharedScratch.words[0] = n;
    return province;
  }
  return -1;
}

// Starts at most one stack of the nation in reinforcementPass, which must be allied to the
// province's holder and at war with the attacker. A result of 0 tells the caller to go on to the
// next nation.
int32_t MoveAlliedReinforcements(int32_t attacker, int32_t province) {
  const int32_t q = LandBattle.reinforcementPass;
  if (!BattleIsMajor(q) || !BattleInRange(province, kProvinceCount)) return 0;
  const int32_t holder = ProvinceTable[province].control;
  if (BattleRelation(q, holder) != 1 || BattleRelation(q, attacker) != 2) return 0;
  // The function is called again after each stack that moves, so the reach is marked once per
  // nation; the caller clears the flag when it changes nation.
  if (!LandBattle.reachMarked) {
    if (Units().markUnitsInReach) Units().markUnitsInReach(province, q, 2, PhaseCode == 52 ? 1 : 0, 0, 0);
    LandBattle.reachMarked = 1;
  }
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const int32_t h = ProvinceTable[p].control;
    if (ProvinceTable[p].markerObject <= 0 || !BattleIsMajor(h) || BattleRelation(q, h) != 1 || BattleRelation(h, q) != 1) continue;
    // A province that another side has an offensive or a move against keeps its garrison and sends
    // no help.
    bool targeted = false;
    for (int32_t n = 0; n < kMajorCount && !targeted; ++n) {
      if (BattleMember(n) <= 0 || BattleMember(n) == BattleMember(q)) continue;
      for (const OffensiveOrder& o : NationOrderTable[n].offensives) targeted |= o.orderNumber > 0 && o.province == p;
      for (const MoveOrder& m : NationOrderTable[n].moves) targeted |= m.moveDone && m.toProvince == p;
    }
    if (targeted) continue;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      UnitSlot& s = UnitSlotTable[p][0][slot];
      const UnitTypeRecord* t = TypeOf(s);
      if (s.nation != q || s.markerObject <= 0 || s.freeNumbers <= 0 || !s.marked || !t || t->ZOC <= 0) continue;
      const int32_t c = t->unitClass;
      const bool carried = s.carriedBy >= 0;
      bool fits = false;
      // The phase decides which classes may join: 0-29 in phase 51, 50-59 in 52 and 30-35 in 53.
      // In 51 and 52 classes 30-49 may come too, unless they are carried by something that is not
      // a carrier base. Class 40 therefore fits in 52 but not in 53.
      if (PhaseCode == 51) fits = c >= 0 && c <= 29 && !carried;
      if (PhaseCode == 52) fits = c >= 50 && c <= 59;
      if (PhaseCode == 53) fits = c >= 30 && c <= 35 && (!carried || CarrierBased(p, 0, slot));
      if (PhaseCode != 53 && c >= 30 && c <= 49) fits = !carried || CarrierBased(p, 0, slot);
      if (!fits) continue;
      int32_t ordered = 0;
      for (const MoveOrder& m : NationOrderTable[q].moves)
        if (m.orderNumber > 0 && m.fromProvince == p && m.fromSide == 0 && m.fromSlot == slot) ordered += m.count;
      // Units already promised to other orders are not available: with 10 in the stack, 8 of them
      // free and 3 ordered elsewhere, 5 remain.
      const int32_t free = std::min(s.freeNumbers, s.numbers) - ordered;
      if (free <= 0) {
        s.active = 0;
        continue;
      }
      int32_t joining = 0;
      // Each free unit rolls for itself, so any part of the stack may join: five units rolling 1,
      // 0, 1, 1, 0 send three.
      for (int32_t u = 0; u < free; ++u) joining += RandomInteger(1) == 1;
      if (joining == 0) {
        s.active = 0;
        continue;
      }
      if (!IsHost() && !SinglePlayerGame) return 1;
      if (Units().checkUnitLimit && !Units().checkUnitLimit(p, 0, slot, joining, province)) {
        s.active = 0;
        return 0;
      }
      // These words are shared and other functions here store an attacker in them, so the
      // destination is read straight after the limit check and before the move.
      const int32_t toSide = SharedScratch.words[0];
      const int32_t toSlot = SharedScratch.words[1];
      int32_t moved = 0;
      if (Units().moveStackAlongPath)
        moved = Units().moveStackAlongPath(q, p, 0, slot, joining, province, toSide, toSlot, 0, 0);
      s.active = 0;
      if (IsHost()) SendToAll(kRemoteForcesMoved, {float(q), float(p), 0.0f, float(slot), float(joining), float(province)});
      return moved;
    }
  }
  return 0;
}

// Clears the active mark of warships next to a landing whose whole strength is already committed.
// It returns 0 on every path, so it never makes the caller wait for a move.
int32_t ReserveLandingShips(int32_t attacker, int32_t province) {
  if (PhaseCode != 51 || !SeaLandingBattle || !BattleInRange(province, kProvinceCount)) return 0;
  bool freeSlot = false;
  for (const UnitSlot& s : UnitSlotTable[province][1]) freeSlot |= s.numbers <= 0;
  if (!freeSlot) return 0;
  auto friendly = [attacker](int32_t n) { return n == attacker || BattleRelation(n, attacker) == 1; };
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].terrain != 0 || !friendly(ProvinceTable[p].control)) continue;
    bool linked = false;
    // Only sea provinces with a direct sea-land or sea-port path to the battle province count.
    for (const PathRecord& l : PathTable[p])
      linked |= l.distance >= 1 && l.province == province && (l.type == kPathSeaLand || l.type == kPathSeaPort);
    if (!linked) continue;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      UnitSlot& s = UnitSlotTable[p][0][slot];
      const UnitTypeRecord* t = TypeOf(s);
      if (!Present(s) || !friendly(s.nation) || !t || t->unitClass < 50 || t->unitClass > 59) continue;
      if (t->softAttack < 1 && t->hardAttack < 1) continue;
      int32_t committed = 0;
      for (const NationOrders& orders : NationOrderTable)
        for (const MoveOrder& m : orders.moves)
          if (m.orderNumber > 0 && m.moveDone && m.fromProvince == p && m.fromSide == 0 && m.fromSlot == slot)
            committed += m.count;
      // The moves of all nations are added up: a stack of 4 with 3 and 1 committed is used up, one
      // with only 3 committed keeps its mark.
      if (committed >= s.numbers) s.active = 0;
    }
  }
  return 0;
}

// Starts the first of the nation's moves into the province that can be carried out and returns 1;
// callers repeat the call until it gives 0. When the attacker has no moves left, the same function
// brings in the defender's allies.
int32_t ExecuteMovesIntoProvince(int32_t n, int32_t p) {
  MapCameraValue = 0;
  if (!BattleIsMajor(n) || !BattleInRange(p, kProvinceCount)) return 0;
  // Outside phase 51 no land unit has to lead the way, so the flag that holds back classes above
  // 29 is set from the start.
  if (PhaseCode != 51) LandBattle.forcesMoved = 1;
  MoveOrder* moves = NationOrderTable[n].moves;
  for (int32_t i = 0; i < kMoveOrderCount; ++i) {
    MoveOrder& m = moves[i];
    if (m.orderNumber <= 0 || m.toProvince != p || m.toSide != 1 || m.count <= 0 || !m.moveDone) continue;
    if (!BattleInRange(m.fromProvince, kProvinceCount) || !BattleInRange(m.fromSide, kSideCount) ||
        !BattleInRange(m.fromSlot, kSlotCount) || (m.toSlot != -1 && !BattleInRange(m.toSlot, kSlotCount)))
      continue;  // toSlot -1: the computer player's rows leave the slot to the mover
    UnitSlot& s = UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
    // The slot may have changed hands or emptied since the order was given, so its owner and
    // strength are checked again.
    if (s.nation != n || !Present(s)) continue;
    const int32_t c = ClassOf(s);
    // This skip comes before the order is used up. In phase 51 ships and aircraft thus wait until
    // a land stack has moved, and a later call finds their orders intact.
    if (!LandBattle.forcesMoved && c > 29) continue;
    const int32_t count = std::min(m.count, s.numbers);
    // The order is used up before the remaining checks, so a refused move is not tried again and
    // the repeated calls come to an end. The count is limited to what the stack still holds: an
    // order for 8 from a stack of 5 moves 5.
    m.count = 0;
    m.orderNumber = 0;
    if ((PhaseCode == 52 || PhaseCode == 53) && c <= 29) continue;
    if (PhaseCode == 52 && c >= 30 && c <= 39 && BattleInRange(s.carriedBy, kSlotCount)) {
      // A carried stack gets no move of its own when its carrier still has an order into the same
      // province. Looking at later rows is enough, since an earlier row that reached this point
      // has been used up.
      bool carrierFollows = false;
      for (int32_t j = i + 1; j < kMoveOrderCount; ++j)
        carrierFollows |= moves[j].orderNumber > 0 && moves[j].toProvince == p &&
                          moves[j].fromProvince == m.fromProvince && moves[j].fromSide == m.fromSide &&
                          moves[j].fromSlot == s.carriedBy;
      if (carrierFollows) continue;
    }
    const ProvinceRecord& from = ProvinceTable[m.fromProvince];
    // A land province held by another major can be left only if that major belongs to a side and
    // is allied; sea provinces and those without a major holder pass.
    if (from.terrain != 0 && BattleIsMajor(from.control) && from.control != n &&
        (BattleMember(from.control) < 1 || BattleRelation(from.control, n) != 1))
      continue;
    if (from.terrain == 0 && PhaseCode == 51 && ProvinceTable[p].terrain != 0 && c >= 0 && c <= 29)
      SeaLandingBattle = 1;
    if (s.carriedBy >= 0 && c >= 30 && c <= 49 && !CarrierBased(m.fromProvince, m.fromSide, m.fromSlot)) continue;
    if (!IsHost() && !SinglePlayerGame && NetworkGame) continue;
    s.active = 1;
    int32_t moved = 0;
    if (Units().moveStackAlongPath)
      moved = Units().moveStackAlongPath(n, m.fromProvince, m.fromSide, m.fromSlot, count, p, m.toSide, m.toSlot, 0,
                                         m.keepTarget);
    if (moved) {
      LandBattle.forcesMoved = 1;
      if (IsHost())
        SendToAll(kRemoteForcesMoved, {float(n), float(m.fromProvince), float(m.fromSide), float(m.fromSlot),
                                       float(count), float(p)});
      return 1;
    }
  }
  if (PhaseCode == 51 && !LandBattle.forcesMoved) {
    // No force could move, so the attacker gets its payment back: 20 points less a cost of 5 left
    // 15, and now there are 20 again. Zeroing the amount keeps the later calls for its allies from
    // paying it out once more.
    StockTable[n].pp += OffensiveCostPaid;
    OffensiveCostPaid = 0;
    for (int32_t i = 0; i < kOffensiveOrderCount; ++i)
      if (i == LandBattle.chosenOffensive) {
        NationOrderTable[n].offensives[i].province = p;  // cleared when chosen; cancel its moves into p
        CancelOffensive(n, i);
      }
    return 0;
  }
  // The defender's allies get their turn only after at least one attacking stack has moved and the
  // attacker has nothing further to send.
  if (n == OrderExecutionState.attackerNation && OrderExecutionState.movesStarted > 0 &&
      !LandBattle.reinforcementsDone) {
    if (!BattleIsMajor(LandBattle.reinforcementPass)) LandBattle.reinforcementPass = 0;
    // The counter is kept in LandBattle, so after a started move the next call resumes with the
    // same nation. It advances only when that nation has no more to send, and its reach marks are
    // removed first.
    for (; LandBattle.reinforcementPass < kMajorCount; ++LandBattle.reinforcementPass) {
      int32_t started = MoveAlliedReinforcements(n, p);
      if (!started && SeaLandingBattle) started = ReserveLandingShips(n, p);
      if (started) return 1;
      if (Map().undimAllUnitObjects) Map().undimAllUnitObjects();
      LandBattle.reachMarked = 0;
    }
    FinishReinforcements(p);
    return 0;
  }
  return 0;
}

void RunLandBattleStep() {
  if (IsClient()) return;
  OrderExecutionRecord& e = OrderExecutionState;
  // The box of this battle is open: it waits for the players' answers (its
  // clicks start the battle); opening it again would drop the answers given.
  if (e.battleProvince >= 0 && LandBattle.boxShown) return;
  if (e.battleProvince < 0) {
    const int32_t p = ChooseNextLandBattle();
    // Read directly after the choice, before anything else can write to the shared words.
    const int32_t a = SharedScratch.words[0];
    if (p < 0 || !BattleInRange(a, kNationCount)) {
      EndLandBattles();
      return;
    }
    PlayerNation = a;
    e.attackerNation = a;
    e.defenderNation = ProvinceTable[p].control;
    e.battleProvince = p;
    // The choice has already stored these two values in LandBattle, so they are carried over the
    // reset that clears the previous battle's flags. A contact battle has no offensive behind it
    // and gets index -1.
    const uint8_t contact = LandBattle.contact;
    const int32_t chosen = LandBattle.chosenOffensive;
    LandBattle = LandBattleFlags{};
    SeaLandingBattle = 0;
    LandBattle.contact = contact;
    LandBattle.chosenOffensive = contact ? -1 : chosen;
    e.battleRound = 0;
  }
  const int32_t a = e.attackerNation;
  const int32_t p = e.battleProvince;
  if (LandBattle.contact) {
    // The armies already face each other, so the battle counts as begun without any move.
    e.movesStarted = 1;
  } else {
    if (ExecuteMovesIntoProvince(a, p)) {
      ++e.movesStarted;
      return;
    }
    for (int32_t i = 0; i < kMajorCount; ++i) {
      // Allies follow once the attacker has nothing left to move; they need the same side and
      // relation 1 to it.
      if (i == a || BattleMember(i) != BattleMember(a) || BattleRelation(i, a) != 1) continue;
      if (ExecuteMovesIntoProvince(i, p)) {
        ++e.movesStarted;
        return;
      }
    }
  }
  // Nobody moved in, so the battle is dropped and the next call chooses another.
  if (e.movesStarted == 0) {
    e.battleProvince = -1;
    return;
  }
  e.movesStarted = 0;
  // With no human on either side the battle starts without a box. A computer-only game does open
  // it, for the onlooker to click.
  if (!BattleHuman(a) && !BattleHuman(e.defenderNation) && !ComputerOnlyGame) {
    if (Units().beginProvinceBattle) Units().beginProvinceBattle(p);
    e.BattleSubState = 2;
    return;
  }
  // 0 stands for no answer yet, in contrast to -1 when no battle is running.
  e.attackerChoice = e.defenderChoice = 0;
  LandBattle.boxShown = 1;
  // Phase 51 gives window mode 10001.
  WindowMode = PhaseCode + 9950;
  OrderWindowFlag = 0;
  if (Units().focusCameraOnBattle) Units().focusCameraOnBattle(p);
  if (IsHost())
    SendToAll(kRemoteBattleBox, {float(WindowMode), float(MapCameraId), float(ProvinceTable[p].markerObject), float(a),
                                 float(e.defenderNation), float(p), float(PhaseCode)});
}

void StartPendingBattle(int32_t first) {
  OrderExecutionRecord& e = OrderExecutionState;
  if (e.attackerChoice == 1 || e.defenderChoice == 1) return;
  // 3 asks for the calculated battle and 2 for the first-person one. A single 2 outweighs the
  // other side's 3, so attacker 3 and defender 2 lead to startBattle below.
  if (e.attackerChoice != 2 && e.defenderChoice != 2) {
    // A side is ready when it chose 3 or is not human; in a single-player game both sides count as
    // ready, so one click is enough.
    const bool attackerReady = e.attackerChoice == 3 || !BattleHuman(e.attackerNation) || SinglePlayerGame;
    const bool defenderReady = e.defenderChoice == 3 || !BattleHuman(e.defenderNation) || SinglePlayerGame;
    if (!attackerReady || !defenderReady) return;
    if (IsHost())
      for (int i = 0; i < 3; ++i) SendToAll(kControlStartBattle, {float(first)});
    if (Units().beginProvinceBattle) Units().beginProvinceBattle(e.battleProvince);
    e.BattleSubState = 2;
    return;
  }
  if (IsHost() || SinglePlayerGame) {
    if (Battle().startBattle) Battle().startBattle(e.battleProvince, e.attackerNation, e.defenderNation, 0);
  }
}

void HandleBattleBoxClick(int32_t x, int32_t y, int32_t nation) {
  ShowMouse();
  OrderExecutionRecord& e = OrderExecutionState;
  const bool mayClick = nation == e.attackerNation || nation == e.defenderNation || SinglePlayerGame || ComputerOnlyGame;
  // The box's buttons are where the map draws them: CALCULATE, and with the
  // first-person battle offered the first-person button below it.
  const int32_t button = mayClick && Turn().battleBoxButtonAt ? Turn().battleBoxButtonAt(x, y) : 0;
  // Button 1 becomes choice 3 and button 2 becomes choice 2, the latter only while the
  // first-person battle is offered. Anything else gives 0 and leaves the stored answers alone.
  const int32_t choice = button == 1 ? 3 : (button == 2 && FirstPersonBattleOffered()) ? 2 : 0;
  const bool counted = choice > 0;
  if (counted) {
    if (Turn().playUiSound) Turn().playUiSound(10);
    (nation == e.attackerNation ? e.attackerChoice : e.defenderChoice) = choice;
    if (IsClient()) {
      NetGuaranteedSend = 1;
      NetSendingRun = 1;
      // The choice is sent three times with a network tick and a frame after each 200 ms wait, so
      // the click holds the client for at least 600 ms before the box closes.
      for (int i = 0; i < 3; ++i) {
        if (Net().packNetRecord) {
          float values[10] = {float(nation), float(choice)};  // the nation, then its choice
          Net().packNetRecord(0, kRemoteBattleChoice, "", values);
        }
        WaitMilliseconds(200);
        if (Net().runNetTick) Net().runNetTick();
        Sync();
      }
      WindowMode = 0;
      NetSendingRun = 0;
    }
  }
  if (IsHost()) {
    if (!counted) return;
    // A side that no network player holds counts as answered, so the host waits only for sides
    // with a player behind them.
    auto answered = [](int32_t n, int32_t choice) {
      const bool held = Turn().networkPlayerHolds && Turn().networkPlayerHolds(n);
      return !held || choice > 0;
    };
    if (!answered(e.attackerNation, e.attackerChoice) || !answered(e.defenderNation, e.defenderChoice)) return;
    StartPendingBattle(1);
  } else if (counted && !IsClient()) {
    StartPendingBattle(1);
  }
}

}  // namespace game::flow

#include "game/ai/ai_services_b.h"

#include <utility>

#include "engine/commands/image.h"
#include "game/ai/choices_common.h"

namespace game::ai {

namespace {

ChoiceServices& Installed() {
  static ChoiceServices services;
  return services;
}

// The ranks must start at -1, because the zero left by value initialisation would name province 0
// as a ranked entry.
StandInPlanner& StandInStorage() {
  static StandInPlanner planner = [] {
    StandInPlanner p{};
    for (int i = 0; i < 160; ++i) p.attackRank[i] = p.defenceRank[i] = -1;
    return p;
  }();
  return planner;
}

// The bound equals the length of the StandInPlanner arrays and must change with them.
bool InTable(int32_t i) { return i >= 0 && i < 160; }

}  // namespace

void SetChoiceServices(ChoiceServices services) { Installed() = std::move(services); }
const ChoiceServices& ChoiceHooks() { return Installed(); }

StandInPlanner& StandIn() { return StandInStorage(); }

// The assignment clears every field to zero, ranks included, so the loop has to follow it.
// Installed callables stay in place.
void ResetStandIn() {
  StandInPlanner& p = StandInStorage();
  p = StandInPlanner{};
  for (int i = 0; i < 160; ++i) p.attackRank[i] = p.defenceRank[i] = -1;
}

namespace svc {

int32_t AdjustCombatValue(int32_t value, int32_t province, int32_t unitType, int32_t attacking, int32_t current) {
  const auto& h = ChoiceHooks().adjustCombatValue;
  return h ? h(value, province, unitType, attacking, current) : value;
}
int32_t EstimateStrengthAtProvince(int32_t nation, int32_t province, int32_t kind, int32_t countReachable) {
  const auto& h = ChoiceHooks().estimateStrengthAtProvince;
  return h ? h(nation, province, kind, countReachable) : 0;
}
int32_t EstimateNeededDefence(int32_t nation, int32_t province, int32_t objectiveMode, int32_t excluded) {
  const auto& h = ChoiceHooks().estimateNeededDefence;
  return h ? h(nation, province, objectiveMode, excluded) : 0;
}
int32_t EstimateDefenceStrength(int32_t nation, int32_t province, int32_t naval, int32_t air) {
  const auto& h = ChoiceHooks().estimateDefenceStrength;
  return h ? h(nation, province, naval, air) : 0;
}
uint8_t AcceptRisk(int32_t cost, int32_t strength, int32_t risk) {
  const auto& h = ChoiceHooks().acceptRisk;
  return h ? h(cost, strength, risk) : 1;
}
int32_t MoveToProvince(int32_t nation, int32_t target, int32_t present, int32_t needed, int32_t kind,
                       int32_t offensive) {
  const auto& h = ChoiceHooks().moveToProvince;
  return h ? h(nation, target, present, needed, kind, offensive) : present;
}
uint8_t WarBeforeAttack(int32_t target, int32_t neighbour, int32_t nation) {
  const auto& h = ChoiceHooks().warBeforeAttack;
  return h ? h(target, neighbour, nation) : 1;
}
// The range test comes before the lookup, so an installed callable is never asked for a rank
// outside 0 to 159. The other table reads below keep the same rule.
int32_t AttackRank(int32_t rank) {
  if (!InTable(rank)) return -1;
  const auto& h = ChoiceHooks().attackRank;
  return h ? h(rank) : StandIn().attackRank[rank];
}
int32_t DefenceRank(int32_t rank) {
  if (!InTable(rank)) return -1;
  const auto& h = ChoiceHooks().defenceRank;
  return h ? h(rank) : StandIn().defenceRank[rank];
}
int32_t PresentStrength(int32_t province) {
  if (!InTable(province)) return 0;
  const auto& h = ChoiceHooks().presentStrength;
  return h ? h(province) : StandIn().presentStrength[province];
}
int32_t AttackStrength(int32_t province) {
  if (!InTable(province)) return 0;
  const auto& h = ChoiceHooks().attackStrength;
  return h ? h(province) : StandIn().attackStrength[province];
}
int32_t LandPresentStrength(int32_t province) {
  if (!InTable(province)) return 0;
  const auto& h = ChoiceHooks().landPresentStrength;
  return h ? h(province) : StandIn().landPresentStrength[province];
}
float InvasionThreat() {
  const auto& h = ChoiceHooks().invasionThreat;
  return h ? h() : StandIn().invasionThreat;
}
uint8_t InvasionUnderway() {
  const auto& h = ChoiceHooks().invasionUnderway;
  return h ? h() : StandIn().invasionUnderway;
}
void SetInvasionUnderway(uint8_t value) {
  const auto& h = ChoiceHooks().setInvasionUnderway;
  if (h)
    h(value);
  else
    StandIn().invasionUnderway = value;
}
int32_t ScenarioPlanState() {
  const auto& h = ChoiceHooks().scenarioPlanState;
  return h ? h() : StandIn().scenarioPlanState;
}
void SetScenarioPlanState(int32_t value) {
  const auto& h = ChoiceHooks().setScenarioPlanState;
  if (h)
    h(value);
  else
    StandIn().scenarioPlanState = value;
}
// An installed loader takes over the whole job, including what happens to an image already under
// that number.
void LoadPoliticsPicture(const char* file, int32_t image) {
  if (ChoiceHooks().loadPoliticsPicture) {
    ChoiceHooks().loadPoliticsPicture(file, image);
    return;
  }
  if (ImageExists(image)) DeleteImage(image);
  LoadImage(file, image);
}
void FormatPoliticsEventText() {
  if (ChoiceHooks().formatPoliticsEventText) ChoiceHooks().formatPoliticsEventText();
}

}  // namespace svc

}  // namespace game::ai

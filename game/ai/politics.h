#pragma once
#include <cstdint>

// The computer nations' politics in the politics phase: each computer major
// declares wars, buys influence with neutrals and hands provinces and units
// over; then the leaning of every neutral computer-controlled nation moves,
// and a nation whose leaning reaches a side joins it and the event is shown
// (picture, map camera, text). The routine returns after each event and
// resumes with the next nation on a later call (SelectionState.reportNation,
// -1 before the phase's first call).
namespace game::ai {

constexpr int32_t kPoliticsEventWindowMode = 11002;
constexpr int32_t kPoliticsPictureImage = 100;
constexpr int32_t kRemotePoliticsEvent = 118;

// The nations (0-39) in descending order of one weighted draw each; -1 empty.
extern int32_t NationRankList[40];

// One call per pass of the politics phase until ComputerPoliticsDone is 1.
void RunComputerPolitics();
// War, influence and hand-overs of one computer major.
void ComputerDiplomacy(int32_t nation);
// The budget left.
int32_t DeclareWarByPlan(int32_t nation, int32_t weightSet, int32_t budget);
void BuyInfluenceWithNeutrals(int32_t nation, int32_t weightSet, int32_t budget);
void ReturnAlliedProvinces(int32_t nation);
void HandOverUnitsInSovietProvinces(int32_t nation);
// Fills NationRankList by the war weights (war 1) or influence weights (war 0).
void RankNations(int32_t nation, int32_t weightSet, int32_t war);
// Nothing calls it; returns 0.
int32_t PoliticsNoOp();

}  // namespace game::ai

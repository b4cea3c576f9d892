#pragma once
#include <cstdint>

// The diplomacy of the game: the price of influence and of a declaration of
// war, the leaning of neutral nations, a nation joining the Axis (side 1) or
// the Allies (side 2) - a minor nation is then absorbed by a major of that
// side - and the monthly relations between the ten majors.
namespace game::flow {

// Scales every random change of leaning.
extern float DiplomacyFactor;

// Provinces and units of a nation as one number, at least 10.
int32_t ComputeNationStrength(int32_t nation);
// PP of influence per strength level (war 0) or of a declaration of war
// (war 1) of major a on nation b; 0 for nations out of range.
int32_t ComputeDiplomacyCost(int32_t a, int32_t b, int32_t war);
// 0 refused, 1 done, 2 done and b joined a side. asOrder 1 pays and records
// a politics order; 0 pays and applies the change of leaning.
int32_t BuyInfluence(int32_t a, int32_t b, int32_t asOrder, int32_t strength);
// Whether major a may buy influence on b at all, its cost aside: b is on no
// side and still in the game.
bool InfluenceAllowed(int32_t a, int32_t b);
// Whether major a may declare war on b at all, its cost aside: b is another
// nation still in the game, neither at war nor allied with a.
bool WarDeclarationAllowed(int32_t a, int32_t b);
// 1 done, 0 refused. mode 0 pays and applies, 1 also records an order,
// 2 records an order only.
int32_t DeclareWar(int32_t a, int32_t b, int32_t mode);
// Nation joins side 1 or 2; a minor passes its provinces and stacks to a
// major of that side and leaves the game. The city of highest victory points
// the nation held, -1 none. instigator -1 when there is none.
int32_t JoinSide(int32_t nation, int32_t side, int32_t instigator);
// Gives the nation its home provinces and every stack in them back (their
// objects deleted) and makes it neutral again.
void RevertSideJoin(int32_t nation);
// Relation 0 none, 1 allied, 2 war of major x toward major y (may set the
// war entry (y, x)).
int32_t ComputeRelation(int32_t x, int32_t y);

// What a declaration of war recorded as an order changed beside its record,
// so that its undo takes back exactly that: the target's side and player
// control before, and whether the war made the target join a side.
struct WarOrderMemory {
  bool joined = false;
  int32_t sideBefore = 0;
  int32_t controlBefore = 0;
  float statusBefore = 0.0f;
};
WarOrderMemory& WarOrderMemoryOf(int32_t nation, int32_t record);
void ClearWarOrderMemory();

// Takes a join back that a war order caused: provinces, cities and stacks
// back to the nation (the stacks keep their objects), its side and its player
// control as before.
void RevertWarJoin(int32_t nation, const WarOrderMemory& memory);

}  // namespace game::flow

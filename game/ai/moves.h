#pragma once
#include <cstdint>

// The computer player's move orders: the order writer, marches toward the
// targets stacks already carry, the sea transport of land units (loading,
// transports, landings), the escorts that follow ships, the filling of
// aircraft carriers and the naval presence in sea zones. Moves go into the
// nation's NationOrderTable row; the turn's execution carries them out and
// reads the stacks' target fields for marches over several turns.
//
// Stack fields as the planner uses them: reach mark = active, free mark =
// freeForOrders, free count = freeNumbers, target = targetProv (-1 none,
// 0-159 a province, 1000-9999 a landing code, 10000 + k reserved for
// objective k, 20000 + k aircraft supporting objective k), target count =
// targetNumbers, load = loadUsed, carrier slot = carriedBy.
namespace game::ai {

// Unit categories (categoryCode) the moves name.
constexpr int32_t kCategoryCarrier = 5;
constexpr int32_t kCategoryBattleship = 6;
constexpr int32_t kCategoryDestroyer = 8;
constexpr int32_t kCategoryTransport = 10;
// Unit class of the troop transport.
constexpr int32_t kClassTroopTransport = 57;

// The best transport FindTransportFor found (-1 none).
struct TransportFound {
  int32_t province = -1, side = -1, slot = -1;
};
extern TransportFound FoundTransport;
// The strength of the escorts SendShipsOfCategory sent in its last call.
extern int32_t EscortStrength;

// Writes a move into the first free row (orderNumber 0 or below) of the
// nation's 250: attack flag (toSide) 1 exactly when attack is 1, toSlot -1,
// moveDone the attack byte, keepTarget the march byte, orderNumber 2 when
// seaborne, else 1. False when the list is full or a place is out of range:
// nothing is written, and callers leave the stack as it was.
bool AddPlannedMove(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                    int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne);

// Next steps of the stacks that already march toward a target.
void ContinueStandingTargets(int32_t nation);

// Brings land units by sea toward target t (staging province s or -1):
// present strength c, needed d; the strength present afterwards.
int32_t MoveUnitsToTarget(int32_t nation, int32_t target, int32_t staging, int32_t present, float needed,
                          int32_t landing, int32_t objective);
// A port from which units embark toward province p; -1 none.
int32_t ChooseEmbarkPort(int32_t nation, int32_t province);
// The free room of the best transport at p or a coastal neighbour (0 none);
// its place goes to FoundTransport.
int32_t FindTransportFor(int32_t nation, int32_t province, int32_t load, int32_t target, int32_t unitWeight,
                         int32_t objective);
// Sends the transport stack toward a port near province e; 1 when sent.
uint8_t SendTransportTo(int32_t nation, int32_t destination, int32_t province, int32_t side, int32_t slot);
// Sends an empty transport toward the coast at port h for a load.
void SendEmptyTransport(int32_t nation, int32_t port, int32_t load, int32_t unitWeight);
// Moves for the nation's free troop transports.
void PlanTransportMoves(int32_t nation);
// 1 for a land province on the map with a production city or the base of an
// active objective of n with a target.
uint8_t IsWorthHolding(int32_t province, int32_t nation);

// Escorts for a move of c ships from `from` to `to`.
void EscortMove(int32_t nation, int32_t from, int32_t to, int32_t count, int32_t landing, int32_t objective);
// Escorts of a battleship (class 50) or cruiser (class 51); their strength.
int32_t SendEscorts(int32_t nation, int32_t from, int32_t to, int32_t units, int32_t unitClass, int32_t attack);
// Sends up to `count` ships of a category toward `to`; the number sent (their strength in EscortStrength).
int32_t SendShipsOfCategory(int32_t nation, int32_t category, int32_t count, int32_t from, int32_t to,
                            int32_t attack, int32_t objective);

void FillCarriers(int32_t nation);
void FillCarrier(int32_t nation, int32_t province, int32_t slot);

// Naval presence in the listed sea zones and free ships back to harbour.
void PlanSeaZoneMoves(int32_t nation);

// Routines nothing calls. Marks the stacks in reach of a coastal neighbour of
// the province and sums the rated strength of the land stacks ships carry
// there; returns 0.
int32_t SumLoadedStrengthNear(int32_t nation, int32_t province, int32_t needed, int32_t offensive,
                              int32_t portFlag);
// The leading defence-list ranks before the first invalid rank or sea province.
int32_t CountDefenceListLand();
// The land-link strength sum SumLoadedStrengthNear left.
extern int32_t LoadedStrengthNear;

}  // namespace game::ai

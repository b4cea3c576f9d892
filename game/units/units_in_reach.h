#pragma once
#include <cstdint>

// The stacks of one nation that can reach a target province within their
// range: they are lit and flagged active, the nation's other stacks dimmed.
namespace game::units {

// Range kinds: 0 strikeRange, 1 movementPoints, 2 ZOC, 3 movementPoints +
// strikeRange, 4 and above that number for every stack. Five floods run from
// the target ("Air"; "Ship" for ships and submarines; "Foot" for foot and horse;
// "Mech"; "Mot"), each judging the stacks of its own group by the truncated
// cost of their province. airAndSeaOnly: land stacks never count, ships only
// for a sea target and then with range 1. readyOnly: only ready stacks with
// units able to move; in a land province only one held two months or more by
// an ally (or the nation); with range kind 0 only ships with a soft attack.
// Every stack's active byte is cleared first; other nations' stacks keep
// their brightness.
void MarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                      uint8_t withWeather);

// A run of reach searches with nothing but reading between them (strength
// estimates): while a batch lives, MarkUnitsInReach sets the active bytes at
// once but leaves the lighting to the end of the outermost batch or hold,
// where each stack is dimmed, or dimmed and lit, as the last search that
// judged it left it. That is what they would show after the whole run,
// without dimming every stack of the nation again for each search. Nothing
// may light, dim, add, move or remove stacks, give a stack another type or
// marker, change the unit types, nor set active bytes, nor change a
// province's holder or weather, the relations, the sides or the phase, while
// a batch lives: its searches after the first reuse the first one's sweep of
// the stack table, each nation's stacks sorted by movement group at its first
// search, what the unit types give and its look at the map. Free counts,
// targets and planned moves may change between the searches.
class ReachLightingBatch {
 public:
  ReachLightingBatch();
  ~ReachLightingBatch();
  ReachLightingBatch(const ReachLightingBatch&) = delete;
  ReachLightingBatch& operator=(const ReachLightingBatch&) = delete;
};

// A stretch of planning in which the searches light nothing until it ends:
// each search sweeps the stack table and sets the active bytes at once as
// alone, only the lighting waits (as in a batch). The stacks may change in
// between; what must not happen while lighting is owed is anything else
// that lights or dims a stack, gives it other objects or shows the map: the
// unit services that do settle the owed lighting first.
class ReachLightingHold {
 public:
  ReachLightingHold();
  ~ReachLightingHold();
  ReachLightingHold(const ReachLightingHold&) = delete;
  ReachLightingHold& operator=(const ReachLightingHold&) = delete;
};

// While a batch or a hold lives, a flood that repeats one made on the same
// map (the same target, nation, mover, range and weather flag) is read from
// what the first left instead of flooding again. Province holders and
// weather, relations, sides and the phase may change in between (each search
// looks); the map itself (the links, the provinces' terrain and markers, the
// terrain and weather times) must not change while either lives (the next
// one's first search looks at it again).

// Lights and dims now what the waiting searches owe (the active bytes stay).
void SettleReachLighting();

// Every kept flood and every owed lighting forgotten, as a fresh process
// has none: a new game's map may look like the last one's and must not
// read its floods.
void ForgetKeptFloods();

// Inside a batch after one of its searches: the stacks the last search lit,
// each as its place (province x kSideCount + side) x kSlotCount + slot, in no
// set order, and their count. Their active bytes are then the only ones set
// in the table, so a reader of the search's verdicts need not sweep it.
// Outside a batch, or before its first search, there is no such list: -1.
// The list is good until the next search.
int32_t StacksLitByLastSearch(const uint16_t** places);

}  // namespace game::units

#pragma once
#include <cstdint>

// The game's colour table: 189 opaque colours (0xFFRRGGBB) that the menus,
// boxes and HUD draw with, filled whenever the title routine runs.
namespace game::map {

constexpr int kColourCount = 189;
extern uint32_t ColourTable[kColourCount];

// The entries the game names.
constexpr int kColourBlack = 0;
constexpr int kColourSnow = 23;
constexpr int kColourWhite = 27;
constexpr int kColourBrickRed = 46;
constexpr int kColourRed = 57;
constexpr int kColourYellow = 110;
constexpr int kColourAquamarine = 139;
constexpr int kColourMediumAquamarine = 140;
constexpr int kColourMediumGreen = 149;

// Fills ColourTable with RGB of each fixed triple, entry 0 to 188 in order.
void InitColourTable();

}  // namespace game::map

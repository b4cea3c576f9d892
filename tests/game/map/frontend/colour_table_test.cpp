/*
 * Fills the colour table once, without starting an engine, then checks picked entries against
 * literal colours, the entry count, and the top byte of every entry.
 */
#include <gtest/gtest.h>

#include "game/map/frontend/colour_table.h"

namespace {

using game::map::ColourTable;

TEST(ColourTable, HoldsTheNamedColoursInEntryOrder) {
  game::map::InitColourTable();
  struct Named {
    int entry;
    uint32_t colour;
  };
  const Named named[] = {
      {game::map::kColourBlack, 0xFF000000u},           {game::map::kColourSnow, 0xFFFFFAFAu},
      {game::map::kColourWhite, 0xFFFFFFFFu},           {game::map::kColourBrickRed, 0xFFD43D1Au},
      {game::map::kColourRed, 0xFFFF0000u},             {game::map::kColourYellow, 0xFFFFFF00u},
      {game::map::kColourAquamarine, 0xFF7FFFD4u},      {game::map::kColourMediumAquamarine, 0xFF66CDAAu},
      {game::map::kColourMediumGreen, 0xFF00CD00u},
      // The first, a few between and the last entry.
      {1, 0xFFF0FFFFu}, {22, 0xFFFFF517u}, {100, 0xFFFF9901u}, {175, 0xFFFFFF00u}, {188, 0xFFDB7093u},
  };
  for (const Named& n : named) EXPECT_EQ(ColourTable[n.entry], n.colour) << "entry " << n.entry;
  EXPECT_EQ(game::map::kColourCount, 189);
  // Shifting right by 24 leaves the top byte alone: 0xFFF0FFFF gives 0xFF. An entry left at zero
  // fails here even if no sample above names it.
  for (int k = 0; k < game::map::kColourCount; ++k) EXPECT_EQ(ColourTable[k] >> 24, 0xFFu) << "entry " << k;
}

}  // namespace

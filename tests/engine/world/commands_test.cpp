// The static world's commands and module entries reach the same boxes and results.
#include "engine/commands/world.h"

#include <gtest/gtest.h>

#include "engine/core/module_link_table.h"
#include "engine/world/slide.h"
#include "engine/world/world.h"

namespace {

// Drives one shared set of static collision boxes through both the plain commands and the entries
// that FillEntries puts in the link table. A box or slide value set through one route is read back
// through the other, so the order of deletes, adds and checks matters.
TEST(WorldCommands, StaticBoxesThroughCommandsAndEntries) {
  DeleteStaticCollisionBoxes();
  AddStaticCollisionBox(5, 0, -1, 6, 2, 1);
  EXPECT_EQ(StaticLineOfSight(0, 1, 0, 10, 1, 0, 0.5f, 1), 1);
  EXPECT_EQ(GetStaticLineHitXCmd(), 4.0f);
  EXPECT_EQ(GetStaticLineHitYCmd(), 1.0f);
  EXPECT_EQ(GetStaticLineHitZCmd(), 0.0f);

  engine::core::ModuleLinkTable links;
  engine::world::FillEntries(links);
  auto& e = links.world;
  ASSERT_NE(e.MakeStaticCollisionBox, nullptr);
  e.DeleteStaticCollisionBoxes();
  EXPECT_EQ(e.MakeStaticCollisionBox(0, 0, 0, 10, 10, 10), 1);
  engine::world::StaticSlide().valid = 1;
  // The second set of corners ends at x 0.5, half a unit past the big box's face at x 0, hence a
  // slide of 0.5 on X alone.
  EXPECT_EQ(StaticBoxMoveCheck(-3, 2, 2, -1, 4, 4, -1.5f, 2, 2, 0.5f, 4, 4), 1);
  EXPECT_EQ(GetStaticSlideX(), 0.5f);
  EXPECT_EQ(e.GetStaticCollisionSlideX(), 0.5f);
  EXPECT_EQ(GetStaticSlideY(), 0.0f);
  EXPECT_EQ(GetStaticSlideZ(), 0.0f);
  EXPECT_EQ(e.CheckStaticLine(0, 1, 0, 10, 1, 0, 0.5f, 1), 0);  // starts inside the big box
  // The earlier hit at x 4 must not linger after a miss.
  EXPECT_EQ(e.GetStaticLineHitX(), 0.0f);
  e.DeleteStaticCollisionBoxes();
  EXPECT_EQ(e.CheckStaticBoxMove(-3, 2, 2, -1, 4, 4, -1.5f, 2, 2, 0.5f, 4, 4), 0);

  // The slide's floor flag, triangle count and tag.
  engine::world::StaticSlide().floor = 1;
  engine::world::StaticSlide().triangleCount = 27;
  engine::world::StaticSlide().triangleTag = 4;
  EXPECT_EQ(GetStaticCollisionFound(), 1);
  EXPECT_EQ(e.GetStaticCollisionFloor(), 1);
  EXPECT_EQ(GetStaticCollisionCode(), 27);
  EXPECT_EQ(GetStaticCollisionObject(), 4);
  // The slide result outlives this test, so it goes back to defaults.
  engine::world::StaticSlide() = engine::world::StaticSlideResult{};
}

}  // namespace

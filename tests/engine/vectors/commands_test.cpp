// The command layer as the game calls it: the world-map camera's six commands.
#include "engine/commands/vectors.h"

#include <gtest/gtest.h>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/vectors/vectors.h"

TEST(VectorCommands, ScalingIntoANumberNeverMadeLeavesItEmpty) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::vectors::SetErrorHandler(engine::core::ErrorState());
  engine::vectors::PassCoreData(engine::core::GetCoreData());
  ::DeleteVector2(1);
  ::DeleteVector2(2);
  // Clears whatever the two deletes may have recorded, so the checks below see just their own
  // errors.
  engine::core::ErrorState()->code = 0;

  ASSERT_EQ(::MakeVector2(1), 1);
  ::SetVector2(1, 30.0f, 40.0f);
  // sqrt(30 * 30 + 40 * 40) = 50.
  EXPECT_EQ(::GetLengthVector2(1), 50.0f);
  EXPECT_EQ(engine::core::ErrorState()->code, 0);

  ::ScaleVector2(2, 1, 0.5f);
  // Number 2 was deleted above, so the scale reports 7801 and does not create it.
  EXPECT_EQ(engine::core::ErrorState()->code, 7801);
  EXPECT_EQ(::VectorExists(2), 0);
  // Reset again, so the second 7801 must come from the reads, which still return 0.
  engine::core::ErrorState()->code = 0;
  EXPECT_EQ(::GetXVector2(2), 0.0f);
  EXPECT_EQ(::GetYVector2(2), 0.0f);
  EXPECT_EQ(engine::core::ErrorState()->code, 7801);
  EXPECT_EQ(::GetYVector2(1), 40.0f);
}

TEST(VectorCommands, RotationMatrixThenTransformPoint) {
  // The strategic map's use: angles, a translation in the last row, a point.
  platform::math::Mat4 m{};
  m.m[3][0] = 100.0f;
  m.m[3][1] = 0.0f;
  m.m[3][2] = 50.0f;
  ::MakeRotationMatrix(&m, 0.0f, 90.0f, 0.0f);
  platform::math::Vec3 p;
  EXPECT_EQ(::TransformPoint(&p, m, {0.0f, 0.0f, 10.0f}), &p);
  // A quarter turn about y takes (0, 0, 10) to (10, 0, 0); the last row, kept by
  // MakeRotationMatrix, adds 100 and 50.
  EXPECT_NEAR(p.x, 110.0f, 1e-4);
  EXPECT_NEAR(p.z, 50.0f, 1e-4);
}

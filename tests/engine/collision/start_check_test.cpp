// Everything here runs before the library is started, so it is one test in a
// binary of its own: the library, once started, stays started.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/commands/collision.h"
#include "platform/services.h"

namespace {

class AllBoxes : public platform::MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& caption) override {
    texts.push_back(text);
    captions.push_back(caption);
  }
  std::vector<std::string> texts, captions;
};

int g_exitCode = -1;

const char* const kStartMessage = "QC_Start must be called before any other collision commands";

TEST(CollisionStartCheckTest, CommandsBeforeStartFollowTheErrorMode) {
  AllBoxes boxes;
  platform::SetMessageBoxService(&boxes);
  engine::collision::SetCollisionExitHandler([](int code) { g_exitCode = code; });

  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const std::vector<Case> commands = {
      {"QC_EnableObject", [] { QC_EnableObject(1); return 0; }},
      {"QC_ObjectEnabled", [] { return QC_ObjectEnabled(1); }},
      {"QC_SetupObject", [] { QC_SetupObject(1, 0, 0); return 0; }},
      {"QC_RayCast", [] { return QC_RayCast(0, 0, 0, 0, 1, 1, 1, 0); }},
      {"QC_SphereSlide", [] { return QC_SphereSlide(0, 0, 0, 0, 1, 1, 1, 1, 0); }},
      {"QC_ObjectCollision", [] { return QC_ObjectCollision(1, 0); }},
      {"QC_LoadObject", [] { QC_LoadObject(1, 0, "missing.qcd"); return 0; }},
  };
  struct Mode {
    int32_t mode;
    size_t boxes;
    int exitCode;
  };
  for (const Mode& mode : {Mode{0, 0, -1}, Mode{1, 1, -1}, Mode{2, 1, 1}}) {
    for (const Case& c : commands) {
      SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode.mode));
      boxes.texts.clear();
      boxes.captions.clear();
      g_exitCode = -1;
      QC_SetErrorMode(mode.mode);
      EXPECT_EQ(c.call(), 0);
      ASSERT_EQ(boxes.texts.size(), mode.boxes);
      if (mode.boxes) {
        EXPECT_EQ(boxes.texts[0], kStartMessage);
        EXPECT_EQ(boxes.captions[0], "Collision Error");
      }
      EXPECT_EQ(g_exitCode, mode.exitCode);
    }
  }

  // The commands without the check answer before the start.
  QC_SetErrorMode(1);
  boxes.texts.clear();
  EXPECT_EQ(QC_GetRayCastCount(), 0);
  EXPECT_EQ(QC_GetObjectTestCount(), 0);
  QC_SetResultListSize(10);
  EXPECT_EQ(QC_GetCollisionDistance(9), 0.0f);
  EXPECT_TRUE(boxes.texts.empty());

  // The retired terrain command shows the start message, then its own.
  QC_SetupTerrainCollision();
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], kStartMessage);
  EXPECT_EQ(boxes.texts[1],
            "QC_SetupTerrainCollision is no longer supported, use QC_SetupComplexObject instead (now supports "
            "objects greater than 21000 polys)");

  // Nothing was made before the start, and the start itself is silent.
  boxes.texts.clear();
  QC_Start();
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(QC_ObjectEnabled(1), 0);
  QC_SetupTerrainCollision();
  EXPECT_EQ(boxes.texts.size(), 1u);

  platform::SetMessageBoxService(nullptr);
  engine::collision::SetCollisionExitHandler(nullptr);
  engine::collision::SetErrorMode(2);
}

}  // namespace

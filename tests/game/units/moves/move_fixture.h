#pragma once
// The stack fixture of tests/game/units/stacks plus what a move asks of the
// rest of the game, recorded: status boxes, title lines, sounds, the camera,
// the sky, waits (a fake clock), learning calls; cities with badges and
// harbours; and a frame loop that plays a started move as the map overlay does.
#include <string>
#include <vector>

#include "game/data/flow_values.h"
#include "game/units/move_animation.h"
#include "game/units/stack_movement.h"
#include "tests/game/units/stacks/stack_fixture.h"

namespace unittest {

class MoveTest : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    game::units::UnitServices s = game::units::CurrentUnitServices();
    s.showStatusBox = [this](int32_t kind) { statusBoxes.push_back(kind); };
    s.buildPhaseTitleText = [this] { ++titleLines; };
    s.playObjectSound = [this](int32_t object, int32_t sound, int32_t volume, uint8_t loop) {
      sounds.push_back({object, sound, volume, loop});
    };
    s.stopObjectSound = [this](int32_t sound) { stoppedSounds.push_back(sound); };
    s.mapCameraView = [this](float position[3], float angles[3]) {
      for (int i = 0; i < 3; ++i) {
        position[i] = camera[i];
        angles[i] = 0.0f;
      }
    };
    s.setMapCameraView = [this](const float position[3], const float*) {
      for (int i = 0; i < 3; ++i) camera[i] = position[i];
      ++cameraRestores;
    };
    s.shiftMapCamera = [this](float dx) {
      camera[0] += dx;
      cameraShifts.push_back(dx);
    };
    s.viewObjectForPhase = [this](int32_t, int32_t object) { viewedObjects.push_back(object); };
    s.moveSkyWithCamera = [this] { ++skyMoves; };
    s.waitMilliseconds = [this](int32_t ms) { clock += ms; };
    s.updateFitnessForEvent = [this](int32_t nation, int32_t, int32_t province, int32_t success, int32_t attack,
                                     int32_t, int32_t, int32_t, int32_t) {
      fitness.push_back({nation, province, success, attack});
    };
    s.textureObject = [this](int32_t object, int32_t image) { textures.push_back({object, image}); };
    s.imageLoaded = [](int32_t image) { return image > 0 ? 1 : 0; };
    game::units::SetUnitServices(s);
    UnitMoveSpeed = 1.0f;
    CameraFollowObject = 0;
    statusBoxes.clear();
    titleLines = 0;
    sounds.clear();
    stoppedSounds.clear();
    cameraRestores = 0;
    cameraShifts.clear();
    viewedObjects.clear();
    skyMoves = 0;
    clock = 0;
    fitness.clear();
    textures.clear();
    onFrame = nullptr;
    nextObject = 5000;
    refits.clear();
    events.clear();
    for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].playerControl = 1;
  }

  // City c of province p with a badge; with harbour a building of kind 4.
  static void CityIn(int32_t p, int32_t c, bool harbour = false, bool badge = true) {
    for (int32_t& slot : ProvinceCityTable[p])
      if (slot < 0) {
        slot = c;
        break;
      }
    CityTable[c].province = p;
    CityTable[c].badgeObject = badge ? 3000 + c : 0;
    if (harbour) CityBuildingTable[c] = {1, 3200 + c, 4};
  }

  // A land province with a badge city (number p) and a sea zone, each with an object.
  static void LandAt(int32_t p, int32_t holder, float x, float z, bool harbour = false) {
    ProvinceAt(p, kLand, holder, x, z);
    CityIn(p, p, harbour);
  }
  static void SeaAt(int32_t p, int32_t holder, float x, float z) { ProvinceAt(p, kSea, holder, x, z); }

  // Plays the running move frame by frame as the map overlay does; the frames used.
  int RunMove(int limit = 5000) {
    SelectionStateRecord& s = SelectionState;
    int frames = 0;
    while (s.animationState == 1 && frames < limit) {
      ++frames;
      if (s.moveMarkerObject > 0 && s.animationValue > 0.0f) {
        s.animationValue = game::units::AnimateUnitMove(s.moveMarkerObject, s.moveValueA, s.moveValueB, s.dragX,
                                                        s.dragY, s.dragZ, UnitMoveSpeed, s.animationValue,
                                                        s.dialogUnitType);
        if (onFrame) onFrame();
      } else {
        s.animationState = 0;
      }
    }
    return frames;
  }

  struct Sound {
    int32_t object, sound, volume;
    uint8_t loop;
  };
  struct Fitness {
    int32_t nation, province, success, attack;
  };
  std::vector<int32_t> statusBoxes;
  int titleLines = 0;
  std::vector<Sound> sounds;
  std::vector<int32_t> stoppedSounds;
  float camera[3] = {0.0f, 100.0f, 0.0f};
  int cameraRestores = 0;
  std::vector<float> cameraShifts;
  std::vector<int32_t> viewedObjects;
  int skyMoves = 0;
  int64_t clock = 0;
  std::vector<Fitness> fitness;
  std::vector<std::pair<int32_t, int32_t>> textures;
  std::function<void()> onFrame;
};

}  // namespace unittest

/*
 * Checks which objects of a province the detail pass shows, hides or swaps as distance, view and
 * frame rate change. One province gets one of each kind of object, all at the same point on the z
 * axis, so the camera at the origin sees them at a known distance. A test sets that distance and
 * the view answers, runs UpdateProvinceObjectDetail and reads the visibility flags. State carries
 * over between passes: the stored distance, the province object's visibility and DetailInitialised
 * all affect what the next pass does, so the tables reset them before each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "camera_fixture.h"
#include "engine/commands/camera.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/flow_values.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"

namespace cameratest {
namespace {

using namespace game::map;
using game::data::ProvinceTable;
using game::data::UnitSlotTable;

// Province 3 with its map object, one stack (plate, model, second model), a
// city with badge and building and one scenery object. The camera stands at
// the origin; the province lies d along +z.
constexpr int32_t kMarker = 1001, kPlate = 1002, kModel = 1003, kSecond = 1004;
// The seven object numbers run on without a gap, because the loops from kMarker to kScenery rely
// on it to reach them all.
constexpr int32_t kBadge = 1005, kBuilding = 1006, kScenery = 1007;
constexpr int32_t kProvince = 3, kCity = 7;

class DetailTest : public CameraFixture {
 protected:
  // The base setup comes first, then the objects, then the tables that point at them. The camera
  // goes to the origin last, so PlaceProvince(d) gives a distance of exactly d.
  void SetUp() override {
    CameraFixture::SetUp();
    for (int32_t o = kMarker; o <= kScenery; ++o) MakeObjectCube(o, 1.0f);
    ProvinceTable[kProvince].markerObject = kMarker;
    game::data::UnitSlot& u = UnitSlotTable[kProvince][0][0];
    u.numbers = 2;
    u.markerObject = kPlate;
    u.unitObject = kModel;
    u.secondMarkerObject = kSecond;
    // An entry of -1 means no city. All entries are cleared so that city 7 is the only one the
    // pass can find; a 0 would name city 0.
    for (int32_t p = 0; p < game::data::kProvinceCount; ++p)
      for (int k = 0; k < game::data::kCitiesPerProvince; ++k) game::data::ProvinceCityTable[p][k] = -1;
    game::data::ProvinceCityTable[kProvince][0] = kCity;
    game::data::CityTable[kCity].badgeObject = kBadge;
    game::data::CityBuildingTable[kCity].buildingObject = kBuilding;
    CameraFixture::InstallHooks();
    // Copies the installed hooks and replaces only the scenery one, so the fixture's other
    // answers, such as the view test, stay in force.
    game::map::CameraHooks h = game::map::CurrentCameraHooks();
    // Only slot 4 of province 3 holds an object; 0 stands for an empty slot.
    h.sceneryObject = [](int32_t province, int32_t slot) { return province == kProvince && slot == 4 ? kScenery : 0; };
    game::map::SetCameraHooks(h);
    PositionCamera(0, 0.0f, 0.0f, 0.0f);
  }

  void PlaceProvince(float d) {
    for (int32_t o = kMarker; o <= kScenery; ++o) PositionObject(o, 0.0f, 0.0f, d);
  }
  // Reads the flag in the object's record, so it tells whether the object is switched on, not
  // whether the camera sees it. A missing object counts as hidden.
  static bool Shown(int32_t object) {
    const engine::object3d::ObjectRecord* r = engine::object3d::ObjectInSlot(object);
    return r && r->visible;
  }
};

struct DetailCase {
  const char* name;
  bool world;
  float distance;
  bool markerInView;
  bool modelInView;
  // Matters out of view: at 600 a province already shown may stay, while a hidden one stays
  // hidden.
  bool markerShownBefore;
  float rate;
  bool hasSecond;
  bool shown;
  // The detailed model and the second model replace each other, so at most one of them is shown.
  bool model;   // detailed model shown
  bool second;  // second model shown
};

// In view, a province reaches past 1300 on the bounded map and past 1990 on the world map. Out of
// view at 600 it stays only if it was shown before and the rate is at least 12, while at 200 it is
// shown regardless. The detailed model needs both nearness and its own view test, as 400 and 520
// show; without a second model it is used at 520 too. The cases named "behind" also stand at +z:
// the view answers make them so.
TEST_F(DetailTest, ShowsProvincesByDistanceViewAndRate) {
  const std::vector<DetailCase> cases = {
      {"europe: 1300 in view is shown", false, 1300, true, true, true, 16, true, true, false, true},
      {"europe: 1330 in view is hidden", false, 1330, true, true, true, 16, true, false, false, false},
      {"world: 1990 in view is shown", true, 1990, true, true, true, 16, true, true, false, true},
      {"world: 2010 in view is hidden", true, 2010, true, true, true, 16, true, false, false, false},
      {"600 behind stays with second models at rate 12", false, 600, false, false, true, 12, true, true, false, true},
      {"600 behind hides below rate 12", false, 600, false, false, true, 11.9f, true, false, false, false},
      {"600 behind and hidden before stays hidden", false, 600, false, false, false, 16, true, false, false, false},
      {"200 behind is close enough", false, 200, false, false, false, 16, true, true, false, true},
      {"400 in view shows the detailed model", false, 400, true, true, true, 16, true, true, true, false},
      {"400 with the model out of view: second", false, 400, true, false, true, 16, true, true, false, true},
      {"520 in view shows the second model", false, 520, true, true, true, 16, true, true, false, true},
      {"520 without a second model shows the model", false, 520, true, true, true, 16, false, true, true, false},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseMap(c.world);
    // Forces a full pass. Otherwise a province in the same band as in the last case would be
    // skipped, and its objects would keep the visibility set by hand below.
    DetailInitialised = 0;
    game::data::AverageFps = c.rate;
    PlaceProvince(c.distance);
    // Shows everything first and then hides the province object if the case asks for it, because
    // the pass takes its earlier state from that object.
    for (int32_t o = kMarker; o <= kScenery; ++o) ShowObject(o);
    if (!c.markerShownBefore) HideObject(kMarker);
    UnitSlotTable[kProvince][0][0].secondMarkerObject = c.hasSecond ? kSecond : 0;
    if (!c.hasSecond) HideObject(kSecond);
    inView = {{kMarker, c.markerInView}, {kModel, c.modelInView}};
    UpdateProvinceObjectDetail();
    EXPECT_EQ(Shown(kMarker), c.shown);
    EXPECT_EQ(Shown(kPlate), c.shown);
    EXPECT_EQ(Shown(kBadge), c.shown);
    EXPECT_EQ(Shown(kBuilding), c.shown);
    EXPECT_EQ(Shown(kScenery), c.shown);
    EXPECT_EQ(Shown(kModel), c.model);
    if (c.hasSecond) { EXPECT_EQ(Shown(kSecond), c.second); }
    // The stack's flag follows the province: 1 when it is shown, 0 when it is hidden.
    EXPECT_EQ(UnitSlotTable[kProvince][0][0].freshFlag, c.shown ? 1 : 0);
    EXPECT_EQ(DetailInitialised, 1);
  }
}

// From 450 to 480 the province stays in the same band, so the objects are left alone while the
// stored distance is still updated. At 520 it changes band and the second model takes over.
TEST_F(DetailTest, TouchesOnlyProvincesThatChangedBand) {
  inView = {{kMarker, true}, {kModel, true}};
  PlaceProvince(450.0f);
  UpdateProvinceObjectDetail();
  ASSERT_TRUE(Shown(kModel));
  ASSERT_FALSE(Shown(kSecond));
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, 450.0f, 1e-3);

  // Nothing changed: no object is shown or hidden (a hand-hidden plate stays hidden).
  HideObject(kPlate);
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kPlate));
  // Undoes the hiding by hand, since the next pass stays in the band and would not do it.
  ShowObject(kPlate);

  PlaceProvince(480.0f);
  UpdateProvinceObjectDetail();
  EXPECT_TRUE(Shown(kModel));
  EXPECT_FALSE(Shown(kSecond));
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, 480.0f, 1e-3);

  PlaceProvince(520.0f);
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kModel));
  EXPECT_TRUE(Shown(kSecond));
}

// Without a view test of its own the pass asks the map camera as it stands
// in that pass: the same province is in view, then behind the camera.
TEST_F(DetailTest, WithoutAViewTestTheMapCameraOfThePassDecides) {
  game::map::CameraHooks h = game::map::CurrentCameraHooks();
  // With no hook the pass falls back on its own view test. Yaw 0 faces the province at +z, and yaw
  // 180 puts it behind the camera.
  h.objectInScreen = nullptr;
  game::map::SetCameraHooks(h);
  struct Case {
    const char* name;
    float yaw, distance;
    bool shown, model, second;
  };
  const Case cases[] = {
      {"600 ahead is shown with its second model", 0, 600, true, false, true},
      {"600 behind is hidden", 180, 600, false, false, false},
      {"400 ahead shows the detailed model", 0, 400, true, true, false},
      {"400 behind, hidden before, stays hidden", 180, 400, false, false, false},
      {"200 behind is close: shown, its model out of view", 180, 200, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetailInitialised = 0;
    RotateCamera(0, 0.0f, c.yaw, 0.0f);
    PlaceProvince(c.distance);
    // All objects start hidden, so a province out of view cannot stay merely because the last case
    // showed it.
    for (int32_t o = kMarker; o <= kScenery; ++o) HideObject(o);
    UpdateProvinceObjectDetail();
    EXPECT_EQ(Shown(kMarker), c.shown);
    EXPECT_EQ(Shown(kPlate), c.shown);
    EXPECT_EQ(Shown(kModel), c.model);
    EXPECT_EQ(Shown(kSecond), c.second);
  }
}

// Each pass reads what changed since the last one: the province moved, its
// object shown or hidden by other code, the camera moved, the carrier of a
// glued province object moved.
TEST_F(DetailTest, EachPassFollowsWhatChangedSinceTheLast) {
  inView = {{kMarker, true}, {kModel, true}};
  PlaceProvince(400.0f);
  UpdateProvinceObjectDetail();
  ASSERT_TRUE(Shown(kMarker));
  ASSERT_TRUE(Shown(kModel));

  // Beyond the range the view no longer helps: at 1400 the province is hidden although both view
  // answers are still true.
  PlaceProvince(1400.0f);
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kMarker));
  EXPECT_FALSE(Shown(kPlate));
  EXPECT_EQ(UnitSlotTable[kProvince][0][0].freshFlag, 0);
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, 1400.0f, 1e-3);

  PlaceProvince(400.0f);
  UpdateProvinceObjectDetail();
  EXPECT_TRUE(Shown(kMarker));
  EXPECT_TRUE(Shown(kModel));
  EXPECT_EQ(UnitSlotTable[kProvince][0][0].freshFlag, 1);

  // Hidden by other code: the next pass shows it again.
  HideObject(kMarker);
  // A hidden province object is noticed even in an unchanged band, unlike the hidden plate in the
  // test above, because the pass looks at the province object's own visibility.
  UpdateProvinceObjectDetail();
  EXPECT_TRUE(Shown(kMarker));

  // The camera steps back 1000: the province falls out of range.
  PositionCamera(0, 0.0f, 0.0f, -1000.0f);
  // The camera at z -1000 and the province at 400 are 1400 apart, the same distance as when the
  // province moved.
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kMarker));
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, 1400.0f, 1e-3);
  PositionCamera(0, 0.0f, 0.0f, 0.0f);

  // Glued to a carrier, the province object stands where the carrier takes it.
  constexpr int32_t kCarrier = 1010;
  MakeObjectCube(kCarrier, 1.0f);
  PositionObject(kCarrier, 0.0f, 0.0f, 300.0f);
  PositionObject(kMarker, 0.0f, 0.0f, 0.0f);
  GlueObjectToLimb(kMarker, kCarrier, 0);
  UpdateProvinceObjectDetail();
  EXPECT_TRUE(Shown(kMarker));
  // The camera is back at the origin, so the distance equals the object's z in the world. The
  // position set before gluing was 0, which shows that the carrier's place is counted in.
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, ObjectPositionZ(kMarker), 1e-3);
  EXPECT_LT(ProvinceTable[kProvince].cameraDistance, 1320.0f);
  // Only the carrier moves here; the glued object must fall out of range with it.
  PositionObject(kCarrier, 0.0f, 0.0f, 3000.0f);
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kMarker));
  EXPECT_NEAR(ProvinceTable[kProvince].cameraDistance, ObjectPositionZ(kMarker), 1e-3);
}

// At 5000 the province itself is hidden, but the plate and model named in the selection's move
// stay visible while the animation state is 1. The second model is named there too, yet it is
// hidden, as the detailed one is shown.
TEST_F(DetailTest, TheMovingStackStaysVisible) {
  PlaceProvince(5000.0f);
  game::data::SelectionState.animationState = 1;
  game::data::SelectionState.moveMarkerObject = kPlate;
  game::data::SelectionState.moveValueA = kModel;
  game::data::SelectionState.moveValueB = kSecond;
  UpdateProvinceObjectDetail();
  EXPECT_FALSE(Shown(kMarker));
  EXPECT_TRUE(Shown(kPlate));
  EXPECT_TRUE(Shown(kModel));
  EXPECT_FALSE(Shown(kSecond));
}

}  // namespace
}  // namespace cameratest

// The unit gallery as the player sees it: the sample fighter on its floor
// beside its picture, description and the list, drawn offscreen at 800 x 600.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "camera_fixture.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/text.h"
#include "engine/core/core.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/camera/unit_gallery.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "tests/support/reference_picture.h"

namespace cameratest {
namespace {

using namespace game::data;
using namespace game::map;

class GalleryPictureTest : public CameraFixture {
 protected:
  void SetUp() override {
    Start(true);
    if (!started) return;
    SetDisplayMode(800, 600, 32);
    AutoCamOff();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::snprintf(DataFolder, sizeof DataFolder, "Valtoria\\");
    std::snprintf(ScenarioDataFile, sizeof ScenarioDataFile, "datas\\valtoria.xml");
    XmlMode = kXmlModeData;
    ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
    AssignUnitCategories();
    SetTextFont("Arial");
    Language = 0;
    TurnNation = 0;
    UnitTypeTable[9].nation = 0;  // the sample's fighter, as a type of the player's own

    CameraHooks h;
    // The model's masters as the scene loads them: the file under the data folder's objects.
    h.createUnitModel = [](int32_t model) {
      ModelRecord& m = ModelTable[model];
      const std::string file = std::string(DataFolder) + "objects\\" + m.fileNamePath + m.fileName;
      LoadObject(file.c_str(), m.object);
      HideObject(m.object);
      m.loaded = 1;
    };
    h.objectSize = [](int32_t object, float& w, float& hgt, float& d) {
      const engine::object3d::ObjectRecord* r = engine::object3d::ObjectInSlot(object);
      if (!r) return;
      w = r->bounds.boxMax.x - r->bounds.boxMin.x;
      hgt = r->bounds.boxMax.y - r->bounds.boxMin.y;
      d = r->bounds.boxMax.z - r->bounds.boxMin.z;
    };
    h.mapAmbientLight = [] { return 100; };
    SetCameraHooks(h);
    // The unit pictures as the shared images load them (image 320 + type).
    for (int32_t t = 0; t < kUnitTypeCount; ++t) {
      UnitTypeRecord& u = UnitTypeTable[t];
      if (u.CostsPP <= 0 || u.model < 0 || u.model >= kModelCount) continue;
      u.imageNumber = 320 + t;
      const std::string file =
          std::string(DataFolder) + "images\\units\\" + ModelTable[u.model].imageFileName + ".bmp";
      if (platform::fs::Exists(file)) LoadImage(file.c_str(), u.imageNumber);
    }
  }
  std::vector<uint32_t> Screen() {
    platform::Device* d = GetDirect3DDevice();
    return d->ReadPixels(d->GetBackBuffer());
  }
};

TEST_F(GalleryPictureTest, SampleFighterOnItsFloor) {
  ASSERT_TRUE(started);
  EnterUnitGallery();
  ASSERT_EQ(GalleryShownType(), 9);
  DrawUnitGallery();
  ASSERT_TRUE(ObjectExist(kGalleryObject));
  // One frame as the player sees it: the 3D pass, then the gallery's texts,
  // list and flags, then the sprites (the list's pictures and the large
  // picture), as the frame draws them before it presents.
  Sync();
  DrawUnitGallery();
  engine::core::ModuleLinkTable& links = *engine::core::GetModuleLinkTable();
  ASSERT_TRUE(links.sprite.DrawAllSprites);
  links.sprite.DrawAllSprites();
  testsupport::CompareWithReference(Screen(), 800, 600, "gallery_800x600", 10, 100);
  ExitUnitGallery();
}

}  // namespace
}  // namespace cameratest

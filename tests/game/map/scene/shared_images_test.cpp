// The shared images, the unit and building pictures, sheet cells and image ranges.
#include <vector>

#include "engine/commands/bitmap.h"
#include "game/data/calendar.h"
#include "platform/image/image_file.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// Checks how pictures get their image numbers, how one cell is cut from a sheet and how a range of
// images is deleted. SetUp leaves the unit, building and model tables without pictures, and the
// helpers then write small bitmap files and name them in model rows. A unit or building type leads
// to a model, the model to a file, and the loader writes the resulting image number back into the
// type.
class SharedImages : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The tables are zeroed before the loops set model to -1. Zero is itself a row of the model
    // table, so a type left at 0 would point at that model instead of at none.
    std::memset(gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    std::memset(gd::BuildingTypeTable, 0, sizeof gd::BuildingTypeTable);
    for (gd::UnitTypeRecord& t : gd::UnitTypeTable) t.model = -1;
    for (gd::BuildingTypeRecord& b : gd::BuildingTypeTable) b.model = -1;
    for (gd::ModelRecord& m : gd::ModelTable) m.imageFileName[0] = '\0';
  }

  // A picture file of one colour in the overlay's unit picture folder.
  static void WritePicture(const std::string& name, uint32_t colour, uint32_t w = 8, uint32_t h = 8) {
    platform::image::Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)};
    auto bytes = platform::image::Encode(platform::image::SaveFormat::Bmp, p);
    // A failed assertion in a helper ends the helper alone; the calling test goes on and fails in
    // its own checks.
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(std::string(gd::DataFolder) + "images\\units\\" + name, bytes));
  }
  static void Model(int m, const char* picture) { gd::CopyField(gd::ModelTable[m].imageFileName, picture); }
};

TEST_F(SharedImages, UnitPicturesWithoutGaps) {
  WritePicture("pica.bmp", 0xFFFF0000u);
  WritePicture("picc.bmp", 0xFF0000FFu);
  WritePicture("house.bmp", 0xFF00FF00u);
  Model(1, "pica");
  Model(2, "picb");  // no such file
  Model(3, "picc");
  Model(4, "house.bmp");
  Model(5, "abc");  // three characters: no picture
  for (int t = 0; t < 3; ++t) {
    gd::UnitTypeTable[t].model = t + 1;
    // A marker value: a type that gets no picture must keep it.
    gd::UnitTypeTable[t].imageNumber = 99;
  }
  gd::UnitTypeTable[3].model = 5;
  gd::UnitTypeTable[3].imageNumber = 98;
  gd::BuildingTypeTable[0].model = 4;
  // Numbers start at 320 and are used up by loaded pictures alone. The missing "picb" takes none,
  // so type 2 gets 321 and the building, which comes after the units, gets 322.
  EXPECT_EQ(gm::LoadUnitImages(), 3);
  EXPECT_EQ(gd::UnitTypeTable[0].imageNumber, 320);
  EXPECT_EQ(gd::UnitTypeTable[1].imageNumber, 99);
  EXPECT_EQ(gd::UnitTypeTable[2].imageNumber, 321);
  EXPECT_EQ(gd::UnitTypeTable[3].imageNumber, 98);
  EXPECT_EQ(gd::BuildingTypeTable[0].image, 322);
  EXPECT_TRUE(ImageExists(321));
  EXPECT_FALSE(ImageExists(323));
}

TEST_F(SharedImages, InfantryTakesItsWeaponsPicture) {
  WritePicture("rifle.bmp", 0xFF808080u);
  WritePicture("body.bmp", 0xFF404040u);
  Model(1, "body");
  Model(2, "rifle");
  Model(3, "");  // a weapon model without picture
  gd::CopyField(gd::UnitTypeTable[0].category, "Infantry");
  gd::UnitTypeTable[0].model = 1;
  gd::UnitTypeTable[0].modelWeapon = 2;
  gd::CopyField(gd::UnitTypeTable[1].category, "Infantry");
  // This type's own model has a picture, but its weapon's has none. Infantry does not fall back to
  // the body, so the number 7 stays.
  gd::UnitTypeTable[1].model = 1;
  gd::UnitTypeTable[1].modelWeapon = 3;
  gd::UnitTypeTable[1].imageNumber = 7;
  gd::CopyField(gd::UnitTypeTable[2].category, "Tank");
  gd::UnitTypeTable[2].model = 1;
  gd::UnitTypeTable[2].modelWeapon = 2;
  EXPECT_EQ(gm::LoadUnitImages(), 2);
  EXPECT_EQ(gd::UnitTypeTable[0].imageNumber, 320);
  EXPECT_EQ(gd::UnitTypeTable[1].imageNumber, 7);  // the path names no picture
  EXPECT_EQ(gd::UnitTypeTable[2].imageNumber, 321);
  EXPECT_EQ(ImageWidth(320), 8);
}

TEST_F(SharedImages, PicturesStopBeforeTheBadges) {
  WritePicture("pica.bmp", 0xFFFF0000u, 2, 2);
  WritePicture("house.bmp", 0xFF00FF00u, 2, 2);
  Model(1, "pica");
  Model(4, "house.bmp");
  for (gd::UnitTypeRecord& t : gd::UnitTypeTable) {
    t.model = 1;
    t.imageNumber = -5;
  }
  gd::BuildingTypeTable[0].model = 4;
  gd::BuildingTypeTable[0].image = -6;
  datatest::ErrorCapture capture;
  // Numbers 320 to 519 hold 200 pictures, and 520 belongs to the next range. The 51 left out are
  // the remaining 50 unit types and the one building.
  EXPECT_EQ(gm::LoadUnitImages(), 200);
  EXPECT_EQ(gd::UnitTypeTable[199].imageNumber, 519);
  EXPECT_EQ(gd::UnitTypeTable[200].imageNumber, -5);
  EXPECT_EQ(gd::BuildingTypeTable[0].image, -6);
  EXPECT_FALSE(ImageExists(520));
  // One error sums up all the pictures left out, instead of one error for each.
  ASSERT_EQ(capture.errors().size(), 1u);
  EXPECT_NE(capture.errors()[0].text.find("51 pictures left out"), std::string::npos) << capture.errors()[0].text;
}

TEST_F(SharedImages, SharedImagesOfTheSample) {
  gm::LoadSharedImages();
  for (int32_t image : {15, 21, 49, 50, 68, 77, 69}) EXPECT_TRUE(ImageExists(image)) << image;
  // Both ends belong to the range, so 15 and 77 must be gone as well.
  gm::DeleteImageRange(15, 77);
  for (int32_t image : {15, 21, 49, 50, 68, 77, 69}) EXPECT_FALSE(ImageExists(image)) << image;
}

TEST_F(SharedImages, DeleteImageRange) {
  for (int32_t image = 4; image <= 8; ++image) GetImage(image, 0, 0, 4, 4, 0);
  // A first number above the last is an empty range and deletes nothing.
  gm::DeleteImageRange(5, 4);  // nothing
  for (int32_t image = 4; image <= 8; ++image) EXPECT_TRUE(ImageExists(image)) << image;
  gm::DeleteImageRange(7, 7);
  EXPECT_FALSE(ImageExists(7));
  for (int32_t image : {4, 5, 6, 8}) EXPECT_TRUE(ImageExists(image)) << image;
  // Most numbers in this range have no image, and the walk must pass over them.
  gm::DeleteImageRange(0, 1000);
  EXPECT_FALSE(ImageExists(8));
  // An upper end at the largest int32 cannot be passed by counting one further, which would
  // overflow, so the walk has to stop on the last number itself.
  GetImage(2147483647, 0, 0, 4, 4, 0);
  gm::DeleteImageRange(2147483640, 2147483647);  // the top of the int32 range ends the walk
  EXPECT_FALSE(ImageExists(2147483647));
}

TEST_F(SharedImages, GrabImageCell) {
  // A 200 x 100 sheet of 4 x 2 cells, each cell its own colour.
  platform::image::Picture sheet{200, 100, std::vector<uint32_t>(200 * 100)};
  // The column goes into red as 0, 60, 120 or 180 and the row into blue as 0 or 200, which gives
  // eight different colours.
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 200; ++x) sheet.pixels[y * 200 + x] = 0xFF000000u | ((x / 50) * 60u) << 16 | (y / 50) * 200u;
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("sheet.bmp", platform::image::Encode(platform::image::SaveFormat::Bmp, sheet)));
  // Cuts column 2, row 2, counted from 1, out of 4 columns and 2 rows: 200 / 4 and 100 / 2 make a
  // cell of 50 x 50. The size is also left in the shared scratch words.
  EXPECT_EQ(gm::GrabImageCell("sheet.bmp", 3, 33, 2, 2, 4, 2, 0), 50);
  EXPECT_EQ(gd::SharedScratch.words[0], 50);
  EXPECT_EQ(gd::SharedScratch.words[1], 50);
  EXPECT_EQ(ImageWidth(33), 50);
  EXPECT_EQ(ImageHeight(33), 50);
  // The bitmap number is needed just for the cutting and must be free again afterwards.
  EXPECT_FALSE(BitmapExists(3));

  struct Bad {
    int32_t column, row, columns, rows;
  };
  // No columns, a negative row count, a column and a row past the end, and column 0. The counts
  // have to be tested before the sheet's size is divided by them.
  for (Bad b : {Bad{1, 1, 0, 2}, Bad{1, 1, 4, -1}, Bad{5, 1, 4, 2}, Bad{1, 3, 4, 2}, Bad{0, 1, 4, 2}}) {
    datatest::ErrorCapture capture;
    EXPECT_EQ(gm::GrabImageCell("sheet.bmp", 3, 34, b.column, b.row, b.columns, b.rows, 0), 0);
    EXPECT_FALSE(ImageExists(34));
    EXPECT_TRUE(capture.Mentions("cell"));
  }
}

}  // namespace
}  // namespace scenetest

// The menu layout file fills the screen boxes by name.
#include <gtest/gtest.h>

#include "data_test_support.h"
#include "game/data/menu_layout.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"

using namespace game::data;

namespace {

// Checks that parsing menu XML writes attribute values into the ScreenBoxTable row picked by the
// name attribute. The fixture clears the tables and sets XmlMode first; its tests then parse a
// game file or a buffer and read back the rows and the captured errors. The last test checks the
// name lookup by itself.
class MenuLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datatest::ClearTables();
    XmlMode = kXmlModeMenu;
  }
};

TEST_F(MenuLayoutTest, BoxesFilledByName) {
  datatest::ErrorCapture capture;
  // The raw string holds the image path with one backslash, which the ordinary literal in the
  // check below writes as two.
  datatest::WriteGameFile(kMenuLayoutFile, R"(<?xml version="1.0"?>
<menu>
  <box pXK1="99"/>
  <box name="Minimap" imageFilePath="menues\minimap.png" pXK1="600" pYK1="400" pXK2="800" pYK2="600"
       noTileImagesXK="4" noTileImagesYK="2" posTileImagesXK="1" posTileImagesYK="0"
       tilePartXK1="3" tilePartXK2="5" tilePartYK1="6" tilePartYK2="8" unknownKey="1"/>
  <box name="UnitsAndInfoFields-ExtraDataBox" pXK1=""/>
  <box name="NoSuchBox" pXK1="13"/>
  <box name="Minimap" pYK1="401"/>
</menu>)");
  EXPECT_EQ(LoadMenuLayout(), kXmlParsed);
  const ScreenBoxRecord& mini = ScreenBoxTable[14];
  EXPECT_STREQ(mini.imageFilePath, "menues\\minimap.png");
  EXPECT_EQ(mini.pXK1, 600);
  EXPECT_EQ(mini.pYK1, 401);  // the second group overwrote it
  EXPECT_EQ(mini.pXK2, 800);  // the rest stays
  EXPECT_EQ(mini.pYK2, 600);
  EXPECT_EQ(mini.noTileImagesXK, 4);
  EXPECT_EQ(mini.noTileImagesYK, 2);
  EXPECT_EQ(mini.posTileImagesXK, 1);
  EXPECT_EQ(mini.tilePartXK2, 5);
  EXPECT_EQ(mini.tilePartYK2, 8);
  EXPECT_EQ(ScreenBoxTable[31].pXK1, -1);
  // Keys before the first name and keys of an unknown box went nowhere.
  for (const ScreenBoxRecord& box : ScreenBoxTable) {
    EXPECT_NE(box.pXK1, 99);
    EXPECT_NE(box.pXK1, 13);
  }
  // The nameless group, the unknown box and unknownKey are passed over without a report.
  EXPECT_TRUE(capture.errors().empty());
}

TEST_F(MenuLayoutTest, ZeroTileCountIsReported) {
  datatest::ErrorCapture capture;
  std::string xml = R"(<b name="ButtonField" noTileImagesXK="0" noTileImagesYK="1"/>)";
  // The buffer goes straight to the parser, so only the XmlMode set by the fixture selects the
  // menu keys.
  ParseXmlBuffer("menu.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  EXPECT_EQ(ScreenBoxTable[0].noTileImagesXK, 0);
  // Just the 0 is reported; the count of 1 beside it passes.
  ASSERT_EQ(capture.errors().size(), 1u);
  EXPECT_EQ(capture.errors()[0].key, "noTileImagesXK");
}

TEST(ScreenBoxRows, EveryNameHasItsRow) {
  for (int row = 0; row < kScreenBoxCount; ++row) EXPECT_EQ(ScreenBoxRow(kScreenBoxNames[row]), row);
  // The lookup minds case: "Minimap" has row 14, "minimap" none.
  EXPECT_EQ(ScreenBoxRow("minimap"), -1);
  EXPECT_EQ(ScreenBoxRow(nullptr), -1);
}

}  // namespace
